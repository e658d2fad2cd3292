// Meetings through a real mosquitto on 127.0.0.1, started by the test with the meeting point's own
// configuration (packaging/meeting/) on a port of its own, and a third client that reads and
// writes the broker as a stranger would.
#include <mosquitto.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/meet/meet.h"
#include "net/meet/seal.h"
#include "support/meet_broker.h"

namespace net {

// For the failures' messages.
void PrintTo(MeetNews news, std::ostream* out) {
  const char* names[] = {"NOTHING", "HEARD", "NOBODY_THERE", "FAILED"};
  *out << names[static_cast<int>(news)];
}

}  // namespace net

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using meettest::BROKER;
using meettest::Broker;
using meettest::freePort;

// A client of the broker that is neither side: it reads what lies on a topic and writes there.
// Serviced only inside its own calls, on the test's thread.
class Stranger {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };

  explicit Stranger(uint16_t port) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<Stranger*>(self)->messages.push_back(
          {m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
    });
    mosquitto_subscribe_callback_set(mosq_,
                                     [](mosquitto*, void* self, int, int count, const int* qos) {
                                       auto& stranger = *static_cast<Stranger*>(self);
                                       stranger.granted.assign(qos, qos + count);
                                     });
    connected_ = mosquitto_connect(mosq_, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS;
  }
  ~Stranger() {
    if (connected_) mosquitto_disconnect(mosq_);
    mosquitto_destroy(mosq_);
  }

  bool connected() const { return connected_; }

  // Subscribes and waits for the broker's answer; the granted QoS, 0x80 and up for a refusal.
  int subscribe(const std::string& pattern) {
    granted.clear();
    mosquitto_subscribe(mosq_, nullptr, pattern.c_str(), 1);
    const Clock::time_point until = Clock::now() + 3s;
    while (granted.empty() && Clock::now() < until) pump(20ms);
    return granted.empty() ? -1 : granted[0];
  }
  void publish(const std::string& topic, const std::string& payload, bool retain = false) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, retain);
    pump(50ms);
  }
  void pump(std::chrono::milliseconds time) {
    const Clock::time_point until = Clock::now() + time;
    while (Clock::now() < until) mosquitto_loop(mosq_, 10, 1);
  }

  std::vector<Message> messages;
  std::vector<int> granted;

 private:
  mosquitto* mosq_ = nullptr;
  bool connected_ = false;
};

struct Heard {
  net::MeetNews news = net::MeetNews::NOTHING;
  std::string description;
  std::string problem;
};

// Asks the meeting until it has news or the time is up, as the game's loop would.
Heard hearWithin(net::Meeting& meeting, std::chrono::milliseconds time) {
  Heard heard;
  const Clock::time_point until = Clock::now() + time;
  while (Clock::now() < until) {
    heard.news = net::meetingHear(meeting, heard.description, heard.problem);
    if (heard.news != net::MeetNews::NOTHING) break;
    std::this_thread::sleep_for(5ms);
  }
  return heard;
}

struct Stop {
  void operator()(net::Meeting* meeting) const { net::stopMeeting(meeting); }
};
using MeetingHandle = std::unique_ptr<net::Meeting, Stop>;

MeetingHandle start(const net::MeetPoint& point, const std::string& code, bool host,
                    const net::MeetOptions& options = {}) {
  std::string error;
  MeetingHandle meeting(net::startMeeting(point, code, host, error, options));
  EXPECT_NE(meeting, nullptr) << error;
  return meeting;
}

class Meetings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(BROKER, X_OK) != 0) GTEST_SKIP() << BROKER << " is not there";
    ASSERT_TRUE(broker_.start()) << broker_.problem();
  }

  Broker broker_;
};

