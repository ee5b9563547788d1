// Step switching, the form-ready registry, dialogs over their host and the
// message box.
#include "windowtest.h"

#include "programwindows.h"
#include "ubitmapspeedbutton.h"
#include "windowregistry.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A step that records its hooks into a shared journal.
class RecordingStep : public TBookForm
{
    Q_OBJECT
public:
    // The journal is held by reference, so the list must outlive the step; the fixture's list
    // does, as TearDown deletes the steps first. With withRoot false there is no child called
    // ScaleRoot, which is how a test gets a step that ChangeStep turns down.
    RecordingStep(const QString &name, QStringList &journal, bool withRoot = true)
        : m_name(name), m_journal(journal)
    {
        if (withRoot) {
            auto *root = new QWidget(this);
            root->setObjectName(QStringLiteral("ScaleRoot"));
            auto *v = new QVBoxLayout(root);
            auto *title = new QLabel(name, root);
            title->setAlignment(Qt::AlignCenter);
            v->addWidget(title);
        }
    }
    // The call is noted before the answer is given, so a refusal shows up in the journal too. A
    // test sets accept to false before the switch to make the step refuse.
    bool Init() override
    {
        m_journal << m_name + QStringLiteral(".Init");
        return accept;
    }
    void Init2() override { m_journal << m_name + QStringLiteral(".Init2"); }
    void DeInit() override { m_journal << m_name + QStringLiteral(".DeInit"); }
    void DeInit2() override { m_journal << m_name + QStringLiteral(".DeInit2"); }

    bool accept = true;

private:
    QString m_name;
    QStringList &m_journal;
};

// Counts how often a widget is shown.
class ShowCounter : public QObject
{
public:
    int shows = 0;
    // Returning false lets the event go on to the watched widget, so counting leaves its behaviour
    // alone.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Starts a test with step A in the main window and an empty journal. A is brought in with the
// hooks off. The steps are made without a parent, so TearDown deletes them itself, while env still
// exists.
class StepSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = env.shownMainWindow();
        a = new RecordingStep(QStringLiteral("A"), journal);
        b = new RecordingStep(QStringLiteral("B"), journal);
        ChangeStep(main->currentform, a, false);
        journal.clear();
    }
    void TearDown() override
    {
        delete a;
        delete b;
    }

    // A switch moves a step's root widget, not the step itself, so the root's parent tells whether
    // the window shows that step.
    bool inHost(TBookForm *step) const { return step->scaleRoot()->parent() == main->ScaleRootL(); }

    WindowTestEnvironment env;
    Twndscreencontroller *main = nullptr;
    QStringList journal;
    RecordingStep *a = nullptr;
    RecordingStep *b = nullptr;
};

} // namespace

TEST_F(StepSwitch, HooksRunInOrderAndTheRootsSwap)
{
    ChangeStep(a, b);
    // A is asked to leave before B is tried, but its DeInit2 waits until B has accepted and had
    // its Init2. The refusal test below relies on this order: A can still be kept there.
    EXPECT_EQ(journal, QStringList({"A.DeInit", "B.Init", "B.Init2", "A.DeInit2"}));
    EXPECT_EQ(main->currentform, b);
    EXPECT_TRUE(inHost(b));
    EXPECT_FALSE(inHost(a));
    EXPECT_TRUE(b->scaleRoot()->isVisible());
    EXPECT_FALSE(main->LDummy()->isVisible());
    WindowTestEnvironment::screenshot(main, QStringLiteral("stepB"));
}

TEST_F(StepSwitch, WithoutHooksTheRootsStillSwap)
{
    // The third argument turns off the four hooks together; the change of currentform and the move
    // of the roots must not depend on them.
    ChangeStep(a, b, false);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(main->currentform, b);
    EXPECT_TRUE(inHost(b));
    EXPECT_FALSE(inHost(a));
}

TEST_F(StepSwitch, ARefusedInitGivesTheOldStepItsInitAgainAndKeepsIt)
{
    b->accept = false;
    ChangeStep(a, b);
    // B.Init2 and A.DeInit2 are missing because B refused; the A.Init at the end makes up for the
    // A.DeInit that had already run.
    EXPECT_EQ(journal, QStringList({"A.DeInit", "B.Init", "A.Init"}));
    EXPECT_EQ(main->currentform, a);
    EXPECT_TRUE(inHost(a));
    EXPECT_FALSE(inHost(b));
    EXPECT_FALSE(main->LDummy()->isVisible());
}

