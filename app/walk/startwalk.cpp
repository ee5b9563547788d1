#include "startwalk.h"

#include "layoutcheck.h"
#include "servercallscope.h"
#include "thumbwidgets.h"
#include "ubasecalendar.h"
#include "uclientutils.h"
#include "ubookform.h"
#include "ubitmapspeedbutton.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "uwndmain.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

std::vector<WalkStage> &walkStages()
{
    static std::vector<WalkStage> stages;
    return stages;
}

std::vector<WalkStage> &startAgainStages()
{
    static std::vector<WalkStage> stages;
    return stages;
}

std::function<bool()> &imageStepWalk()
{
    static std::function<bool()> walk;
    return walk;
}

// What each calendar of the month draws in the cells of its days: by day,
// the lines of the day's text, blank-joined (calendars in page order).
QList<QMap<int, QString>> drawnDayTexts(int month)
{
    QList<QMap<int, QString>> out;
    auto *designer = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    if (!designer || !designer->doc)
        return out;
    for (int i = 0; i < designer->doc->PageCount(); ++i)
        for (TDtpShape *shape : designer->doc->GetPage(i)->GetDtpShapes()) {
            auto *calendar = dynamic_cast<TDtpCalendar *>(shape);
            if (!calendar || calendar->GetCalendarXmlData()->fmes != month)
                continue;
            out << calendar->drawnDayTexts();
        }
    return out;
}

bool &walkFailed()
{
    static bool failed = false;
    return failed;
}

class StartWalk : public QObject
{
public:
    StartWalk(const QString &folder, const QString &user, const QString &password, int timeoutMs)
        : QObject(qApp), m_folder(folder), m_user(user), m_password(password), m_timeoutMs(timeoutMs),
          m_calendarRoad(qEnvironmentVariable("PHOTOBOOK_WALK_ROAD") == QLatin1String("calendar")),
          m_automaticRoad(qEnvironmentVariable("PHOTOBOOK_WALK_ROAD") == QLatin1String("automatic")),
          m_desktopOpener(qEnvironmentVariable("PHOTOBOOK_WALK_OPENER") == QLatin1String("desktop")),
          m_calendarAfter(qEnvironmentVariable("PHOTOBOOK_WALK_THEN") == QLatin1String("calendar"))
    {
        QDir().mkpath(folder);
        // The pointer rests in the screen's far corner, off the window, so
        // that no hover preview hides what the pictures show.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen, screen->geometry().bottomRight());
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, &StartWalk::step);
        m_poll.start();
        m_clock.start();
    }

