#include "net/meet/meet.h"

#include "net/meet/seal.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Crockford's base32: no I, L, O or U, so nothing a player reads can be taken for another.
constexpr char CODE_ALPHABET[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t CODE_CHARACTERS = 8;
constexpr size_t CODE_BYTES = 5;

// The topics of this program's meetings, and of this way of sealing them.
constexpr std::string_view TOPIC_PREFIX = "oklopnik/1/";
// Fixed for the program: the code alone makes the keys, on both machines alike.
constexpr std::string_view SALT_SOURCE = "oklopnik meeting salt, version 1";

// Argon2id at libsodium's interactive limits costs about a tenth of a second and 64 MiB here: a
// player waits for it once, while one who guesses codes against a topic or a sealed description
// pays it for every guess of 2^40.
constexpr unsigned long long PWHASH_OPS = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t PWHASH_MEMORY = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// What is sealed: a version, who says it, then the description.
constexpr uint8_t SEALED_VERSION = 1;

constexpr int KEEPALIVE_SECONDS = 30;
constexpr int LOOP_WAIT_MS = 20;
constexpr int CLEARING_WAIT_MS = 1000;  // for the broker's word that the offer is gone
constexpr int QOS = 1;

bool sodiumReady() {
  // Safe to call from any thread, as often as one likes.
  return sodium_init() >= 0;
}

// The keys that one code makes.
struct CodeKeys {
  std::array<uint8_t, crypto_secretbox_KEYBYTES> seal{};
  std::array<uint8_t, crypto_generichash_KEYBYTES> proof{};
  std::string topic;
};

bool deriveKeys(const std::string& code, CodeKeys& keys) {
  std::array<uint8_t, crypto_pwhash_SALTBYTES> salt{};
  crypto_generichash(salt.data(), salt.size(), reinterpret_cast<const uint8_t*>(SALT_SOURCE.data()),
                     SALT_SOURCE.size(), nullptr, 0);
  std::array<uint8_t, crypto_generichash_KEYBYTES> master{};
  if (crypto_pwhash(master.data(), master.size(), code.data(), code.size(), salt.data(), PWHASH_OPS,
                    PWHASH_MEMORY, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return false;  // out of memory
  }
  const auto sub = [&](std::string_view purpose, uint8_t* out, size_t size) {
    crypto_generichash(out, size, reinterpret_cast<const uint8_t*>(purpose.data()), purpose.size(),
                       master.data(), master.size());
  };
  sub("seal", keys.seal.data(), keys.seal.size());
  sub("proof", keys.proof.data(), keys.proof.size());
  // The topic comes from the slow key as well: one who reads topics on the broker learns the code
  // no quicker than by opening descriptions.
  std::array<uint8_t, 16> topic{};
  sub("topic " + code, topic.data(), topic.size());
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, topic.data(), topic.size());
  keys.topic = std::string(TOPIC_PREFIX) + hex;
  sodium_memzero(master.data(), master.size());
  return true;
}

// The last few codes' keys: a meeting and the hello after it ask for the same code's.
struct KeyCache {
  std::mutex mutex;
  std::vector<std::pair<std::string, CodeKeys>> entries;  // the newest last
};
constexpr size_t KEYS_KEPT = 4;

KeyCache& keyCache() {
  static KeyCache cache;
  return cache;
}

bool keysOf(const std::string& code, CodeKeys& keys) {
  KeyCache& cache = keyCache();
  {
    std::lock_guard hold(cache.mutex);
    for (const auto& [known, its] : cache.entries) {
      if (known == code) {
        keys = its;
        return true;
      }
    }
  }
  if (!sodiumReady() || !deriveKeys(code, keys)) return false;
  std::lock_guard hold(cache.mutex);
  if (cache.entries.size() >= KEYS_KEPT) cache.entries.erase(cache.entries.begin());
  cache.entries.emplace_back(code, keys);
  return true;
}

// The code's characters without the dash: what the keys are made of.
std::string bareCode(const std::string& code) {
  std::string bare;
  for (const char c : code) {
    if (c != '-') bare += c;
  }
  return bare;
}

std::string sealed(const CodeKeys& keys, MeetRole role, const std::string& description) {
  std::vector<uint8_t> plain;
  plain.reserve(2 + description.size());
  plain.push_back(SEALED_VERSION);
  plain.push_back(static_cast<uint8_t>(role));
  plain.insert(plain.end(), description.begin(), description.end());
  std::string message(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  uint8_t* out = reinterpret_cast<uint8_t*>(message.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), out,
                        keys.seal.data());
  return message;
}

// The description in a message that this code sealed and the given role said; false for anything
// else, which is then ignored: what cannot be opened tells nothing and changes nothing.
bool opened(const CodeKeys& keys, MeetRole role, const uint8_t* message, size_t size,
            std::string& description) {
  constexpr size_t OVERHEAD = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (size < OVERHEAD + 2 || size > OVERHEAD + 2 + MEET_DESCRIPTION_LIMIT) return false;
  std::vector<uint8_t> plain(size - OVERHEAD);
  if (crypto_secretbox_open_easy(plain.data(), message + crypto_secretbox_NONCEBYTES,
                                 size - crypto_secretbox_NONCEBYTES, message,
                                 keys.seal.data()) != 0) {
    return false;
  }
  if (plain[0] != SEALED_VERSION || plain[1] != static_cast<uint8_t>(role)) return false;
  description.assign(plain.begin() + 2, plain.end());
  return true;
}

// What a code's keys are made of: its 8 characters as readMeetCode reads them, whichever way it
// was written; anything else as it is.
std::string codeKeyText(const std::string& code) {
  std::string canonical;
  return readMeetCode(code, canonical) ? bareCode(canonical) : code;
}

std::string withBrackets(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool readPort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// What the meeting's thread and the program's share, under the mutex.
struct MeetShared {
  std::string toSay;
  bool sayGiven = false;
  std::string heard;
  bool heardReady = false;
  bool heardTaken = false;
  MeetNews end = MeetNews::NOTHING;  // NOBODY_THERE or FAILED, once
  std::string problem;
};

struct Meeting {
  MeetPoint point;
  std::string code;  // bare
  bool host = false;
  MeetOptions options;
  Clock::time_point started;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  MeetShared shared;
  std::thread thread;
};

namespace {

// The MQTT client of one meeting: lives on the meeting's thread alone, callbacks included.
struct Client {
  explicit Client(Meeting& of) : meeting(of) {}

  Meeting& meeting;
  CodeKeys keys;
  mosquitto* mosq = nullptr;
  int protocol = MQTT_PROTOCOL_V5;
  bool refusedV5 = false;
  bool connected = false;
  bool everConnected = false;
  bool subscribeDue = false;
  bool subscribed = false;
  Clock::time_point reachBy;
  std::string ours;  // this side's description, once given
  bool haveDescription = false;
  bool said = false;
  int saidMid = -1;
  bool saidTaken = false;  // the broker acknowledged it
  bool heard = false;
  bool gaveUp = false;     // NOBODY_THERE told
  bool offerLeft = false;  // a retained offer of ours may be on the broker
  int clearMid = -1;
  bool clearTaken = false;
  Clock::time_point offeredAt;
  std::string failure;

  MeetRole ownRole() const { return meeting.host ? MeetRole::HOST : MeetRole::JOINER; }
  MeetRole otherRole() const { return meeting.host ? MeetRole::JOINER : MeetRole::HOST; }
  std::string pointName() const {
    return withBrackets(meeting.point.host) + ":" + std::to_string(meeting.point.port);
  }
  std::string cannotReach(const std::string& why) const {
    return "cannot reach the meeting point " + pointName() + ": " + why;
  }
  std::string lost(const std::string& why) const {
    return "lost the meeting point " + pointName() + ": " + why;
  }

  // The library's words for an error, as the end of a line of ours.
  static std::string describe(int rc) {
    std::string words = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    if (!words.empty() && words.back() == '.') words.pop_back();
    return words;
  }

  // The meeting has done its part once this side heard the other and the other can hear it.
  bool done() const { return heard && (meeting.host || saidTaken); }

  void fail(const std::string& problem) {
    if (failure.empty()) failure = problem;
  }

  int publish(const std::string& payload, bool retain, int* mid) {
    mosquitto_property* properties = nullptr;
    if (protocol == MQTT_PROTOCOL_V5 && !payload.empty()) {
      mosquitto_property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL,
                                   static_cast<uint32_t>(meeting.options.expirySeconds));
    }
    const int rc =
        mosquitto_publish_v5(mosq, mid, keys.topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), QOS, retain, properties);
    mosquitto_property_free_all(&properties);
    return rc;
  }

  void clearOffer() {
    if (!offerLeft || clearMid >= 0) return;
    const int rc = publish("", true, &clearMid);
    if (rc != MOSQ_ERR_SUCCESS) clearMid = -1;
  }

  // ---- Callbacks, all on this thread, within mosquitto_loop. They only take note: the library
  // holds locks of its own around them, and what is sent goes out from the loop's steps below.

  void connectAnswered(int rc) {
    if (rc == 0) {
      connected = everConnected = true;
      subscribeDue = true;
      return;
    }
    // A broker that speaks no MQTT v5 says so in v3's words (1) or v5's.
    if (protocol == MQTT_PROTOCOL_V5 && (rc == 1 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION)) {
      refusedV5 = true;
      return;
    }
    const char* why =
        protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc);
    fail(cannotReach(std::string("refused: ") + why));
  }

  void subscribeAnswered(int count, const int* granted) {
    if (count < 1 || granted[0] >= 0x80) {
      fail(cannotReach("it refuses the game's topics"));
      return;
    }
    subscribed = true;
  }

  void messageCame(const mosquitto_message& message) {
    // A host heard after the joiner gave up comes too late: NOBODY_THERE was its last word.
    if (heard || gaveUp || message.payloadlen <= 0) return;
    std::string description;
    if (!opened(keys, otherRole(), static_cast<const uint8_t*>(message.payload),
                static_cast<size_t>(message.payloadlen), description)) {
      return;
    }
    heard = true;
    {
      std::lock_guard hold(meeting.mutex);
      meeting.shared.heard = std::move(description);
      meeting.shared.heardReady = true;
    }
  }

  void publishAnswered(int mid, int reason) {
    if (mid == clearMid) clearTaken = true;
    if (mid == saidMid) {
      if (reason >= 0x80) {
        fail(lost(std::string("it refused this side's description: ") +
                  mosquitto_reason_string(reason)));
      } else {
        saidTaken = true;
      }
    }
  }

  void disconnected(int rc) {
    connected = false;
    subscribed = false;
    if (meeting.stopping || refusedV5) return;
    if (everConnected) {
      fail(lost(describe(rc)));
    } else {
      fail(cannotReach(describe(rc)));
    }
  }

  // ---- The thread's own steps.

  // A meeting point that speaks TLS is checked against the system's certificate authorities, or
  // the options' own.
  bool useTls() {
    if (!meeting.point.tls) return true;
    const MeetOptions& options = meeting.options;
    int rc = MOSQ_ERR_SUCCESS;
    if (options.trustFile.empty()) {
      rc = mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      rc = mosquitto_tls_set(mosq, options.trustFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) fail(cannotReach(describe(rc)));
    return rc == MOSQ_ERR_SUCCESS;
  }

  bool connect() {
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, protocol);
    // A meeting is a few small messages each way, each waited for: Nagle's algorithm would hold
    // every one of them for the other end's delayed acknowledgement.
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    int rc = MOSQ_ERR_SUCCESS;
    {
      // The library sets up OpenSSL on a TLS connection's first start, unguarded: two meetings
      // of one process (a test's two sides) must not start theirs at once.
      static std::mutex tlsStart;
      std::unique_lock hold(tlsStart, std::defer_lock);
      if (meeting.point.tls) hold.lock();
      rc = mosquitto_connect_async(mosq, meeting.point.host.c_str(), meeting.point.port,
                                   KEEPALIVE_SECONDS);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      fail(cannotReach(describe(rc)));
      return false;
    }
    reachBy = Clock::now() + std::chrono::milliseconds(meeting.options.reachMs);
    return true;
  }

  void subscribe() {
    if (!subscribeDue) return;
    subscribeDue = false;
    // In v5 the broker does not send this side's own messages back.
    const int noLocal = protocol == MQTT_PROTOCOL_V5 ? MQTT_SUB_OPT_NO_LOCAL : 0;
    const int rc = mosquitto_subscribe_v5(mosq, nullptr, keys.topic.c_str(), QOS, noLocal, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) fail(cannotReach(describe(rc)));
  }

  void say() {
    if (!haveDescription) {
      std::lock_guard hold(meeting.mutex);
      if (meeting.shared.sayGiven) {
        ours = meeting.shared.toSay;
        haveDescription = true;
      }
    }
    if (!haveDescription || !subscribed) return;
    const Clock::time_point now = Clock::now();
    if (meeting.host) {
      if (heard) return;
      // The offer waits on the broker for joiners to come; renewed before it expires.
      const auto renewal = std::chrono::seconds(meeting.options.expirySeconds) * 3 / 4;
      if (said && now - offeredAt < renewal) return;
      const int rc = publish(sealed(keys, ownRole(), ours), true, &saidMid);
      if (rc != MOSQ_ERR_SUCCESS) {
        fail(lost(describe(rc)));
        return;
      }
      said = offerLeft = true;
      offeredAt = now;
    } else if (heard && !said) {
      const int rc = publish(sealed(keys, ownRole(), ours), false, &saidMid);
      if (rc != MOSQ_ERR_SUCCESS) {
        fail(lost(describe(rc)));
        return;
      }
      said = true;
    }
  }

  void tell(MeetNews news, const std::string& problem) {
    std::lock_guard hold(meeting.mutex);
    if (meeting.shared.end != MeetNews::NOTHING) return;
    meeting.shared.end = news;
    meeting.shared.problem = problem;
  }

  void run() {
    if (!keysOf(meeting.code, keys)) {
      tell(MeetNews::FAILED, "no memory for the code's key");
      return;
    }
    mosq = mosquitto_new(nullptr, true, this);
    if (mosq == nullptr) {
      tell(MeetNews::FAILED, cannotReach(describe(MOSQ_ERR_ERRNO)));
      return;
    }
    mosquitto_connect_v5_callback_set(
        mosq, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
          static_cast<Client*>(self)->connectAnswered(rc);
        });
    mosquitto_subscribe_v5_callback_set(mosq, [](mosquitto*, void* self, int, int count,
                                                 const int* granted, const mosquitto_property*) {
      static_cast<Client*>(self)->subscribeAnswered(count, granted);
    });
    mosquitto_message_v5_callback_set(
        mosq, [](mosquitto*, void* self, const mosquitto_message* message,
                 const mosquitto_property*) { static_cast<Client*>(self)->messageCame(*message); });
    mosquitto_publish_v5_callback_set(
        mosq, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
          static_cast<Client*>(self)->publishAnswered(mid, reason);
        });
    mosquitto_disconnect_v5_callback_set(
        mosq, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
          static_cast<Client*>(self)->disconnected(rc);
        });
    if (useTls() && connect()) {
      while (!meeting.stopping.load()) {
        const int rc = mosquitto_loop(mosq, LOOP_WAIT_MS, 1);
        if (refusedV5) {
          // Once more in v3.1.1: no expiry then, and the clearing alone keeps the broker clean.
          refusedV5 = false;
          protocol = MQTT_PROTOCOL_V311;
          mosquitto_disconnect(mosq);
          if (!connect()) break;
          continue;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
          fail(everConnected ? lost(describe(rc)) : cannotReach(describe(rc)));
        }
        if (!everConnected && Clock::now() > reachBy) {
          fail(
              cannotReach("no answer in " + std::to_string(meeting.options.reachMs / 1000) + " s"));
        }
        if (!failure.empty()) break;
        subscribe();
        say();
        // Met: a later joiner under this code finds nothing.
        if (meeting.host && heard) clearOffer();
        if (!meeting.host && !heard && !gaveUp &&
            Clock::now() - meeting.started >
                std::chrono::milliseconds(meeting.options.nobodyThereMs)) {
          tell(MeetNews::NOBODY_THERE, "no game waits under code " + meeting.code.substr(0, 4) +
                                           "-" + meeting.code.substr(4));
          gaveUp = true;
        }
      }
    }
    if (!failure.empty() && !done()) tell(MeetNews::FAILED, failure);
    finish();
  }

  // Nothing of ours stays on the broker: the offer is cleared and the broker's word waited for.
  void finish() {
    if (connected) {
      clearOffer();
      const Clock::time_point until = Clock::now() + std::chrono::milliseconds(CLEARING_WAIT_MS);
      while (clearMid >= 0 && !clearTaken && connected && Clock::now() < until) {
        if (mosquitto_loop(mosq, LOOP_WAIT_MS, 1) != MOSQ_ERR_SUCCESS) break;
      }
      mosquitto_disconnect(mosq);
    }
    mosquitto_destroy(mosq);
    mosq = nullptr;
  }
};

