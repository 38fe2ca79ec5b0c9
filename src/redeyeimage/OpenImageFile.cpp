/*
 * Opens an image file whose format is not known beforehand and wraps it as an image fed from disk.
 * The file is offered to one reader after another; the colour of the reader that accepts it picks
 * the image class, and a store then ties reader and image together. The reader is freed by hand
 * until the store takes it, and goes with the image afterwards.
 */
#include <new>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

template <class Reader>
RR_ImageReader* MakeReader(const char* filename) {
  return new (std::nothrow) Reader(filename);
}

// The image class of a reader's rows, without a store; null for a colour
// no class holds or when memory is short (`known` tells them apart).
RR_Image* ImageForColor(Ovk_COLOR color, bool* known) {
  *known = true;
  switch (color) {
  case Ovk_RGB: return new (std::nothrow) RR_RGBImage;
  case Ovk_GRAY: return new (std::nothrow) RR_GRAYImage;
  case Ovk_CMYK: return new (std::nothrow) RR_CMYKImage;
  case Ovk_LHC: return new (std::nothrow) RR_LHCImage;
  case Ovk_UNKNOWN: break;
  }
  *known = false;
  return nullptr;
}

} // namespace

RR_ImageReader* RR_ImageReader::TryAllReaderOpen(const char* filename) {
  using Maker = RR_ImageReader* (*)(const char*);
  // The order of trial: the first reader whose open returns 1 wins, and later ones never see the
  // file.
  const Maker makers[] = {MakeReader<RR_TIFReader>, MakeReader<RR_PNMReader>, MakeReader<RR_JPGReader>,
                          MakeReader<RR_BMPReader>};
  for (Maker make : makers) {
    RR_ImageReader* reader = make(filename);
    // A reader that cannot be allocated is skipped, so short memory can end in the same null as an
    // unrecognised file.
    if (reader == nullptr) continue;
    if (reader->OpenInputFile() == 1) return reader;
    delete reader; // the refusal's text goes with it
  }
  return nullptr;
}

SmartPtr<RR_Image> RR_Image::CreateDiskReadImage(const char* filename) {
  RR_ImageReader* reader = RR_ImageReader::TryAllReaderOpen(filename);
  if (reader == nullptr) {
    Ovk_Message("RR_Image::CreateDiskReadImage>> cannot read file <%s>", filename != nullptr ? filename : "");
    return SmartPtr<RR_Image>();
  }
  bool known = false;
  RR_Image* image = ImageForColor(reader->GetImageColor(), &known);
  RR_ImageData* store = image != nullptr ? new (std::nothrow) DiskReadImageData(reader) : nullptr;
  // Also reached with a null image; `known` then picks the message, and deleting a null image does
  // nothing.
  if (store == nullptr) {
    Ovk_Message(known ? "RR_Image::CreateDiskReadImage>> cannot create RR_Image object!"
                      : "RR_Image::CreateDiskReadImage>> unknown color specification");
    delete image;
    delete reader;
    return SmartPtr<RR_Image>();
  }
  image->m_data = store; // the store holds the reader from here on
  image->SetImageName(filename);
  image->m_width = reader->GetImageWidth();
  image->m_height = reader->GetImageHeight();
  image->m_xres = reader->GetXResolution();
  image->m_yres = reader->GetYResolution();
  const int samples = reader->GetImageSamplesPerPixel();
  // One row is enough to start with; filters that need a window ask for more through HoldRows.
  if (!store->AllocRAMBuffer(samples, image->m_width, 1)) {
    Ovk_Message("RR_Image::CreateDiskReadImage>> failed allocating RAMBuffer with %d bytes!",
                image->m_width * samples);
    // The reader is not deleted here, as the store already holds it.
    delete image;
    return SmartPtr<RR_Image>();
  }
  return SmartPtr<RR_Image>(image);
}

} // namespace redeyeimage
} // namespace tessal
