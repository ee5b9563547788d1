// The month generation of calendar objects: resolution and picture size,
// the 42 cells, day texts and their records, photos, icons, moon marks,
// week numbers, the highlight frame, trimmed texts and bad input.
#include "ucalendargen.h"

#include "exceptions.h"
#include "hookguards.h"
#include "holidayfill.h"
#include "texttest.h"
#include "textcalendarkinds.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "umoonutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QSet>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// A calendar model that draws in visible colours.
std::unique_ptr<TbaseCalendar> visibleCalendar(int year, int month)
{
    auto m = std::make_unique<TbaseCalendar>();
    m->fany = year;
    m->fmes = month;
    m->fdayscolor = 0xFF000000u;
    m->fholidayscolor = 0xFFCC0000u;
    m->fdaynamescolor = 0xFF202020u;
    m->fweeknumberscolor = 0xFF0000AAu;
    m->fgridcolor = 0xFF888888u;
    m->fheadercolor_month = 0xFF003366u;
    m->fheadercolor_year = 0xFF660033u;
    m->fdaynamesbackcolor = 0xFFE0F0FFu;
    m->fbackcolor = 0xFFFFFFFFu;
    m->fbackcolor2 = 0xFFFFE8E8u;
    m->dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    m->monthNames = {"January", "February", "March", "April",   "May",      "June",
                     "July",    "August",   "September", "October", "November", "December"};
    return m;
}

// A bare grid: no header, no weekday row, no fills, no lines, so that the
// only ink is text and pictures.
void bareGrid(TbaseCalendar &m)
{
    m.fshowdays = false;
    m.fshowmes = false;
    m.fshowyear = false;
    m.fbackcolorNull = true;
    m.fshowgridH = false;
    m.fshowgridV = false;
}

QImage solid(int w, int h, QRgb c)
{
    QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
    i.fill(c);
    return i;
}

// Runs generations of one model with photos held per day, as the live
// events hold them.
struct GenRig
{
    std::unique_ptr<TbaseCalendar> model;
    std::map<int, QImage> photos;
    std::function<void(int dia, const QString &path)> loader;
    int loads = 0;
    QImage bm;
    TextLayout layout;
    CalendarGenInput in;

    explicit GenRig(std::unique_ptr<TbaseCalendar> m, float wmm = 210, float hmm = 150) : model(std::move(m))
    {
        in.model = model.get();
        in.docWidth = wmm;
        in.docHeight = hmm;
        in.pageHeight = 310;
        in.findDay = [this](int dia) {
            CalendarGenDay d;
            d.event = model->findevent(dia);
            if (d.event) {
                d.photo = &photos[dia];
                d.loadPhoto = [this, dia](const QString &path) {
                    ++loads;
                    if (loader)
                        loader(dia, path);
                };
            }
            return d;
        };
    }
    ~GenRig() { qDeleteAll(last.days); }

    CalendarGenOutput &run(bool measuring = false)
    {
        qDeleteAll(last.days);
        last = generateCalendarMonth(in, measuring, bm, layout);
        return last;
    }

    // Geometry of the grid as the generation lays it out.
    QRectF grid() const
    {
        const int W = bm.width() - qRound(bm.width() / 1.1 * 0.1);
        const double x0 = model->fnoweeksvisible ? 0 : W * 0.05;
        double t = 0;
        if (model->fshowmes || model->fshowyear)
            t += bm.height() * model->fheaderpercent / 100.0;
        if (model->fshowdays)
            t += bm.height() * model->fdaynamespercent / 100.0;
        return QRectF(QPointF(x0, t), QPointF(W - 1, bm.height() - 1));
    }
    QRect cell(int k) const
    {
        const QRectF g = grid();
        const double cw = g.width() / 7, ch = g.height() / 6;
        return QRectF(g.left() + (k % 7) * cw, g.top() + (k / 7) * ch, cw, ch).toAlignedRect().adjusted(2, 2, -2, -2);
    }

    CalendarGenOutput last;
};

int countPixels(const QImage &img, const QRect &r, const std::function<bool(QRgb)> &pred)
{
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(a.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(a.width() - 1, r.right()); ++x)
            if (pred(a.pixel(x, y)))
                ++n;
    return n;
}

bool strongInk(QRgb c) { return qAlpha(c) > 200; }
bool faintInk(QRgb c) { return qAlpha(c) > 10 && qAlpha(c) < 120; }

TEST(CalendarGen, ResolutionAndPictureSize)
{
    const struct
    {
        float page, w, h, dpi;
        int bw, bh;
    } table[] = {
        {0, 254, 127, 192, 2112, 960},     // no page: 192 dpi; W 1920 + 10 %
        {310, 254, 127, 192, 2112, 960},   // tall enough
        {420, 254, 127, 192, 2112, 960},   // taller pages never lower it
        {155, 127, 63.5f, 384, 2112, 960}, // half as high: twice the dpi
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.page);
        GenRig rig(visibleCalendar(2021, 2), row.w, row.h);
        rig.in.pageHeight = row.page;
        const CalendarGenOutput &out = rig.run();
        EXPECT_FLOAT_EQ(out.dpi, row.dpi);
        EXPECT_EQ(rig.bm.size(), QSize(row.bw, row.bh));
        // The strip to the right of the object stays transparent.
        const int W = row.bw * 10 / 11;
        EXPECT_TRUE(inkBounds(rig.bm.copy(W + 1, 0, row.bw - W - 1, row.bh)).isNull());
        EXPECT_NEAR(out.cellDocWidth, (row.w * 0.95f - 25.4f / row.dpi) / 7, 0.01);
    }
}

TEST(CalendarGen, FortyTwoCellsWithTheNeighbouringMonthsFaint)
{
    const struct
    {
        int year, month;
        bool anglosax;
        int leading, days;
        QDate firstRow, lastRow;
    } table[] = {
        {2021, 2, false, 7, 28, {2021, 1, 25}, {2021, 3, 1}}, // 1st on a Monday: a whole row before
        {2021, 8, true, 7, 31, {2021, 7, 25}, {2021, 8, 29}}, // 1st on a Sunday, Sunday-first
        {2021, 3, true, 1, 31, {2021, 2, 28}, {2021, 4, 4}},  // 1st on a Monday, Sunday-first
        {2021, 3, false, 7, 31, {2021, 2, 22}, {2021, 3, 29}}, // 38 cells before 4 trailing days
        {2021, 8, false, 6, 31, {2021, 7, 26}, {2021, 8, 30}}, // 6 leading, 5 trailing
    };
    for (const auto &row : table) {
        SCOPED_TRACE(QString("%1-%2 %3").arg(row.year).arg(row.month).arg(row.anglosax).toStdString());
        auto m = visibleCalendar(row.year, row.month);
        bareGrid(*m);
        m->fnoweeksvisible = true;
        m->fanglosax = row.anglosax;
        m->fholidayscolor = m->fdayscolor;
        GenRig rig(std::move(m));
        const CalendarGenOutput &out = rig.run();
        ASSERT_EQ(out.rowStarts.size(), 6);
        EXPECT_EQ(out.rowStarts.first(), row.firstRow);
        EXPECT_EQ(out.rowStarts.last(), row.lastRow);
        for (int k = 0; k < 42; ++k) {
            SCOPED_TRACE(k);
            const bool ofMonth = k >= row.leading && k < row.leading + row.days;
            const QRect c = rig.cell(k);
            EXPECT_EQ(countPixels(rig.bm, c, strongInk) > 0, ofMonth);
            EXPECT_GT(countPixels(rig.bm, c, faintInk), 0); // every cell has a number
        }
    }
}

