// The designer's undo and redo buttons, the placement warning in the
// description memo, the floating position panel and the requests the
// property panels and the document raise.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "placementwarning.h"
#include "designerpanels.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubaseshape.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtppage.h"
#include "upospanel.h"
#include "usession.h"
#include "ustringobject.h"
#include "uwebproduct.h"
#include "uwndconfirm.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr quint32 descWhite = 0xFFFFFFFFu;
constexpr quint32 descRed = 0xFFFF0000u;

// The colour of the description memo's text, kept beside its style.
void setMemoColour(QPlainTextEdit *memo, quint32 argb)
{
    // The colour is stored as a property as well, since descColour reads it back from there and
    // never parses the style.
    memo->setProperty("FontColor", argb);
    // The mask drops the alpha byte and the number is padded to six hex digits: descRed,
    // 0xFFFF0000, becomes #ff0000.
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #%1; }")
                            .arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
}

} // namespace

// ------------------------------------------------------------------ undo and redo

void TWNDMaquetador::BUndoClick()
{
    TDtpPage *p = currentPage();
    if (!p || !FrmTools)
        return;
    // The page is rebuilt from its snapshot: the object is found again by
    // the id its model keeps.
    const QString id = p->CurrentShape() && p->CurrentShape()->xmldata() ? p->CurrentShape()->xmldata()->id : QString();
    if (!historyStep(true))
        return;
    // The page is asked for again after the step and may be null by now; the pointer taken before
    // the step is not used past this point.
    TDtpPage *now = currentPage();
    if (!now)
        return;
    // Stays null when nothing was selected, when the selected shape had no model, or when the
    // restored page has no shape with that id; the page then gets null as its current shape.
    TDtpShape *again = nullptr;
    if (!id.isEmpty())
        for (TDtpShape *s : now->GetDtpShapes())
            if (s->xmldata() && s->xmldata()->id == id) {
                again = s;
                break;
            }
    now->setCurrentShape(again);
}

void TWNDMaquetador::BRedoClick()
{
    historyStep(false);
}

bool TWNDMaquetador::historyStep(bool back)
{
    // A step that cannot be taken is logged by the panel and leaves the
    // page as it was.
    return FrmTools && (back ? FrmTools->Undo() : FrmTools->Redo());
}

// ------------------------------------------------------------------ placement warning

quint32 TWNDMaquetador::descColour() const
{
    // Until setMemoColour has stored a colour the property is unset, and that counts as white.
    const QVariant v = ui->MDesc->property("FontColor");
    return v.isValid() ? v.toUInt() : descWhite;
}

// Runs in three stages: the position panel follows the shape, the warning is worked out, and the
// memo is brought in line with it. A null shape is a normal call: it hides the panel and, with no
// warning to show, empties the memo and turns it white.
void TWNDMaquetador::CheckShapePlacement(TDtpShape *s)
{
    // 1.
    if (wndpospanel) {
        wndpospanel->setshape(s);
        if (QWidget *floating = wndpospanel->LColor()) {
            // FShowPosPanel is left alone here, so the panel hidden for want of a shape comes back
            // with the next one.
            if (!s)
                floating->hide();
            else if (FShowPosPanel)
                floating->show();
        }
    }
    // 2. and 3.
    QString warning;
    TDtpPage *page = s ? s->page() : nullptr;
    // Shapes that are not editable, backgrounds and TDtpLlom shapes get no warning.
    const bool checked = s && page && s->xmldata() && s->xmldata()->editable && !dynamic_cast<TDtpBackGround *>(s) &&
                         !dynamic_cast<TDtpLlom *>(s);
    // The shape is measured against the background of the side being edited; every value other
    // than pe_right picks the left one. Without that background there is no warning.
    TDtpImage *g = !checked ? nullptr : page->editable() == pe_right ? page->backgroundR() : page->backgroundL();
    if (checked && g) {
        const TWebproduct *prod = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
        const TBasePage *model = page->xmldata();
        PlacementInput in;
        // Without a session or a product the check runs as apptype 0 with the fold warning off.
        in.apptype = prod ? prod->apptype : 0;
        in.pliegueWarning = prod && prod->pliegue_warning;
        in.cover = page->istapa();
        in.editable = page->editable();
        in.marginLeft = model->FMarginLeft;
        in.marginRight = model->FMarginright;
        in.marginTop = model->FMarginTop;
        in.marginBottom = model->FMarginbottom;
        if (in.cover)
            TDtpPage::CalcDifSangTapaPerAcabados(in.bleedWidth, in.bleedHeight);
        // A hidden spine is treated like a missing one: the spine fields keep their defaults.
        if (TDtpShape *spine = page->llom(); spine && spine->Visible()) {
            in.spineVisible = true;
            in.spineHeight = spine->DocHeight();
        }
        in.gx = g->DocLeft();
        in.gw = g->DocWidth();
        in.gh = g->DocHeight();
        // Without rotation the edges follow from position and size: left 10 and width 30 give x1 =
        // 10 and x2 = 40. A turned shape reaches beyond that rectangle, so its bounds come from
        // the page.
        if (s->DocAngle() == 0) {
            in.x1 = s->DocLeft();
            in.y1 = s->DocTop();
            in.x2 = s->DocLeft() + s->DocWidth();
            in.y2 = s->DocTop() + s->DocHeight();
        } else {
            page->GetBounds(s, in.x1, in.y1, in.x2, in.y2);
        }
        warning = placementWarning(in);
    }
    // 10. and 11.
    const quint32 colour = warning.isEmpty() ? descWhite : descRed;
    // Compared with what the memo holds now, because RequestDesc hands the same memo to SetDesc.
    // Skipping an equal text also spares the caret, which setPlainText would reset.
    if (ui->MDesc->toPlainText() != warning)
        ui->MDesc->setPlainText(warning);
    if (descColour() != colour)
        setMemoColour(ui->MDesc, colour);
}

