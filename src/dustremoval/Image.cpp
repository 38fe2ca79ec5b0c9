/*
 * Forwards an image's size, texts, resolutions, allocation and cropping to its pixel store, and
 * moves whole images between that store and a reader or writer row by row, top row first. The
 * getters answer 0 or an empty text when the constructor got no store. The store must be allocated
 * in the reader's shape before LoadImage can fill it. Images can share a store, so a name,
 * resolution or crop set through one shows in the others.
 */
#include "dustremoval/Image.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace tessal {
namespace dustremoval {

Image::Image() { imdata = new (std::nothrow) ImageData; }

Image::~Image() {}

int Image::GetWidth() const { return imdata ? imdata->m_width : 0; }
int Image::GetHeight() const { return imdata ? imdata->m_height : 0; }
int Image::GetSamplesPerPixel() const { return imdata ? imdata->m_samplesPerPixel : 0; }
int Image::GetBytesPerSample() const { return imdata ? imdata->m_bytesPerSample : 0; }
float Image::GetXResolution() const { return imdata ? imdata->m_xres : 0; }
float Image::GetYResolution() const { return imdata ? imdata->m_yres : 0; }
const char* Image::GetImageName() const { return imdata ? imdata->m_name : ""; }
const char* Image::GetImageDescription() const { return imdata ? imdata->m_descrip : ""; }

void Image::SetImageName(const char* iname) {
  // Formatting through "%s" keeps a percent sign in the name literal; the text is cut to 119
  // characters plus the terminator.
  if (imdata) std::snprintf(imdata->m_name, sizeof imdata->m_name, "%s", iname ? iname : "");
}

void Image::SetImageDescription(const char* idescrip) {
  if (imdata)
    std::snprintf(imdata->m_descrip, sizeof imdata->m_descrip, "%s", idescrip ? idescrip : "");
}

void Image::SetXResolution(float xres) {
  if (imdata) imdata->m_xres = xres;
}

void Image::SetYResolution(float yres) {
  if (imdata) imdata->m_yres = yres;
}

int Image::AllocMemory(int samplesPerPixel, unsigned int width, unsigned int height) {
  // Sizes above INT_MAX are refused before the casts, which could turn them negative.
  if (!imdata || width > INT_MAX || height > INT_MAX) return 0;
  return imdata->AllocMemory(samplesPerPixel, static_cast<int>(width), static_cast<int>(height));
}

Image* Image::GiveDuplicateTo(Image* image, common::tagRECT* pRect) {
  if (image == nullptr) return nullptr;
  ImageData* copy = imdata ? imdata->Duplicate(pRect) : nullptr;
  // Duplicate also gives null for a rectangle outside the image. The target is deleted here, so
  // the caller must not touch it after a null result.
  if (copy == nullptr) {
    delete image;
    return nullptr;
  }
  image->imdata = copy;
  return image;
}

int Image::Crop(common::tagRECT& roi) { return imdata ? imdata->CropData(roi) : 0; }

int Image::LoadImage(ImageReader* reader) {
  ImageData* store = imdata;
  if (reader == nullptr || store == nullptr || store->data == nullptr) return 0;
  if (reader->GetImageWidth() != store->m_width || reader->GetImageHeight() != store->m_height ||
      reader->GetImageSamplesPerPixel() != store->m_samplesPerPixel)
    return 0;
  const size_t stride = store->RowBytes();
  for (int r = 0; r < store->m_height; ++r) {
    unsigned char* row = store->data + static_cast<size_t>(r) * stride;
    if (reader->ReadNextRow(row)) continue;
    std::fprintf(stderr, "error reading image data at row %d\n", r);
    // With 100 rows, a failure at row 97 ends the load, while rows 98 and 99 are patched. If both
    // fail, both become row 97, since row 99 copies the patched row 98. The zero fill is reached
    // only in images of one or two rows.
    if (r < store->m_height - 2) return 0;
    // Tolerated near the bottom: the row repeats the one above it, so no
    // byte of the image is left unset.
    if (r > 0)
      std::memcpy(row, row - stride, stride);
    else
      std::memset(row, 0, stride);
  }
  return 1;
}

int Image::SaveWithColorSpace(ImageWriter* writer, const char* namePath,
                              Ovk_COLOR_SPACE colorSpace) {
  if (writer == nullptr) {
    std::fprintf(stderr, "invalid(NULL) writer !!\n");
    return 0;
  }
  ImageData* store = imdata;
  writer->SetImageWidth(store ? store->m_width : 0);
  writer->SetImageHeight(store ? store->m_height : 0);
  if (!writer->OpenOutputFile(namePath, colorSpace)) {
    std::fprintf(stderr, "%s\n", writer->GetErrorMessage());
    return 0;
  }
  // Rows have no padding: an RGB image 10 pixels wide has a stride of 30, so its row 2 begins at
  // byte 60.
  const size_t stride = store->RowBytes();
  for (int r = 0; r < store->m_height; ++r)
    if (!writer->WriteNextRow(store->data + static_cast<size_t>(r) * stride)) {
      std::fprintf(stderr, "%s\n", writer->GetErrorMessage());
      return 0;
    }
  writer->CloseOutputFile();
  return 1;
}

} // namespace dustremoval
} // namespace tessal
