/*
 * Opens an image file by trying each reader class in turn and hands the first one that accepts the
 * file to the caller, who then owns it.
 */
#include <new>

#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

template <class Reader>
ImageReader* OpenWith(const char* fileNamePath) {
  ImageReader* reader = new (std::nothrow) Reader;
  if (reader != nullptr && reader->OpenInputFile(fileNamePath)) return reader;
  // A null pointer here means the allocation failed, and deleting it does nothing.
  delete reader;
  return nullptr;
}

} // namespace

ImageReader* TryAllReaderOpen(const char* fileNamePath) {
  if (ImageReader* reader = OpenWith<TIFReader>(fileNamePath)) return reader;
  if (ImageReader* reader = OpenWith<PNMReader>(fileNamePath)) return reader;
  if (ImageReader* reader = OpenWith<JPGReader>(fileNamePath)) return reader;
  return OpenWith<BMPReader>(fileNamePath);
}

} // namespace dustremoval
} // namespace tessal
