#include "net/ice/ice.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <netdb.h>
#include <netinet/in.h>
#include <nice/agent.h>
#include <nice/debug.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// How long gathering may take before the description goes out with the candidates found so far:
// a STUN or TURN server that does not answer would otherwise hold the player for libnice's whole
// series of retransmissions.
constexpr guint GATHER_LIMIT_MS = 5000;
// How long the checks may run without a working pair before the link gives up. ICE tries the
// relay's pairs alongside the others, so a pair that works at all works well within this.
constexpr guint CHECK_LIMIT_MS = 15000;
constexpr size_t DESCRIPTION_LIMIT = 4000;
constexpr const char* DESCRIPTION_MAGIC = "ice1";

// libnice and GLib write their warnings to stderr, and libnice its debug lines when an
// environment variable asks. The game's stderr is its players' to read, so nothing of theirs goes
// there; what matters reaches the player as the status's problem line.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void silenceLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    nice_debug_disable(TRUE);
    const auto levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* domain :
         {"libnice", "libnice-stun", "libnice-socket", "libnice-verbose", "libnice-pseudotcp",
          "libnice-pseudotcp-verbose", "GLib", "GLib-GIO", "GLib-GObject", "GLib-Net"}) {
      g_log_set_handler(domain, levels, quietLog, nullptr);
    }
  });
}

std::string addressText(const NiceAddress& address) {
  std::array<gchar, NICE_ADDRESS_STRING_LEN> ip{};
  nice_address_to_string(&address, ip.data());
  // Appended piece by piece: GCC 12's optimiser takes "[" + string for an overlapping copy.
  const bool v6 = nice_address_ip_version(&address) == 6;
  std::string text;
  if (v6) text.push_back('[');
  text.append(ip.data());
  if (v6) text.push_back(']');
  text.push_back(':');
  text.append(std::to_string(nice_address_get_port(&address)));
  return text;
}

// A server's name as an address libnice takes (it resolves nothing itself); "" when the name has
// none.
std::string resolveHost(const std::string& host, std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int failed = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (failed != 0 || found == nullptr) {
    problem = gai_strerror(failed);
    return "";
  }
  std::string ip;
  // IPv4 first: it is what a home's NAT and most relays serve.
  for (int family : {AF_INET, AF_INET6}) {
    for (const addrinfo* entry = found; entry != nullptr && ip.empty(); entry = entry->ai_next) {
      if (entry->ai_family != family) continue;
      std::array<char, INET6_ADDRSTRLEN> text{};
      const void* raw =
          family == AF_INET
              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr)
              : static_cast<const void*>(
                    &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr);
      if (inet_ntop(family, raw, text.data(), text.size()) != nullptr) ip = text.data();
    }
  }
  freeaddrinfo(found);
  if (ip.empty()) problem = "no address";
  return ip;
}

std::vector<std::string> splitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// ICE's ufrag and password characters (RFC 5245: ALPHA, DIGIT, "+", "/").
bool iceChars(const std::string& text) {
  return !text.empty() && text.size() <= 256 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  });
}

bool numberIn(const std::string& text, unsigned long lowest, unsigned long highest) {
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const unsigned long value = std::stoul(text);
  return value >= lowest && value <= highest;
}

// One candidate as the description carries it: libnice's SDP attribute without its
// "a=candidate:", "FOUNDATION COMPONENT TRANSPORT PRIORITY ADDRESS PORT typ TYPE [raddr A rport
// P]". Checked here, in the program's thread, so that a description that cannot be read is refused
// there and then; libnice reads it again in the link's thread.
bool readableCandidate(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() < 8 || words.size() > 16) return false;
  NiceAddress address;
  nice_address_init(&address);
  const bool typeKnown =
      words[7] == "host" || words[7] == "srflx" || words[7] == "prflx" || words[7] == "relay";
  return words[0].size() <= 32 && words[1] == "1" &&
         g_ascii_strcasecmp(words[2].c_str(), "UDP") == 0 && numberIn(words[3], 0, 0xffffffffUL) &&
         nice_address_set_from_string(&address, words[4].c_str()) == TRUE &&
         numberIn(words[5], 1, 65535) && words[6] == "typ" && typeKnown;
}