// The host comes first and waits; a joiner who comes later reads its offer, and each hears the
// other's description. The broker carries nothing readable, and keeps nothing once both stop.
TEST_F(Meetings, HostAndJoinerSwapDescriptionsAndLeaveNothing) {
  const std::string code = net::newMeetCode();
  // As long as a description may be: the meeting point's limits let it through.
  std::string hostSays = "host: 192.0.2.7:40000 typ host; 203.0.113.5:40000 typ srflx";
  hostSays.resize(net::MEET_DESCRIPTION_LIMIT, '.');
  const std::string joinerSays = "joiner: 198.51.100.9:51000 typ host";
  Stranger stranger(broker_.port());
  ASSERT_TRUE(stranger.connected());
  ASSERT_LT(stranger.subscribe(net::meetTopic(code)), 0x80);

  MeetingHandle host = start(broker_.point(), code, true);
  EXPECT_FALSE(net::meetingSay(*host, hostSays + "."));
  ASSERT_TRUE(net::meetingSay(*host, hostSays));
  EXPECT_FALSE(net::meetingSay(*host, "said twice"));
  for (const Clock::time_point until = Clock::now() + 5s;
       stranger.messages.empty() && Clock::now() < until;) {
    stranger.pump(20ms);
  }
  ASSERT_EQ(stranger.messages.size(), 1u) << "the host's offer";

  std::string written = code;
  written.erase(4, 1);  // as a player may write it: without the dash, in lower case
  for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  MeetingHandle joiner = start(broker_.point(), written, false);
  // Given before it heard the host: the joiner keeps it until then.
  ASSERT_TRUE(net::meetingSay(*joiner, joinerSays));
  const Heard joinerHeard = hearWithin(*joiner, 10s);
  ASSERT_EQ(joinerHeard.news, net::MeetNews::HEARD) << joinerHeard.problem;
  EXPECT_EQ(joinerHeard.description, hostSays);
  const Heard hostHeard = hearWithin(*host, 10s);
  ASSERT_EQ(hostHeard.news, net::MeetNews::HEARD) << hostHeard.problem;
  EXPECT_EQ(hostHeard.description, joinerSays);
  // Heard once; nothing more after that.
  EXPECT_EQ(hearWithin(*host, 50ms).news, net::MeetNews::NOTHING);

  // A second joiner under the same code comes too late: the host cleared its offer once it met.
  net::MeetOptions quick;
  quick.nobodyThereMs = 1500;
  MeetingHandle late = start(broker_.point(), code, false, quick);
  EXPECT_EQ(hearWithin(*late, 5s).news, net::MeetNews::NOBODY_THERE);
  late.reset();

  host.reset();
  joiner.reset();
  stranger.pump(200ms);
  // What went over the topic: the offer, the answer, the clearing; none of it readable.
  ASSERT_GE(stranger.messages.size(), 2u);
  for (const Stranger::Message& message : stranger.messages) {
    EXPECT_EQ(message.payload.find("192.0.2.7"), std::string::npos);
    EXPECT_EQ(message.payload.find("198.51.100.9"), std::string::npos);
    EXPECT_EQ(message.topic.find(code.substr(0, 4)), std::string::npos);
  }

  Stranger after(broker_.port());
  ASSERT_LT(after.subscribe(net::meetTopic(code)), 0x80);
  after.pump(500ms);
  for (const Stranger::Message& message : after.messages) {
    EXPECT_TRUE(message.payload.empty() && !message.retained)
        << "left on the broker: " << message.payload.size() << " bytes";
  }
  EXPECT_TRUE(after.messages.empty());
}

// A joiner under another code finds nobody, and the host hears nothing of it.
TEST_F(Meetings, AWrongCodeHearsNothing) {
  const std::string code = net::newMeetCode();
  std::string wrong = net::newMeetCode();
  MeetingHandle host = start(broker_.point(), code, true);
  ASSERT_TRUE(net::meetingSay(*host, "host"));
  net::MeetOptions quick;
  quick.nobodyThereMs = 1500;
  MeetingHandle joiner = start(broker_.point(), wrong, false, quick);
  ASSERT_TRUE(net::meetingSay(*joiner, "joiner"));
  const Heard heard = hearWithin(*joiner, 8s);
  EXPECT_EQ(heard.news, net::MeetNews::NOBODY_THERE);
  EXPECT_EQ(heard.problem, "no game waits under code " + wrong);
  EXPECT_EQ(hearWithin(*host, 100ms).news, net::MeetNews::NOTHING);
}

// On the host's topic, messages sealed with another code, changed on the way, said as the host
// or not sealed at all are ignored; the joiner's own words are heard.
TEST_F(Meetings, ForgeriesAreIgnored) {
  const std::string code = net::newMeetCode();
  const std::string topic = net::meetTopic(code);
  MeetingHandle host = start(broker_.point(), code, true);
  ASSERT_TRUE(net::meetingSay(*host, "host"));
  Stranger stranger(broker_.port());
  ASSERT_LT(stranger.subscribe(topic), 0x80);
  for (const Clock::time_point until = Clock::now() + 5s;
       stranger.messages.empty() && Clock::now() < until;) {
    stranger.pump(20ms);
  }
  ASSERT_FALSE(stranger.messages.empty()) << "the host's offer";

  std::string changed = net::sealMeetMessage(code, net::MeetRole::JOINER, "changed");
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
  const std::string forgeries[] = {
      net::sealMeetMessage(net::newMeetCode(), net::MeetRole::JOINER, "another code"),
      changed,
      net::sealMeetMessage(code, net::MeetRole::HOST, "as the host"),
      stranger.messages.front().payload,  // the host's own offer, sent back
      "joiner: 192.0.2.66:1 typ host",
      std::string(5000, 'x'),
  };
  for (const std::string& forgery : forgeries) stranger.publish(topic, forgery);
  EXPECT_EQ(hearWithin(*host, 500ms).news, net::MeetNews::NOTHING);

  stranger.publish(topic, net::sealMeetMessage(code, net::MeetRole::JOINER, "the joiner"));
  const Heard heard = hearWithin(*host, 5s);
  ASSERT_EQ(heard.news, net::MeetNews::HEARD);
  EXPECT_EQ(heard.description, "the joiner");
}

