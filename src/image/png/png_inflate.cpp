// The image data: the geometry of the passes, the joining of the IDAT chunks and the one inflate
// call into a buffer sized from the geometry.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "image/png/png_decoder.h"
#include "image_type/byte_order.h"

namespace {

constexpr PngPass ADAM7[7] = {
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};
constexpr PngPass WHOLE_IMAGE = {0, 0, 1, 1};

// Deflate can't make more than 1032 bytes of one byte of input: a 258-byte match costs at least
// two bits (a one-bit length code and a one-bit distance code).
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

// zlib's uncompress, with the Adler-32 check of the output made by pngAdler32 in place of zlib's
// own: zlib still reads the stream's header and trailer and decides every error as uncompress does,
// but leaves the trailer's check value to be compared here. Z_OK when the stream ended and its
// check holds; *outputSize is the number of bytes inflated.
int inflateWhole(uint8_t* output, uLongf* outputSize, const uint8_t* input, uint32_t inputSize) {
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = inputSize;
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(*outputSize);
  *outputSize = 0;
  int result = inflateInit(&stream);
  if (result != Z_OK) return result;
  result = inflateValidate(&stream, 0);
  if (result == Z_OK) result = inflate(&stream, Z_FINISH);
  const uLong inflated = stream.total_out;
  // The trailer is the last four bytes zlib consumed: it reads no further than the stream's end.
  const uint8_t* end = stream.next_in;
  const uLong consumed = stream.total_in;
  inflateEnd(&stream);
  *outputSize = inflated;
  if (result != Z_STREAM_END) return result == Z_OK ? Z_BUF_ERROR : result;
  if (consumed < 6) return Z_DATA_ERROR;
  return pngAdler32(output, inflated) == readBigEndian32(end - 4) ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

int32_t pngSamplesPerPixel(uint8_t colourType) {
  switch (colourType) {
    case 2:  // red, green, blue
      return 3;
    case 4:  // grey, alpha
      return 2;
    case 6:  // red, green, blue, alpha
      return 4;
    default:  // grey, or a palette index
      return 1;
  }
}

PngPass pngPass(const PngDecoder* decoder, int pass) {
  if (decoder->interlaceMethod != 1) return WHOLE_IMAGE;
  return ADAM7[pass < 1 ? 0 : pass > 7 ? 6 : pass - 1];
}

uint64_t pngPassColumns(const PngDecoder* decoder, int pass) {
  const PngPass p = pngPass(decoder, pass);
  const uint64_t width = decoder->width < 0 ? 0 : static_cast<uint64_t>(decoder->width);
  if (width <= p.startColumn) return 0;
  return (width + p.columnStep - p.startColumn - 1) / p.columnStep;
}

uint64_t pngPassRows(const PngDecoder* decoder, int pass) {
  const PngPass p = pngPass(decoder, pass);
  const uint64_t height = decoder->height < 0 ? 0 : static_cast<uint64_t>(decoder->height);
  if (height <= p.startRow) return 0;
  return (height + p.rowStep - p.startRow - 1) / p.rowStep;
}

uint64_t pngPassRowBytes(const PngDecoder* decoder, int pass) {
  const uint64_t columns = pngPassColumns(decoder, pass);
  if (columns == 0) return 0;
  return (columns * decoder->bitDepth + 7) / 8 * pngSamplesPerPixel(decoder->colourType) + 1;
}

uint64_t pngInflatedSize(const PngDecoder* decoder) {
  if (decoder->interlaceMethod != 1) {
    return pngPassRowBytes(decoder, 1) * pngPassRows(decoder, 1);
  }
  uint64_t total = 0;
  for (int pass = 1; pass <= 7; ++pass) {
    total += pngPassRows(decoder, pass) * pngPassRowBytes(decoder, pass);
  }
  return total;
}

uint64_t pngInflateCapacity(uint64_t expected) {
  // A fifth more than needed and 12 bytes, so that a stream that runs long fails on its length
  // rather than on the buffer. Above 2^53 the double can't hold the count; such sizes are refused
  // anyway, and the result then only has to stay large.
  if (expected > (uint64_t{1} << 52)) return UINT64_MAX;
  return static_cast<uint64_t>(std::llround(static_cast<double>(expected) * 1.2 + 12.0));
}

uint64_t pngPicturePitch(const PngDecoder* decoder) {
  const uint64_t width = decoder->width < 0 ? 0 : static_cast<uint64_t>(decoder->width);
  return (width * 4 + 31) & ~uint64_t{31};
}

uint64_t pngPictureSize(const PngDecoder* decoder) {
  const uint64_t height = decoder->height < 0 ? 0 : static_cast<uint64_t>(decoder->height);
  return IMAGE_HEADER_SIZE + pngPicturePitch(decoder) * height;
}

uint64_t pngPictureOffset(const PngDecoder* decoder) {
  if (decoder->interlaceMethod == 1) return 0;
  // Picture row y ends at 32 + (y + 1) x pitch; scanline y + 1 starts at offset + (y + 1) x
  // rowBytes. The first may not pass the second for any row, which the last row decides when
  // picture rows are longer than scanlines, the first row otherwise.
  const uint64_t height = decoder->height < 0 ? 0 : static_cast<uint64_t>(decoder->height);
  const uint64_t pitch = pngPicturePitch(decoder);
  const uint64_t rowBytes = pngPassRowBytes(decoder, 1);
  const uint64_t ahead = pitch > rowBytes ? height * (pitch - rowBytes) : 0;
  return (IMAGE_HEADER_SIZE + ahead + 15) & ~uint64_t{15};
}

int pngGatherData(PngDecoder* decoder) {
  decoder->data = nullptr;
  decoder->dataSize = 0;
  // The chunks lie inside a file of fewer than 2^32 bytes, so their sum fits in 32 bits too.
  uint64_t total = 0;
  for (int32_t i = 0; i < decoder->chunkCount; ++i) {
    if (std::memcmp(decoder->chunks[i]->type, "IDAT", 4) == 0) total += decoder->chunks[i]->length;
  }
  if (total == 0 || total > UINT32_MAX) return pngFail(decoder, PngFailure::NoData);
  auto* joined = static_cast<uint8_t*>(std::malloc(total));
  if (joined == nullptr) return pngFail(decoder, PngFailure::Memory);
  // Every byte is overwritten by the copy below, so the buffer needs no zero fill first.
  uint64_t at = 0;
  for (int32_t i = 0; i < decoder->chunkCount; ++i) {
    const PngChunk* chunk = decoder->chunks[i];
    if (std::memcmp(chunk->type, "IDAT", 4) != 0) continue;
    std::memcpy(joined + at, chunk->data, chunk->length);
    at += chunk->length;
  }
  decoder->data = joined;
  decoder->dataSize = static_cast<uint32_t>(total);
  return 0;
}

int pngInflate(PngDecoder* decoder) {
  const uint64_t expected = pngInflatedSize(decoder);
  const uint64_t capacity = pngInflateCapacity(expected);
  uint8_t* joined = decoder->data;
  const uint32_t joinedSize = decoder->dataSize;
  decoder->data = nullptr;
  decoder->dataSize = 0;

  // pngHeaderValid has already refused geometries beyond 32 bits; the test stays here so that this
  // step is safe on its own. A stream too short to fill the image even at deflate's highest ratio
  // is refused before the output buffer is taken, as the inflate would fail on it anyway.
  if (expected > UINT32_MAX || capacity > UINT32_MAX || expected / DEFLATE_MAX_RATIO > joinedSize) {
    std::free(joined);
    return pngFail(decoder, PngFailure::Inflate);
  }
  // The output buffer lies, when it can, inside the block that will become the picture, so that
  // the picture's pages are the ones the inflated data already touched and the decode takes one
  // big block instead of two. The inflate still sees exactly capacity bytes. Not cleared: nothing
  // past what the inflate writes is read, and the pixel decode writes every byte of the picture
  // (see takePicture), so a clear would only be one more pass over the block.
  uint64_t offset = pngPictureOffset(decoder);
  uint64_t blockSize = capacity;
  if (offset != 0) {
    const uint64_t picture = pngPictureSize(decoder);
    blockSize = offset + capacity > picture ? offset + capacity : picture;
    if (blockSize > UINT32_MAX) {
      offset = 0;
      blockSize = capacity;
    }
  }
  auto* block = static_cast<uint8_t*>(std::malloc(blockSize));
  uint8_t* output = block == nullptr ? nullptr : block + offset;
  uLongf outputSize = capacity;
  int result = Z_MEM_ERROR;
  if (output != nullptr) result = inflateWhole(output, &outputSize, joined, joinedSize);
  std::free(joined);
  decoder->data = output;
  decoder->dataBlock = offset != 0 ? block : nullptr;
  decoder->dataSize = static_cast<uint32_t>(outputSize);
  if (output == nullptr) return pngFail(decoder, PngFailure::Memory);
  if (result != Z_OK) return pngFail(decoder, PngFailure::Inflate);
  if (outputSize != expected) return pngFail(decoder, PngFailure::InflatedSize);
  return 0;
}
