// Crash reports: the report text, the question asked once, the report and
// screenshot on the laboratory server, offline and failed sends, and the
// report written when the program terminates.
#include "windowtest.h"

#include "ansicodepage.h"
#include "crashreport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

namespace {

// The test server keeps request bodies as base64 text in its JSON record, so binary data such as
// the JPG survives. A record without a body gives an empty array.
QByteArray crashBodyOf(const QJsonValue &v)
{
    return QByteArray::fromBase64(v.toObject().value("body").toString().toLatin1());
}

// Hands the exception straight to the reporting function without throwing it, so the test decides
// exactly when the next one arrives.
void raiseInHandler(Twndscreencontroller *w, const QString &message)
{
    reportEventException(w, Exception(message));
}

} // namespace

TEST(CrashReport, TheReportNamesTheExceptionTheVersionAndTheStackWithoutSecrets)
{
    // Only the values are masked: "USER=ana&PWD=secreto" becomes "USER=***&PWD=***", which leaves
    // the keys readable for whoever studies the report.
    const QString report = bugReportText(Exception("login failed: USER=ana&PWD=secreto"));
    EXPECT_TRUE(report.startsWith("Exception class: Exception\r\nException message: login failed: USER=***&PWD=***\r\n"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Version: " + GetAppVersion() + "\r\n"));
    EXPECT_TRUE(report.contains("Call stack:\r\n  "));
    EXPECT_FALSE(report.contains("secreto"));
    EXPECT_FALSE(report.contains(qgetenv("HOME"))) << "no environment";
}

TEST(CrashReport, TwoQuickExceptionsAskOnceAndNoReArms)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"SendSessionCapture.txt", "ok"}, {"SendBugReport.txt", "ok"}});
    Twndscreencontroller *w = env.shownMainWindow();
    // The first exception arms TSendError and is the one kept for the report. The second arrives
    // while the timer waits, so it changes the visible message but neither the question nor the
    // report.
    raiseInHandler(w, "uno");
    raiseInHandler(w, "dos");
    EXPECT_TRUE(w->TSendError->isActive());
    EXPECT_EQ(w->TSendError->interval(), 100);
    EXPECT_EQ(w->LMessage()->text(), "dos") << "while one waits, the next is only shown";
    // The answer must be queued before the timer's handler runs, because the question box takes it
    // from there.
    env.answers = {IDNO};
    w->TSendErrorTimer();
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].title, "Atención");
    EXPECT_EQ(env.boxes[0].text, "Se ha producido el siguiente error:\r\nuno\r\n¿Permite que se envie un informe de la "
                                 "incidencia?");
    EXPECT_EQ(env.boxes[0].icon, MessageBoxIcon::Error);
    EXPECT_EQ(env.boxes[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_FALSE(w->TSendError->isActive());
    // A refusal also marks the exception as dispatched. The third exception then takes its place
    // in MadExceptInfo and arms the timer again.
    EXPECT_TRUE(w->MadExceptInfo->dispatched);
    EXPECT_TRUE(server.requests("SendBugReport").isEmpty());

    raiseInHandler(w, "tres");
    EXPECT_TRUE(w->TSendError->isActive()) << "answered No: the next one asks again";
    EXPECT_EQ(w->MadExceptInfo->msg, "tres");
}

TEST(CrashReport, AllowedReportsReachTheServerWithTheirLinesInOrder)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"SendSessionCapture.txt", "ok"}, {"SendBugReport.txt", "ok"}});
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = TSession::instance();
    // This id comes back twice: in the screenshot's query and as the number in the closing
    // message.
    s->sessionid = "12345";
    s->userid = "U7";
    // The log line carries credentials on purpose, since the session log is appended to the report
    // and must be masked just like the exception's own message.
    s->AddLog("login USER=ana&PWD=secreto", 45000, false);
    // Starts the waiting state beforehand, so the later check on LDummy proves that sending the
    // report ends it.
    w->AniWaitStart();
    raiseInHandler(w, "Admin Error Message Test");
    env.answers = {IDYES};
    w->TSendErrorTimer();

    EXPECT_EQ(w->LMessage()->text(), "Se ha enviado un informe de error nº 12345");
    EXPECT_FALSE(w->LDummy()->isVisible());
    ASSERT_EQ(server.requests("SendSessionCapture").size(), 1);
    const QJsonValue capture = server.requests("SendSessionCapture")[0];
    EXPECT_EQ(capture.toObject().value("query").toString(), "SESSIONID=12345&OVERWRITE=0");
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(crashBodyOf(capture), "JPG"));
    // The shorter side of the screenshot is 500 pixels, whichever way the window is oriented.
    EXPECT_EQ(std::min(shot.width(), shot.height()), 500);

    ASSERT_EQ(server.requests("SendBugReport").size(), 1);
    // The report travels in the ANSI code page, so it has to be converted before it is compared as
    // text.
    const QString text = fromAnsi(crashBodyOf(server.requests("SendBugReport")[0]));
    const QStringList lines = text.split("\r\n");
    // Stops the test here if lines are missing, because the checks below index up to lines[5].
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "User ID:U7");
    EXPECT_TRUE(lines[1].startsWith("Exe date/time: "));
    EXPECT_EQ(lines[2], "Sessionfreecount: " + QString::number(SessionFreeCount()));
    EXPECT_EQ(lines[3], "CurrentForm: TWNDMain");
    EXPECT_EQ(lines[4], "Exception class: Exception");
    EXPECT_EQ(lines[5], "Exception message: Admin Error Message Test");
    EXPECT_TRUE(text.contains("\r\n\r\n")) << "the session log follows";
    EXPECT_TRUE(text.contains("login USER=***&PWD=***"));
    EXPECT_FALSE(text.contains("secreto"));
    EXPECT_TRUE(w->MadExceptInfo->dispatched);
}