TEST(CalendarGen, SundayColumnAndHolidaysTakeTheHolidayColour)
{
    auto m = visibleCalendar(2021, 2);
    bareGrid(*m);
    m->fnoweeksvisible = true;
    m->addevent(10, "", "", "Feast", "", "", "", true, false);  // a Wednesday holiday
    m->addevent(11, "", "", "Other", "", "", "", false, false); // not a holiday: black
    GenRig rig(std::move(m));
    rig.run();
    auto red = [](QRgb c) { return qAlpha(c) > 200 && qRed(c) > 150 && qGreen(c) < 80; };
    auto black = [](QRgb c) { return qAlpha(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
    auto faintRed = [](QRgb c) { return qAlpha(c) > 10 && qAlpha(c) < 120 && qRed(c) > 150 && qGreen(c) < 80; };
    EXPECT_GT(countPixels(rig.bm, rig.cell(7 + 9), red), 0);    // the 10th
    EXPECT_EQ(countPixels(rig.bm, rig.cell(7 + 10), red), 0);   // the 11th
    EXPECT_GT(countPixels(rig.bm, rig.cell(7 + 10), black), 0);
    EXPECT_GT(countPixels(rig.bm, rig.cell(13), red), 0);       // Sunday 7th
    EXPECT_GT(countPixels(rig.bm, rig.cell(6), faintRed), 0);   // Sunday 31 January, faint
    EXPECT_EQ(countPixels(rig.bm, rig.cell(0), faintRed), 0);
}

TEST(CalendarGen, RecordsOnlyForDaysWithTexts)
{
    auto build = [] {
        auto m = visibleCalendar(2021, 3);
        m->addevent(3, "Dentist", "", "", "", "", "", false, false);
        m->addevent(4, "", "St. Casimir", "", "", "", "", false, false);
        m->addevent(5, "", "", "Feast", "", "", "", true, false);
        m->addevent(6, "", "", "Not a holiday", "", "", "", false, false);
        m->addevent(7, "", "", "", "colec", "star.png", "", false, false);
        m->addevent(8, "Line one\r\nline two", "St. John", "Feast", "", "", "", true, false);
        return m;
    };
    const struct
    {
        const char *name;
        std::function<void(TbaseCalendar &)> set;
        QList<int> days;
    } table[] = {
        {"all texts", [](TbaseCalendar &) {}, {3, 4, 5, 8}},
        {"no texts", [](TbaseCalendar &m) { m.fnotexts = true; }, {}},
        {"no notes", [](TbaseCalendar &m) { m.fdisabletext = true; }, {4, 5, 8}},
        {"no saints", [](TbaseCalendar &m) { m.fdisablesanto = true; }, {3, 5, 8}},
        {"no holidays", [](TbaseCalendar &m) { m.fdisablefestivo = true; }, {3, 4, 8}},
        {"all three off",
         [](TbaseCalendar &m) { m.fdisabletext = m.fdisablesanto = m.fdisablefestivo = true; },
         {}},
    };
    FixedMeasurerScope fixed;
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        auto m = build();
        row.set(*m);
        GenRig rig(std::move(m));
        for (bool measuring : {false, true}) {
            const CalendarGenOutput &out = rig.run(measuring);
            QList<int> days;
            for (const TDiaRenderInfo *r : out.days)
                days << r->dia;
            EXPECT_EQ(days, row.days) << measuring;
        }
    }
    // What the lines hold, normal layout.
    auto m = build();
    GenRig rig(std::move(m));
    const CalendarGenOutput &out = rig.run(true);
    auto rec = [&](int d) {
        for (TDiaRenderInfo *r : out.days)
            if (r->dia == d)
                return r;
        return static_cast<TDiaRenderInfo *>(nullptr);
    };
    ASSERT_TRUE(rec(8));
    ASSERT_EQ(rec(8)->text->L.size(), 1);
    ASSERT_EQ(rec(8)->text->L[0]->L.size(), 1); // breaks flattened into one row
    EXPECT_FALSE(rec(8)->text->L[0]->L[0]->txt.contains(QRegularExpression("[\\r\\n]")));
    EXPECT_TRUE(rec(8)->text->L[0]->L[0]->txt.contains("one"));
    EXPECT_FALSE(rec(8)->festivo->L.isEmpty());
    EXPECT_FALSE(rec(8)->santo->L.isEmpty());
    EXPECT_GT(rec(8)->santo->realfontsize, 0);
    // A holiday without a saint still lays out its (empty) saint line, and
    // the holiday text goes above it.
    ASSERT_TRUE(rec(5));
    EXPECT_TRUE(rec(5)->santo->L.isEmpty());
    EXPECT_FALSE(rec(5)->festivo->L.isEmpty());
    EXPECT_TRUE(rec(5)->text->L.isEmpty());
}

TEST(CalendarGen, MeasuringDrawsNothing)
{
    auto m = visibleCalendar(2021, 3);
    m->fshowmes = true;
    m->fshowmoon = true;
    m->addevent(3, "Dentist", "St. X", "", "", "", "photo.jpg", false, false);
    GenRig rig(std::move(m));
    rig.bm = solid(5, 5, qRgba(1, 2, 3, 255));
    rig.layout.maxSize = QSizeF(10, 10);
    const CalendarGenOutput &out = rig.run(true);
    EXPECT_EQ(rig.bm, solid(5, 5, qRgba(1, 2, 3, 255)));
    EXPECT_EQ(rig.layout.maxSize, QSizeF(10, 10));
    EXPECT_EQ(rig.loads, 0); // a named photo counts as present, nothing is loaded
    ASSERT_EQ(out.days.size(), 1);
    EXPECT_EQ(out.rowStarts.size(), 6);
}

TEST(CalendarGen, MoonMarksOnlyOnTheMonthsPhases)
{
    const struct
    {
        int year, month;
        QList<int> news, fulls;
    } table[] = {
        {2023, 8, {16}, {1, 31}}, // two full moons, the first of a lunation begun in July
        {2018, 2, {15}, {}},      // a February without full moon
    };
    const QImage ring = solid(10, 10, qRgb(0, 255, 0));
    const QImage disc = solid(10, 10, qRgb(0, 0, 255));
    for (const auto &row : table) {
        SCOPED_TRACE(row.month);
        auto m = visibleCalendar(row.year, row.month);
        bareGrid(*m);
        m->fnoweeksvisible = true;
        m->fshowmoon = true;
        GenRig rig(std::move(m));
        rig.in.moonRing = &ring;
        rig.in.moonDisc = &disc;
        rig.run();
        const int lead = MonthFirstWeekday(row.year, row.month) == 0 ? 7 : MonthFirstWeekday(row.year, row.month);
        QList<int> news, fulls;
        for (int d = 1; d <= MonthDays(row.year, row.month); ++d) {
            const QRect c = rig.cell(lead + d - 1);
            if (countPixels(rig.bm, c, [](QRgb p) { return p == qRgb(0, 255, 0); }) > 20)
                news << d;
            if (countPixels(rig.bm, c, [](QRgb p) { return p == qRgb(0, 0, 255); }) > 20)
                fulls << d;
        }
        EXPECT_EQ(news, row.news);
        EXPECT_EQ(fulls, row.fulls);
    }
    // Measuring knows no moons and draws none.
    auto m = visibleCalendar(2023, 8);
    m->fshowmoon = true;
    GenRig rig(std::move(m));
    EXPECT_NO_THROW(rig.run(true));
}

// Every new and full moon whose time falls in a month is marked, for every
// month from 1900 to 2100: the month's days against the phases of every
// lunation of those years.
TEST(CalendarGen, MoonDaysOfEveryMonthFrom1900To2100)
{
    std::set<qint64> allNew, allFull;
    for (int k = -2; k <= 2490; ++k) {
        allNew.insert(static_cast<qint64>(std::floor(CalcMoonPhase(k / 1236.85, k))));
        allFull.insert(static_cast<qint64>(std::floor(CalcMoonPhase((k + 0.5) / 1236.85, k + 0.5))));
    }
    auto inMonth = [](const std::set<qint64> &days, qint64 from, qint64 to) {
        return std::vector<qint64>(days.lower_bound(from), days.lower_bound(to));
    };
    QStringList wrong;
    for (int year = 1900; year <= 2100; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const auto from = static_cast<qint64>(EncodeDate(year, month, 1));
            const auto to =
                static_cast<qint64>(month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, month + 1, 1));
            std::vector<qint64> news, fulls;
            calendarMoonDays(year, month, news, fulls);
            std::sort(news.begin(), news.end());
            std::sort(fulls.begin(), fulls.end());
            if (news != inMonth(allNew, from, to) || fulls != inMonth(allFull, from, to))
                wrong << QStringLiteral("%1-%2").arg(year).arg(month);
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " months: " << wrong.mid(0, 10).join(", ").toStdString();
}

// With the week column hidden the month name starts at the calendar's left
// edge, its first letter whole: no ink is cut off there.
TEST(CalendarGen, AHeaderAtTheLeftEdgeKeepsItsFirstLetterWhole)
{
    auto m = visibleCalendar(2021, 11);
    bareGrid(*m);
    m->fshowmes = true;
    m->fshowyear = true;
    m->fnoweeksvisible = true;
    m->fheaderfontname = "Liberation Sans";
    GenRig rig(std::move(m));
    rig.run();
    saveRender(rig.bm, "CalendarGen.headerAtTheEdge");
    const int headerH = static_cast<int>(rig.grid().top());
    ASSERT_GT(headerH, 20);
    const QRect ink = inkBounds(rig.bm.copy(0, 0, rig.bm.width() / 2, headerH));
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 1);
    EXPECT_LT(ink.left(), headerH / 4); // still at the left
}

