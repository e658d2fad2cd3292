// JPEG pictures through libjpeg. Where libjpeg can write the screen's 0xAARRGGBB words itself
// (libjpeg-turbo's BGRA output on a little-endian host) it decodes straight into the picture's
// rows; otherwise each scanline is turned into words by the graphics service's row conversion.
//
// libjpeg reports a fatal error by calling its error manager's error_exit, which by default prints
// the message and ends the process. A loader must give null for a bad file instead, so error_exit
// is replaced by one that prints the same message and jumps back here; everything else of the
// standard error manager, warnings included, stays as libjpeg has it.
//
// The file is read through a source manager of the loader's own, the same as libjpeg's stdio source
// but for the size of its buffer (see FileSource).
#include "image/jpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

#include "image_type/size_limit.h"
#include "platform/graphics.h"

namespace {

// A progressive file can hold any number of scans, and each one costs a pass over the whole
// picture's coefficients: a few bytes of empty scans cost seconds. Encoders write about ten.
inline constexpr int SCAN_LIMIT = 100;

// The loader's own message, in libjpeg's table of add-on messages, so that the standard error
// manager prints it like any of libjpeg's.
inline constexpr int TOO_MANY_SCANS = 1000;
const char* const LOADER_MESSAGES[] = {"JPEG file has more than %d scans", nullptr};

// What libjpeg may take for its own buffers: for a picture within the size limit, its coefficients
// (at most 4 components of 2 bytes a pixel, which a progressive or multi-scan file keeps whole) and
// room for the row buffers and tables. Beyond it libjpeg would need a backing store, which this
// build of it doesn't have, and it fails with an error.
inline constexpr uint64_t COEFFICIENT_BYTES_PER_PIXEL = 8;
inline constexpr uint64_t OTHER_BUFFER_BYTES = uint64_t{64} << 20;

long jpegMemoryLimit() {
  const uint64_t most = (uint64_t(LONG_MAX) - OTHER_BUFFER_BYTES) / COEFFICIENT_BYTES_PER_PIXEL;
  const uint64_t pixels = std::min(imageSizeLimit(), most);
  return long(pixels * COEFFICIENT_BYTES_PER_PIXEL + OTHER_BUFFER_BYTES);
}

struct JpegErrors {
  jpeg_error_mgr standard;  // first: libjpeg hands error_exit a pointer to this member
  std::jmp_buf escape;
};

[[noreturn]] void leaveDecoder(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

// All the state a jump back needs. It lives in loadJpeg's frame, outside the function that calls
// setjmp, so nothing the jump returns to can be a local that changed after setjmp.
struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  Image* image;  // once made, released on the way back from an error
};

// libjpeg's progress monitor is called before each step of reading the file, so a scan beyond the
// limit is refused as soon as its header has been read, as an error of libjpeg's.
void countScans(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number <= SCAN_LIMIT) return;
  common->err->msg_code = TOO_MANY_SCANS;
  common->err->msg_parm.i[0] = SCAN_LIMIT;
  (*common->err->error_exit)(common);
}

// libjpeg's stdio source refills its buffer 4 KiB at a time, and libjpeg-turbo's baseline Huffman
// decoder takes its fast path only while at least 512 bytes per block of the MCU are left in the
// buffer (3 KiB for 4:2:0): most of every 4 KiB went through the slow path, a few per cent of a
// large picture's decode. This source is libjpeg's stdio source with a buffer large enough for that
// to vanish in the noise: the same file read whole and decoded from memory is no faster. Unlike a
// whole-file read it holds a fixed amount, and a file is still read front to back once, from a
// pipe as from a disk. A plain file smaller than that gets a buffer of its own size (and the two
// bytes of the end-of-image marker made up at its end): a sprite of a few kilobytes takes no
// quarter of a megabyte.
inline constexpr size_t READ_BUFFER_BYTES = size_t{256} << 10;
inline constexpr size_t MADE_UP_END_BYTES = 2;

// The buffer for the rest of file: its length where it has one, READ_BUFFER_BYTES at most.
size_t readBufferBytes(std::FILE* file) {
  struct stat info {};
  const long at = std::ftell(file);
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || at < 0 || info.st_size < at) {
    return READ_BUFFER_BYTES;
  }
  const uint64_t rest = uint64_t(info.st_size - at) + MADE_UP_END_BYTES;
  return size_t(std::min<uint64_t>(rest, READ_BUFFER_BYTES));
}

