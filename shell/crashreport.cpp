// Crash reports: the report text, the report written when the program
// terminates, and the main window's question and sending.
#include "crashreport.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "clock.h"
#include "exceptions.h"
#include "imagefileutils.h"
#include "serverhooks.h"
#include "servercallscope.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

namespace {

// Turns a mangled C++ name into readable text. __cxa_demangle allocates the result with malloc, so
// it is copied into the QString first and then released with free, which accepts the null left by
// a failed call. A name that cannot be demangled, such as a plain C function's, comes back as it
// was given.
QString demangled(const char *name)
{
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return text;
}

// "binary(mangled+0x1f) [0x…]" with the function's name made readable.
QString stackLine(const char *symbol)
{
    const QString line = QString::fromUtf8(symbol);
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
    // Without a name between "(" and "+" the line stays as it is: in "app(+0x1f)" open is 3 and
    // plus is 4, so there is nothing to demangle. A missing "+" gives -1 and ends here too.
    if (open < 0 || plus <= open + 1)
        return line;
    // In "app(_Z3foov+0x1f)" open is 3 and plus is 11, so the seven characters from position 4 are
    // demangled and the line becomes "app(foo()+0x1f)".
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toUtf8();
    return line.left(open + 1) + demangled(mangled.constData()) + line.mid(plus);
}

// Lists at most 64 frames, innermost first; a deeper stack loses its outermost callers. The stack
// is that of the moment of the call, so a report has to be built where the exception is handled,
// not later.
QString callStack()
{
    void *frames[64];
    const int n = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, n);
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("  ") + (symbols ? stackLine(symbols[i]) : QStringLiteral("?")) + QStringLiteral("\r\n");
    // backtrace_symbols puts the pointers and their strings in one malloc block, so a single free
    // releases it all. When it fails it answers null, and each frame is listed as "?".
    std::free(symbols);
    return text;
}

QString localDateTimeText(const QDateTime &dt)
{
    return QLocale().toString(dt, QLocale::ShortFormat);
}

// The handler for std::terminate. Such a handler must not return, so every path ends in abort,
// also when making the report throws.
[[noreturn]] void terminateWithReport()
{
    // Only the first entry finds false here and writes a report; a later one goes straight to
    // abort.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        try {
            QString report;
            // Null when std::terminate was called with no exception being handled. Otherwise
            // rethrowing is the way to get at the object: a std::exception gives its type and
            // message, while anything else, such as a thrown int, only gets a fixed text.
            if (const std::exception_ptr current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (const std::exception &e) {
                    report = bugReportText(e);
                } catch (...) {
                    report = bugReportText(QStringLiteral("unknown exception"), QString());
                }
            } else {
                report = bugReportText(QStringLiteral("std::terminate"), QStringLiteral("no exception in flight"));
            }
            writeCrashReport(report);
        } catch (...) {
            // Nothing more can be done on the way out.
        }
    }
    std::abort();
}

} // namespace

QString bugReportText(const std::exception &e)
{
    // typeid on a reference to a polymorphic class names the object's real type, so a
    // std::runtime_error is reported as that and not as std::exception.
    return bugReportText(demangled(typeid(e).name()), exceptionMessage(e));
}

QString bugReportText(const QString &type, const QString &message)
{
    QString text;
    text += QStringLiteral("Exception class: ") + type + QStringLiteral("\r\n");
    text += QStringLiteral("Exception message: ") + message + QStringLiteral("\r\n");
    text += QStringLiteral("Version: ") + GetAppVersion() + QStringLiteral("\r\n");
    text += QStringLiteral("Date/time: ") + localDateTimeText(Clock::now()) + QStringLiteral("\r\n");
    text += QStringLiteral("Call stack:\r\n") + callStack();
    // Redaction runs last, over the finished text, so that the message and the stack lines go
    // through it as well.
    return redactSecrets(text);
}

QString writeCrashReport(const QString &report)
{
    try {
        const QString logs = TSession::GetAppDir() + DIR_LOGS;
        QDir().mkpath(logs);
        const QString file =
            logs + QStringLiteral("/crash_") + Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".log");
        // QSaveFile writes to a temporary file and gives it the final name in commit, so a
        // half-written report never appears under that name. A failed write makes commit answer
        // false, and the caller gets an empty name.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(report.toUtf8());
        return out.commit() ? file : QString();
    } catch (const std::exception &) {
        return QString();
    }
}

