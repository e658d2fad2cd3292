#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

FileText readTextFile(const std::string& path, size_t limit) {
  FileText file;
  // Not blocking, so that a pipe in the file's place cannot hold us up.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.found = errno != ENOENT && errno != ENOTDIR;
    if (file.found) file.problem = std::string("cannot be read: ") + std::strerror(errno);
    return file;
  }
  file.found = true;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file.problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    file.problem = "is not a plain file";
  } else if (static_cast<unsigned long long>(info.st_size) > limit) {
    file.problem = "is larger than " + std::to_string(limit / 1024) + " KiB";
  } else {
    // Room for what fstat saw and a byte more, which tells of a file that grew since; more room,
    // up to the limit and that byte, only then. A small file under a large limit costs its size.
    file.text.resize(std::min(limit, static_cast<size_t>(info.st_size)) + 1);
    size_t length = 0;
    for (;;) {
      if (length == file.text.size()) {
        if (length > limit) break;
        file.text.resize(std::min(limit + 1, 2 * length));
      }
      const ssize_t got = read(fd, file.text.data() + length, file.text.size() - length);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.problem = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      if (got == 0) break;
      length += static_cast<size_t>(got);
    }
    // It may have grown since fstat.
    if (file.problem.empty() && length > limit) {
      file.problem = "is larger than " + std::to_string(limit / 1024) + " KiB";
    }
    file.text.resize(file.problem.empty() ? length : 0);
  }
  close(fd);
  return file;
}

}  // namespace platform
