// The second half of the decode: the passes over the inflated scanlines, each scanline unfiltered
// (png_unfilter.cpp) and its samples turned into 0xAARRGGBB words of a picture the decoder makes
// itself.
//
// The tests' pngUnfilterByte and pngEmitPixels (tests/support/png_byte_steps.cpp) are the
// definition, one byte and one pixel at a time. pngDecodePixels gives exactly their results but
// works a whole scanline per call, with one loop per filter type and one per pixel format, so that
// the time outside zlib stays near memory speed.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "image/png/png_decoder.h"
#include "image/png/png_pixel_math.h"
#include "image/png/png_unfilter.h"
#include "image_type/byte_order.h"

namespace {

// ---- Turning a rebuilt scanline into colours -------------------------------------------------

// What the row emitters read besides the scanline: the decoder's tRNS keys and, for greyscale and
// palette pictures of up to 8 bits, the colour of every sample value with its transparency folded
// in.
struct SampleColours {
  const PngDecoder* decoder;
  uint32_t ofValue[256];
};

SampleColours sampleColours(const PngDecoder* decoder) {
  SampleColours colours{decoder, {}};
  if (decoder->bitDepth > 8 || (decoder->colourType != 0 && decoder->colourType != 3)) {
    return colours;
  }
  const uint32_t max = (1u << decoder->bitDepth) - 1;
  for (uint32_t v = 0; v < 256; ++v) {
    if (decoder->colourType == 3) {
      const uint8_t* entry = decoder->palette[v];
      const uint32_t alpha = decoder->hasTransparency ? decoder->paletteAlpha[v] : 255;
      colours.ofValue[v] = pngColour(alpha, entry[0], entry[1], entry[2]);
    } else {
      const uint32_t g = v > max ? 0 : v * (255 / max);
      const uint32_t alpha = decoder->hasTransparency && v == decoder->greyKey ? 0 : 255;
      colours.ofValue[v] = pngColour(alpha, g, g, g);
    }
  }
  return colours;
}

// Each writes the `count` colours of one rebuilt scanline to consecutive words.
using RowEmitter = void (*)(const SampleColours& colours, const uint8_t* row, uint32_t* out,
                            size_t count);

template <int DEPTH>
void emitPacked(const SampleColours& colours, const uint8_t* row, uint32_t* out, size_t count) {
  constexpr int PER_BYTE = 8 / DEPTH;
  constexpr uint32_t MAX = (1u << DEPTH) - 1;
  const uint32_t* ofValue = colours.ofValue;
  size_t x = 0;
  for (; x + PER_BYTE <= count; x += PER_BYTE) {
    const uint32_t byte = *row++;
    for (int j = 0; j < PER_BYTE; ++j)
      out[x + j] = ofValue[(byte >> ((PER_BYTE - 1 - j) * DEPTH)) & MAX];
  }
  // The last byte's samples past the width are never stored.
  if (x < count) {
    const uint32_t byte = *row;
    for (int j = 0; x < count; ++j, ++x)
      out[x] = ofValue[(byte >> ((PER_BYTE - 1 - j) * DEPTH)) & MAX];
  }
}

// Eight indices are read at once and the colours stored two to a 64-bit word: half the memory
// operations of one load and one store per pixel, which is what bounds this loop.
void emitIndexed8(const SampleColours& colours, const uint8_t* row, uint32_t* out, size_t count) {
  const uint32_t* ofValue = colours.ofValue;
  size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 8 <= count; x += 8) {
      uint64_t indices;
      std::memcpy(&indices, row + x, 8);
      for (int pair = 0; pair < 4; ++pair) {
        const uint64_t two = ofValue[indices & 0xFF] | uint64_t{ofValue[indices >> 8 & 0xFF]} << 32;
        std::memcpy(out + x + 2 * pair, &two, 8);
        indices >>= 16;
      }
    }
  }
  for (; x < count; ++x) out[x] = ofValue[row[x]];
}

