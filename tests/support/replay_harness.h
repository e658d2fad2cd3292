// Running the replay tool as a child process and reading what it gives back: its JSON lines, the
// screens it writes as PAM, and the comparison of a trace with the expected one.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace replaytest {

inline std::string assetsDir() {
  return std::string(OKLOPNIK_SOURCE_DIR) + "/assets";
}
inline std::string replaysDir() {
  return std::string(OKLOPNIK_SOURCE_DIR) + "/tests/match/replays";
}
inline std::string replayBinary() {
  return std::string(OKLOPNIK_BINARY_DIR) + "/tools/replay";
}

using testsupport::readFile;
using testsupport::TempDir;
using RunResult = testsupport::CommandResult;

// Runs program with args in workDir; what it wrote comes back whole.
inline RunResult runProgramIn(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workDir) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::runCommand(command, {}, std::chrono::minutes(10), workDir);
}

inline RunResult runReplay(const std::vector<std::string>& args, const std::string& workDir) {
  return runProgramIn(replayBinary(), args, workDir);
}

// --- JSON, as much as the traces use ------------------------------------------------------------

struct Json {
  enum Kind { NUMBER, STRING, ARRAY, OBJECT, INVALID } kind = INVALID;
  double number = 0.0;
  std::string text;               // STRING
  std::vector<Json> items;        // ARRAY
  std::vector<std::string> keys;  // OBJECT: the names, in their order ...
  std::vector<Json> values;       // ... and their values

  const Json* field(const std::string& name) const {
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == name) return &values[k];
    }
    return nullptr;
  }
  // The number at a dotted path such as "green.speed"; NaN when absent.
  double at(const std::string& path) const {
    const Json* node = this;
    size_t start = 0;
    while (node != nullptr && start <= path.size()) {
      const size_t dot = path.find('.', start);
      node = node->field(
          path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return node != nullptr && node->kind == NUMBER ? node->number : std::nan("");
  }
  bool has(const std::string& name) const { return field(name) != nullptr; }
};

struct JsonReader {
  const std::string& s;
  size_t i = 0;

  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  }
  bool string(std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\') {
        if (++i >= s.size()) return false;
        out += s[i] == 'n' ? '\n' : s[i];
      } else {
        out += s[i];
      }
      ++i;
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  }
  bool value(Json& out) {
    space();
    if (i >= s.size()) return false;
    if (s[i] == '{') {
      out.kind = Json::OBJECT;
      ++i;
      space();
      if (i < s.size() && s[i] == '}') return ++i, true;
      for (;;) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (i >= s.size() || s[i] != ':') return false;
        ++i;
        Json item;
        if (!value(item)) return false;
        out.keys.push_back(std::move(key));
        out.values.push_back(std::move(item));
        space();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') return ++i, true;
        return false;
      }
    }
    if (s[i] == '[') {
      out.kind = Json::ARRAY;
      ++i;
      space();
      if (i < s.size() && s[i] == ']') return ++i, true;
      for (;;) {
        Json item;
        if (!value(item)) return false;
        out.items.push_back(std::move(item));
        space();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == ']') return ++i, true;
        return false;
      }
    }
    if (s[i] == '"') {
      out.kind = Json::STRING;
      return string(out.text);
    }
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    out.number = std::strtod(begin, &end);
    if (end == begin) return false;
    out.kind = Json::NUMBER;
    i += static_cast<size_t>(end - begin);
    return true;
  }
};

inline bool parseJson(const std::string& text, Json& out) {
  JsonReader reader{text};
  if (!reader.value(out)) return false;
  reader.space();
  return reader.i == text.size();
}

// One JSON value per non-empty line; a line that does not parse becomes an INVALID value holding
// the line as its text.
inline std::vector<Json> parseTrace(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Json value;
    if (!parseJson(line, value)) {
      value = Json{};
      value.text = line;
    }
    lines.push_back(std::move(value));
  }
  return lines;
}

// "frame" for a frame's line, "result" for a match's end, "exit" for the end of the run.
inline std::string lineKind(const Json& line) {
  if (line.has("result")) return "result";
  if (line.has("exit")) return "exit";
  if (line.has("unchecked")) return "unchecked";
  if (line.has("frame")) return "frame";
  return "?";
}

inline std::string describe(const Json& value) {
  switch (value.kind) {
    case Json::NUMBER: {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", value.number);
      return text;
    }
    case Json::STRING:
      return "\"" + value.text + "\"";
    case Json::ARRAY: {
      std::string text = "[";
      for (size_t k = 0; k < value.items.size(); ++k) {
        if (k) text += ',';
        text += describe(value.items[k]);
      }
      return text + "]";
    }
    case Json::OBJECT: {
      std::string text = "{";
      for (size_t k = 0; k < value.keys.size(); ++k) {
        text += (k ? "," : "") + value.keys[k] + ":" + describe(value.values[k]);
      }
      return text + "}";
    }
    case Json::INVALID:
      break;
  }
  return "invalid line '" + value.text + "'";
}

