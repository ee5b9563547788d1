// The retouch editor opened for the selected photo (from the image panel or
// a double click) and its result written back as the photo's effects, in
// one undo step.

#include "uwndmaquetador.h"

#include "exceptions.h"
#include "numberbox.h"
#include "panelsupport.h"
#include "picturesource.h"
#include "rounding.h"
#include "safepath.h"
#include "ubitmapspeedbutton.h"
#include "shelllog.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uwndredeye.h"

#include <QGraphicsRectItem>
#include <QTimer>

#include <algorithm>

namespace {

// The photo's file in the project's picture folder; empty (and logged) for
// a name that could lead elsewhere.
QString retouchPhotoFile(const TDtpImage *ima)
{
    // Both refusals, a missing picture folder and an unaccepted name, come back as an empty
    // string. ShowRetouchEditor turns that into an exception, so they end in the same error panel
    // as an unreadable photo.
    const QString folder = projectImageFolder();
    const QString name = ima->filename();
    if (folder.isEmpty() || !acceptedPictureName(name)) {
        shellLog(QStringLiteral("ShowRetouchEditor: refused file name ") + name, true);
        return QString();
    }
    return safeJoin(folder, name);
}

// Ensures an effect of that class while want holds, removes it otherwise.
template<class T>
T *keepEffect(TDtpImage *ima, bool want)
{
    // An effect already present is returned with its values untouched. The result is null when
    // want is false, so callers can write "if (auto *x = keepEffect...)" and set values just when
    // the effect stays.
    T *e = ima->FindDtpEffect<T>();
    if (want && !e)
        return ima->AddDtpEffect<T>();
    if (!want && e) {
        ima->RemoveDtpEffect(effectClass<T>());
        return nullptr;
    }
    return e;
}

} // namespace

// Gives the current page's selected photo, or null when there is no document, page or photo, when
// the page or the photo may not be edited, or when the photo's origin is fo_none.
TDtpImage *TWNDMaquetador::retouchTarget() const
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    auto *ima = p ? dynamic_cast<TDtpImage *>(p->CurrentShape()) : nullptr;
    if (!ima || !p->Modificable() || !ima->xmldata()->editable || ima->origin() == fo_none)
        return nullptr;
    return ima;
}

void TWNDMaquetador::ShapeDoubleClicked(TObject *Sender)
{
    if (!doc || doc->PageCount() == 0)
        return;
    auto *ima = dynamic_cast<TDtpImage *>(Sender);
    // typeid matches these two classes exactly, so other classes derived from TDtpImage do not
    // react to a double click, although the dynamic_cast in retouchTarget would accept them.
    const bool photo = ima && (typeid(*ima) == typeid(TDtpImage) || typeid(*ima) == typeid(TDtpBackGround)) &&
                       ima->origin() != fo_none;
    TDtpPage *p = doc->currentpage();
    if (photo && p && p->CurrentShape() == ima)
        TOnShowredeye->start();
}