TEST(CalendarGen, IsoWeekNumbersOfTheRows)
{
    const struct
    {
        QDate start;
        bool anglosax;
        int week;
    } table[] = {
        {{2021, 1, 4}, false, 1},
        {{2020, 12, 28}, false, 53},
        {{2021, 1, 3}, true, 1},   // a Sunday-first row counts by its Monday
        {{2022, 12, 26}, false, 52},
        {{2023, 1, 1}, true, 1},   // the Sunday itself is in week 52
        {{2023, 1, 1}, false, 52},
    };
    for (const auto &row : table)
        EXPECT_EQ(calendarRowWeek(row.start, row.anglosax), row.week) << row.start.toString().toStdString();

    // Drawn in the left 5 % column, one per row.
    auto m = visibleCalendar(2021, 2);
    bareGrid(*m);
    GenRig rig(std::move(m));
    rig.run();
    const QRectF g = rig.grid();
    for (int i = 0; i < 6; ++i) {
        const QRect col = QRectF(0, g.top() + i * g.height() / 6, g.left(), g.height() / 6).toAlignedRect();
        EXPECT_GT(countPixels(rig.bm, col, [](QRgb c) { return qAlpha(c) > 200 && qBlue(c) > 120; }), 0) << i;
    }
}

TEST(CalendarGen, HighlightFrameOnTheCurrentDay)
{
    const struct
    {
        const char *name;
        bool preview, showcasella, selected;
        int current, over;
        bool framed10, framed12;
    } table[] = {
        {"mouse over", false, true, false, 10, 12, true, true},
        {"selected", false, false, true, 10, -1, true, false},
        {"neither", false, false, false, 10, 12, false, false},
        {"preview", true, true, true, 10, 12, false, false},
    };
    auto blue = [](QRgb c) { return c == qRgba(0, 0, 255, 255); };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        auto m = visibleCalendar(2021, 2);
        bareGrid(*m);
        GenRig rig(std::move(m));
        rig.in.previewMode = row.preview;
        rig.in.showcasella = row.showcasella;
        rig.in.selected = row.selected;
        rig.in.currentday = row.current;
        rig.in.currentdayover = row.over;
        rig.run();
        EXPECT_EQ(countPixels(rig.bm, rig.cell(7 + 9).adjusted(-3, -3, 3, 3), blue) > 100, row.framed10);
        EXPECT_EQ(countPixels(rig.bm, rig.cell(7 + 11).adjusted(-3, -3, 3, 3), blue) > 100, row.framed12);
        EXPECT_EQ(countPixels(rig.bm, rig.cell(7 + 10), blue), 0);
    }
}