void libraryStarts() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

std::string newMeetCode() {
  std::array<uint8_t, CODE_BYTES> bytes{};
  if (!sodiumReady()) return "";
  randombytes_buf(bytes.data(), bytes.size());
  uint64_t bits = 0;
  for (const uint8_t byte : bytes) bits = bits << 8 | byte;
  std::string code;
  for (size_t k = 0; k < CODE_CHARACTERS; ++k) {
    if (k == CODE_CHARACTERS / 2) code += '-';
    code += CODE_ALPHABET[(bits >> (5 * (CODE_CHARACTERS - 1 - k))) & 31];
  }
  return code;
}

bool readMeetCode(std::string_view text, std::string& code) {
  std::string bare;
  for (char c : text) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (std::strchr(CODE_ALPHABET, c) == nullptr || c == '\0') return false;
    bare += c;
    if (bare.size() > CODE_CHARACTERS) return false;
  }
  if (bare.size() != CODE_CHARACTERS) return false;
  code = bare.substr(0, 4) + "-" + bare.substr(4);
  return true;
}

bool readMeetPoint(std::string_view text, MeetPoint& point) {
  MeetPoint read;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    read.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
      read.host = std::string(text);  // an IPv6 address alone
    } else {
      read.host = std::string(text.substr(0, colon));
      if (colon != std::string_view::npos) {
        port = text.substr(colon + 1);
        if (port.empty()) return false;
      }
    }
  }
  if (read.host.empty()) return false;
  for (const char c : read.host) {
    if (c <= ' ' || c > '~' || c == '[' || c == ']' || c == '/' || c == '@') return false;
  }
  if (!port.empty() && !readPort(port, read.port)) return false;
  read.tls = read.port == MEET_TLS_PORT;
  point = read;
  return true;
}

