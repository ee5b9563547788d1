// A year of calendar pages: a 270 x 190 mm grid on a 297 mm page (about
// 200 dpi, a 2350 x 1500 picture) with holidays, saints, notes, icons and
// moon marks. The floor draws the same header, grid lines and cell texts
// (numbers, saints, notes) with QPainter::drawText into a picture of the
// same size; the generation should stay within 3x of it per month.
#include "ucalendargen.h"

#include <benchmark/benchmark.h>

#include "qtbenchmain.h"

#include <QPainter>
#include <QThreadPool>

#include <memory>

namespace {

// Grid width and height and the page height, in millimetres. The resolution is worked out from the
// page height alone, so changing the grid size changes the picture's pixels but not its dpi. The
// generator and the floor both read these three, which keeps their pictures comparable.
constexpr float kCalBenchW = 270;
constexpr float kCalBenchH = 190;
constexpr float kCalBenchPage = 297;

// The fixture shared by the three benchmarks: the twelve months, the icon collection and the moon
// pictures. input() gives out pointers into this object, so it must stay in place and outlive each
// generator call.
struct CalBenchYear
{
    QList<std::shared_ptr<TbaseCalendar>> months;
    TDtpicocolec colec;
    // Holds the address of this object's own colec; a copy of the struct would still point into
    // the original, so it is passed by reference.
    QList<TDtpicocolec *> colecs{&colec};
    QImage ring, disc;

    CalBenchYear()
    {
        // "party" and "cake.png" are the strings that the events of days 14 and 22 carry.
        auto *icon = new TDtpico;
        icon->filename = QStringLiteral("cake.png");
        icon->bm = QImage(128, 128, QImage::Format_ARGB32_Premultiplied);
        icon->bm.fill(qRgb(220, 120, 40));
        colec.colec = QStringLiteral("party");
        colec.L << icon;
        ring = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        // Taken before anything is drawn, so both pictures start transparent; drawing on one
        // detaches it from the other.
        disc = ring;
        {
            // The braces end the painter before the picture is used again.
            QPainter p(&ring);
            p.drawEllipse(1, 1, 8, 8);
        }
        {
            QPainter p(&disc);
            p.setBrush(Qt::black);
            p.drawEllipse(1, 1, 8, 8);
        }
        for (int month = 1; month <= 12; ++month) {
            auto m = std::make_shared<TbaseCalendar>();
            m->fany = 2024;
            m->fmes = month;
            m->fshowmes = m->fshowyear = true;
            m->fshowmoon = true;
            m->fdayscolor = 0xFF000000u;
            m->fholidayscolor = 0xFFCC0000u;
            m->fheadercolor_month = m->fheadercolor_year = 0xFF203040u;
            m->fgridcolor = 0xFF888888u;
            m->fbackcolor = 0xFFFFFFFFu;
            m->fbackcolor2 = 0xFFFFEEEEu;
            m->ffontname = m->ffontnametext = m->ffontnamesanto = m->ffontnamefestivo = QStringLiteral("Liberation Sans");
            m->fheaderfontname = m->fdaynamesfontname = m->fweeksfontname = QStringLiteral("Liberation Sans");
            m->dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
            m->monthNames = {"January", "February", "March", "April", "May", "June",
                             "July", "August", "September", "October", "November", "December"};
            // A holiday, a few saints and notes, and two icon days a month.
            m->addevent(1, "", "St. Basil", "Feast day", "", "", "", true, false);
            // Days 3, 7, 11, 15, 19, 23 and 27. With days 1, 14 and 22 that makes ten different
            // days with an event in each month.
            for (int d = 3; d <= 27; d += 4)
                m->addevent(d, "Meeting at ten", "St. Mary", "", "", "", "", false, false);
            m->addevent(14, "Birthday party", "", "", "party", "cake.png", "", false, false);
            m->addevent(22, "Anniversary", "St. Paul", "", "party", "cake.png", "", false, false);
            months << m;
        }
    }

    // The result borrows the model, the collections and the moon pictures, and findDay captures
    // the bare model pointer, so nothing here may be freed while the input is in use.
    CalendarGenInput input(const TbaseCalendar *m) const
    {
        CalendarGenInput in;
        in.model = m;
        in.docWidth = kCalBenchW;
        in.docHeight = kCalBenchH;
        in.pageHeight = kCalBenchPage;
        in.findDay = [m](int dia) {
            CalendarGenDay day;
            day.event = m->findevent(dia);
            return day;
        };
        in.icocolecs = &colecs;
        in.moonRing = &ring;
        in.moonDisc = &disc;
        return in;
    }
};

CalBenchYear &calBenchYear()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the fixture's
    // making isn't counted.
    static CalBenchYear year;
    return year;
}

