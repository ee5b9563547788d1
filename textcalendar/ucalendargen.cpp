#include "ucalendargen.h"

#include "exceptions.h"
#include "keptmonth.h"
#include "keptpictures.h"
#include "pagesession.h"
#include "rounding.h"
#include "safepath.h"
#include "transferhooks.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtptextutils.h"
#include "umoonutils.h"
#include "usession.h"
#include "ustrutils.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

// A bitmap side beyond this is no calendar anyone prints; refusing it keeps
// an absurd object size from exhausting memory inside a paint.
constexpr int kCalGenMaxSide = 30000;
// Years a calendar grid can show: the neighbouring months' days of the
// first and last rows must be dates too (there is no year 0).
constexpr int kCalGenFirstYear = 2;
constexpr int kCalGenLastYear = 9998;

const Tbasecrop &calGenFullFrame()
{
    static const Tbasecrop crop;
    return crop;
}

// Area fills take the colour's red, green and blue bytes, always opaque.
QColor calOpaque(quint32 argb)
{
    return QColor(qRed(argb), qGreen(argb), qBlue(argb));
}

void calFill(QImage &bm, const QRectF &r, quint32 argb)
{
    QPainter p(&bm);
    p.fillRect(r, calOpaque(argb));
}

// What one cell text asks of the layout.
struct CalCellText
{
    QRectF outer; // the grid the cell belongs to
    double dx = 0;
    double dy = 0;
    bool halo = false;
    QString text;
    int col = 0;
    int row = 0;
    int rows = 1;
    int cols = 1;
    int horz = 0;
    int vert = 0;
    bool margins = false;
    QString font;
    quint32 colour = 0xFF000000u;
    int opacity = 255;
    bool bold = false;
    bool italic = false;
    bool autosize = false;
    double fraction = 0; // of the cell height
    bool wordwrap = false;
    QPointF keepFree{0, 0};
    double shift = 0; // % of the cell height, for vertical code 4
    bool highlight = false;
    double fontPt = -1; // points chosen beforehand; below 0: the fraction of the cell height

    // Each kind of text has its own font, bold, italic and auto-size flags.
    void setFont(const QString &name, bool b, bool i, bool autoSize)
    {
        font = name;
        bold = b;
        italic = i;
        autosize = autoSize;
    }
};

struct CalCellResult
{
    QList<TColumn *> columns; // the caller owns them
    QRectF cell;
    float fontSize = 0; // points
    bool trimmed = false;
};

// The ink of a day's number, top and bottom in pixels of the bitmap.
struct CalNumberInk
{
    double top = 0;
    double bottom = 0;
};

// The free room of a cell above and below its number.
struct CalDayBands
{
    QRectF top;
    QRectF bottom;
};

// One line of a day's texts in the normal layout.
struct CalBandLine
{
    CalCellText a;
    TDiaRenderLineaInfo *info = nullptr; // where its layout goes; null: nowhere
    bool bottomFirst = true;             // goes below the number when there is room
    bool lowest = false;                 // below the number, the line nearest the cell's bottom
    bool cut = false;                    // ends in an ellipsis
};

// The generation's shared state.
struct CalGen
{
    const CalendarGenInput &in;
    const TbaseCalendar &m;
    bool measuring;
    QImage &bm;
    TextLayout &layout;
    CalendarGenOutput &out;
    double dpi = 192;

    void problem(const QString &text)
    {
        out.problems << text;
        pageObjectsLog(text, true);
    }