void emitGrey16(const SampleColours& colours, const uint8_t* row, uint32_t* out, size_t count) {
  const PngDecoder* decoder = colours.decoder;
  const bool keyed = decoder->hasTransparency != 0;
  for (size_t x = 0; x < count; ++x) {
    const uint32_t g = row[2 * x];
    const bool clear = keyed && readBigEndian16(row + 2 * x) == decoder->greyKey;
    out[x] = pngColour(clear ? 0 : 255, g, g, g);
  }
}

void emitRgb8(const SampleColours&, const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 3 * x;
    out[x] = pngColour(255, p[0], p[1], p[2]);
  }
}

// The 8-bit samples are compared with the whole 16-bit keys, so a key above 255 never matches.
void emitRgb8Keyed(const SampleColours& colours, const uint8_t* row, uint32_t* out, size_t count) {
  const PngDecoder* decoder = colours.decoder;
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 3 * x;
    const bool clear =
        p[0] == decoder->redKey && p[1] == decoder->greenKey && p[2] == decoder->blueKey;
    out[x] = pngColour(clear ? 0 : 255, p[0], p[1], p[2]);
  }
}

void emitRgb16(const SampleColours& colours, const uint8_t* row, uint32_t* out, size_t count) {
  const PngDecoder* decoder = colours.decoder;
  const bool keyed = decoder->hasTransparency != 0;
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 6 * x;
    const bool clear = keyed && readBigEndian16(p) == decoder->redKey &&
                       readBigEndian16(p + 2) == decoder->greenKey &&
                       readBigEndian16(p + 4) == decoder->blueKey;
    out[x] = pngColour(clear ? 0 : 255, p[0], p[2], p[4]);
  }
}

template <size_t SAMPLE_BYTES>
void emitGreyAlpha(const SampleColours&, const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 2 * SAMPLE_BYTES * x;
    out[x] = pngColour(p[SAMPLE_BYTES], p[0], p[0], p[0]);
  }
}

void emitRgba8(const SampleColours&, const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    uint32_t w;  // bytes red, green, blue, alpha: swap red and blue to get 0xAARRGGBB
    std::memcpy(&w, row + 4 * x, 4);
    out[x] = (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16;
  }
}

void emitRgba16(const SampleColours&, const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 8 * x;
    out[x] = pngColour(p[6], p[0], p[2], p[4]);
  }
}

RowEmitter rowEmitter(const PngDecoder* decoder) {
  const bool wide = decoder->bitDepth == 16;
  switch (decoder->colourType) {
    case 0:
      if (wide) return emitGrey16;
      [[fallthrough]];
    case 3:
      if (decoder->bitDepth == 8) return emitIndexed8;
      if (decoder->bitDepth == 4) return emitPacked<4>;
      if (decoder->bitDepth == 2) return emitPacked<2>;
      return emitPacked<1>;
    case 2:
      if (wide) return emitRgb16;
      return decoder->hasTransparency != 0 ? emitRgb8Keyed : emitRgb8;
    case 4:
      return wide ? emitGreyAlpha<2> : emitGreyAlpha<1>;
    default:
      return wide ? emitRgba16 : emitRgba8;
  }
}

// ---- The picture -----------------------------------------------------------------------------

struct FreeBlock {
  void operator()(Image* picture) const { std::free(picture); }
};
using PictureBlock = std::unique_ptr<Image, FreeBlock>;

// The geometry fits in 32 bits: pngHeaderValid refused every picture whose block does not.
void writeHeader(const PngDecoder* decoder, Image* picture) {
  initImageHeader(picture, static_cast<uint32_t>(decoder->width),
                  static_cast<uint32_t>(decoder->height),
                  static_cast<uint32_t>(pngPicturePitch(decoder)));
}

