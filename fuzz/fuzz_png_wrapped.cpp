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

#include "image/png/png.h"
#include "image/png/png_decoder.h"
#include "support/png_reference.h"
#include "support/png_writer.h"

namespace {

using pngtest::Bytes;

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

  pngtest::File file;
  file.header({static_cast<uint32_t>(geometry.width), static_cast<uint32_t>(geometry.height),
               geometry.bitDepth, geometry.colourType, geometry.interlaceMethod});
  if (geometry.colourType == 3 || (flags & 8)) {
    Bytes palette(3 * size_t{paletteEntries});
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = restSize ? rest[(i * 7) % restSize] : 0;
    file.add("PLTE", palette);
  }
  if (flags & 16) {
    const size_t length = geometry.colourType == 0 ? 2 : geometry.colourType == 2 ? 6 : flags >> 5;
    Bytes keys(length);
    for (size_t i = 0; i < length; ++i) keys[i] = restSize ? rest[i % restSize] : 0;
    file.add("tRNS", keys);
  }
  const Bytes packed = pngtest::zlibOf(scanlines, 1);
  if (packed.empty()) return 0;
  // Split the stream in two IDAT chunks at a fuzz-chosen point.
  const size_t cut = restSize ? rest[0] % (packed.size() + 1) : 0;
  file.add("IDAT", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)));
  file.add("IDAT", Bytes(packed.begin() + static_cast<std::ptrdiff_t>(cut), packed.end()));
  file.end();

  // The decode as the product runs it, and the same file through the byte-at-a-time steps.
  Image* picture = decodePng(file.bytes.data(), static_cast<int32_t>(file.bytes.size()));
  PngDecoder slow{};
  slow.fileBytes = file.bytes.data();
  slow.fileSize = static_cast<uint32_t>(file.bytes.size());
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
