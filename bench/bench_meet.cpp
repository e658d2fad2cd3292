// How long a meeting takes through a local mosquitto, and what of it the code's key costs: the
// median of a few runs of each, and the meeting's time as a multiple of the key's. Each meeting
// has a fresh code, so both sides make its key, side by side as two machines would.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/meet/meet.h"
#include "support/meet_broker.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RUNS = 9;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both sides from their start until each has heard the other; -1 when they did not meet.
double oneMeeting(const net::MeetPoint& point, const std::string& code, double& stopping) {
  const Clock::time_point start = Clock::now();
  std::string error;
  net::Meeting* host = net::startMeeting(point, code, true, error);
  net::Meeting* joiner = net::startMeeting(point, code, false, error);
  if (host == nullptr || joiner == nullptr) return -1;
  net::meetingSay(*host, std::string(600, 'h'));
  net::meetingSay(*joiner, std::string(600, 'j'));
  bool hostHeard = false;
  bool joinerHeard = false;
  std::string description;
  std::string problem;
  while (!(hostHeard && joinerHeard) && msSince(start) < 15000) {
    hostHeard = hostHeard || net::meetingHear(*host, description, problem) == net::MeetNews::HEARD;
    joinerHeard =
        joinerHeard || net::meetingHear(*joiner, description, problem) == net::MeetNews::HEARD;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double met = hostHeard && joinerHeard ? msSince(start) : -1;
  const Clock::time_point stopStart = Clock::now();
  net::stopMeeting(host);
  net::stopMeeting(joiner);
  stopping = msSince(stopStart);
  return met;
}

}  // namespace

int main() {
  meettest::Broker broker;
  if (!broker.start()) {
    std::fprintf(stderr, "bench_meet: %s\n",
                 broker.problem().empty() ? "no mosquitto" : broker.problem().c_str());
    return 1;
  }
  std::vector<double> keys;
  const std::array<uint8_t, 16> nonce{};
  for (int run = 0; run < RUNS; ++run) {
    const std::string code = net::newMeetCode();
    const Clock::time_point start = Clock::now();
    net::codeProof(code, nonce);
    keys.push_back(msSince(start));
  }
  // Each code twice: once new, once with its key made already (this process keeps the last few
  // codes' keys), which leaves the broker's part alone.
  std::vector<double> meetings;
  std::vector<double> again;
  std::vector<double> stops;
  for (int run = 0; run < RUNS; ++run) {
    const std::string code = net::newMeetCode();
    double stopping = 0;
    const double met = oneMeeting(broker.point(), code, stopping);
    const double metAgain = oneMeeting(broker.point(), code, stopping);
    if (met < 0 || metAgain < 0) {
      std::fprintf(stderr, "bench_meet: the two sides did not meet\n");
      return 1;
    }
    meetings.push_back(met);
    again.push_back(metAgain);
    stops.push_back(stopping);
  }
  const double key = median(keys);
  const double meeting = median(meetings);
  std::printf("the code's key (Argon2id, interactive limits)   %8.1f ms   median of %d\n", key,
              RUNS);
  std::printf("two sides meet, from both started to both heard %8.1f ms   median of %d\n", meeting,
              RUNS);
  std::printf("the same, the code's key made already            %8.1f ms   median of %d\n",
              median(again), RUNS);
  std::printf("both stop, their offer cleared on the broker    %8.1f ms   median of %d\n",
              median(stops), RUNS);
  std::printf("ratio: meeting / key                            %8.2f\n", meeting / key);
  return 0;
}
