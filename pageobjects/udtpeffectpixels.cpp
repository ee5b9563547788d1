// The pixel work of the live effects. Every routine works on premultiplied
// 32-bit pixels (alpha, red, green, blue); the colour routines take each
// pixel out of premultiplication, change it and put it back with the same
// truncating conversions, so that results are exact to the level.
#include "udtpeffect.h"

#include "rounding.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

inline int clampLevel(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, 0, 255));
}

// Pixels are changed in place; any other format is converted first.
void toPremultiplied(QImage &bm)
{
    if (bm.format() != QImage::Format_ARGB32_Premultiplied)
        bm = bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Argb
{
    int a, r, g, b;
};

inline Argb splitPixel(QRgb p)
{
    return {int(qAlpha(p)), int(qRed(p)), int(qGreen(p)), int(qBlue(p))};
}

inline QRgb joinPixel(const Argb &c)
{
    return qRgba(c.r, c.g, c.b, c.a);
}

// A = 0: all zero; A = 255: as it is; otherwise each colour / (A / 255).
inline Argb unpremultiplyPixel(Argb c)
{
    if (c.a == 0)
        return {0, 0, 0, 0};
    if (c.a == 255)
        return c;
    const float k = c.a / 255.0f;
    return {c.a, clampLevel(qint64(c.r / k)), clampLevel(qint64(c.g / k)), clampLevel(qint64(c.b / k))};
}

inline Argb premultiplyPixel(Argb c)
{
    if (c.a == 0)
        return {0, 0, 0, 0};
    if (c.a == 255)
        return c;
    const float k = c.a / 255.0f;
    return {c.a, clampLevel(qint64(c.r * k)), clampLevel(qint64(c.g * k)), clampLevel(qint64(c.b * k))};
}

// Runs fn over every pixel of bm (premultiplied values in and out).
template<class Fn>
void forEachPixel(QImage &bm, Fn fn)
{
    toPremultiplied(bm);
    for (int y = 0; y < bm.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = 0; x < bm.width(); ++x)
            row[x] = fn(row[x]);
    }
}

// The same over the pixels taken out of premultiplication.
template<class Fn>
void forEachStraightPixel(QImage &bm, Fn fn)
{
    forEachPixel(bm, [&](QRgb p) {
        Argb c = unpremultiplyPixel(splitPixel(p));
        fn(c);
        return joinPixel(premultiplyPixel(c));
    });
}

void applyLevelTable(QImage &bm, const int (&T)[256])
{
    forEachStraightPixel(bm, [&](Argb &c) {
        c.r = T[c.r];
        c.g = T[c.g];
        c.b = T[c.b];
    });
}

// One line of the triangular blur: out[x] = (sum over i = -rad..rad of
// (rad + 1 - |i|) x in[clamp(x + i)]) div (rad + 1)^2. The triangle is two
// boxes of rad + 1 taps one after the other, so the cost does not grow with
// the radius.
void triangleBlurLine(const std::vector<qint64> &in, std::vector<qint64> &out, int rad, std::vector<qint64> &work)
{
    const int n = static_cast<int>(in.size());
    const int padded = n + 2 * rad;
    // Prefix sums of the edge-extended line.
    work.assign(size_t(padded) + 1, 0);
    for (int q = 0; q < padded; ++q)
        work[q + 1] = work[q] + in[std::clamp(q - rad, 0, n - 1)];
    // Box sums S1(p) = e[p - rad .. p] for p = rad .. padded - 1, then their
    // prefix sums in place of a second array.
    std::vector<qint64> s1(size_t(padded - rad) + 1, 0);
    for (int p = rad; p < padded; ++p)
        s1[p - rad + 1] = s1[p - rad] + (work[p + 1] - work[p - rad]);
    const qint64 norm = qint64(rad + 1) * (rad + 1);
    out.resize(n);
    for (int x = 0; x < n; ++x) {
        // Sum of S1(p) for p = x + rad .. x + 2 rad.
        const qint64 sum = s1[x + rad + 1] - s1[x];
        out[x] = sum / norm;
    }
}

