// Calendar months rendered at print resolution against golden pictures in
// tests/data/calendar/: fills, lines and pictures pixel by pixel with a
// small tolerance, texts by the bounds of their ink in every cell, so that
// another font rasteriser does not fail the comparison. Every render is
// also saved in build/screenshots/ for a look.
#include "ucalendargen.h"

#include "imagecompare.h"
#include "texttest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

// Builds small calendar models, has generateCalendarMonth draw each one into an image, and
// compares that image with a stored golden. A RenderCase adjusts the shared model from
// renderCalendar; the test adds photos, icons and moon pictures made in memory or in a temporary
// folder. textRegions then works out from the same model where the texts lie.
// compareCalendarRender uses those regions twice: to compare the bounds of the ink, and to mask
// that ink out of the pixel comparison. The regions repeat the layout of the drawn month, so a
// change of layout has to be followed in textRegions.
const QString kRenderFont = QStringLiteral("Liberation Sans");

// The model each case starts from; the case's setup runs afterwards and may overwrite any field.
// Colours are opaque 0xAARRGGBB values, with text far enough from its ground for regionInk to find
// it: day text 1A on white FF is 229 apart, against a threshold of 48.
std::unique_ptr<TbaseCalendar> renderCalendar(int year, int month)
{
    auto m = std::make_unique<TbaseCalendar>();
    m->fany = year;
    m->fmes = month;
    m->fdayscolor = 0xFF1A1A1Au;
    m->fholidayscolor = 0xFFC62828u;
    m->fdaynamescolor = 0xFFFFFFFFu;
    m->fweeknumberscolor = 0xFF5C6BC0u;
    m->fgridcolor = 0xFF9E9E9Eu;
    m->fheadercolor_month = 0xFF1565C0u;
    m->fheadercolor_year = 0xFF6A1B9Au;
    m->fdaynamesbackcolor = 0xFF37474Fu;
    m->fbackcolor = 0xFFFFFFFFu;
    m->fbackcolor2 = 0xFFFDECEAu;
    m->ffontname = m->ffontnametext = m->ffontnamesanto = m->ffontnamefestivo = kRenderFont;
    m->fheaderfontname = m->fdaynamesfontname = m->fweeksfontname = kRenderFont;
    m->fheaderfontbold = true;
    m->ffontbold = true;
    m->fshowmes = true;
    m->fshowyear = true;
    // This list starts on Monday in the sunday_first case too, which sets fanglosax and leaves the
    // names alone.
    m->dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    m->monthNames = {"January", "February", "March",     "April",   "May",      "June",
                     "July",    "August",   "September", "October", "November", "December"};
    return m;
}

// The circle spans 1 to 9 and its one-pixel pen adds half a pixel on each side, so the stroke
// reaches from 0.5 to 9.5 and stays inside the picture.
QImage moonPicture(bool full)
{
    QImage i(10, 10, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before a shape that covers only
    // part of it.
    i.fill(Qt::transparent);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(full ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return i;
}

QImage warningPicture()
{
    QImage i(16, 16, QImage::Format_ARGB32_Premultiplied);
    i.fill(Qt::transparent);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 152, 0));
    p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 15), QPointF(1, 15)}));
    return i;
}

QImage gradientPhoto(int w, int h, QColor a, QColor b)
{
    QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&i);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(i.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(0, h / 2, w, h / 2); // shows how the crop cut it
    return i;
}

QImage starIcon()
{
    QImage i(64, 64, QImage::Format_ARGB32_Premultiplied);
    i.fill(Qt::transparent);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 193, 7));
    p.setPen(Qt::NoPen);
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart alternate between radius 30 and 13. The quarter turn taken
        // off puts the first one at the top: k = 0 gives (32, 2).
        const double r = k % 2 ? 13 : 30, a = k * M_PI / 5 - M_PI / 2;
        star << QPointF(32 + r * std::cos(a), 32 + r * std::sin(a));
    }
    p.drawPolygon(star);
    return i;
}

// One golden case: a model, what it needs around it, and where its texts are.
struct RenderCase
{
    // Also the golden's file name and the test's name suffix, so it must be unique and hold only
    // letters, digits and underscores.
    const char *name;
    std::function<void(TbaseCalendar &)> setup;
    float w = 190, h = 135; // mm, on a 297 mm page
    int currentday = -1;
};

