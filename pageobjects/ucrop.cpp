#include "ucrop.h"

#include "exceptions.h"
#include "rounding.h"
#include "ubaseimage.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"

#include <QPainter>
#include <QTransform>

#include <cstring>

namespace {

TDtpEffect *cropLiveEffect(const Tbaseffect *b)
{
    return dynamic_cast<TDtpEffect *>(b->data);
}

QImage premultipliedOf(const QImage &bm)
{
    return bm.format() == QImage::Format_ARGB32_Premultiplied ? bm
                                                              : bm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The copy of bm that the crop reads: red eye corrected on the untouched
// picture (so its areas are in the unturned picture's coordinates), then
// mirrored and turned.
QImage transformedWorkingPicture(const Tbasecrop &b, const QImage &bm, const QList<Tbaseffect *> *LEffects,
                                 bool redeye, bool fast, bool docinpreviewmode, float dpi)
{
    QImage work = premultipliedOf(bm).copy();
    if (redeye && LEffects) {
        for (const Tbaseffect *e : *LEffects)
            if (auto *red = dynamic_cast<TRedEyeEffect *>(cropLiveEffect(e)))
                red->Apply(work, fast && !docinpreviewmode, QRectF(0, 0, work.width() - 1, work.height() - 1), dpi);
    }
    if (b.flip || b.flop)
        work = work.mirrored(b.flip, b.flop);
    if (b.angle != 0)
        work = work.transformed(QTransform().rotate(b.angle), Qt::SmoothTransformation);
    return work;
}

// QImage::scaled draws a fast scale that shrinks no side below half with the
// raster painter; a stronger shrink takes another sampling with other
// pixels, so only the painter's case is drawn in place.
bool scalesBelowHalf(int srcw, int srch, int dw, int dh)
{
    return dh * 2 < srch || dw * 2 < srcw;
}

// The fast scale of source to dw x dh drawn straight into the interior of
// out (inside its one-pixel border): the same cleared target, transform and
// painter that QImage::scaled uses, so every pixel is the same, without its
// fresh picture and the copy out of it.
void scaleFastInto(const QImage &source, QImage &out, int dw, int dh)
{
    QImage interior(out.scanLine(1) + 4, dw, dh, out.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < dh; ++y)
        std::memset(interior.scanLine(y), 0, size_t(dw) * 4);
    QPainter p(&interior);
    p.setTransform(QImage::trueMatrix(
        QTransform::fromScale(qreal(dw) / source.width(), qreal(dh) / source.height()), source.width(),
        source.height()));
    p.drawImage(QPoint(0, 0), source);
}

} // namespace

void TCrop::Apply(const Tbasecrop &b, const QImage &bm, QImage &bmout, float controlw, float controlh,
                  const QList<Tbaseffect *> *LEffects, bool stretch, bool fast, bool docinpreviewmode,
                  bool docstretchhistogram, float dpi, TValues &v) const
{
    if (!b.enabled)
        return;
    bool transform = b.angle != 0 || b.flip || b.flop;
    bool redeye = false;
    if (&bm == &bmout)
        throw Exception(QStringLiteral("Error Message"));
    if (LEffects) {
        for (const Tbaseffect *e : *LEffects) {
            if (dynamic_cast<TRedEyeEffect *>(cropLiveEffect(e))) {
                transform = true;
                redeye = true;
            }
        }
    }

    // The working picture: bm itself unless a mirror, a turn or red eye asks
    // for a copy; the copy lives until the end of this call.
    const QImage work = transform ? transformedWorkingPicture(b, bm, LEffects, redeye, fast, docinpreviewmode, dpi)
                                  : premultipliedOf(bm);
    const int W = work.width();
    const int H = work.height();

    int srcw, srch;
    float outw, outh;
    if (stretch) {
        srcw = W;
        srch = H;
        outw = controlw;
        outh = controlh;
    } else {
        srcw = std::max(1, roundHalfEvenInt(double(W) * b.w));
        srch = std::max(1, roundHalfEvenInt(double(H) * b.h));
        outw = controlw;
        outh = static_cast<float>(double(controlw) / (double(srcw) / srch));
        if (controlh < outh) {
            outh = controlh;
            outw = static_cast<float>(double(controlh) / (double(srch) / srcw));
        }
    }
    const int ow = roundHalfEvenInt(outw);
    const int oh = roundHalfEvenInt(outh);
    // One-pixel pictures are the empty bitmaps of this system: they never
    // overwrite an output.
    if (ow < 1 || oh < 1 || srcw == 1 || srch == 1)
        return;

    int srcx = 0, srcy = 0;
    if (!stretch) {
        srcx = roundHalfEvenInt(double(W) * b.x);
        srcy = roundHalfEvenInt(double(H) * b.y);
        if (srcx + srcw > W)
            srcx = W - srcw;
        if (srcy + srch > H)
            srcy = H - srch;
        srcx = std::max(0, srcx);
        srcy = std::max(0, srcy);
        srcw = std::min(srcw, W - srcx);
        srch = std::min(srch, H - srcy);
    }

    // A transparent border of one pixel on every side; the source rectangle
    // fills the rest. The rectangle is read in place and scaled once. The
    // output is re-rendered on every change, so its memory is reused when it
    // already has the size and format and nobody else holds it.
    if (bmout.width() != ow || bmout.height() != oh || bmout.format() != QImage::Format_ARGB32_Premultiplied ||
        !bmout.isDetached())
        bmout = QImage(ow, oh, QImage::Format_ARGB32_Premultiplied);
    // A size the memory cannot hold (a view zoomed far in) leaves no picture
    // rather than writing through a null bitmap.
    if (bmout.isNull())
        return;
    const int dw = ow - 2;
    const int dh = oh - 2;
    if (dw <= 0 || dh <= 0) {
        bmout.fill(0);
    } else {
        // Only the border is cleared: the scaled rectangle covers the rest.
        std::memset(bmout.scanLine(0), 0, size_t(ow) * 4);
        std::memset(bmout.scanLine(oh - 1), 0, size_t(ow) * 4);
        for (int y = 1; y < oh - 1; ++y) {
            auto *row = reinterpret_cast<quint32 *>(bmout.scanLine(y));
            row[0] = 0;
            row[ow - 1] = 0;
        }
        const QImage source(work.constScanLine(srcy) + qsizetype(srcx) * 4, srcw, srch, work.bytesPerLine(),
                            QImage::Format_ARGB32_Premultiplied);
        if (fast && (srcw != dw || srch != dh) && !scalesBelowHalf(srcw, srch, dw, dh)) {
            scaleFastInto(source, bmout, dw, dh);
        } else {
            const QImage scaled = (srcw == dw && srch == dh)
                                      ? source
                                      : source.scaled(dw, dh, Qt::IgnoreAspectRatio,
                                                      fast ? Qt::FastTransformation : Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < dh; ++y)
                std::memcpy(bmout.scanLine(y + 1) + 4, scaled.constScanLine(y), size_t(dw) * 4);
        }
    }

    if (docstretchhistogram)
        TStretchHistogramEffect::ClassApply(bmout, v);

    if (!LEffects)
        return;
    const bool effectfast = fast && !docinpreviewmode;
    for (const Tbaseffect *e : *LEffects) {
        TDtpEffect *live = cropLiveEffect(e);
        if (!live)
            throw Exception(QStringLiteral("Tcrop.apply:ef=nil:") + e->ClassName());
        if (dynamic_cast<TRedEyeEffect *>(live))
            continue;
        if (docstretchhistogram && dynamic_cast<TStretchHistogramEffect *>(live))
            continue;
        try {
            live->Apply(bmout, effectfast, QRectF(0, 0, bmout.width() - 1, bmout.height() - 1), dpi);
        } catch (const Exception &ex) {
            throw Exception(QStringLiteral("Tcrop.apply:ef.apply:") + live->ClassName() + QLatin1Char(':') +
                            ex.message());
        }
    }
}

bool UseDocStretchHistogram(const TdtpDocument *doc, const TDtpImage *image)
{
    // Only a photo actually shown: the values of an empty slot's placeholder
    // would replace the photo's stored ones.
    return doc && image && doc->StretchHistogram() && image->isuserimage();
}