// Blurs the selected channels (bytes 0..3 of the pixel word: blue, green,
// red, alpha) of bm, rows then columns.
void triangleBlur(QImage &bm, int rad, const std::vector<int> &shifts)
{
    const int W = bm.width(), H = bm.height();
    if (W == 0 || H == 0)
        return;
    std::vector<qint64> in, out, work;
    for (int shift : shifts) {
        std::vector<qint64> plane(size_t(W) * H);
        for (int y = 0; y < H; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(bm.constScanLine(y));
            for (int x = 0; x < W; ++x)
                plane[size_t(y) * W + x] = (row[x] >> shift) & 0xFF;
        }
        in.resize(W);
        for (int y = 0; y < H; ++y) {
            std::copy_n(plane.begin() + qsizetype(y) * W, W, in.begin());
            triangleBlurLine(in, out, rad, work);
            std::copy(out.begin(), out.end(), plane.begin() + qsizetype(y) * W);
        }
        in.resize(H);
        for (int x = 0; x < W; ++x) {
            for (int y = 0; y < H; ++y)
                in[y] = plane[size_t(y) * W + x];
            triangleBlurLine(in, out, rad, work);
            for (int y = 0; y < H; ++y)
                plane[size_t(y) * W + x] = out[y];
        }
        for (int y = 0; y < H; ++y) {
            auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = (row[x] & ~(0xFFu << shift)) | (quint32(plane[size_t(y) * W + x]) << shift);
        }
    }
}

} // namespace

// ------------------------------------------------------------------ border line

void TFiletEffect::Apply(QImage &bm, bool, const QRectF &r, float dpi)
{
    const double t = static_cast<double>(roundHalfEven(size() / 25.4 * dpi));
    toPremultiplied(bm);
    QPainter p(&bm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    const QColor c = QColor::fromRgba(color());
    const qreal L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    for (const QRectF &band : {QRectF(QPointF(L, T), QPointF(R, T + t)), QRectF(QPointF(L, B - t), QPointF(R, B)),
                               QRectF(QPointF(L, T), QPointF(L + t, B)), QRectF(QPointF(R - t, T), QPointF(R, B))})
        p.fillRect(band, c);
}

// ------------------------------------------------------------------ transparency

void TTranspEffect::ClassApply(QImage &bm, float value)
{
    // The alpha is multiplied, not replaced, so transparent areas stay
    // transparent instead of turning black.
    const int factor = clampLevel(qint64(255.0f - 10.0f * value));
    forEachStraightPixel(bm, [&](Argb &c) { c.a = clampLevel(c.a * factor / 255); });
}

void TTranspEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm, value());
}

// ------------------------------------------------------------------ soft blur

void TDifEffect::ClassApply(QImage &bm, float value)
{
    // A stored value of 10 or more would divide by zero or go negative.
    const float v = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, MaxDifValue);
    const float quotient = static_cast<float>(bm.width()) / (100.0f - 10.0f * v);
    const int radius = roundHalfEvenInt(quotient);
    if (radius < 1)
        return;
    toPremultiplied(bm);
    triangleBlur(bm, radius, {0, 8, 16, 24});
}

void TDifEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm, value());
}

// ------------------------------------------------------------------ brightness, contrast, saturation

void TBrilloContrastEffect::ClassApply(QImage &bm, float brillo, float contrast, float sat)
{
    if (brillo == 0 && contrast == 0 && sat == 0)
        return;
    int T[256];
    if (brillo != 0) {
        const int a = roundHalfEvenInt(brillo * 80.0);
        for (int i = 0; i < 256; ++i)
            T[i] = clampLevel(i + a);
        applyLevelTable(bm, T);
    }
    if (contrast != 0) {
        const int a = roundHalfEvenInt(contrast * 80.0);
        if (std::abs(a) <= 254) {
            for (int i = 0; i < 256; ++i) {
                if (a < 0)
                    T[i] = clampLevel(i + roundHalfEven(a - double(i + a) / (a + 255) * a));
                else
                    T[i] = clampLevel(i + roundHalfEven(double(i) / (255 - a) * a));
            }
            applyLevelTable(bm, T);
        }
    }
    if (sat != 0) {
        const float s = sat + 1.0f;
        forEachStraightPixel(bm, [&](Argb &c) {
            const int mx = std::max({c.r, c.g, c.b});
            const int mn = std::min({c.r, c.g, c.b});
            if (mx == mn)
                return;
            const int m = (mx + mn) / 2;
            for (int *ch : {&c.r, &c.g, &c.b})
                *ch = clampLevel(m + roundHalfEven((*ch - m) * s));
        });
    }
}

void TBrilloContrastEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm, brillo(), contraste(), saturation());
}

// ------------------------------------------------------------------ levels stretch

void TStretchHistogramEffect::ClassApply(QImage &bm, TValues &v)
{
    toPremultiplied(bm);
    ComputeStretchValues(bm, v);
    ApplyStretchValues(bm, v);
}

void TStretchHistogramEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast) {
        toPremultiplied(bm);
        ApplyStretchValues(bm, *model()->v);
    }
}

// ------------------------------------------------------------------ sepia, black and white