TEST(CrashReport, OfflineNothingIsSentAndAFailedSendIsShown)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"SendSessionCapture.txt", "ok"}, {"SendBugReport.txt", "ok"}});
    Twndscreencontroller *w = env.shownMainWindow();
    TSession::instance()->sessionid = "S1";

    // Even with a Yes queued, being offline means neither the screenshot nor the report is
    // requested.
    THttpUtil::instance()->Online = false;
    raiseInHandler(w, "uno");
    env.answers = {IDYES};
    w->TSendErrorTimer();
    EXPECT_TRUE(server.requests("SendSessionCapture").isEmpty());
    EXPECT_TRUE(server.requests("SendBugReport").isEmpty());
    EXPECT_FALSE(w->PMessage()->isVisible()) << "nothing is shown";

    THttpUtil::instance()->Online = true;
    // The rule answers SendBugReport with status 500 once, while the screenshot request still has
    // its normal reply.
    server.addRule({{"action", "SendBugReport"}, {"status", 500}, {"times", 1}});
    raiseInHandler(w, "dos");
    env.answers = {IDYES};
    w->TSendErrorTimer();
    EXPECT_EQ(w->LMessage()->text(), "Error al enviar el informe de errores (server response=500)");
    EXPECT_FALSE(w->LDummy()->isVisible());
    // A failed send also counts as dispatched, so this exception is finished with and not left
    // waiting.
    EXPECT_TRUE(w->MadExceptInfo->dispatched);
}

TEST(CrashReport, WithoutASessionTheMessageIsOnlyShown)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    // With the session gone, the exception is still marked as handled and its text shown, but no
    // timer is armed and no question follows.
    endSession();
    bool handled = false;
    w->ExceptionCaught(Exception("sin sesión"), handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(w->LMessage()->text(), "sin sesión");
    EXPECT_FALSE(w->TSendError->isActive());
}

TEST(CrashReportDeathTest, TerminateWritesTheReportIntoLogs)
{
    QTemporaryDir home;
    // Must come before GetAppDir is called, so that the LOGS path lies in the temporary folder.
    AppDataFolderGuard data(home.path());
    const QString logs = TSession::GetAppDir() + "LOGS";
    // GoogleTest runs this block in a child process, so the handler and the termination do not
    // touch the test program. The parent sees the result only through the file left on disk.
    EXPECT_DEATH(
        {
            installTerminateReport();
            try {
                throw Exception("fallo final KEY=0123");
            } catch (...) {
                // Terminating from inside the catch block keeps the exception current, which lets
                // the terminate handler still name its class and message.
                std::terminate();
            }
        },
        "");
    const QStringList reports = QDir(logs).entryList({"crash_*.log"}, QDir::Files);
    // One termination leaves one report, and the index below depends on it.
    ASSERT_EQ(reports.size(), 1);
    const QByteArray text = testsupport::readFile(logs + "/" + reports[0]);
    EXPECT_TRUE(text.startsWith("Exception class: Exception\r\nException message: fallo final KEY=***\r\n"));
    EXPECT_TRUE(text.contains("Call stack:"));
}
