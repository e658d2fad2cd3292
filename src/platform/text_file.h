// Small text files of the player's (the controls file, the pad mappings), read whole and bounded.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct FileText {
  bool found = false;   // false, with no problem, when nothing is there
  std::string text;     // when found and readable
  std::string problem;  // why a file that is there cannot be read, "" when it could
};

// The whole of a regular file of at most limit bytes. Anything else in its place (a folder, a
// pipe, a device) is refused without waiting on it.
FileText readTextFile(const std::string& path, size_t limit);

}  // namespace platform
