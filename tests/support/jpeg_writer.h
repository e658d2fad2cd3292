// JPEG files built in code for the tests: grey pictures coded by libjpeg into memory with any scan
// script, and the surgery on their markers that makes a few hundred bytes claim a huge picture or
// carry thousands of scans.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

// A width x height grey picture (a gradient) coded by libjpeg: baseline when scans is empty, else
// progressive with exactly those scans.
inline Bytes encodeGrey(uint32_t width, uint32_t height,
                        const std::vector<jpeg_scan_info>& scans = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(width);
  while (info.next_scanline < height) {
    for (uint32_t x = 0; x < width; ++x) row[x] = JSAMPLE((x * 7 + info.next_scanline * 3) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(memory, memory + size);
  std::free(memory);
  return out;
}

// A valid progressive script of exactly `count` scans (64 to 127) for one component: the DC scan,
// one scan for each AC coefficient, and for the first count - 64 of those a refinement scan of
// their last bit.
inline std::vector<jpeg_scan_info> scansOf(int count) {
  std::vector<jpeg_scan_info> scans;
  const int refined = count - 64;
  scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, k <= refined ? 1 : 0});
  for (int k = 1; k <= refined; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  return scans;
}

// One marker segment of a file: where its FF byte is, its code and where its data (after the
// length) ends. For SOS, `end` is where the scan's entropy-coded data begins.
struct Segment {
  size_t at;
  uint8_t code;
  size_t end;
};

// The segments of a file in order, scans' data skipped. Stops at EOI or at bytes it can't walk.
inline std::vector<Segment> segmentsOf(const Bytes& file) {
  std::vector<Segment> found;
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t code = file[at + 1];
    if (code == 0xD9) {
      found.push_back({at, code, at + 2});
      break;
    }
    const size_t end = at + 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    found.push_back({at, code, end});
    at = end;
    if (code == 0xDA) {  // entropy-coded data runs to the next marker other than a stuffed 0 or RST
      while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0 &&
                                       (file[at + 1] < 0xD0 || file[at + 1] > 0xD7))) {
        ++at;
      }
    }
  }
  return found;
}

// The file with the picture size of its frame header set to width x height.
inline Bytes withFrameSize(Bytes file, uint16_t width, uint16_t height) {
  for (const Segment& s : segmentsOf(file)) {
    if (s.code >= 0xC0 && s.code <= 0xC2) {
      file[s.at + 5] = uint8_t(height >> 8);
      file[s.at + 6] = uint8_t(height);
      file[s.at + 7] = uint8_t(width >> 8);
      file[s.at + 8] = uint8_t(width);
    }
  }
  return file;
}

// The file cut right after the header of its first scan: every table and the frame are there, no
// picture data at all.
inline Bytes cutAfterFirstScanHeader(const Bytes& file) {
  for (const Segment& s : segmentsOf(file)) {
    if (s.code == 0xDA) return Bytes(file.begin(), file.begin() + long(s.end));
  }
  return file;
}

// The file's header and then `count` scans without any data, the file's own scan headers (each
// with the tables before it) over and over, and EOI: a few bytes a scan, each of which still makes
// a decoder pass over the whole picture.
inline Bytes emptyScans(const Bytes& file, int count) {
  const std::vector<Segment> segments = segmentsOf(file);
  Bytes out;
  std::vector<Bytes> scans;  // each scan header with the segments since the previous scan's data
  size_t preamble = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (s.code != 0xDA) continue;
    if (scans.empty()) {
      out.assign(file.begin(), file.begin() + long(s.at));
      preamble = s.at;
    }
    scans.emplace_back(file.begin() + long(preamble), file.begin() + long(s.end));
    preamble = i + 1 < segments.size() ? segments[i + 1].at : s.end;
  }
  for (int i = 0; i < count && !scans.empty(); ++i) {
    const Bytes& scan = scans[size_t(i) % scans.size()];
    out.insert(out.end(), scan.begin(), scan.end());
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace jpegtest
