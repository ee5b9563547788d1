#pragma once

#include <QString>

// Opens a catalogue item's launch address (an environment's, a category's
// or a product's launchurl) in the system browser: the server's launch
// service builds the address from the current base address, the launch
// address, the shop account's data and the store, sub-store and product
// codes, each value percent-encoded. Only an http or https address is
// handed to ShellOpen. The address carries the account's data, so it is
// never written to the log, also when it is refused. Answers whether the
// address was opened.
bool openLaunchAddress(const QString &launchurl, const QString &prodcode);