// Both generator benchmarks run through here and differ only in the measuring flag, so the gap
// between their figures is what that flag changes.
void runYear(benchmark::State &state, bool measuring)
{
    CalBenchYear &y = calBenchYear();
    // Declared outside the loop, so the same picture and layout go into each month's call.
    QImage bm;
    TextLayout layout;
    for (auto _ : state) {
        for (const auto &m : y.months) {
            CalendarGenOutput out = generateCalendarMonth(y.input(m.get()), measuring, bm, layout);
            benchmark::DoNotOptimize(out.days.size());
            // The days come back as bare pointers that the caller must delete; this happens inside
            // the loop and is part of the time.
            qDeleteAll(out.days);
        }
    }
    // Months made, divided by the time and then inverted, which gives seconds per month: 10
    // iterations are 120 months, and in 6 s that is 0.05.
    state.counters["s_per_month"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 12), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CalendarYearDrawn(benchmark::State &state)
{
    runYear(state, false);
}

void BM_CalendarYearMeasured(benchmark::State &state)
{
    runYear(state, true);
}

// The same header, lines and texts drawn directly.
void BM_CalendarYearFloor(benchmark::State &state)
{
    CalBenchYear &y = calBenchYear();
    const double dpi = calendarGenDpi(kCalBenchPage);
    // At 200 dpi this gives W = 2126 and H = 1496, and the picture below, a tenth wider, is 2338
    // across.
    const int W = qRound(kCalBenchW / 25.4 * dpi), H = qRound(kCalBenchH / 25.4 * dpi);
    QImage bm(W + W / 10, H, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const auto &m : y.months) {
            bm.fill(Qt::transparent);
            // Ends with each month, so no painter is active when the next fill or the final read
            // touches the picture.
            QPainter p(&bm);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            const double top = H * 0.15, x0 = W * 0.05;
            QFont f(QStringLiteral("Liberation Sans"));
            f.setPixelSize(int(top * 0.75));
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRectF(x0, 0, W - x0, top), Qt::AlignLeft | Qt::AlignVCenter, m->monthNames[m->fmes - 1]);
            p.drawText(QRectF(x0, 0, W - x0, top), Qt::AlignRight | Qt::AlignVCenter, QString::number(m->fany));
            const double rowH = H * 0.15, T = top + rowH;
            // The 1 taken off puts the last lines at W - 1 and H - 1, inside the grid.
            const double cw = (W - 1 - x0) / 7, ch = (H - 1 - T) / 6;
            f.setPixelSize(int(rowH * 0.5));
            p.setFont(f);
            for (int c = 0; c < 7; ++c)
                p.drawText(QRectF(x0 + c * cw, top, cw, rowH), Qt::AlignCenter, m->dayNames[c]);
            p.setPen(QPen(QColor(0x88, 0x88, 0x88), 0.8));
            for (int i = 0; i <= 7; ++i)
                p.drawLine(QPointF(x0 + i * cw, T), QPointF(x0 + i * cw, H));
            for (int i = 0; i <= 6; ++i)
                p.drawLine(QPointF(x0, T + i * ch), QPointF(W, T + i * ch));
            QFont num(QStringLiteral("Liberation Sans"));
            num.setPixelSize(int(ch * 0.6));
            QFont small(QStringLiteral("Liberation Sans"));
            small.setPixelSize(int(ch * 0.2));
            // A month starting in the first column gets a whole leading week: with lead 7, cells 0
            // to 6 belong to the month before and day 1 falls in cell 7.
            const int lead = MonthFirstWeekday(m->fany, m->fmes) == 0 ? 7 : MonthFirstWeekday(m->fany, m->fmes);
            for (int k = 0; k < 42; ++k) {
                const QRectF cell(x0 + (k % 7) * cw, T + (k / 7) * ch, cw, ch);
                const int d = k - lead + 1;
                p.setFont(num);
                p.setPen(Qt::black);
                // Leading cells count back from 28: with lead 3, the first three show 26, 27 and
                // 28.
                p.drawText(cell, Qt::AlignCenter, QString::number(d < 1 ? 28 + d : d));
                // Leading cells skip the lookup, and a day without an event gets its number alone.
                // Icons, moon marks and holiday names aren't drawn here, so their cost appears
                // only on the generator's side.
                if (const TEventCal *e = d >= 1 ? m->findevent(d) : nullptr) {
                    p.setFont(small);
                    if (!e->santo.isEmpty())
                        p.drawText(cell, Qt::AlignHCenter | Qt::AlignBottom, e->santo);
                    if (!e->text.isEmpty())
                        p.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, e->text);
                }
            }
            // Week numbers run from 1 to 6 in every month, in the font and pen left by the last
            // cell.
            for (int i = 0; i < 6; ++i)
                p.drawText(QRectF(0, T + i * ch, x0, ch), Qt::AlignCenter, QString::number(i + 1));
        }
        benchmark::DoNotOptimize(bm.constBits());
    }
    state.counters["s_per_month"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 12), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CalendarYearDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarYearMeasured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarYearFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The variable only has to exist: an empty value or 0 also limits the pool to one thread.
    return runQtBenchmarks(argc, argv, [] {
        // Qt fills large glyph outlines on its global thread pool; on a loaded
        // machine the hand-offs dominate. CALBENCH_ONE_THREAD=1 shows the
        // figures without them.
        if (qEnvironmentVariableIsSet("CALBENCH_ONE_THREAD"))
            QThreadPool::globalInstance()->setMaxThreadCount(1);
    });
}
