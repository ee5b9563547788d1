#pragma once

#include <string>

// The laboratory's side of the wire format, written independently of the
// client: Blowfish from OpenSSL, its own body layout, its own key string.
// The two implementations are tested against each other and against vectors
// made with the openssl command.
namespace labcipher {

// 20-byte SHA-1 of a password (the request key, plain ASCII).
std::string keyFromPassword(const std::string &password);

// IV (8 bytes in clear) + data enciphered to its own length: CBC for whole
// blocks, the short-tail rule for a short last block, 8-bit CFB below one block.
std::string encipher(const std::string &key, const std::string &plain, const std::string &iv);
// The same with a fresh random IV (OpenSSL's generator).
std::string encipher(const std::string &key, const std::string &plain);
// Throws std::runtime_error for a non-empty body shorter than 8 bytes.
std::string decipher(const std::string &key, const std::string &body);

std::string gzip(const std::string &plain);
std::string gunzip(const std::string &compressed);

// The text a request key digests, from an address without its KEY item:
// "/" + last path segment + the query with every "&" removed.
std::string keyString(const std::string &address);
// Upper-case hexadecimal MD2 of the key string; characters above 0x7F
// (one per UTF-16 unit of the UTF-8 text) count as "?".
std::string requestKey(const std::string &address);

} // namespace labcipher
