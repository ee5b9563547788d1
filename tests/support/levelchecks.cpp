// The end-of-test checks of the layers above the foundation. This file is
// built once per level (photobook_<level>support) and registers the checks
// of every layer whose headers that level sees; a name registered twice
// keeps one check.
#include "endoftestchecks.h"

#if __has_include("ufbalbum.h")
#include "ubaseshape.h"
#include "ufbalbum.h"
#endif
#if __has_include("cataloguelog.h")
#include "cataloguelog.h"
#endif
#if __has_include("serverhooks.h")
#include "serverhooks.h"
#include "uhttputil.h"
#endif
#if __has_include("transferhooks.h")
#include "transferhooks.h"
#include "ufacebook2.h"
#endif
#if __has_include("usession.h")
#include "hookguards.h"
#include "sessiontest.h"
#include "usecretstore.h"
#include "usession.h"
#include "usessionworkers.h"
#endif

namespace {

// An empty string means that nothing was left behind; other text is what the check reports. Which
// sections below are compiled depends on the headers found, so at some levels nothing calls this.
[[maybe_unused]] QString stillSet(bool set)
{
    return set ? QStringLiteral("still set") : QString();
}

#if __has_include("usession.h")
// The lambda is called on the spot, so the checks are registered while static objects are
// initialised, before main(). The bool only gives that call something to initialise. The constants
// in this file are initialised from top to bottom, which puts the session's checks ahead of the
// hook checks further down.
[[maybe_unused]] const bool sessionChecks = [] {
    // First: a session left alive also leaves the hooks it set at its start.
    registerEndOfTestCheck(QStringLiteral("session"), [] {
        if (TSession::InstanceIsNull())
            return QString();
        // Its end writes its log; not into the user's own data folder.
        QTemporaryDir scratch;
        // Declared after scratch, so it is destroyed first: the guard is gone before the temporary
        // folder is removed.
        AppDataFolderGuard appData(scratch.path());
        // The leftover session is ended as well as reported, so the next test does not inherit it.
        endSession();
        return QStringLiteral("a session is still alive");
    });
    // Both flags are read before the reset, and both can be reported at once, joined by "; ". With
    // neither set, the join of an empty list is the empty string that means clean.
    registerEndOfTestCheck(QStringLiteral("session flags"), [] {
        QStringList left;
        if (SessionFailed())
            left << QStringLiteral("a failed session is still recorded");
        if (!FirstSession())
            left << QStringLiteral("the first session has been spent");
        resetSessionFlags();
        return left.join(QStringLiteral("; "));
    });
    registerEndOfTestCheck(QStringLiteral("session worker factory"), [] {
        // Read before it is cleared; the other way round the check would never find anything. The
        // checks for single hooks below follow the same order.
        const QString left = stillSet(bool(sessionWorkerFactory()));
        setSessionWorkerFactory(nullptr);
        return left;
    });
    registerEndOfTestCheck(QStringLiteral("session secret store"), [] {
        const QString left = stillSet(bool(sessionSecretStoreOverride()));
        setSessionSecretStore(nullptr);
        return left;
    });
    // Names the callbacks left behind, for example "still set: OnWebResNeeded, OnWebQRCodeNeeded".
    registerEndOfTestCheck(QStringLiteral("resource callbacks"), [] {
        QStringList set;
        if (TSession::OnWebResNeeded())
            set << QStringLiteral("OnWebResNeeded");
        if (TSession::OnWebQRCodeNeeded())
            set << QStringLiteral("OnWebQRCodeNeeded");
        TSession::clearOnWebResNeeded();
        TSession::Set_OnWebQRCodeNeeded(nullptr);
        // The empty case is separate because the prefix alone would already count as a finding.
        return set.isEmpty() ? QString() : QStringLiteral("still set: ") + set.join(QStringLiteral(", "));
    });
    return true;
}();
#endif

#if __has_include("ufbalbum.h")
[[maybe_unused]] const bool modelChecks = [] {
    registerEndOfTestCheck(QStringLiteral("download job handling"), [] {
        // A copy, so the reset on the next line does not change what is tested afterwards. Either
        // member being set is enough for a report.
        const FBDownloadJobHandling h = fbDownloadJobHandling();
        setFBDownloadJobHandling({});
        return stillSet(h.copy || h.detach);
    });
    registerEndOfTestCheck(QStringLiteral("user mode"), [] {
        // Off is the state each test is expected to leave; the mode is switched off whether or not
        // it was on.
        const bool on = TBaseshape::UserMode();
        TBaseshape::SetUserMode(false);
        return on ? QStringLiteral("still on") : QString();
    });
    return true;
}();
#endif

#if __has_include("cataloguelog.h")
[[maybe_unused]] const bool catalogueChecks = [] {
    registerEndOfTestCheck(QStringLiteral("catalogue log hook"), [] {
        // The hook is turned into text before it is cleared, so the report does not depend on the
        // hook afterwards.
        const QString left = stillSet(bool(catalogueLogHook()));
        setCatalogueLogHook(nullptr);
        return left;
    });
    return true;
}();
#endif

#if __has_include("serverhooks.h")
[[maybe_unused]] const bool serverChecks = [] {
    registerEndOfTestCheck(QStringLiteral("server client hooks"), [] {
        // Copied before the four hooks are reset together. One hook left set is enough, and the
        // message does not say which.
        const ServerClientHooks h = serverClientHooks();
        setServerClientHooks({});
        return stillSet(h.addLog || h.appDir || h.userId || h.cacheNameKey);
    });
    registerEndOfTestCheck(QStringLiteral("install settings provider"), [] {
        const QString left = stillSet(bool(httpInstallSettingsProvider()));
        setHttpInstallSettingsProvider(nullptr);
        return left;
    });
    registerEndOfTestCheck(QStringLiteral("pre-packaged cache switch"), [] {
        // The old value is kept for the report, then the switch goes back to off in either case.
        const bool on = DbCacheSwitch();
        setDbCacheSwitch(false);
        return on ? QStringLiteral("still on") : QString();
    });
    registerEndOfTestCheck(QStringLiteral("reply size limit"), [] {
        // Compared with the class's own default, not with zero. A test that leaves a limit of 1024
        // is reported as "still 1024", and the default is back before the next test.
        const qint64 now = THttpClient::MaxReplyBytes();
        THttpClient::SetMaxReplyBytes(THttpClient::DefaultMaxReplyBytes);
        return now == THttpClient::DefaultMaxReplyBytes ? QString() : QStringLiteral("still %1").arg(now);
    });
    registerEndOfTestCheck(QStringLiteral("server client"), [] {
        // Asks whether an instance exists before touching it; only a leftover one is freed and
        // reported.
        if (THttpUtil::instanceIsNull())
            return QString();
        THttpUtil::FreeAndNilInstance();
        return QStringLiteral("the client object is still alive");
    });
    return true;
}();
#endif

#if __has_include("transferhooks.h")
[[maybe_unused]] const bool transferChecks = [] {
    registerEndOfTestCheck(QStringLiteral("resource transfer hooks"), [] {
        // The second hook is not looked at when the first is set, which does not matter: both are
        // cleared below and the message names neither.
        const bool set = bool(addLocalResourceHook()) || bool(dirImasHook());
        setAddLocalResourceHook(nullptr);
        setDirImasHook(nullptr);
        return stillSet(set);
    });
    registerEndOfTestCheck(QStringLiteral("Facebook settings"), [] {
        const FacebookSettings now = facebookSettings();
        // Default-constructed settings serve both as the value to restore and as the reference for
        // the comparison, so a changed default needs no edit here.
        const FacebookSettings defaults;
        setFacebookSettings(defaults);
        // Only these four fields decide the result, while the reset above replaces the whole
        // struct. A field added to it has to be compared here too before a change to it is
        // reported. The message gives no values, so the app secret does not reach the test output.
        const bool changed = now.dialogHost != defaults.dialogHost || now.graphHost != defaults.graphHost ||
                             now.appSecret != defaults.appSecret || now.caBundle != defaults.caBundle;
        return changed ? QStringLiteral("changed") : QString();
    });
    return true;
}();
#endif

} // namespace
