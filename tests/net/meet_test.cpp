// The meeting's parts that need no broker: codes as players write them, the meeting point's
// address, the sealing and the code's proof.
#include "net/meet/meet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/meet/seal.h"

namespace {

constexpr std::string_view CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

TEST(MeetCodes, NewOnesAreEightCrockfordCharactersAndDiffer) {
  std::set<std::string> seen;
  std::set<char> characters;
  for (int k = 0; k < 200; ++k) {
    const std::string code = net::newMeetCode();
    ASSERT_EQ(code.size(), 9u) << code;
    EXPECT_EQ(code[4], '-') << code;
    for (size_t at = 0; at < code.size(); ++at) {
      if (at == 4) continue;
      EXPECT_NE(CROCKFORD.find(code[at]), std::string_view::npos) << code;
      characters.insert(code[at]);
    }
    std::string read;
    EXPECT_TRUE(net::readMeetCode(code, read));
    EXPECT_EQ(read, code);
    seen.insert(code);
  }
  // 40 random bits: 200 codes never meet twice, and every character comes up.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(characters.size(), CROCKFORD.size());
}

TEST(MeetCodes, ReadAsPlayersWriteThem) {
  const struct {
    const char* text;
    const char* code;  // nullptr: not a code
  } cases[] = {
      {"KX7F-42QM", "KX7F-42QM"}, {"kx7f-42qm", "KX7F-42QM"},
      {"KX7F42QM", "KX7F-42QM"},  {" KX7F 42QM ", "KX7F-42QM"},
      {"OIL0-1234", "0110-1234"},  // O, I and L are read as the digits they look like
      {"oil0-1234", "0110-1234"}, {"KX-7F-42-QM", "KX7F-42QM"},
      {"KX7F-42Q", nullptr},    // seven characters
      {"KX7F-42QMA", nullptr},  // nine
      {"KX7F-42QU", nullptr},   // U is not Crockford's
      {"KX7F-42Q!", nullptr},     {"", nullptr},
      {"----", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string code = "untouched";
    const bool read = net::readMeetCode(c.text, code);
    EXPECT_EQ(read, c.code != nullptr);
    EXPECT_EQ(code, c.code != nullptr ? c.code : "untouched");
  }
}

TEST(MeetPoints, HostAndPort) {
  const struct {
    const char* text;
    bool good;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"meet.example", true, "meet.example", net::DEFAULT_MEET_PORT},
      {"meet.example:8883", true, "meet.example", 8883},
      {"127.0.0.1:1", true, "127.0.0.1", 1},
      {"::1", true, "::1", net::DEFAULT_MEET_PORT},
      {"[::1]", true, "::1", net::DEFAULT_MEET_PORT},
      {"[2001:db8::7]:1884", true, "2001:db8::7", 1884},
      {"", false, "", 0},
      {":1883", false, "", 0},
      {"meet.example:", false, "", 0},
      {"meet.example:0", false, "", 0},
      {"meet.example:65536", false, "", 0},
      {"meet.example:18x3", false, "", 0},
      {"[::1]1883", false, "", 0},
      {"[::1", false, "", 0},
      {"[]:1883", false, "", 0},
      {"user@meet.example", false, "", 0},
      {"meet example", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    net::MeetPoint point{"untouched", 7};
    EXPECT_EQ(net::readMeetPoint(c.text, point), c.good);
    if (c.good) {
      EXPECT_EQ(point.host, c.host);
      EXPECT_EQ(point.port, c.port);
      EXPECT_EQ(point.tls, c.port == net::MEET_TLS_PORT);
    } else {
      EXPECT_EQ(point.host, "untouched");
    }
  }
}

// One code's sealing, whichever way the code was written; another code's, another role's or a
// changed byte open nothing.
TEST(MeetSealing, OnlyTheCodeAndTheOtherRoleOpen) {
  const std::string code = "KX7F-42QM";
  const std::string other = "KX7F-42QN";
  const std::string description = "candidates: 192.0.2.7:40000 198.51.100.2:3478";
  const std::string message = net::sealMeetMessage(code, net::MeetRole::HOST, description);
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message.find("192.0.2.7"), std::string::npos);

  std::string opened;
  EXPECT_TRUE(net::openMeetMessage("kx7f42qm", net::MeetRole::HOST, message, opened));
  EXPECT_EQ(opened, description);
  EXPECT_FALSE(net::openMeetMessage(code, net::MeetRole::JOINER, message, opened));
  EXPECT_FALSE(net::openMeetMessage(other, net::MeetRole::HOST, message, opened));
  for (size_t at : {size_t{0}, size_t{30}, message.size() - 1}) {
    std::string changed = message;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_FALSE(net::openMeetMessage(code, net::MeetRole::HOST, changed, opened)) << at;
  }
  EXPECT_FALSE(net::openMeetMessage(code, net::MeetRole::HOST, message.substr(0, 40), opened));
  EXPECT_FALSE(net::openMeetMessage(code, net::MeetRole::HOST, "", opened));

  // A fresh nonce each time: the same words never look the same twice.
  EXPECT_NE(net::sealMeetMessage(code, net::MeetRole::HOST, description), message);

  // The topic is the code's alone, hides it, and is the same however the code was written.
  const std::string topic = net::meetTopic(code);
  EXPECT_EQ(topic.rfind("oklopnik/1/", 0), 0u);
  EXPECT_EQ(topic.size(), std::string("oklopnik/1/").size() + 32);
  EXPECT_EQ(net::meetTopic("kx7f42qm"), topic);
  EXPECT_NE(net::meetTopic(other), topic);
  EXPECT_EQ(topic.find("KX7F"), std::string::npos);
}

TEST(MeetSealing, ProofsDependOnTheCodeAndTheNonce) {
  const uint8_t nonce[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t otherNonce[] = {1, 2, 3, 4, 5, 6, 7, 9};
  const auto proof = net::codeProof("KX7F-42QM", nonce);
  EXPECT_EQ(net::codeProof("kx7f42qm", nonce), proof);
  EXPECT_NE(net::codeProof("KX7F-42QN", nonce), proof);
  EXPECT_NE(net::codeProof("KX7F-42QM", otherNonce), proof);
  EXPECT_NE(proof, (std::array<uint8_t, 16>{}));
}

TEST(MeetSealing, StartRefusesWhatIsNoCode) {
  std::string error;
  EXPECT_EQ(net::startMeeting({"127.0.0.1", 1883}, "KX7F", true, error), nullptr);
  EXPECT_EQ(error, "not a code: KX7F");
  EXPECT_EQ(net::startMeeting({"", 1883}, "KX7F-42QM", false, error), nullptr);
  EXPECT_FALSE(error.empty());
  net::stopMeeting(nullptr);
}

}  // namespace