struct RemoteDescription {
  std::string ufrag;
  std::string password;
  std::vector<std::string> candidates;
};

std::optional<RemoteDescription> readDescription(const std::string& text) {
  if (text.size() > DESCRIPTION_LIMIT || !printable(text)) return std::nullopt;
  const std::vector<std::string> parts = splitText(text, ';');
  if (parts.size() < 3 || parts[0] != DESCRIPTION_MAGIC || !iceChars(parts[1]) ||
      !iceChars(parts[2])) {
    return std::nullopt;
  }
  RemoteDescription description{parts[1], parts[2], {}};
  for (size_t i = 3; i < parts.size(); ++i) {
    if (!readableCandidate(parts[i])) return std::nullopt;
    description.candidates.push_back(parts[i]);
  }
  return description;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// GLib, GObject, GIO and libnice are not built with the thread sanitizer, and they guard their own
// shared tables with futexes it cannot see: two links' threads registering and emitting the same
// signals look like races to it. What those libraries do through its interceptors is left out;
// everything of ours, including what our callbacks do on the links' threads, is still checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgio-2.0.so\n"
         "called_from_lib:libnice.so\n";
}
#endif

struct IceLink {
  IceServers servers;
  bool controlling = false;
  std::vector<std::string> hostAddresses;

  // The loopback socket that stands for the other machine; made before the thread starts and
  // closed after it ends.
  int bridge = -1;
  uint16_t bridgePort = 0;
  // Where what comes across goes: 127.0.0.1:deliverPort once the host has named it.
  std::atomic<uint16_t> deliverPort{0};

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  // The link's thread alone touches these.
  NiceAgent* agent = nullptr;
  guint stream = 0;
  GSource* bridgeSource = nullptr;
  GSource* gatherTimer = nullptr;
  GSource* checkTimer = nullptr;
  bool gathered = false;
  bool remoteSet = false;
  bool selected = false;
  bool hasRelayCandidate = false;
  bool hasReflexiveCandidate = false;
  std::optional<sockaddr_in> enet;  // the joiner's ENet, as its first datagram came from it
  NiceComponentState componentState = NICE_COMPONENT_STATE_DISCONNECTED;

  // Shared between the threads.
  mutable std::mutex mutex;
  IceStatus status;
  std::string localDescription;
  std::optional<RemoteDescription> pendingRemote;
};

