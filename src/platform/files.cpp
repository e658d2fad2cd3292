// Opened without blocking and checked to be a regular file before anything is read, so that a pipe
// or a device in a file's place can't hold the program up; then read straight into the one block
// the caller keeps, sized from the file's length.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Reads to the end of the file into a block made for `expected` bytes, growing it should the file
// have grown since it was measured, but never past one byte beyond the limit.
void readToEnd(int fd, size_t expected, size_t limit, WholeFile* file) {
  // One byte more than expected, so that the read that finds the end needs no second block.
  size_t capacity = expected + 1;
  auto* bytes = static_cast<uint8_t*>(std::malloc(capacity));
  if (bytes == nullptr) {
    file->result = FileRead::Unreadable;
    file->error = ENOMEM;
    return;
  }
  size_t length = 0;
  for (;;) {
    if (length == capacity) {
      if (length > limit) {
        file->result = FileRead::TooLarge;
        break;
      }
      const size_t grown = capacity <= limit / 2 ? capacity * 2 : limit + 1;
      auto* larger = static_cast<uint8_t*>(std::realloc(bytes, grown));
      if (larger == nullptr) {
        file->result = FileRead::Unreadable;
        file->error = ENOMEM;
        break;
      }
      bytes = larger;
      capacity = grown;
    }
    const ssize_t got = read(fd, bytes + length, capacity - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file->result = FileRead::Unreadable;
      file->error = errno;
      break;
    }
    if (got == 0) {
      file->result = FileRead::Whole;
      break;
    }
    length += static_cast<size_t>(got);
  }
  if (file->result != FileRead::Whole) {
    std::free(bytes);
    return;
  }
  file->bytes = bytes;
  file->size = length;
}

}  // namespace

PlainFile openPlainFile(const char* path) {
  PlainFile file;
  if (path == nullptr) return file;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    file.result = missing ? FileRead::Missing : FileRead::Unreadable;
    file.error = missing ? 0 : errno;
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file.result = FileRead::Unreadable;
    file.error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    file.result = FileRead::NotPlain;
  } else {
    file.result = FileRead::Whole;
    file.fd = fd;
    return file;
  }
  close(fd);
  return file;
}

WholeFile readWholeDescriptor(int fd, size_t limit) {
  WholeFile file;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file.result = FileRead::Unreadable;
    file.error = errno;
  } else if (static_cast<unsigned long long>(info.st_size) > limit) {
    file.result = FileRead::TooLarge;
  } else {
    readToEnd(fd, static_cast<size_t>(info.st_size), limit, &file);
  }
  return file;
}

WholeFile readWholeFile(const char* path, size_t limit) {
  const PlainFile plain = openPlainFile(path);
  if (plain.result != FileRead::Whole) {
    WholeFile file;
    file.result = plain.result;
    file.error = plain.error;
    return file;
  }
  WholeFile file = readWholeDescriptor(plain.fd, limit);
  close(plain.fd);
  return file;
}

FileText readTextFile(const std::string& path, size_t limit) {
  FileText file;
  const WholeFile whole = readWholeFile(path.c_str(), limit);
  file.found = whole.result != FileRead::Missing;
  switch (whole.result) {
    case FileRead::Whole:
      file.text.assign(reinterpret_cast<const char*>(whole.bytes), whole.size);
      break;
    case FileRead::Missing:
      break;
    case FileRead::NotPlain:
      file.problem = "is not a plain file";
      break;
    case FileRead::TooLarge:
      file.problem = "is larger than " + std::to_string(limit / 1024) + " KiB";
      break;
    case FileRead::Unreadable:
      file.problem = std::string("cannot be read: ") + std::strerror(whole.error);
      break;
  }
  std::free(whole.bytes);
  return file;
}

}  // namespace platform