// A refused switch is the program's fault, not the customer's: its detail
// goes to the log as an error, the customer sees nothing.
TEST_F(StepSwitch, BadSwitchesAreLoggedAndMoveNothing)
{
    // Watches LDummy for the whole test: if it were shown and hidden again within one ChangeStep,
    // isVisible() would be false afterwards, but the count would be 1.
    ShowCounter busy;
    main->LDummy()->installEventFilter(&busy);
    ChangeStep(a, nullptr);
    EXPECT_EQ(busy.shows, 0);
    EXPECT_FALSE(main->PMessage()->isVisible());

    // Shares the journal with A and B, so the empty journal at the end also proves that the step
    // without a root got no hook.
    RecordingStep rootless(QStringLiteral("C"), journal, false);
    const struct
    {
        TBookForm *to;
        const char *logged;
    } cases[] = {{a, "ChangeStep: the same step twice: "}, {&rootless, "ChangeStep: no ScaleRoot in "}};
    for (const auto &c : cases) {
        ChangeStep(a, c.to);
        EXPECT_FALSE(main->PMessage()->isVisible());
        // Starts false, so the EXPECT_TRUE below needs GetLog to have set it.
        bool error = false;
        EXPECT_TRUE(TSession::instance()->GetLog(error).contains(QString::fromLatin1(c.logged))) << c.logged;
        EXPECT_TRUE(error);
        EXPECT_EQ(main->currentform, a);
        EXPECT_TRUE(inHost(a));
    }
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(busy.shows, 0);
    WindowTestEnvironment::screenshot(main, QStringLiteral("error"));
    main->LDummy()->removeEventFilter(&busy);
}

TEST_F(StepSwitch, PlaceholderStepsLeadThereAndBPriorLeadsBack)
{
    auto *browser = new TWNDOpenProj;
    setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
    browser->LoadRes(main->resourceFolder()); // skinned as the start-up makes it
    auto *start = programWindowAs<TBookForm>(QStringLiteral("TWNDMain"));
    ASSERT_TRUE(start);
    ChangeStep(a, start, false);
    // QTest hands the click to the widget itself, with the point in the widget's own coordinates,
    // so it arrives even where something else lies on top; the next test looks at what lies on
    // top.
    QTest::mouseClick(WindowTestEnvironment::find<TBitmapSpeedButton>(start->scaleRoot(), "BOpen"), Qt::LeftButton,
                      {}, QPoint(5, 5));
    EXPECT_EQ(main->currentform, browser);
    EXPECT_EQ(WindowTestEnvironment::find<QLabel>(browser->scaleRoot(), "TProdName")->text(),
              QStringLiteral("Mis proyectos"));
    EXPECT_TRUE(main->BPrior()->Enabled());
    WindowTestEnvironment::screenshot(main, QStringLiteral("placeholder"));
    QTest::mouseClick(main->BPrior(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(main->currentform, start);
}

// What the customer clicks in the top bar is the button drawn there: no
// invisible control lies over any of them, and a click on the window where
// the back arrow is leads back.
TEST_F(StepSwitch, EveryTopBarButtonTakesTheClicksOnItAndTheBackArrowLeadsBack)
{
    main->SetUrlHelp(QStringLiteral("https://example.com/ayuda"), true);
    main->SetUrlPrice(QStringLiteral("https://example.com/precios"));
    QStringList checked;
    // Inside this loop b is a button and hides the fixture's step b.
    for (TBitmapSpeedButton *b : main->findChild<QWidget *>(QStringLiteral("LTop"))->findChildren<TBitmapSpeedButton *>()) {
        if (!b->isVisible())
            continue;
        // The widget the window hands a click at that point: what
        // QApplication::widgetAt answers, asked of the window itself as the
        // offscreen screen is narrower than the window.
        const QWidget *under = main->childAt(WindowTestEnvironment::centreInWindow(b));
        // childAt gives the topmost visible child at the point, or null, so it equals the button
        // unless something covers the centre or nothing is found there. The message tests for null
        // because of that second case.
        EXPECT_EQ(under, b) << b->objectName().toStdString() << " lies under "
                            << (under ? under->objectName().toStdString() : std::string("nothing"));
        checked << b->objectName();
    }
    // The loop skips hidden buttons, so without this list a button that failed to appear would
    // pass untested.
    for (const char *name : {"BPrior", "BNext", "BHelpUrl", "BPriceUrl", "Blogin", "BXat", "BMail", "BFaq"})
        EXPECT_TRUE(checked.contains(QLatin1String(name))) << name << " is not shown";

    auto *browser = new TWNDOpenProj;
    setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
    browser->LoadRes(main->resourceFolder()); // skinned as the start-up makes it
    auto *start = programWindowAs<TBookForm>(QStringLiteral("TWNDMain"));
    ASSERT_TRUE(start);
    ChangeStep(a, start, false);
    // This switch runs the hooks, so the browser could refuse it; the ASSERT below then ends the
    // test, as a click on BPrior would prove nothing.
    ChangeStep(start, browser);
    ASSERT_EQ(main->currentform, browser);
    ASSERT_TRUE(main->BPrior()->Enabled());
    WindowTestEnvironment::screenshot(main, QStringLiteral("browser"));
    WindowTestEnvironment::clickOver(main->BPrior());
    EXPECT_EQ(main->currentform, start);
}

TEST(FormReady, AFormIsReadyOnlyOnceItsCreationRegisteredIt)
{
    struct SelfResizing : QWidget
    {
        // Starts true, so the test passes only if the constructor asked IsFormReady and got false.
        bool readyWhileResizing = true;
        SelfResizing()
        {
            show();
            resize(300, 200); // resizes during its own creation
            readyWhileResizing = IsFormReady(this);
            // Registering comes last: show() and resize() can deliver events to the form while it
            // is still being built, and until this line handlers can tell so from IsFormReady.
            RegisterReadyForm(this);
        }
    };
    SelfResizing form;
    EXPECT_FALSE(form.readyWhileResizing);
    EXPECT_TRUE(IsFormReady(&form));
    QWidget other;
    EXPECT_FALSE(IsFormReady(&other));
}

TEST(MessageDialog, IconsAndButtonSetsMapToTheirBoxes)
{
    const std::pair<TMsgDlgType, MessageBoxIcon> icons[] = {{mtWarning, MessageBoxIcon::Warning},
                                                             {mtError, MessageBoxIcon::Error},
                                                             {mtInformation, MessageBoxIcon::Information},
                                                             {mtConfirmation, MessageBoxIcon::Question},
                                                             {mtCustom, MessageBoxIcon::Information}};
    for (const auto &[type, icon] : icons)
        EXPECT_EQ(messageBoxIcon(type), icon) << type;
    // A set must match exactly to get its box; the other sets here fall back to Ok. Thus {mbYes,
    // mbCancel} becomes neither YesNo nor OkCancel, and adding mbHelp to Yes, No and Cancel loses
    // YesNoCancel.
    const std::pair<TMsgDlgButtons, MessageBoxButtons> sets[] = {
        {{mbYes, mbNo, mbCancel}, MessageBoxButtons::YesNoCancel},
        {{mbYes, mbNo}, MessageBoxButtons::YesNo},
        {{mbOK, mbCancel}, MessageBoxButtons::OkCancel},
        {{mbOK}, MessageBoxButtons::Ok},
        {{mbYes, mbCancel}, MessageBoxButtons::Ok},
        {{mbYes, mbNo, mbCancel, mbHelp}, MessageBoxButtons::Ok},
        {{}, MessageBoxButtons::Ok}};
    for (const auto &[buttons, box] : sets)
        EXPECT_EQ(messageBoxButtons(buttons), box) << buttons.size();

    WindowTestEnvironment env;
    env.answers = {IDNO};
    EXPECT_EQ(TDAMessageBox::MessageDialog(QStringLiteral("Atención"), QStringLiteral("¿Seguro?"), mtConfirmation,
                                           {mbYes, mbNo}, 0),
              IDNO);
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].title, QStringLiteral("Atención"));
    EXPECT_EQ(env.boxes[0].icon, MessageBoxIcon::Question);
    EXPECT_EQ(env.boxes[0].buttons, MessageBoxButtons::YesNo);
}

