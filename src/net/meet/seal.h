// What a meeting says, sealed with its code's key, and the topic it says it under: the meeting's
// own parts apart from the broker, for the meeting and for tests that speak to a broker as a
// stranger would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Who says a description: inside the sealed part, so that neither side takes its own message,
// sent back by the broker or by someone else, for the other's.
enum class MeetRole : uint8_t { HOST = 'H', JOINER = 'J' };

// The topic of a code ("oklopnik/1/" and 32 hex digits); "" when the code's key cannot be made.
std::string meetTopic(const std::string& code);
// A random nonce, then the sealed version, role and description; "" when the key cannot be made.
std::string sealMeetMessage(const std::string& code, MeetRole role, const std::string& description);
// False for anything that this code did not seal as said by role, or that was changed since.
bool openMeetMessage(const std::string& code, MeetRole role, std::string_view message,
                     std::string& description);

}  // namespace net
