/*
 * Tessal: the entry points of libtessal, for C and C++ programs.
 *
 * An application either links the library (pkg-config --cflags --libs
 * tessal) and calls the functions below, or loads libtessal.so.1 with
 * dlopen and looks each one up by its plain name; the function pointer
 * types below fit the lookups.
 *
 * Bitmaps: a pixel buffer and a BITMAPINFO describing it. Width is
 * |biWidth|, height |biHeight|; rows run in memory order whatever the sign
 * of biHeight; the row stride in bytes is biClrImportant and biSizeImage is
 * the buffer size. Only 24- and 32-bit pixels are worked on; byte 0 of a
 * pixel is red, byte 1 green, byte 2 blue, and byte 3 of a 32-bit pixel is
 * kept as it is. The entry points return nothing: a header whose rows do
 * not fit the buffer, or another depth, leaves buffer and header untouched.
 * No call keeps state or starts a thread, but two calls must not run at the
 * same time.
 */
#ifndef TESSAL_H
#define TESSAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t LONG; /* unsigned 32 bits, as the library reads it */

#pragma pack(push, 1)
/* 40 bytes, as in a .bmp file. */
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  int32_t biWidth;
  int32_t biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage; /* the size of the pixel buffer in bytes */
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant; /* the row stride in bytes */
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

/* 44 bytes: the header and one unused colour. */
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;
#pragma pack(pop)

#if defined(__GNUC__)
#define TESSAL_API __attribute__((visibility("default")))
#else
#define TESSAL_API
#endif

typedef void (*TessalBitmapEntryPoint)(BYTE* inImageData, BITMAPINFO* inBmapInfo);
typedef void (*TessalBitmapEntryPointWithInt)(int nValue, BYTE* inImageData,
                                              BITMAPINFO* inBmapInfo);
typedef void (*TessalSuperResolutionEntryPoint)(int nNoOfImages, BYTE** ppSourceImageDataArray,
                                                BITMAPINFO* pSourceBMI,
                                                BYTE** ppDestinationImageData,
                                                BITMAPINFO* pDestinationBMI);