private:
    enum Stage {
        WaitStart,
        TypeLogin,
        WaitSession,
        WaitCategories,
        WaitProducts,
        WaitImages,
        WaitLayoutMode,
        WaitCalendar,
        WaitSummary,
        WaitCover,
        WaitDesigner,
        Further,
        WaitSaveDialog,
        WaitSaved,
        WaitReview,
        WaitOrderName,
        WaitOrder,
        WaitCheckout,
        WaitStartAgain,
        StartAgain,
        Failed,
        Done
    };

    // WaitImages also walks the finishes and theme steps on the way.

    // The shown control of that name inside root, or null.
    static QWidget *shown(QWidget *root, const QString &name)
    {
        if (!root)
            return nullptr;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // Whether the program is idle: a step shown, nothing busy, no server call
    // on its way.
    // Nothing under way that the window waits for: no call to the
    // laboratory, no download or picture load whose result has not arrived.
    static bool idle(Twndscreencontroller *main)
    {
        TSession *s = TSession::InstanceIsNull() ? nullptr : TSession::instance();
        return main && main->currentform && !main->LDummy()->isVisible() && !ServerCallScope::running() &&
               (!s || (s->WebResourceCount() == 0 && s->LoadImageCount() == 0));
    }

    // The picture of a stage, and beside it what the layout check finds on
    // the window then ("<stage>.layout.txt", empty when it reads whole).
    void shot(const QString &name)
    {
        QCoreApplication::processEvents();
        screenPicture(wndscreencontroller()).save(QDir(m_folder).filePath(name));
        const QStringList found = layoutFaults(wndscreencontroller());
        QFile faults(QDir(m_folder).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".layout.txt")));
        if (faults.open(QIODevice::WriteOnly))
            for (const QString &line : found)
                faults.write(line.toUtf8() + '\n');
        if (!found.isEmpty())
            describeCutCaptions(QDir(m_folder).filePath(QFileInfo(name).completeBaseName() +
                                                        QStringLiteral(".captions.txt")));
    }

    // Beside a stage whose layout check found faults: each shown button
    // caption that is cut, with what it was laid out with, so that a fault
    // seen once on a busy machine can be told afterwards.
    static void describeCutCaptions(const QString &file)
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        for (ButtonCaption *c : wndscreencontroller()->findChildren<ButtonCaption *>()) {
            if (!c->isVisible() || c->showsWhole())
                continue;
            auto *button = qobject_cast<TBitmapSpeedButton *>(c->parentWidget());
            const QFont f = c->font();
            const QString line =
                QStringLiteral("%1: \"%2\" caption %3x%4 at %5,%6, margins %7/%8, font \"%9\" %10px %11pt%12, "
                               "text %13 px wide; button %14x%15, its font %16px %17pt, polished %18, caption "
                               "polished %19")
                    .arg(button ? button->objectName() : QStringLiteral("?"), c->text)
                    .arg(c->width())
                    .arg(c->height())
                    .arg(c->x())
                    .arg(c->y())
                    .arg(c->margins.left())
                    .arg(c->margins.right())
                    .arg(f.family())
                    .arg(f.pixelSize())
                    .arg(f.pointSizeF())
                    .arg(f.bold() ? QStringLiteral(" bold") : QString())
                    .arg(QFontMetricsF(f).horizontalAdvance(c->text))
                    .arg(button ? button->width() : 0)
                    .arg(button ? button->height() : 0)
                    .arg(button ? button->font().pixelSize() : 0)
                    .arg(button ? button->font().pointSizeF() : 0)
                    .arg(button && button->testAttribute(Qt::WA_WState_Polished))
                    .arg(c->testAttribute(Qt::WA_WState_Polished));
            out.write(line.toUtf8() + '\n');
            qWarning("walk: cut caption %s", qPrintable(line));
        }
    }

    // The thumbnails' buttons shown on a step: those that draw their
    // picture, and those that draw nothing (an empty circle).
    static void thumbButtonPictures(QWidget *step, int &drawn, int &blank)
    {
        auto *form = qobject_cast<TBookForm *>(step);
        QWidget *root = form ? form->scaleRoot() : step;
        for (ThumbImage *icon : root->findChildren<ThumbImage *>()) {
            if (!qobject_cast<ThumbCircle *>(icon->parentWidget()) || !icon->isVisible())
                continue;
            // What the button itself paints, without a background.
            QImage drawing(icon->size(), QImage::Format_ARGB32_Premultiplied);
            drawing.fill(Qt::transparent);
            icon->render(&drawing, QPoint(), QRegion(), QWidget::DrawChildren);
            bool painted = false;
            for (int y = 0; y < drawing.height() && !painted; ++y)
                for (int x = 0; x < drawing.width() && !painted; ++x)
                    painted = qAlpha(drawing.pixel(x, y)) > 0;
            ++(painted ? drawn : blank);
        }
    }

    static void type(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &release);
        }
    }

    static void key(QWidget *w, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }

    static void click(QWidget *w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

    static void clickAt(QWidget *w, const QPoint &at)
    {
        const QPointF global = w->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

    // The first button of the list in the step's scroll box of that name,
    // or null.
    static TBitmapSpeedButton *firstChoice(const QString &step, const QString &list)
    {
        auto *form = programWindowAs<TBookForm>(step);
        QWidget *box = form && form->scaleRoot() ? form->scaleRoot()->findChild<QWidget *>(list) : nullptr;
        const QList<TBitmapSpeedButton *> buttons = box ? box->findChildren<TBitmapSpeedButton *>() : QList<TBitmapSpeedButton *>();
        TBitmapSpeedButton *first = nullptr;
        for (TBitmapSpeedButton *b : buttons)
            if (b->isVisible() && (!first || b->y() < first->y()))
                first = b;
        return first;
    }

    // The shown button of the list whose text is text, or null.
    static TBitmapSpeedButton *choiceNamed(const QString &step, const QString &list, const QString &text)
    {
        auto *form = programWindowAs<TBookForm>(step);
        QWidget *box = form && form->scaleRoot() ? form->scaleRoot()->findChild<QWidget *>(list) : nullptr;
        if (!box)
            return nullptr;
        for (TBitmapSpeedButton *b : box->findChildren<TBitmapSpeedButton *>())
            if (b->isVisible() && b->text().contains(text))
                return b;
        return nullptr;
    }

    // Whether the step's picture is in: its "Leyendo..." label gone.
    static bool pictureIn(const QString &step)
    {
        auto *form = programWindowAs<TBookForm>(step);
        QWidget *wait = form && form->scaleRoot() ? form->scaleRoot()->findChild<QWidget *>(QStringLiteral("TImawait"))
                                                  : nullptr;
        return !wait || !wait->isVisible();
    }

    // A finish on screen: its option chosen (the preset one, else the
    // first) and its picture in, then Next to the following finish or on.
    void walkFinish(Twndscreencontroller *main)
    {
        const QString step = QStringLiteral("TWNDSelAcabados");
        if (!main->BNext()->Enabled()) {
            TBitmapSpeedButton *category = firstChoice(step, QStringLiteral("SBCats"));
            TBitmapSpeedButton *option = firstChoice(step, QStringLiteral("SBSubacabados"));
            if (!option && category && !category->IsPressed()) {
                click(category);
            } else if (option) {
                click(option);
            } else {
                fail(QStringLiteral("the finishes step offers no option"));
                return;
            }
            m_idlePolls = 0;
            return;
        }
        if (!pictureIn(step))
            return;
        shot(QStringLiteral("6-finishes.png"));
        m_idlePolls = 0;
        click(main->BNext());
    }

    // The theme step: the first main theme chosen (and with it its first
    // theme), its picture in, then Next into the image selection.
    void walkTheme(Twndscreencontroller *main)
    {
        const QString step = QStringLiteral("Twndseltema");
        if (!main->BNext()->Enabled()) {
            TBitmapSpeedButton *first = firstChoice(step, QStringLiteral("SBMainThemes"));
            if (!first || first->IsPressed()) {
                fail(QStringLiteral("the theme step offers no theme"));
                return;
            }
            click(first);
            m_idlePolls = 0;
            return;
        }
        if (!pictureIn(step))
            return;
        shot(QStringLiteral("7-themes.png"));
        m_idlePolls = 0;
        click(main->BNext());
    }

    // The text of the shown combo box of that name, or a null string.
    static QString chosenIn(QWidget *root, const QString &name)
    {
        auto *list = qobject_cast<QComboBox *>(shown(root, name));
        return list ? list->currentText() : QString();
    }

    // The calendar's options step with its preview: the store's holidays
    // and saints' days chosen, as the customer picks them from their lists
    // with the keyboard; back to the images and forward again, where both
    // stay chosen; an event typed into a new personal list, its day set
    // with the day box's arrows and the Up key; then Next opens the designer
    // with the options as they are.
    void walkCalendar(Twndscreencontroller *main)
    {
        QWidget *options = programWindow(QStringLiteral("TWNDSelCal"));
        switch (m_calendarStage) {
        case 0: // the lists chosen
            if (main->currentform != options)
                return;
            for (const char *name : {"CBCals", "CBSant"}) {
                auto *list = qobject_cast<QComboBox *>(shown(main, QString::fromLatin1(name)));
                if (!list || list->count() < 2) {
                    fail(QStringLiteral("the calendar step offers no list in %1").arg(QLatin1String(name)));
                    return;
                }
                list->setFocus();
                key(list, Qt::Key_Down);
            }
            break;
        case 1: // their picture, then back to the images
            if (main->currentform != options)
                return;
            m_calendarsChosen = {chosenIn(main, QStringLiteral("CBCals")), chosenIn(main, QStringLiteral("CBSant"))};
            shot(QStringLiteral("8c-calendar.png"));
            click(main->BPrior());
            break;
        case 2: // forward again
            if (main->currentform != programWindow(QStringLiteral("TWNDAuto3")))
                return;
            click(main->BNext());
            break;
        case 3: // the same choices; the event lists
            if (main->currentform != options)
                return;
            if (QStringList{chosenIn(main, QStringLiteral("CBCals")), chosenIn(main, QStringLiteral("CBSant"))} !=
                m_calendarsChosen) {
                fail(QStringLiteral("the holidays and saints chosen were not kept: %1")
                         .arg(m_calendarsChosen.join(QStringLiteral(", "))));
                return;
            }
            shot(QStringLiteral("8d-calendar-again.png"));
            if (QWidget *lists = shown(main, QStringLiteral("BmyCals")))
                click(lists);
            else {
                fail(QStringLiteral("no button to the event lists"));
                return;
            }
            break;
        case 4: // a new list
            if (QWidget *newList = shown(main, QStringLiteral("BNewCal")))
                click(newList);
            else
                return;
            break;
        case 5:
            if (QWidget *ok = shown(main, QStringLiteral("BListNameOk")))
                click(ok);
            else
                return;
            break;
        case 6: // a new event
            if (QWidget *newEvent = shown(main, QStringLiteral("BNewEvent")))
                click(newEvent);
            else
                return;
            break;
        case 7: { // its day: the up arrow 27 times and the Up key once
            auto *day = qobject_cast<QSpinBox *>(shown(main, QStringLiteral("NBDia")));
            if (!day)
                return;
            QStyleOptionSpinBox opt;
            opt.initFrom(day);
            opt.subControls = QStyle::SC_All;
            opt.buttonSymbols = day->buttonSymbols();
            opt.frame = day->hasFrame();
            const QRect up = day->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, day);
            if (up.width() < 4 || up.height() < 4) {
                fail(QStringLiteral("the event's day box shows no arrows"));
                return;
            }
            for (int i = 0; i < 27; ++i)
                clickAt(day, up.center());
            day->setFocus();
            key(day, Qt::Key_Up);
            if (day->value() != 29) {
                fail(QStringLiteral("the event's day is %1 after its arrows").arg(day->value()));
                return;
            }
            shot(QStringLiteral("8e-event-day.png"));
            if (QWidget *ok = shown(main, QStringLiteral("BEventNameOk")))
                click(ok);
            break;
        }
        case 8: { // the event listed on its day; the lists kept
            // The step shows its own list of dates under the same name.
            bool listed = false;
            for (QWidget *dates : main->findChildren<QWidget *>(QStringLiteral("SBDates")))
                if (dates->isVisible())
                    for (QLabel *l : dates->findChildren<QLabel *>(QStringLiteral("LDate")))
                        listed = listed || (l->isVisible() && l->text() == QLatin1String("29 de Enero"));
            if (!listed)
                return;
            shot(QStringLiteral("8f-event-listed.png"));
            // The lists' own OK: windows left from an earlier road may hold
            // another of that name.
            QWidget *ok = nullptr;
            for (QWidget *w = shown(main, QStringLiteral("BNewCal")); w && !ok; w = w->parentWidget())
                ok = shown(w, QStringLiteral("Bok"));
            if (ok)
                click(ok);
            else {
                fail(QStringLiteral("no OK in the event lists"));
                return;
            }
            break;
        }
        case 9: // the new list taken for the calendar
            if (QWidget *take = shown(shown(main, QStringLiteral("LSelect")), QStringLiteral("BOk")))
                click(take);
            else if (shown(main, QStringLiteral("BNewCal")))
                return;
            break;
        default: // the step again, its preview with the event; Next
            if (main->currentform != options || shown(main, QStringLiteral("BNewCal")))
                return;
            shot(QStringLiteral("8g-calendar-events.png"));
            next(WaitDesigner);
            click(main->BNext());
            return;
        }
        ++m_calendarStage;
        m_clock.restart();
        m_idlePolls = 0;
    }

    void next(Stage stage)
    {
        m_stage = stage;
        m_clock.restart();
        m_idlePolls = 0;
    }

    // The program closes and ends with an error (startWalkFailed); when the
    // close asks whether to keep what the walk left unsaved, the walk
    // answers "No guardar" itself, as nobody else would.
    void fail(const QString &why)
    {
        qWarning("start walk: %s", qPrintable(why));
        shot(QStringLiteral("walk-failed.png"));
        walkFailed() = true;
        m_stage = Failed;
        if (Twndscreencontroller *main = wndscreencontroller())
            main->close();
    }

    void leaveWithoutSaving()
    {
        if (QWidget *noSave = shown(wndscreencontroller(), QStringLiteral("BNoSave")))
            click(noSave);
    }

    void finish()
    {
        m_stage = Done;
        m_poll.stop();
        if (Twndscreencontroller *main = wndscreencontroller())
            main->close();
    }

    // Clicks the designer's save button; the name dialog comes next.
    void saveTheProject()
    {
        QWidget *save = shown(wndscreencontroller(), QStringLiteral("BSave"));
        if (!save) {
            fail(QStringLiteral("no save button"));
            return;
        }
        m_stage = WaitSaveDialog;
        m_clock.restart();
        m_idlePolls = 0;
        click(save);
    }

    void step()
    {
        if (m_inStep || m_stage == Done)
            return;
        m_inStep = true;
        if (m_stage == Failed)
            leaveWithoutSaving();
        else
            run();
        m_inStep = false;
    }

    void run()
    {
        Twndscreencontroller *main = wndscreencontroller();
        auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
        if (m_clock.elapsed() > m_timeoutMs) {
            fail(QStringLiteral("stage %1 did not come").arg(int(m_stage)));
            return;
        }
        // A stage counts once nothing has been under way for a few polls in a
        // row: the results handed over have been shown by then.
        if (!idle(main) || !start) {
            m_idlePolls = 0;
            return;
        }
        if (++m_idlePolls < 4)
            return;
        switch (m_stage) {
        case WaitStart: {
            QWidget *login = start->control(QStringLiteral("LayLogin"));
            if (!login || !login->isVisible())
                return;
            shot(QStringLiteral("1-start.png"));
            QWidget *user = start->control(QStringLiteral("EUser"));
            QWidget *password = start->control(QStringLiteral("EPWD"));
            type(user, m_user);
            type(password, m_password);
            next(TypeLogin);
            return;
        }
        case TypeLogin: {
            shot(QStringLiteral("2-login.png"));
            next(WaitSession);
            // Enter in the password logs in; the session starts meanwhile.
            key(start->control(QStringLiteral("EPWD")), Qt::Key_Return);
            return;
        }
        case WaitSession: {
            QWidget *buttons = start->control(QStringLiteral("Layleft"));
            if (!buttons || !buttons->isVisible() || main->currentform != start)
                return;
            shot(QStringLiteral("3-session.png"));
            next(WaitCategories);
            click(start->control(QStringLiteral("BNew")));
            return;
        }
        case WaitCategories: {
            const QString step = QStringLiteral("TWNDSelEntorno");
            if (main->currentform != programWindow(step))
                return;
            // The first category chosen (on the calendar road the
            // calendars'), its picture in: the picture of the stage; then
            // Next.
            TBitmapSpeedButton *first = m_calendarRoad ? choiceNamed(step, QStringLiteral("SBCats"),
                                                                     QStringLiteral("Calendarios"))
                                                       : firstChoice(step, QStringLiteral("SBCats"));
            if (!first) {
                fail(QStringLiteral("the category step lists no category"));
                return;
            }
            if (!first->IsPressed()) {
                click(first);
                m_idlePolls = 0;
                return;
            }
            if (!pictureIn(step))
                return;
            shot(QStringLiteral("4-categories.png"));
            next(WaitProducts);
            click(main->BNext());
            return;
        }
        case WaitProducts: {
            const QString step = QStringLiteral("Twndselprod");
            if (main->currentform != programWindow(step))
                return;
            // A product chosen (and priced), its picture in; then Next, which
            // loads the finishes and themes and leads on.
            TBitmapSpeedButton *product = firstChoice(step, QStringLiteral("SBprods"));
            TBitmapSpeedButton *category = firstChoice(step, QStringLiteral("SBCats"));
            if (!product && category && !category->IsPressed()) {
                click(category);
                m_idlePolls = 0;
                return;
            }
            if (!product) {
                fail(QStringLiteral("the product step lists no product"));
                return;
            }
            if (!product->IsPressed()) {
                click(product);
                m_idlePolls = 0;
                return;
            }
            if (!pictureIn(step))
                return;
            shot(QStringLiteral("5-products.png"));
            next(WaitImages);
            click(main->BNext());
            return;
        }
        case WaitImages: {
            if (main->currentform == programWindow(QStringLiteral("TWNDSelAcabados"))) {
                walkFinish(main);
                return;
            }
            if (main->currentform == programWindow(QStringLiteral("Twndseltema"))) {
                walkTheme(main);
                return;
            }
            if (main->currentform != programWindow(QStringLiteral("TWNDAuto3")))
                return;
            if (imageStepWalk() && !m_imagesAdded) {
                m_imagesAdded = true;
                if (!imageStepWalk()()) {
                    fail(QStringLiteral("the image step took no selection"));
                    return;
                }
                m_idlePolls = 0;
                return;
            }
            shot(QStringLiteral("8-images.png"));
            next(imageStepWalk() ? WaitLayoutMode : m_calendarRoad ? WaitCalendar : WaitDesigner);
            // "Continuar" goes on with the chosen product and its theme into
            // the designer.
            click(main->BNext());
            return;
        }
        case WaitLayoutMode: {
            // A book asks for the layout mode; the manual one is taken. Other
            // products go on at once, a calendar into its options step.
            QWidget *manual = shown(main, QStringLiteral("BManual"));
            if (!manual) {
                if (main->currentform == programWindow(QStringLiteral("TWNDSelCal")))
                    next(WaitCalendar);
                else if (main->currentform == programWindow(QStringLiteral("TWNDMaquetador")))
                    next(WaitDesigner);
                return;
            }
            shot(QStringLiteral("8a-modes.png"));
            if (m_automaticRoad) {
                auto *automatic = qobject_cast<TBitmapSpeedButton *>(shown(main, QStringLiteral("BAuto")));
                if (!automatic || !automatic->Enabled()) {
                    fail(QStringLiteral("the automatic mode is not offered for these photos"));
                    return;
                }
                next(WaitSummary);
                click(automatic);
                return;
            }
            next(m_calendarRoad ? WaitCalendar : WaitDesigner);
            click(manual);
            return;
        }
        case WaitSummary: {
            // The automatic summary with the demo photos laid out; Next, and
            // "Continuar" when the photos leave pages or boxes empty.
            QWidget *summary = programWindow(QStringLiteral("TWNDAutomatic"));
            if (main->currentform != summary) {
                if (m_summaryNext && (main->currentform == programWindow(QStringLiteral("TWNDVariables")) ||
                                      main->currentform == programWindow(QStringLiteral("TWNDAuto"))))
                    next(WaitCover);
                return;
            }
            if (QWidget *go = shown(main, QStringLiteral("BOption1_1"))) {
                click(go);
                m_idlePolls = 0;
                return;
            }
            if (m_summaryNext || !main->BNext()->isEnabled())
                return;
            // Each photo's turn and featured buttons show their pictures.
            int drawn = 0, blank = 0;
            thumbButtonPictures(summary, drawn, blank);
            if (drawn == 0 || blank > 0) {
                fail(QStringLiteral("the summary's thumbnails show %1 buttons with their picture and %2 without")
                         .arg(drawn)
                         .arg(blank));
                return;
            }
            shot(QStringLiteral("8s-summary.png"));
            m_summaryNext = true;
            m_idlePolls = 0;
            click(main->BNext());
            return;
        }
        case WaitCover: {
            // The theme's texts, when it has any, then the cover step; its
            // Next builds the automatic book in the designer.
            if (main->currentform == programWindow(QStringLiteral("TWNDVariables"))) {
                // The customer writes the book's dedication over the theme's
                // suggestion; the cover shows it next.
                if (!m_variablesTyped) {
                    m_variablesTyped = true;
                    QLineEdit *text = nullptr;
                    for (QLineEdit *e : main->findChildren<QLineEdit *>())
                        if (!text && e->isVisible() && e->parentWidget() &&
                            e->parentWidget()->property("variableConstant").isValid())
                            text = e;
                    if (text) {
                        text->setFocus();
                        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
                        QCoreApplication::sendEvent(text, &all);
                        type(text, QStringLiteral("Para los abuelos"));
                    }
                    m_idlePolls = 0;
                    return;
                }
                if (!m_variablesShot) {
                    shot(QStringLiteral("8v-variables.png"));
                    m_variablesShot = true;
                    m_idlePolls = 0;
                    click(main->BNext());
                }
                return;
            }
            if (main->currentform != programWindow(QStringLiteral("TWNDAuto")) || !main->BNext()->isEnabled())
                return;
            // The customer titles the book on its cover.
            auto *title = qobject_cast<QLineEdit *>(shown(main, QStringLiteral("ETitol")));
            if (title && title->text().isEmpty()) {
                type(title, QStringLiteral("Mi fotolibro"));
                m_idlePolls = 0;
                return;
            }
            shot(QStringLiteral("8v-cover.png"));
            next(WaitDesigner);
            click(main->BNext());
            return;
        }
        case WaitCalendar: {
            walkCalendar(main);
            return;
        }
        case WaitDesigner: {
            // The manual layout asks for the theme's texts too; the book road
            // keeps the theme's suggestions.
            if (!m_automaticRoad && main->currentform == programWindow(QStringLiteral("TWNDVariables")) &&
                main->BNext()->isEnabled()) {
                m_idlePolls = 0;
                click(main->BNext());
                return;
            }
            if (main->currentform != programWindow(QStringLiteral("TWNDMaquetador")))
                return;
            shot(QStringLiteral("9-designer.png"));
            if (m_calendarRoad) {
                // The event typed for 29 January lies in that day's cell of
                // every January the calendar draws, and in no other.
                const QList<QMap<int, QString>> januaries = drawnDayTexts(1);
                if (januaries.isEmpty()) {
                    fail(QStringLiteral("the designer draws no January"));
                    return;
                }
                for (const QMap<int, QString> &days : januaries) {
                    bool elsewhere = false;
                    QStringList drawn;
                    for (auto d = days.cbegin(); d != days.cend(); ++d) {
                        elsewhere = elsewhere || (d.key() != 29 && d.value().contains(QLatin1String("Nuevo evento")));
                        drawn << QStringLiteral("%1: \"%2\"").arg(d.key()).arg(d.value());
                    }
                    if (days.value(29) != QLatin1String("Nuevo evento") || elsewhere) {
                        fail(QStringLiteral("the event of 29 January is not drawn under the 29th alone; January's "
                                            "cells draw %1")
                                 .arg(drawn.join(QStringLiteral(", "))));
                        return;
                    }
                }
            }
            if (m_calendarRoad || m_automaticRoad) {
                // The calendar and automatic roads save the product as it was
                // built; the automatic one then orders it as the book road does.
                saveTheProject();
                return;
            }
            m_stage = Further;
            m_clock.restart();
            m_idlePolls = 0;
            return;
        }
        case Further: {
            if (!m_pendingShot.isEmpty()) {
                shot(m_pendingShot);
                m_pendingShot.clear();
                ++m_further;
            }
            if (m_further >= walkStages().size()) {
                // The last change undone and redone, as the customer checks it.
                for (const char *name : {"BUndo", "BRedo"})
                    if (QWidget *b = shown(main, QString::fromLatin1(name)))
                        click(b);
                saveTheProject();
                return;
            }
            m_pendingShot = walkStages()[m_further]();
            if (m_pendingShot.isEmpty()) {
                fail(QStringLiteral("designer stage %1 could not run").arg(m_further + 1));
                return;
            }
            m_clock.restart();
            m_idlePolls = 0;
            return;
        }
        case WaitSaveDialog: {
            // The project's name dialog in the designer's dialog layer.
            QWidget *ok = shown(shown(main, QStringLiteral("LWND2")), QStringLiteral("Bok"));
            auto *name = qobject_cast<QLineEdit *>(shown(main, QStringLiteral("EName")));
            if (!ok || !name)
                return;
            // A new project has no name yet: the customer types one.
            if (name->text().isEmpty())
                type(name, m_calendarRoad ? QStringLiteral("Mi calendario") : QStringLiteral("Mi fotolibro"));
            m_stage = WaitSaved;
            m_clock.restart();
            m_idlePolls = 0;
            click(ok);
            return;
        }
        case WaitSaved: {
            auto *message = qobject_cast<QLabel *>(shown(shown(main, QStringLiteral("LWND2")), QStringLiteral("L1")));
            if (!message || message->text().isEmpty())
                return;
            shot(QStringLiteral("12-saved.png"));
            // "Continuar": the review, the save under the name, the order.
            if (QWidget *ok = shown(shown(main, QStringLiteral("LWND2")), QStringLiteral("Bok")))
                click(ok);
            if (m_calendarRoad) {
                finish();
                return;
            }
            next(WaitReview);
            click(main->BNext());
            return;
        }
        case WaitReview: {
            QWidget *dialogs = shown(main, QStringLiteral("LWND2"));
            QWidget *ok = shown(dialogs, QStringLiteral("Bok"));
            if (!ok || !shown(dialogs, QStringLiteral("BPreview")))
                return;
            shot(QStringLiteral("13-review.png"));
            next(WaitOrderName);
            click(ok);
            return;
        }
        case WaitOrderName: {
            QWidget *ok = shown(shown(main, QStringLiteral("LWND2")), QStringLiteral("Bok"));
            auto *name = qobject_cast<QLineEdit *>(shown(main, QStringLiteral("EName")));
            if (!ok || !name)
                return;
            // A new project has no name yet: the customer types one.
            if (name->text().isEmpty())
                type(name, m_calendarRoad ? QStringLiteral("Mi calendario") : QStringLiteral("Mi fotolibro"));
            next(WaitOrder);
            click(ok);
            return;
        }
        case WaitOrder: {
            if (main->currentform != programWindow(QStringLiteral("TWNDEncargar")))
                return;
            // The book road orders the glossy paper: the paper finish, then
            // its "Brillo" option; the summary is priced again with it.
            if (!m_automaticRoad && m_glossStep < 2) {
                if (m_glossStep == 0) {
                    TBitmapSpeedButton *paper = nullptr;
                    if (QWidget *finishes = shown(main, QStringLiteral("SBAcabados")))
                        for (TBitmapSpeedButton *b : finishes->findChildren<TBitmapSpeedButton *>())
                            if (b->isVisible() && b->text() == QLatin1String("Papel"))
                                paper = b;
                    if (!paper) {
                        fail(QStringLiteral("the order window offers no paper finish"));
                        return;
                    }
                    click(paper);
                } else {
                    QLabel *gloss = nullptr;
                    if (QWidget *options = shown(main, QStringLiteral("SBSubacabados")))
                        for (QLabel *l : options->findChildren<QLabel *>(QStringLiteral("Label9")))
                            if (l->isVisible() && l->text() == QLatin1String("Brillo"))
                                gloss = l;
                    if (!gloss) {
                        fail(QStringLiteral("the paper finish offers no \"Brillo\""));
                        return;
                    }
                    click(gloss);
                }
                ++m_glossStep;
                m_idlePolls = 0;
                return;
            }
            shot(QStringLiteral("14-order.png"));
            // The order: the server checks the project and its price, the
            // reply's checkout page is recorded instead of being opened.
            QWidget *order = shown(main, QStringLiteral("Bpreu"));
            if (!order) {
                fail(QStringLiteral("no order button"));
                return;
            }
            // With PHOTOBOOK_WALK_OPENER=desktop the desktop's own opener
            // gets it, as a customer's program hands it on.
            if (!m_desktopOpener)
                setShellOpenHook([this](const QUrl &url) {
                    m_checkout = url;
                    shot(QStringLiteral("15-ordered.png"));
                    QFile f(QDir(m_folder).filePath(QStringLiteral("checkout.txt")));
                    if (f.open(QIODevice::WriteOnly))
                        f.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
                });
            next(WaitCheckout);
            click(order);
            return;
        }
        case WaitCheckout: {
            if (m_desktopOpener) {
                QWidget *message = shown(main, QStringLiteral("PMessage"));
                if (main->currentform != start) {
                    // The opener may answer before the start screen is back:
                    // its message on the order window is no refusal.
                    if (message && main->currentform == programWindow(QStringLiteral("TWNDEncargar")) &&
                        !main->LMessage()->text().startsWith(QStringLiteral("No se ha podido abrir la página de pago")))
                        fail(QStringLiteral("the order was refused: ") + main->LMessage()->text());
                    return;
                }
                // The opener answers beside the program: a page it could not
                // open is told on the start screen, whose message is kept.
                if (!message && m_idlePolls < 70)
                    return;
                if (message) {
                    QFile f(QDir(m_folder).filePath(QStringLiteral("checkout-message.txt")));
                    if (f.open(QIODevice::WriteOnly))
                        f.write(main->LMessage()->text().toUtf8() + '\n');
                }
                shot(QStringLiteral("15-ordered.png"));
                next(WaitStartAgain);
                return;
            }
            if (m_checkout.isEmpty()) {
                // A refused order keeps the order window with its message.
                QWidget *message = shown(main, QStringLiteral("PMessage"));
                if (message && main->currentform == programWindow(QStringLiteral("TWNDEncargar")))
                    fail(QStringLiteral("the order was refused"));
                return;
            }
            next(WaitStartAgain);
            return;
        }
        case WaitStartAgain: {
            if (main->currentform != start)
                return;
            shot(QStringLiteral("16-start.png"));
            // The automatic road may go on in the same run with the calendar
            // road, from the start screen's new project.
            if (m_automaticRoad && m_calendarAfter) {
                m_automaticRoad = false;
                m_calendarRoad = true;
                m_imagesAdded = false;
                m_summaryNext = false;
                m_calendarStage = 0;
                m_calendarsChosen.clear();
                next(WaitSession);
                return;
            }
            // The automatic road ends with its order; the start screen's own
            // stages belong to the book road.
            if (startAgainStages().empty() || m_automaticRoad) {
                finish();
                return;
            }
            m_further = 0;
            next(StartAgain);
            return;
        }
        case StartAgain: {
            if (!m_pendingShot.isEmpty()) {
                shot(m_pendingShot);
                m_pendingShot.clear();
                ++m_further;
            }
            if (m_further >= startAgainStages().size()) {
                finish();
                return;
            }
            m_pendingShot = startAgainStages()[m_further]();
            if (m_pendingShot.isEmpty()) {
                fail(QStringLiteral("start screen stage %1 could not run").arg(m_further + 1));
                return;
            }
            m_clock.restart();
            m_idlePolls = 0;
            return;
        }
        case Done:
            return;
        }
    }

    QString m_folder, m_user, m_password;
    int m_timeoutMs;
    bool m_calendarRoad = false;
    bool m_automaticRoad = false;
    bool m_desktopOpener = false;
    bool m_calendarAfter = false;
    bool m_summaryNext = false;
    int m_calendarStage = 0;
    QStringList m_calendarsChosen;
    int m_glossStep = 0;
    bool m_variablesShot = false;
    bool m_variablesTyped = false;
    Stage m_stage = WaitStart;
    size_t m_further = 0;
    QString m_pendingShot;
    QUrl m_checkout;
    bool m_inStep = false;
    bool m_imagesAdded = false;
    int m_idlePolls = 0;
    QTimer m_poll;
    QElapsedTimer m_clock;
};

} // namespace

bool startWalkFailed()
{
    return walkFailed();
}

void addWalkStage(WalkStage stage)
{
    walkStages().push_back(std::move(stage));
}

void addStartAgainWalkStage(WalkStage stage)
{
    startAgainStages().push_back(std::move(stage));
}

void setImageStepWalk(std::function<bool()> walk)
{
    imageStepWalk() = std::move(walk);
}

void scheduleStartWalk(const QString &folder, const QString &user, const QString &password, int timeoutMs)
{
    new StartWalk(folder, user, password, timeoutMs);
}