    CalCellResult layoutCellText(const CalCellText &a)
    {
        CalCellResult res;
        const double cw = a.outer.width() / a.cols;
        const double ch = a.outer.height() / a.rows;
        res.cell = QRectF(a.outer.left() + a.col * cw, a.outer.top() + a.row * ch, cw, ch);
        const QRectF inner = res.cell.adjusted(1, 1, -1, -1);
        if (!a.text.isEmpty() && cw > 0 && ch > 0) {
            const double mx = a.margins ? cw / dpi * 1.27 : 0;
            const double my = a.margins ? ch / dpi * 1.27 / 1.5 : 0;
            double ox = res.cell.left() + a.dx;
            double oy = res.cell.top() + a.dy;
            int vert = a.vert;
            if (vert == 4) {
                vert = 0;
                oy -= ch * a.shift / 100;
            }
            TextRectParams p;
            p.width = static_cast<float>(cw * 25.4 / dpi);
            p.height = static_cast<float>(ch * 25.4 / dpi);
            p.text = a.text;
            p.dpi = static_cast<float>(dpi);
            p.onlyMeasure = measuring;
            p.fontSize = static_cast<float>(a.fontPt >= 0 ? a.fontPt : ch * a.fraction / dpi * 72);
            p.letterCase = 0;
            p.autoSize = a.autosize;
            p.sizeUnbounded = false;
            p.minFontSize = 0;
            p.fontName = a.font;
            p.fontColor = a.colour;
            p.fontOpacity = a.opacity;
            p.bold = a.bold;
            p.italic = a.italic;
            p.underline = false;
            p.autoMargin = false;
            p.marginX = static_cast<float>(mx);
            p.marginY = static_cast<float>(my);
            p.extraLeft = 0;
            p.extraRight = 0;
            p.autoSizePercent = static_cast<float>(a.fraction * 100);
            p.columns = 1;
            p.editable = true;
            p.wordWrap = a.wordwrap;
            p.horzAlign = a.horz;
            p.vertAlign = vert;
            p.lineSpacing = 0;
            p.overhang = 0;
            p.offsetX = static_cast<float>(ox);
            p.offsetY = static_cast<float>(oy);
            p.halo = a.halo;
            p.keepFree = a.keepFree;
            TextRectOutcome o;
            res.columns = renderTextInRect(layout, measuring ? nullptr : &bm, p, o);
            res.fontSize = o.realFontSize;
            res.trimmed = o.trimmed;
        }
        if (a.highlight && !measuring) {
            QPainter p(&bm);
            p.setPen(QPen(QColor::fromRgba(0xFF0000FFu), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(inner);
            p.drawRect(inner.adjusted(1, 1, -1, -1));
        }
        return res;
    }

    float drawCellText(const CalCellText &a)
    {
        CalCellResult r = layoutCellText(a);
        ClearColumns(r.columns);
        return r.fontSize;
    }

    // The width text takes at pt points in target pixels: its whole advance,
    // without the layout's allowance of an eighth of a line, so that what
    // fits here also stays clear of the cell's neighbours once drawn.
    QSizeF textSize(const CalCellText &a, double pt, const QString &text) const
    {
        TextCanvas c;
        c.family = a.font;
        c.size = static_cast<float>(std::max(0.01, pt * dpi / 72));
        c.style = (a.bold ? fsBold : 0) | (a.italic ? fsItalic : 0);
        QRectF r;
        MeasureTextCached(c, layout, r, text, false, true, false);
        return r.size();
    }

    double widestText(const CalCellText &a, double pt, const QStringList &texts) const
    {
        double w = 0;
        for (const QString &t : texts)
            w = std::max(w, textSize(a, pt, t).width());
        return w;
    }

    // The largest size up to pt at which every text is narrower than width
    // (never below a hundredth of a point).
    double fitWidth(const CalCellText &a, double pt, const QStringList &texts, double width) const
    {
        double w = widestText(a, pt, texts);
        if (w < width || pt <= 0.01)
            return pt;
        // Widths grow about in proportion to the size; hinting may round a
        // little, so step down until the measure agrees.
        double s = pt * width / w;
        while (s > 0.01 && widestText(a, s, texts) >= width)
            s *= 0.97;
        return std::max(s, 0.01);
    }

    // The weekday row: one size for all seven names, each narrower than its
    // column by a twentieth on either side so that neighbours never touch.
    // Fitted names take the size of the widest; set sizes shrink a little
    // to keep names whole, and where they would have to shrink more the
    // names are shortened to their first letters instead.
    void dayNameRow(CalCellText &a, const QStringList &names, double cw, double ch, QStringList &texts,
                    double &pt) const
    {
        texts = names;
        const double room = cw * 0.9;
        if (a.autosize) {
            constexpr double kRef = 100;
            double tallest = 0;
            for (const QString &n : names)
                tallest = std::max(tallest, textSize(a, kRef, n).height());
            const double byHeight = tallest > 0 ? kRef * ch * a.fraction * 0.99 / tallest : 250;
            pt = fitWidth(a, std::min(250.0, byHeight), names, room);
            return;
        }
        const double asked = ch * a.fraction / dpi * 72;
        pt = fitWidth(a, asked, names, room);
        if (pt >= asked * 0.8)
            return;
        texts = shortDayNames(names);
        pt = fitWidth(a, asked, texts, room);
    }

    // The shortest beginnings, three letters at least, that still tell the
    // names apart ("Lun", "Mar", "Mié"); names that short stay whole.
    static QStringList shortDayNames(const QStringList &names)
    {
        for (qsizetype n = 3;; ++n) {
            QStringList cut;
            bool shortened = false;
            for (const QString &name : names) {
                qsizetype k = std::min(n, name.size());
                if (k < name.size() && k > 0 && name[k - 1].isHighSurrogate())
                    ++k;
                shortened = shortened || k < name.size();
                cut << name.left(k).trimmed();
            }
            if (!shortened || QSet<QString>(cut.begin(), cut.end()).size() == cut.size())
                return shortened ? cut : names;
        }
    }

    // The text cut at its end with an ellipsis so that it is narrower than
    // room at pt points.
    QString withEllipsis(const CalCellText &a, double pt, double room) const
    {
        const QString ellipsis(QChar(0x2026));
        auto fits = [&](qsizetype n) { return textSize(a, pt, a.text.left(n) + ellipsis).width() < room; };
        qsizetype lo = 0, hi = a.text.size();
        while (hi - lo > 1) {
            const qsizetype mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        if (lo > 0 && a.text[lo - 1].isHighSurrogate())
            --lo;
        QString kept = a.text.left(lo);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        return kept + ellipsis;
    }

    // A one-line day text at pt points (or less when it must): smaller as far
    // as room needs, never below floor, then cut at its end with an
    // ellipsis, so that it always reads from its first letter and stays
    // inside its room. Answers whether the text was cut.
    bool fitWidthOrCut(CalCellText &a, double pt, double floor, double room) const
    {
        floor = std::min(floor, pt);
        const double fitted = fitWidth(a, pt, {a.text}, room);
        if (fitted >= floor) {
            a.fontPt = fitted;
            return false;
        }
        a.fontPt = floor;
        a.text = withEllipsis(a, floor, room);
        return true;
    }

    // A one-line day text that does not fit its cell at its size: smaller,
    // down to the grid's smallest legible size, then cut (fitWidthOrCut).
    bool fitOneLine(CalCellText &a, double cw, double ch, double minPt) const
    {
        if (a.autosize || a.wordwrap || a.text.isEmpty() || cw <= 0 || ch <= 0)
            return false;
        const double room = cw - (a.margins ? 2 * cw * 0.05 : 0);
        const double asked = std::max(ch * a.fraction / dpi * 72, minPt);
        return fitWidthOrCut(a, asked, minPt, room);
    }

    // The height of a slot that holds one line of a's text at pt points;
    // a little more than the line, which the layout needs to keep it.
    double slotHeight(const CalCellText &a, double pt) const
    {
        return textSize(a, pt, a.text).height() * 1.02 + 1;
    }

    // Where the ink of the number text lies in cell R when the normal layout
    // draws it at pt points: its line centred in the cell, lifted by the
    // model's shift.
    CalNumberInk numberInk(const TbaseCalendar &model, double pt, const QString &text, const QRectF &R,
                        double ch) const
    {
        TextCanvas c;
        c.family = model.ffontname;
        c.size = static_cast<float>(std::max(0.01, pt * dpi / 72));
        c.style = (model.ffontbold ? fsBold : 0) | (model.ffontitalic ? fsItalic : 0);
        QRectF line;
        MeasureTextCached(c, layout, line, text, false, true, false);
        const QFontMetricsF fm(c.font(), &textMeasureDevice());
        const QRectF ink = fm.tightBoundingRect(text);
        const double baseline = R.top() + (ch - line.height()) / 2 - ch * model.ffontnormalpercentdesp / 100 +
                                fm.ascent();
        return {baseline + ink.top() - 1, baseline + ink.bottom() + 1};
    }

    // Places the lines of a day in the normal layout: each in the room
    // below or above the number where it finds room for a line of the
    // grid's smallest size (the one it prefers first), at its own size or
    // smaller as far as the room needs, then narrowed to the cell's width
    // down to that smallest size and cut with an ellipsis. A line that finds
    // no room at that size goes where more is left and shrinks further.
    void layOutBands(const CalDayBands &bands, std::vector<CalBandLine> &lines, double cw, double ch, double minPt) const
    {
        std::vector<CalBandLine *> below, above;
        const double roomBelow = std::max(0.0, bands.bottom.height());
        const double roomAbove = std::max(0.0, bands.top.height());
        double usedBelow = 0, usedAbove = 0;
        for (CalBandLine &l : lines) {
            const double need = slotHeight(l.a, minPt);
            const bool fitsBelow = usedBelow + need <= roomBelow;
            const bool fitsAbove = usedAbove + need <= roomAbove;
            bool toBelow = false;
            if (l.bottomFirst && fitsBelow)
                toBelow = true;
            else if (fitsAbove)
                toBelow = false;
            else if (fitsBelow)
                toBelow = true;
            else
                toBelow = roomBelow - usedBelow >= roomAbove - usedAbove;
            (toBelow ? below : above).push_back(&l);
            (toBelow ? usedBelow : usedAbove) += need;
        }
        std::stable_partition(below.begin(), below.end(), [](const CalBandLine *l) { return l->lowest; });
        const double width = cw * 0.9;
        auto place = [&](const std::vector<CalBandLine *> &band, const QRectF &r, double room, bool fromBottom) {
            if (band.empty())
                return;
            std::vector<double> pt;
            for (const CalBandLine *l : band) {
                double asked = ch * l->a.fraction / dpi * 72;
                if (l->a.autosize) {
                    // As large as the line's share of the room lets it be.
                    constexpr double kRef = 100;
                    const double tall = slotHeight(l->a, kRef);
                    asked = tall > 0 ? kRef * room / band.size() / tall : minPt;
                }
                pt.push_back(std::max(asked, minPt));
            }
            auto total = [&] {
                double sum = 0;
                for (size_t i = 0; i < band.size(); ++i)
                    sum += slotHeight(band[i]->a, pt[i]);
                return sum;
            };
            for (int guard = 0; guard < 200 && total() > room; ++guard) {
                bool shrunk = false;
                for (double &p : pt)
                    if (p > minPt) {
                        p = std::max(minPt, p * 0.95);
                        shrunk = true;
                    }
                if (!shrunk)
                    for (double &p : pt)
                        p = std::max(0.01, p * 0.95);
            }
            // Whole pixels: a measure a hair off on another drawing moves
            // no line.
            double y = std::round(fromBottom ? r.bottom() : r.top());
            for (size_t i = 0; i < band.size(); ++i) {
                CalCellText &a = band[i]->a;
                a.autosize = false;
                band[i]->cut = fitWidthOrCut(a, pt[i], minPt, width);
                const double h = std::ceil(slotHeight(a, a.fontPt));
                const double top = fromBottom ? y - h : y;
                y = fromBottom ? y - h : y + h;
                a.outer = QRectF(r.left() + cw * 0.05, top, width, h);
                a.rows = a.cols = 1;
                a.col = a.row = 0;
                a.dx = a.dy = 0;
                a.horz = 0;
                a.vert = 0;
                a.margins = false;
            }
        };
        place(below, bands.bottom, roomBelow, true);
        place(above, bands.top, roomAbove, false);
    }

    void drawCellBitmap(const QRectF &D, const QImage &src, const Tbasecrop &crop, bool cut)
    {
        if (src.isNull() || src.width() < 1 || src.height() < 1 || D.width() <= 0 || D.height() <= 0)
            return;
        QImage turned;
        const QImage *pic = &src;
        if (crop.angle != 0) {
            turned = src.transformed(QTransform().rotate(crop.angle));
            pic = &turned;
        }
        QRectF from = pic->rect();
        QRectF to = D;
        if (cut) {
            float w = 1, h = 1, x = 0, y = 0;
            Tbasecrop::fix(crop.w, crop.h, crop.x, crop.y, 0, pic->width(), pic->height(),
                           static_cast<float>(D.width() / D.height()), false, w, h, x, y);
            from = QRectF(x * pic->width(), y * pic->height(), w * pic->width(), h * pic->height());
        } else {
            double dw = D.width();
            double dh = D.width() * src.height() / src.width();
            if (dh > D.height()) {
                dh = D.height();
                dw = D.height() * src.width() / src.height();
            }
            to = QRectF(D.center().x() - dw / 2, D.center().y() - dh / 2, dw, dh);
        }
        QPainter p(&bm);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(to, *pic, from);
    }

    const Tbasecrop &defaultCrop() const { return in.defaultCrop ? *in.defaultCrop : calGenFullFrame(); }

    QString monthName() const
    {
        const QString def = m.monthNames.value(m.fmes - 1);
        if (m.fmes < 1 || m.fmes > 12 || !in.monthName)
            return def;
        return in.monthName(m.fmes - 1, def);
    }

    QString dayName(int d) const
    {
        const QString def = m.dayNames.value(d);
        if (!in.dayName)
            return def;
        try {
            return in.dayName(d, def);
        } catch (const std::exception &) {
            return def;
        }
    }
};

bool calIsMoonDate(qint64 day, const std::vector<qint64> &days)
{
    return std::find(days.begin(), days.end(), day) != days.end();
}

} // namespace

void calendarMoonDays(int year, int month, std::vector<qint64> &news, std::vector<qint64> &fulls)
{
    const TDateTime D0 = EncodeDate(year, month, 1);
    const TDateTime D1 = month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, month + 1, 1);
    // The lunation taken for the 1st has its new moon between about 15 days
    // before and 20 days after it. So the full moon of the lunation before
    // may still fall in the month, and the new and full moons of the one
    // after; none of the others can.
    const double k0 = moonLunationNear(D0);
    for (double k = k0 - 1; k <= k0 + 1; ++k) {
        const TDateTime nw = CalcMoonPhase(k / 1236.85, k);
        const TDateTime full = CalcMoonPhase((k + 0.5) / 1236.85, k + 0.5);
        if (nw >= D0 && nw < D1)
            news.push_back(static_cast<qint64>(std::floor(nw)));
        if (full >= D0 && full < D1)
            fulls.push_back(static_cast<qint64>(std::floor(full)));
    }
}

void loadCalendarDayPhoto(const CalendarGenInput &in, const TEventCal &e, const CalendarGenDay &day,
                          const std::function<void(const QString &)> &problem)
{
    if (e.filename.isEmpty() || !day.photo || !day.photo->isNull())
        return;
    // A placeholder first: a photo that fails is tried again only once the
    // event drops its bitmap.
    *day.photo = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    day.photo->fill(Qt::transparent);
    if (bareFileName(e.filename) != e.filename) {
        problem(QStringLiteral("calendar: photo name refused: ") + e.filename);
    } else if (in.photoFolder.isEmpty()) {
        // Without a project folder the bare name would be read from the root.
        problem(QStringLiteral("calendar: no image folder for photo ") + e.filename);
    } else if (day.loadPhoto) {
        try {
            day.loadPhoto(safeJoin(QDir::cleanPath(in.photoFolder), e.filename));
        } catch (const std::exception &ex) {
            problem(QStringLiteral("calendar: day %1 photo %2 not loaded: %3")
                        .arg(e.dia)
                        .arg(e.filename, exceptionMessage(ex)));
        }
        if (day.photo->isNull()) {
            problem(QStringLiteral("calendar: day %1 photo %2 is empty").arg(e.dia).arg(e.filename));
            *day.photo = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            day.photo->fill(Qt::transparent);
        }
    }
}

float calendarGenDpi(float pageHeight)
{
    double dpi = 192;
    if (pageHeight > 0) {
        double s = 310.0 / pageHeight;
        if (s < 1)
            s = 1;
        dpi = 192 * s;
    }
    return static_cast<float>(dpi);
}

QString FlattenLineBreaks(const QString &s)
{
    QString r = s;
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(QChar(u'\r'), QChar(u' '));
    r.replace(QChar(u'\n'), QChar(u' '));
    return r;
}

double calendarMinTextPt(double cellHeightPx, double dpi)
{
    constexpr double kLegiblePt = 6;
    const double fifth = dpi > 0 ? cellHeightPx / 5 / dpi * 72 : kLegiblePt;
    return std::max(0.01, std::min(kLegiblePt, fifth));
}

int calendarRowWeek(const QDate &start, bool anglosax)
{
    return (anglosax ? start.addDays(1) : start).weekNumber();
}

CalendarGenOutput generateCalendarMonth(const CalendarGenInput &in, bool onlychecktext, QImage &bm,
                                        TextLayout &layout)
{
    CalendarGenOutput out;
    if (!in.model)
        return out;
    const TbaseCalendar &m = *in.model;
    CalGen g{in, m, onlychecktext, bm, layout, out};

    // Resolution and bitmap.
    const int A = m.fanglosax ? 1 : 0;
    g.dpi = calendarGenDpi(in.pageHeight);
    out.dpi = static_cast<float>(g.dpi);
    const qint64 W64 = roundHalfEven(in.docWidth / 25.4 * g.dpi);
    const qint64 H64 = roundHalfEven(in.docHeight / 25.4 * g.dpi);
    const qint64 E64 = roundHalfEven(W64 * 0.1);
    if (W64 < 1 || H64 < 1 || W64 + E64 > kCalGenMaxSide || H64 > kCalGenMaxSide) {
        g.problem(QStringLiteral("calendar: no picture for a size of %1 x %2 mm").arg(in.docWidth).arg(in.docHeight));
        return out;
    }
    const int W = static_cast<int>(W64), H = static_cast<int>(H64), E = static_cast<int>(E64);
    if (!onlychecktext) {
        if (bm.width() != W + E || bm.height() != H || bm.format() != QImage::Format_ARGB32_Premultiplied)
            bm = QImage(W + E, H, QImage::Format_ARGB32_Premultiplied);
        if (bm.isNull()) {
            g.problem(QStringLiteral("calendar: no memory for a %1 x %2 picture").arg(W + E).arg(H));
            return out;
        }
        bm.fill(Qt::transparent);
        TextLayout fresh;
        fresh.measurer = layout.measurer;
        fresh.maxSize = QSizeF(65000, 65000);
        layout = fresh;
    }
    const double X0 = m.fnoweeksvisible ? 0 : W * 0.05;

    const bool monthKnown = m.fmes >= 1 && m.fmes <= 12;
    const bool yearKnown = m.fany >= kCalGenFirstYear && m.fany <= kCalGenLastYear;
    if (!monthKnown || !yearKnown)
        g.problem(QStringLiteral("calendar: month %1 of year %2 cannot be shown").arg(m.fmes).arg(m.fany));

    // Header.
    double T = 0;
    const double headerH = H * m.fheaderpercent / 100.0;
    if (!onlychecktext && (m.fshowmes || m.fshowyear)) {
        CalCellText a;
        a.outer = QRectF(QPointF(X0, 0), QPointF(W, headerH));
        a.setFont(m.fheaderfontname, m.fheaderfontbold, m.fheaderfontitalic, m.fheaderfontautosize);
        a.fraction = m.fheaderpercentfont / 100.0;
        QString month;
        if (m.fshowmes) {
            try {
                month = g.monthName();
            } catch (const std::exception &e) {
                g.problem(QStringLiteral("calendar: month name: ") + exceptionMessage(e));
                month = m.monthNames.value(m.fmes - 1);
            }
        }
        const QString year = QString::number(m.fany);
        if (m.fshowmes && !m.fshowyear) {
            a.text = month;
            a.colour = m.fheadercolor_month;
            g.drawCellText(a);
        } else if (m.fshowmes) {
            a.text = month;
            a.horz = 1;
            a.colour = m.fheadercolor_month;
            g.drawCellText(a);
            a.text = year;
            a.col = 1;
            a.cols = 2;
            a.horz = 2;
            a.colour = m.fheadercolor_year;
            g.drawCellText(a);
        } else {
            a.text = year;
            a.colour = m.fheadercolor_year;
            g.drawCellText(a);
        }
    }
    if (m.fshowmes || m.fshowyear)
        T = headerH;

    // Weekday names.
    if (m.fshowdays) {
        const double rowH = H * m.fdaynamespercent / 100.0;
        if (!onlychecktext) {
            const QRectF row(QPointF(X0, T), QPointF(W, T + rowH));
            if (!m.fdaynamesbackcolorNull)
                calFill(bm, row, m.fdaynamesbackcolor);
            CalCellText a;
            a.outer = row;
            a.cols = 7;
            a.setFont(m.fdaynamesfontname, m.fdaynamesfontbold, m.fdaynamesfontitalic, m.fdaynamesfontautosize);
            a.colour = m.fdaynamescolor;
            a.fraction = m.fdaynamesfontpercent / 100.0;
            QStringList names;
            for (int c = 0; c < 7; ++c)
                names << g.dayName((c - A + 7) % 7);
            double pt = 0;
            g.dayNameRow(a, names, row.width() / 7, rowH, out.dayNameTexts, pt);
            out.dayNameSize = static_cast<float>(pt);
            a.fontPt = pt;
            a.autosize = false;
            for (int c = 0; c < 7; ++c) {
                a.col = c;
                a.text = out.dayNameTexts.value(c);
                g.drawCellText(a);
            }
        }
        T += rowH;
    }

    // Grid geometry.
    const QRectF G(QPointF(X0, T), QPointF(W - 1, H - 1));
    const double CW = G.width() / 7;
    const double CH = G.height() / 6;

    if (!onlychecktext && !m.fbackcolorNull) {
        calFill(bm, G, m.fbackcolor);
        if (A == 0)
            calFill(bm, QRectF(QPointF(W - CW, T), QPointF(W - 1, H - 1)), m.fbackcolor2);
        else
            calFill(bm, QRectF(QPointF(W - 7 * CW, T), QPointF(W - 6 * CW, H - 1)), m.fbackcolor2);
    }

    if (!onlychecktext && (m.fshowgridH || m.fshowgridV)) {
        const double t = roundHalfEven(m.fgridW / 25.4 * g.dpi) / 10.0;
        if (t > 0) {
            QPainter p(&bm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor::fromRgba(m.fgridcolor), t, Qt::SolidLine, Qt::FlatCap));
            if (m.fshowgridV)
                for (int i = 0; i <= 7; ++i) {
                    double x = G.left() + i * CW;
                    if (i == 0)
                        x += t / 2;
                    else if (i == 7)
                        x -= t / 2;
                    p.drawLine(QPointF(x, T), QPointF(x, bm.height()));
                }
            if (m.fshowgridH)
                for (int i = 0; i <= 6; ++i) {
                    double y = T + i * CH;
                    if (i == 0)
                        y += t / 2;
                    else if (i == 6)
                        y -= t / 2;
                    p.drawLine(QPointF(G.left(), y), QPointF(W, y));
                }
        }
    }