Meeting* startMeeting(const MeetPoint& point, const std::string& code, bool host,
                      std::string& error, const MeetOptions& options) {
  std::string canonical;
  if (!readMeetCode(code, canonical)) {
    error = "not a code: " + code;
    return nullptr;
  }
  if (point.host.empty()) {
    error = "no meeting point";
    return nullptr;
  }
  if (!sodiumReady()) {
    error = "the sealing library does not start";
    return nullptr;
  }
  libraryStarts();
  auto* meeting = new Meeting;
  meeting->point = point;
  meeting->code = bareCode(canonical);
  meeting->host = host;
  meeting->options = options;
  meeting->started = Clock::now();
  meeting->thread = std::thread([meeting] {
    Client client(*meeting);
    client.run();
  });
  return meeting;
}

void stopMeeting(Meeting* meeting) {
  if (meeting == nullptr) return;
  meeting->stopping.store(true);
  meeting->thread.join();
  delete meeting;
}

bool meetingSay(Meeting& meeting, const std::string& description) {
  if (description.size() > MEET_DESCRIPTION_LIMIT) return false;
  std::lock_guard hold(meeting.mutex);
  if (meeting.shared.sayGiven) return false;
  meeting.shared.toSay = description;
  meeting.shared.sayGiven = true;
  return true;
}

