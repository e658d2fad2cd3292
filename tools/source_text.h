// What assetgen's two kinds of source text share.
#pragma once

#include <string>

// The line without the blanks (and a DOS line end) around it.
inline std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}