    if (!monthKnown || !yearKnown)
        return out;

    // Month grid.
    const int N = MonthDays(m.fany, m.fmes);
    const int F = MonthFirstWeekday(m.fany, m.fmes);
    int L = F + A;
    if (L == 0)
        L = 7;

    CalCellText number;
    number.outer = G;
    number.rows = 6;
    number.cols = 7;
    number.setFont(m.ffontname, m.ffontbold, m.ffontitalic, m.ffontautosize);
    number.shift = m.ffontnormalpercentdesp;
    const bool notesMonth = m.fnotesmode;
    auto setNormal = [&](CalCellText &a) {
        a.fraction = m.ffontnormalpercent / 100.0;
        a.horz = m.ffontnormalhorzalign == 1 ? 4 : 0;
        a.vert = 4;
        a.margins = false;
    };
    auto setNotes = [&](CalCellText &a) {
        a.fraction = m.ffontnotespercent / 100.0;
        a.horz = 2;
        a.vert = 1;
        a.margins = true;
    };
    if (notesMonth)
        setNotes(number);
    else
        setNormal(number);

    const int prevYear = m.fmes == 1 ? m.fany - 1 : m.fany;
    const int prevMonth = m.fmes == 1 ? 12 : m.fmes - 1;
    const int nextYear = m.fmes == 12 ? m.fany + 1 : m.fany;
    const int nextMonth = m.fmes == 12 ? 1 : m.fmes + 1;
    const int P = MonthDays(prevYear, prevMonth);