void TWNDMaquetador::ShapeBoundsChanged(TObject *Sender)
{
    // A sender that is not a shape becomes null here and is handled as no shape at all.
    CheckShapePlacement(dynamic_cast<TDtpShape *>(Sender));
}

// ------------------------------------------------------------------ the floating position panel

void TWNDMaquetador::TogglePosPanel(TObject *)
{
    QWidget *floating = wndpospanel ? wndpospanel->LColor() : nullptr;
    if (!floating)
        return;
    // The flag alone is not enough: CheckShapePlacement may have hidden the panel while the flag
    // is still true, and this call then shows it instead of closing it.
    if (FShowPosPanel && !floating->isHidden()) {
        floating->hide();
        // Cleared so that CheckShapePlacement does not show the panel again with the next shape.
        FShowPosPanel = false;
        wndpospanel->FOnBeginDrag = nullptr;
        wndpospanel->FOnDrag = nullptr;
        wndpospanel->FOnEndDrag = nullptr;
        wndpospanel->FOnClose = nullptr;
        return;
    }
    FShowPosPanel = true;
    // Qt hides a widget when its parent is set, so show has to come after this; raise then puts it
    // above its siblings.
    floating->setParent(ui->IViewPortBack);
    floating->show();
    floating->raise();
    wndpospanel->FOnBeginDrag = [this](float x, float y) { PosPanelBeginDrag(x, y); };
    wndpospanel->FOnDrag = [this](float x, float y) { PosPanelDrag(x, y); };
    wndpospanel->FOnEndDrag = [this](float, float) { PosPanelEndDrag(); };
    wndpospanel->FOnClose = [this](TObject *sender) { TogglePosPanel(sender); };
    wndpospanel->fOnShapeBoundsChange = [this](TObject *sender) { ShapeBoundsChanged(sender); };
}

// ------------------------------------------------------------------ the panels' and the document's requests

void TWNDMaquetador::ContainerSizeChanged(QWidget *content)
{
    // Content that fits goes back to the top: 450 high in a 600 area resets the bar, while 900
    // keeps its position.
    if (content && ui->SBLayLeft->height() >= content->height())
        ui->SBLayLeft->verticalScrollBar()->setValue(0);
}

void TWNDMaquetador::RequestDesc(const QString &text)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->SetDesc(ui->MDesc, text);
}

// Ownership of the request stays in m_confirmRequest while the dialog gets only a raw pointer, so
// the member has to live until one of the two handlers below runs. If there is no dialog, onok is
// dropped without being called.
void TWNDMaquetador::RequestConfirm(const QString &str, TNotifyEvent onok)
{
    auto *dialog = programWindowAs<Twndconfirm>(QStringLiteral("Twndconfirm"));
    if (!dialog)
        return;
    // The dialog holds the request until either answer; both free it.
    m_confirmRequest = std::make_unique<TStringObject>(str, std::move(onok));
    ShowDialogPanel(
        dialog, m_confirmRequest.get(), [this](TObject *sender) { ConfirmRequestOk(sender); },
        [this](TObject *sender) { ConfirmRequestCancel(sender); }, nullptr, true);
}

void TWNDMaquetador::ConfirmRequestOk(TObject *Sender)
{
    HideSenderDialog(Sender);
    // Moved to a local before the callback runs, so the member is already empty if the callback
    // asks for another confirmation, and that new request is not wiped on return.
    std::unique_ptr<TStringObject> request = std::move(m_confirmRequest);
    if (auto *dialog = dynamic_cast<Twndconfirm *>(Sender))
        dialog->P = nullptr;
    // An empty callback is skipped; a set one receives the designer as sender, not the dialog.
    if (request && request->p)
        request->p(this);
}

void TWNDMaquetador::ConfirmRequestCancel(TObject *Sender)
{
    HideSenderDialog(Sender);
    if (auto *dialog = dynamic_cast<Twndconfirm *>(Sender))
        dialog->P = nullptr;
    // The request is freed without its callback being called.
    m_confirmRequest.reset();
}
