// The PNG container: the signature, the chunk walk with its CRC test, and the chunks that matter
// (IHDR, PLTE, tRNS). Every other chunk is walked, tested and ignored.
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "image/png/png_decoder.h"
#include "image_type/byte_order.h"
#include "image_type/size_limit.h"

namespace {

bool depthAccepted(uint8_t colourType, uint8_t bitDepth) {
  switch (colourType) {
    case 0:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 2:
    case 4:
    case 6:
      return bitDepth == 8 || bitDepth == 16;
    case 3:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    default:
      return false;
  }
}

}  // namespace

void pngParse(PngDecoder* decoder) {
  decoder->readPosition = 0;
  if (decoder->fileBytes == nullptr || decoder->fileSize < 8 ||
      pngCheckSignature(decoder->fileBytes) != 0) {
    pngFail(decoder, PngFailure::Signature);
    return;
  }
  decoder->readPosition = 8;
  if (pngReadChunks(decoder) != 0) return;
  if (pngReadHeader(decoder) != 0) return;
  if (pngGatherData(decoder) != 0) return;
  if (pngInflate(decoder) != 0) return;
  pngBytesPerPixel(decoder);
  if (decoder->colourType == 3 && pngReadPalette(decoder) != 0) return;
  if (pngReadTransparency(decoder) != 0) return;
  decoder->headerReady = 0xFFFFFFFFu;
}

int32_t pngCheckSignature(const uint8_t* bytes) {
  static constexpr uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return std::memcmp(bytes, SIGNATURE, sizeof SIGNATURE) == 0 ? 0 : -1;
}

PngChunk* pngReadChunk(PngDecoder* decoder) {
  auto* chunk = static_cast<PngChunk*>(std::calloc(1, sizeof(PngChunk)));
  if (chunk == nullptr) {
    pngFail(decoder, PngFailure::Memory);
    return nullptr;
  }
  // In 64 bits, so that a length near 2^32 can't wrap the end of the chunk back into the file.
  const uint64_t p = decoder->readPosition;
  if (p + 8 > decoder->fileSize) {
    pngFail(decoder, PngFailure::ChunkBounds);
    std::free(chunk);
    return nullptr;
  }
  const uint8_t* head = decoder->fileBytes + p;
  chunk->length = readBigEndian32(head);
  std::memcpy(chunk->type, head + 4, 4);
  chunk->data = head + 8;
  if (p + 12 + chunk->length > decoder->fileSize) {
    pngFail(decoder, PngFailure::ChunkBounds);
    std::free(chunk);
    return nullptr;
  }
  chunk->crc = readBigEndian32(chunk->data + chunk->length);
  decoder->readPosition += chunk->length + 12;
#ifdef OKLOPNIK_PNG_FUZZ_SKIP_CRC
  // A fuzzing build takes every CRC as right, so that mutated inputs reach the later steps.
  const bool crcRight = true;
#else
  const uLong computed = crc32(crc32(0L, chunk->type, 4), chunk->data, chunk->length);
  const bool crcRight = computed == chunk->crc;
#endif
  if (!crcRight) {
    pngFail(decoder, PngFailure::ChunkCrc);
    std::free(chunk);
    return nullptr;
  }
  return chunk;
}

int pngReadChunks(PngDecoder* decoder) {
  if (decoder->initialised == 0) return pngFail(decoder, PngFailure::NotInitialised);
  while (decoder->readPosition < decoder->fileSize) {
    // The array grows by doubling rather than by one entry per chunk, so that a file of many tiny
    // chunks costs linear time; it still holds exactly chunkCount entries in use.
    if (decoder->chunkCount == decoder->chunkCapacity) {
      const int32_t capacity = decoder->chunkCapacity == 0 ? 16 : decoder->chunkCapacity * 2;
      auto* grown = static_cast<PngChunk**>(
          std::realloc(decoder->chunks, sizeof(PngChunk*) * static_cast<size_t>(capacity)));
      if (grown == nullptr) return pngFail(decoder, PngFailure::Memory);
      decoder->chunks = grown;
      decoder->chunkCapacity = capacity;
    }
    decoder->chunkCount += 1;
    PngChunk* chunk = pngReadChunk(decoder);
    if (chunk == nullptr) {
      decoder->chunkCount -= 1;
      return 1;
    }
    decoder->chunks[decoder->chunkCount - 1] = chunk;
  }
  if (decoder->chunkCount < 3 ||
      std::memcmp(decoder->chunks[decoder->chunkCount - 1]->type, "IEND", 4) != 0) {
    return pngFail(decoder, PngFailure::ChunkList);
  }
  return 0;
}

int32_t pngFindChunk(const PngDecoder* decoder, const char type[4], int32_t first) {
  for (int32_t i = first < 0 ? 0 : first; i < decoder->chunkCount; ++i) {
    if (std::memcmp(decoder->chunks[i]->type, type, 4) == 0) return i;
  }
  return -1;
}

