// JPEG files built in code: pictures coded by libjpeg into memory (grey ones with any scan
// script), and the surgery on their markers that makes a few hundred bytes claim a huge picture or
// carry thousands of scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "support/files.h"

namespace jpegtest {

using testsupport::Bytes;

// A width x height grey picture (a gradient) coded by libjpeg: baseline when scans is empty, else
// progressive with exactly those scans.
Bytes encodeGrey(uint32_t width, uint32_t height, const std::vector<jpeg_scan_info>& scans = {});

// A baseline picture coded by libjpeg from RGB samples, three bytes a pixel, rows in order.
Bytes encodeRgb(uint32_t width, uint32_t height, const Bytes& rgb);

// A valid progressive script of exactly `count` scans (64 to 127) for one component: the DC scan,
// one scan for each AC coefficient, and for the first count - 64 of those a refinement scan of
// their last bit.
std::vector<jpeg_scan_info> scansOf(int count);

// One marker segment of a file: where its FF byte is, its code and where its data (after the
// length) ends. For SOS, `end` is where the scan's entropy-coded data begins.
struct Segment {
  size_t at;
  uint8_t code;
  size_t end;
};

// The segments of a file in order, scans' data skipped. Stops at EOI or at bytes it can't walk.
std::vector<Segment> segmentsOf(const Bytes& file);

// The file with the picture size of its frame header set to width x height.
Bytes withFrameSize(Bytes file, uint16_t width, uint16_t height);

// The file cut right after the header of its first scan: every table and the frame are there, no
// picture data at all.
Bytes cutAfterFirstScanHeader(const Bytes& file);

// The file's header and then `count` scans without any data, the file's own scan headers (each
// with the tables before it) over and over, and EOI: a few bytes a scan, each of which still makes
// a decoder pass over the whole picture.
Bytes emptyScans(const Bytes& file, int count);

}  // namespace jpegtest
