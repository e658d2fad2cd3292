/*
 * Builds PNG files as byte vectors, from big-endian numbers up through chunks to whole files.
 * Scanlines are compressed into a zlib stream, wrapped in IDAT chunks and appended to a File,
 * whose methods return the object so that calls chain. Chunks land in the order of the calls and
 * nothing checks that order or the field values, so malformed files can be built too.
 */
#include "support/png_writer.h"

#include <algorithm>

namespace pngtest {

// Most significant byte first: 640 becomes 0, 0, 2, 128.
void putBigEndian32(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

Bytes signature() {
  return {137, 80, 78, 71, 13, 10, 26, 10};
}

// The CRC covers type and data but not the length. type must hold at least four characters;
// exactly four are copied.
Bytes chunk(const char* type, const Bytes& data, uint32_t crcDelta) {
  Bytes out;
  putBigEndian32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  // Skipped when empty because data() may then be null, and crc32 answers null with its initial
  // value, losing the CRC of the type.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  putBigEndian32(out, static_cast<uint32_t>(crc) + crcDelta);
  return out;
}

Bytes headerData(const Header& h) {
  Bytes out;
  putBigEndian32(out, h.width);
  putBigEndian32(out, h.height);
  // The order PNG lays down, which differs from the order of the fields in Header.
  out.insert(out.end(), {h.bitDepth, h.colourType, h.compression, h.filter, h.interlace});
  return out;
}

Bytes zlibOf(const Bytes& raw, int level, int strategy) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return {};
  // deflateBound gives room for the whole stream, so a single deflate call with Z_FINISH can
  // complete it.
  Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())));
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Cut to the bytes really written, or to nothing if the stream did not end.
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

Bytes zlibOfZeros(uint64_t count, int level) {
  Bytes out;
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return out;
  static const Bytes zeros(size_t{1} << 16, 0);
  Bytes piece(size_t{1} << 16);
  int flush = Z_NO_FLUSH;
  do {
    // New input is handed over once the last is used up. For 100000 zeros the steps are 65536 and
    // 34464, the second with Z_FINISH; a count of 0 finishes at once with no input.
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
    // Z_BUF_ERROR means that a call could make no progress, which does not end the stream.
    if (result != Z_OK && result != Z_BUF_ERROR) {
      out.clear();
      break;
    }
  } while (true);
  deflateEnd(&stream);
  return out;
}

File& File::add(const char* type, const Bytes& data, uint32_t crcDelta) {
  const Bytes c = chunk(type, data, crcDelta);
  bytes.insert(bytes.end(), c.begin(), c.end());
  return *this;
}

// pieceBytes must be above zero, since the loop advances by it. Ten bytes in pieces of 4 give
// chunks of 4, 4 and 2; an empty stream adds no chunk.
File& File::imageInPieces(const Bytes& zlib, size_t pieceBytes) {
  for (size_t at = 0; at < zlib.size(); at += pieceBytes) {
    const size_t size = std::min(pieceBytes, zlib.size() - at);
    add("IDAT", Bytes(zlib.begin() + static_cast<std::ptrdiff_t>(at),
                      zlib.begin() + static_cast<std::ptrdiff_t>(at + size)));
  }
  return *this;
}

File& File::raw(const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

// The extra chunks go between IHDR and IDAT, where PLTE and tRNS belong, in the order given.
Bytes png(const Header& h, const Bytes& scanlines,
          std::initializer_list<std::pair<const char*, Bytes>> extra) {
  File f;
  f.header(h);
  for (const auto& [type, data] : extra) f.add(type, data);
  return f.image(scanlines).end().bytes;
}

// Rows {1, 2} and {3, 4} give 0, 1, 2, 0, 3, 4; the row lengths are not compared.
Bytes unfiltered(std::initializer_list<Bytes> rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace pngtest
