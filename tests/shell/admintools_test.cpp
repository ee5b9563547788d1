// The administrator strip: the log and price memos, the worker switches,
// the shadow boxes, the server's rendering, and the language buttons.
#include "windowtest.h"

#include "admintools.h"
#include "filedialoghook.h"
#include "numberbox.h"
#include "ubaseffect.h"
#include "ubitmapspeedbutton.h"
#include "waitfor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <thread>

namespace {

// The predefined shadow as the process starts, given back at the end.
struct PredefShadowGuard
{
    // The four values are read while the guard is being built, so it has to be declared before the
    // test changes the predefined shadow.
    float dif = TBaseOmbraEffect::Predefdif(), ofx = TBaseOmbraEffect::Predefofx(),
          ofy = TBaseOmbraEffect::Predefofy(), transp = TBaseOmbraEffect::Predeftransp();
    // Locals are destroyed in reverse order: a guard declared after the environment puts things
    // back while the window still exists.
    ~PredefShadowGuard()
    {
        // SetPredefShadow takes dif first and then the offsets, while the document hook in the
        // shadow test receives ofx, ofy, dif, transp. Both are plain floats, so a mixed-up order
        // would still compile.
        TBaseOmbraEffect::SetPredefShadow(dif, ofx, ofy, transp);
        // The shadow test's hook writes into a list local to that test; left installed, it would
        // write into a list that is gone.
        setDesignerDocumentHooks({});
        setDeferUploadsUntilOrder(false);
    }
};

// A step that counts the descriptions it is asked to rewrite.
class DescribedStep : public TBookForm
{
public:
    // The child belongs to the form through its Qt parent, so deleting the step deletes it too.
    DescribedStep()
    {
        auto *root = new QWidget(this);
        root->setObjectName(QStringLiteral("ScaleRoot"));
    }
    void SetDescription() override { ++described; }
    int described = 0;
};

QPushButton *adminButton(Twndscreencontroller *w, const char *name)
{
    return WindowTestEnvironment::find<QPushButton>(w, QString::fromLatin1(name));
}

// Setting the text from code does not end an edit, so the signal that Enter or a loss of focus
// would give is emitted by hand.
void typeInto(NumberBox *box, const QString &text)
{
    box->setText(text);
    emit box->editingFinished();
}

} // namespace

TEST(AdminTools, TheLogMemoFollowsTheLogOnlyWhileShown)
{
    WindowTestEnvironment env;
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = startedSession();
    w->activateadmintools(true);
    EXPECT_TRUE(env.find<QWidget>(w, "LAdminTools")->isVisible());
    auto *memo = env.find<QPlainTextEdit>(w, "MLog");

    QTest::mouseClick(adminButton(w, "BLog"), Qt::LeftButton);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_TRUE(w->TUpdateMemolog->isActive());
    // An entry from another thread marks the memo; the timer reloads it.
    std::thread([s] { s->AddLog("desde el cargador", 45000, false); }).join();
    // The thread has been joined and no events have run since, so the flag was set within AddLog
    // itself and the timer had no chance to clear it.
    EXPECT_TRUE(w->updatememolog);
    // The handler is called directly, which spares the test the timer's interval.
    w->TUpdateMemologTimer();
    EXPECT_FALSE(w->updatememolog);
    EXPECT_TRUE(memo->toPlainText().contains("desde el cargador"));
    WindowTestEnvironment::screenshot(w, "adminlog");

    QTest::mouseClick(adminButton(w, "BLog"), Qt::LeftButton);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_TRUE(w->TUpdateMemolog->isActive()) << "the timer keeps running";
    // With the memo hidden the same kind of entry leaves the flag false, so the timer that is
    // still running has nothing to reload.
    s->AddLog("mientras está oculto", 45000, false);
    EXPECT_FALSE(w->updatememolog) << "nothing marks the hidden memo";

    // The queued uploads, sorted, in the same memo.
    QTest::mouseClick(adminButton(w, "BResources"), Qt::LeftButton);
    EXPECT_FALSE(memo->isVisible());

    // An error entry opens the log for an administrator, a second later.
    s->isadmin = true;
    // The third argument makes this an error entry. isadmin has to be true beforehand, as the memo
    // opens by itself for an administrator.
    s->AddLog("algo falló", 45000, true);
    // Work that AddLog posted to the window is delivered here, before the timer is looked at.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->TShowLog->isActive());
    // Called by hand in place of the wait. The handler also stops its timer, so one error does not
    // open the memo over and over.
    w->TShowLogTimer();
    EXPECT_FALSE(w->TShowLog->isActive());
    EXPECT_TRUE(memo->isVisible());
}

