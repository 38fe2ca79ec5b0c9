// The answers of the colour classes to operations not defined on their
// colour space.
#pragma once

namespace tessal {
namespace redeyeimage {

// Holds the fixed message strings for image operations that a colour space does not support. Each
// operation-specific text is two newline-terminated lines, the refusal and then a hint naming the
// format to convert to. The arrays are constexpr at namespace scope, so each source file that
// includes them gets its own copy: compare them by content, not by address.
constexpr char kNoPartialDotOnLHC[] =
    "PartialDotErrorDiffusion cannot be performed on LHC images!\n Hint: convert the RR_Image to RGB!\n";
constexpr char kNoKIThresholdingOnCMYK[] =
    "No implementation of KIThresholding on CMYK color space!\n Hint: convert the RR_Image to GRAY or LHC!\n";
constexpr char kNoHistogramEqOnCMYK[] =
    "No implementation of HistogramEq on CMYK color space!\n Hint: convert the RR_Image to GRAY!\n";
constexpr char kNoEdgeDetectOnCMYK[] =
    "No implementation of EdgeDetect on CMYK color space!\n Hint: convert the RR_Image to GRAY!\n";
constexpr char kNoTextEnhOnCMYK[] =
    "No implementation of TextEnhBackgndRmv on CMYK color space!\n Hint: convert the RR_Image to RGB!\n";
constexpr char kNoTextEnhOnLHC[] =
    "No implementation of TextEnhBackgndRmv on LHC color space!\n Hint: convert the RR_Image to RGB!\n";
constexpr char kNoPageAnalOnCMYK[] =
    "No implementation of PageAnalProc on CMYK color space!\n Hint: convert the RR_Image to RGB!\n";
constexpr char kNoPageAnalOnLHC[] =
    "No implementation of PageAnalProc on LHC color space!\n Hint: convert the RR_Image to RGB!\n";
// Unlike the texts above, this one has no hint and no closing newline.
constexpr char kNotDefinedOnFormat[] = "This algorithm is not defined on this RR_Image format yet";

} // namespace redeyeimage
} // namespace tessal