// The picture: the block that already holds the inflated data when pngInflate placed it there
// (taken over from the decoder), else a block of its own. Neither is cleared beforehand: the
// passes write every pixel once, and the row padding is set to 0 here for a block of its own and,
// in the shared block, where inflated data lay, as each row is written.
PictureBlock takePicture(PngDecoder* decoder) {
  if (decoder->dataBlock != nullptr) {
    PictureBlock picture(reinterpret_cast<Image*>(decoder->dataBlock));
    decoder->dataBlock = nullptr;
    decoder->data = nullptr;
    decoder->dataSize = 0;
    writeHeader(decoder, picture.get());
    return picture;
  }
  const uint64_t size = pngPictureSize(decoder);
  if (size > UINT32_MAX) return nullptr;
  PictureBlock picture(static_cast<Image*>(std::malloc(size)));
  if (picture == nullptr) return nullptr;
  writeHeader(decoder, picture.get());
  const size_t padding = picture->pitch - 4 * size_t{picture->width};
  for (uint32_t y = 0; padding != 0 && y < picture->height; ++y) {
    std::memset(imageRow(picture.get(), y) + picture->width, 0, padding);
  }
  return picture;
}

// Lets go of the part of a shared block past the picture, which held the end of the inflated data.
Image* trimmed(PictureBlock picture) {
  const size_t size = IMAGE_HEADER_SIZE + size_t{picture->pitch} * picture->height;
  Image* whole = picture.release();
  if (auto* smaller = static_cast<Image*>(std::realloc(whole, size))) return smaller;
  return whole;
}

// ---- One pass --------------------------------------------------------------------------------

// The three scanline rows of the unfilter (the two being rebuilt and the rebuilt one above them)
// and, for interlaced pictures, one row of colours for a pass to spread over the picture: one
// zero-filled block, released with the object. Every row has PNG_ROW_LEAD zero bytes before it,
// which no pass writes.
class ScanlineRows {
 public:
  ScanlineRows(size_t longestRow, size_t spreadWords)
      : span_((PNG_ROW_LEAD + longestRow + ROW_SLACK + 15) & ~size_t{15}),
        block_(static_cast<uint8_t*>(std::calloc(1, 3 * span_ + 4 * spreadWords))) {}
  ~ScanlineRows() { std::free(block_); }
  ScanlineRows(const ScanlineRows&) = delete;
  ScanlineRows& operator=(const ScanlineRows&) = delete;

  bool ready() const { return block_ != nullptr; }
  uint32_t* spread() const { return reinterpret_cast<uint32_t*>(block_ + 3 * span_); }

  // Before a pass's first scanline: the row above it is all zero.
  void startPass(size_t rowBytes) {
    current = block_ + PNG_ROW_LEAD;
    next = current + span_;
    previous = next + span_;
    std::memset(previous, 0, rowBytes);
  }
  // The scanline just rebuilt in current is the one above the next.
  void afterOne() { std::swap(current, previous); }
  // The two just rebuilt in current and next: the lower one is above the next.
  void afterTwo() { std::swap(previous, next); }

  uint8_t* current = nullptr;
  uint8_t* next = nullptr;
  uint8_t* previous = nullptr;

 private:
  static constexpr size_t ROW_SLACK = 16;  // bytes after each row that whole-word stores may use
  size_t span_;
  uint8_t* block_;
};

// Where the colours of a pass's scanlines go, chosen once per pass.
enum class Placement {
  WholeRows,   // not interlaced: a scanline is a picture row, its padding cleared in a shared block
  FromColumn,  // a pass that covers whole rows from its first column (Adam7's last)
  Spread,      // the other Adam7 passes: made in a row of their own, then spread over the picture
};

struct RowWriter {
  RowEmitter emit;
  const SampleColours* colours;
  Image* picture;
  Placement placement;
  size_t columns;
  PngPass geometry;
  size_t padding;    // bytes after a row's pixels that must become 0 (WholeRows)
  uint32_t* spread;  // Spread

  void write(const uint8_t* rebuilt, uint64_t y) const {
    uint32_t* target = imageRow(picture, static_cast<uint32_t>(y));
    switch (placement) {
      case Placement::WholeRows:
        emit(*colours, rebuilt, target, columns);
        if (padding != 0) std::memset(target + columns, 0, padding);
        return;
      case Placement::FromColumn:
        emit(*colours, rebuilt, target + geometry.startColumn, columns);
        return;
      case Placement::Spread:
        emit(*colours, rebuilt, spread, columns);
        for (size_t j = 0; j < columns; ++j) {
          target[geometry.startColumn + j * geometry.columnStep] = spread[j];
        }
        return;
    }
  }
};