/* Contrast, in place. */
TESSAL_API void AutoACE(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void AutoLACE_Ivro_Ivro(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void AutoLACE_Ivro_Kesk(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void SoftGlow(BYTE* inImageData, BITMAPINFO* inBmapInfo);

/* Colour, in place. */
TESSAL_API void ColorHue(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void ColorSaturation(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void ColorTemperature(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void FadeRestore(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void ConvertToGrayscale(BYTE* inImageData, BITMAPINFO* inBmapInfo);

/* Artistic effects, in place; Oilify changes nothing. */
TESSAL_API void Antique(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Sepia(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Litho(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Solarize(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Metallic(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Posterize(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void Oilify(BYTE* inImageData, BITMAPINFO* inBmapInfo);

/*
 * Geometry, in the caller's buffer. Rotate turns by quarter turns, 90
 * counterclockwise, and updates the header (biWidth, biHeight,
 * biClrImportant); any other angle changes nothing. MirrorHorizontal
 * reverses the row order, MirrorVertical the pixel order within rows.
 * RotateFlip takes a flip type 0 to 7 and changes nothing.
 */
TESSAL_API void Rotate(int nAngle, BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void RotateFlip(int nRotateFlipType, BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void MirrorHorizontal(BYTE* inImageData, BITMAPINFO* inBmapInfo);
TESSAL_API void MirrorVertical(BYTE* inImageData, BITMAPINFO* inBmapInfo);

/*
 * Multi-frame super resolution: nNoOfImages frames (odd, 3 to 15) of one
 * scene, all described by pSourceBMI (24- or 32-bit, at least 17 pixels a
 * side), fused onto the middle one into *ppDestinationImageData, a buffer
 * the caller allocated with the frames' size or twice their width and
 * height, described by pDestinationBMI. The destination may be one of the
 * frames. Any other arguments, or a failure, leave the destination
 * untouched.
 */
TESSAL_API void VedirSuperResolution(int nNoOfImages, BYTE** ppSourceImageDataArray,
                                     BITMAPINFO* pSourceBMI, BYTE** ppDestinationImageData,
                                     BITMAPINFO* pDestinationBMI);

/*
 * Dust and scratch removal, file to file. Reads inFile (BMP, JPEG, PNM or
 * TIFF), finds light specks and scratches against a median filter of
 * defsize x defsize pixels (odd; 5 or 9 suit most photos) where the
 * difference exceeds contrast_th x con_diff_th grey levels, leaves alone
 * blocks denser than detectVolume_th allows (negative: no such limit),
 * and repairs them by rMode: 0 paints them red on a grey copy, 1 local
 * median, 2 best clean patch nearby, 4 along the local structure; other
 * modes repair nothing. outFile is TIFF when inFile ends in tif or tiff,
 * JPEG for jpg or jpeg (any case), PNM otherwise; its extension is added
 * when missing. Returns 0, or 1 (input unreadable), 2 (bad argument), 3
 * (out of memory), 4 (output not written), each with a message on
 * standard error and no output file.
 */
TESSAL_API int doDustRemove(char* inFile, char* outFile, int rMode, int defsize, double contrast_th,
                            double con_diff_th, double detectVolume_th);

/*
 * Noise reduction, file to file. Reads inFile (TIFF, JPEG, PNM, BMP or
 * DPX) of 8- or 16-bit grey or RGB samples, denoises it in the strength
 * modeStr names ("-L" little, "-M" medium, "-H" aggressive; exactly these
 * texts) and writes it to outFile as a TIFF file of the input's depth and
 * colour, adding ".tif" when outFile does not end in it (any case).
 * Returns 0, or -1 with the reason on standard error (a wrong switch or an
 * empty name prints the usage text) and no output file.
 */
TESSAL_API int doNoiseReduction(char* inFile, char* outFile, char* modeStr);

/*
 * The same in command-line form, exported under the name main: argv[1] is
 * the switch, argv[2] the input and argv[3] the output (a missing one is
 * an empty name); further arguments are ignored. Look it up by name with
 * dlsym; it is declared only for programs that define
 * TESSAL_DECLARE_NOISE_MAIN, since every program has a main of its own.
 */
typedef int (*TessalNoiseReductionMain)(int argc, char** argv);
#ifdef TESSAL_DECLARE_NOISE_MAIN
TESSAL_API int main(int argc, char** argv);
#endif

/*
 * Image file export. Paths are POSIX paths; the platform types are those of
 * the library's platform layer on this system: strings, dictionaries and
 * URLs are its reference-counted objects, an FSRef holds the absolute path
 * of an existing item, a MatrixRecord maps [x y 1] to [x' y' 1] in 16.16
 * fixed point (third column 2.30). Statuses are 16-bit platform codes, 0
 * for success: -43 no such file, -48 the destination exists, -50 a bad
 * argument, -108 a picture too large, -2003 a format with no importer or
 * exporter here, -4960 no folder for the destination, -8960 undecodable
 * data. A failed call leaves no file behind and an existing file as it was.
 * The export quality is the preference "JPEGQuality" (0 to 1, default 0.75)
 * of the settings file tessal.conf in $XDG_CONFIG_HOME or ~/.config, or of
 * the file $TESSAL_PREFERENCES_FILE names.
 */
typedef uint8_t Boolean;
typedef uint32_t OSType; /* four characters, the first in the high byte */
typedef int16_t OSErr;
typedef int32_t Fixed;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFURL* CFURLRef;
typedef struct ComponentRecord* GraphicsImportComponent;
typedef struct ImageDescription** ImageDescriptionHandle;
typedef struct FSRef {
  char path[1024];
} FSRef;
typedef struct MatrixRecord {
  Fixed matrix[3][3];
} MatrixRecord;

/* Types of files: the exporter for an importer subtype (0xFFFFFFFF: none);
 * the exporter for a file by name extension, Finder type code, then first
 * bytes ('JPEG' when the file has no attributes, 0 when unrecognised); the
 * input type "JPEG", "BMP", "PICT", "PNG" or "TIFF" (a constant). */
TESSAL_API OSType FindExportFileType(OSType inGraphicImporterType);
TESSAL_API OSType FindExportFileTypeForFilePath(FSRef inInputFileRef);
TESSAL_API CFStringRef GetInputFileType(FSRef in_pInputFileRef);

/* Re-saves: rotation by "rotatingAngle" degrees (positive to the right)
 * then "horrizFlip" and "vertFlip", in the source's format; or through the
 * caller's matrix, in the format the destination's name asks for. The
 * destination must not exist. */
TESSAL_API int32_t SaveImageUsingQuickTime(CFStringRef in_pSourceImagePath,
                                           CFStringRef in_pDestinationImagePath,
                                           CFDictionaryRef in_pImageOperations);
TESSAL_API int32_t SaveImageWithTransformation(CFStringRef in_pSourceImagePath,
                                               CFStringRef in_pDestinationImagePath,
                                               MatrixRecord inMatrixRecord);

/* Rotation into an existing file (often the source itself), replaced
 * whole: true exactly when it was written. */
TESSAL_API Boolean RotateImage(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef,
                               int16_t in_sRotateAngle);
TESSAL_API Boolean RotateRight(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef);
TESSAL_API Boolean RotateLeft(FSRef in_pInputImageRef, FSRef in_pDestinationImageRef);

/* The "Image Events" service turns and flips the file in place. */
TESSAL_API Boolean ApplyTransformUsingImageEvents(CFStringRef in_pFilePath, int in_iAngle,
                                                  Boolean in_bHorizFlip, Boolean in_bVertFlip);

/* Helpers of the re-saves: exclusive creation of a file, and the turns and
 * flips of a graphics importer's matrix. */
TESSAL_API OSErr CreateFileUsingCFURL(CFURLRef in_pURL);
TESSAL_API void DoRotate(int16_t in_sRotateAngle, GraphicsImportComponent inComponent,
                         ImageDescriptionHandle in_hImgDesc);
TESSAL_API void DoRandomTransformation(GraphicsImportComponent inComponent, int16_t in_sRotateAngle,
                                       MatrixRecord* inMatrix);
TESSAL_API void DoFlip(Boolean in_bHorizFlip, Boolean in_bVertFlip,
                       GraphicsImportComponent inComponent);

/*
 * Streaming row scaler: resizes an image of 8-bit samples (or 16-bit ones,
 * the functions ending in 16) while it streams through one input row at a
 * time. Begin a job, then for every input row from the top send it and
 * fetch as many output rows as the send returned, then end the job; over
 * the image the sends return output_h in total. scale_mode 0 takes the
 * nearest pixel, 1 interpolates bilinearly, any other value averages areas
 * exactly where an axis shrinks and interpolates where it grows. A pixel is
 * input_bytes interleaved samples. Sizes lie in 1 ... 32767, and an output
 * row (output_w x input_bytes samples) is at most 32767 samples; Begin
 * returns 0, or -1 and starts no job. Each scaler holds one job at a time,
 * so calls into it must not overlap; beginning a job ends one still
 * running. A row from Get lives in the scaler until the next call; Copy
 * fills the caller's buffer. Sending after the last row returns 0, and
 * fetching a row no send announced returns null (Copy writes nothing).
 * Send_Selected also says how many following input rows the caller may
 * leave out. ScaleImage8 and ScaleImage16 scale a packed image (rows of
 * width x bytes samples) in a job of their own: 0, or -1 writing nothing.
 */
typedef unsigned char* BYTEARRAY;
typedef unsigned short* DATAPTR;

TESSAL_API short TZ_Scale_Image_Begin(short input_w, short input_h, short input_bytes,
                                      short scale_mode, short output_w, short output_h);
TESSAL_API short TZ_Scale_Send_Row(BYTEARRAY row);
TESSAL_API short TZ_Scale_Send_Selected_Row(BYTEARRAY row, short* skip_input_rows);
TESSAL_API BYTEARRAY TZ_Scale_Get_Row(void);
TESSAL_API void TZ_Scale_Copy_Row(BYTEARRAY out);
TESSAL_API void TZ_Scale_Image_End(void);
TESSAL_API short TZ_Scale_Image_Begin16(short input_w, short input_h, short input_bytes,
                                        short scale_mode, short output_w, short output_h);
TESSAL_API short TZ_Scale_Send_Row16(DATAPTR row);
TESSAL_API short TZ_Scale_Send_Selected_Row16(DATAPTR row, short* skip_input_rows);
TESSAL_API DATAPTR TZ_Scale_Get_Row16(void);
TESSAL_API void TZ_Scale_Copy_Row16(DATAPTR out);
TESSAL_API void TZ_Scale_Image_End16(void);
TESSAL_API int ScaleImage8(unsigned char* input_data, int input_width, int input_height, int bytes,
                           int scale_mode, unsigned char* output_data, int output_width,
                           int output_height);
TESSAL_API int ScaleImage16(unsigned short* input_data, int input_width, int input_height,
                            int bytes, int scale_mode, unsigned short* output_data,
                            int output_width, int output_height);

/*
 * Colour and grey correction in place, of width x height pixels stored row
 * after row, 8-bit samples or 16-bit ones in the machine's byte order:
 * colour pixels (R, G, B) through a fixed 33 x 33 x 33 colour mesh by
 * tetrahedral interpolation, grey samples through a fixed grey map. A
 * width or height below 1 or a null buffer changes nothing.
 */
TESSAL_API void ColorCorrect8(int width, int height, unsigned char* data);
TESSAL_API void ColorCorrect16(int width, int height, unsigned short* data);
TESSAL_API void ColorCorrectGray8(int width, int height, unsigned char* data);
TESSAL_API void ColorCorrectGray16(int width, int height, unsigned short* data);

/*
 * Number imprinting in place: number, as its absolute value in decimal,
 * stamped into the top-left corner of width x height grey or R, G, B pixels
 * (8-bit or 16-bit samples). size 0 selects small digits (5 x 3 pixels,
 * rows 1 to 5, columns 0 to 4 x digits), any other value large ones
 * (10 x 6 pixels, rows 2 to 11, columns 0 to 8 x digits + 1). Digits are
 * white on black in grey and green on black in colour; the stamp is
 * clipped to the buffer.
 */
TESSAL_API void ImprintNumberGray8(int number, int size, int width, int height, unsigned char* data);
TESSAL_API void ImprintNumberGray16(int number, int size, int width, int height,
                                    unsigned short* data);
TESSAL_API void ImprintNumberColor8(int number, int size, int width, int height,
                                    unsigned char* data);
TESSAL_API void ImprintNumberColor16(int number, int size, int width, int height,
                                     unsigned short* data);

/*
 * Red-eye buffer correction, in place. The buffer holds nRGBWidth x
 * nRGBHeight pixels of 3 (RGB) or 4 (RGBA) bytes, red first, rows without
 * padding; the fourth byte of an RGBA pixel is never touched. pMaskBuffer
 * covers columns nMaskFirstCol..nMaskLastCol and rows
 * nMaskFirstRow..nMaskLastRow (all inclusive), one byte per pixel, non-zero
 * on the pupil. The mask's edge is feathered over nFeather pixels (0: the
 * radius of a disc of the mask's area), then the masked pixels lose their
 * chroma and are darkened; a bright unsaturated catchlight left out of the
 * mask keeps its brightness. On return each mask byte holds the feathered
 * weight in its upper seven bits and its membership on entry in bit 0.
 * Returns 0 when done (a mask without a marked byte changes nothing), -1
 * for an image without pixels or with a side above 32767, -2 for a mask
 * rectangle that is empty or leaves the image, -3 for a feather below 0 or
 * above half the mask's longer side; a refused call changes nothing.
 */
typedef int CCM_STATUS;
TESSAL_API CCM_STATUS ccmCorrectBufferRGB(unsigned char* pRGBBuffer, unsigned char* pMaskBuffer,
                                          int nRGBWidth, int nRGBHeight, int nMaskFirstCol,
                                          int nMaskFirstRow, int nMaskLastCol, int nMaskLastRow,
                                          int nFeather);
TESSAL_API CCM_STATUS ccmCorrectBufferRGBA(unsigned char* pRGBABuffer, unsigned char* pMaskBuffer,
                                           int nRGBWidth, int nRGBHeight, int nMaskFirstCol,
                                           int nMaskFirstRow, int nMaskLastCol, int nMaskLastRow,
                                           int nFeather);

/*
 * Red-eye removal, file to file. The input (BMP, JPEG, PNM or TIFF) is
 * read whole; red pupils are found and turned dark grey, and the image is
 * written as a JPEG file of quality 100 to outFile, with ".jpg" appended
 * when outFile is longer than four characters and does not end in ".jpg"
 * (any letter case). Grey input is written unchanged; CMYK and
 * lightness-hue-chroma input is converted to RGB first. A write that fails
 * leaves no file and an existing outFile untouched.
 *
 * doAutomaticRedEyeRemoval corrects every red eye it finds and returns
 * their number (0 still writes the output), or -1 when the input cannot be
 * read, detection cannot run or the output cannot be written.
 *
 * doManualRedEyeRemoval corrects the pupil around the pixel at column xPos,
 * row yPos (from the top-left corner): it returns 1 when that pupil was
 * recoloured and written. It returns 0 when the point lies in no red
 * candidate or outside the image (the image is then written unchanged),
 * when the candidate there is too large or too elongated for a pupil
 * (nothing is written), and on any failure (the input cannot be read:
 * "Cannot read input image <inFile>" on standard error; detection cannot
 * run: "Fatal error ocurred in redeye removing operation" on standard
 * output; the output cannot be written).
 */
TESSAL_API int doAutomaticRedEyeRemoval(char* inFile, char* outFile);
TESSAL_API int doManualRedEyeRemoval(char* inFile, char* outFile, int xPos, int yPos);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSAL_H */