void installTerminateReport()
{
    // A second call changes nothing, so it does not displace a handler that was set after the
    // first one.
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true))
        std::set_terminate(terminateWithReport);
}

// ------------------------------------------------------------------ main window

void Twndscreencontroller::ExceptionCaught(const std::exception &e, bool &handled)
{
    // The report is ours: nothing else shows the exception.
    handled = true;
    const QString message = exceptionMessage(e);
    // 1.
    if (TSession::InstanceIsNull() || !MadExceptInfo) {
        showmessage(message);
        return;
    }
    // 2. The first one waits for the user's answer.
    if (MadExceptInfo->dispatched) {
        // From here until TSendErrorTimer sets it back, a further exception only shows its message
        // and leaves the waiting report untouched.
        MadExceptInfo->dispatched = false;
        // The text is made now because the exception and the call stack are gone by the time the
        // question is asked.
        MadExceptInfo->bugreport = bugReportText(e);
        MadExceptInfo->msg = message;
        TSendError->start();
        return;
    }
    // 3.
    showmessage(message);
}

void Twndscreencontroller::TSendErrorTimer()
{
    // 1. The window is not left blocked behind the question.
    TSendError->stop();
    AniWaitStop();
    const QString text = QStringLiteral("Se ha producido el siguiente error:\r\n") + MadExceptInfo->msg +
                         QStringLiteral("\r\n") + QStringLiteral("¿Permite que se envie un informe de la incidencia?");
    const int answer = TDAMessageBox::MessageDialog(QStringLiteral("Atención"), text, mtError, {mbYes, mbNo});
    // 2. Answered either way, the next exception may make a report.
    if (answer == IDYES)
        SendErrorReport();
    // Set only after SendErrorReport is done, so that no new exception replaces the report while
    // it is being read and sent.
    MadExceptInfo->dispatched = true;
}

void Twndscreencontroller::SendErrorReport()
{
    // 3.
    QString report = MadExceptInfo->bugreport;
    // 4.
    QImage shot;
    // Taken before AniWaitStart, and before the connection is checked.
    GetScreenShot(500, shot);
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        shot.save(&out, "JPG");
    }
    // 5.
    THttpUtil *client = THttpUtil::instance();
    if (!client->Online)
        return;
    // 6. to 9.
    AniWaitStart();
    QString sessionid;
    try {
        TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
        if (currentform)
            report = QStringLiteral("CurrentForm: ") + QString::fromLatin1(currentform->metaObject()->className()) +
                     QStringLiteral("\r\n") + report;
        // Each of these lines is put in front of the text so far, so the finished report reads in
        // reverse order of the code: user, program date, session count, current form, then the
        // exception's report, with the log at the end.
        report = QStringLiteral("Sessionfreecount: ") + QString::number(SessionFreeCount()) + QStringLiteral("\r\n") + report;
        const QDateTime exeTime = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        report = QStringLiteral("Exe date/time: ") + localDateTimeText(exeTime) + QStringLiteral("\r\n") + report;
        report = QStringLiteral("User ID:") + (s ? s->userid : QString()) + QStringLiteral("\r\n") + report;
        if (s) {
            bool error = false;
            // The log leaves the computer as every log line does: without secrets.
            report += QStringLiteral("\r\n\r\n") + redactSecrets(s->GetLog(error));
            sessionid = s->sessionid;
        }
        // The buffer reads jpeg in place, without a copy, so jpeg has to outlive it.
        QBuffer ms(&jpeg);
        ms.open(QIODevice::ReadOnly);
        ServerCallScope scope;
        client->SendScreenShot(sessionid, &ms, false);
        client->SendBugReport(sessionid, report);
    } catch (const std::exception &e) {
        AniWaitStop();
        showmessage(TSession::classTranslate(QStringLiteral("Error al enviar el informe de errores (")) +
                    exceptionMessage(e) + QLatin1Char(')'));
        return;
    }
    AniWaitStop();
    showmessage(TSession::classTranslate(QStringLiteral("Se ha enviado un informe de error nº ")) + sessionid);
}

void Twndscreencontroller::GetScreenShot(unsigned size, QImage &bm2)
{
    QWidget *root = ui->ScaleRootL;
    QImage shot(root->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, places that no widget paints would
    // show them.
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        root->render(&p);
    }
    ResizeToMinSide(shot, bm2, int(size), false);
}