RowWriter writerForPass(const PngDecoder* decoder, int pass, const SampleColours& colours,
                        Image* picture, bool shared, uint32_t* spread) {
  RowWriter writer{rowEmitter(decoder),
                   &colours,
                   picture,
                   Placement::WholeRows,
                   static_cast<size_t>(pngPassColumns(decoder, pass)),
                   pngPass(decoder, pass),
                   0,
                   spread};
  if (decoder->interlaceMethod == 1) {
    writer.placement = writer.geometry.columnStep == 1 ? Placement::FromColumn : Placement::Spread;
  } else if (shared) {
    // In a shared block, the padding of a row may hold inflated bytes already read.
    writer.padding = picture->pitch - 4 * size_t{picture->width};
  }
  return writer;
}

// Rebuilds and writes every scanline of one pass, two at a time where the vector loops allow;
// `in` moves past the pass's bytes. False at a filter type above 4.
bool decodePass(const PngDecoder* decoder, int pass, const uint8_t*& in, ScanlineRows& rows,
                const RowWriter& writer) {
  const size_t rowBytes = static_cast<size_t>(pngPassRowBytes(decoder, pass));
  const uint64_t scanlines = pngPassRows(decoder, pass);
  const uint64_t rowStep = writer.geometry.rowStep;
  rows.startPass(rowBytes);
  uint64_t y = writer.geometry.startRow;
  for (uint64_t m = 0; m < scanlines;) {
    const uint8_t filter = in[0];
    if (filter > 4) return false;
    if (m + 1 < scanlines && in[rowBytes] <= 4 &&
        pngUnfilterTwoRows(rows.current, rows.next, in + 1, in + rowBytes + 1, rows.previous,
                           rowBytes - 1, filter, in[rowBytes], decoder->bytesPerPixel)) {
      writer.write(rows.current, y);
      writer.write(rows.next, y + rowStep);
      rows.afterTwo();
      in += 2 * rowBytes;
      m += 2;
      y += 2 * rowStep;
      continue;
    }
    pngUnfilterRow(rows.current, in + 1, rows.previous, rowBytes - 1, filter,
                   decoder->bytesPerPixel);
    writer.write(rows.current, y);
    rows.afterOne();
    in += rowBytes;
    m += 1;
    y += rowStep;
  }
  return true;
}

}  // namespace

Image* pngDecodePixels(PngDecoder* decoder) {
  if (decoder->headerReady == 0) return nullptr;
  const int passes = decoder->interlaceMethod == 1 ? 7 : 1;
  uint64_t longestRow = 0;
  for (int pass = 1; pass <= passes; ++pass) {
    const uint64_t rowBytes = pngPassRowBytes(decoder, pass);
    if (rowBytes > longestRow) longestRow = rowBytes;
  }
  const uint64_t expected = pngInflatedSize(decoder);
  if (decoder->data == nullptr || decoder->dataSize != expected || longestRow < 2) return nullptr;

  // In place of a copy of all the inflated data, three scanline rows. The inflated bytes are only
  // read; in a shared block the picture later covers those already read.
  ScanlineRows rows(static_cast<size_t>(longestRow),
                    passes == 7 ? static_cast<size_t>(decoder->width) : 0);
  if (!rows.ready()) {
    pngFail(decoder, PngFailure::Memory);
    return nullptr;
  }
  const uint8_t* in = decoder->data;
  const bool shared = decoder->dataBlock != nullptr;
  PictureBlock picture = takePicture(decoder);
  if (picture == nullptr) {
    pngFail(decoder, PngFailure::Memory);
    return nullptr;
  }
  const SampleColours colours = sampleColours(decoder);
  for (int pass = 1; pass <= passes; ++pass) {
    if (pngPassRowBytes(decoder, pass) == 0) continue;
    const RowWriter writer =
        writerForPass(decoder, pass, colours, picture.get(), shared, rows.spread());
    if (!decodePass(decoder, pass, in, rows, writer)) {
      pngFail(decoder, PngFailure::Filter);
      return nullptr;
    }
  }
  return shared ? trimmed(std::move(picture)) : picture.release();
}
