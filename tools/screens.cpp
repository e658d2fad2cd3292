// screens: the game's own screens drawn on the headless backend by the game's own code, as
// pictures for its documentation, and replay's screens turned into PNG.
//
//   screens title [--language sr|en] OUT.png   the title, with the default keys as SDL names them
//   screens png IN.pam OUT.png                  a PAM file of replay's into a PNG file
//
// Exit status 1 when a file cannot be read or written, 2 on a wrong command line.
#include <SDL.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/keys.h"
#include "front/title.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/controls.h"
#include "platform/input/door.h"
#include "platform/sdl/keymap.h"

namespace {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, rows in order
};

void bigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  bigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  bigEndian(out, static_cast<uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// An 8-bit RGB PNG, each row unfiltered.
bool writePng(const Picture& picture, const char* path) {
  std::string raw;
  for (uint32_t y = 0; y < picture.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(picture.rgb.data()) + size_t{y} * picture.width * 3,
               size_t{picture.width} * 3);
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    return false;
  }
  packed.resize(size);
  std::string header;
  bigEndian(header, picture.width);
  bigEndian(header, picture.height);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::FILE* file = std::fopen(path, "wb");
  const bool written =
      file != nullptr && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return file != nullptr && std::fclose(file) == 0 && written;
}

// The PAM files replay writes: a header of its own lines, then RGBA bytes.
bool readPam(const char* path, Picture& picture) {
  const platform::FileText file = platform::readTextFile(path, size_t{64} << 20);
  if (!file.found || !file.problem.empty()) return false;
  const std::string& bytes = file.text;
  const size_t end = bytes.find("ENDHDR\n");
  if (end == std::string::npos) return false;
  unsigned width = 0;
  unsigned height = 0;
  const char* at = std::strstr(bytes.c_str(), "WIDTH ");
  const char* high = std::strstr(bytes.c_str(), "HEIGHT ");
  if (at == nullptr || high == nullptr || std::sscanf(at, "WIDTH %u", &width) != 1 ||
      std::sscanf(high, "HEIGHT %u", &height) != 1 || width == 0 || height == 0 || width > 4096 ||
      height > 4096) {
    return false;
  }
  const size_t data = end + 7;
  if (bytes.size() - data != size_t{width} * height * 4) return false;
  picture = {width, height, {}};
  for (size_t k = 0; k < size_t{width} * height; ++k) {
    for (int channel = 0; channel < 3; ++channel) {
      picture.rgb.push_back(static_cast<uint8_t>(bytes[data + 4 * k + channel]));
    }
  }
  return true;
}

// Default keys named as the game names them on SDL, without any window.
std::string sdlNameOf(int input) {
  const platform::InputNames names = {
      nullptr,
      nullptr,
      nullptr,
      [](int key) { return std::string(SDL_GetScancodeName(static_cast<SDL_Scancode>(key))); },
      [](int button) {
        const char* name =
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
        return std::string(name != nullptr ? name : "");
      },
      [](int axis) {
        const char* name =
            SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        return std::string(name != nullptr ? name : "");
      },
  };
  return platform::inputName(input, names);
}

bool drawTitleInto(Language language, Picture& picture) {
  platform::useActions(GAME_ACTIONS);
  if (openScreen(640, 480, 32, 1, 1, 0) != 0) return false;
  MatchAssets assets = loadMatchAssets();
  const BoundNames names =
      boundNames(platform::defaultBindings(GAME_ACTIONS, platform::setOneCodes()), sdlNameOf);
  drawTitle(TitleState{}, {&assets, &names, nullptr, 39401, language});
  releaseMatchAssets(assets);
  picture = {640, 480, {}};
  const uint32_t* pixels = headless::screenPixels();
  for (size_t k = 0; k < size_t{640} * 480; ++k) {
    for (const int shift : {16, 8, 0})
      picture.rgb.push_back(static_cast<uint8_t>(pixels[k] >> shift));
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: screens title [--language sr|en] OUT.png\n"
               "       screens png IN.pam OUT.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Picture picture;
  const char* out = nullptr;
  if (argc >= 3 && std::strcmp(argv[1], "title") == 0) {
    Language language = Language::SERBO_CROATIAN;
    if (argc == 5 && std::strcmp(argv[2], "--language") == 0 && std::strcmp(argv[3], "en") == 0) {
      language = Language::ENGLISH;
    } else if (argc != 3 && !(argc == 5 && std::strcmp(argv[2], "--language") == 0 &&
                              std::strcmp(argv[3], "sr") == 0)) {
      return usage();
    }
    out = argv[argc - 1];
    if (!drawTitleInto(language, picture)) return 1;
  } else if (argc == 4 && std::strcmp(argv[1], "png") == 0) {
    out = argv[3];
    if (!readPam(argv[2], picture)) {
      std::fprintf(stderr, "screens: cannot read %s as a PAM picture\n", argv[2]);
      return 1;
    }
  } else {
    return usage();
  }
  if (!writePng(picture, out)) {
    std::fprintf(stderr, "screens: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