TEST(CalendarGen, PhotoAndIconMakeTheNotesLayout)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("CALICOS/stars");
    solid(40, 20, qRgb(0, 200, 0)).save(dir.filePath("CALICOS/stars/star.png"));

    auto m = visibleCalendar(2021, 2);
    bareGrid(*m);
    m->fnoweeksvisible = true;
    m->addevent(3, "", "", "", "", "", "day3.jpg", false, false);
    m->addevent(4, "", "", "", "stars.zip", "star.png", "", false, false); // no collection loaded: read once
    m->addevent(5, "", "", "", "stars", "star.png", "", false, false);     // from the loaded collection
    m->addevent(6, "", "", "", "", "", "", false, true);                  // forced notes
    m->addevent(9, "", "", "", "nowhere", "gone.png", "", false, false);  // missing icon: notes anyway
    GenRig rig(std::move(m));
    rig.in.appDir = dir.path();
    rig.in.photoFolder = dir.path();
    QString loadedFrom;
    rig.loader = [&](int dia, const QString &path) {
        loadedFrom = path;
        rig.photos[dia] = solid(300, 100, qRgb(200, 0, 0));
    };
    TDtpicocolec colec;
    colec.colec = "stars";
    auto *icon = new TDtpico;
    icon->filename = "star.png";
    colec.L << icon;
    QList<TDtpicocolec *> colecs{&colec};
    rig.in.icocolecs = &colecs;
    rig.run();

    EXPECT_EQ(loadedFrom, dir.path() + "/day3.jpg");
    EXPECT_FALSE(icon->bm.isNull()); // cached in the collection's icon
    auto red = [](QRgb c) { return c == qRgb(200, 0, 0); };
    auto green = [](QRgb c) { return c == qRgb(0, 200, 0); };
    const QRect c3 = rig.cell(7 + 2);
    // The photo is cut to the cell's aspect and covers it.
    EXPECT_GT(countPixels(rig.bm, c3, red), c3.width() * c3.height() * 8 / 10);
    // Icons are fitted whole and centred: 2:1 in a wider cell.
    for (int k : {7 + 3, 7 + 4}) {
        const QRect c = rig.cell(k);
        const int n = countPixels(rig.bm, c, green);
        EXPECT_GT(n, 0) << k;
        EXPECT_LT(n, c.width() * c.height() * 9 / 10) << k;
    }
    // Notes layout: the number sits in the top right quarter.
    for (int k : {7 + 2, 7 + 3, 7 + 4, 7 + 5, 7 + 8}) {
        SCOPED_TRACE(k);
        const QRect c = rig.cell(k);
        const QImage cellImg = rig.bm.copy(c);
        QImage numberOnly = cellImg.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < numberOnly.height(); ++y)
            for (int x = 0; x < numberOnly.width(); ++x) {
                const QRgb p = numberOnly.pixel(x, y);
                if (red(p) || green(p))
                    numberOnly.setPixel(x, y, 0);
            }
        const QRect ink = inkBounds(numberOnly);
        ASSERT_FALSE(ink.isNull());
        EXPECT_GT(ink.left(), c.width() / 2);
        EXPECT_LT(ink.bottom(), c.height() / 2);
    }
    // A plain day keeps the centred number.
    const QRect plain = inkBounds(rig.bm.copy(rig.cell(7 + 6)));
    EXPECT_LT(plain.left(), rig.cell(7 + 6).width() / 2);
}

TEST(CalendarGen, NotesFlowAroundTheDayNumber)
{
    auto m = visibleCalendar(2021, 2);
    bareGrid(*m);
    m->fnoweeksvisible = true;
    m->fnotesmode = true;
    m->ftextnotespercent = 14;
    const QString note = "word word word word word word word word word word word word word word";
    m->addevent(10, note, "", "", "", "", "", true, false); // holiday: the number red, the note black
    m->addevent(16, note, "", "", "", "", "", true, false); // new moon: a wider box
    GenRig rig(std::move(m));
    const QImage ring = solid(10, 10, qRgb(0, 255, 0));
    rig.in.moonRing = &ring;
    rig.model->fshowmoon = true;
    rig.in.moonDisc = &ring;
    rig.run();
    auto black = [](QRgb c) { return qAlpha(c) > 150 && qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; };
    auto red = [](QRgb c) { return qAlpha(c) > 150 && qRed(c) > 150 && qGreen(c) < 80; };
    for (int d : {10, 16}) {
        SCOPED_TRACE(d);
        const QRect c = rig.cell(7 + d - 1);
        const QImage img = rig.bm.copy(c);
        // The red number's box, as tall as its ink.
        QImage redOnly(img.size(), QImage::Format_ARGB32);
        redOnly.fill(0);
        QImage blackOnly = redOnly;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (red(p))
                    redOnly.setPixel(x, y, p);
                if (black(p))
                    blackOnly.setPixel(x, y, p);
            }
        const QRect num = inkBounds(redOnly);
        const QRect text = inkBounds(blackOnly);
        ASSERT_FALSE(num.isNull());
        ASSERT_FALSE(text.isNull());
        // The note goes on below the number, and beside it keeps clear.
        EXPECT_GT(text.bottom(), num.bottom());
        const QRect beside(num.left() - 2, 0, img.width() - num.left() + 2, num.bottom() + 1);
        EXPECT_EQ(countPixels(blackOnly, beside, black), 0);
        if (d == 16) // the moon's wider box keeps the right half clear on the first lines
            EXPECT_EQ(countPixels(blackOnly, QRect(img.width() / 2 + 2, 0, img.width(), num.bottom() + 1), black), 0);
    }
}

