// A small PNG writer for the tests: every fixture is built in code, so each case shows the one
// thing about the file that is wrong, in a few lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <zlib.h>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

inline void putBigEndian32(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

inline Bytes signature() {
  return {137, 80, 78, 71, 13, 10, 26, 10};
}

// One chunk: length, type, data, CRC. crcDelta != 0 spoils the CRC.
inline Bytes chunk(const char* type, const Bytes& data, uint32_t crcDelta = 0) {
  Bytes out;
  putBigEndian32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  putBigEndian32(out, static_cast<uint32_t>(crc) + crcDelta);
  return out;
}

struct Header {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bitDepth = 8;
  uint8_t colourType = 6;
  uint8_t interlace = 0;
  uint8_t compression = 0;
  uint8_t filter = 0;
};

inline Bytes headerData(const Header& h) {
  Bytes out;
  putBigEndian32(out, h.width);
  putBigEndian32(out, h.height);
  out.insert(out.end(), {h.bitDepth, h.colourType, h.compression, h.filter, h.interlace});
  return out;
}

inline Bytes zlibOf(const Bytes& raw, int level = 6) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(size);
  return out;
}

// The zlib stream of `count` zero bytes, made in pieces so that a stream of hundreds of megabytes
// costs no buffer of its size: all-zero scanlines are filter 0 and black (or palette entry 0).
inline Bytes zlibOfZeros(uint64_t count, int level = 9) {
  Bytes out;
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return out;
  static const Bytes zeros(size_t{1} << 16, 0);
  Bytes piece(size_t{1} << 16);
  int flush = Z_NO_FLUSH;
  do {
    if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
      const uint64_t step = count < zeros.size() ? count : zeros.size();
      stream.next_in = const_cast<Bytef*>(zeros.data());
      stream.avail_in = static_cast<uInt>(step);
      count -= step;
      if (count == 0) flush = Z_FINISH;
    }
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    const int result = deflate(&stream, flush);
    out.insert(out.end(), piece.data(), stream.next_out);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) {
      out.clear();
      break;
    }
  } while (true);
  deflateEnd(&stream);
  return out;
}

// Builds a file chunk by chunk, starting with the signature.
struct File {
  Bytes bytes = signature();

  File& add(const char* type, const Bytes& data, uint32_t crcDelta = 0) {
    const Bytes c = chunk(type, data, crcDelta);
    bytes.insert(bytes.end(), c.begin(), c.end());
    return *this;
  }
  File& header(const Header& h) { return add("IHDR", headerData(h)); }
  // The scanlines exactly as they will inflate: filter bytes included.
  File& image(const Bytes& scanlines) { return add("IDAT", zlibOf(scanlines)); }
  File& end() { return add("IEND", {}); }
  File& raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// A whole file of one image: IHDR, the chunks given, one IDAT, IEND.
inline Bytes png(const Header& h, const Bytes& scanlines,
                 std::initializer_list<std::pair<const char*, Bytes>> extra = {}) {
  File f;
  f.header(h);
  for (const auto& [type, data] : extra) f.add(type, data);
  return f.image(scanlines).end().bytes;
}

// Scanline bytes for a picture of `rows` rows of `rowBytes` bytes each, every row with filter 0.
inline Bytes unfiltered(std::initializer_list<Bytes> rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace pngtest
