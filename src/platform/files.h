// Reading a file whole: the one way the program takes a file into memory, for the PNG loader and
// the platform's own text files alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class FileRead : uint8_t {
  Whole,       // bytes holds the whole file
  Missing,     // nothing there, or a part of the path that is not a folder
  NotPlain,    // a folder, a pipe, a device: refused without waiting on it
  TooLarge,    // more bytes than the limit, when asked or by the time it was read
  Unreadable,  // error holds errno
};

struct WholeFile {
  FileRead result = FileRead::Missing;
  int error = 0;             // errno, when Unreadable
  uint8_t* bytes = nullptr;  // from std::malloc, the caller's to free; null unless Whole
  size_t size = 0;
};

// The whole of the regular file at path (null is Missing) when it holds at most limit bytes. An
// empty file is Whole with a size of 0 (bytes still a block to free). Every file opened is closed.
WholeFile readWholeFile(const char* path, size_t limit);

// A regular file opened for reading, or why not: result is Whole with fd open (the caller's to
// close), or Missing, NotPlain or Unreadable with fd -1. Opened without waiting on whatever stands
// at path and checked on the descriptor itself, so what is read is what was checked.
struct PlainFile {
  FileRead result = FileRead::Missing;
  int error = 0;  // errno, when Unreadable
  int fd = -1;
};

PlainFile openPlainFile(const char* path);

// The rest of an open regular file, as readWholeFile reads it; the descriptor stays open.
WholeFile readWholeDescriptor(int fd, size_t limit);

// A small text file of the player's (the controls file, the pad mappings), as text and a reason.
struct FileText {
  bool found = false;   // false, with no problem, when nothing is there
  std::string text;     // when found and readable
  std::string problem;  // why a file that is there cannot be read, "" when it could
};

FileText readTextFile(const std::string& path, size_t limit);

}  // namespace platform
