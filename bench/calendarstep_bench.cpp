// The calendar options step (TWNDSelCal) over the main window with a personal
// event list of N events (N = 1,000, 5,000; thirteen or fourteen a day), a
// twelve-month template page and two holiday calendars. Each answer is timed
// until the window has painted, beside the floor in the same iteration:
// building the list's lines alone, i.e. the same events of the start year
// collected, sorted and shown as lines in a box of the step's list's size
// (EventLines, which the step's list and the event lists dialog show theirs
// with):
//   choose:   "Mis eventos personales" changed from an empty list to the long
//             one;
//   dialog:   "Mis listas de eventos" opened with its button (not timed) and
//             closed with "Cancelar", nothing changed;
//   holidays: "Festividades" changed to the other holiday calendar;
//   year:     the start year stepped once with its up arrow (and back with
//             its down arrow, not timed);
//   designer: the next button clicked, until the window after the step is
//             shown: the step's part of going on to the designer (choices
//             stored, the step and its list left), with a plain window
//             standing for the designer, whose opening needs the
//             laboratory's catalogue (the step shown again afterwards, not
//             timed).
// The ratios of the medians are printed (goal: within 2 at 5,000 events).
// Beside it, the same road with the empty list chosen: what the long list
// adds to leaving the step.
// BENCH_CPU_TIME=1 counts processor time instead of the wall's.
#include "benchfolders.h"
#include "benchmedian.h"
#include "qtbenchmain.h"

#include "calendaroptions.h"
#include "datetime.h"
#include "placeholderbases.h"
#include "eventlines.h"
#include "textcalendarkinds.h"
#include "ubasecalendar.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "ubookform.h"
#include "ucalendarconfig.h"
#include "uhttputil.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwebfont.h"
#include "uwebproduct.h"
#include "uwebtemplate.h"
#include "uwebtheme.h"
#include "uwndmycalendars.h"
#include "uwndscreencontroller.h"
#include "uwndselcal.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

enum Kind { kChoose, kDialog, kHolidays, kYear, kDesigner, kKinds };
const char *const kKindNames[] = {"choose the list", "close the event lists", "change the holidays",
                                  "step the year", "go on to the designer (the step's part)"};

// A twelve-month calendar template: one page of twelve calendars, as a
// wall calendar's cover shows the year.
TWebtemplate *yearTemplate()
{
    auto *t = new TWebtemplate;
    t->name = t->id = QStringLiteral("Cal");
    t->date = QStringLiteral("2025-01-01");
    for (int page = 0; page < 12; ++page) {
        auto *p = new TBasePage(t);
        p->basetemplateid = t->id;
        p->FDocWidth = 300;
        p->FDocHeight = 200;
        auto *c = new TbaseCalendar(nullptr);
        c->fmes = page + 1;
        c->fany = 2030;
        c->FDocLeft = 10;
        c->FDocTop = 100;
        c->FDocWidth = 280;
        c->FDocHeight = 90;
        p->LShapes.append(c);
        t->L.append(p);
    }
    return t;
}

// The window the next button leads to, standing where the designer stands:
// the step's part of going on to the designer (the choices validated and
// stored, the year's constant, the step left and its list with it) without
// the designer's own opening, which fetches its catalogue from the
// laboratory.
class NextWindow : public PlaceholderStep
{
public:
    NextWindow()
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};

