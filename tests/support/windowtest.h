#pragma once

// The window tests' helper: a temporary data folder and an in-memory
// keyring (SessionEnvironment), the laboratory server when asked for,
// answers for message boxes, a recording ShellOpen and exit launcher,
// controls found by object name, and a PNG of every checked state in
// <build>/screenshots/.

#include "labserver_fixture.h"
#include "sessiontest.h"

#include "installfolder.h"
#include "picturesettings.h"
#include "ubookform.h"
#include "uclientutils.h"
#include "usettings.h"
#include "uwndscreencontroller.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <memory>
#include <utility>

class WindowTestEnvironment : public SessionEnvironment
{
public:
    WindowTestEnvironment();
    ~WindowTestEnvironment();

    // --- message boxes: every box is recorded and answered from answers
    // (front first), IDOK when none is left.
    QList<MessageBoxRequest> boxes;
    std::deque<int> answers;

    // --- what the program opened, started at exit, and the server session
    // ends it asked for (session id, log) while no laboratory server runs.
    QList<QUrl> opened;
    QStringList launched;
    QList<std::pair<QString, QString>> sessionEnds;

    // The program's folder as the shell sees it (style, icon, FONTS), with
    // the program's own button pictures in RES.
    QTemporaryDir install;

    // The laboratory server with these action files; the server client
    // talks to it from now on, and the server session ends there.
    testsupport::LabServerWithFiles &startServer(std::initializer_list<testsupport::LabServerWithFiles::File> files);

    // The main window, made on first use; it goes before the environment.
    Twndscreencontroller *mainWindow();
    // Shows the main window and runs its first step (Tinit's handler).
    Twndscreencontroller *shownMainWindow();
    // Frees the main window now (its destruction runs).
    void freeMainWindow();
    // Runs a close that has begun to its end: the session's end, the close
    // timer and the window's destruction.
    static void finishShutdown(Twndscreencontroller *main);

    // A child of root with that object name and class; fails the test
    // when there is none.
    template<class T = QWidget>
    static T *find(const QObject *root, const QString &name)
    {
        T *w = root->findChild<T *>(name);
        EXPECT_TRUE(w) << "no control " << name.toStdString();
        return w;
    }

    // Where control's centre lies in its window, and a click there on the
    // shown window, as the customer clicks: the window hands it to whatever
    // lies at that point (and the main window to the current step).
    static QPoint centreInWindow(const QWidget *control);
    static void clickOver(const QWidget *control);
    // Where one of a spin box's arrows is drawn, in the box's coordinates.
    static QRect spinArrow(const QSpinBox *box, QStyle::SubControl which);
    // Moves the pointer onto control's centre on the shown window once the
    // window's layout has settled (the control stays in place over a few
    // rounds of events), as the customer rests the pointer on what is shown.
    static void restPointerOn(const QWidget *control);
    // Whether a click at control's centre reaches it: it is shown and
    // nothing (a note, a dialog's overlay) lies over that point.
    static bool reachable(const QWidget *control);

    // Saves a picture of w as <build>/screenshots/<suite>.<test>.<state>.png
    // and answers the file name. The layout check (layoutcheck.h) runs on w
    // then; its findings go beside the picture (".layout.txt"), and fail the
    // test when strictLayout is set.
    static QString screenshot(QWidget *w, const QString &state);
    // The whole text a label or text box stands for: a text cut to fit (the
    // top bar's) carries it as its tooltip.
    static QString wholeText(const QWidget *w);
    static bool strictLayout;
    // Made once in a test folder whose shown states all read whole: from
    // then on a layout fault fails the window test that shows it.
    struct StrictLayout
    {
        StrictLayout() { strictLayout = true; }
    };

    // The demo store's look (colours, font, full-stroke buttons), which the
    // windows wear unless a test sets another in bookConfig() before the
    // main window is made.
    static void setDemoStoreLook(BookConfigValues &c);

private:
    // The main window sets the thumbnail side from the screen, the start
    // screen the session's picture and QR-code providers.
    BookConfigGuard m_bookConfig;
    ThumbSideGuard m_thumbSide{ThumbSide()};
    WebResNeededGuard m_webResNeeded{TSession::OnWebResNeeded()};
    WebQRCodeNeededGuard m_webQRCodeNeeded{TSession::OnWebQRCodeNeeded()};
    std::unique_ptr<testsupport::LabServerWithFiles> m_server;
    std::unique_ptr<Twndscreencontroller> m_main;
};