MeetNews meetingHear(Meeting& meeting, std::string& description, std::string& problem) {
  std::lock_guard hold(meeting.mutex);
  MeetShared& shared = meeting.shared;
  if (shared.heardReady && !shared.heardTaken) {
    shared.heardTaken = true;
    description = shared.heard;
    return MeetNews::HEARD;
  }
  if (shared.end != MeetNews::NOTHING) problem = shared.problem;
  return shared.end;
}

std::array<uint8_t, 16> codeProof(const std::string& code, std::span<const uint8_t> nonce) {
  std::array<uint8_t, 16> proof{};
  CodeKeys keys;
  if (!keysOf(codeKeyText(code), keys)) {
    // Random, so that two sides that both failed never agree.
    randombytes_buf(proof.data(), proof.size());
    return proof;
  }
  crypto_generichash(proof.data(), proof.size(), nonce.data(), nonce.size(), keys.proof.data(),
                     keys.proof.size());
  return proof;
}

std::string meetTopic(const std::string& code) {
  CodeKeys keys;
  return keysOf(codeKeyText(code), keys) ? keys.topic : "";
}

std::string sealMeetMessage(const std::string& code, MeetRole role,
                            const std::string& description) {
  CodeKeys keys;
  return keysOf(codeKeyText(code), keys) ? sealed(keys, role, description) : "";
}

bool openMeetMessage(const std::string& code, MeetRole role, std::string_view message,
                     std::string& description) {
  CodeKeys keys;
  return keysOf(codeKeyText(code), keys) &&
         opened(keys, role, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                description);
}

}  // namespace net