TEST(CalendarGen, TrimmedTextsSetTheWarning)
{
    const QImage warning = solid(16, 16, qRgb(255, 160, 0));
    auto orange = [](QRgb c) { return c == qRgb(255, 160, 0); };
    const struct
    {
        const char *name;
        bool notes, preview, thumb, withPicture;
        bool marked;
    } table[] = {
        {"normal layout", false, false, false, true, true},
        {"notes layout", true, false, false, true, true},
        {"preview", false, true, false, true, false},
        {"thumbnail", false, false, true, true, false},
        {"no warning picture", false, false, false, false, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        auto m = visibleCalendar(2021, 2);
        bareGrid(*m);
        m->fnotesmode = row.notes;
        m->addevent(10, "", "Saint Anthony Mary Claret of the very long name", "", "", "", "", false, false);
        m->addevent(11, row.notes ? QString("many words ").repeated(40) : "fits", "", "", "", "", "", false, false);
        GenRig rig(std::move(m));
        rig.in.previewMode = row.preview;
        rig.in.thumbRender = row.thumb;
        rig.in.warning = row.withPicture ? &warning : nullptr;
        const CalendarGenOutput &out = rig.run();
        EXPECT_TRUE(out.trimmed);
        const QRect c10 = rig.cell(7 + 9).adjusted(-2, -2, 2, 2);
        EXPECT_EQ(countPixels(rig.bm, c10, orange) > 0, row.marked); // a saint's mark: the right strip
        const QRect c11 = rig.cell(7 + 10).adjusted(-2, -2, 2, 2);
        EXPECT_EQ(countPixels(rig.bm, c11, orange) > 0, row.marked && row.notes);
        // Measuring reports it too.
        EXPECT_TRUE(rig.run(true).trimmed);
    }
    auto m = visibleCalendar(2021, 2);
    m->addevent(10, "ok", "", "", "", "", "", false, false);
    GenRig rig(std::move(m));
    EXPECT_FALSE(rig.run().trimmed);
}

TEST(CalendarGen, BadInputDrawsWhatItCan)
{
    const struct
    {
        const char *name;
        int year, month;
        float w, h;
        bool grid; // the grid still gets drawn
    } table[] = {
        {"month 0", 2021, 0, 200, 150, true},
        {"month 13", 2021, 13, 200, 150, true},
        {"year 0", 0, 5, 200, 150, true},
        {"year 100000", 100000, 5, 200, 150, true},
        {"negative year", -40, 5, 200, 150, true},
        {"no area", 2021, 5, 0, 150, false},
        {"absurd size", 2021, 5, 1e7f, 150, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        auto m = visibleCalendar(row.year, row.month);
        m->fshowmes = m->fshowyear = true;
        GenRig rig(std::move(m), row.w, row.h);
        rig.in.monthName = [](int i, const QString &def) -> QString {
            if (i < 0 || i > 11)
                throw Exception("index");
            return def;
        };
        CalendarGenOutput *out = nullptr;
        EXPECT_NO_THROW(out = &rig.run());
        EXPECT_FALSE(out->problems.isEmpty());
        EXPECT_TRUE(out->days.isEmpty());
        EXPECT_EQ(!rig.bm.isNull() && !inkBounds(rig.bm).isNull(), row.grid);
        EXPECT_NO_THROW(rig.run(true));
    }
    // A dictionary that fails: the model's own month name stands in.
    auto m = visibleCalendar(2021, 5);
    m->fshowmes = true;
    GenRig rig(std::move(m));
    rig.in.monthName = [](int, const QString &) -> QString { throw Exception("calendar dic not found"); };
    rig.in.dayName = rig.in.monthName;
    const CalendarGenOutput &out = rig.run();
    ASSERT_EQ(out.problems.size(), 1);
    EXPECT_TRUE(out.problems[0].contains("calendar dic not found"));
    EXPECT_EQ(out.rowStarts.size(), 6);
}

TEST(CalendarGen, DayPhotosThatCannotBeShown)
{
    const struct
    {
        const char *name;
        QString file;
        std::function<void(QImage &)> load; // null: the loader throws
        int loads;
        QString folder = "/tmp/photos";
    } table[] = {
        {"loader fails", "day.jpg", nullptr, 1},
        {"no image folder", "day.jpg", [](QImage &i) { i = QImage(50, 50, QImage::Format_ARGB32); }, 0, ""},
        {"empty picture", "day.jpg", [](QImage &i) { i = QImage(); }, 1},
        {"one pixel", "day.jpg", [](QImage &i) { i = QImage(1, 1, QImage::Format_ARGB32); }, 1},
        {"parent folder", "../secret.jpg", [](QImage &i) { i = QImage(50, 50, QImage::Format_ARGB32); }, 0},
        {"absolute", "/etc/passwd", [](QImage &i) { i = QImage(50, 50, QImage::Format_ARGB32); }, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        auto m = visibleCalendar(2021, 2);
        bareGrid(*m);
        m->fnoweeksvisible = true;
        m->addevent(3, "", "", "", "", "", row.file, false, false);
        GenRig rig(std::move(m));
        rig.in.photoFolder = row.folder;
        rig.loader = [&](int dia, const QString &) {
            if (!row.load)
                throw Exception("Image not found: day.jpg");
            row.load(rig.photos[dia]);
        };
        const CalendarGenOutput &out = rig.run();
        EXPECT_EQ(rig.loads, row.loads);
        if (row.loads == 0 || !row.load)
            EXPECT_FALSE(out.problems.isEmpty());
        // The day is drawn as a plain day: number centred, no photo.
        const QRect c = rig.cell(7 + 2);
        const QRect ink = inkBounds(rig.bm.copy(c));
        ASSERT_FALSE(ink.isNull());
        EXPECT_LT(ink.left(), c.width() / 2);
        EXPECT_GT(ink.bottom(), c.height() / 2);
        // No second try on the next drawing (the event keeps what it has).
        rig.run();
        EXPECT_EQ(rig.loads, row.loads);
    }
    // A refused icon name reads nothing.
    QTemporaryDir dir;
    auto m = visibleCalendar(2021, 2);
    m->addevent(3, "", "", "", "x", "../../outside.png", "", false, false);
    GenRig rig(std::move(m));
    rig.in.appDir = dir.path();
    const CalendarGenOutput &out = rig.run();
    ASSERT_EQ(out.problems.size(), 1);
    EXPECT_TRUE(out.problems[0].contains("refused"));
}

// A calendar object of February 2021 on a page of that height, w x h mm.
TDtpCalendar *calendarOnPage(TdtpDocument &doc, float pageHeight, float w, float h)
{
    registerTextCalendarKinds();
    TDtpPage *page = doc.NewPage(pe_all, false);
    page->SetSize(426, pageHeight, false);
    TDtpShape *s = TDtpShape::CreateFromString("TbaseCalendar", page->GetLayout(), page).release();
    page->AttachShape(s, true);
    auto *cal = dynamic_cast<TDtpCalendar *>(s);
    if (!cal)
        return nullptr;
    cal->setdocbounds(10, 10, w, h, 0, false);
    TbaseCalendar *m = cal->GetCalendarXmlData();
    m->fany = 2021;
    m->fmes = 2;
    m->fdayscolor = 0xFF000000u;
    return cal;
}

// The calendar object draws through the same generation: its picture, the
// page's resolution, the cell size it keeps and its warning.
TEST(CalendarGen, TheCalendarObjectOnAPage)
{
    TdtpDocument doc{nullptr};
    TDtpCalendar *cal = calendarOnPage(doc, 155, 127, 63.5f);
    ASSERT_TRUE(cal);
    TbaseCalendar *m = cal->GetCalendarXmlData();
    m->addevent(9, "", "A saint with a name far too long for the cell", "", "", "", "", false, false);

    QList<TDiaRenderInfo *> days = cal->GenCalendar(false);
    // A page 155 mm high draws at 384 dpi: 1920 + 192 by 960 pixels.
    EXPECT_EQ(cal->PaintBoxBm().size(), QSize(2112, 960));
    EXPECT_FALSE(inkBounds(cal->PaintBoxBm()).isNull());
    EXPECT_NEAR(cal->lastCasellaDocWidth(), (127 * 0.95f - 25.4f / 384) / 7, 0.01);
    EXPECT_GT(cal->lastCasellaDocHeight(), 0);
    EXPECT_TRUE(cal->HasWarning());
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0]->dia, 9);
    qDeleteAll(days);

    // Measuring leaves the picture; a text that fits clears the warning.
    m->findevent(9)->santo = "St. Ann";
    const QImage before = cal->PaintBoxBm();
    days = cal->GenCalendar(true);
    EXPECT_EQ(cal->PaintBoxBm(), before);
    EXPECT_FALSE(cal->HasWarning());
    qDeleteAll(days);

    // A month no calendar has draws what it can and throws nothing.
    m->fmes = 14;
    EXPECT_NO_THROW(qDeleteAll(cal->GenCalendar(false)));
}

// Day photos come through the live events from the project's image folder;
// one that cannot be read leaves its day plain and the rest drawn.
TEST(CalendarGen, TheCalendarObjectsDayPhotos)
{
    QTemporaryDir dir;
    solid(120, 90, qRgb(0, 90, 200)).save(dir.filePath("sea.png"));
    DirImasHookGuard folder([&] { return dir.path() + "/"; });
    TdtpDocument doc{nullptr};
    TDtpCalendar *cal = calendarOnPage(doc, 296, 150, 100);
    ASSERT_TRUE(cal);
    TbaseCalendar *m = cal->GetCalendarXmlData();
    m->fshowdays = false;
    m->fbackcolorNull = true;
    m->fshowmoon = true;
    cal->Addevent(3, "", "", "", "", "", "sea.png", false, false);
    cal->Addevent(4, "", "", "", "", "", "gone.png", false, false);

    EXPECT_NO_THROW(cal->Regenerate());
    EXPECT_FALSE(cal->FindEvent(3)->fbitmap.isNull());
    EXPECT_GT(cal->FindEvent(3)->fbitmap.width(), 1);
    const QImage &bm = cal->PaintBoxBm();
    saveRender(bm, "calendar_object_day_photos");
    auto sea = [](QRgb c) { return c == qRgb(0, 90, 200); };
    const int W = bm.width() * 10 / 11;
    const double x0 = W * 0.05, cw = (W - 1 - x0) / 7, ch = (bm.height() - 1) / 6.0;
    auto cell = [&](int k) { return QRectF(x0 + (k % 7) * cw, (k / 7) * ch, cw, ch).toAlignedRect().adjusted(3, 3, -3, -3); };
    EXPECT_GT(countPixels(bm, cell(7 + 2), sea), cell(7 + 2).width() * cell(7 + 2).height() / 2);
    EXPECT_EQ(countPixels(bm, cell(7 + 3), sea), 0);
    EXPECT_FALSE(inkBounds(bm.copy(cell(7 + 3))).isNull()); // its number is there
}

// The advance of text in the target's pixels, measured apart from the
// generation with the font metrics of the 72-dpi target.
double advanceAt(const QString &family, float points, float dpi, const QString &text)
{
    QFont f(family);
    f.setPointSizeF(std::max(1.0, points * dpi / 72.0));
    f.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(f, &textMeasureDevice()).horizontalAdvance(text);
}

bool darkInk(QRgb c) { return qAlpha(c) > 200 && qGray(c) < 110; }

// The weekday row as a customer sees it on the printed page: every name
// inside its own column with a clear gap to its neighbours, all in one
// size, and each reading from its first letter (whole, or shortened to a
// beginning that still tells it apart from the others).
TEST(CalendarGen, WeekdayNamesFitTheirColumnsInOneSize)
{
    const QStringList spanish{"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
    const QStringList catalan{"Dilluns", "Dimarts", "Dimecres", "Dijous", "Divendres", "Dissabte", "Diumenge"};
    const struct
    {
        const char *name;
        QStringList names;
        bool autosize;
        float w, h; // mm, on a 297 mm page
        bool whole; // every name drawn whole
    } table[] = {
        {"the demo store's fitted names", spanish, true, 186, 113, true},
        {"fitted names of a small calendar", spanish, true, 62, 40, true},
        {"set size, short names", {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, false, 190, 135, true},
        {"set size in a narrow calendar", spanish, false, 62, 40, false},
        {"set size, names that begin alike", catalan, false, 62, 40, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        ClearTextMeasureCache();
        auto m = visibleCalendar(2027, 1);
        m->fshowmes = true;
        m->fshowyear = true;
        m->dayNames = row.names;
        m->fdaynamesfontname = "Liberation Sans";
        m->fdaynamesfontautosize = row.autosize;
        m->fdaynamescolor = 0xFF000000u;
        m->fdaynamesbackcolor = 0xFFFFFF00u;
        GenRig rig(std::move(m), row.w, row.h);
        rig.in.pageHeight = 297;
        const CalendarGenOutput &out = rig.run();
        saveRender(rig.bm, QStringLiteral("CalendarGen.weekdays.%1").arg(row.name).replace(' ', '-'));

        const QRectF g = rig.grid();
        const double cw = g.width() / 7;
        const double top = rig.bm.height() * 15 / 100.0, bottom = g.top();
        ASSERT_EQ(out.dayNameTexts.size(), 7);
        ASSERT_GT(out.dayNameSize, 0);
        EXPECT_EQ(QSet<QString>(out.dayNameTexts.begin(), out.dayNameTexts.end()).size(), 7) << "told apart";
        for (int c = 0; c < 7; ++c) {
            const QString &drawn = out.dayNameTexts[c];
            EXPECT_TRUE(row.names[c].startsWith(drawn) && drawn.size() >= std::min<qsizetype>(3, row.names[c].size()))
                << drawn.toStdString();
            EXPECT_EQ(drawn == row.names[c], row.whole || row.names[c].size() <= 3) << drawn.toStdString();
            EXPECT_LT(advanceAt("Liberation Sans", out.dayNameSize, out.dpi, drawn), cw * 0.92) << drawn.toStdString();
        }

        // On the picture: nothing at the borders between the columns.
        const QImage img = rig.bm.convertToFormat(QImage::Format_ARGB32);
        const int y0 = static_cast<int>(top) + 1, y1 = static_cast<int>(bottom) - 2;
        for (int c = 1; c < 7; ++c) {
            const int x = static_cast<int>(g.left() + c * cw);
            EXPECT_EQ(countPixels(img, QRect(QPoint(x - 2, y0), QPoint(x + 2, y1)), darkInk), 0) << "border " << c;
        }
        // One size: the first letter of every name (a capital) is as tall
        // as the others.
        QList<int> heights;
        for (int c = 0; c < 7; ++c) {
            const QRect col = QRectF(QPointF(g.left() + c * cw + 3, y0), QPointF(g.left() + (c + 1) * cw - 3, y1))
                                  .toAlignedRect();
            int l = INT_MAX, r = -1;
            for (int y = col.top(); y <= col.bottom(); ++y)
                for (int x = col.left(); x <= col.right(); ++x)
                    if (darkInk(img.pixel(x, y))) {
                        l = std::min(l, x);
                        r = std::max(r, x);
                    }
            ASSERT_GE(r, 0) << "column " << c << " has its name";
            // The first letter: the ink from the left up to the first
            // column without any.
            int t = INT_MAX, b = -1;
            for (int x = l; x <= r; ++x) {
                bool inked = false;
                for (int y = col.top(); y <= col.bottom(); ++y)
                    if (darkInk(img.pixel(x, y))) {
                        inked = true;
                        t = std::min(t, y);
                        b = std::max(b, y);
                    }
                if (!inked)
                    break;
            }
            heights << b - t + 1;
        }
        const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_LE(*hi - *lo, 2 + *hi / 20) << "capital heights " << QStringList([&] {
            QStringList l;
            for (int h : heights)
                l << QString::number(h);
            return l;
        }()).join(' ').toStdString();
    }
}

// A saint's name, a holiday or a one-line note too wide for its day cell
// becomes smaller, down to the grid's smallest legible size, and beyond that
// ends in an ellipsis: it always reads from its first letter and stays in
// its cell.
TEST(CalendarGen, OneLineDayTextsStayInsideTheirCell)
{
    const struct
    {
        const char *name;
        int day;
        QString note, saint, feast;
        bool cut; // ends in an ellipsis, with the warning
    } table[] = {
        {"a saint a little too long", 9, "", "St. Apollonia", "", false},
        {"a saint far too long", 10, "", "St. Apollonia of Alexandria, virgin and martyr of the early church", "", true},
        {"a holiday too long at the smallest size", 16, "", "", "Carnival Tuesday", true},
        {"a note far too long", 18, "A note far too long to fit on one line of its cell, even small", "", "", true},
        {"a note that fits", 23, "Dentist", "", "", false},
    };
    auto m = visibleCalendar(2021, 2);
    bareGrid(*m);
    m->ffontnametext = m->ffontnamesanto = m->ffontnamefestivo = "Liberation Sans";
    for (const auto &row : table)
        m->addevent(row.day, row.note, row.saint, row.feast, "", "", "", !row.feast.isEmpty(), false);
    ClearTextMeasureCache();
    GenRig rig(std::move(m), 120, 90);
    rig.in.pageHeight = 297;
    const CalendarGenOutput &out = rig.run();
    saveRender(rig.bm, "CalendarGen.oneLineDayTexts");
    const double cw = rig.grid().width() / 7, ch = rig.grid().height() / 6;
    const QChar ellipsis(0x2026);
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const TDiaRenderInfo *rec = nullptr;
        for (const TDiaRenderInfo *r : out.days)
            if (r->dia == row.day)
                rec = r;
        ASSERT_TRUE(rec);
        const QString whole = !row.note.isEmpty() ? row.note : !row.saint.isEmpty() ? row.saint : row.feast;
        const TDiaRenderLineaInfo *line = !row.note.isEmpty()    ? rec->text.get()
                                          : !row.saint.isEmpty() ? rec->santo.get()
                                                                 : rec->festivo.get();
        ASSERT_EQ(line->L.size(), 1);
        ASSERT_EQ(line->L[0]->L.size(), 1);
        const QString drawn = line->L[0]->L[0]->txt;
        if (row.cut) {
            ASSERT_TRUE(drawn.endsWith(ellipsis)) << drawn.toStdString();
            EXPECT_TRUE(whole.startsWith(drawn.chopped(1))) << drawn.toStdString();
            EXPECT_GT(drawn.size(), 4);
        } else {
            EXPECT_EQ(drawn, whole);
        }
        const double asked = ch * (!row.note.isEmpty() ? 0.30 : 0.20) / out.dpi * 72;
        EXPECT_GE(line->realfontsize, calendarMinTextPt(ch, out.dpi) - 0.01);
        EXPECT_LE(line->realfontsize, asked + 0.01);
        EXPECT_LT(advanceAt("Liberation Sans", line->realfontsize, out.dpi, drawn), cw * 0.9);
        // On the picture: no ink at the borders of the day's cell.
        const int k = 7 + row.day - 1; // February 2021 starts on a Monday after a whole row of January
        const QRectF cell(rig.grid().left() + (k % 7) * cw, rig.grid().top() + (k / 7) * ch, cw, ch);
        for (double x : {cell.left(), cell.right()})
            EXPECT_EQ(countPixels(rig.bm, QRect(QPoint(int(x) - 1, int(cell.top()) + 2), QPoint(int(x) + 1, int(cell.bottom()) - 2)),
                                  strongInk),
                      0)
                << "border at " << x;
    }
    EXPECT_TRUE(out.trimmed); // the cut ones still warn
}

// The demo store's wall calendar on its A4 page: January 2027 with Spain's
// holidays and a saint on every day. The holiday and saint names lie clear
// of the day numbers' ink, each at least as tall as the grid's smallest
// legible size draws it; so do the week numbers in their column.
TEST(CalendarGen, DayNamesKeepClearOfTheNumbersInALegibleSize)
{
    ClearTextMeasureCache();
    registerTextCalendarKinds();
    TdtpDocument doc{nullptr};
    TDtpPage *page = doc.NewPage(pe_all, false);
    page->SetSize(210, 297, false);
    TDtpShape *shape = TDtpShape::CreateFromString("TbaseCalendar", page->GetLayout(), page).release();
    page->AttachShape(shape, true);
    auto *cal = dynamic_cast<TDtpCalendar *>(shape);
    ASSERT_TRUE(cal);
    cal->setdocbounds(12, 172, 186, 113, 0, false);
    TbaseCalendar *m = cal->GetCalendarXmlData();
    m->fany = 2027;
    m->fmes = 1;
    m->fshowmes = m->fshowyear = m->fshowdays = true;
    const QString font = QStringLiteral("Liberation Sans");
    m->ffontname = m->ffontnametext = m->ffontnamefestivo = m->ffontnamesanto = font;
    m->fheaderfontname = m->fweeksfontname = m->fdaynamesfontname = font;
    m->fweeksfontautosize = m->fdaynamesfontautosize = true;
    m->fheaderpercent = m->fdaynamespercent = 15;
    m->fheaderpercentfont = 75;
    m->fdaynamesfontpercent = 50;
    m->ftextnormalpercent = 30;
    m->ffontnormalpercent = 60;
    m->ffestivonormalpercent = m->fsantonormalpercent = 20;
    m->fshowgridH = m->fshowgridV = true;
    m->fgridW = 1;
    m->fgridcolor = 0xFFDDDDDDu;
    m->fbackcolor = m->fbackcolor2 = 0xFFFFFFFFu;
    m->fdaynamesbackcolor = 0xFFFFFF00u;
    m->fdayscolor = 0xFF000000u;
    m->fholidayscolor = 0xFFFF0000u;
    m->fweeknumberscolor = 0xFF0000AAu;

    HolidayCalendar holidays;
    holidays.ispublic = true;
    for (const auto &[day, name] : std::initializer_list<std::pair<int, const char *>>{
             {1, "Año Nuevo"}, {6, "Epifanía del Señor"}}) {
        HolidayDate d;
        d.d = EncodeDate(2026, 1, day);
        d.nom = QString::fromUtf8(name);
        d.allyears = true;
        d.holiday = true;
        holidays.LLocs = {holidays.LLocs.value(0) << d};
    }
    HolidayCalendar saints;
    saints.ispublic = true;
    saints.santoral = true;
    const char *const names[] = {
        "Santa María, Madre de Dios", "San Basilio Magno y San Gregorio Nacianceno", "Santa Genoveva",
        "Santa Ángela de Foligno", "San Juan Nepomuceno Neumann", "Santos Reyes Magos", "San Raimundo de Peñafort",
        "San Severino", "San Eulogio", "San Gonzalo", "San Higinio", "San Arcadio", "San Hilario", "San Félix",
        "San Mauro", "San Marcelo", "San Antonio Abad", "Santa Prisca", "San Mario", "San Fabián y San Sebastián",
        "Santa Inés", "San Vicente", "San Ildefonso", "San Francisco de Sales", "Conversión de San Pablo",
        "San Timoteo y San Tito", "Santa Ángela de Mérici", "Santo Tomás de Aquino", "San Valero",
        "Santa Martina", "San Juan Bosco"};
    QList<HolidayDate> saintDays;
    for (int day = 1; day <= 31; ++day) {
        HolidayDate d;
        d.d = EncodeDate(2026, 1, day);
        d.nom = QString::fromUtf8(names[day - 1]);
        d.allyears = true;
        saintDays << d;
    }
    saints.LLocs = {saintDays};
    FillCalendarHolidays(*m, {holidays, saints}, false);
    ASSERT_EQ(m->Numevents(), 31);

    // The page with its names, and the same page without them.
    qDeleteAll(cal->GenCalendar(false));
    const QImage named = cal->PaintBoxBm().convertToFormat(QImage::Format_ARGB32);
    saveRender(named, "CalendarGen.january2027");
    m->fnotexts = true;
    qDeleteAll(cal->GenCalendar(false));
    const QImage plain = cal->PaintBoxBm().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(named.size(), plain.size());

    const double dpi = 192 * 310.0 / 297;
    const int W = named.width() * 10 / 11;
    const double top = named.height() * 0.30;
    const QRectF grid(QPointF(W * 0.05, top), QPointF(W - 1, named.height() - 1));
    const double cw = grid.width() / 7, ch = grid.height() / 6;
    const double minPt = calendarMinTextPt(ch, dpi);
    EXPECT_DOUBLE_EQ(minPt, 6);
    // How tall a capital letter and a digit draw at the smallest size.
    QFont small(font);
    small.setPointSizeF(minPt * dpi / 72);
    const double capital = QFontMetricsF(small, &textMeasureDevice()).tightBoundingRect("H").height();
    const double digit = QFontMetricsF(small, &textMeasureDevice()).tightBoundingRect("0").height();
    ASSERT_GT(capital, 8);

    auto differs = [&](int x, int y) {
        const QRgb a = named.pixel(x, y), b = plain.pixel(x, y);
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                         std::abs(qAlpha(a) - qAlpha(b))}) > 64;
    };
    auto dark = [&](const QImage &img, int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qAlpha(c) > 128 && qGray(c) < 128;
    };
    // January 2027 starts on a Friday: four days of December before it.
    for (int day = 1; day <= 31; ++day) {
        SCOPED_TRACE(day);
        const int k = 4 + day - 1;
        const QRect cell = QRectF(grid.left() + (k % 7) * cw, grid.top() + (k / 7) * ch, cw, ch)
                               .toAlignedRect()
                               .adjusted(3, 3, -3, -3);
        // The number's box: where its ink lies without the names.
        QRect number;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (dark(plain, x, y) || (qRed(plain.pixel(x, y)) > 200 && qGreen(plain.pixel(x, y)) < 80))
                    number |= QRect(x, y, 1, 1);
        ASSERT_FALSE(number.isNull());
        // The names: what the names add, above and below the number.
        int inside = 0;
        QRect above, below;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (!differs(x, y))
                    continue;
                if (number.contains(x, y))
                    ++inside;
                else if (y < number.top())
                    above |= QRect(x, y, 1, 1);
                else if (y > number.bottom())
                    below |= QRect(x, y, 1, 1);
            }
        EXPECT_EQ(inside, 0) << "name ink inside the number's box";
        EXPECT_FALSE(below.isNull()) << "the saint";
        EXPECT_GE(below.height(), capital - 1.5) << "the saint's height";
        if (day == 1 || day == 6) {
            EXPECT_FALSE(above.isNull()) << "the holiday";
            EXPECT_GE(above.height(), capital - 1.5) << "the holiday's height";
        }
    }
    // Every name of the records at the smallest size or more.
    m->fnotexts = false;
    QList<TDiaRenderInfo *> days = cal->GenCalendar(true);
    EXPECT_EQ(days.size(), 31);
    for (const TDiaRenderInfo *d : days)
        for (const TDiaRenderLineaInfo *l : {d->santo.get(), d->festivo.get()})
            if (!l->L.isEmpty())
                EXPECT_GE(l->realfontsize, minPt - 0.01) << d->dia;
    qDeleteAll(days);

    // Week numbers, whose size the column sets: each row's in the column,
    // at least as tall as a digit at the smallest size and at the fifth of
    // the row that the grid asks of them.
    QFont fifth(font);
    fifth.setPointSizeF(ch / 5);
    const double asked = QFontMetricsF(fifth, &textMeasureDevice()).tightBoundingRect("0").height();
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const QRect weekCell = QRectF(0, grid.top() + row * ch, W * 0.05, ch).toAlignedRect().adjusted(1, 2, -1, -2);
        QRect ink;
        for (int y = weekCell.top(); y <= weekCell.bottom(); ++y)
            for (int x = weekCell.left(); x <= weekCell.right(); ++x) {
                const QRgb c = named.pixel(x, y);
                if (qAlpha(c) > 128 && qBlue(c) > 120 && qRed(c) < 80)
                    ink |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(ink.isNull());
        EXPECT_GE(ink.height(), digit - 1.5);
        EXPECT_GE(ink.height(), asked - 1);
        EXPECT_GT(ink.left(), 0);
        EXPECT_LT(ink.right(), W * 0.05);
    }
}

TEST(CalendarGen, FlattenLineBreaks)
{
    EXPECT_EQ(FlattenLineBreaks("a\r\nb\rc\nd\n\re"), "a b c d  e");
    EXPECT_EQ(FlattenLineBreaks(""), "");
}

} // namespace
