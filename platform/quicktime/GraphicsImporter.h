// Graphics importers: a picture file opened by its content (JPEG, PNG, TIFF
// or BMP), its header read, drawn through a matrix that starts as the
// identity. The file stays open, without following a final symbolic link
// and only when it is a regular file, until the importer is closed; its
// pixels are decoded when an exporter asks for them.
#pragma once

#include <cstdio>

#include "carbon/Files.h"
#include "quicktime/Components.h"
#include "quicktime/ImageCompression.h"
#include "quicktime/ImageFormats.h"

namespace tessal {
namespace platform {

class GraphicsImporter : public ComponentRecord {
public:
  GraphicsImporter(FILE* file, ImageFormat format, const ImageHeader& header);
  ~GraphicsImporter() override;

  ImageFormat Format() const { return format_; }
  const ImageHeader& Header() const { return header_; }
  MatrixRecord matrix;

  Rect SourceRect() const;
  // The whole picture, decoded now.
  OSErr Decode(PixelImage* image) const;

private:
  FILE* file_;
  ImageFormat format_;
  ImageHeader header_;
};

typedef ComponentInstance GraphicsImportComponent;

// The importer subtype of a format: 'JPEG', 'PNGf', 'TIFF' or 'BMPf'.
OSType ImporterSubType(ImageFormat format);

// An importer for the file; cantFindHandler when no importer reads its
// content, the file's status when it cannot be opened, the header's when
// that is refused.
OSErr GetGraphicsImporterForFile(const FSSpec* file, GraphicsImportComponent* gi);
OSErr GraphicsImportGetImageDescription(GraphicsImportComponent gi, ImageDescriptionHandle* desc);
// The source rectangle mapped through the matrix (TransformRect).
OSErr GraphicsImportGetBoundsRect(GraphicsImportComponent gi, Rect* bounds);
// The picture's own rectangle: (0, 0) to (width, height).
OSErr GraphicsImportGetSourceRect(GraphicsImportComponent gi, Rect* source);
OSErr GraphicsImportGetMatrix(GraphicsImportComponent gi, MatrixRecord* matrix);
OSErr GraphicsImportSetMatrix(GraphicsImportComponent gi, const MatrixRecord* matrix);

// The importer behind a component instance; null when it is none.
GraphicsImporter* AsImporter(ComponentInstance ci);

} // namespace platform
} // namespace tessal
