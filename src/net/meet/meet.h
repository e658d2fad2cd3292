// The meeting: how two games that share a short code find each other's descriptions through an
// MQTT broker that neither trusts. Everything said there is sealed with a key that only the code
// gives (libsodium), under a topic that the code gives as well; the broker sees neither the code
// nor anything it could read or forge.
//
// A meeting runs on a thread of its own (its MQTT client's): nothing here blocks the caller on the
// network. startMeeting returns at once, stopMeeting waits a moment for the broker to take the
// clearing of what this side left there.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace net {

// A code: 8 characters of Crockford base32 (40 random bits) shown as "KX7F-42QM"; read
// case-insensitively, with or without the dash, O as 0, I and L as 1.
std::string newMeetCode();
bool readMeetCode(std::string_view text, std::string& code);  // false: not a code

// The broker's port when none is given: MQTT's own. On MQTT's TLS port the broker is spoken to
// over TLS, its certificate checked against the system's authorities.
inline constexpr uint16_t DEFAULT_MEET_PORT = 1883;
inline constexpr uint16_t MEET_TLS_PORT = 8883;
struct MeetPoint {
  std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
  uint16_t port = DEFAULT_MEET_PORT;
  bool tls = false;  // readMeetPoint: on MEET_TLS_PORT
};
bool readMeetPoint(std::string_view text, MeetPoint& point);  // HOST[:PORT], [v6]:PORT

// The longest description a side may say.
inline constexpr size_t MEET_DESCRIPTION_LIMIT = 4000;

// How long a meeting waits for what, and whom it trusts; the defaults are the game's, a test may
// shorten the waits and trust a certificate authority of its own.
struct MeetOptions {
  int nobodyThereMs = 10000;  // a joiner that hears no host under its code in this long gives up
  int reachMs = 5000;         // the broker's answer to the connection
  int expirySeconds = 120;    // what is left on the broker lives no longer than this (MQTT v5)
  std::string trustFile;      // PEM certificates for TLS in place of the system's; "" for those
};

struct Meeting;  // opaque
// host: publishes under the code and waits for a joiner; joiner: reads the host's. Returns null
// with error set only for what is known at once (not a code, no host); a broker that cannot be
// reached comes later as FAILED from meetingHear ("cannot reach the meeting point HOST: ...").
Meeting* startMeeting(const MeetPoint& point, const std::string& code, bool host,
                      std::string& error, const MeetOptions& options = {});
void stopMeeting(Meeting* meeting);  // clears what it left on the broker; null is fine
// This side's description (e.g. iceLocalDescription), sealed with the code's key. Said once: the
// host's as soon as the broker has taken the subscription, the joiner's once it heard the host.
// False when it is too long or was said already.
bool meetingSay(Meeting& meeting, const std::string& description);
// Non-blocking. HEARD (once): description holds the other's, unsealed and checked. NOBODY_THERE
// (joiner only) and FAILED are final; problem says why in one line.
enum class MeetNews { NOTHING, HEARD, NOBODY_THERE, FAILED };
MeetNews meetingHear(Meeting& meeting, std::string& description, std::string& problem);

// For the game's hello: proof that a player knows the code, without showing it. The first call
// for a code derives its key (as long as a meeting's start); later ones for the same code are
// quick.
std::array<uint8_t, 16> codeProof(const std::string& code, std::span<const uint8_t> nonce);

}  // namespace net
