// Makes the PNG benchmark's pictures, the same bytes on every run: photo-like content (smooth
// fields, edges and fine noise from a fixed hash), filtered per row as an encoder would (the
// filter with the least sum of absolute bytes; none for palette and 1-bit images), deflated at
// zlib's default level and written in IDAT chunks of 8 KiB.
// Usage: make_png_images OUTPUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/files.h"
#include "support/png_writer.h"

namespace {

using testsupport::Bytes;

uint32_t hash(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

// A photo-like picture: each channel a sum of slow waves along x, y and the diagonal, a few
// hard-edged shapes, and noise of a few levels.
struct Photo {
  uint32_t width;
  uint32_t height;
  std::vector<double> alongX[4], alongY[4], alongDiagonal[4];

  Photo(uint32_t w, uint32_t h) : width(w), height(h) {
    for (int c = 0; c < 4; ++c) {
      alongX[c].resize(w);
      alongY[c].resize(h);
      alongDiagonal[c].resize(w + h);
      for (uint32_t x = 0; x < w; ++x) alongX[c][x] = 50 * std::sin(x * 0.0031 + c * 1.1);
      for (uint32_t y = 0; y < h; ++y) alongY[c][y] = 40 * std::cos(y * 0.0023 - c * 0.7);
      for (uint32_t d = 0; d < w + h; ++d) alongDiagonal[c][d] = 20 * std::sin(d * 0.013 + c);
    }
  }

  // Channel c (0-2 colour, 3 alpha) at (x, y) in 0..255 for a picture of the given scale.
  int sample(uint32_t x, uint32_t y, int c) const {
    if (c == 3) {
      // Opaque for the most part, with soft-edged translucent regions.
      const double a = 255 + 2 * alongX[3][x] + 2 * alongY[3][y];
      return a >= 255 ? 255 : a <= 0 ? 0 : static_cast<int>(a);
    }
    double v = 128 + alongX[c][x] + alongY[c][y] + alongDiagonal[c][x + y];
    if (((x * 7 / width) + (y * 5 / height)) % 3 == 0) v += 35;  // shapes with hard edges
    v += static_cast<int>(hash(x, y, c) % 9) - 4;
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
  }
};

struct Picture {
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;
  uint8_t colourType;
  uint8_t interlace;
  bool adaptiveFilters;
  Bytes palette;
  std::vector<Bytes> rows;  // unfiltered rows at full resolution, samples packed
};

int channelsOf(uint8_t colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One scanline, filtered: the filter byte and the row.
Bytes filterRow(const Bytes& row, const Bytes& above, size_t bpp, bool adaptive) {
  Bytes best;
  long bestCost = -1;
  for (int filter = 0; filter <= (adaptive ? 4 : 0); ++filter) {
    Bytes out(row.size() + 1);
    out[0] = static_cast<uint8_t>(filter);
    long cost = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = above.empty() ? 0 : above[i];
      const int c = i >= bpp && !above.empty() ? above[i - bpp] : 0;
      const int prediction = filter == 0   ? 0
                             : filter == 1 ? a
                             : filter == 2 ? b
                             : filter == 3 ? (a + b) / 2
                                           : paeth(a, b, c);
      out[i + 1] = static_cast<uint8_t>(row[i] - prediction);
      cost += std::abs(static_cast<int8_t>(out[i + 1]));
    }
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best.swap(out);
    }
  }
  return best;
}

Bytes scanlinesOf(const Picture& p) {
  const size_t bpp =
      static_cast<size_t>(channelsOf(p.colourType) * (p.bitDepth < 8 ? 1 : p.bitDepth / 8));
  Bytes out;
  if (p.interlace == 0) {
    Bytes above;
    for (const Bytes& row : p.rows) {
      const Bytes f = filterRow(row, above, bpp, p.adaptiveFilters);
      out.insert(out.end(), f.begin(), f.end());
      above = row;
    }
    return out;
  }
  // Adam7, for pictures of 8 bits or more per sample.
  static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const auto& pass : passes) {
    Bytes above;
    for (uint32_t y = pass[1]; y < p.height; y += pass[3]) {
      Bytes row;
      for (uint32_t x = pass[0]; x < p.width; x += pass[2]) {
        row.insert(row.end(), p.rows[y].begin() + x * bpp, p.rows[y].begin() + (x + 1) * bpp);
      }
      if (row.empty()) break;
      const Bytes f = filterRow(row, above, bpp, p.adaptiveFilters);
      out.insert(out.end(), f.begin(), f.end());
      above = row;
    }
  }
  return out;
}

