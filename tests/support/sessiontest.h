#pragma once

// The session's test fixture, for the tests of the session and the layers
// above it (they link photobook_sessionsupport).

#include "errorof.h"
#include "hookguards.h"
#include "waitfor.h"

#include "clock.h"
#include "exceptions.h"
#include "serverhooks.h"
#include "testsupport.h"
#include "uhttputil.h"
#include "usecretstore.h"
#include "usession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

// The session once its five workers have logged their start, so that no
// start line arrives later.
TSession *startedSession();

// Ends the current session the way the shell does: Terminate, the workers'
// ends, the end timer's second, OnEnd, FreeAndNilInstance.
void endSession();

// A data folder of its own, secrets in memory, waits without time. When it
// goes it ends the session and frees the server client; the hooks that the
// session set at its start are unset again and the session flags
// (SessionFailed, FirstSession) are as at the process's start.
class SessionEnvironment
{
public:
    SessionEnvironment() = default;
    ~SessionEnvironment();
    SessionEnvironment(const SessionEnvironment &) = delete;
    SessionEnvironment &operator=(const SessionEnvironment &) = delete;

    QString appDir() const { return TSession::GetAppDir(); }

    // The server client talks to baseUrl (until the environment goes).
    static void useServer(const QString &baseUrl);

    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

private:
    AppDataFolderGuard m_appData{home.path()};
    SessionSecretStoreGuard m_secretStore{secrets};
    SleepHookGuard m_sleep{shortPolls};
    HttpInstallSettingsProviderGuard m_installSettings{nullptr};
    ServerClientHooksGuard m_serverHooks{ServerClientHooks{}};
    CatalogueLogHookGuard m_catalogueLog{nullptr};
    CurrentProjectFileHookGuard m_projectFile{nullptr};
    AddLocalResourceHookGuard m_addLocalResource{nullptr};
    DirImasHookGuard m_dirImas{nullptr};

    // The workers' 100 ms idle waits take a millisecond; other waits none.
    static void shortPolls(int ms);
};