// The panel is shown empty and disabled, then filled, and enabled last, so the customer cannot
// work on it before photo and marks are in place.
void TWNDMaquetador::ShowRetouchEditor(TObject *)
{
    // 1.
    TDtpImage *ima = retouchTarget();
    if (!ima)
        return;
    const bool stretch = doc->StretchHistogram();
    // 2.
    wndredeye->ClearEyes();
    wndredeye->Setima(QString(), nullptr, QImage(), stretch);
    wndredeye->Disable();
    ShowDialogPanel(
        wndredeye, nullptr, [this](TObject *s) { OnRetouchAccepted(s); },
        [this](TObject *s) { OnRetouchCancelled(s); }, nullptr, true);
    try {
        const QString file = retouchPhotoFile(ima);
        if (file.isEmpty())
            throw Exception(QStringLiteral("refused file name ") + ima->filename());
        QImage behind;
        // 4. The page content behind the photo, at 500 pixels on its
        // shorter side.
        if (!dynamic_cast<TDtpBackGround *>(ima)) {
            TDtpPage *page = ima->page();
            // The page's own pixels per millimetre on its canvas.
            const double pagePixels = page->GetLayout() ? page->GetLayout()->rect().width() : 0;
            // Without a laid-out page or a page width, the scale comes from the document's
            // resolution at 25.4 mm to the inch: 254 dpi gives 10 pixels per millimetre.
            const double perMm = page->DocWidth() > 0 && pagePixels > 0 ? pagePixels / page->DocWidth()
                                                                         : doc->DocDpi() / 25.4;
            const double shorter = std::min(ima->DocWidth(), ima->DocHeight()) * perMm;
            // getthumb takes a divisor: a photo 100 mm on its shorter side at 10 pixels per
            // millimetre is 1000 pixels, so d is 2. The floor of 0.01 keeps the divisor above zero
            // for a photo without size.
            const float d = float(std::max(shorter / 500.0, 0.01));
            // Hidden so that the capture holds what lies behind the photo, not the photo itself.
            // Visibility and preview mode are put back on both ways out, since getthumb may throw.
            ima->setVisible(false);
            doc->setPreviewMode(true);
            QImage capture;
            try {
                capture = page->getthumb(d);
            } catch (...) {
                doc->setPreviewMode(false);
                ima->setVisible(true);
                throw;
            }
            doc->setPreviewMode(false);
            ima->setVisible(true);
            const QImage picture = ima->GetBitmap();
            // Capture pixels per millimetre, measured on the image obtained: a 200 mm page
            // captured 1000 pixels wide gives 5, and a photo 30 mm from the left starts at pixel
            // 150.
            const double k = double(capture.width()) / page->DocWidth();
            int left = roundHalfEvenInt(ima->DocLeft() * k);
            int top = roundHalfEvenInt(ima->DocTop() * k);
            const double pw = std::max(1, picture.width()), ph = std::max(1, picture.height());
            int w, h;
            // The frame's longer side sets the size and the other follows the bitmap's
            // proportions. At k = 5, a 120 x 80 mm frame with a 3000 x 2250 picture gives w = 600
            // and h = 450, not the frame's 400.
            if (ima->DocWidth() > ima->DocHeight()) {
                w = roundHalfEvenInt(ima->DocWidth() * k);
                h = roundHalfEvenInt(w / (pw / ph));
                // An area running past the bottom is moved up: with h = 450, top = 300 and a
                // capture 700 high, top becomes 250. If h fills the whole capture or more, the
                // size is taken from the frame's height instead: h = 400, w = 533.
                if (top + h >= capture.height()) {
                    if (capture.height() - h > 0) {
                        top = capture.height() - h;
                    } else {
                        h = roundHalfEvenInt(ima->DocHeight() * k);
                        w = roundHalfEvenInt(h / (ph / pw));
                    }
                }
            } else {
                // Square frames come here too. The same steps apply with the axes swapped, and the
                // right edge is the one checked.
                h = roundHalfEvenInt(ima->DocHeight() * k);
                w = roundHalfEvenInt(h / (ph / pw));
                if (left + w >= capture.width()) {
                    if (capture.width() - w > 0) {
                        left = capture.width() - w;
                    } else {
                        w = roundHalfEvenInt(ima->DocWidth() * k);
                        h = roundHalfEvenInt(w / (pw / ph));
                    }
                }
            }
            // QImage::copy keeps the requested size and fills whatever lies outside the capture
            // with zero pixels, so a photo overhanging the page still gets a full-sized
            // background.
            behind = capture.copy(left, top, std::max(1, w), std::max(1, h));
        }
        // 3. and 4.
        wndredeye->Setima(file, ima, behind, stretch);
    } catch (const std::exception &e) {
        // A photo that cannot be read closes the editor instead of leaving
        // it half filled.
        logLine(QStringLiteral("ShowRetouchEditor:") + exceptionMessage(e), true);
        wndredeye->Setima(QString(), nullptr, QImage(), stretch);
        HideDialogPanel(wndredeye);
        ShowMessagePanel(panelTranslate(QStringLiteral("Error al leer la imagen")));
        return;
    }
    // 5.
    if (const TRedEyeEffect *eyes = ima->FindDtpEffect<TRedEyeEffect>()) {
        // Marks are stored in a different orientation from the one shown, depending on the crop
        // angle. OnRetouchAccepted converts them back with redEyeMarkStored, so the two
        // conversions must stay inverse.
        const int angle = ima->crop().angle;
        for (int i = 0; i < eyes->Count(); ++i) {
            float x, y, w, h;
            eyes->Get(i, x, y, w, h);
            wndredeye->AddEye(redEyeMarkShown(QRectF(x, y, w, h), angle), true);
        }
    }
    // 6.
    wndredeye->ProcessEyes();
    wndredeye->Enable();
}