struct Step
{
    Step()
    {
        registerTextCalendarKinds();
        TSession *s = TSession::instance();
        s->userid = QStringLiteral("U1");
        s->storeid = QStringLiteral("ST1");
        setMessageDialogHook([](const MessageBoxRequest &) { return int(IDOK); });
        main.resize(1200, 687);
        main.show();
        main.TinitTimer();
        QCoreApplication::processEvents();
        designer = new NextWindow;
        setProgramWindow(QStringLiteral("TWNDMaquetador"), designer);
        // A calendar of twelve pages, its store, theme and template.
        s->store = std::make_unique<TWebproductStore>([] { return QStringLiteral("ES"); });
        auto *entorno = new TWebproductEntorno(nullptr);
        entorno->id = QStringLiteral("E1");
        entorno->pare = s->store.get();
        s->store->L.append(entorno);
        auto *cat = new TWebproductcat;
        cat->id = QStringLiteral("C1");
        cat->pare = entorno;
        entorno->L.append(cat);
        auto *p = new TWebproduct;
        p->id = QStringLiteral("P1");
        p->pare = cat;
        p->Lname.append(TWebWord(QStringLiteral("ES"), QStringLiteral("Calendario de pared")));
        p->apptype = 2;
        p->minpag = p->maxpag = 12;
        p->incpag = 1;
        cat->L.append(p);
        s->entorno = entorno;
        s->prod = p;
        s->LMainThemes.emplace();
        auto *mt = new TWebMainTheme([] { return QStringLiteral("ES"); });
        mt->id = QStringLiteral("M1");
        auto *theme = new TWebTheme;
        theme->id = QStringLiteral("T1");
        theme->pare = mt;
        mt->L.append(theme);
        s->LMainThemes->append(mt);
        s->theme = theme;
        TWebtemplate *t = yearTemplate();
        s->Lcostemplates.fromtheme.Lsimples.append(t);
        s->selectionscos.template_simples.append(t);
        s->LFontsPredef = QList<TWebFont *>{};
        s->currentproj->name = QStringLiteral("Calendario");
        s->currentproj->filename = TSession::GetAppDir() + QStringLiteral("PROJECTS/cal1.xml");
        // The calendars: two holiday calendars, an empty list and the long one.
        s->Calendar = std::make_unique<TCalendarConfig>();
        s->Calendar->LCalendars.emplace();
        const auto calendar = [s](const QString &name, bool ispublic) {
            auto *c = new TWebCalendar;
            c->name = name;
            c->ispublic = ispublic;
            c->addlocation(QStringLiteral("MAIN"));
            s->Calendar->LCalendars->append(c);
            return c;
        };
        for (const char *name : {"Festivos A", "Festivos B"}) {
            TWebCalendar *h = calendar(QString::fromLatin1(name), true);
            for (int m = 1; m <= 12; ++m)
                h->LLocs.first()->adddate(QStringLiteral("Fiesta %1").arg(m), EncodeDate(2024, m, 1 + m))->allyears =
                    true;
        }
        calendar(QStringLiteral("Vacía"), false);
        calendar(QStringLiteral("Correo"), false);
        step = new TWNDSelCal;
        setProgramWindow(QStringLiteral("TWNDSelCal"), step);
        step->LoadRes(main.resourceFolder());
        ChangeStep(main.currentform, step);
        QCoreApplication::processEvents();
        // The floor's box: the step's list's size, in the main window's
        // bottom left corner, where nothing the answers click lies.
        floorBox = new QScrollArea(&main);
        floorContent = new QWidget;
        floorBox->setWidget(floorContent);
        floorBox->setWidgetResizable(false);
        floorBox->setGeometry(QRect(QPoint(0, main.height() - step->SBDates()->height()), step->SBDates()->size()));
        floorBox->show();
        floorLines = std::make_unique<EventLines>(floorBox, floorContent, floorShown);
    }
    ~Step()
    {
        floorLines.reset();
        setMessageDialogHook(nullptr);
    }

    // The long list: "Cancelar" in the event lists gives back copies.
    TWebCalendar *longList() const
    {
        for (TWebCalendar *c : *TSession::instance()->Calendar->LCalendars)
            if (c->name == QStringLiteral("Correo"))
                return c;
        return nullptr;
    }
    // The list of n events, one a day round a leap year, each its own name.
    void fill(int n)
    {
        TWebCalendarLocation *loc = longList()->LLocs.first();
        if (loc->LDates.size() == n)
            return;
        loc->cleardates();
        for (int i = 0; i < n; ++i)
            loc->adddate(QStringLiteral("Cumpleaños de la persona %1").arg(i), EncodeDate(2024, 1, 1) + i % 366)
                ->allyears = true;
    }
    // The floor: the list's lines alone, until painted.
    double floor()
    {
        BenchTimer t;
        t.start();
        const QList<TCalendarDate *> dates =
            personalDatesForYear(longList(), *TSession::instance()->Calendar->LCalendars, step->NBAny()->value());
        floorLines->setDates(dates);
        QCoreApplication::processEvents();
        floorBox->repaint();
        return t.elapsedMs();
    }
    void click(QWidget *w)
    {
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, w->mapTo(&main, w->rect().center()));
    }
    // The spin box's arrow clicked, press and release each in turn.
    void clickArrow(QSpinBox *box, QStyle::SubControl which)
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(box);
        opt.rect = box->rect();
        opt.subControls = QStyle::SC_All;
        opt.buttonSymbols = box->buttonSymbols();
        opt.frame = box->hasFrame();
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &opt, which, box);
        const QPoint at = box->mapTo(&main, r.center());
        QTest::mousePress(main.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(main.windowHandle(), Qt::LeftButton, {}, at);
    }
    void painted()
    {
        QCoreApplication::processEvents();
        main.repaint();
    }
    void chooseList(const QString &name)
    {
        QComboBox *cb = step->CBMyCals();
        cb->setCurrentIndex(cb->findText(name));
    }
    QWidget *dialogButton(const char *name)
    {
        return step->wndmycalendars->rootLayout()->findChild<QWidget *>(QString::fromLatin1(name));
    }
    // One answer of the step, timed until painted.
    double answer(Kind kind, bool &ok)
    {
        BenchTimer t;
        switch (kind) {
        case kChoose: {
            chooseList(QStringLiteral("Vacía"));
            painted();
            t.start();
            chooseList(QStringLiteral("Correo"));
            painted();
            const double ms = t.elapsedMs();
            ok = step->CBMyCals()->currentText() == QStringLiteral("Correo") && !step->LButDates.isEmpty();
            return ms;
        }
        case kDialog: {
            click(step->BmyCals());
            painted();
            t.start();
            click(dialogButton("BCancel"));
            painted();
            const double ms = t.elapsedMs();
            ok = !dialogShown(step->wndmycalendars) && step->CBMyCals()->currentText() == QStringLiteral("Correo");
            return ms;
        }
        case kHolidays: {
            QComboBox *cb = step->CBCals();
            const int next = cb->currentIndex() == 1 ? 2 : 1;
            t.start();
            cb->setCurrentIndex(next);
            painted();
            const double ms = t.elapsedMs();
            ok = cb->currentIndex() == next;
            return ms;
        }
        case kYear: {
            const int was = step->NBAny()->value();
            t.start();
            clickArrow(step->NBAny(), QStyle::SC_SpinBoxUp);
            painted();
            const double ms = t.elapsedMs();
            ok = step->NBAny()->value() == was + 1;
            clickArrow(step->NBAny(), QStyle::SC_SpinBoxDown);
            painted();
            ok = ok && step->NBAny()->value() == was;
            return ms;
        }
        case kDesigner: {
            t.start();
            click(main.BNext());
            painted();
            const double ms = t.elapsedMs();
            ok = main.currentform == designer;
            // Back to the step for the next answer.
            if (ok)
                ChangeStep(designer, step);
            painted();
            return ms;
        }
        case kKinds:
            break;
        }
        ok = false;
        return 0;
    }

    Twndscreencontroller main;
    NextWindow *designer = nullptr;
    TWNDSelCal *step = nullptr;
    QScrollArea *floorBox = nullptr;
    QWidget *floorContent = nullptr;
    QList<Tfrmdate *> floorShown;
    std::unique_ptr<EventLines> floorLines;
};