// The case's name in test listings, not its bytes.
void PrintTo(const RenderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The regions whose ink is compared by its bounds: the header, the weekday
// cells, the 42 day cells (inside the grid lines) and the week cells.
QList<QRect> textRegions(const TbaseCalendar &m, const QImage &bm, float dpi)
{
    QList<QRect> regions;
    // The calendar takes ten elevenths of the picture's width: 1100 pixels give W = 1000. The
    // strip to its right lies in no region and is compared pixel by pixel.
    const int W = bm.width() * 10 / 11;
    const int H = bm.height();
    const double x0 = m.fnoweeksvisible ? 0 : W * 0.05;
    // The running top edge, so header, weekday row and grid must be handled in this order. With H
    // = 1000 and shares of 10 and 5 percent the grid starts at 150.
    double T = 0;
    // Month and year share one region, so it stays when only one of them is hidden.
    if (m.fshowmes || m.fshowyear) {
        T = H * m.fheaderpercent / 100.0;
        regions << QRectF(QPointF(x0, 0), QPointF(W, T)).toAlignedRect();
    }
    if (m.fshowdays) {
        const double rowH = H * m.fdaynamespercent / 100.0;
        for (int c = 0; c < 7; ++c)
            regions << QRectF(x0 + c * (W - x0) / 7, T, (W - x0) / 7, rowH).toAlignedRect().adjusted(1, 1, -1, -1);
        T += rowH;
    }
    const QRectF G(QPointF(x0, T), QPointF(W - 1, H - 1));
    // fgridW counts tenths of a millimetre. A value of 3 at 300 dpi is 3.54 pixels, rounded up to
    // 4, and 2 more keep the antialiased edge of the line out of the ink.
    const int inset = static_cast<int>(std::ceil(m.fgridW / 25.4 * dpi / 10)) + 2;
    // Cells run row by row: k = 9 is column 2 of row 1, both counted from 0.
    for (int k = 0; k < 42; ++k)
        regions << QRectF(G.left() + (k % 7) * G.width() / 7, T + (k / 7) * G.height() / 6, G.width() / 7,
                          G.height() / 6)
                       .toAlignedRect()
                       .adjusted(inset, inset, -inset, -inset);
    if (!m.fnoweeksvisible)
        for (int i = 0; i < 6; ++i)
            regions << QRectF(0, T + i * G.height() / 6, x0, G.height() / 6).toAlignedRect().adjusted(1, 1, -1, -1);
    return regions;
}

// The bounds of what differs clearly from the region's most common colour.
QRect regionInk(const QImage &img, const QRect &r)
{
    // Every second pixel in both directions, about a quarter of the region, is enough to find its
    // background.
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            ++counts[img.pixel(x, y)];
    QRgb bg = 0;
    int best = -1;
    // The map is ordered by colour and only a higher count replaces the best, so a tie gives the
    // same background on every run.
    for (const auto &[c, n] : counts)
        if (n > best) {
            best = n;
            bg = c;
        }
    int l = INT_MAX, t = INT_MAX, rr = -1, b = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            // The largest difference in any one channel decides, so the faint edges of antialiased
            // glyphs do not widen the bounds.
            const int d = std::max({std::abs(qAlpha(c) - qAlpha(bg)), std::abs(qRed(c) - qRed(bg)),
                                    std::abs(qGreen(c) - qGreen(bg)), std::abs(qBlue(c) - qBlue(bg))});
            if (d > 48) {
                l = std::min(l, x);
                t = std::min(t, y);
                rr = std::max(rr, x);
                b = std::max(b, y);
            }
        }
    // rr stays at -1 when no pixel stood out, and the null rectangle then means a region without
    // ink.
    return rr < 0 ? QRect() : QRect(QPoint(l, t), QPoint(rr, b));
}

