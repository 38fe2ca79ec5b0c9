// Graphics exporters: draw an importer's picture through its matrix into
// the rectangle the matrix maps it to (its bounds) and encode that as the
// exporter's format into an existing file, which is truncated first. The
// exporter writes the picture's own layout where its format can hold it
// (ExportLayout otherwise), at the resolution set, or the picture's.
#pragma once

#include "carbon/Files.h"
#include "quicktime/Components.h"
#include "quicktime/GraphicsImporter.h"
#include "quicktime/ImageFormats.h"

namespace tessal {
namespace platform {

class GraphicsExporter : public ComponentRecord {
public:
  GraphicsExporter(OSType subType, ImageFormat format)
      : ComponentRecord(GraphicsExporterComponentType, subType), format(format) {}

  const ImageFormat format;
  GraphicsImporter* input = nullptr; // not owned
  bool hasOutput = false;
  FSSpec output = {};
  Fixed hRes = 0; // 0: the picture's own resolution
  Fixed vRes = 0;
  CodecQ quality = codecNormalQuality;
};

typedef ComponentInstance GraphicsExportComponent;

// The format of an exporter subtype ('JPEG', 'PNGf', 'TIFF', 'BMPf');
// None for every other.
ImageFormat ExporterFormat(OSType subType);

OSErr GraphicsExportSetInputGraphicsImporter(GraphicsExportComponent ge, GraphicsImportComponent gi);
OSErr GraphicsExportSetOutputFile(GraphicsExportComponent ge, const FSSpec* file);
// Dots per inch, 16.16; both must be positive.
OSErr GraphicsExportSetResolution(GraphicsExportComponent ge, Fixed horizontal, Fixed vertical);
// Accepted for a depth of 1 to 64 bits; the written layout follows the
// picture (see the top of this file).
OSErr GraphicsExportSetDepth(GraphicsExportComponent ge, long depth);
OSErr GraphicsExportSetCompressionQuality(GraphicsExportComponent ge, CodecQ quality);
// Decodes, draws and encodes; the status of the first step that failed.
// `actualSizeWritten`, when given, receives the file's size.
OSErr GraphicsExportDoExport(GraphicsExportComponent ge, unsigned long* actualSizeWritten);

} // namespace platform
} // namespace tessal
