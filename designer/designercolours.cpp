// The colour windows the designer shows for its panels: the plain colour
// window for texts, images and solid backgrounds, the gradient editor for
// backgrounds with two colours, and the switch between them.

#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "designerviewport.h"
#include "panelsupport.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "uwndcolor.h"
#include "uwnddegradats.h"
#include "uwndimaprops.h"
#include "uwndpalete.h"

namespace {

// The selected background half, or null.
TDtpBackGround *selectedBackground(TdtpDocument *doc)
{
    // A missing document, a document without a current page and a current shape of another type
    // all come back as null, so callers need just one test.
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    return p ? dynamic_cast<TDtpBackGround *>(p->CurrentShape()) : nullptr;
}

} // namespace

void TWNDMaquetador::showColourWindow(QWidget *root)
{
    if (!root)
        return;
    QWidget *view = ui->IViewPortBack;
    // setParent hides a widget, so it runs only when the parent really differs and always before
    // show(). Both colour windows end up in this one view at its top left corner; raise() puts the
    // requested one above the other, which is not hidden here.
    if (root->parentWidget() != view)
        root->setParent(view);
    root->move(0, 0);
    root->show();
    root->raise();
}

void TWNDMaquetador::ShowTextColorPalette(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                                          TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                                          TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup,
                                          TOnTractaChange ontractachange, TonTractaInc ontractainc, quint32 color,
                                          int alpha, TNotifyEvent OnAcepted, TNotifyEvent OnCanceled,
                                          bool setbackcolorvisible)
{
    // The null in this call is the slot where ShowImageColorPalette passes its gradient handler:
    // from here no way leads to the gradient editor.
    wndcolor->setdata(showalpha, std::move(Oncolorchange), std::move(OnAlphachange), std::move(ontractaenter),
                      std::move(ontractaexit), std::move(ontractakeyup), std::move(ontractachange),
                      std::move(ontractainc), color, alpha, std::move(OnAcepted), std::move(OnCanceled), nullptr,
                      setbackcolorvisible);
    showColourWindow(wndcolor->LColor());
}

void TWNDMaquetador::ShowImageColorPalette(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                                           TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                                           TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyup,
                                           TOnTractaChange ontractachange, TonTractaInc ontractainc, quint32 color,
                                           int alpha, TNotifyEvent OnAcepted, TNotifyEvent OnCanceled,
                                           bool setbackcolorvisible)
{
    TDtpBackGround *b = selectedBackground(doc.get());
    // Stays empty unless a background half is selected, so for an ordinary image the colour window
    // receives no gradient handler.
    TNotifyEvent gradient;
    if (b)
        gradient = [this](TObject *s) { ShowGradientEditor(s); };
    wndcolor->setdata(showalpha, std::move(Oncolorchange), std::move(OnAlphachange), std::move(ontractaenter),
                      std::move(ontractaexit), std::move(ontractakeyup), std::move(ontractachange),
                      std::move(ontractainc), color, alpha, std::move(OnAcepted), std::move(OnCanceled),
                      std::move(gradient), setbackcolorvisible);
    if (!b) {
        showColourWindow(wndcolor->LColor());
        return;
    }
    // A colordir of -1 marks a solid background and leads to the plain window; with 0, for
    // example, the background already has two colours and the gradient editor opens directly.
    wndcolor->setinitvalues(b->color(), b->color2(), b->colordir());
    if (b->colordir() == -1)
        showColourWindow(wndcolor->LColor());
    else
        ShowGradientEditor(wndcolor);
}

void TWNDMaquetador::ShowGradientEditor(TObject *)
{
    TDtpBackGround *b = selectedBackground(doc.get());
    if (!b)
        return;
    runPanelHandler(QStringLiteral("ShowGradientEditor"), [&] {
        // A solid background becomes a gradient here, before setdata reads its values. The second
        // colour starts equal to the first, so the look does not jump: solid red opens as red to
        // red with direction 0.
        if (b->colordir() == -1) {
            b->Setcolordir(0);
            b->Setcolor2(b->color());
        }
    });
    // GradientClosed is passed twice because both ways of closing the editor need the same update
    // afterwards.
    wnddegradats->setdata(
        b, [this](TObject *s) { GradientChanged(s); }, [this](TObject *s) { GradientClosed(s); },
        [this](TObject *s) { GradientClosed(s); }, [this](TObject *s) { ShowSolidColor(s); }, b->color(), b->color2(),
        b->colordir());
    showColourWindow(wnddegradats->LColor());
}

void TWNDMaquetador::ShowSolidColor(TObject *)
{
    TDtpBackGround *b = selectedBackground(doc.get());
    // Going back to solid hands the values the gradient editor started with to the colour window.
    // Setting -1 leaves color2 untouched, but the next ShowGradientEditor overwrites it with the
    // first colour. If the background is already solid, the window is just shown again.
    if (b && b->colordir() != -1) {
        wndcolor->setinitvalues(wnddegradats->initcolor1(), wnddegradats->initcolor2(), wnddegradats->initcolordir());
        wndcolor->wndpalete->Setcolor(b->color());
        runPanelHandler(QStringLiteral("ShowSolidColor"), [&] { b->Setcolordir(-1); });
    }
    showColourWindow(wndcolor->LColor());
    if (WNDImaprops)
        WNDImaprops->InitSel();
}

void TWNDMaquetador::GradientChanged(TObject *)
{
    if (WNDImaprops)
        WNDImaprops->InitSel();
}

void TWNDMaquetador::GradientClosed(TObject *)
{
    if (WNDImaprops)
        WNDImaprops->SetBImaclearEnabled();
}
