#include "udtpbarcode.h"

#include "keptpictures.h"
#include "pagesession.h"
#include "ubasefmxdtp.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>

namespace {

// The modules of the code of text with a one-module quiet zone; throws
// EQRCodeText when the text does not fit.
ZXing::BitMatrix qrModules(const QString &text)
{
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        // The writer's 0..8 scale: 1 and 2 select level L.
        writer.setEccLevel(1);
        writer.setMargin(1);
        // Width and height 0: one pixel per module.
        return writer.encode(text.toStdWString(), 0, 0);
    } catch (const std::exception &e) {
        throw EQRCodeText(QStringLiteral("The text does not fit a QR code (%1 characters): %2")
                              .arg(text.size())
                              .arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

void RenderQRCode(const QString &text, QImage &bitmap)
{
    // Every new object draws its default text, and each return to high
    // resolution draws the code again: a text's code is kept.
    const QByteArray key = PictureKey("qr").add(text).bytes();
    if (const KeptPicture *kept = KeptPictures::instance().find(key)) {
        bitmap = kept->picture;
        return;
    }
    ZXing::BitMatrix modules;
    int n = 0;
    if (!text.isEmpty()) {
        modules = qrModules(text);
        n = modules.width();
    }
    const int side = 200;
    const int s = n > 0 ? side / n : 0;
    const int size = s > 0 ? n * s : side;
    QImage bm(size, size, QImage::Format_ARGB32_Premultiplied);
    bm.fill(0xFFFFFFFFu);
    for (int i = 0; i < n && s > 0; ++i) {
        auto *row0 = reinterpret_cast<QRgb *>(bm.scanLine(i * s));
        for (int j = 0; j < n; ++j)
            if (modules.get(j, i))
                std::fill(row0 + j * s, row0 + (j + 1) * s, 0xFF000000u);
        for (int k = 1; k < s; ++k)
            std::copy(row0, row0 + size, reinterpret_cast<QRgb *>(bm.scanLine(i * s + k)));
    }
    KeptPictures::instance().keep(key, {bm, {}});
    bitmap = bm;
}

TDtpBarcode::TDtpBarcode(QGraphicsItem *canvasl, TDtpPage *pare)
    : TDtpShape(canvasl, pare, std::make_unique<Tbasebarcode>())
{
    FPaintBoxBm = onePixel();
    Fminwidth = 20.0f;
    FMinHeight = 10.0f;
    setText(QStringLiteral("Nuevo texto"));
    FAllowMovement &= ~TAllowMovement(am_transfer | am_crop);
}

TBaseFMXDtp *TDtpBarcode::newControl()
{
    return new TbarcodeFMXDtp;
}

void TDtpBarcode::setText(const QString &v)
{
    const bool differs = v != getxmlData()->ftext;
    QImage drawn;
    if (differs)
        RenderQRCode(v, drawn); // before any event: a text that does not fit changes nothing
    firePreChange();
    if (differs)
        FPaintBoxBm = drawn;
    getxmlData()->ftext = v;
    repaintUnlessLoading();
    fireChange();
}

void TDtpBarcode::Assign(TDtpShape *s, bool assignbounds, bool onlymainprop)
{
    TDtpShape::Assign(s, assignbounds, onlymainprop);
    if (auto *b = dynamic_cast<TDtpBarcode *>(s))
        setText(b->Text());
}

void TDtpBarcode::highres(bool sync)
{
    TDtpShape::highres(sync);
    if (!HasControl())
        return;
    try {
        RenderQRCode(Text(), FPaintBoxBm);
    } catch (const EQRCodeText &e) {
        // A stored text that fits no code (from a damaged file) shows blank.
        pageObjectsLog(e.message(), true);
        RenderQRCode(QString(), FPaintBoxBm);
    }
    if (Visible())
        fcontrol->Repaint();
}

void TDtpBarcode::lowres()
{
    TDtpShape::lowres();
    releaseScreenResources();
}

void TDtpBarcode::setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent)
{
    TDtpShape::setdocbounds(X, Y, w, h, a, generateChangeEvent);
    repaintUnlessLoading();
}
