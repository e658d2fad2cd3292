// The fuzz bytes wrapped into a well-formed PNG: the first bytes choose the geometry and the
// ancillary chunks, the rest become the scanlines, repeated or cut to exactly the size the
// geometry needs (or, when asked, one byte more or fewer), deflated and put into IDAT chunks with
// right CRCs. So nearly every input reaches the filters and the pixel conversion, whose
// whole-scanline loops are checked against the byte-at-a-time steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "image/png/png.h"
#include "image/png/png_decoder.h"
#include "png_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void addChunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  put32(out, static_cast<uint32_t>(crc));
}

constexpr uint8_t COLOUR_TYPES[5] = {0, 2, 3, 4, 6};
constexpr uint8_t DEPTHS[5][5] = {
    {1, 2, 4, 8, 16}, {8, 16, 8, 16, 8}, {1, 2, 4, 8, 1}, {8, 16, 8, 16, 8}, {8, 16, 8, 16, 8}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t kind = data[0] % 5;
  const uint8_t flags = data[2];
  PngDecoder geometry{};
  geometry.colourType = COLOUR_TYPES[kind];
  geometry.bitDepth = DEPTHS[kind][data[1] % 5];
  geometry.interlaceMethod = flags & 1;
  // Up to 512 pixels wide but only 64 high, so that each run stays quick.
  geometry.width = 1 + (data[3] | (data[4] & 1) << 8);
  geometry.height = 1 + (data[5] & 63);
  const uint8_t paletteEntries = data[7];
  const uint8_t* rest = data + 8;
  const size_t restSize = size - 8;

  size_t expected = static_cast<size_t>(pngInflatedSize(&geometry));
  if (flags & 2) expected += (flags & 4) ? 1 : static_cast<size_t>(-1);
  Bytes scanlines(expected);
  for (size_t i = 0; i < expected; ++i) scanlines[i] = restSize ? rest[i % restSize] : 0;

  Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes header;
  put32(header, static_cast<uint32_t>(geometry.width));
  put32(header, static_cast<uint32_t>(geometry.height));
  header.insert(header.end(),
                {geometry.bitDepth, geometry.colourType, 0, 0, geometry.interlaceMethod});
  addChunk(file, "IHDR", header);
  if (geometry.colourType == 3 || (flags & 8)) {
    Bytes palette(3 * size_t{paletteEntries});
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = restSize ? rest[(i * 7) % restSize] : 0;
    addChunk(file, "PLTE", palette);
  }
  if (flags & 16) {
    const size_t length = geometry.colourType == 0 ? 2 : geometry.colourType == 2 ? 6 : flags >> 5;
    Bytes keys(length);
    for (size_t i = 0; i < length; ++i) keys[i] = restSize ? rest[i % restSize] : 0;
    addChunk(file, "tRNS", keys);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(expected));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, scanlines.data(), static_cast<uLong>(expected), 1) !=
      Z_OK) {
    return 0;
  }
  packed.resize(packedSize);
  // Split the stream in two IDAT chunks at a fuzz-chosen point.
  const size_t cut = restSize ? rest[0] % (packed.size() + 1) : 0;
  addChunk(file, "IDAT", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)));
  addChunk(file, "IDAT", Bytes(packed.begin() + static_cast<std::ptrdiff_t>(cut), packed.end()));
  addChunk(file, "IEND", {});

  // The decode as the product runs it, and the same file through the byte-at-a-time steps.
  Image* picture = decodePng(file.data(), static_cast<int32_t>(file.size()));
  PngDecoder slow{};
  slow.fileBytes = file.data();
  slow.fileSize = static_cast<uint32_t>(file.size());
  slow.initialised = 0xFFFFFFFFu;
  pngParse(&slow);
  Image* reference = pngtest::decodeByteByByte(&slow);
  // The wrapper made a well-formed file unless it was told to miss the size or to add a tRNS
  // chunk that the colour type refuses.
  const bool rightSize = (flags & 2) == 0;
  const bool tRNSRight = (flags & 16) == 0 || geometry.colourType <= 3;
  if (rightSize && tRNSRight && slow.headerReady == 0) std::abort();
  if ((picture == nullptr) != (reference == nullptr)) std::abort();
  if (picture != nullptr) {
    const size_t bytes = IMAGE_HEADER_SIZE + size_t{picture->pitch} * picture->height;
    if (picture->width != static_cast<uint32_t>(geometry.width) ||
        picture->height != static_cast<uint32_t>(geometry.height) ||
        std::memcmp(picture, reference, bytes) != 0) {
      std::abort();
    }
  }
  pngRelease(&slow);
  std::free(reference);
  std::free(picture);
  return 0;
}
