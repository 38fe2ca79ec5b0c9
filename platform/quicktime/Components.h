// The Component Manager as far as the export module uses it. The only
// components here are QuickTime's graphics importers ('grim') and exporters
// ('grex') of the formats in ImageFormats.h.
#pragma once

#include "carbon/MacErrors.h"
#include "carbon/MacMemory.h"
#include "corefoundation/MacTypes.h"

namespace tessal {
namespace platform {

constexpr OSType GraphicsImporterComponentType = FourCharCode("grim");
constexpr OSType GraphicsExporterComponentType = FourCharCode("grex");
constexpr OSType kAppleManufacturer = FourCharCode("appl");

class ComponentRecord {
public:
  ComponentRecord(OSType type, OSType subType) : type_(type), subType_(subType) {}
  virtual ~ComponentRecord() = default;
  ComponentRecord(const ComponentRecord&) = delete;
  ComponentRecord& operator=(const ComponentRecord&) = delete;
  OSType Type() const { return type_; }
  OSType SubType() const { return subType_; }

private:
  OSType type_;
  OSType subType_;
};

typedef ComponentRecord* ComponentInstance;
typedef ComponentInstance Component;

struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};

// An instance of the component of `componentType` and `componentSubType`;
// cantFindHandler when there is none (every exporter subtype but 'JPEG',
// 'PNGf', 'TIFF' and 'BMPf').
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
// The component's description; name, info and icon are not kept here and
// must be null.
OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle name,
                       Handle info, Handle icon);
OSErr CloseComponent(ComponentInstance ci);

} // namespace platform
} // namespace tessal