struct FileSource {
  jpeg_source_mgr manager;  // first: libjpeg hands the callbacks a pointer to this member
  std::FILE* file;
  JOCTET* buffer;  // capacity bytes, from libjpeg's permanent pool: it goes with the decoder
  size_t capacity;
  bool started;  // whether anything was read yet
  bool ended;    // whether the file has given all it has
};

void startReading(j_decompress_ptr info) {
  auto* source = reinterpret_cast<FileSource*>(info->src);
  source->started = false;
  source->ended = false;
}

// As libjpeg's stdio source: an empty file is an error, and the end of a file cut short is a
// warning after which libjpeg is handed an end-of-image marker, so that it makes up what is missing
// and the picture still comes back. A read error counts as the end of the file. Once the file has
// ended it isn't asked again.
boolean refillBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<FileSource*>(info->src);
  size_t got = source->ended ? 0 : std::fread(source->buffer, 1, source->capacity, source->file);
  if (got == 0) {
    source->ended = true;
    if (!source->started) {
      info->err->msg_code = JERR_INPUT_EMPTY;
      (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    info->err->msg_code = JWRN_JPEG_EOF;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->started = true;
  return TRUE;
}

// Skipped by reading, never by seeking, so that a pipe reads as a file does. A skip that runs past
// the end lands in the made-up end-of-image marker whatever its length; libjpeg's stdio source
// would walk there two made-up bytes at a time, and a file of a few hundred bytes whose marker
// claims 64 KiB cost 30,000 reads.
void skipBytes(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<FileSource*>(info->src);
  jpeg_source_mgr* manager = &source->manager;
  auto left = static_cast<unsigned long>(count);
  while (left > manager->bytes_in_buffer) {
    left -= manager->bytes_in_buffer;
    refillBuffer(info);
    if (source->ended) {
      // The next read hands libjpeg the end-of-image marker afresh.
      manager->bytes_in_buffer = 0;
      return;
    }
  }
  manager->next_input_byte += left;
  manager->bytes_in_buffer -= left;
}

// Nothing to do: the file is the caller's to close, the buffer libjpeg's to free.
void stopReading(j_decompress_ptr) {}

void readFrom(jpeg_decompress_struct* info, std::FILE* file) {
  auto* source = static_cast<FileSource*>((*info->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(FileSource)));
  source->capacity = readBufferBytes(file);
  source->buffer = static_cast<JOCTET*>((*info->mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, source->capacity));
  source->file = file;  // started and ended are set by init_source, before the first read
  source->manager.init_source = startReading;
  source->manager.fill_input_buffer = refillBuffer;
  source->manager.skip_input_data = skipBytes;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = stopReading;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  info->src = &source->manager;
}

// libjpeg-turbo's BGRA output is the screen's word, byte for byte, on a little-endian host: blue,
// green, red, then 0xFF, exactly what convertPixelRow makes of red, green, blue.
#if defined(JCS_EXTENSIONS)
constexpr bool WORDS_FROM_LIBJPEG = std::endian::native == std::endian::little;
constexpr J_COLOR_SPACE WORD_COLOUR_SPACE = JCS_EXT_BGRA;
#else
constexpr bool WORDS_FROM_LIBJPEG = false;
constexpr J_COLOR_SPACE WORD_COLOUR_SPACE = JCS_RGB;
#endif

// Every output is asked of libjpeg as RGB, or as the screen's words where libjpeg makes them,
// except CMYK and YCCK files, which libjpeg can only give as CMYK; false for a colour space that
// has no RGB meaning (2 or more than 4 components). Grey is spread to RGB by libjpeg itself
// (libjpeg-turbo, libjpeg 7 and later); a library that can't do it reports an error, and the file
// gives null.
bool chooseOutputColours(jpeg_decompress_struct* info, bool words) {
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      info->out_color_space = words ? WORD_COLOUR_SPACE : JCS_RGB;
      return true;
    case JCS_CMYK:
    case JCS_YCCK:
      info->out_color_space = JCS_CMYK;
      return true;
    default:
      return false;
  }
}

// CMYK JPEGs are written the way Adobe's programs write them, with every sample inverted (255 for
// no ink), and libjpeg hands them back as stored. The light left in a channel is then its sample
// times black's, so R = round(C * K / 255), G = round(M * K / 255), B = round(Y * K / 255). The
// product over 255 is never halfway between two integers, so adding 127 rounds to nearest.
// Rewrites the row in place as packed RGB: each pixel is read whole before its three bytes are
// written, and those end before the next pixel's samples begin (3i + 2 < 4(i + 1)).
void invertedCmykToRgb(JSAMPLE* row, JDIMENSION pixelCount) {
  for (JDIMENSION i = 0; i < pixelCount; ++i) {
    const unsigned c = row[4 * i];
    const unsigned m = row[4 * i + 1];
    const unsigned y = row[4 * i + 2];
    const unsigned k = row[4 * i + 3];
    row[3 * i] = static_cast<JSAMPLE>((c * k + 127) / 255);
    row[3 * i + 1] = static_cast<JSAMPLE>((m * k + 127) / 255);
    row[3 * i + 2] = static_cast<JSAMPLE>((y * k + 127) / 255);
  }
}

// Rows handed to libjpeg per call when it writes into the picture; it gives one or two at a time.
inline constexpr JDIMENSION ROW_BATCH = 16;

// The decode proper. A fatal libjpeg error leaves it through leaveDecoder, so it holds nothing that
// needs a destructor. Leaves decoder->image null when the picture can't be had without an error
// (a size beyond the limit, an unusable colour space, or no image from createImage).
void readPicture(JpegDecoder* decoder, std::FILE* file) {
  jpeg_decompress_struct* info = &decoder->info;
  readFrom(info, file);
  jpeg_read_header(info, TRUE);
  // With every parameter at its default the output has the size stored in the file.
  if (!imageSizeAllowed(info->image_width, info->image_height)) return;
  const bool words = WORDS_FROM_LIBJPEG && screenBytesPerPixel() == 4;
  if (!chooseOutputColours(info, words)) return;
  jpeg_start_decompress(info);
  const bool cmyk = info->out_color_space == JCS_CMYK;
  const bool direct = !cmyk && words;
  if (info->output_components != (cmyk || direct ? 4 : 3)) return;

  // Every row is written whole below, by libjpeg or by the row conversion: only the padding needs
  // MASK_COLOR from the start.
  Image* image = createImageUnfilled(int32_t(info->output_width), int32_t(info->output_height));
  if (image == nullptr) return;
  decoder->image = image;

  // The file source never suspends, so every call delivers at least one row.
  if (direct) {
    while (info->output_scanline < info->output_height) {
      const JDIMENSION first = info->output_scanline;
      const JDIMENSION count = std::min(ROW_BATCH, info->output_height - first);
      JSAMPROW rows[ROW_BATCH];
      for (JDIMENSION i = 0; i < count; ++i) {
        rows[i] = reinterpret_cast<JSAMPROW>(imageRow(image, first + i));
      }
      jpeg_read_scanlines(info, rows, count);
    }
    jpeg_finish_decompress(info);
    return;
  }

  // At most 65500 x 4 samples: libjpeg refuses larger dimensions in the header.
  JSAMPARRAY row =
      (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                 info->output_width * JDIMENSION(info->output_components), 1);
  const int destinationBits = 8 * screenBytesPerPixel();
  uint8_t* destination = reinterpret_cast<uint8_t*>(imageRow(image, 0));
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, row, 1);
    if (cmyk) invertedCmykToRgb(row[0], info->output_width);
    convertPixelRow(row[0], 24, destination, destinationBits, int(info->output_width), true);
    destination += image->pitch;
  }
  jpeg_finish_decompress(info);
}