// Empty when actual matches the golden; otherwise what differs.
QString compareCalendarRender(const QImage &actualIn, const QString &golden, const QList<QRect> &regions)
{
    const QString path = testsupport::dataPath(golden);
    // With this variable set to 1 the render becomes the new golden and the test passes without
    // comparing anything.
    if (qEnvironmentVariableIntValue("PHOTOBOOK_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        actualIn.save(path, "PNG");
        return QString();
    }
    // Both images go to one format, since a PNG may load in another one and the channels are
    // compared one by one.
    const QImage actual = actualIn.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QString saved = testsupport::renderOutputPath(QFileInfo(golden).completeBaseName());
    // A missing golden loads as a null image and ends here too. The loops below read both images
    // at the same coordinates and need equal sizes.
    if (expected.isNull() || expected.size() != actual.size()) {
        actual.save(saved, "PNG");
        return QStringLiteral("no golden of that size: ") + path + QStringLiteral("; actual in ") + saved;
    }
    QStringList faults;
    // Black pixels are compared one by one, white ones are skipped.
    QImage mask(actual.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter mp(&mask);
    for (const QRect &r : regions) {
        const QRect a = regionInk(actual, r), e = regionInk(expected, r);
        // Ink in only one of the two images is a fault; otherwise each edge may move by up to 3
        // pixels.
        if (a.isNull() != e.isNull() ||
            (!a.isNull() && (std::abs(a.left() - e.left()) > 3 || std::abs(a.right() - e.right()) > 3 ||
                             std::abs(a.top() - e.top()) > 3 || std::abs(a.bottom() - e.bottom()) > 3)))
            faults << QStringLiteral("ink in (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        // Both inks are masked, as either may reach where the other does not, with 2 pixels more
        // for soft edges.
        for (const QRect &i : {a, e})
            if (!i.isNull())
                mp.fillRect(i.adjusted(-2, -2, 2, 2), Qt::white);
    }
    mp.end();
    int beyond = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            if (qGray(mask.pixel(x, y)) > 0)
                continue;
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            const int d = std::max({std::abs(qAlpha(a) - qAlpha(e)), std::abs(qRed(a) - qRed(e)),
                                    std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))});
            if (d > 8)
                ++beyond;
        }
    // One pixel in a thousand may differ: a picture of 2000 x 1000 passes with up to 2000 of them.
    if (beyond > actual.width() * actual.height() / 1000)
        faults << QStringLiteral("%1 pixels of fills and lines differ").arg(beyond);
    if (faults.isEmpty())
        return QString();
    actual.save(saved, "PNG");
    return faults.join(QStringLiteral("; ")) + QStringLiteral("; actual in ") + saved;
}

class CalendarRender : public ::testing::TestWithParam<RenderCase>
{
protected:
    void SetUp() override
    {
        // Measurements left by an earlier test must not reach this render.
        ClearTextMeasureCache();
        // The test passes this temporary folder as appDir, and the collection and file names here
        // are the ones the notes_icons_photos case gives to its event.
        QDir(dir.path()).mkpath("CALICOS/stars");
        starIcon().save(dir.filePath("CALICOS/stars/star.png"));
        colec.colec = "stars";
        auto *icon = new TDtpico;
        icon->filename = "star.png";
        colec.L << icon;
    }

    QTemporaryDir dir;
    TDtpicocolec colec;
};

