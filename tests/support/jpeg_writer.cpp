/*
 * Compresses generated rows with libjpeg, then edits finished files marker by marker without
 * decoding or recoding picture data. Both encoders go through encode and differ only in
 * components, colour space, scan script and the function that fills a row. The editing functions
 * find their places with segmentsOf and copy or patch by its offsets.
 */
#include "support/jpeg_writer.h"

#include <cstdlib>
#include <vector>

namespace jpegtest {

namespace {

// The picture whose rows fillRow(y, row) gives, coded by libjpeg into memory: baseline when scans
// is empty, else progressive with exactly those scans.
template <class FillRow>
Bytes encode(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space,
             const std::vector<jpeg_scan_info>& scans, FillRow fillRow) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager ends the process on a fatal libjpeg error, so encode has no failure
  // path.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on in_color_space and clear the scan script, so the colour space is set
  // before this call and the script after it.
  jpeg_set_defaults(&info);
  if (!scans.empty()) {
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(size_t{width} * size_t(components));
  while (info.next_scanline < height) {
    fillRow(info.next_scanline, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing flushes the last bytes and settles memory and size, so the copy has to wait for it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(memory, memory + size);
  std::free(memory);
  return out;
}

}  // namespace

Bytes encodeGrey(uint32_t width, uint32_t height, const std::vector<jpeg_scan_info>& scans) {
  return encode(width, height, 1, JCS_GRAYSCALE, scans, [width](uint32_t y, JSAMPLE* row) {
    for (uint32_t x = 0; x < width; ++x) row[x] = JSAMPLE((x * 7 + y * 3) & 0xFF);
  });
}

Bytes encodeRgb(uint32_t width, uint32_t height, const Bytes& rgb) {
  const size_t rowBytes = size_t{width} * 3;
  return encode(width, height, 3, JCS_RGB, {}, [&rgb, rowBytes](uint32_t y, JSAMPLE* row) {
    for (size_t i = 0; i < rowBytes; ++i) {
      const size_t at = size_t{y} * rowBytes + i;
      // Samples past the end of a short rgb become 0, so missing rows are coded as black.
      row[i] = at < rgb.size() ? rgb[at] : 0;
    }
  });
}

std::vector<jpeg_scan_info> scansOf(int count) {
  std::vector<jpeg_scan_info> scans;
  // With count 66, refined is 2: one DC scan, 63 AC scans of which k = 1 and 2 hold back their
  // lowest bit, then 2 scans that send it.
  const int refined = count - 64;
  scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, k <= refined ? 1 : 0});
  for (int k = 1; k <= refined; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  return scans;
}

std::vector<Segment> segmentsOf(const Bytes& file) {
  std::vector<Segment> found;
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t code = file[at + 1];
    if (code == 0xD9) {
      found.push_back({at, code, at + 2});
      break;
    }
    // The big-endian length counts its own two bytes but not the marker: 00 11 gives 17, so end is
    // at + 19.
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

Bytes withFrameSize(Bytes file, uint16_t width, uint16_t height) {
  for (const Segment& s : segmentsOf(file)) {
    // These frame headers share one layout: marker, length and precision take five bytes, then
    // height comes before width.
    if (s.code >= 0xC0 && s.code <= 0xC2) {
      file[s.at + 5] = uint8_t(height >> 8);
      file[s.at + 6] = uint8_t(height);
      file[s.at + 7] = uint8_t(width >> 8);
      file[s.at + 8] = uint8_t(width);
    }
  }
  return file;
}

Bytes cutAfterFirstScanHeader(const Bytes& file) {
  for (const Segment& s : segmentsOf(file)) {
    if (s.code == 0xDA) return Bytes(file.begin(), file.begin() + long(s.end));
  }
  return file;
}

Bytes emptyScans(const Bytes& file, int count) {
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
    // Steps over this scan's data, so tables standing between two scans are copied with the later
    // one.
    preamble = i + 1 < segments.size() ? segments[i + 1].at : s.end;
  }
  for (int i = 0; i < count && !scans.empty(); ++i) {
    // Three scans and a count of 5 give 0, 1, 2, 0, 1; a file without scans yields only the EOI
    // marker.
    const Bytes& scan = scans[size_t(i) % scans.size()];
    out.insert(out.end(), scan.begin(), scan.end());
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace jpegtest