void TWNDMaquetador::OnRetouchAccepted(TObject *)
{
    HideDialogPanel(wndredeye);
    // Taken before Setima empties the editor at the end. A null photo means there is nothing to
    // write.
    TDtpImage *ima = wndredeye->fima;
    const bool stretch = doc ? doc->StretchHistogram() : false;
    if (!ima) {
        wndredeye->Setima(QString(), nullptr, QImage(), stretch);
        return;
    }
    runPanelHandler(
        QStringLiteral("OnRetouchAccepted"),
        [&] {
            // Opened before the first effect changes and confirmed after the last one; an
            // exception in between skips confirm.
            TPageChangeScope change(ima->page());
            // 2.
            if (wndredeye->Count() > 0) {
                auto *eyes = keepEffect<TRedEyeEffect>(ima, true);
                // The editor's list holds the earlier marks as well as the new ones, so it
                // replaces the stored list; adding without clearing would duplicate them.
                eyes->Clear();
                const int angle = ima->crop().angle;
                for (int i = 0; i < wndredeye->Count(); ++i) {
                    float x, y, w, h;
                    wndredeye->Get(i, x, y, w, h);
                    const QRectF r = redEyeMarkStored(QRectF(x, y, w, h), angle);
                    eyes->Add(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
                }
            } else {
                keepEffect<TRedEyeEffect>(ima, false);
            }
            // 3.
            if (auto *st = keepEffect<TStretchHistogramEffect>(ima, wndredeye->button("BAutoMejora")->IsPressed()))
                st->SetValues(&wndredeye->histogramvalues);
            keepEffect<TToSepiaEffect>(ima, wndredeye->button("BSepia")->IsPressed());
            keepEffect<TBAWEffect>(ima, wndredeye->button("BBAW")->IsPressed());
            // The boxes hold ten times the effect's values: 25 in the box is stored as 2.5. One
            // effect carries all three, so it is removed only when all are zero.
            const float b = float(wndredeye->box("TBBrillo")->Value());
            const float c = float(wndredeye->box("TBCont")->Value());
            const float s = float(wndredeye->box("TBSat")->Value());
            if (auto *bc = keepEffect<TBrilloContrastEffect>(ima, b != 0 || c != 0 || s != 0)) {
                if (bc->brillo() != b / 10)
                    bc->setBrillo(b / 10);
                if (bc->contraste() != c / 10)
                    bc->setContraste(c / 10);
                if (bc->saturation() != s / 10)
                    bc->setSaturation(s / 10);
            }
            // Stored as shown in the box, without the division by ten; zero or less removes the
            // effect.
            const float transp = float(wndredeye->box("TBTransp")->Value());
            if (auto *t = keepEffect<TTranspEffect>(ima, transp > 0))
                t->setValue(transp);
            const float dif = float(wndredeye->box("TBDif")->Value());
            if (auto *df = keepEffect<TDifEffect>(ima, dif > 0))
                df->setValue(dif);
            change.confirm();
        },
        ima->page());
    // 4.
    wndredeye->Setima(QString(), nullptr, QImage(), stretch);
    ima->Rerender();
}

// Effects are written to the photo only on acceptance, so cancelling has nothing to undo and just
// empties the editor.
void TWNDMaquetador::OnRetouchCancelled(TObject *)
{
    HideDialogPanel(wndredeye);
    wndredeye->Setima(QString(), nullptr, QImage(), doc ? doc->StretchHistogram() : false);
}