int pngReadHeader(PngDecoder* decoder) {
  if (pngFindChunk(decoder, "IHDR", 0) != 0) return pngFail(decoder, PngFailure::HeaderPlace);
  const PngChunk* header = decoder->chunks[0];
  if (header->length != 13) return pngFail(decoder, PngFailure::HeaderLength);
  const uint8_t* d = header->data;
  // Values of 2^31 and above come out negative here and are refused by pngHeaderValid.
  decoder->width = static_cast<int32_t>(readBigEndian32(d));
  decoder->height = static_cast<int32_t>(readBigEndian32(d + 4));
  decoder->bitDepth = d[8];
  decoder->colourType = d[9];
  decoder->compressionMethod = d[10];
  decoder->filterMethod = d[11];
  decoder->interlaceMethod = d[12];
  if (pngHeaderValid(decoder) != -1) return 1;
  return 0;
}

int32_t pngHeaderValid(PngDecoder* decoder) {
  if (decoder->width <= 0 || decoder->height <= 0 ||
      !depthAccepted(decoder->colourType, decoder->bitDepth) || decoder->compressionMethod != 0 ||
      decoder->filterMethod != 0 || decoder->interlaceMethod > 1) {
    pngFail(decoder, PngFailure::HeaderFields);
    return 0;
  }
  // Every byte count that follows from the geometry must fit in 32 bits. Tested here, before
  // anything is allocated; the scanlines are no longer than the inflated size, and the unfilter
  // rows no longer than two scanlines.
  const uint64_t inflated = pngInflatedSize(decoder);
  if (inflated > UINT32_MAX || pngInflateCapacity(inflated) > UINT32_MAX ||
      pngPictureSize(decoder) > UINT32_MAX) {
    pngFail(decoder, PngFailure::TooLarge);
    return 0;
  }
  if (!imageSizeAllowed(static_cast<uint32_t>(decoder->width),
                        static_cast<uint32_t>(decoder->height))) {
    pngFail(decoder, PngFailure::SizeLimit);
    return 0;
  }
  return -1;
}

void pngBytesPerPixel(PngDecoder* decoder) {
  const int32_t sampleBytes = decoder->bitDepth < 8 ? 1 : decoder->bitDepth / 8;
  decoder->bytesPerPixel = sampleBytes * pngSamplesPerPixel(decoder->colourType);
}

int pngReadPalette(PngDecoder* decoder) {
  const int32_t index = pngFindChunk(decoder, "PLTE", 0);
  if (index < 0) return pngFail(decoder, PngFailure::Palette);
  const PngChunk* chunk = decoder->chunks[index];
  const uint32_t count = chunk->length / 3;
  if (count > 256) return pngFail(decoder, PngFailure::Palette);
  decoder->paletteCount = static_cast<int32_t>(count);
  std::memcpy(decoder->palette, chunk->data, count * 3);
  return 0;
}

int pngReadTransparency(PngDecoder* decoder) {
  const int32_t index = pngFindChunk(decoder, "tRNS", 0);
  if (index < 0) return 0;
  decoder->hasTransparency = -1;
  const PngChunk* chunk = decoder->chunks[index];
  switch (decoder->colourType) {
    case 0:
      if (chunk->length != 2) return pngFail(decoder, PngFailure::Transparency);
      decoder->greyKey = readBigEndian16(chunk->data);
      return 0;
    case 2:
      if (chunk->length != 6) return pngFail(decoder, PngFailure::Transparency);
      decoder->redKey = readBigEndian16(chunk->data);
      decoder->greenKey = readBigEndian16(chunk->data + 2);
      decoder->blueKey = readBigEndian16(chunk->data + 4);
      return 0;
    case 3:
      if (chunk->length > 256) return pngFail(decoder, PngFailure::Transparency);
      std::memcpy(decoder->paletteAlpha, chunk->data, chunk->length);
      std::memset(decoder->paletteAlpha + chunk->length, 255, 256 - chunk->length);
      return 0;
    default:  // an image with an alpha channel may not carry tRNS
      return pngFail(decoder, PngFailure::Transparency);
  }
}

void pngRelease(PngDecoder* decoder) {
  if (decoder->chunks != nullptr) {
    for (int32_t i = 0; i < decoder->chunkCount; ++i) std::free(decoder->chunks[i]);
    std::free(decoder->chunks);
    decoder->chunks = nullptr;
    decoder->chunkCount = 0;
    decoder->chunkCapacity = 0;
  }
  if (decoder->dataBlock != nullptr) {
    std::free(decoder->dataBlock);
  } else if (decoder->data != nullptr) {
    std::free(decoder->data);
  }
  decoder->dataBlock = nullptr;
  decoder->data = nullptr;
  decoder->dataSize = 0;
}
