// Running an operation of the red-eye library in memory and streamed into
// a writer, to check that both give the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "FakeFiles.h"
#include "Images.h"

namespace tessal {
namespace test {

using Operation =
    std::function<redeyeimage::SmartPtr<redeyeimage::RR_Image>(redeyeimage::RR_ImageWriter*)>;

// The in-memory result's pixels, after checking that the streamed result
// wrote the same bytes (of the same size and colour) and completed.
inline Bytes InMemoryAndStreamed(const Operation& operation) {
  redeyeimage::SmartPtr<redeyeimage::RR_Image> memory = operation(nullptr);
  EXPECT_NE(memory, nullptr);
  if (memory == nullptr) return Bytes();
  const Bytes pixels = PixelsOf(*memory);
  redeyeimage::SmartPtr<FakeWriter> writer(new FakeWriter);
  {
    redeyeimage::SmartPtr<redeyeimage::RR_Image> streamed = operation(writer);
    EXPECT_NE(streamed, nullptr);
  }
  EXPECT_TRUE(writer->complete);
  EXPECT_EQ(writer->GetImageWidth(), memory->GetWidth());
  EXPECT_EQ(writer->GetImageHeight(), memory->GetHeight());
  EXPECT_EQ(writer->GetImageColor(), memory->GetImageType());
  EXPECT_EQ(writer->written, pixels);
  return pixels;
}

} // namespace test
} // namespace tessal
