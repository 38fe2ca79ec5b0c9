// Pixel blocks and their row tables.
#include <cstdint>

#include "superresolution/vp_image.h"
#include "superresolution/vp_memory.h"

namespace tessal {
namespace superresolution {
namespace {

struct BlockShape {
  size_t rowBytes;   // (width + 2·border) · pixsize
  size_t rows;       // height + 2·border
  size_t leadBytes;  // border · pixsize: from a row's start to its column 0
  size_t blockBytes; // rows · rowBytes
};

// False for negative arguments or a block that no pointer could span.
bool ShapeOf(int width, int height, int border, int pixsize, BlockShape* shape) {
  if (width < 0 || height < 0 || border < 0 || pixsize < 0) return false;
  const size_t b2 = 2 * static_cast<size_t>(border);
  shape->rows = static_cast<size_t>(height) + b2;
  shape->leadBytes = static_cast<size_t>(border) * static_cast<size_t>(pixsize);
  return vp_size_product(static_cast<size_t>(width) + b2, static_cast<size_t>(pixsize), &shape->rowBytes) &&
         vp_size_product(shape->rowBytes, shape->rows, &shape->blockBytes) &&
         shape->blockBytes <= static_cast<size_t>(PTRDIFF_MAX);
}

void FillTable(void** table, const BlockShape& shape, void* area) {
  unsigned char* row = static_cast<unsigned char*>(area) + shape.leadBytes;
  for (size_t i = 0; i < shape.rows; ++i, row += shape.rowBytes) table[i] = row;
}

} // namespace

void** vp_alloc_img(int width, int height, int border, int pixsize) {
  BlockShape shape;
  if (!ShapeOf(width, height, border, pixsize, &shape)) return nullptr;
  void* block = vp_malloc(shape.blockBytes);
  if (block == nullptr) return nullptr;
  void** ptr = vp_alloc_img_ptrs(width, height, border, pixsize, block);
  if (ptr == nullptr) vp_mfree(block);
  return ptr;
}

void** vp_alloc_img_ptrs(int width, int height, int border, int pixsize, void* area) {
  BlockShape shape;
  size_t tableBytes = 0;
  if (!ShapeOf(width, height, border, pixsize, &shape) ||
      !vp_size_product(shape.rows != 0 ? shape.rows : 1, sizeof(void*), &tableBytes))
    return nullptr;
  void** table = static_cast<void**>(vp_malloc(tableBytes));
  if (table == nullptr) return nullptr;
  // An image without rows keeps the block's start in its one entry, where
  // the release looks for row -border.
  table[0] = area;
  FillTable(table, shape, area);
  return table + border;
}

void vp_init_img_ptrs(void** ptr, int width, int height, int border, int pixsize, void* area) {
  BlockShape shape;
  if (ShapeOf(width, height, border, pixsize, &shape)) FillTable(ptr, shape, area);
}

} // namespace superresolution
} // namespace tessal
