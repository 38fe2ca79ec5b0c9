// Re-saving image files with a transformation: a rotation by whole degrees
// with optional flips, or the caller's matrix, through the graphics importer
// and exporter; and rotation with flips in place through the "Image Events"
// scripting service. Every export is made at the preference's quality
// (ExportQuality.h).
//
// Failures are failures: every status but 0 means nothing was written, and
// a destination the re-save created is removed again.
#pragma once

#include "imageexport/ExportTypes.h"

// Rotates the picture at the source path by the dictionary's
// "rotatingAngle" (degrees, positive to the right), then flips it as its
// "horrizFlip" and "vertFlip" say (low byte non-zero), and writes it in the
// source's format to the destination path, which must not exist yet. The
// status: 0 when written; the creation's status (dupFNErr -48 for an
// existing destination, -4960 for a parent folder that is missing); paramErr
// for a missing path; fnfErr for a missing source; cantFindHandler -2003 for
// a format with no importer or exporter; the importer's or exporter's
// status otherwise.
extern "C" TESSAL_EXPORT tessal::imageexport::SInt32 SaveImageUsingQuickTime(
    tessal::imageexport::CFStringRef in_pSourceImagePath,
    tessal::imageexport::CFStringRef in_pDestinationImagePath,
    tessal::imageexport::CFDictionaryRef in_pImageOperations);

// As SaveImageUsingQuickTime, drawing the picture through the caller's
// matrix and writing the format the destination's name asks for
// (FindExportFileTypeForFilePath); a name that asks for no format this
// system writes gives cantFindHandler.
extern "C" TESSAL_EXPORT tessal::imageexport::SInt32 SaveImageWithTransformation(
    tessal::imageexport::CFStringRef in_pSourceImagePath,
    tessal::imageexport::CFStringRef in_pDestinationImagePath,
    tessal::imageexport::MatrixRecord inMatrixRecord);

// Rotates the source file into the destination file (often the same file):
// the picture is written beside the destination and renamed over it, so
// the destination keeps its old content (and its permission bits) unless
// the new one was written whole. True exactly when it was.
extern "C" TESSAL_EXPORT tessal::imageexport::Boolean RotateImage(
    tessal::imageexport::FSRef in_pInputImageRef, tessal::imageexport::FSRef in_pDestinationImageRef,
    tessal::imageexport::SInt16 in_sRotateAngle);
extern "C" TESSAL_EXPORT tessal::imageexport::Boolean RotateRight(
    tessal::imageexport::FSRef in_pInputImageRef, tessal::imageexport::FSRef in_pDestinationImageRef);
extern "C" TESSAL_EXPORT tessal::imageexport::Boolean RotateLeft(
    tessal::imageexport::FSRef in_pInputImageRef, tessal::imageexport::FSRef in_pDestinationImageRef);

// Has the scripting service turn the file at the path by the angle and flip
// it, in place; true when it saved the file, false for a null path or when
// the service could not.
extern "C" TESSAL_EXPORT tessal::imageexport::Boolean ApplyTransformUsingImageEvents(
    tessal::imageexport::CFStringRef in_pFilePath, int in_iAngle,
    tessal::imageexport::Boolean in_bHorizFlip, tessal::imageexport::Boolean in_bVertFlip);

// Creates the empty file the URL names, which must not exist yet; -4960
// when its folder or name cannot be found, else the creation's status.
extern "C" TESSAL_EXPORT tessal::imageexport::OSErr CreateFileUsingCFURL(
    tessal::imageexport::CFURLRef in_pURL);

// Appends to the importer's matrix a turn by the angle about the origin and
// the translation that brings the turned picture back to the origin, exact
// for quarter turns (90, -270, -90, 270, 180), in steps (DoRandomTransformation)
// for any other angle. The description is not read.
extern "C" TESSAL_EXPORT void DoRotate(tessal::imageexport::SInt16 in_sRotateAngle,
                                       tessal::imageexport::GraphicsImportComponent inComponent,
                                       tessal::imageexport::ImageDescriptionHandle in_hImgDesc);
// Turns `inMatrix` by the angle in steps of at most a quarter turn, moving
// the turned picture's bounding box back to the origin after each.
extern "C" TESSAL_EXPORT void DoRandomTransformation(
    tessal::imageexport::GraphicsImportComponent inComponent, tessal::imageexport::SInt16 in_sRotateAngle,
    tessal::imageexport::MatrixRecord* inMatrix);
// Mirrors the importer's picture left to right and then top to bottom, as
// asked, within its current bounds.
extern "C" TESSAL_EXPORT void DoFlip(tessal::imageexport::Boolean in_bHorizFlip,
                                     tessal::imageexport::Boolean in_bVertFlip,
                                     tessal::imageexport::GraphicsImportComponent inComponent);