TEST(AdminTools, SwitchesCaptionsDeferredUploadsAndTheStripScreenshot)
{
    WindowTestEnvironment env;
    PredefShadowGuard guard;
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = startedSession();
    w->activateadmintools(true);
    QPushButton *upload = adminButton(w, "BUploaderSuspend");
    // The session may have no putter. The value is then false and the comparison below is skipped,
    // which leaves the caption as the check.
    const bool suspended = s->putter && s->putter->Suspended();
    QTest::mouseClick(upload, Qt::LeftButton);
    // The caption names what the next click will do, not the present state: once suspended, it
    // offers to resume.
    EXPECT_EQ(upload->text(), "Upload Resume");
    if (s->putter)
        EXPECT_NE(s->putter->Suspended(), suspended);
    // The second click undoes the first, so the uploader ends as it began.
    QTest::mouseClick(upload, Qt::LeftButton);
    EXPECT_EQ(upload->text(), "Upload Suspend");
    QPushButton *resize = adminButton(w, "BResizerSuspend");
    QTest::mouseClick(resize, Qt::LeftButton);
    EXPECT_EQ(resize->text(), "Resize Resume");
    QTest::mouseClick(resize, Qt::LeftButton);

    QDir().mkpath(TSession::GetAppDir());
    QTest::mouseClick(adminButton(w, "BWorkingdir"), Qt::LeftButton);
    ASSERT_EQ(env.opened.size(), 1);
    // The opened path may come without its last slash while GetAppDir ends in one, so the slash is
    // added where it is missing before the two are compared.
    EXPECT_EQ(env.opened[0].toLocalFile() + (env.opened[0].toLocalFile().endsWith('/') ? "" : "/"),
              TSession::GetAppDir());

    // The click switches the deferral on and hides the button, so the strip offers no second click
    // to undo it; the guard resets the flag.
    QTest::mouseClick(adminButton(w, "Button6"), Qt::LeftButton);
    EXPECT_TRUE(DeferUploadsUntilOrder());
    EXPECT_FALSE(adminButton(w, "Button6")->isVisible());
    WindowTestEnvironment::screenshot(w, "adminstrip");

    // The logo raises the test exception only while the strip shows.
    EXPECT_THROW(w->ILogoClick(), Exception);
    w->activateadmintools(false);
    EXPECT_NO_THROW(w->ILogoClick());
}

