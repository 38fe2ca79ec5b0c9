/*
 * Opens, describes and closes component instances. Opening creates graphics exporters only and
 * hands the new object to the caller, who owns it until the closing call deletes it.
 */
#include "quicktime/Components.h"

#include <new>

#include "quicktime/GraphicsExporter.h"

namespace tessal {
namespace platform {

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
  if (ci == nullptr) return paramErr;
  *ci = nullptr;
  if (componentType != GraphicsExporterComponentType) return cantFindHandler;
  const ImageFormat format = ExporterFormat(componentSubType);
  if (format == ImageFormat::None) return cantFindHandler;
  *ci = new (std::nothrow) GraphicsExporter(componentSubType, format);
  // The non-throwing new yields null when memory is short, so callers get an error code instead of
  // an exception.
  return *ci == nullptr ? memFullErr : noErr;
}

OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle name,
                       Handle info, Handle icon) {
  if (component == nullptr || description == nullptr || name != nullptr || info != nullptr ||
      icon != nullptr)
    return paramErr;
  *description = {component->Type(), component->SubType(), kAppleManufacturer, 0, 0};
  return noErr;
}

OSErr CloseComponent(ComponentInstance ci) {
  if (ci == nullptr) return paramErr;
  delete ci;
  return noErr;
}

} // namespace platform
} // namespace tessal
