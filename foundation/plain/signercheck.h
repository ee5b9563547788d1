#pragma once

// The signer check of an executable, free of Qt so that the program and the
// installer helper library share one implementation.

#include <optional>
#include <string>
#include <string_view>

// Whether the file at path (a file-system name) carries one valid
// Authenticode signature of a given signer: the file holds exactly one
// certificate entry; its PKCS#7 signature verifies; the digest of the PE
// image (computed as Authenticode defines it: everything but the checksum,
// the certificate directory entry and the certificate table) equals the
// signed digest; the signer's chain verifies against the trust store; and
// the signer's simple display name, in the ANSI code page, equals
// expectedAnsiName byte for byte. The trust store is the PEM bundle
// trustBundle, or OpenSSL's default paths (which SSL_CERT_FILE and
// SSL_CERT_DIR can point elsewhere) when it is not given. Never raises:
// every failure gives false.
bool checkSignerOfFile(const std::string &path, std::string_view expectedAnsiName,
                       const std::optional<std::string> &trustBundle);
