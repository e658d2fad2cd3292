// The program's own lines while stderr is quietened for the libraries' chatter: they reach the
// console, the chatter does not, and overlapping spans give stderr back only at the last end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console.h"

namespace {

TEST(Console, OwnLinesPassAQuietSpanAndChatterDoesNot) {
  const std::string path = ::testing::TempDir() + "oklopnik_console_" + std::to_string(getpid());
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);

  platform::consoleWrite("before\n");
  platform::beginQuietStderr();
  platform::beginQuietStderr();  // a second span, on another thread say
  std::fputs("chatter\n", stderr);
  platform::consoleWrite("during\n");
  platform::endQuietStderr();
  std::fputs("more chatter\n", stderr);  // the first span is still open
  platform::endQuietStderr();
  std::fputs("after\n", stderr);
  std::fflush(stderr);

  dup2(kept, STDERR_FILENO);
  close(kept);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  EXPECT_EQ(text.str(), "before\nduring\nafter\n");
}

}  // namespace
