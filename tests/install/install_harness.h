// Installing the build tree into a scratch DESTDIR, as a user's `cmake --install` would, and
// running the installed launcher with a stand-in for the game that reports where it was started.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/replay_harness.h"
#include "support/sdl_x11_harness.h"

namespace installtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A prefix with spaces, a quote and a dollar sign: the launcher has to carry any of them.
inline const std::string PREFIX = "/opt/Oklopnik games/it's $HOME";

// The files the game's install puts under the prefix whatever else it holds (more tools may come).
inline std::vector<std::string> expectedFiles() {
  std::vector<std::string> files = {"bin/oklopnik",
                                    "bin/oklopnik-controls",
                                    "bin/oklopnik-imgdump",
                                    "bin/oklopnik-replay",
                                    "libexec/oklopnik/oklopnik",
                                    "share/applications/" OKLOPNIK_APP_ID ".desktop",
                                    "share/metainfo/" OKLOPNIK_APP_ID ".metainfo.xml",
                                    "share/man/man6/oklopnik.6.gz",
                                    "share/man/man1/oklopnik-controls.1.gz",
                                    "share/man/man1/oklopnik-imgdump.1.gz",
                                    "share/man/man1/oklopnik-replay.1.gz",
                                    "share/doc/oklopnik/copyright",
                                    "share/doc/oklopnik/changelog.gz",
                                    "share/doc/oklopnik/examples/controls.txt"};
  for (const char* sprite : {"tank.bmp", "tank2.bmp", "tank3.bmp", "tank4.bmp", "ptica.bmp",
                             "blok.bmp", "metak.bmp", "blok2.bmp"}) {
    files.push_back(std::string("share/oklopnik/") + sprite);
  }
  for (const char* sound : {"fire.wav", "shot_wall.wav", "explosion.wav", "bird.wav",
                            "tanks_touch.wav", "tank_wall.wav", "engine.wav", "start.wav"}) {
    files.push_back(std::string("share/oklopnik/") + sound);
  }
  for (const int size : {32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    files.push_back("share/icons/hicolor/" + side + "x" + side + "/apps/oklopnik.png");
  }
  return files;
}

// The build tree installed under PREFIX into a scratch DESTDIR; `root` is where PREFIX landed.
struct Installed {
  replaytest::TempDir scratch;
  fs::path root;
  std::string failure;  // empty when the install succeeded, else what cmake said

  Installed() {
    const fs::path destdir = scratch.path / "dest dir";
    x11harness::Environment environment;
    environment.set = {{"DESTDIR", destdir.string()}};
    const x11harness::CommandResult run = x11harness::runCommand(
        {CMAKE_COMMAND_PATH, "--install", OKLOPNIK_BINARY_DIR, "--prefix", PREFIX}, environment,
        120s);
    root = destdir / fs::path(PREFIX).relative_path();
    if (run.exitCode != 0) failure = "cmake --install failed:\n" + run.out + run.err;
  }
};

// Every regular file and link under root, by its path relative to root.
inline std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory() || entry.is_symlink()) {
      files.insert(entry.path().lexically_relative(root).string());
    }
  }
  return files;
}

inline bool isExecutable(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0111;
}

// Puts a script in the game's place that prints its argument count, its arguments (each followed
// by '|') and its working directory, a line each.
inline bool replaceGameWithProbe(const fs::path& game) {
  std::error_code error;
  fs::remove(game, error);
  std::ofstream(game)
      << "#!/bin/sh\necho \"$#\"\nfor a; do printf '%s|' \"$a\"; done\necho\npwd -P\n";
  fs::permissions(game,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  return !error && isExecutable(game);
}

struct Launch {
  int exitCode = -1;
  std::string directory;  // where the stand-in game ran
  std::string arguments;  // how many arguments it was given
  std::string given;      // the arguments, each followed by '|'
  std::string errors;
};

// Runs command (a launcher, with arguments) in workDir and reads the stand-in game's report.
inline Launch launch(const std::vector<std::string>& command, const fs::path& workDir,
                     const x11harness::Environment& environment = {}) {
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", workDir.string()};
  argv.insert(argv.end(), command.begin(), command.end());
  const x11harness::CommandResult run = x11harness::runCommand(argv, environment);
  Launch seen;
  seen.exitCode = run.exitCode;
  seen.errors = run.err;
  // The count's line, the arguments' line, then the folder, which may hold newlines of its own.
  const size_t newline = run.out.find('\n');
  const size_t second = newline == std::string::npos ? newline : run.out.find('\n', newline + 1);
  if (second != std::string::npos && run.out.back() == '\n') {
    seen.arguments = run.out.substr(0, newline);
    seen.given = run.out.substr(newline + 1, second - newline - 1);
    seen.directory = run.out.substr(second + 1, run.out.size() - second - 2);
  }
  return seen;
}

}  // namespace installtest
