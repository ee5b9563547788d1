#pragma once

#include <string>
#include <string_view>

// The address of a store logo: the service's base address as given +
// "/GetLogoSubstore?FILE=" + the encoded file name without its folder part
// (what follows the last "\", ":" or "/"). Both texts are ANSI.
std::string logoAddress(std::string_view baseAnsi, std::string_view fileNameAnsi);

// Stores the body that address answers in targetPath (a file-system name):
// http and https only, redirects followed, certificates verified against
// OpenSSL's default paths, the proxy taken from the environment, the agent
// string the address itself. The body goes into a file beside the target
// that replaces it only when the whole body arrived with a 2xx status; any
// other status fails with "server response=" and the status. Throws
// HelperError.
void downloadToFile(const std::string &address, const std::string &targetPath);