Image* decodeJpegFile(JpegDecoder* decoder, std::FILE* file) {
  decoder->image = nullptr;
  decoder->info.err = jpeg_std_error(&decoder->errors.standard);
  decoder->errors.standard.error_exit = leaveDecoder;
  decoder->errors.standard.addon_message_table = LOADER_MESSAGES;
  decoder->errors.standard.first_addon_message = TOO_MANY_SCANS;
  decoder->errors.standard.last_addon_message = TOO_MANY_SCANS;
  if (setjmp(decoder->errors.escape) != 0) {
    // jpeg_CreateDecompress clears the memory manager before it can fail, so this is safe at any
    // point, and it frees the row buffer with everything else libjpeg took.
    jpeg_destroy_decompress(&decoder->info);
    destroyImage(decoder->image);
    return nullptr;
  }
  jpeg_CreateDecompress(&decoder->info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  decoder->info.mem->max_memory_to_use = jpegMemoryLimit();
  decoder->progress = jpeg_progress_mgr{};
  decoder->progress.progress_monitor = countScans;
  decoder->info.progress = &decoder->progress;
  readPicture(decoder, file);
  jpeg_destroy_decompress(&decoder->info);
  return decoder->image;
}

}  // namespace

Image* loadJpeg(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return nullptr;
  Image* image = loadJpegFile(file);
  std::fclose(file);
  return image;
}

Image* loadJpegFile(std::FILE* file) {
  if (file == nullptr) return nullptr;
  JpegDecoder decoder;
  return decodeJpegFile(&decoder, file);
}
