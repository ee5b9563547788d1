#pragma once

#include <string>

// The laboratory's side of the two text scramblers the client uses, written
// independently of the client; the keys are the shared build settings.
namespace labscramble {

// The session and chat logs: the 6-bit text form over the Base64 alphabet
// back to bytes, then the rolling XOR under the session-log key.
std::string unscrambleLog(const std::string &text);
// The scrambled form the client sends, for tests of this side.
std::string scrambleLog(const std::string &bytes);

// The shop login's user name or password: two upper-case hexadecimal digits
// per byte, rolling XOR from the user or password start key. Throws
// std::invalid_argument for text that is not pairs of hexadecimal digits.
std::string unscrambleLogin(const std::string &hex, bool password);
std::string scrambleLogin(const std::string &bytes, bool password);

} // namespace labscramble