TEST(AdminTools, ShadowBoxesKeepTheirValueForTextThatIsNoNumber)
{
    WindowTestEnvironment env;
    PredefShadowGuard guard;
    Twndscreencontroller *w = env.shownMainWindow();
    QList<QList<float>> written;
    // The first hook is left null. The second records its arguments in the order ofx, ofy, dif,
    // transp.
    setDesignerDocumentHooks({nullptr, [&](float ofx, float ofy, float dif, float transp) {
                                  written << QList<float>{ofx, ofy, dif, transp};
                              }});
    // The values are set before the panel opens, as the boxes take them over then: 0.4 goes to
    // SBBlur, the first 0.1 to SBDifx and 0.05 to SBAlfa.
    TBaseOmbraEffect::SetPredefShadow(0.4f, 0.1f, 0.1f, 0.05f);
    w->activateadmintools(true);
    QTest::mouseClick(adminButton(w, "Button10"), Qt::LeftButton);
    QWidget *panel = env.find<QWidget>(w, "PShadows");
    EXPECT_TRUE(panel->isVisible());
    auto *difx = env.find<NumberBox>(w, "SBDifx");
    EXPECT_FLOAT_EQ(float(difx->Value()), 0.1f);
    EXPECT_FLOAT_EQ(float(env.find<NumberBox>(w, "SBBlur")->Value()), 0.4f);
    EXPECT_FLOAT_EQ(float(env.find<NumberBox>(w, "SBAlfa")->Value()), 0.05f);
    WindowTestEnvironment::screenshot(w, "shadows");

    // Text that is no number puts the old value back into the box, 0.1, and leaves both the
    // predefined shadow and the hook alone.
    typeInto(difx, "abc");
    EXPECT_FLOAT_EQ(float(difx->Value()), 0.1f);
    EXPECT_EQ(difx->text(), "0.1");
    EXPECT_FLOAT_EQ(TBaseOmbraEffect::Predefofx(), 0.1f);
    // A decimal comma is accepted: "0,3" is read as 0.3.
    typeInto(difx, "0,3");
    EXPECT_FLOAT_EQ(TBaseOmbraEffect::Predefofx(), 0.3f);
    // 7 lies above the box's upper limit and is cut to 1.0, which is then stored.
    typeInto(env.find<NumberBox>(w, "SBAlfa"), "7");
    EXPECT_FLOAT_EQ(TBaseOmbraEffect::Predeftransp(), 1.0f) << "kept within the box's range";
    // Three edits were made, but "abc" changed nothing, so the hook ran for "0,3" and "7".
    ASSERT_EQ(written.size(), 2) << "no change, nothing written";
    // The first write came after the edit to 0.3, with the other three values still as set above:
    // ofy 0.1, dif 0.4, transp 0.05.
    EXPECT_EQ(written[0], (QList<float>{0.3f, 0.1f, 0.4f, 0.05f}));
    // A new shadow takes the predefined values.
    EXPECT_FLOAT_EQ(TBaseOmbraEffect().ofx, 0.3f);

    QTest::mouseClick(adminButton(w, "Button10"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

TEST(AdminTools, RenderPdfFetchesIntoTmpAndOpensIt)
{
    WindowTestEnvironment env;
    auto &server = env.startServer({{"RenderDoc.pdf", "%PDF-rendered"}});
    Twndscreencontroller *w = env.shownMainWindow();
    TSession *s = TSession::instance();
    // These three values end up in the query. The project's id is its file name without folder and
    // extension: "PROJECTS/P123.xml" gives P123.
    s->userid = "U7";
    s->storeid = "1";
    s->currentproj->filename = env.appDir() + "PROJECTS/P123.xml";
    // The two buttons ask for the same document and differ in one parameter: Button8 sends FLAT=-1
    // and Button9 FLAT=0. The requests are checked in the order of the clicks.
    for (const char *button : {"Button8", "Button9"})
        QTest::mouseClick(adminButton(w, button), Qt::LeftButton);
    const QJsonArray renders = server.requests("RenderDoc");
    ASSERT_EQ(renders.size(), 2);
    EXPECT_EQ(renders[0].toObject().value("query").toString(), "USERID=U7&STOREID=1&PROJECTID=P123&LOWRES=-1&FLAT=-1");
    EXPECT_TRUE(renders[1].toObject().value("query").toString().endsWith("&LOWRES=-1&FLAT=0"));
    ASSERT_EQ(env.opened.size(), 2);
    const QString file = env.opened[0].toLocalFile();
    // The name is 32 hexadecimal digits in either case. The folder is escaped because a path may
    // hold characters, such as dots, that mean something in a pattern.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(TSession::GetAppDir() + "TMP/") +
                                   "[0-9A-F]{32}\\.pdf$", QRegularExpression::CaseInsensitiveOption)
                    .match(file)
                    .hasMatch())
        << file.toStdString();
    EXPECT_EQ(testsupport::readFile(file), "%PDF-rendered");
}

TEST(LanguageButtons, EnglishRetranslatesTheWindowAndAFailedLoadGoesOffline)
{
    WindowTestEnvironment env;
    // The Spanish text is the key that a caption is looked up by, and the EN attribute is its
    // replacement.
    auto &server = env.startServer({{"GetLangs.xml", "<langs><general>"
                                                     "<text ES=\"Acceder\" EN=\"Log in\"/>"
                                                     "<text ES=\"Aceptar\" EN=\"OK\"/>"
                                                     "</general><specific/></langs>"}});
    Twndscreencontroller *w = env.shownMainWindow();
    auto *step = new DescribedStep;
    // The window now points to the step as its current form, but the test still has to delete it
    // at the end.
    ChangeStep(w->currentform, step, false);

    env.find<QWidget>(w, "Llangs")->show();
    QTest::mouseClick(env.find<QWidget>(w, "BEng"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(TSession::instance()->Currentlang(), "EN");
    EXPECT_EQ(w->Blogin()->text(), "Log in");
    EXPECT_EQ(w->Bok()->text(), "OK");
    EXPECT_EQ(step->described, 0) << "only Spanish and Catalan rewrite the description";
    // The language travels as PREFLANG in the request; the last one is taken, as earlier ones may
    // have been made at the start.
    EXPECT_EQ(QUrlQuery(server.requests("GetLangs").last().toObject().value("query").toString())
                  .queryItemValue("PREFLANG"),
              "EN");
    // Going back to Spanish restores the original caption and brings the one rewrite of the
    // description.
    QTest::mouseClick(env.find<QWidget>(w, "BEsp"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w->Blogin()->text(), "Acceder");
    EXPECT_EQ(step->described, 1);

    // From here on the language request is answered with status 500, so the Catalan click fails to
    // load its texts.
    server.addRule({{"action", "GetLangs"}, {"status", 500}, {"times", 0}});
    QTest::mouseClick(env.find<QWidget>(w, "BCat"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(THttpUtil::instance()->Online);
    EXPECT_TRUE(env.find<QWidget>(w, "TNoOnline")->isVisible());
    EXPECT_FALSE(w->LDummy()->isVisible());
    // GetLog needs a variable to report into; its value does not matter here.
    bool error = false;
    EXPECT_TRUE(TSession::instance()->GetLog(error).contains("GetLang:"));
    // Catalan would rewrite the description after a good load; the failed one leaves the count at
    // 1.
    EXPECT_EQ(step->described, 1);
    // The pointer is cleared before the step is deleted, or the window would keep the address of a
    // deleted form until it goes itself.
    w->currentform = nullptr;
    delete step;
}

// Qt's own dialogs (here the file chooser the program opens) follow the
// language chosen with the start screen's buttons, and Spanish comes back.
TEST(LanguageButtons, QtsOwnDialogsSpeakTheChosenLanguage)
{
    WindowTestEnvironment env;
    // The reply holds no texts at all, so the words expected in the dialog cannot come from the
    // server.
    env.startServer({{"GetLangs.xml", "<langs><general/><specific/></langs>"}});
    Twndscreencontroller *w = env.shownMainWindow();
    env.find<QWidget>(w, "Llangs")->show();
    // Spanish comes last, after two other languages, which shows that its words return and do not
    // merely stand there from the start.
    const struct
    {
        const char *button, *lookIn, *cancel;
    } cases[] = {
        {"BDeutch", "Suchen in:", "Abbrechen"},
        {"BEng", "Look in:", "Cancel"},
        {"BEsp", "Ver en:", "Cancelar"},
    };
    for (const auto &c : cases) {
        QTest::mouseClick(env.find<QWidget>(w, c.button), Qt::LeftButton, {}, QPoint(5, 5));
        // The call returns while the dialog is still open, so the test can look for it among the
        // window's children. The callback is empty because the dialog is cancelled.
        openFileDialog(w, FileDialogRequest(QStringLiteral("Importar"), QStringLiteral("Archivo iCal|*.ics")),
                       [](const QString &) {});
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = w->findChild<QFileDialog *>()) && dialog->isVisible(); }));
        // This is the object name of the label in Qt's own widget dialog; a native dialog of the
        // platform would have no such child.
        auto *lookIn = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"));
        ASSERT_TRUE(lookIn && lookIn->isVisible()) << c.button;
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(c.lookIn)) << c.button;
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons) << c.button;
        QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
        ASSERT_TRUE(cancel && cancel->isVisible()) << c.button;
        EXPECT_EQ(cancel->text(), QString::fromUtf8(c.cancel)) << c.button;
        WindowTestEnvironment::screenshot(dialog, QStringLiteral("filedialog-") + QLatin1String(c.button));
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(waitFor([dialog] { return !dialog->isVisible(); }));
        // The closed dialog goes once the events reach its deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A dialog left over would be found first by findChild in the next pass, and its old
        // language would be checked.
        ASSERT_FALSE(w->findChild<QFileDialog *>());
    }
}
