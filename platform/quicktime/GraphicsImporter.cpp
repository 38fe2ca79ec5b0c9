/*
 * Turns a picture file into an importer component and answers questions about it from the header
 * read at opening. GetGraphicsImporterForFile opens the file, sniffs its format and reads the
 * header; on success the open FILE passes to the new GraphicsImporter, whose destructor closes it.
 * The other entry points resolve their instance through AsImporter and report from the header and
 * the matrix, which GraphicsImportSetMatrix replaces. Decode goes back to the same FILE for the
 * pixels.
 */
#include "quicktime/GraphicsImporter.h"

#include <cmath>
#include <new>

#include "carbon/SafeFiles.h"

namespace tessal {
namespace platform {
namespace {

// Rounds to the nearest 16.16 value, so 300 becomes 19660800. Zero, negative, NaN and values too
// large for a Fixed give 72 dpi, which also keeps the cast within range.
Fixed DotsPerInchFixed(double dotsPerInch) {
  const double v = std::round(dotsPerInch * 65536.0);
  return v > 0 && v < 2147483647.0 ? static_cast<Fixed>(v) : Long2Fix(72);
}

} // namespace

GraphicsImporter::GraphicsImporter(FILE* file, ImageFormat format, const ImageHeader& header)
    : ComponentRecord(GraphicsImporterComponentType, ImporterSubType(format)),
      file_(file),
      format_(format),
      header_(header) {
  SetIdentityMatrix(&matrix);
}

GraphicsImporter::~GraphicsImporter() { std::fclose(file_); }

Rect GraphicsImporter::SourceRect() const {
  // The fields of Rect run top, left, bottom, right, so the height comes before the width.
  return Rect{0, 0, static_cast<SInt16>(header_.height), static_cast<SInt16>(header_.width)};
}

OSErr GraphicsImporter::Decode(PixelImage* image) const { return DecodeImage(file_, format_, image); }

OSType ImporterSubType(ImageFormat format) {
  switch (format) {
  case ImageFormat::Jpeg: return FourCharCode("JPEG");
  case ImageFormat::Png: return FourCharCode("PNGf");
  case ImageFormat::Tiff: return FourCharCode("TIFF");
  case ImageFormat::Bmp: return FourCharCode("BMPf");
  case ImageFormat::None: break;
  }
  return 0;
}

// By the component's type rather than by RTTI: a host that links these
// stand-ins too hands the plug-in objects made by its own copy.
GraphicsImporter* AsImporter(ComponentInstance ci) {
  return ci != nullptr && ci->Type() == GraphicsImporterComponentType ? static_cast<GraphicsImporter*>(ci) : nullptr;
}

OSErr GetGraphicsImporterForFile(const FSSpec* file, GraphicsImportComponent* gi) {
  if (file == nullptr || gi == nullptr) return paramErr;
  *gi = nullptr;
  OSErr err = noErr;
  FILE* fp = OpenRegularForReading(file->path, &err);
  if (fp == nullptr) return err;
  const ImageFormat format = SniffImageFormat(fp);
  ImageHeader header;
  err = ReadImageHeader(fp, format, &header);
  // The FILE has an owner only once the importer exists. A refused header and a failed allocation
  // both fall through to the fclose below, so it is closed once on either path.
  if (err == noErr) {
    *gi = new (std::nothrow) GraphicsImporter(fp, format, header);
    if (*gi != nullptr) return noErr;
    err = memFullErr;
  }
  std::fclose(fp);
  return err;
}

OSErr GraphicsImportGetImageDescription(GraphicsImportComponent gi, ImageDescriptionHandle* desc) {
  const GraphicsImporter* importer = AsImporter(gi);
  if (importer == nullptr || desc == nullptr) return paramErr;
  // The new handle goes to the caller through `desc`, which is written only on success.
  Handle handle = NewHandleClear(sizeof(ImageDescription));
  if (handle == nullptr) return memFullErr;
  ImageDescription* d = reinterpret_cast<ImageDescription*>(*handle);
  const ImageHeader& h = importer->Header();
  d->width = static_cast<SInt16>(h.width);
  d->height = static_cast<SInt16>(h.height);
  d->hRes = DotsPerInchFixed(h.xDotsPerInch);
  d->vRes = DotsPerInchFixed(h.yDotsPerInch);
  d->depth = static_cast<SInt16>(h.layout.Depth());
  *desc = reinterpret_cast<ImageDescriptionHandle>(handle);
  return noErr;
}

OSErr GraphicsImportGetBoundsRect(GraphicsImportComponent gi, Rect* bounds) {
  const GraphicsImporter* importer = AsImporter(gi);
  if (importer == nullptr || bounds == nullptr) return paramErr;
  // Works on a copy, so `bounds` keeps its old value when the mapped rectangle does not fit 16-bit
  // fields.
  Rect r = importer->SourceRect();
  if (!TransformRect(&importer->matrix, &r, nullptr)) return paramErr;
  *bounds = r;
  return noErr;
}

OSErr GraphicsImportGetSourceRect(GraphicsImportComponent gi, Rect* source) {
  const GraphicsImporter* importer = AsImporter(gi);
  if (importer == nullptr || source == nullptr) return paramErr;
  *source = importer->SourceRect();
  return noErr;
}

OSErr GraphicsImportGetMatrix(GraphicsImportComponent gi, MatrixRecord* matrix) {
  const GraphicsImporter* importer = AsImporter(gi);
  if (importer == nullptr || matrix == nullptr) return paramErr;
  *matrix = importer->matrix;
  return noErr;
}

OSErr GraphicsImportSetMatrix(GraphicsImportComponent gi, const MatrixRecord* matrix) {
  GraphicsImporter* importer = AsImporter(gi);
  if (importer == nullptr) return paramErr;
  // A null matrix is accepted and puts the picture back to the identity.
  if (matrix == nullptr)
    SetIdentityMatrix(&importer->matrix);
  else
    importer->matrix = *matrix;
  return noErr;
}

} // namespace platform
} // namespace tessal
