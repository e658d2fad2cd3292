// PNG files built in code: chunks with their CRCs, headers of any field values, zlib streams and
// whole files, so that a test shows in a few lines the one thing about its file that matters, and
// the benchmark's and the wrapped fuzzer's pictures come from the same writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <zlib.h>

#include "support/files.h"

namespace pngtest {

using testsupport::Bytes;

void putBigEndian32(Bytes& out, uint32_t v);

Bytes signature();

// One chunk: length, type, data, CRC. crcDelta != 0 spoils the CRC.
Bytes chunk(const char* type, const Bytes& data, uint32_t crcDelta = 0);

struct Header {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bitDepth = 8;
  uint8_t colourType = 6;
  uint8_t interlace = 0;
  uint8_t compression = 0;
  uint8_t filter = 0;
};

Bytes headerData(const Header& h);

// The zlib stream of raw at a deflate level and strategy, in one piece.
Bytes zlibOf(const Bytes& raw, int level = 6, int strategy = Z_DEFAULT_STRATEGY);

// The zlib stream of `count` zero bytes, made in pieces so that a stream of hundreds of megabytes
// costs no buffer of its size: all-zero scanlines are filter 0 and black (or palette entry 0).
Bytes zlibOfZeros(uint64_t count, int level = 9);

// Builds a file chunk by chunk, starting with the signature.
struct File {
  Bytes bytes = signature();

  File& add(const char* type, const Bytes& data, uint32_t crcDelta = 0);
  File& header(const Header& h) { return add("IHDR", headerData(h)); }
  // The scanlines exactly as they will inflate: filter bytes included.
  File& image(const Bytes& scanlines) { return add("IDAT", zlibOf(scanlines)); }
  // A zlib stream in IDAT chunks of at most pieceBytes each.
  File& imageInPieces(const Bytes& zlib, size_t pieceBytes);
  File& end() { return add("IEND", {}); }
  File& raw(const Bytes& more);
};

// A whole file of one image: IHDR, the chunks given, one IDAT, IEND.
Bytes png(const Header& h, const Bytes& scanlines,
          std::initializer_list<std::pair<const char*, Bytes>> extra = {});

// Scanline bytes for a picture of `rows` rows of `rowBytes` bytes each, every row with filter 0.
Bytes unfiltered(std::initializer_list<Bytes> rows);

}  // namespace pngtest
