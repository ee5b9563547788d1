/*
 * Computes the cover step's texts, sizes and thumbnail grid from plain values, and unpacks design
 * pictures to disk. The functions share no state and can be called in any order; apart from
 * unpackCoverPack, none touches a file.
 */
#include "coverrules.h"

#include "exceptions.h"
#include "thumbrecords.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

bool titleCharAllowed(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 32 && u <= 127) || u == 10 || u == 13)
        return true;
    static const QString extra = QStringLiteral("¡ª·º¿ÀÁÇÈÉÍÏÑÒÓÚÜàáçèéíïñòóúü");
    return extra.contains(c);
}

QString cleanTitle(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Converted before the test: code 11 is not an allowed character, so the line break would
        // otherwise be dropped.
        if (c.unicode() == 11)
            c = QChar(10);
        if (titleCharAllowed(c))
            out += c;
    }
    return out;
}

QStringList coverDescription(const CoverDescriptionInput &in)
{
    // Matters only when the cover is not automatic; the automatic texts below depend on oneCover
    // and titleShown alone.
    const bool model = in.apptype == 5 || in.apptype == 6 || in.apptype == 7;
    if (in.automatic) {
        const QString end = QStringLiteral("Podrás modificarla al final del proyecto");
        if (in.oneCover)
            return {in.titleShown ? QStringLiteral("Pon las fotos y el texto que quieras en la tapa.")
                                  : QStringLiteral("Pon las fotos."),
                    end};
        return {in.titleShown ? QStringLiteral("Elije tu tapa, ponle las fotos y el texto que quieras.")
                              : QStringLiteral("Elije tu tapa, ponle las fotos que quieras."),
                end};
    }
    if (in.oneCover)
        return {model ? QStringLiteral("Podrás modificar el modelo al final del proyecto")
                      : QStringLiteral("Podrás modificar la tapa al final del proyecto")};
    if (model)
        return {QStringLiteral("Elije tu modelo"), QStringLiteral("Podrás modificarlo al final del proyecto")};
    return {QStringLiteral("Elije tu tapa"), QStringLiteral("Podrás modificarla al final del proyecto")};
}

float coverViewDpi(int panelW, int panelH, float pageW, float spineW, float pageH)
{
    const double across = pageW + spineW;
    // Millimetres over 10 are centimetres, and 2.54 turns pixels per centimetre into dots per
    // inch. A 600 px panel with a 200 mm page and a 10 mm spine gives 500 * 2.54 / 21, about 60.5.
    double h = across > 0 ? (panelW - 100) * 2.54 / (across / 10) : 0;
    double v = pageH > 0 ? (panelH - 50) * 2.54 / (double(pageH) / 10) : 0;
    // Written as a negated test so that NaN also falls back to 16.
    if (!(h > 0))
        h = 16;
    if (!(v > 0))
        v = 16;
    return float(std::min(h, v));
}

ThumbGrid thumbGridFor(int panelW, int panelH, int c)
{
    ThumbGrid g;
    int w = 300, h = 192;
    // Shrinks the cells by 10 px a turn until all c pages fit. For 6 pages in 700 x 500, 300 x 192
    // gives 2 x 2 cells, and 270 x 162 is the first size to give 2 x 3, so left becomes 80.
    while (w > 149 && h > 149) {
        g.columns = std::max(1, panelW / w);
        g.rows = std::max(1, panelH / h);
        if (g.columns * g.rows == 1 || g.columns * g.rows >= c)
            break;
        w -= 10;
        h -= 10;
    }
    g.cellW = w;
    g.cellH = h;
    g.left = std::max(10, (panelW - g.columns * w) / 2);
    // Rounded up: 7 pages in 3 columns need 3 rows. The block is centred by the rows in use, not
    // by g.rows, so a few pages still sit in the middle.
    const int rowsNeeded = c > 0 ? (c + g.columns - 1) / g.columns : 0;
    g.top = std::max(10, (panelH - rowsNeeded * h) / 2);
    return g;
}

int unpackCoverPack(const QByteArray &pack, const QString &categoryFolder)
{
    const QString thumbs = categoryFolder + QStringLiteral("/THUMBS");
    const QString fresh = categoryFolder + QStringLiteral("/THUMBS.new");
    // Pictures left by an interrupted run would otherwise mix with the new ones.
    QDir(fresh).removeRecursively();
    if (!QDir().mkpath(fresh))
        throw Exception(QStringLiteral("Cannot create ") + fresh);
    int count = 0;
    try {
        readThumbRecords(pack, [&](int index, const QByteArray &picture) {
            // A throw in here passes to the handler below, which removes the fresh folder and
            // hands the exception on.
            if (!picture.startsWith("\xFF\xD8\xFF"))
                throw Exception(QStringLiteral("Damaged thumbnail pack: record %1 is no JPEG").arg(index));
            QFile out(fresh + QLatin1Char('/') + QString::number(index) + QStringLiteral(".jpg"));
            if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size())
                throw Exception(out.errorString());
            ++count;
        });
        // The old folder has to go first, since a rename does not replace a folder that holds
        // files.
        QDir(thumbs).removeRecursively();
        if (!QDir().rename(fresh, thumbs))
            throw Exception(QStringLiteral("Cannot rename ") + fresh);
    } catch (...) {
        QDir(fresh).removeRecursively();
        throw;
    }
    return count;
}
