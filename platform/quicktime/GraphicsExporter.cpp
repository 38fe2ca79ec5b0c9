/*
 * Exports a picture by drawing an importer's decoded image through its matrix and streaming the
 * rows to an image file. The setters record their choices in the exporter; input and output file
 * must be set before the export call. The export decodes the source, prepares a renderer, picks
 * the written layout and passes a row source to the file writer. Failures come back as error
 * codes.
 */
#include "quicktime/GraphicsExporter.h"

#include <sys/stat.h>

#include <new>
#include <vector>

#include "codec/ImageLimits.h"
#include "carbon/SafeFiles.h"
#include "quicktime/MatrixRendering.h"

namespace tessal {
namespace platform {
namespace {

// Destination rows drawn at a time: the exporters stream rows, so only a
// band of the drawn picture is ever held.
constexpr int kBandRows = 64;

// By the component's type, as AsImporter.
GraphicsExporter* AsExporter(ComponentInstance ci) {
  // The type is compared before the cast, because a static_cast of some other component would be
  // invalid.
  return ci != nullptr && ci->Type() == GraphicsExporterComponentType ? static_cast<GraphicsExporter*>(ci) : nullptr;
}

// Rows of the drawn picture in the written layout, drawn a band at a time.
class BandedRows : public RowProducer {
public:
  BandedRows(const MatrixRenderer& renderer, const PixelLayout& drawn, const PixelLayout& written)
      : renderer_(renderer), drawn_(drawn), written_(written) {}

  // False when memory is short.
  bool Allocate() {
    const size_t width = static_cast<size_t>(renderer_.Width());
    try {
      band_.resize(width * drawn_.PixelBytes() * kBandRows);
      // The second buffer is needed only when rows must be converted; with equal layouts they are
      // handed out straight from the band.
      if (drawn_ != written_) row_.resize(width * written_.PixelBytes());
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // The pointer returned refers to a member buffer, so its contents last only until a later call
  // overwrites them. Asking for rows in order draws a band once; jumping between bands draws them
  // again.
  const unsigned char* Row(int y) override {
    // The count starts at zero, so the first call draws. In a picture of 100 rows, row 70 lies
    // outside rows 0 to 63, so a band starting at 64 is drawn with the remaining 36 rows.
    if (y < first_ || y >= first_ + count_) {
      first_ = y - y % kBandRows;
      count_ = renderer_.Height() - first_ < kBandRows ? renderer_.Height() - first_ : kBandRows;
      renderer_.RenderRows(first_, count_, band_.data());
    }
    const unsigned char* drawn =
        band_.data() + static_cast<size_t>(y - first_) * renderer_.Width() * drawn_.PixelBytes();
    if (drawn_ == written_) return drawn;
    ConvertRow(drawn_, written_, drawn, row_.data(), renderer_.Width());
    return row_.data();
  }

private:
  // Held by reference, so the renderer must outlive this object.
  const MatrixRenderer& renderer_;
  const PixelLayout drawn_, written_;
  std::vector<unsigned char> band_, row_;
  int first_ = 0, count_ = 0;
};

OSErr Export(const GraphicsExporter& exporter, unsigned long* actualSizeWritten) {
  Rect bounds;
  if (const OSErr err = GraphicsImportGetBoundsRect(exporter.input, &bounds)) return err;
  ImageHeader written;
  written.width = bounds.right - bounds.left;
  written.height = bounds.bottom - bounds.top;
  if (written.width <= 0 || written.height <= 0) return paramErr;
  size_t bytes = 0;
  // Tested before decoding, so a picture refused for its size costs no decoding work.
  if (!codec::ImageBytes(written.width, written.height, 8, &bytes)) return memFullErr;

  PixelImage source;
  if (const OSErr err = exporter.input->Decode(&source)) return err;
  MatrixRenderer renderer;
  if (!renderer.Prepare(source, exporter.input->matrix, bounds)) return paramErr;
  if (!ExportLayout(exporter.format, source.header.layout, &written.layout)) return codecErr;
  // The fixed-point value 0x480000 divided by 65536 gives 72 dots per inch. Without a positive
  // value the resolution of the source is kept.
  written.xDotsPerInch = exporter.hRes > 0 ? exporter.hRes / 65536.0 : source.header.xDotsPerInch;
  written.yDotsPerInch = exporter.vRes > 0 ? exporter.vRes / 65536.0 : source.header.yDotsPerInch;
  BandedRows rows(renderer, source.header.layout, written.layout);
  if (!rows.Allocate()) return memFullErr;

  const OSErr err = WriteImageFile(exporter.output.path, exporter.format, written, &rows, exporter.quality);
  // When stat fails the export still counts as done and the caller's variable keeps its old value.
  struct stat st;
  if (err == noErr && actualSizeWritten != nullptr && stat(exporter.output.path, &st) == 0)
    *actualSizeWritten = static_cast<unsigned long>(st.st_size);
  return err;
}

} // namespace

ImageFormat ExporterFormat(OSType subType) {
  if (subType == FourCharCode("JPEG")) return ImageFormat::Jpeg;
  if (subType == FourCharCode("PNGf")) return ImageFormat::Png;
  if (subType == FourCharCode("TIFF")) return ImageFormat::Tiff;
  if (subType == FourCharCode("BMPf")) return ImageFormat::Bmp;
  return ImageFormat::None;
}

OSErr GraphicsExportSetInputGraphicsImporter(GraphicsExportComponent ge, GraphicsImportComponent gi) {
  GraphicsExporter* exporter = AsExporter(ge);
  GraphicsImporter* importer = AsImporter(gi);
  if (exporter == nullptr || importer == nullptr) return paramErr;
  // Only the pointer is stored and decoding waits for the export call, so the importer must still
  // be open then.
  exporter->input = importer;
  return noErr;
}

OSErr GraphicsExportSetOutputFile(GraphicsExportComponent ge, const FSSpec* file) {
  GraphicsExporter* exporter = AsExporter(ge);
  if (exporter == nullptr || file == nullptr) return paramErr;
  exporter->output = *file;
  exporter->hasOutput = true;
  return noErr;
}

OSErr GraphicsExportSetResolution(GraphicsExportComponent ge, Fixed horizontal, Fixed vertical) {
  GraphicsExporter* exporter = AsExporter(ge);
  if (exporter == nullptr || horizontal <= 0 || vertical <= 0) return paramErr;
  exporter->hRes = horizontal;
  exporter->vRes = vertical;
  return noErr;
}

OSErr GraphicsExportSetDepth(GraphicsExportComponent ge, long depth) {
  // The depth is checked but not stored; the written layout follows from the format and the
  // source's layout.
  return AsExporter(ge) == nullptr || depth < 1 || depth > 64 ? paramErr : noErr;
}

OSErr GraphicsExportSetCompressionQuality(GraphicsExportComponent ge, CodecQ quality) {
  GraphicsExporter* exporter = AsExporter(ge);
  if (exporter == nullptr || quality > codecLosslessQuality) return paramErr;
  exporter->quality = quality;
  return noErr;
}

OSErr GraphicsExportDoExport(GraphicsExportComponent ge, unsigned long* actualSizeWritten) {
  const GraphicsExporter* exporter = AsExporter(ge);
  if (exporter == nullptr || exporter->input == nullptr || !exporter->hasOutput) return paramErr;
  // Catches allocation failures thrown during the export, beyond those the row buffers report
  // themselves.
  try {
    return Export(*exporter, actualSizeWritten);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

} // namespace platform
} // namespace tessal