// The meeting point carries the game's topics and nothing else: a stranger who listens to
// everything hears sealed words under hashed topics, and cannot use it for anything of its own.
TEST_F(Meetings, TheBrokerCarriesTheGamesTopicsOnly) {
  Stranger stranger(broker_.port());
  ASSERT_LT(stranger.subscribe("#"), 0x80);
  const std::string code = net::newMeetCode();
  MeetingHandle host = start(broker_.point(), code, true);
  ASSERT_TRUE(net::meetingSay(*host, "host: 192.0.2.7:40000"));
  stranger.publish("elsewhere/topic", "hello", true);
  for (const Clock::time_point until = Clock::now() + 5s;
       stranger.messages.empty() && Clock::now() < until;) {
    stranger.pump(20ms);
  }
  stranger.pump(200ms);
  ASSERT_EQ(stranger.messages.size(), 1u);
  EXPECT_EQ(stranger.messages[0].topic, net::meetTopic(code));
  EXPECT_EQ(stranger.messages[0].payload.find("192.0.2.7"), std::string::npos);

  Stranger reader(broker_.port());
  reader.subscribe("elsewhere/topic");
  reader.pump(300ms);
  EXPECT_TRUE(reader.messages.empty());
}

// A broker that speaks TLS: the two meet through it when its certificate is trusted, and a side
// that does not trust it does not go on.
TEST(MeetingsOverTls, MeetWhenTheCertificateIsTrusted) {
  if (access(BROKER, X_OK) != 0) GTEST_SKIP() << BROKER << " is not there";
  if (!testsupport::missingTools({"openssl"}).empty()) GTEST_SKIP() << "needs openssl";
  Broker broker;
  ASSERT_TRUE(broker.start(true)) << broker.problem();
  const net::MeetPoint point{"localhost", broker.port(), true};
  net::MeetOptions trusting;
  trusting.trustFile = broker.trustFile();
  const std::string code = net::newMeetCode();
  MeetingHandle host = start(point, code, true, trusting);
  MeetingHandle joiner = start(point, code, false, trusting);
  ASSERT_TRUE(net::meetingSay(*host, "host"));
  ASSERT_TRUE(net::meetingSay(*joiner, "joiner"));
  const Heard joinerHeard = hearWithin(*joiner, 10s);
  EXPECT_EQ(joinerHeard.news, net::MeetNews::HEARD) << joinerHeard.problem;
  EXPECT_EQ(joinerHeard.description, "host");
  const Heard hostHeard = hearWithin(*host, 10s);
  EXPECT_EQ(hostHeard.news, net::MeetNews::HEARD) << hostHeard.problem;
  EXPECT_EQ(hostHeard.description, "joiner");

  // The system's authorities know nothing of the test's.
  MeetingHandle stranger = start(point, code, false);
  const Heard strangerHeard = hearWithin(*stranger, 8s);
  EXPECT_EQ(strangerHeard.news, net::MeetNews::FAILED);
  const std::string line =
      "cannot reach the meeting point localhost:" + std::to_string(broker.port()) + ": ";
  EXPECT_EQ(strangerHeard.problem.substr(0, line.size()), line) << strangerHeard.problem;
}

// A broker that is not there: FAILED within a few seconds, with the line the player sees.
TEST(MeetingsWithoutBroker, NoBrokerFailsWithTheLine) {
  const uint16_t port = freePort();
  MeetingHandle joiner = start({"127.0.0.1", port}, net::newMeetCode(), false);
  const Heard heard = hearWithin(*joiner, 8s);
  EXPECT_EQ(heard.news, net::MeetNews::FAILED);
  const std::string line =
      "cannot reach the meeting point 127.0.0.1:" + std::to_string(port) + ": ";
  EXPECT_EQ(heard.problem.substr(0, line.size()), line) << heard.problem;
  EXPECT_GT(heard.problem.size(), line.size());
}

// A broker that goes away in the middle of a meeting is said too.
TEST_F(Meetings, ABrokerThatGoesAwayIsSaid) {
  MeetingHandle host = start(broker_.point(), net::newMeetCode(), true);
  ASSERT_TRUE(net::meetingSay(*host, "host"));
  std::this_thread::sleep_for(500ms);
  broker_.stop();
  const Heard heard = hearWithin(*host, 8s);
  EXPECT_EQ(heard.news, net::MeetNews::FAILED);
  EXPECT_EQ(heard.problem.rfind("lost the meeting point 127.0.0.1:", 0), 0u) << heard.problem;
}

}  // namespace
