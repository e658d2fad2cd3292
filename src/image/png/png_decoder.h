// The steps of the PNG decoder and the record they share. decodePng (png.h) runs them in order;
// they are declared here so that tests can run one step at a time and read why a decode failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_type/image.h"

// One chunk of the file. The data is not copied: it points into the file bytes, which the caller
// of the decode keeps alive until the decode is over.
struct PngChunk {
  uint32_t length;
  uint8_t type[4];  // compared byte for byte, so "idat" is not "IDAT"
  const uint8_t* data;
  uint32_t crc;
};

// Why a decode stopped. The public result is only ever a null image; the reason is kept for tests.
enum class PngFailure : uint8_t {
  None,
  NoInput,         // null bytes or a file shorter than the smallest PNG we accept
  NotInitialised,  // the chunk walk ran on a decoder that was not set up
  Signature,
  ChunkBounds,  // a chunk's head, data or CRC runs past the end of the file
  ChunkCrc,
  ChunkList,  // fewer than three chunks, or the file doesn't end with IEND
  HeaderPlace,
  HeaderLength,
  HeaderFields,
  TooLarge,   // the geometry needs byte counts beyond 32 bits
  SizeLimit,  // more pixels than imageSizeLimit()
  NoData,
  Inflate,       // zlib refused the stream, or it cannot possibly fill the image
  InflatedSize,  // the stream inflated to another size than the image needs
  Palette,
  Transparency,
  Filter,
  Memory,
};

// The state of one decode: zero-filled, then filled step by step. Never shared between decodes.
struct PngDecoder {
  int32_t width;
  int32_t height;
  uint8_t bitDepth;
  uint8_t colourType;
  uint8_t compressionMethod;
  uint8_t filterMethod;
  uint8_t interlaceMethod;
  uint8_t palette[256][3];  // red, green, blue; entries PLTE didn't fill stay black
  int32_t paletteCount;
  uint8_t* data;  // owned: the joined IDAT bytes, after pngInflate the inflated bytes
  uint32_t dataSize;
  int32_t hasTransparency;  // -1 once a tRNS chunk was read
  uint8_t paletteAlpha[256];
  uint16_t greyKey;
  uint16_t redKey;
  uint16_t greenKey;
  uint16_t blueKey;
  const uint8_t* fileBytes;  // not owned
  uint32_t fileSize;
  uint32_t readPosition;
  int32_t bytesPerPixel;  // of one whole pixel, at least 1: the distance the filters look back
  PngChunk** chunks;      // owned, with each record, in file order
  int32_t chunkCount;
  uint32_t initialised;   // all ones once fileBytes and fileSize are set
  uint32_t headerReady;   // all ones only after the whole parse succeeded
  int32_t chunkCapacity;  // entries allocated in chunks
  // When set, the allocation that holds data, which then lies inside it: the block that will also
  // become the picture (see pngPictureOffset). Owned; data is then not a block of its own.
  uint8_t* dataBlock;
  PngFailure failure;  // the first reason a step gave up
};

// Records the reason and gives 1, the failure result of the steps. Only the first reason is kept:
// a step that fails because of an earlier one shouldn't hide the cause. Here with the record, so
// that every step can fail without reaching into another step's file.
inline int pngFail(PngDecoder* decoder, PngFailure reason) {
  if (decoder->failure == PngFailure::None) decoder->failure = reason;
  return 1;
}

// The Adam7 passes, 1 to 7. A non-interlaced image has one pass that starts at 0, 0 with steps 1.
struct PngPass {
  uint32_t startColumn;
  uint32_t startRow;
  uint32_t columnStep;
  uint32_t rowStep;
};
PngPass pngPass(const PngDecoder* decoder, int pass);
uint64_t pngPassColumns(const PngDecoder* decoder, int pass);
uint64_t pngPassRows(const PngDecoder* decoder, int pass);

// The container (png_chunks.cpp). Steps give 0 on success and 1 on failure unless stated.
void pngParse(PngDecoder* decoder);
int32_t pngCheckSignature(const uint8_t* bytes);  // 0 for the PNG signature, -1 otherwise
PngChunk* pngReadChunk(PngDecoder* decoder);
int pngReadChunks(PngDecoder* decoder);
int32_t pngFindChunk(const PngDecoder* decoder, const char type[4], int32_t first);  // or -1
int pngReadHeader(PngDecoder* decoder);
int32_t pngHeaderValid(PngDecoder* decoder);  // -1 when acceptable, 0 otherwise
int pngReadPalette(PngDecoder* decoder);
int pngReadTransparency(PngDecoder* decoder);
void pngBytesPerPixel(PngDecoder* decoder);
void pngRelease(PngDecoder* decoder);

// Inflating (png_inflate.cpp). Sizes are worked out in 64 bits; pngHeaderValid refuses any
// geometry whose counts leave the 32-bit range before anything is allocated.
int pngGatherData(PngDecoder* decoder);
// Samples in one pixel of a colour type: 1 for grey and palette pictures, 2, 3 or 4 for the rest.
// Both the scanline's length and the filters' look-back distance are counted from it.
int32_t pngSamplesPerPixel(uint8_t colourType);
uint64_t pngPassRowBytes(const PngDecoder* decoder, int pass);  // with the filter byte; 0 if empty
uint64_t pngInflatedSize(const PngDecoder* decoder);
uint64_t pngInflateCapacity(uint64_t expected);
// The picture's rows: 4 bytes a pixel, rounded up to 32 bytes; and the whole block with its header.
uint64_t pngPicturePitch(const PngDecoder* decoder);
uint64_t pngPictureSize(const PngDecoder* decoder);
// Where, in one block with the picture, the inflated data starts so that each picture row can be
// written over scanlines that have already been read; 0 when the picture needs a block of its own
// (interlaced images, whose passes write all over the picture).
uint64_t pngPictureOffset(const PngDecoder* decoder);
int pngInflate(PngDecoder* decoder);
// The Adler-32 check value of count bytes, as zlib's adler32(1, bytes, count) gives it
// (png_adler.cpp).
uint32_t pngAdler32(const uint8_t* bytes, size_t count);

// Pixels: the decode's passes (png_pixels.cpp). The byte-at-a-time steps that define them are the
// tests' own (tests/support/png_byte_steps.h).
Image* pngDecodePixels(PngDecoder* decoder);

// The whole decode on a decoder the caller provides and later releases with pngRelease.
Image* pngDecodeWith(PngDecoder* decoder, const uint8_t* bytes, int32_t length);