namespace {

void setStatus(IceLink& link, IceStatus::Kind kind) {
  std::lock_guard lock(link.mutex);
  if (link.status.kind == IceStatus::FAILED) return;
  link.status.kind = kind;
}

void fail(IceLink& link, const std::string& problem) {
  std::lock_guard lock(link.mutex);
  if (link.status.kind == IceStatus::FAILED) return;
  link.status.kind = IceStatus::FAILED;
  link.status.problem = problem;
}

// What the servers did not give, for a problem line: the part a player can mend.
std::string serverNotes(const IceLink& link) {
  std::string notes;
  if (!link.servers.turnHost.empty() && !link.hasRelayCandidate) {
    notes += "; the relay at " + link.servers.turnHost + ":" +
             std::to_string(link.servers.turnPort) +
             " gave this side no address (wrong user or password, or it does not answer)";
  }
  if (link.servers.turnHost.empty()) notes += "; no relay is configured";
  if (!link.servers.stunHost.empty() && !link.hasReflexiveCandidate &&
      link.servers.turnHost.empty()) {
    notes += "; the STUN server at " + link.servers.stunHost + ":" +
             std::to_string(link.servers.stunPort) + " did not answer";
  }
  return notes;
}

// This side's candidates as one line: the relay's first, then the public ones, then the local
// ones, as many as the length allows, so that a machine with many interfaces still hands over
// the candidates that cross the most NATs.
void describeLocal(IceLink& link) {
  gchar* ufrag = nullptr;
  gchar* password = nullptr;
  if (nice_agent_get_local_credentials(link.agent, link.stream, &ufrag, &password) != TRUE) {
    fail(link, "the ICE agent has no credentials");
    return;
  }
  std::string text = std::string(DESCRIPTION_MAGIC) + ";" + ufrag + ";" + password;
  g_free(ufrag);
  g_free(password);
  GSList* candidates = nice_agent_get_local_candidates(link.agent, link.stream, 1);
  for (NiceCandidateType type : {NICE_CANDIDATE_TYPE_RELAYED, NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE,
                                 NICE_CANDIDATE_TYPE_PEER_REFLEXIVE, NICE_CANDIDATE_TYPE_HOST}) {
    for (GSList* item = candidates; item != nullptr; item = item->next) {
      auto* candidate = static_cast<NiceCandidate*>(item->data);
      if (candidate->type != type || candidate->transport != NICE_CANDIDATE_TRANSPORT_UDP) continue;
      if (type == NICE_CANDIDATE_TYPE_RELAYED) link.hasRelayCandidate = true;
      if (type == NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE) link.hasReflexiveCandidate = true;
      gchar* line = nice_agent_generate_local_candidate_sdp(link.agent, candidate);
      std::string entry = line != nullptr ? line : "";
      g_free(line);
      const std::string prefix = "a=candidate:";
      if (entry.rfind(prefix, 0) != 0) continue;
      entry.erase(0, prefix.size());
      if (text.size() + 1 + entry.size() > DESCRIPTION_LIMIT || !readableCandidate(entry)) continue;
      text += ";" + entry;
    }
  }
  g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
  std::lock_guard lock(link.mutex);
  link.localDescription = text;
  // The other side's description may have come first: the checks then run already.
  if (link.status.kind == IceStatus::GATHERING) {
    link.status.kind = link.remoteSet ? IceStatus::CHECKING : IceStatus::READY;
  }
}

void stopTimer(GSource*& timer) {
  if (timer == nullptr) return;
  g_source_destroy(timer);
  g_source_unref(timer);
  timer = nullptr;
}

GSource* startTimer(IceLink& link, guint ms, GSourceFunc callback) {
  GSource* timer = g_timeout_source_new(ms);
  g_source_set_callback(timer, callback, &link, nullptr);
  g_source_attach(timer, link.context);
  return timer;
}

void finishGathering(IceLink& link) {
  if (link.gathered) return;
  link.gathered = true;
  stopTimer(link.gatherTimer);
  describeLocal(link);
}

void onGatheringDone(NiceAgent*, guint, gpointer data) {
  finishGathering(*static_cast<IceLink*>(data));
}

gboolean onGatherLimit(gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  g_source_unref(link.gatherTimer);
  link.gatherTimer = nullptr;
  finishGathering(link);
  return G_SOURCE_REMOVE;
}

gboolean onCheckLimit(gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  g_source_unref(link.checkTimer);
  link.checkTimer = nullptr;
  if (!link.selected) {
    fail(link, "no path to the other player: no pair of addresses answered within " +
                   std::to_string(CHECK_LIMIT_MS / 1000) + " s" + serverNotes(link));
  }
  return G_SOURCE_REMOVE;
}

void onSelectedPair(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate* remote,
                    gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  link.selected = true;
  stopTimer(link.checkTimer);
  const bool relayed =
      local->type == NICE_CANDIDATE_TYPE_RELAYED || remote->type == NICE_CANDIDATE_TYPE_RELAYED;
  std::lock_guard lock(link.mutex);
  link.status.path = relayed ? IcePath::RELAYED : IcePath::DIRECT;
  link.status.remote = addressText(remote->addr);
  if ((link.componentState == NICE_COMPONENT_STATE_CONNECTED ||
       link.componentState == NICE_COMPONENT_STATE_READY) &&
      link.status.kind != IceStatus::FAILED) {
    link.status.kind = IceStatus::CONNECTED;
  }
}

void onComponentState(NiceAgent*, guint, guint, guint state, gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  link.componentState = static_cast<NiceComponentState>(state);
  switch (link.componentState) {
    case NICE_COMPONENT_STATE_CONNECTED:
    case NICE_COMPONENT_STATE_READY: {
      std::lock_guard lock(link.mutex);
      if (link.selected && link.status.kind != IceStatus::FAILED) {
        link.status.kind = IceStatus::CONNECTED;
      }
      break;
    }
    case NICE_COMPONENT_STATE_FAILED:
      if (link.selected) {
        fail(link, "the path to the other player was lost");
      } else if (link.remoteSet) {
        fail(link, "no path to the other player: every pair of addresses failed its checks" +
                       serverNotes(link));
      }
      break;
    default:
      break;
  }
}

// What came across the pair goes to the game's ENet.
void onReceive(NiceAgent*, guint, guint, guint length, gchar* buffer, gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  sockaddr_in to{};
  const uint16_t port = link.deliverPort.load();
  if (port != 0) {
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (link.enet) {
    to = *link.enet;
  } else {
    return;  // nobody to give it to yet: ENet will send again
  }
  sendto(link.bridge, buffer, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// What the game's ENet sent to the loopback socket goes across the pair.
gboolean onBridge(gint, GIOCondition, gpointer data) {
  auto& link = *static_cast<IceLink*>(data);
  std::array<char, 65536> buffer{};
  for (int read = 0; read < 64; ++read) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = recvfrom(link.bridge, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) break;
    const uint16_t port = link.deliverPort.load();
    if (port != 0) {
      if (ntohs(from.sin_port) != port) continue;  // the host's ENet only
    } else {
      link.enet = from;
    }
    if (link.selected && link.agent != nullptr) {
      nice_agent_send(link.agent, link.stream, 1, static_cast<guint>(got), buffer.data());
    }
  }
  return G_SOURCE_CONTINUE;
}

void takePendingRemote(IceLink& link) {
  std::optional<RemoteDescription> remote;
  {
    std::lock_guard lock(link.mutex);
    remote.swap(link.pendingRemote);
  }
  if (!remote || link.agent == nullptr || link.remoteSet) return;
  if (nice_agent_set_remote_credentials(link.agent, link.stream, remote->ufrag.c_str(),
                                        remote->password.c_str()) != TRUE) {
    fail(link, "the other side's description cannot be used");
    return;
  }
  GSList* candidates = nullptr;
  for (const std::string& text : remote->candidates) {
    const std::string line = "a=candidate:" + text;
    NiceCandidate* candidate =
        nice_agent_parse_remote_candidate_sdp(link.agent, link.stream, line.c_str());
    if (candidate != nullptr) candidates = g_slist_append(candidates, candidate);
  }
  link.remoteSet = true;
  // READY stays until this side's own description is there to hand over.
  if (link.gathered) setStatus(link, IceStatus::CHECKING);
  link.checkTimer = startTimer(link, CHECK_LIMIT_MS, onCheckLimit);
  const int added = candidates != nullptr
                        ? nice_agent_set_remote_candidates(link.agent, link.stream, 1, candidates)
                        : 0;
  g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
  if (added <= 0) {
    fail(link, "no path to the other player: its description holds no address this side can try");
  }
}

gboolean onRemoteArrived(gpointer data) {
  takePendingRemote(*static_cast<IceLink*>(data));
  return G_SOURCE_REMOVE;
}

// The agent, made in the link's thread with the servers' names resolved there, so that a slow
// name server holds nobody but this thread.
bool startAgent(IceLink& link) {
  std::string problem;
  std::string stunIp;
  std::string turnIp;
  if (!link.servers.stunHost.empty()) {
    stunIp = resolveHost(link.servers.stunHost, problem);
    if (stunIp.empty()) {
      fail(link, "cannot find the STUN server " + link.servers.stunHost + ": " + problem);
      return false;
    }
  }
  if (!link.servers.turnHost.empty()) {
    turnIp = resolveHost(link.servers.turnHost, problem);
    if (turnIp.empty()) {
      fail(link, "cannot find the relay " + link.servers.turnHost + ": " + problem);
      return false;
    }
  }
  // Regular nomination: the controlling side nominates a pair it has checked, rather than every
  // pair it checks, so both sides end on the same pair and a direct one is not passed over for the
  // relay's when the relay happens to answer first.
  link.agent = nice_agent_new_full(link.context, NICE_COMPATIBILITY_RFC5245,
                                   NICE_AGENT_OPTION_REGULAR_NOMINATION);
  if (link.agent == nullptr) {
    fail(link, "cannot start the ICE agent");
    return false;
  }
  // Datagrams over UDP only, and no UPnP: the routers are crossed by ICE, not configured.
  g_object_set(G_OBJECT(link.agent), "controlling-mode", link.controlling ? TRUE : FALSE, "ice-tcp",
               FALSE, "ice-udp", TRUE, "upnp", FALSE, nullptr);
  // libnice takes a STUN answer that comes from the relay's own address, on a socket that holds
  // an allocation there, for the relay's and drops it; the binding then waits out its whole
  // timeout. The relay's allocation reports the public address by itself, so the same server is
  // not asked twice.
  const bool stunIsTheRelay = stunIp == turnIp && link.servers.stunPort == link.servers.turnPort;
  if (!stunIp.empty() && !stunIsTheRelay) {
    g_object_set(G_OBJECT(link.agent), "stun-server", stunIp.c_str(), "stun-server-port",
                 static_cast<guint>(link.servers.stunPort), nullptr);
  }
  for (const std::string& text : link.hostAddresses) {
    NiceAddress address;
    nice_address_init(&address);
    if (nice_address_set_from_string(&address, text.c_str()) != TRUE) {
      fail(link, "not a local address: " + text);
      return false;
    }
    nice_agent_add_local_address(link.agent, &address);
  }
  g_signal_connect(G_OBJECT(link.agent), "candidate-gathering-done", G_CALLBACK(onGatheringDone),
                   &link);
  g_signal_connect(G_OBJECT(link.agent), "component-state-changed", G_CALLBACK(onComponentState),
                   &link);
  g_signal_connect(G_OBJECT(link.agent), "new-selected-pair-full", G_CALLBACK(onSelectedPair),
                   &link);
  link.stream = nice_agent_add_stream(link.agent, 1);
  if (link.stream == 0) {
    fail(link, "cannot add the ICE stream");
    return false;
  }
  if (!turnIp.empty() &&
      nice_agent_set_relay_info(link.agent, link.stream, 1, turnIp.c_str(), link.servers.turnPort,
                                link.servers.turnUser.c_str(), link.servers.turnPassword.c_str(),
                                NICE_RELAY_TYPE_TURN_UDP) != TRUE) {
    fail(link, "cannot use the relay " + link.servers.turnHost);
    return false;
  }
  nice_agent_attach_recv(link.agent, link.stream, 1, link.context, onReceive, &link);
  link.gatherTimer = startTimer(link, GATHER_LIMIT_MS, onGatherLimit);
  if (nice_agent_gather_candidates(link.agent, link.stream) != TRUE) {
    fail(link, "cannot gather this machine's addresses");
    return false;
  }
  link.bridgeSource = g_unix_fd_source_new(link.bridge, G_IO_IN);
  g_source_set_callback(link.bridgeSource, G_SOURCE_FUNC(onBridge), &link, nullptr);
  g_source_attach(link.bridgeSource, link.context);
  return true;
}

void onClosed(GObject*, GAsyncResult*, gpointer data) {
  *static_cast<bool*>(data) = true;
}

void runLink(IceLink& link) {
  g_main_context_push_thread_default(link.context);
  startAgent(link);
  takePendingRemote(link);  // a description that came while the agent was being made
  g_main_loop_run(link.loop);
  stopTimer(link.gatherTimer);
  stopTimer(link.checkTimer);
  if (link.bridgeSource != nullptr) {
    g_source_destroy(link.bridgeSource);
    g_source_unref(link.bridgeSource);
  }
  if (link.agent != nullptr) {
    // The relay is told the allocation is over, rather than left to time it out.
    bool closed = false;
    nice_agent_close_async(link.agent, onClosed, &closed);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    while (!closed && Clock::now() < end) g_main_context_iteration(link.context, FALSE);
    g_object_unref(link.agent);
    link.agent = nullptr;
  }
  // Whatever libnice left queued on the context goes with it.
  while (g_main_context_iteration(link.context, FALSE)) {
  }
  g_main_context_pop_thread_default(link.context);
}

gboolean onQuit(gpointer data) {
  g_main_loop_quit(static_cast<IceLink*>(data)->loop);
  return G_SOURCE_REMOVE;
}

void invoke(IceLink& link, GSourceFunc callback) {
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, callback, &link, nullptr);
  g_source_attach(idle, link.context);
  g_source_unref(idle);
}

}  // namespace

IceLink* startIceOn(const IceServers& servers, bool controlling,
                    const std::vector<std::string>& hostAddresses, std::string& error) {
  silenceLibraries();
  if (!servers.turnHost.empty() && servers.turnUser.empty()) {
    error = "the relay " + servers.turnHost + " needs a user";
    return nullptr;
  }
  auto* link = new IceLink;
  link->servers = servers;
  link->controlling = controlling;
  link->hostAddresses = hostAddresses;
  link->bridge = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (link->bridge < 0 ||
      bind(link->bridge, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(link->bridge, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = std::string("cannot open a loopback socket for the link: ") + std::strerror(errno);
    if (link->bridge >= 0) close(link->bridge);
    delete link;
    return nullptr;
  }
  link->bridgePort = ntohs(address.sin_port);
  link->context = g_main_context_new();
  link->loop = g_main_loop_new(link->context, FALSE);
  link->thread = std::thread([link] { runLink(*link); });
  return link;
}

IceLink* startIce(const IceServers& servers, bool controlling, std::string& error) {
  return startIceOn(servers, controlling, {}, error);
}

void stopIce(IceLink* link) {
  if (link == nullptr) return;
  invoke(*link, onQuit);
  link->thread.join();
  g_main_loop_unref(link->loop);
  g_main_context_unref(link->context);
  close(link->bridge);
  delete link;
}

IceStatus iceStatus(const IceLink& link) {
  std::lock_guard lock(link.mutex);
  return link.status;
}

std::string iceLocalDescription(const IceLink& link) {
  std::lock_guard lock(link.mutex);
  return link.localDescription;
}

bool iceTakeRemote(IceLink& link, const std::string& description) {
  std::optional<RemoteDescription> remote = readDescription(description);
  if (!remote) return false;
  {
    std::lock_guard lock(link.mutex);
    if (link.status.kind == IceStatus::FAILED) return true;
    link.pendingRemote = std::move(remote);
  }
  invoke(link, onRemoteArrived);
  return true;
}

uint16_t iceLocalPort(const IceLink& link) {
  return link.bridgePort;
}

void iceDeliverTo(IceLink& link, uint16_t enetPort) {
  link.deliverPort.store(enetPort);
}

}  // namespace net
