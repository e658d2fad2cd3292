// A mosquitto of the test's own on 127.0.0.1, with the meeting point's configuration
// (packaging/meeting/) on a port of its own, for the meeting's tests and its benchmark.
// Header-only; needs OKLOPNIK_SOURCE_DIR.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "net/meet/meet.h"
#include "support/files.h"
#include "support/process.h"

namespace meettest {

using namespace std::chrono_literals;

inline constexpr const char* BROKER = "/usr/sbin/mosquitto";

// A port that nothing listens on just now.
inline uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

inline bool accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// mosquitto with the meeting point's configuration, its listener and ACL file moved here; with
// tls, the listener speaks TLS only, with a certificate for localhost from an authority of the
// broker's own (trustFile), made by the openssl tool.
class Broker {
 public:
  bool start(bool tls = false) {
    if (tls && !makeCertificates()) return false;
    port_ = freePort();
    std::ifstream shipped(std::string(OKLOPNIK_SOURCE_DIR) + "/packaging/meeting/mosquitto.conf");
    std::stringstream config;
    for (std::string line; std::getline(shipped, line);) {
      if (line.rfind("listener", 0) == 0 || line.rfind("acl_file", 0) == 0 ||
          line.rfind("log_", 0) == 0) {
        continue;
      }
      config << line << "\n";
    }
    config << "listener " << port_ << " 127.0.0.1\n";
    if (tls) {
      config << "cafile " << trustFile() << "\ncertfile " << folder_.file("server.crt")
             << "\nkeyfile " << folder_.file("server.key") << "\n";
    }
    config << "acl_file " << OKLOPNIK_SOURCE_DIR << "/packaging/meeting/mosquitto.acl\n";
    config << "log_dest stderr\nlog_type error\n";
    // As root mosquitto would become its own user, who cannot read the test's folder.
    if (geteuid() == 0) config << "user root\n";
    const std::string path = folder_.file("mosquitto.conf");
    std::ofstream(path) << config.str();
    process_ = testsupport::spawn({BROKER, "-c", path}, {});
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (accepts(port_)) return true;
      std::this_thread::sleep_for(20ms);
    }
    testsupport::readOutput(process_, 100ms);
    problem_ = "mosquitto did not start: " + process_.errText;
    return false;
  }
  void stop() { testsupport::stop(process_); }
  ~Broker() { stop(); }

  uint16_t port() const { return port_; }
  const std::string& problem() const { return problem_; }
  std::string trustFile() const { return folder_.file("ca.crt"); }
  net::MeetPoint point() const { return {"127.0.0.1", port_}; }

 private:
  bool makeCertificates() {
    const std::string key = "ec:" + folder_.file("curve.pem");
    std::ofstream(folder_.file("names.cnf")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "ecparam", "-name", "prime256v1", "-out", folder_.file("curve.pem")},
        {"openssl", "req", "-x509", "-newkey", key, "-nodes", "-keyout", folder_.file("ca.key"),
         "-out", trustFile(), "-days", "1", "-subj", "/CN=oklopnik test authority"},
        {"openssl", "req", "-newkey", key, "-nodes", "-keyout", folder_.file("server.key"), "-out",
         folder_.file("server.csr"), "-subj", "/CN=localhost"},
        {"openssl", "x509", "-req", "-in", folder_.file("server.csr"), "-CA", trustFile(), "-CAkey",
         folder_.file("ca.key"), "-CAcreateserial", "-out", folder_.file("server.crt"), "-days",
         "1", "-extfile", folder_.file("names.cnf")},
    };
    for (const std::vector<std::string>& step : steps) {
      const testsupport::CommandResult result = testsupport::runCommand(step, {}, 20s);
      if (result.exitCode != 0) {
        problem_ = "openssl " + step[1] + " failed: " + result.err;
        return false;
      }
    }
    return true;
  }

  testsupport::TempDir folder_{"broker"};
  testsupport::Process process_;
  uint16_t port_ = 0;
  std::string problem_;
};

}  // namespace meettest
