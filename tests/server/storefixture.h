#pragma once

// The demo store's reply files (tests/data/server/store) for the suites of
// the session, asset and catalogue calls, and a guard of the installation
// configuration that the session start changes.

#include "labserver_fixture.h"
#include "hookguards.h"
#include "testsupport.h"

#include "usettings.h"

#include <QString>

namespace storefixture {

// One reply file of the store, under its own name.
inline testsupport::LabServerWithFiles::File storeFile(const QString &name)
{
    return {name, testsupport::readFile(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/server/store/") + name)};
}

using ::BookConfigGuard;

} // namespace storefixture
