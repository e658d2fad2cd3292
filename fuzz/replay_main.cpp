// The fuzz targets without libFuzzer: every file of the folders named on the command line (or the
// files themselves), in name order, through the target once each. The test build links each target
// with this main and runs it on its seed folder and its crashers, so the inputs that once failed
// keep being tried under the sanitizers; a target that finds a fault aborts, as under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only some targets have one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path named = argv[i];
    std::error_code error;
    if (fs::is_regular_file(named, error)) {
      inputs.push_back(named);
      continue;
    }
    if (!fs::is_directory(named, error)) {
      std::fprintf(stderr, "%s: no file or folder %s\n", argv[0], argv[i]);
      return 2;
    }
    // Files whose names start with a dot (.keep) only keep a folder in git.
    for (const fs::directory_entry& entry : fs::directory_iterator(named, error)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        inputs.push_back(entry.path());
      }
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    const testsupport::Bytes bytes = testsupport::readFileBytes(input.string());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%s: %zu inputs\n", argv[0], inputs.size());
  return 0;
}
