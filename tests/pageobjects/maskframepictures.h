#pragma once

// Mask and frame pictures that the mask and frame tests draw.

#include "udtpeffect.h"
#include "udtpimage.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace maskframepictures {

inline QByteArray pngOf(const QImage &bm)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    bm.save(&b, "PNG");
    return b.data();
}

// An opaque black ellipse within fractions inner of the picture, clear
// around it.
inline QImage ellipseMask(int w, int h, const QRectF &inner)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(Qt::transparent);
    QPainter p(&bm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(w * inner.x(), h * inner.y(), w * inner.width(), h * inner.height()));
    return bm;
}

// A band of colour around a clear part given as fractions of the picture.
inline QImage bandFrame(int w, int h, QRgb colour, const QRectF &clear)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(colour);
    QPainter p(&bm);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRectF(w * clear.x(), h * clear.y(), w * clear.width(), h * clear.height()), Qt::transparent);
    return bm;
}

// An effect of kind T on image naming the catalogue or template picture
// name, bound as a page binds a stored effect.
template<class T>
T *boundEffect(TDtpImage *image, const QString &name, TResOrigin ro, bool lowres, const QString &overridedir = {})
{
    auto *e = image->AddDtpEffect<T>();
    e->setFilename(name);
    Timainfo info;
    info.origin = ro;
    info.colec = "C1";
    info.name = name;
    e->setImainfo(info);
    e->Initfromxmldata(nullptr, lowres, true, overridedir);
    return e;
}

} // namespace maskframepictures