TEST_P(CalendarRender, MatchesItsGolden)
{
    const RenderCase &c = GetParam();
    auto model = renderCalendar(2021, 2);
    // Must come before the model is used below, as textRegions reads the same adjusted model.
    c.setup(*model);
    std::map<int, QImage> photos;
    const std::map<int, QImage> files = {
        {3, gradientPhoto(400, 300, QColor(0, 137, 123), QColor(129, 199, 132))},
        {17, gradientPhoto(300, 400, QColor(94, 53, 177), QColor(240, 98, 146))},
    };
    QList<TDtpicocolec *> colecs{&colec};
    const QImage ring = moonPicture(false), disc = moonPicture(true), warning = warningPicture();

    CalendarGenInput in;
    in.model = model.get();
    in.docWidth = c.w;
    in.docHeight = c.h;
    in.pageHeight = 297;
    in.showcasella = true;
    in.currentday = c.currentday;
    in.appDir = dir.path();
    in.photoFolder = dir.path();
    in.icocolecs = &colecs;
    in.moonRing = &ring;
    in.moonDisc = &disc;
    in.warning = &warning;
    in.findDay = [&](int dia) {
        CalendarGenDay d;
        d.event = model->findevent(dia);
        // Looking up a new day inserts a null image. The pointer stays valid while other days are
        // added, because std::map does not move its elements.
        d.photo = &photos[dia];
        // The file name is ignored and the picture chosen by day, so lake.jpg need not exist. Only
        // days 3 and 17 have one; at() throws for another day. dia is captured by value because
        // the callback outlives this call.
        d.loadPhoto = [&files, &photos, dia](const QString &) { photos[dia] = files.at(dia); };
        return d;
    };
    QImage bm;
    TextLayout layout;
    CalendarGenOutput out = generateCalendarMonth(in, false, bm, layout);
    // The days come back as raw pointers that the caller has to delete; problems and dpi are still
    // read afterwards.
    qDeleteAll(out.days);
    // EXPECT rather than ASSERT, so that the render is still saved and compared after a reported
    // problem.
    EXPECT_TRUE(out.problems.isEmpty()) << out.problems.join("; ").toStdString();
    saveRender(bm, QStringLiteral("calendar_") + c.name);
    const QString diff = compareCalendarRender(bm, QStringLiteral("calendar/") + c.name + QStringLiteral(".png"),
                                               textRegions(*model, bm, out.dpi));
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

// Fields are given by position, so a case that sets currentday has to spell out width and height
// first, even at their defaults. A changed or added case needs its golden written again.
const RenderCase kRenderCases[] = {
    {"monday_first",
     [](TbaseCalendar &m) {
         m.ftextnormalpercent = 18;
         m.addevent(14, "Valentine's", "St. Valentine", "", "", "", "", false, false);
         m.addevent(16, "", "St. Juliana", "Carnival", "", "", "", true, false);
         m.addevent(22, "Dentist 9:30", "", "", "", "", "", false, false);
     },
     190, 135, 10},
    {"sunday_first",
     [](TbaseCalendar &m) {
         m.fmes = 8;
         m.fanglosax = true;
         m.fshowyear = false;
         m.fgridW = 3;
         m.addevent(15, "", "Assumption", "Holiday", "", "", "", true, false);
         m.addevent(6, "Trip to the coast", "", "", "", "", "", false, false);
     }},
    {"notes_icons_photos",
     [](TbaseCalendar &m) {
         m.fmes = 3;
         m.fnotesmode = true;
         m.fdaynamesfontpercent = 35;
         m.fbackcolor2 = m.fbackcolor;
         m.addevent(3, "Lake", "", "", "", "", "lake.jpg", false, false);
         m.addevent(8, "Women's day: lunch with Ana and Marta", "", "", "stars", "star.png", "", false, false);
         m.addevent(17, "", "St. Patrick", "", "", "", "bloom.jpg", false, false);
         m.addevent(19, "Father's day\nCall dad", "St. Joseph", "Holiday", "", "", "", true, false);
         m.addevent(25, "Concert at eight, tickets in the drawer", "", "", "", "", "", false, false);
     },
     150, 150},
    {"moons_and_weeks",
     [](TbaseCalendar &m) {
         m.fany = 2023;
         m.fmes = 8;
         m.fshowmes = false;
         m.fshowmoon = true;
         m.fdaynamesbackcolorNull = true;
         // The shared model's white names would leave no ink on a white ground, so they take the
         // dark grey that otherwise fills their row.
         m.fdaynamescolor = 0xFF37474Fu;
         m.fshowgridV = false;
         m.addevent(31, "Blue moon", "", "", "", "", "", false, false);
     }},
    {"trimmed_text",
     [](TbaseCalendar &m) {
         m.fshowyear = false;
         m.addevent(9, "", "St. Apollonia of Alexandria, virgin and martyr", "", "", "", "", false, false);
         m.addevent(18, "A note far too long to fit on one line of its cell", "", "", "", "", "", false, false);
     },
     120, 90, 18},
};

INSTANTIATE_TEST_SUITE_P(Months, CalendarRender, ::testing::ValuesIn(kRenderCases),
                         [](const ::testing::TestParamInfo<RenderCase> &info) { return std::string(info.param.name); });

} // namespace
