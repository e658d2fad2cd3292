// The container: signature, chunk walk, header, palette, transparency, and the inflated size.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "png_test_support.h"

namespace {

using namespace pngtest;

// A 1 x 1 opaque red truecolour-with-alpha file: the base that most cases spoil in one place.
Bytes redDot() {
  return png({}, unfiltered({{255, 0, 0, 255}}));
}

// Offsets into redDot(): the IHDR chunk starts after the signature.
constexpr size_t IHDR_AT = 8;
constexpr size_t AFTER_IHDR = IHDR_AT + 25;

Bytes insertAt(Bytes file, size_t at, const Bytes& more) {
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
  return file;
}

Bytes beforeIend(const Bytes& file, const Bytes& more) {
  return insertAt(file, file.size() - 12, more);
}

TEST(PngContainer, TheBaseFileDecodes) {
  const Decoded d = decode(redDot());
  ASSERT_NE(d.image, nullptr);
  EXPECT_EQ(d.failure, PngFailure::None);
  EXPECT_EQ(pixel(d.image.get(), 0, 0), 0xFFFF0000u);
}

TEST(PngContainer, FilesOf48BytesOrFewerAreNotLookedAt) {
  Bytes file = redDot();
  ASSERT_GT(file.size(), 49u);
  file.resize(48);
  EXPECT_EQ(decode(file).failure, PngFailure::NoInput);
  EXPECT_EQ(decodePng(nullptr, 100), nullptr);
  // 49 bytes are parsed: the walk runs and finds the IDAT chunk cut off.
  file = redDot();
  file.resize(49);
  const Decoded d = decode(file);
  EXPECT_EQ(d.image, nullptr);
  EXPECT_EQ(d.failure, PngFailure::ChunkBounds);
}

TEST(PngContainer, EverySignatureByteCounts) {
  for (size_t i = 0; i < 8; ++i) {
    Bytes file = redDot();
    file[i] ^= 0x20;
    const Decoded d = decode(file);
    EXPECT_EQ(d.image, nullptr) << "byte " << i;
    EXPECT_EQ(d.failure, PngFailure::Signature) << "byte " << i;
  }
}

TEST(PngContainer, TheFileMustEndWithIend) {
  Bytes oneMore = redDot();
  oneMore.push_back(0);
  EXPECT_EQ(decode(oneMore).failure, PngFailure::ChunkBounds);

  Bytes chunkAfter = redDot();
  const Bytes text = chunk("tEXt", {'a', 0, 'b'});
  chunkAfter.insert(chunkAfter.end(), text.begin(), text.end());
  EXPECT_EQ(decode(chunkAfter).failure, PngFailure::ChunkList);

  // An IEND before the image data doesn't end the walk, but the file still has to end with one.
  const Bytes early = insertAt(redDot(), AFTER_IHDR, chunk("IEND", {}));
  EXPECT_NE(decode(early).image, nullptr);

  Bytes noEnd = redDot();
  noEnd.resize(noEnd.size() - 12);
  EXPECT_EQ(decode(noEnd).failure, PngFailure::ChunkList);

  // IHDR and IEND only (the contents of IEND are not looked at, so it can make up the length).
  EXPECT_EQ(decode(File().header({}).add("IEND", Bytes(10, 0)).bytes).failure,
            PngFailure::ChunkList);
}

TEST(PngContainer, EveryChunkIsCrcTested) {
  const Decoded ignored = decode(beforeIend(redDot(), chunk("tEXt", {'k', 0, 'v'}, 1)));
  EXPECT_EQ(ignored.image, nullptr);
  EXPECT_EQ(ignored.failure, PngFailure::ChunkCrc);

  Bytes badEnd = redDot();
  badEnd.back() ^= 1;
  EXPECT_EQ(decode(badEnd).failure, PngFailure::ChunkCrc);

  const Decoded good = decode(beforeIend(redDot(), chunk("tEXt", {'k', 0, 'v'})));
  EXPECT_NE(good.image, nullptr);
}

TEST(PngContainer, ALengthPastTheEndFailsWithoutReadingThere) {
  for (const uint32_t length : {0x00000100u, 0x7FFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
    Bytes head;
    putBigEndian32(head, length);
    head.insert(head.end(), {'t', 'E', 'X', 't', 1, 2, 3, 4});
    // Cut the file right after the chunk's head so any read past the data is outside the buffer.
    Bytes file = insertAt(redDot(), AFTER_IHDR, head);
    const Decoded d = decode(file);
    EXPECT_EQ(d.image, nullptr) << length;
    EXPECT_EQ(d.failure, PngFailure::ChunkBounds) << length;
  }
}

TEST(PngContainer, IhdrMustComeFirstWithThirteenBytes) {
  const Bytes second = insertAt(redDot(), IHDR_AT, chunk("tEXt", {'k', 0, 'v'}));
  EXPECT_EQ(decode(second).failure, PngFailure::HeaderPlace);

  Bytes longHeader = headerData({});
  longHeader.push_back(0);
  const Bytes fourteen =
      File().add("IHDR", longHeader).image(unfiltered({{1, 2, 3, 4}})).end().bytes;
  EXPECT_EQ(decode(fourteen).failure, PngFailure::HeaderLength);

  const Bytes none = File().image(unfiltered({{1, 2, 3, 4}})).add("tEXt", {'k', 0}).end().bytes;
  EXPECT_EQ(decode(none).failure, PngFailure::HeaderPlace);

  // A second IHDR is ignored: the 2 x 2 one later in the file would not match the data.
  Header other;
  other.width = 2;
  other.height = 2;
  const Decoded twice = decode(insertAt(redDot(), AFTER_IHDR, chunk("IHDR", headerData(other))));
  ASSERT_NE(twice.image, nullptr);
  EXPECT_EQ(twice.image->width, 1u);
}

TEST(PngContainer, OnlyTheListedColourTypeAndDepthPairsAreAccepted) {
  const std::vector<std::pair<int, std::vector<int>>> accepted = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (int colourType = 0; colourType <= 8; ++colourType) {
    for (const int depth : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 32, 99}) {
      bool expected = false;
      for (const auto& [type, depths] : accepted) {
        if (type != colourType) continue;
        for (const int d : depths) expected = expected || d == depth;
      }
      PngDecoder decoder{};
      decoder.width = 3;
      decoder.height = 3;
      decoder.colourType = static_cast<uint8_t>(colourType);
      decoder.bitDepth = static_cast<uint8_t>(depth);
      EXPECT_EQ(pngHeaderValid(&decoder), expected ? -1 : 0)
          << "colour type " << colourType << ", depth " << depth;
    }
  }
}

TEST(PngContainer, RefusedHeadersGiveNull) {
  struct Case {
    const char* what;
    Header header;
  };
  const Case cases[] = {
      {"palette at 16 bits", {1, 1, 16, 3}},
      {"truecolour at 4 bits", {1, 1, 4, 2}},
      {"colour type 5", {1, 1, 8, 5}},
      {"interlace method 2", {1, 1, 8, 6, 2}},
      {"compression method 1", {1, 1, 8, 6, 0, 1}},
      {"filter method 1", {1, 1, 8, 6, 0, 0, 1}},
      {"width 0", {0, 1, 8, 6}},
      {"height 0", {1, 0, 8, 6}},
      {"width 2^31", {0x80000000u, 1, 8, 6}},
      {"height 2^32 - 1", {1, 0xFFFFFFFFu, 8, 6}},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(png(c.header, unfiltered({{1, 2, 3, 4}})));
    EXPECT_EQ(d.image, nullptr) << c.what;
    EXPECT_EQ(d.failure, PngFailure::HeaderFields) << c.what;
  }
}

// Sizes beyond 32 bits are refused from the header alone, before any buffer is taken for them,
// whatever the size limit allows.
TEST(PngContainer, GeometriesBeyond32BitCountsAreRefused) {
  const SizeLimitFor noLimit(UINT64_MAX);
  struct Case {
    const char* what;
    Header header;
  };
  const Case cases[] = {
      {"largest both ways", {0x7FFFFFFFu, 0x7FFFFFFFu, 16, 6}},
      {"scanline past 4 GiB", {0x40000000u, 1, 8, 6}},
      {"inflated size past 4 GiB", {65536, 8200, 16, 6}},
      {"only the capacity past 4 GiB", {65536, 7000, 16, 6}},
      {"picture past 4 GiB, 1-bit data small", {65536, 16385, 1, 0}},
      {"picture past 4 GiB, interlaced", {0x7FFFFFFFu, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(png(c.header, unfiltered({{0}})));
    EXPECT_EQ(d.image, nullptr) << c.what;
    EXPECT_EQ(d.failure, PngFailure::TooLarge) << c.what;
  }
  // Just inside: 32768 x 32767 pixels make a picture of 32 + 2^32 - 2^17 bytes, accepted by the
  // header; its one-byte stream can't fill it, which is found before the buffer is taken.
  const Decoded inside = decode(png({32768, 32767, 1, 0}, unfiltered({{0}})));
  EXPECT_EQ(inside.image, nullptr);
  EXPECT_EQ(inside.failure, PngFailure::Inflate);
}

// The size limit counts pixels, whatever the bytes per pixel, and is tested with the header: a
// picture beyond it never reaches the image data.
TEST(PngContainer, PicturesBeyondTheSizeLimitAreRefusedByTheHeader) {
  struct Case {
    Header header;
    uint64_t limit;
    bool refused;
  };
  const Case cases[] = {
      {{16384, 8192, 1, 0}, IMAGE_SIZE_LIMIT, false},
      {{16384, 8193, 1, 0}, IMAGE_SIZE_LIMIT, true},
      {{8193, 16384, 16, 6, 1}, IMAGE_SIZE_LIMIT, true},
      {{uint32_t{1} << 27, 1, 1, 3}, IMAGE_SIZE_LIMIT, false},
      {{(uint32_t{1} << 27) + 1, 1, 1, 3}, IMAGE_SIZE_LIMIT, true},
      {{10, 10, 8, 6}, 100, false},
      {{10, 11, 8, 6}, 100, true},
      {{101, 1, 2, 0, 1}, 100, true},
      {{1, 1, 8, 6}, 0, true},
  };
  for (const Case& c : cases) {
    const SizeLimitFor limit(c.limit);
    PngDecoder decoder{};
    const Bytes file = png(c.header, unfiltered({{0}}), {{"PLTE", {1, 2, 3}}});
    decoder.fileBytes = file.data();
    decoder.fileSize = static_cast<uint32_t>(file.size());
    decoder.initialised = 0xFFFFFFFFu;
    pngParse(&decoder);
    const std::string what = std::to_string(c.header.width) + " x " +
                             std::to_string(c.header.height) + " at " + std::to_string(c.limit);
    if (c.refused) {
      EXPECT_EQ(decoder.failure, PngFailure::SizeLimit) << what;
      EXPECT_EQ(decoder.data, nullptr) << what;
    } else {
      // Within the limit the header passes; the one-scanline stream is then too short.
      EXPECT_NE(decoder.failure, PngFailure::SizeLimit) << what;
      EXPECT_NE(decoder.failure, PngFailure::HeaderFields) << what;
    }
    pngRelease(&decoder);
  }
}

TEST(PngContainer, ImageDataIsJoinedFromEveryIdatChunk) {
  // Two rows of 3 truecolour pixels, split over three IDAT chunks with other chunks between.
  const Bytes scanlines = unfiltered({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}});
  const Header h{3, 2, 8, 2};
  const Bytes stream = zlibOf(scanlines);
  const Bytes a(stream.begin(), stream.begin() + 3);
  const Bytes b(stream.begin() + 3, stream.begin() + 10);
  const Bytes c(stream.begin() + 10, stream.end());
  const Bytes split = File()
                          .header(h)
                          .add("IDAT", a)
                          .add("tEXt", {'k', 0, 'v'})
                          .add("IDAT", {})
                          .add("IDAT", b)
                          .add("PLTE", {1, 2, 3})
                          .add("idat", {0xDE, 0xAD})
                          .add("IDAT", c)
                          .end()
                          .bytes;
  const Decoded joined = decode(split);
  const Decoded whole = decode(png(h, scanlines));
  ASSERT_NE(joined.image, nullptr);
  ASSERT_NE(whole.image, nullptr);
  EXPECT_EQ(std::memcmp(joined.image.get(), whole.image.get(), 32 + 2 * 32), 0);
}

TEST(PngContainer, WithoutImageDataTheLoadFails) {
  const Bytes empty = File().header({}).add("IDAT", {}).add("tEXt", {'k', 0}).end().bytes;
  EXPECT_EQ(decode(empty).failure, PngFailure::NoData);
  // A lower-case "idat" is some other chunk: the file has no image data.
  const Bytes lower = File()
                          .header({})
                          .add("idat", zlibOf(unfiltered({{1, 2, 3, 4}})))
                          .add("tEXt", {'k', 0})
                          .end()
                          .bytes;
  EXPECT_EQ(decode(lower).failure, PngFailure::NoData);
}

TEST(PngContainer, TheStreamMustInflateToExactlyTheImageSize) {
  const Header h{2, 2, 8, 0};  // rows of 1 + 2 bytes
  const Bytes exact = unfiltered({{1, 2}, {3, 4}});
  EXPECT_NE(decode(png(h, exact)).image, nullptr);

  Bytes longer = exact;
  longer.push_back(0);
  EXPECT_EQ(decode(png(h, longer)).failure, PngFailure::InflatedSize);
  Bytes shorter = exact;
  shorter.pop_back();
  EXPECT_EQ(decode(png(h, shorter)).failure, PngFailure::InflatedSize);
  // Past the capacity (6 × 1.2 + 12 = 19 bytes) uncompress itself fails.
  EXPECT_EQ(decode(png(h, Bytes(20, 0))).failure, PngFailure::Inflate);
  EXPECT_EQ(decode(png(h, Bytes(19, 0))).failure, PngFailure::InflatedSize);

  Bytes damaged = png(h, exact);
  const size_t streamAt = AFTER_IHDR + 8;
  damaged[streamAt + 4] ^= 0xFF;  // inside the deflate data; the chunk CRC is then fixed up
  Bytes stream(damaged.begin() + streamAt, damaged.end() - 16);
  EXPECT_EQ(decode(File().header(h).add("IDAT", stream).end().bytes).failure, PngFailure::Inflate);
  // A stream cut short loses its Adler-32 check.
  stream = zlibOf(exact);
  stream.resize(stream.size() - 2);
  EXPECT_EQ(decode(File().header(h).add("IDAT", stream).end().bytes).failure, PngFailure::Inflate);
}

// The inflate keeps zlib's uncompress as its definition: each stream gives a picture exactly when
// uncompress inflates it, whole and with a right check, to the image's size.
TEST(PngContainer, TheInflateAcceptsWhatUncompressAccepts) {
  const Header h{7, 5, 8, 2};  // rows of 1 + 21 bytes
  Bytes scanlines;
  for (int i = 0; i < 5 * 22; ++i) {
    scanlines.push_back(static_cast<uint8_t>(i % 22 == 0 ? i % 5 : i * 37));
  }
  const Bytes stream = zlibOf(scanlines);
  auto changed = [&](size_t at, uint8_t mask) {
    Bytes s2 = stream;
    s2[at] ^= mask;
    return s2;
  };
  auto cut = [&](long less) { return Bytes(stream.begin(), stream.end() - less); };
  auto followedBy = [&](const Bytes& more) {
    Bytes s2 = stream;
    s2.insert(s2.end(), more.begin(), more.end());
    return s2;
  };
  // The stream under another two-byte header, its check bits made right.
  auto withHeader = [&](uint8_t method, uint8_t flags) {
    Bytes s2 = stream;
    s2[0] = method;
    s2[1] = static_cast<uint8_t>(flags & 0xE0);
    s2[1] = static_cast<uint8_t>(s2[1] + (31 - (s2[0] * 256 + s2[1]) % 31) % 31);
    return s2;
  };
  const std::pair<const char*, Bytes> streams[] = {
      {"whole", stream},
      {"check value spoilt", changed(stream.size() - 1, 0x01)},
      {"check value spoilt high", changed(stream.size() - 4, 0x80)},
      {"header check spoilt", changed(1, 0x01)},
      {"method 7", changed(0, 0x0F)},
      {"trailer cut by one", cut(1)},
      {"trailer cut whole", cut(4)},
      {"bytes after the stream", followedBy({0xAB, 0xCD, 0xEF, 0x01, 0x23})},
      {"a second stream after it", followedBy(zlibOf({1, 2, 3}))},
      {"preset dictionary", withHeader(stream[0], static_cast<uint8_t>(stream[1] | 0x20))},
      {"64 KiB window, more than zlib allows", withHeader(0x88, stream[1])},
      {"1 KiB window, as much as the stream needs", withHeader(0x28, stream[1])},
      {"header remade as it was", withHeader(stream[0], stream[1])},
      {"deflate data spoilt", changed(5, 0x40)},
  };
  int accepted = 0;
  for (const auto& [what, data] : streams) {
    Bytes out(scanlines.size() * 2);
    uLongf outSize = out.size();
    const bool unpacks =
        uncompress(out.data(), &outSize, data.data(), static_cast<uLong>(data.size())) == Z_OK &&
        outSize == scanlines.size();
    accepted += unpacks ? 1 : 0;
    const Decoded d = decode(File().header(h).add("IDAT", data).end().bytes);
    EXPECT_EQ(d.image != nullptr, unpacks) << what;
    if (!unpacks) {
      EXPECT_TRUE(d.failure == PngFailure::Inflate || d.failure == PngFailure::InflatedSize)
          << what;
    }
  }
  EXPECT_EQ(accepted, 5) << "the table should hold both kinds";
}

// The vector loop against zlib's adler32 on every length around its blocks and runs, and on bytes
// of 255, which bring the sums closest to 32 bits.
TEST(PngContainer, AdlerChecksAreZlibs) {
  Bytes bytes(3 * 5552 + 200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  for (size_t length :
       {0, 1, 31, 32, 33, 63, 64, 5535, 5536, 5537, 5552, 5600, 11072, 11104, 16856}) {
    for (size_t offset : {0, 1, 7}) {
      if (offset + length > bytes.size()) continue;
      EXPECT_EQ(pngAdler32(bytes.data() + offset, length),
                adler32(1, bytes.data() + offset, static_cast<uInt>(length)))
          << length << " bytes from " << offset;
    }
  }
  const Bytes full(1 << 20, 255);
  for (size_t length : {size_t{5536}, size_t{5552}, size_t{100000}, full.size()}) {
    EXPECT_EQ(pngAdler32(full.data(), length), adler32(1, full.data(), static_cast<uInt>(length)))
        << length << " bytes of 255";
  }
}

TEST(PngContainer, InflatedSizesFollowTheAdam7Passes) {
  struct Case {
    Header header;
    uint64_t bytes;
  };
  const Case cases[] = {
      {{1, 1, 8, 0, 1}, 2},        // pass 1 only
      {{3, 3, 8, 0, 1}, 15},       // passes 2 and 3 are empty
      {{8, 8, 8, 0, 1}, 15 + 64},  // 15 scanlines, 64 samples
      {{1, 1, 8, 0, 0}, 2},        //
      {{3, 1, 1, 0, 0}, 2},        // three 1-bit samples share a byte
      {{9, 2, 1, 3, 0}, 6},        // nine need two
      {{5, 2, 16, 6, 0}, 2 * 41},  //
      {{3, 3, 2, 0, 1}, 12},       // five passes of one byte of samples
  };
  for (const Case& c : cases) {
    PngDecoder decoder{};
    decoder.width = static_cast<int32_t>(c.header.width);
    decoder.height = static_cast<int32_t>(c.header.height);
    decoder.bitDepth = c.header.bitDepth;
    decoder.colourType = c.header.colourType;
    decoder.interlaceMethod = c.header.interlace;
    EXPECT_EQ(pngInflatedSize(&decoder), c.bytes)
        << c.header.width << " x " << c.header.height << " interlace " << int{c.header.interlace};
  }
  // And the decode places them: pass 1 at (0,0), 4 at (2,0), 5 at (0,2) (2,2), 6 at (1,0) and
  // (1,2), 7 along row 1.
  const Bytes scanlines = {0, 10, 0, 20, 0, 30, 40, 0, 50, 0, 60, 0, 70, 80, 90};
  const Decoded d = decode(png({3, 3, 8, 0, 1}, scanlines));
  ASSERT_NE(d.image, nullptr);
  const uint32_t grey[3][3] = {{10, 50, 20}, {70, 80, 90}, {30, 60, 40}};
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(pixel(d.image.get(), x, y), 0xFF000000u | grey[y][x] * 0x010101u) << x << "," << y;
    }
  }
}

TEST(PngContainer, PaletteImagesNeedAPaletteOfAtMost256Entries) {
  const Header h{2, 1, 8, 3};
  const Bytes scanlines = unfiltered({{0, 255}});
  EXPECT_EQ(decode(png(h, scanlines)).failure, PngFailure::Palette);
  EXPECT_EQ(decode(png(h, scanlines, {{"PLTE", Bytes(771, 7)}})).failure, PngFailure::Palette);

  Bytes full(770, 0);
  full[0] = 1;
  full[765] = 2;  // entry 255; the two bytes past it are ignored
  const Decoded d256 = decode(png(h, scanlines, {{"PLTE", full}}));
  ASSERT_NE(d256.image, nullptr);
  EXPECT_EQ(pixel(d256.image.get(), 0, 0), 0xFF010000u);
  EXPECT_EQ(pixel(d256.image.get(), 1, 0), 0xFF020000u);

  // An empty palette is accepted; every index reads black.
  const Decoded empty = decode(png(h, scanlines, {{"PLTE", {}}}));
  ASSERT_NE(empty.image, nullptr);
  EXPECT_EQ(pixel(empty.image.get(), 1, 0), 0xFF000000u);

  // A truecolour image never reads its suggested palette, whatever its size.
  EXPECT_NE(decode(png({}, unfiltered({{1, 2, 3, 4}}), {{"PLTE", Bytes(771, 7)}})).image, nullptr);
}

TEST(PngContainer, TransparencyLengthsByColourType) {
  struct Case {
    uint8_t colourType;
    size_t length;
    bool accepted;
  };
  const Case cases[] = {
      {0, 2, true},  {0, 1, false}, {0, 3, false}, {0, 0, false}, {2, 6, true},   {2, 5, false},
      {2, 7, false}, {2, 2, false}, {3, 0, true},  {3, 1, true},  {3, 256, true}, {3, 257, false},
      {4, 2, false}, {4, 0, false}, {6, 1, false}, {6, 6, false},
  };
  for (const Case& c : cases) {
    const Header h{1, 1, 8, c.colourType};
    const size_t sampleBytes = c.colourType == 2   ? 3
                               : c.colourType == 4 ? 2
                               : c.colourType == 6 ? 4
                                                   : 1;
    const Decoded d = decode(png(h, unfiltered({Bytes(sampleBytes, 0)}),
                                 {{"PLTE", {9, 9, 9}}, {"tRNS", Bytes(c.length, 0)}}));
    EXPECT_EQ(d.image != nullptr, c.accepted)
        << "colour type " << int{c.colourType} << ", tRNS of " << c.length;
    if (!c.accepted) {
      EXPECT_EQ(d.failure, PngFailure::Transparency);
    }
  }
}

TEST(PngContainer, TheFirstTransparencyChunkCounts) {
  const Header h{1, 1, 8, 0};
  const Decoded first =
      decode(png(h, unfiltered({{5}}), {{"tRNS", {0, 5}}, {"tRNS", {0, 6, 0, 0, 0, 0}}}));
  ASSERT_NE(first.image, nullptr);
  EXPECT_EQ(pixel(first.image.get(), 0, 0), 0x00050505u);
  const Decoded second = decode(png(h, unfiltered({{5}}), {{"tRNS", {0, 6}}, {"tRNS", {0, 5}}}));
  ASSERT_NE(second.image, nullptr);
  EXPECT_EQ(pixel(second.image.get(), 0, 0), 0xFF050505u);
}

TEST(PngContainer, TheChunkWalkNeedsAnInitialisedDecoder) {
  const Bytes file = redDot();
  PngDecoder decoder{};
  decoder.fileBytes = file.data();
  decoder.fileSize = static_cast<uint32_t>(file.size());
  decoder.readPosition = 8;
  EXPECT_EQ(pngReadChunks(&decoder), 1);
  EXPECT_EQ(decoder.failure, PngFailure::NotInitialised);
  decoder.initialised = 0xFFFFFFFFu;
  decoder.failure = PngFailure::None;
  EXPECT_EQ(pngReadChunks(&decoder), 0);
  EXPECT_EQ(decoder.chunkCount, 3);
  EXPECT_EQ(pngFindChunk(&decoder, "IDAT", 0), 1);
  EXPECT_EQ(pngFindChunk(&decoder, "IDAT", 2), -1);
  EXPECT_EQ(pngFindChunk(&decoder, "iend", 0), -1);
  EXPECT_EQ(decoder.chunks[1]->data, file.data() + AFTER_IHDR + 8);
  pngRelease(&decoder);
  EXPECT_EQ(decoder.chunks, nullptr);
}

}  // namespace