    std::vector<qint64> newMoons, fullMoons;
    if (!onlychecktext && m.fshowmoon)
        calendarMoonDays(m.fany, m.fmes, newMoons, fullMoons);

    const int holidayCol = A == 0 ? 6 : 0;
    auto colourOf = [&](int col, bool holiday) { return col == holidayCol || holiday ? m.fholidayscolor : m.fdayscolor; };

    auto neighbourCell = [&](int k, int day, int year, int month) {
        const int col = k % 7;
        if (col == 0)
            out.rowStarts << QDate(year, month, day);
        if (onlychecktext)
            return;
        CalCellText a = number;
        a.col = col;
        a.row = k / 7;
        a.text = QString::number(day);
        a.colour = colourOf(col, false);
        a.opacity = 100;
        g.drawCellText(a);
    };

    for (int k = 0; k < L; ++k)
        neighbourCell(k, P - L + k + 1, prevYear, prevMonth);

    const bool editablePage = !in.previewMode && !in.thumbRender;
    const double minPt = calendarMinTextPt(CH, g.dpi);
    for (int d = 1; d <= N; ++d) {
        const int k = L + d - 1;
        const int col = k % 7;
        const int row = k / 7;
        CalendarGenDay day;
        if (in.findDay)
            day = in.findDay(d);
        const TEventCal *e = day.event;
        const bool holiday = e && e->holiday;

        CalCellText cellOnly = number;
        cellOnly.col = col;
        cellOnly.row = row;
        cellOnly.text.clear();
        const QRectF R = g.layoutCellText(cellOnly).cell;
        out.cellDocWidth = static_cast<float>(CW / g.dpi * 25.4);
        out.cellDocHeight = static_cast<float>(CH / g.dpi * 25.4);

        bool pic = false;
        const bool force = e && e->forcenotes;

        // Photo.
        if (e && !e->filename.isEmpty()) {
            if (onlychecktext) {
                pic = true;
            } else if (day.photo) {
                loadCalendarDayPhoto(in, *e, day, [&](const QString &text) { g.problem(text); });
                const QImage &ph = *day.photo;
                if (!ph.isNull() && ph.width() * static_cast<qint64>(ph.height()) > 1) {
                    g.drawCellBitmap(R, ph, e->FCrop ? *e->FCrop : calGenFullFrame(), true);
                    pic = true;
                }
            }
        }

        // Icon.
        if (e && e->ico && !e->ico->filename.isEmpty()) {
            pic = true;
            if (!onlychecktext) {
                const TEventIco &ico = *e->ico;
                if (bareFileName(ico.filename) != ico.filename) {
                    g.problem(QStringLiteral("calendar: icon name refused: ") + ico.filename);
                } else if (!in.appDir.isEmpty()) {
                    const TDtpicocolec *colec = nullptr;
                    if (in.icocolecs)
                        for (const TDtpicocolec *c : *in.icocolecs)
                            if (c->colec == ico.colec) {
                                colec = c;
                                break;
                            }
                    auto iconPath = [&](const QString &colecName) {
                        const QString folder = safeJoin(safeJoin(in.appDir, QStringLiteral("CALICOS")),
                                                        FileBaseName(colecName));
                        return safeJoin(folder, ico.filename);
                    };
                    if (colec) {
                        if (TDtpico *icon = colec->findico(ico.filename)) {
                            if (icon->bm.isNull()) {
                                QImage loaded(iconPath(colec->colec));
                                if (loaded.isNull())
                                    g.problem(QStringLiteral("calendar: icon not loaded: ") + iconPath(colec->colec));
                                else
                                    icon->bm = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                            }
                            g.drawCellBitmap(R, icon->bm, g.defaultCrop(), false);
                        }
                    } else {
                        const QString path = iconPath(ico.colec);
                        if (QFileInfo::exists(path)) {
                            const QImage once(path);
                            if (once.isNull())
                                g.problem(QStringLiteral("calendar: icon not loaded: ") + path);
                            g.drawCellBitmap(R, once, g.defaultCrop(), false);
                        }
                    }
                }
            }
        }

        // The day's number.
        CalCellText num = number;
        num.col = col;
        num.row = row;
        if (pic || force)
            setNotes(num);
        const bool notesLayout = num.vert == 1;
        num.highlight = !in.previewMode && (d == in.currentday || d == in.currentdayover) &&
                        (in.showcasella || in.selected);
        num.text = QString::number(d);
        num.colour = colourOf(col, holiday);
        num.halo = pic;
        const float numberSize = g.drawCellText(num);

        const double w = R.width(), h = R.height();
        const QRectF RA(QPointF(R.right() - w / 5 - 1, R.top() + (h - h / 5) / 2),
                        QPointF(R.right() - 1, R.top() + (h - h / 5) / 2 + h / 5));
        const QRectF RB(QPointF(R.left() + w / 2 + 2, R.top() + 2),
                        QPointF(R.left() + w / 2 + w / 5 + 2, R.top() + h / 5 + 2));
        QRectF S31;
        {
            TextCanvas canvas;
            canvas.family = m.ffontname;
            canvas.size = static_cast<float>(numberSize * g.dpi / 72);
            canvas.style = (m.ffontbold ? fsBold : 0) | (m.ffontitalic ? fsItalic : 0);
            MeasureTextCached(canvas, layout, S31, QStringLiteral("31"), false, true, false);
        }
        if (col == 0)
            out.rowStarts << QDate(m.fany, m.fmes, d);

        const qint64 dayNumber = static_cast<qint64>(EncodeDate(m.fany, m.fmes, d));
        const bool newMoon = calIsMoonDate(dayNumber, newMoons);
        const bool fullMoon = calIsMoonDate(dayNumber, fullMoons);

        const QString note = e && !m.fdisabletext ? e->text : QString();
        const QString saint = e && !m.fdisablesanto ? e->santo : QString();
        const QString feast = e && !m.fdisablefestivo ? e->festivo : QString();

        if (e && !m.fnotexts && !(m.fdisabletext && m.fdisablesanto && m.fdisablefestivo)) {
            TDiaRenderInfo *rec = nullptr;
            if (!note.isEmpty() || !saint.isEmpty() || (!feast.isEmpty() && holiday)) {
                rec = new TDiaRenderInfo(d);
                out.days << rec;
            }
            CalCellText t;
            t.outer = G;
            t.rows = 6;
            t.cols = 7;
            t.col = col;
            t.row = row;
            t.halo = pic;
            t.colour = m.fdayscolor;
            t.margins = true;
            // One-line texts are fitted to the cell before they are laid out.
            auto layoutLine = [&](CalCellText a) {
                const bool cut = g.fitOneLine(a, CW, CH, minPt);
                CalCellResult r = g.layoutCellText(a);
                r.trimmed = r.trimmed || cut;
                return r;
            };
            auto keep = [&](CalCellResult &&r, TDiaRenderLineaInfo *line, bool notesBox) {
                if (line) {
                    ClearColumns(line->L);
                    line->L = std::move(r.columns);
                    line->realfontsize = r.fontSize;
                } else {
                    ClearColumns(r.columns);
                }
                if (!r.trimmed)
                    return;
                out.trimmed = true;
                if (onlychecktext || !editablePage || !in.warning)
                    return;
                const QRectF box = notesBox ? QRectF(QPointF(R.left(), R.bottom() - h / 4 - 2),
                                                     QPointF(R.left() + w / 5, R.bottom() - 2))
                                            : QRectF(QPointF(R.right() - w / 5, R.top()), QPointF(R.right(), R.bottom()));
                g.drawCellBitmap(box, *in.warning, g.defaultCrop(), false);
            };

            if (notesLayout) {
                const double S = m.fsantonotespercent / 100.0;
                if (!saint.isEmpty()) {
                    t.text = saint;
                    t.fraction = S;
                    t.vert = 2;
                    t.setFont(m.ffontnamesanto, m.ffontboldsanto, m.ffontitalicsanto, m.ffontautosizesanto);
                    keep(layoutLine(t), rec ? rec->santo.get() : nullptr, false);
                }
                if (!note.isEmpty()) {
                    CalCellText n = t;
                    n.setFont(m.ffontnametext, m.ffontboldtext, m.ffontitalictext, m.ffontautosizetext);
                    n.text = note;
                    n.horz = 1;
                    n.vert = 1;
                    n.fraction = m.ftextnotespercent / 100.0;
                    n.wordwrap = true;
                    n.keepFree = newMoon || fullMoon
                                     ? QPointF(CW / 2, std::max(S31.height(), RB.height()) * 1.05)
                                     : QPointF(S31.width() * 1.05, S31.height() * 1.05);
                    keep(layoutLine(n), rec ? rec->text.get() : nullptr, true);
                }
            } else {
                // The saint, the holiday and the note lie in the cell's free
                // room above and below the day number's ink, one line each.
                const CalNumberInk ink = g.numberInk(m, numberSize, num.text, R, CH);
                const double my = CH * 0.0333;
                const double gap = std::max(2.0, CH * 0.03);
                CalDayBands bands{QRectF(QPointF(R.left(), R.top() + my), QPointF(R.right(), ink.top - gap)),
                               QRectF(QPointF(R.left(), ink.bottom + gap), QPointF(R.right(), R.bottom() - my))};
                auto line = [&](const QString &text, double fraction, const QString &font, bool bold, bool italic,
                                bool autoSize, TDiaRenderLineaInfo *info) {
                    CalBandLine l;
                    l.a = t;
                    l.a.text = text;
                    l.a.fraction = fraction;
                    l.a.setFont(font, bold, italic, autoSize);
                    l.info = info;
                    return l;
                };
                std::vector<CalBandLine> lines;
                if (!saint.isEmpty())
                    lines.push_back(line(saint, m.fsantonormalpercent / 100.0, m.ffontnamesanto, m.ffontboldsanto,
                                         m.ffontitalicsanto, m.ffontautosizesanto, rec ? rec->santo.get() : nullptr));
                if (!feast.isEmpty() && holiday)
                    lines.push_back(line(feast, m.ffestivonormalpercent / 100.0, m.ffontnamefestivo,
                                         m.ffontboldfestivo, m.ffontitalicfestivo, m.ffontautosizefestivo,
                                         rec ? rec->festivo.get() : nullptr));
                if (!note.isEmpty()) {
                    CalBandLine n = line(FlattenLineBreaks(note), m.ftextnormalpercent / 100.0, m.ffontnametext,
                                      m.ffontboldtext, m.ffontitalictext, m.ffontautosizetext,
                                      rec ? rec->text.get() : nullptr);
                    // Without a saint the note takes the saint's place.
                    n.bottomFirst = saint.isEmpty();
                    n.lowest = saint.isEmpty();
                    lines.push_back(n);
                }
                g.layOutBands(bands, lines, CW, CH, minPt);
                for (CalBandLine &l : lines) {
                    CalCellResult r = g.layoutCellText(l.a);
                    r.trimmed = r.trimmed || l.cut;
                    keep(std::move(r), l.info, false);
                }
            }
        }

        if (!onlychecktext) {
            const QRectF &moonBox = notesLayout ? RB : RA;
            if (newMoon && in.moonRing)
                g.drawCellBitmap(moonBox, *in.moonRing, g.defaultCrop(), false);
            if (fullMoon && in.moonDisc)
                g.drawCellBitmap(moonBox, *in.moonDisc, g.defaultCrop(), false);
        }
    }