Step *g_step = nullptr;

Step &step()
{
    if (!g_step) {
        g_step = new Step;
        qAddPostRoutine([] {
            delete g_step;
            g_step = nullptr;
            TSession::FreeAndNilInstance();
        });
    }
    return *g_step;
}

struct Figures
{
    double ours = 0, floor = 0;
};
std::map<std::pair<int, int>, Figures> g_figures; // by (kind, events)
double g_designerEmpty = 0;

void BM_CalendarStep(benchmark::State &state, Kind kind)
{
    const int n = int(state.range(0));
    Step &s = step();
    s.fill(n);
    s.chooseList(QStringLiteral("Correo"));
    s.painted();
    std::vector<double> ours, floors;
    for (auto _ : state) {
        floors.push_back(s.floor());
        bool ok = false;
        ours.push_back(s.answer(kind, ok));
        if (!ok)
            state.SkipWithError("the step did not answer as the customer asked");
    }
    Figures &f = g_figures[{int(kind), n}];
    f.ours = median(ours);
    f.floor = median(floors);
    state.counters["step_ms"] = f.ours;
    state.counters["lines_alone_ms"] = f.floor;
    state.counters["ratio"] = f.floor > 0 ? f.ours / f.floor : 0;
}

// Going on with the empty list chosen: the road without the long list's
// events.
void BM_CalendarStepDesignerEmptyList(benchmark::State &state)
{
    Step &s = step();
    s.chooseList(QStringLiteral("Vacía"));
    s.painted();
    std::vector<double> ours;
    for (auto _ : state) {
        bool ok = false;
        ours.push_back(s.answer(kDesigner, ok));
        if (!ok)
            state.SkipWithError("the next window did not open");
    }
    g_designerEmpty = median(ours);
    state.counters["step_ms"] = g_designerEmpty;
}

} // namespace

BENCHMARK_CAPTURE(BM_CalendarStep, choose, kChoose)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CalendarStep, dialog, kDialog)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CalendarStep, holidays, kHolidays)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_CalendarStep, year, kYear)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CalendarStep, designer, kDesigner)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CalendarStepDesignerEmptyList)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    useTemporaryProgramFolders();
    const int code = runQtBenchmarks(argc, argv);
    for (const auto &[key, f] : g_figures)
        std::printf("%s, %d events: step %.1f ms, the list's lines alone %.1f ms, ratio %.2f%s\n",
                    kKindNames[key.first], key.second, f.ours, f.floor, f.floor > 0 ? f.ours / f.floor : 0,
                    key.second == 5000 ? " (goal <= 2)" : "");
    if (g_designerEmpty > 0)
        std::printf("go on to the designer (the step's part) with an empty list: %.1f ms\n", g_designerEmpty);
    return code;
}
