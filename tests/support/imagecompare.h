#pragma once

// Comparison of rendered pictures with golden PNGs in tests/data/: a
// per-channel tolerance and a budget of pixels allowed beyond it. A missing
// or differing golden writes the actual picture into the build folder
// (build/renders/<name>.png) for a look; PHOTOBOOK_UPDATE_GOLDEN=1 writes
// the golden itself instead.

#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

struct ImageDifference
{
    bool sizeDiffers = false;
    int pixelsBeyond = 0; // pixels with a channel off by more than the tolerance
    int worst = 0;        // the largest channel difference
};

inline ImageDifference compareImages(const QImage &actual, const QImage &expected, int tolerance)
{
    ImageDifference d;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != e.size()) {
        d.sizeDiffers = true;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *re = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = std::max({std::abs(qAlpha(ra[x]) - qAlpha(re[x])), std::abs(qRed(ra[x]) - qRed(re[x])),
                                       std::abs(qGreen(ra[x]) - qGreen(re[x])),
                                       std::abs(qBlue(ra[x]) - qBlue(re[x]))});
            d.worst = std::max(d.worst, diff);
            if (diff > tolerance)
                ++d.pixelsBeyond;
        }
    }
    return d;
}

// The build folder's copy of a rendered picture.
inline QString renderOutputPath(const QString &name)
{
    const QString folder = QStringLiteral(PHOTOBOOK_BUILD_DIR) + QStringLiteral("/renders");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Empty when actual matches the golden tests/data/<golden>; otherwise what
// differs.
inline QString matchesGolden(const QImage &actual, const QString &golden, int tolerance = 3, int budget = 0)
{
    const QString path = dataPath(golden);
    if (qEnvironmentVariableIntValue("PHOTOBOOK_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        actual.save(path, "PNG");
        return QString();
    }
    const QImage expected(path);
    const QString saved = renderOutputPath(QFileInfo(golden).completeBaseName());
    if (expected.isNull()) {
        actual.save(saved, "PNG");
        return QStringLiteral("no golden picture ") + path + QStringLiteral("; actual in ") + saved;
    }
    const ImageDifference d = compareImages(actual, expected, tolerance);
    if (!d.sizeDiffers && d.pixelsBeyond <= budget)
        return QString();
    actual.save(saved, "PNG");
    if (d.sizeDiffers)
        return QStringLiteral("size %1x%2, golden %3x%4; actual in %5")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height())
            .arg(saved);
    return QStringLiteral("%1 pixels beyond tolerance (worst %2); actual in %3").arg(d.pixelsBeyond).arg(d.worst).arg(saved);
}

} // namespace testsupport
