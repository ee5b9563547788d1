/*
 * Takes the program from its configuration checks through the event loop to its exit code.
 * startupChecks refuses with a message box before a window exists; runStartup then makes the
 * windows, shows the main one and frees them at the end. The single-instance lock belongs to
 * runStartup's own frame, so it is held while the windows live and let go after they are freed.
 */
#include "startup.h"

#include "clock.h"
#include "deferredwindows.h"
#include "exceptions.h"
#include "qtlanguage.h"
#include "ubookform.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QDir>

PhotobookApplication::PhotobookApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool PhotobookApplication::notify(QObject *receiver, QEvent *event)
{
    // An exception must not travel on through Qt's event loop. One of an unknown type is wrapped
    // in Exception so that the same reporter can take it, and the event then counts as not
    // handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportEventException(receiver, e);
    } catch (...) {
        reportEventException(receiver, Exception(QStringLiteral("unknown exception")));
    }
    return false;
}

std::unique_ptr<QLockFile> takeSingleInstanceLock(const QString &dataFolder, const QString &subStoreName)
{
    // The folder has to exist before a lock file can be created in it, which matters on the first
    // start.
    QDir().mkpath(dataFolder);
    auto lock = std::make_unique<QLockFile>(QDir(dataFolder).filePath(SafeFileName(subStoreName) + QStringLiteral(".lock")));
    // A running copy's lock never grows stale by age; one whose process has
    // ended is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    // tryLock(0) does not wait, so the pause stands between two single tries. A copy that is just
    // closing can let go of its lock in that second.
    Clock::sleepMs(1000);
    if (lock->tryLock(0))
        return lock;
    return nullptr;
}

int startupChecks(std::unique_ptr<QLockFile> &lock)
{
    // 3. The configuration's fault comes before its contents.
    if (ConfigError()) {
        TDAMessageBox::MessageDialog(QStringLiteral("Error"),
                                     QStringLiteral("Error al leer el fichero de configuración:") + ConfigMessage(),
                                     mtError, {mbOK});
        return 1;
    }
    // 4.
    if (bookConfig().STORE_ID.isEmpty() || bookConfig().SUBSTORE_ID.isEmpty()) {
        TDAMessageBox::MessageDialog(QStringLiteral("Los datos están incompletos"),
                                     QStringLiteral("Descarga de nuevo la aplicación"), mtError, {mbOK});
        return 1;
    }
    // 5. Qt's random generator seeds itself; 6. second copy.
    lock = takeSingleInstanceLock(TSession::GetAppDir(), bookConfig().SUBSTORE_NAME);
    if (!lock) {
        TDAMessageBox::MessageDialog(QStringLiteral("Error"), QStringLiteral("El programa ya se está ejecutando"),
                                     mtError, {mbOK});
        return 1;
    }
    // 7.
    QApplication::setApplicationDisplayName(bookConfig().SUBSTORE_NAME);
    return 0;
}

int runStartup(const std::function<void()> &createWindows, const std::function<void()> &afterShow,
               std::vector<DeferredWindow> later)
{
    std::unique_ptr<QLockFile> lock;
    int code = 0;
    try {
        code = startupChecks(lock);
        // A refusal leaves before the windows are created, so the clean-up at the end has nothing
        // to do for it.
        if (code != 0)
            return code;
        // Qt's own dialogs in the session's language from the start.
        followLanguageInQtDialogs(TSession::InstanceIsNull() ? QStringLiteral("ES")
                                                             : TSession::instance()->Currentlang());
        // 8.
        createWindows();
        Twndscreencontroller *main = wndscreencontroller();
        if (!main)
            throw Exception(QStringLiteral("no main window"));
        main->setAttribute(Qt::WA_QuitOnClose);
        // This runs once a later window has been made, long after this line, so it asks for the
        // main window anew. The helpers it calls accept a null one.
        deferProgramWindows(std::move(later), [](QWidget *window) {
            Twndscreencontroller *m = wndscreencontroller();
            loadStoreLookIntoLaterWindow(m, window);
            // Once all are made, a window that another one's LoadRes reaches
            // (the designer's reaches the product change question) has it too.
            if (!programWindowsDeferred())
                loadStoreLookIntoLaterWindows(m);
        });
        main->show();
        if (afterShow)
            afterShow();
        // 9.
        code = QApplication::exec();
    } catch (const std::exception &e) {
        // Failures of the checks, of window creation or of afterShow end here; under
        // PhotobookApplication those of event handlers stop in notify() already.
        const auto *ours = dynamic_cast<const Exception *>(&e);
        TDAMessageBox::MessageDialog(QStringLiteral("Error"), ours ? ours->message() : QString::fromUtf8(e.what()),
                                     mtError, {mbOK});
        code = 2;
    }
    freeAllProgramWindows();
    // The main window goes after the program windows. It is asked for again because a failed start
    // may not have made it, and deleting null does nothing.
    delete wndscreencontroller();
    return code;
}