namespace {

class TestDialog : public TWNDDialog
{
    Q_OBJECT
public:
    TestDialog()
    {
        auto *lo = new QWidget(this);
        lo->setObjectName(QStringLiteral("LO"));
        lo->setAutoFillBackground(true);
        lo->resize(300, 120);
        ok = new TBitmapSpeedButton(lo);
        ok->setObjectName(QStringLiteral("Bok"));
        ok->setGeometry(100, 60, 100, 36);
        ok->OnClick = [this](TObject *) { fireOk(); };
    }
    void Init(TObject *p) override { param = p; }

    TObject *param = nullptr;
    TBitmapSpeedButton *ok = nullptr;
};

} // namespace

TEST(DialogOverlay, ADialogTakesAllInputBelowItUntilItAnswers)
{
    WindowTestEnvironment env;
    QWidget host;
    host.resize(600, 400);
    auto *below = new TBitmapSpeedButton(&host);
    below->setGeometry(0, 0, 600, 400);
    int belowClicks = 0;
    below->OnClick = [&](TObject *) { ++belowClicks; };
    host.show();

    TestDialog dlg;
    TObject param;
    QList<TObject *> oks;
    // Collecting the senders lets one comparison check two things later: that Ok was reported
    // once, and that the dialog was the sender.
    showDialog(&host, &dlg, &param, [&](TObject *s) { oks << s; });
    EXPECT_TRUE(dialogShown(&dlg));
    EXPECT_EQ(dlg.param, &param);
    WindowTestEnvironment::screenshot(&host, QStringLiteral("shown"));

    // The first click goes to the host itself, the second to whatever child now lies at (10, 10).
    // Without the overlay that child would be the button below, and the count would rise.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(host.childAt(10, 10), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(belowClicks, 0);

    QTest::mouseClick(dlg.ok, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(oks, QList<TObject *>({&dlg}));
    EXPECT_FALSE(dialogShown(&dlg));
    // The dialog's body has to be the dialog's child again after the answer; left under the host,
    // it would be deleted together with it.
    EXPECT_EQ(dlg.rootLayout()->parent(), &dlg);
    QTest::mouseClick(below, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(belowClicks, 1);
}

#include "stepswitch_test.moc"