// The first difference between two values as "field: expected A, got B"; empty when equal.
// Numbers compare exactly: the traces print 17 significant digits, which read back to the same
// double.
inline std::string difference(const Json& expected, const Json& actual, const std::string& path) {
  const std::string where = path.empty() ? "line" : path;
  if (expected.kind != actual.kind) {
    return where + ": expected " + describe(expected) + ", got " + describe(actual);
  }
  switch (expected.kind) {
    case Json::NUMBER:
      if (expected.number != actual.number) {
        return where + ": expected " + describe(expected) + ", got " + describe(actual);
      }
      return "";
    case Json::STRING:
    case Json::INVALID:
      if (expected.text != actual.text) {
        return where + ": expected " + describe(expected) + ", got " + describe(actual);
      }
      return "";
    case Json::ARRAY:
      for (size_t k = 0; k < expected.items.size() && k < actual.items.size(); ++k) {
        std::string found =
            difference(expected.items[k], actual.items[k], where + "[" + std::to_string(k) + "]");
        if (!found.empty()) return found;
      }
      if (expected.items.size() != actual.items.size()) {
        return where + ": expected " + describe(expected) + ", got " + describe(actual);
      }
      return "";
    case Json::OBJECT:
      for (size_t k = 0; k < expected.keys.size(); ++k) {
        const std::string& key = expected.keys[k];
        const Json& value = expected.values[k];
        const std::string sub = path.empty() ? key : path + "." + key;
        const Json* other = actual.field(key);
        if (other == nullptr) return sub + ": expected " + describe(value) + ", missing";
        std::string found = difference(value, *other, sub);
        if (!found.empty()) return found;
      }
      for (size_t k = 0; k < actual.keys.size(); ++k) {
        const std::string& key = actual.keys[k];
        if (expected.field(key) == nullptr) {
          return (path.empty() ? key : path + "." + key) + ": not expected, got " +
                 describe(actual.values[k]);
        }
      }
      return "";
  }
  return "";
}

// Compares a run with its expected trace. Each expected line is matched with the actual line of
// the same kind and frame number. The expected trace leaves frames out only where it says so, with
// a line {"unchecked":[FIRST,LAST]}; every other line of the run must be expected, so neither an
// unforeseen end of a match nor a frame too many passes unseen. Empty when they agree, else what
// differs, naming the frame and the field.
inline std::string compareTraces(const std::vector<Json>& expected,
                                 const std::vector<Json>& actual) {
  auto find = [](const std::vector<Json>& trace, const std::string& kind,
                 double frame) -> const Json* {
    for (const Json& line : trace) {
      if (lineKind(line) != kind) continue;
      if (kind == "exit" || line.at("frame") == frame) return &line;
    }
    return nullptr;
  };
  auto name = [](const std::string& kind, double frame) {
    if (kind == "exit") return std::string("the exit line");
    char text[64];
    std::snprintf(text, sizeof text, "%sframe %.0f", kind == "result" ? "the result of " : "",
                  frame);
    return std::string(text);
  };
  auto unchecked = [&expected](double frame) {
    for (const Json& line : expected) {
      if (lineKind(line) != "unchecked") continue;
      const Json* range = line.field("unchecked");
      if (range->items.size() == 2 && range->items[0].number <= frame &&
          frame <= range->items[1].number) {
        return true;
      }
    }
    return false;
  };
  for (const Json& want : expected) {
    const std::string kind = lineKind(want);
    if (kind == "unchecked") continue;
    const double frame = want.at("frame");
    const Json* got = find(actual, kind, frame);
    if (got == nullptr) return name(kind, frame) + ": expected " + describe(want) + ", missing";
    const std::string found = difference(want, *got, "");
    if (!found.empty()) return name(kind, frame) + ", " + found;
  }
  for (const Json& got : actual) {
    const std::string kind = lineKind(got);
    if (kind == "frame" && unchecked(got.at("frame"))) continue;
    if (find(expected, kind, got.at("frame")) == nullptr) {
      return name(kind, got.at("frame")) + ": not expected, got " + describe(got);
    }
  }
  return "";
}

// The trace with a field of its lines left out (replay's "sounds", for the traces of motion that
// the sound's own tests do not share).
inline std::vector<Json> withoutField(std::vector<Json> trace, const std::string& name) {
  for (Json& line : trace) {
    for (size_t k = 0; k < line.keys.size(); ++k) {
      if (line.keys[k] != name) continue;
      line.keys.erase(line.keys.begin() + static_cast<std::ptrdiff_t>(k));
      line.values.erase(line.values.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  return trace;
}

// The line of frame n, or null.
inline const Json* frameLine(const std::vector<Json>& trace, int n) {
  for (const Json& line : trace) {
    if (lineKind(line) == "frame" && line.at("frame") == n) return &line;
  }
  return nullptr;
}

inline const Json* firstLineOf(const std::vector<Json>& trace, const std::string& kind) {
  for (const Json& line : trace) {
    if (lineKind(line) == kind) return &line;
  }
  return nullptr;
}

// --- Screens written by replay --screen ---------------------------------------------------------

// The frame-rate text, which differs between a real run and a replay: screens compared leave it
// out.
inline bool inFpsText(int x, int y) {
  return x >= 32 && x < 32 + 8 * 10 && y >= 32 && y < 40;
}

struct Screen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads the PAM that replay writes; false for anything else.
inline bool readPam(const std::string& path, Screen& screen) {
  const std::string bytes = readFile(path);
  const std::string header =
      "P7\nWIDTH 640\nHEIGHT 480\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  if (bytes.compare(0, header.size(), header) != 0) return false;
  if (bytes.size() != header.size() + 640u * 480u * 4u) return false;
  screen.width = 640;
  screen.height = 480;
  screen.pixels.resize(640u * 480u);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + header.size());
  for (size_t k = 0; k < screen.pixels.size(); ++k, p += 4) {
    screen.pixels[k] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return true;
}

}  // namespace replaytest