    for (int k = L + N, next = 1; k < 42; ++k, ++next)
        neighbourCell(k, next, nextYear, nextMonth);

    // Week numbers: one size for the six, a fifth of a row (sizes that fit
    // themselves as large as the column lets them, up to a third of a row),
    // never below the grid's smallest legible size unless the column is
    // narrower than the numbers at that size.
    if (!onlychecktext && !m.fnoweeksvisible) {
        CalCellText a;
        a.outer = QRectF(QPointF(0, G.top()), QPointF(W * 0.05, G.bottom()));
        a.rows = 6;
        a.setFont(m.fweeksfontname, m.fweeksfontbold, m.fweeksfontitalic, m.fweeksfontautosize);
        a.colour = m.fweeknumberscolor;
        a.fraction = 0.2;
        QStringList numbers;
        for (int i = 0; i < out.rowStarts.size() && i < 6; ++i)
            numbers << QString::number(calendarRowWeek(out.rowStarts[i], A == 1));
        const double rowH = a.outer.height() / 6;
        double pt = rowH * (a.autosize ? 1.0 / 3 : a.fraction) / g.dpi * 72;
        if (!numbers.isEmpty() && a.outer.width() > 0)
            pt = g.fitWidth(a, std::max(pt, minPt), numbers, a.outer.width() * 0.9);
        a.fontPt = pt;
        a.autosize = false;
        for (int i = 0; i < numbers.size(); ++i) {
            a.row = i;
            a.text = numbers[i];
            g.drawCellText(a);
        }
    }
    return out;
}