bool write(const Picture& p, const std::string& path) {
  const Bytes zlib =
      pngtest::zlibOf(scanlinesOf(p), 6, p.adaptiveFilters ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  pngtest::File file;
  file.header({p.width, p.height, p.bitDepth, p.colourType, p.interlace});
  if (!p.palette.empty()) file.add("PLTE", p.palette);
  return testsupport::writeFile(path, file.imageInPieces(zlib, 8192).end().bytes);
}

Picture photo(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType, uint8_t interlace) {
  const Photo field(w, h);
  Picture p{w, h, depth, colourType, interlace, true, {}, {}};
  const int channels = channelsOf(colourType);
  p.rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) {
    Bytes& row = p.rows[y];
    row.reserve(size_t{w} * channels * (depth / 8));
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int v = field.sample(x, y, channels == 4 && c == 3 ? 3 : c);
        row.push_back(static_cast<uint8_t>(v));
        // Sixteen-bit samples carry fine detail in their low byte, as scanned photos do.
        if (depth == 16) row.push_back(static_cast<uint8_t>(hash(x, y, c + 8)));
      }
    }
  }
  return p;
}

// 256 colours: 3 bits of red, 3 of green, 2 of blue, from the photo.
Picture palettePhoto(uint32_t w, uint32_t h) {
  const Photo field(w, h);
  Picture p{w, h, 8, 3, 0, false, {}, {}};
  for (int i = 0; i < 256; ++i) {
    p.palette.insert(p.palette.end(), {static_cast<uint8_t>((i >> 5) * 255 / 7),
                                       static_cast<uint8_t>((i >> 2 & 7) * 255 / 7),
                                       static_cast<uint8_t>((i & 3) * 85)});
  }
  p.rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) {
    p.rows[y].resize(w);
    for (uint32_t x = 0; x < w; ++x) {
      const int r = field.sample(x, y, 0), g = field.sample(x, y, 1), b = field.sample(x, y, 2);
      p.rows[y][x] = static_cast<uint8_t>((r >> 5) << 5 | (g >> 5) << 2 | b >> 6);
    }
  }
  return p;
}

// The photo's grey, ordered-dithered to one bit per pixel.
Picture ditheredPhoto(uint32_t w, uint32_t h) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const Photo field(w, h);
  Picture p{w, h, 1, 0, 0, false, {}, {}};
  p.rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) {
    p.rows[y].assign((w + 7) / 8, 0);
    for (uint32_t x = 0; x < w; ++x) {
      const int grey = field.sample(x, y, 1);
      if (grey * 16 > (bayer[y % 4][x % 4] * 2 + 1) * 128) {
        p.rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return p;
}

// A 48 x 48 sprite: a shaded disc on a transparent ground.
Picture sprite() {
  Picture p{48, 48, 8, 6, 0, true, {}, {}};
  p.rows.resize(48);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) {
      const double dx = x - 23.5, dy = y - 23.5;
      const double r = std::sqrt(dx * dx + dy * dy);
      const bool inside = r < 20;
      const uint8_t shade = static_cast<uint8_t>(inside ? 200 - 4 * r : 0);
      p.rows[y].insert(p.rows[y].end(), {shade, static_cast<uint8_t>(inside ? 120 : 0),
                                         static_cast<uint8_t>(inside ? 60 + 2 * dx : 0),
                                         static_cast<uint8_t>(inside ? 255 : 0)});
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_png_images OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Job {
    const char* name;
    Picture (*make)();
  };
  const Job jobs[] = {
      {"rgba8_4096.png", [] { return photo(4096, 4096, 8, 6, 0); }},
      {"rgb8_4096.png", [] { return photo(4096, 4096, 8, 2, 0); }},
      {"rgb8_adam7_4096.png", [] { return photo(4096, 4096, 8, 2, 1); }},
      {"rgba16_2048.png", [] { return photo(2048, 2048, 16, 6, 0); }},
      {"palette8_4096.png", [] { return palettePhoto(4096, 4096); }},
      {"grey1_4096.png", [] { return ditheredPhoto(4096, 4096); }},
      {"sprite_48.png", [] { return sprite(); }},
  };
  for (const Job& job : jobs) {
    if (!write(job.make(), dir + "/" + job.name)) {
      std::fprintf(stderr, "make_png_images: can't write %s\n", job.name);
      return 1;
    }
  }
  return 0;
}