void TToSepiaEffect::ClassApply(QImage &bm)
{
    // Each channel stays at most the alpha: a premultiplied colour above it
    // is not a colour at all and composes wrongly.
    forEachPixel(bm, [](QRgb p) {
        const Argb c = splitPixel(p);
        const int g = (c.r + c.g + c.b) / 3;
        return qRgba(std::min(clampLevel(g + 35), c.a), std::min(clampLevel(g + 20), c.a), std::min(g, c.a), c.a);
    });
}

void TToSepiaEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm);
}

void TBAWEffect::ClassApply(QImage &bm)
{
    forEachPixel(bm, [](QRgb p) {
        const Argb c = splitPixel(p);
        const int g = std::min((c.r + c.g + c.b) / 3, c.a);
        return qRgba(g, g, g, c.a);
    });
}

void TBAWEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm);
}

// ------------------------------------------------------------------ two-tone

void TDuoToneEffect::ClassApply(QImage &bm, quint32 col1, quint32 col2)
{
    forEachStraightPixel(bm, [&](Argb &c) {
        const quint32 col = c.r + c.g + c.b < 125 ? col1 : col2;
        c.r = qRed(col);
        c.g = qGreen(col);
        c.b = qBlue(col);
    });
}

void TDuoToneEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (!fast)
        ClassApply(bm, quint32(model()->fcolor1) | 0xFF000000u, quint32(model()->fcolor2) | 0xFF000000u);
}

// ------------------------------------------------------------------ red eye

bool TRedEyeEffect::ApplyRedEye(QImage &bm, int x2, int y2, int w2, int h2)
{
    const int W = bm.width(), H = bm.height();
    if (x2 < 0) {
        w2 += x2;
        x2 = 0;
    }
    if (y2 < 0) {
        h2 += y2;
        y2 = 0;
    }
    if (x2 + w2 > W - 1)
        w2 = W - x2 - 1;
    if (y2 + h2 > H - 1)
        h2 = H - y2 - 1;
    if (bm.isNull())
        return false;
    toPremultiplied(bm);
    bool changed = false;
    for (int y = y2; y < y2 + h2; ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = x2; x < x2 + w2; ++x) {
            Argb c = splitPixel(row[x]);
            const int gb = std::max(c.g + c.b, 1);
            const float q = c.g > 1 ? float(c.b) / float(c.g) : float(c.b);
            const float s = std::clamp(std::sqrt(q), 0.5f, 1.5f);
            const float t = float(c.r) / float(gb) * s;
            if (t <= 0.8f)
                continue;
            float m = std::max(1.525f - 0.75f * t, 0.0f);
            m = m * m;
            const float fb = 1.0f - (1.0f - m) / 2.0f;
            const float fg = 1.0f - (1.0f - m) / 4.0f;
            c.r = clampLevel(roundHalfEven(m * c.r));
            c.b = clampLevel(roundHalfEven(fb * c.b));
            c.g = clampLevel(roundHalfEven(fg * c.g));
            row[x] = joinPixel(c);
            changed = true;
        }
    }
    return changed;
}

void TRedEyeEffect::Apply(QImage &bm, bool fast, const QRectF &, float)
{
    if (fast)
        return;
    const int W = bm.width(), H = bm.height();
    for (int i = 0; i < Count(); ++i) {
        float x, y, w, h;
        Get(i, x, y, w, h);
        ApplyRedEye(bm, roundHalfEvenInt(double(x) * W), roundHalfEvenInt(double(y) * H),
                    roundHalfEvenInt(double(w) * W), roundHalfEvenInt(double(h) * H));
    }
}

// ------------------------------------------------------------------ shadow

void TOmbraEffect::ProcessEffect(float softness, QImage &bm)
{
    const int rad = roundHalfEvenInt(softness);
    if (rad < 1 || bm.isNull())
        return;
    toPremultiplied(bm);
    triangleBlur(bm, rad, {24});
    forEachPixel(bm, [](QRgb p) { return qRgba(0, 0, 0, roundHalfEvenInt(0.75 * qAlpha(p))); });
}

// ------------------------------------------------------------------ mask

void TMaskEffect::InvertAlpha(QImage &bm)
{
    forEachStraightPixel(bm, [](Argb &c) { c.a = 255 - c.a; });
}

void TMaskEffect::ApplyMaskValues(QImage &bm, const uchar *m)
{
    toPremultiplied(bm);
    for (int y = 0; y < bm.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = 0; x < bm.width(); ++x, ++m) {
            if (*m == 0)
                continue;
            // A whole mask value leaves no opacity, whatever the colour.
            if (*m == 255) {
                row[x] = 0;
                continue;
            }
            Argb c = unpremultiplyPixel(splitPixel(row[x]));
            c.a = clampLevel(qint64(c.a * ((255 - *m) / 255.0f)));
            row[x] = joinPixel(premultiplyPixel(c));
        }
    }
}