// --------------------------------------------------------------- the object

QList<TDiaRenderInfo *> TDtpCalendar::GenCalendar(bool onlychecktext)
{
    lastrendertrimmed = false;
    CalendarGenInput in;
    in.model = GetCalendarXmlData();
    in.docWidth = DocWidth();
    in.docHeight = DocHeight();
    if (const TDtpPage *p = page()) {
        in.pageHeight = p->DocHeight();
        in.thumbRender = p->OnGetThumbState();
        in.selected = p->CurrentShape() == this;
    }
    if (const TdtpDocument *d = document())
        in.previewMode = d->previewMode();
    in.showcasella = showcasella;
    in.currentday = fcurrentday;
    in.currentdayover = fcurrentdayover;
    const TbaseCalendar *model = GetCalendarXmlData();
    in.findDay = [this](int dia) {
        CalendarGenDay day;
        if (TDtpeventcal *live = FindEvent(dia)) {
            day.event = live->data;
            day.photo = &live->fbitmap;
            day.loadPhoto = [live](const QString &path) {
                live->LoadImageFromFile(path, false, false, nullptr, live->id(), false, true);
            };
        }
        return day;
    };
    if (!bmwarning().isNull())
        in.warning = &bmwarning();
    in.moonRing = &bmmoonring();
    in.moonDisc = &bmmoondisc();
    in.defaultCrop = &defaultcrop();
    if (const std::function<QString()> dirImas = dirImasHook())
        in.photoFolder = dirImas();
    if (const TSession *s = sessionIfAny()) {
        in.photoFolder = s->GetDirImas();
        if (const TCalendarConfig *cfg = s->Calendar.get()) {
            in.monthName = [cfg, model](int i, const QString &def) {
                return cfg->getmonthfromdic(i, model->fdicid, model->fdiclang, def);
            };
            in.dayName = [cfg, model](int i, const QString &def) {
                return cfg->getdayfromdic(i, model->fdicid, model->fdiclang, def);
            };
        }
    }
    in.appDir = TSession::GetAppDir();
    in.icocolecs = &icocolecs();

    // Drawing loads the day photos first (as the generation would on its
    // way), so that the key names what the drawing will show.
    if (!onlychecktext)
        for (int d = 1; d <= MonthDays(model->fany, model->fmes); ++d)
            if (const CalendarGenDay day = in.findDay(d); day.event)
                loadCalendarDayPhoto(in, *day.event, day, [](const QString &text) { pageObjectsLog(text, true); });
    // The month as generated before from the same input.
    const QByteArray key = keptMonthKey(*this, in, onlychecktext);
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        const auto &month = *std::static_pointer_cast<const KeptMonth>(kept->extra);
        if (!onlychecktext) {
            FPaintBoxBm = kept->picture;
            TextLayout fresh;
            fresh.measurer = Layout.measurer;
            Layout = fresh;
        }
        lastrendertrimmed = month.trimmed;
        if (month.cellDocWidth > 0) {
            FLastCasellaDocWidth = month.cellDocWidth;
            FLastCasellaDocHeight = month.cellDocHeight;
        }
        return copyDayLayouts(month.days);
    }
    const qint64 before = FPaintBoxBm.cacheKey();

    CalendarGenOutput out;
    bool failed = false;
    try {
        out = generateCalendarMonth(in, onlychecktext, FPaintBoxBm, Layout);
    } catch (const std::exception &e) {
        // Whatever the month holds, a paint or a setter must go on.
        pageObjectsLog(QStringLiteral("calendar generation: ") + exceptionMessage(e), true);
        qDeleteAll(out.days);
        out.days.clear();
        failed = true;
    }
    lastrendertrimmed = out.trimmed;
    if (out.cellDocWidth > 0) {
        FLastCasellaDocWidth = out.cellDocWidth;
        FLastCasellaDocHeight = out.cellDocHeight;
    }
    // A drawing that left the picture as it was (a size no picture has)
    // depends on that picture, and a failed one on how far it got.
    if (!failed && out.problems.isEmpty() && (onlychecktext || FPaintBoxBm.cacheKey() != before)) {
        auto month = std::make_shared<KeptMonth>();
        month->days = copyDayLayouts(out.days);
        month->trimmed = out.trimmed;
        month->cellDocWidth = out.cellDocWidth;
        month->cellDocHeight = out.cellDocHeight;
        KeptPictures::instance().keep(key, {onlychecktext ? QImage() : FPaintBoxBm, {}, std::move(month)});
    }
    return out.days;
}

QMap<int, QString> TDtpCalendar::drawnDayTexts()
{
    QMap<int, QString> out;
    const QList<TDiaRenderInfo *> laid = GenCalendar(true);
    for (const TDiaRenderInfo *day : laid) {
        QStringList lines;
        for (const TColumn *column : day->text->L)
            for (const TRow *row : column->L)
                lines << row->txt.trimmed();
        out[day->dia] = lines.join(QLatin1Char(' '));
    }
    qDeleteAll(laid);
    return out;
}
