// The designer's selection: the property panel shown for the selected
// object, the drops that reach the designer (templates with fewer photo
// boxes), the galleries' progress and requests, the default effects of new
// images, the handles' hints and the floating position panel's drag feed.
#include "uwndmaquetador.h"

#include "ui_uwndmaquetador.h"

#include "designerpanels.h"
#include "gallerywindows.h"
#include "propertypanels.h"
#include "shelllog.h"
#include "uappdata.h"
#include "ubaseshape.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udtpbarcode.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtprectangle.h"
#include "upospanel.h"
#include "ufrmimasshow.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndcolor.h"
#include "upospanel.h"
#include "uwndconfirmproductchange.h"
#include "uwndconfirmtemplate.h"
#include "uwnddownloadtemplateprogress.h"
#include "uwnddegradats.h"
#include "uwndimaprops.h"
#include "uwndtextprops.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Without a session there is no translator to ask, so the Spanish source text is shown as it
// stands.
QString selTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

// Needs no session instance, unlike selTranslate, so the hint handlers can call it at any moment.
QString selClassTranslate(const QString &s)
{
    return TSession::classTranslate(s);
}

// A tool bar button counts as shown while it has its room.
bool selToolButtonShown(const TBitmapSpeedButton *b)
{
    return b && b->maximumWidth() > 0;
}

// Presses a gallery button and runs its command, unless it is not shown or
// pressed already.
void openGallery(TBitmapSpeedButton *b)
{
    if (!selToolButtonShown(b) || b->IsPressed())
        return;
    // The button is marked pressed before its command runs, so the command finds it in its new
    // state and a nested call for the same button stops at the test above.
    b->SetIsPressed(true);
    if (b->OnClick)
        b->OnClick(b);
}

// Walks from the session to its general configuration and on to the help addresses, and gives null
// as soon as one of them is missing. The session's configuration keeps ownership, so callers use
// the pointer at once and do not store it.
const THelpUrldata *helpAddresses()
{
    if (TSession::InstanceIsNull())
        return nullptr;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    return g ? g->helpurl.get() : nullptr;
}

} // namespace

// ------------------------------------------------------------------ the property panel

void TWNDMaquetador::SelectShapePanels(TObject *Sender, bool fromdrag)
{
    // A null sender, or one that is not a shape, leaves s null. That is the "nothing selected"
    // case: it makes editable false below and ends in the branch that parks all the panels.
    auto *s = dynamic_cast<TDtpShape *>(Sender);
    // 1. and 2.
    CheckShapePlacement(s);
    // The tools are told of a null shape too, so they let go of the previous object when the
    // selection is cleared.
    if (FrmTools)
        FrmTools->SetShape(s);
    // 3.
    for (TToolForm *picker : std::initializer_list<TToolForm *>{wndcolor, wnddegradats})
        if (picker && picker->lay)
            picker->lay->hide();
    // 4.
    const bool editable = s && s->xmldata() && s->xmldata()->editable && s->page() && s->page()->Modificable();
    // Parking place for the panels not in use. It stays null when there is no main window, and
    // each panel then goes back to its own form.
    QWidget *hiddens = nullptr;
    if (Twndscreencontroller *main = wndscreencontroller())
        hiddens = main->control(QStringLiteral("LHiddens"));
    // Pairs a panel's form with a setter that casts the shape to the class that panel edits.
    // Giving null passes null on through the cast, which is how a panel is emptied.
    struct Panel
    {
        TToolForm *form;
        std::function<void(TDtpShape *)> give;
    };
    // The position in this table is the panel's number: chosen below is an index into it, and the
    // numbers 0 to 5 are written out in the rest of the method. Adding or moving a row means
    // changing all of them. The forms are read here and used without a null test, so the six
    // panels must have been built before the first selection.
    const Panel panels[] = {
        {wndcalendarprops, [this](TDtpShape *o) { wndcalendarprops->setcalendar(dynamic_cast<TDtpCalendar *>(o)); }},
        {wndrectangleprops,
         [this](TDtpShape *o) { wndrectangleprops->setrectangle(dynamic_cast<TDtpRectangle *>(o)); }},
        {wndbarcodeprops, [this](TDtpShape *o) { wndbarcodeprops->setbarcode(dynamic_cast<TDtpBarcode *>(o)); }},
        {WNDTextProps, [this](TDtpShape *o) { WNDTextProps->settext(dynamic_cast<TDtpMemo *>(o)); }},
        {WNDClipArtprops, [this](TDtpShape *o) { WNDClipArtprops->setclipart(dynamic_cast<TDtpClipArt *>(o)); }},
        {WNDImaprops, [this](TDtpShape *o) { WNDImaprops->setima(dynamic_cast<TDtpImage *>(o)); }},
    };
    // A panel not shown holds no object and is parked with the hidden ones.
    const auto park = [&](const Panel &p) {
        // The object is released before the panel is hidden, so a parked panel cannot go on
        // editing a shape that is later deleted.
        p.give(nullptr);
        if (QWidget *c = p.form->lay) {
            c->hide();
            // Changing the parent also takes the widget out of the left column's layout. The end
            // of SelectShapePanels relies on this when it compares parents to decide whether to
            // insert the panel again.
            c->setParent(hiddens ? hiddens : p.form);
        }
    };
    // 5.
    QWidget *floating = wndpospanel ? wndpospanel->LColor() : nullptr;
    // Nothing selected, a shape without a model, a model not editable, or a page that cannot be
    // modified: all end here, with the commands off, the position panel emptied and the six panels
    // parked.
    if (!editable) {
        ui->BHelp->hide();
        ui->LDesc->setText(QString());
        ui->BTrash->SetEnabled(false);
        ui->BCopy->hide();
        ui->BCut->hide();
        if (wndpospanel)
            wndpospanel->setshape(nullptr);
        if (floating)
            floating->hide();
        for (const Panel &p : panels)
            park(p);
        return;
    }
    wndpospanel->setshape(s);
    // The position panel follows the user's own switch, so selecting an object does not open it
    // again after it was turned off.
    if (floating)
        floating->setVisible(FShowPosPanel);
    // 6.
    TDtpPage *page = s->page();
    // Deleting is offered only where the page also accepts new objects. A modifiable page that
    // takes none keeps the trash button off for texts, cliparts and images alike.
    const bool takesObjects = page->Modificable() && page->AcceptNewObjects();
    const THelpUrldata *help = helpAddresses();
    // Takes a pointer to the address field, so one helper serves each object class. The help
    // button hides when there is no help configuration or when that class has no address.
    const auto setHelp = [&](const QString THelpUrldata::*address) {
        ui->BHelp->setVisible(help && !(help->*address).isEmpty());
    };
    // Stays -1 when the shape belongs to none of the classes tested below. The tests use
    // dynamic_cast, so derived classes match as well and the order of the branches matters.
    int chosen = -1;
    if (dynamic_cast<TDtpCalendar *>(s)) {
        chosen = 0;
        setHelp(&THelpUrldata::calendar);
        ui->LDesc->setText(selTranslate(QStringLiteral("Calendario seleccionado")));
        ui->BTrash->SetEnabled(false);
    } else if (dynamic_cast<TDtpRectangle *>(s)) {
        chosen = 1;
        setHelp(&THelpUrldata::rectangle);
        ui->LDesc->setText(selTranslate(QStringLiteral("Rectángulo seleccionado")));
        ui->BTrash->SetEnabled(false);
    } else if (dynamic_cast<TDtpBarcode *>(s)) {
        // Help and description keep what the last selection left.
        chosen = 2;
        ui->BTrash->SetEnabled(false);
    } else if (dynamic_cast<TDtpMemo *>(s)) {
        chosen = 3;
        setHelp(&THelpUrldata::text);
        ui->LDesc->setText(selTranslate(QStringLiteral("Texto seleccionado")));
        // A TDtpLlom passes the TDtpMemo test and shares the text panel, so it has to be excluded
        // here by name to keep it from being deleted.
        ui->BTrash->SetEnabled(!dynamic_cast<TDtpLlom *>(s) && takesObjects);
    } else if (dynamic_cast<TDtpClipArt *>(s)) {
        chosen = 4;
        setHelp(&THelpUrldata::clipart);
        ui->LDesc->setText(selTranslate(QStringLiteral("Clipart seleccionado")));
        ui->BTrash->SetEnabled(takesObjects);
    } else if (dynamic_cast<TDtpImage *>(s)) {
        chosen = 5;
        setHelp(&THelpUrldata::ima);
        // A TDtpBackGround is also a TDtpImage: it gets the image panel and the image help, and
        // only its description differs.
        ui->LDesc->setText(selTranslate(dynamic_cast<TDtpBackGround *>(s) ? QStringLiteral("Fondo seleccionado")
                                                                          : QStringLiteral("Imagen seleccionada")));
        ui->BTrash->SetEnabled(takesObjects);
    }
    // 7.
    for (int i = 0; i < int(std::size(panels)); ++i)
        if (i != chosen)
            park(panels[i]);
    if (chosen < 0)
        return;
    // Only the matching panel receives the shape; the other five were given null when they were
    // parked, so at most one panel edits the selection.
    panels[chosen].give(s);
    // 8. The chosen panel's requests reach the designer.
    const auto showPosition = [this](TObject *sender) { TogglePosPanel(sender); };
    const auto containerSizeChanged = [this](QWidget *content) { ContainerSizeChanged(content); };
    const auto requestDesc = [this](const QString &text) { RequestDesc(text); };
    const auto requestConfirm = [this](const QString &text, TNotifyEvent onok) { RequestConfirm(text, std::move(onok)); };
    // The trash button's deletion: backgrounds stay, failures are told and
    // the photo gallery's marks follow.
    const auto deleteShape = [this](TObject *) { DeleteCurrentShape(); };
    // The built panels raise it with their content as a TObject sender.
    const auto contentSizeChanged = [containerSizeChanged](TObject *content) {
        containerSizeChanged(dynamic_cast<QWidget *>(content));
    };
    // The handlers are assigned anew on each selection and replace the earlier ones, so repeated
    // selections do not pile up calls. They capture this designer, which must therefore outlive
    // its use by the panels.
    if (chosen == 3) {
        WNDTextProps->FOnContainerSizeChange = contentSizeChanged;
        WNDTextProps->FOnDeleteShapeRequired = deleteShape;
        WNDTextProps->FOnNeedShowPosition = showPosition;
        WNDTextProps->FOnRequestConfirm = requestConfirm;
        WNDTextProps->FOnNeedShowColorPalette = [this](auto &&...a) { ShowTextColorPalette(a...); };
    } else if (chosen == 5) {
        WNDImaprops->FOnContainerSizeChange = contentSizeChanged;
        WNDImaprops->FOnDeleteShapeRequired = deleteShape;
        WNDImaprops->FOnNeedShowPosition = showPosition;
        WNDImaprops->FOnRequestDesc = requestDesc;
        WNDImaprops->FOnRequestConfirm = requestConfirm;
        // The panel can ask for the frames or masks at any time; openGallery ignores the request
        // when that gallery is already open or its button has no room.
        WNDImaprops->FOnShowFramesRequest = [this](TObject *) { openGallery(ui->BFrames); };
        WNDImaprops->FOnShowMasksRequest = [this](TObject *) { openGallery(ui->BMasks); };
        WNDImaprops->FOnNeedShowColorPalette = [this](auto &&...a) { ShowImageColorPalette(a...); };
    } else if (chosen == 4) {
        WNDClipArtprops->FOnContainerSizeChange = containerSizeChanged;
        WNDClipArtprops->FOnNeedShowPosition = showPosition;
    } else if (chosen == 0) {
        wndcalendarprops->FOnRequestDesc = requestDesc;
    }
    // 9.
    if (!fromdrag) {
        // A selection made by a drag skips this step, so the gallery on show is not swapped while
        // the user is dragging. A clipart opens its gallery even if the button has no room, which
        // openGallery would refuse.
        if (chosen == 4) {
            if (!ui->BClipArts->IsPressed()) {
                ui->BClipArts->SetIsPressed(true);
                if (ui->BClipArts->OnClick)
                    ui->BClipArts->OnClick(ui->BClipArts);
            }
        } else if (chosen == 5) {
            const QString user = TSession::InstanceIsNull() ? QString() : TSession::instance()->userid;
            // An image that this user may not truly edit leads to the templates instead of the
            // photos or backgrounds. With no session the user is an empty name and the model
            // decides on that.
            if (s->xmldata()->GetTrueEditable(user))
                openGallery(dynamic_cast<TDtpBackGround *>(s) ? ui->BShowBacks : ui->BShowImas);
            else
                openGallery(ui->Btemplates);
        }
    }
    // 10.
    const TBaseshape *model = s->xmldata();
    // A background with no picture file has nothing to copy. The static_cast is sound because the
    // exact class was tested first in the same expression.
    const bool plainBackground = isExactly<TDtpBackGround>(s) && static_cast<TDtpImage *>(s)->filename().isEmpty();
    const bool copyVisible = model->copyable && !isExactly<TDtpLlom>(s) && !isExactly<TDtpVector>(s) &&
                             !isExactly<TDtpVectorColorSep>(s) && !plainBackground;
    ui->BCopy->setVisible(copyVisible);
    const QString user = TSession::InstanceIsNull() ? QString() : TSession::instance()->userid;
    // Cutting is copying plus deleting, so it needs the copy button's conditions and an enabled
    // trash button; step 6 must have set that button before this line. For example, a copyable
    // background with a picture shows Copy but not Cut, because backgrounds are excluded here even
    // when the trash is enabled.
    const bool cutVisible = model->copyable && model->GetTrueEditable(user) && ui->BTrash->Enabled() &&
                            !isExactly<TDtpLlom>(s) && !isExactly<TDtpBackGround>(s) && !isExactly<TDtpVector>(s) &&
                            !isExactly<TDtpVectorColorSep>(s) && copyVisible && !dynamic_cast<TDtpBackGround *>(s) &&
                            !dynamic_cast<TDtpVector *>(s);
    ui->BCut->setVisible(cutVisible);
    // 11.
    if (QWidget *c = panels[chosen].form->lay) {
        // The cast is unchecked: the left column's layout has to remain a QVBoxLayout in the form.
        auto *column = static_cast<QVBoxLayout *>(ui->SBLayLeftContent->layout());
        if (c->parentWidget() != ui->SBLayLeftContent) {
            c->setParent(ui->SBLayLeftContent);
            // Goes in at the top of the column. A panel already there, as when one text is
            // selected after another, keeps its place and is not inserted twice.
            column->insertWidget(0, c);
        }
        c->show();
    }
    // Focus comes last, once the panel is back in the column and shown; inside the hidden parking
    // place it could not hold the keyboard. Only the text and barcode panels ask for it.
    if (chosen == 3)
        WNDTextProps->SetDefFocus();
    else if (chosen == 2)
        wndbarcodeprops->SetDefFocus();
}

// ------------------------------------------------------------------ templates dropped and downloaded

void TWNDMaquetador::OnPageHasDroppedTemplate(TObject *, int warningnumimas)
{
    // Prices and buttons are refreshed for every drop, before the user answers any question,
    // because the template is already on the page by then.
    RecheckTemplatePrices();
    UpdateToolButtons();
    if (warningnumimas <= 0)
        return;
    // Reached only with a positive count: a drop reported with 0 ends above without a question,
    // while one reported with 3 opens the dialog with the number 3.
    auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("TWNDConfirmTemplate"));
    if (!dialog)
        return;
    // The dialog frees the number.
    ShowDialogPanel(dialog, new TNumber(warningnumimas), [this](TObject *s) { ConfirmTemplateKeep(s); },
                    [this](TObject *s) { ConfirmTemplateUndo(s); }, nullptr, true);
}

void TWNDMaquetador::ConfirmTemplateKeep(TObject *Sender)
{
    // Keeping needs no more than closing the dialog, since the drop was applied before the
    // question was asked.
    HideSenderDialog(Sender);
}

void TWNDMaquetador::ConfirmTemplateUndo(TObject *Sender)
{
    // The dialog closes before the undo runs, so the undo's own message does not meet a question
    // still on screen. Nothing may add an undo step while the dialog is open, or that step would
    // be taken back in place of the drop.
    HideSenderDialog(Sender);
    // The newest undo step is the drop's: the undo command takes it back,
    // with its high-resolution pictures, the history panel and its message.
    BUndoClick();
}

void TWNDMaquetador::RecheckTemplatePrices()
{
    if (!doc || TSession::InstanceIsNull())
        return;
    const TWebproduct *prod = TSession::instance()->prod;
    if (!prod)
        return;
    // One priced template is enough: the first page whose base template has a price refreshes the
    // price state and ends the search. When no page has one, the price state is left untouched.
    for (int i = 0; i < doc->PageCount(); ++i)
        if (prod->findtemplateprice(doc->GetPage(i)->xmldata()->basetemplateid)) {
            UpdatePriceState();
            return;
        }
}

void TWNDMaquetador::TemplateDownloadProgress(int i)
{
    auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("Twnddownloadtemplateprogress"));
    if (!dialog)
        return;
    // This object lives on the stack and is gone when the method returns, so the dialog has to
    // read it during the call and must not keep the pointer. Each progress step passes a fresh
    // one.
    TInfoWNDdownloadprogress info(i, selTranslate(QStringLiteral("Descargando la plantilla")));
    // User input is held back and delivered later, so a click cannot start another command in the
    // middle of the download. Timers, repaints and other events still run here, and their handlers
    // may be entered before this method returns.
    ShowDialogPanel(dialog, &info, nullptr, nullptr, nullptr, true);
    // The dialog repaints while the download goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWNDMaquetador::TemplateDownloadError(TObject *)
{
    // The progress dialog is taken away first, so the error message does not share the screen with
    // a download that has stopped.
    if (auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("Twnddownloadtemplateprogress")))
        HideDialogPanel(dialog);
    ShowMessagePanel(QStringLiteral("Se ha producido un error al descargar la plantilla"));
}

void TWNDMaquetador::TemplateDownloadEnd(TObject *)
{
    if (auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("Twnddownloadtemplateprogress")))
        HideDialogPanel(dialog);
}

void TWNDMaquetador::ProductsDownloadProgress(int i)
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    // The two ends of the range drive the waiting animation and the values between only move it: 0
    // starts it, 40 reports 40.0 and 100 stops it. A caller that starts with 0 must also send 100,
    // or the animation goes on.
    if (i == 0)
        main->AniWaitStart();
    else if (i == 100)
        main->AniWaitStop();
    else
        main->progress(float(i), false);
}

void TWNDMaquetador::ShowProductChangeDialog(TWebproduct *p, TNotifyEvent onconfirm, TNotifyEvent oncancel)
{
    if (auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("Twndconfirmproductchange"))) {
        // The confirmation weighs the document's pages against the product.
        if (auto *confirm = qobject_cast<Twndconfirmproductchange *>(dialog))
            confirm->doc = doc.get();
        // Both callbacks are moved into the dialog, which is their only way to run: if the window
        // is not found, neither is called.
        ShowDialogPanel(dialog, p, std::move(onconfirm), std::move(oncancel), nullptr, true);
    }
}

void TWNDMaquetador::HideProductChangeDialog(TObject *)
{
    if (auto *dialog = programWindowAs<TWNDDialog>(QStringLiteral("Twndconfirmproductchange")))
        HideDialogPanel(dialog);
    // The product may be another one by now, and the template prices are looked up in the
    // session's current product, so they are checked again along with the title.
    RecheckTemplatePrices();
    ShowProjectTitle();
}

// ------------------------------------------------------------------ galleries

void TWNDMaquetador::AttachPhotoGallery()
{
    attachPanel(frmimasshow, QStringLiteral("LImasContainer"), true);
    frmimasshow->Init(doc.get());
    // The handlers look up the designer's members when they are called, not now. Attaching the
    // gallery again replaces them and does not add a second set.
    frmimasshow->FOnNeedShowSelectDirectoryDialog = [this](TNotifyEvent onok) {
        ShowSelectDirectoryDialog(std::move(onok));
    };
    frmimasshow->FOnNeedHideSelectDirectoryDialog = [this](TObject *s) { HideSelectDirectoryDialog(s); };
    frmimasshow->FonNeedHide = [this](TObject *s) { HideToolPanel(s); };
    frmimasshow->FOnShowDesc = [this](const QString &s) { ShowGalleryDescription(s); };
    frmimasshow->FOnCheckMustDownload = [this](const QString &f) { return WNDSelectDirectory->Mustdownload(f); };
    frmimasshow->FOnDownload = [this](const QString &f) { WNDSelectDirectory->download(f); };
    // The list keeps one entry for the gallery however often it is attached.
    if (!paleteinfo->LPaletes.contains(frmimasshow))
        paleteinfo->LPaletes.append(frmimasshow);
    paleteinfo->FCurrentTool = frmimasshow;
}

void TWNDMaquetador::ShowSelectDirectoryDialog(TNotifyEvent onok)
{
    // The directory window is set up for this use on every call: pictures shown, accept and cancel
    // visible, and updates sent to the photo gallery. Cancelling only closes the dialog; accepting
    // runs the caller's handler.
    WNDSelectDirectory->Setshowimas(true);
    WNDSelectDirectory->Setshowokcancel(true);
    WNDSelectDirectory->OnImageUpdated = [this](const QString &f) { frmimasshow->UserImageUpdate(f); };
    ShowDialogPanel(WNDSelectDirectory, nullptr, std::move(onok), [this](TObject *s) { HideSenderDialog(s); },
                    nullptr, false);
}

void TWNDMaquetador::HideSelectDirectoryDialog(TObject *)
{
    ui->LEines->show();
    HideDialogPanel(WNDSelectDirectory);
}

void TWNDMaquetador::ShowGalleryDescription(const QString &str)
{
    // As it stands: the gallery has translated what needs it.
    ui->MDesc->setPlainText(str);
}

void TWNDMaquetador::HideToolPanel(TObject *)
{
    // The gallery stays in the palette list; only its role as current tool ends, so
    // AttachPhotoGallery can make it current again.
    DeactivateTools();
    paleteinfo->FCurrentTool = nullptr;
}

void TWNDMaquetador::UndosRedosChanged(TObject *, bool isclear)
{
    // Without a document the two history buttons keep their state, but the tool buttons and fixed
    // panels are still brought up to date.
    if (doc) {
        ui->BUndo->SetEnabled(doc->canUndo());
        ui->BRedo->SetEnabled(doc->canRedo());
    }
    UpdateToolButtons();
    // A cleared history does not change which photos are in use, so the gallery's marks are
    // checked again only after a real step.
    if (!isclear && frmimasshow)
        frmimasshow->checkimasstate();
    keepFixedPanelsBound();
}

// ------------------------------------------------------------------ new objects

void TWNDMaquetador::NewShapeEffects(TDtpShape *s)
{
    // No default effects are added without a session, for the ADMIN user, or for shapes that are
    // not images.
    TSession *session = TSession::InstanceIsNull() ? nullptr : TSession::instance();
    if (!session || session->userid == QLatin1String("ADMIN") || !dynamic_cast<TDtpImage *>(s))
        return;
    const TWebproduct *prod = session->prod;
    if (!prod)
        return;
    // The shadow goes to every image except an exact TDtpBackGround; a class derived from it still
    // gets one.
    if (!isExactly<TDtpBackGround>(s) && prod->shadow_def)
        s->AddDtpEffect<TOmbraEffect>();
    // The thin border is stricter: only an exact TDtpImage gets it, and only with no mask or
    // frame, which already shape its edge. With both defaults on, a plain photo gets shadow and
    // border, while one that arrives with a frame gets the shadow alone.
    if (isExactly<TDtpImage>(s) && prod->filet_def && !s->FindDtpEffect<TMaskEffect>() &&
        !s->FindDtpEffect<TFrameEffect>())
        s->AddDtpEffect<TFiletEffect>();
}

// ------------------------------------------------------------------ hints of the handles

void TWNDMaquetador::SetHandleHints()
{
    // Builds a handler that holds its own copy of the text and translates it when the mouse
    // enters, so a later change of language is followed. The handlers keep no pointer to this
    // designer and look the main window up on every call.
    const auto show = [](const QString &text) {
        return [text](TBaseFMXDtp *) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showhint(selClassTranslate(text), nullptr);
        };
    };
    const ControlHandleEvent hide = [](TBaseFMXDtp *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
    TBaseFMXDtp::OnMoveMouseEnterLeaver(show(QStringLiteral("Arrastra para mover el objeto")), hide);
    TBaseFMXDtp::OnRotateMouseEnterLeaver(show(QStringLiteral("Arrastra para rotar el objeto")), hide);
    TBaseFMXDtp::OnScaleMouseEnterLeaver(show(QStringLiteral("Arrastra para escalar el objeto")), hide);
    TBaseFMXDtp::OnTransferMouseEnterLeaver(show(QStringLiteral("Arrastra para intercambiar la imagen")), hide);
    TBaseFMXDtp::OnWarningMouseEnterLeaver(&TWNDMaquetador::ShowWarningHint, hide);
    // Entering the interior hides the hint as well, so one left by a handle does not linger when
    // the pointer moves from it into the object.
    TBaseFMXDtp::OnInteriorMouseEnterLeaver(hide, hide);
}

void TWNDMaquetador::ShowWarningHint(TBaseFMXDtp *c)
{
    // The warning handle is the same for every object, so the class of the shape that owns the
    // control decides the text. Other owners leave the text empty and no hint appears.
    const TObject *owner = c ? c->pare : nullptr;
    QString text;
    if (dynamic_cast<const TDtpImage *>(owner))
        text = QStringLiteral("Imagen con resolución insuficiente para su impresión en este tamaño");
    else if (dynamic_cast<const TDtpMemo *>(owner))
        text = QStringLiteral("El texto queda cortado");
    else if (dynamic_cast<const TDtpCalendar *>(owner))
        text = QStringLiteral("Algún texto queda cortado");
    if (Twndscreencontroller *main = wndscreencontroller(); main && !text.isEmpty())
        main->showhint(selClassTranslate(text), nullptr);
}

// ------------------------------------------------------------------ the floating position panel's drag

void TWNDMaquetador::PosPanelBeginDrag(float x, float y)
{
    // Holds the pointer's last position, not the panel's. PosPanelDrag moves the panel by the
    // difference and needs both points in the same coordinates, those of ScaleRoot, which the two
    // mouse handlers below supply.
    inix = x;
    iniy = y;
    FDraggingPosPanel = true;
    // While the drag lasts the view lets mouse events through to the widgets behind it.
    // PosPanelEndDrag must switch this back, or the objects in the view would stop answering the
    // mouse.
    ui->IViewPortBack->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (wndpospanel)
        wndpospanel->dragging(true);
}

void TWNDMaquetador::PosPanelDrag(float x, float y)
{
    QWidget *panel = wndpospanel ? wndpospanel->LColor() : nullptr;
    if (!panel)
        return;
    const QWidget *view = ui->IViewPortBack;
    // The step since the last event is added to the panel's present position: with the panel at
    // 100 and the pointer going from 300 to 320, left becomes 120.
    int left = panel->x() + int(x - inix);
    int top = panel->y() + int(y - iniy);
    if (left < 0)
        left = 0;
    // Keeps the right edge inside the view. A panel 200 wide in a view 1000 wide that would land
    // at 850 is put at 800; the height is treated the same way below.
    if (left + panel->width() >= view->width())
        left = view->width() - panel->width();
    if (top < 0)
        top = 0;
    if (top + panel->height() >= view->height())
        top = view->height() - panel->height();
    panel->move(left, top);
    // The new point becomes the start of the next step; without this each event would add the
    // whole distance again.
    inix = x;
    iniy = y;
}

void TWNDMaquetador::PosPanelEndDrag()
{
    if (wndpospanel)
        wndpospanel->dragging(false);
    ui->IViewPortBack->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    FDraggingPosPanel = false;
}

void TWNDMaquetador::RViewPortBackMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, QPointF p)
{
    // A floating panel whose parent is still wndpospanel sits in its own form and has not been
    // placed in the designer, so there is nothing to move. The other two mouse handlers make the
    // same test.
    QWidget *floating = wndpospanel ? wndpospanel->LColor() : nullptr;
    if (Buttons != Qt::LeftButton || Shift != Qt::NoModifier || !floating || !floating->parentWidget() ||
        floating->parentWidget() == wndpospanel)
        return;
    const QPointF a = ui->RViewPortBack->mapTo(ui->ScaleRoot, p);
    PosPanelDrag(float(a.x()), float(a.y()));
}

void TWNDMaquetador::DocShapeMouseMove(TObject *sender, Qt::KeyboardModifiers Shift, float x, float y)
{
    QWidget *floating = wndpospanel ? wndpospanel->LColor() : nullptr;
    if (!floating || !floating->parentWidget() || floating->parentWidget() == wndpospanel || !FDraggingPosPanel)
        return;
    // This event carries no buttons, so they are read from the application. The left button must
    // be the only one down, with no modifier key held.
    if (!(QGuiApplication::mouseButtons() == Qt::LeftButton && Shift == Qt::NoModifier))
        return;
    // The object's point on the scene, then on the form.
    auto *s = dynamic_cast<TDtpShape *>(sender);
    // An object may have no control, or one not on a scene, and then its point cannot be
    // converted.
    TBaseFMXDtp *c = s ? s->control() : nullptr;
    if (!c || !c->scene())
        return;
    const QPointF scene = c->mapToScene(QPointF(x, y));
    // mapFromScene answers in viewport coordinates, with zoom and scrolling taken into account.
    // That is why the next step starts from the viewport and not from the view, whose frame would
    // shift the point.
    const QPoint view = ui->IViewPortBack->mapFromScene(scene);
    const QPoint a = ui->IViewPortBack->viewport()->mapTo(ui->ScaleRoot, view);
    PosPanelDrag(float(a.x()), float(a.y()));
}

void TWNDMaquetador::RViewPortBackMouseUp(QPointF p)
{
    QWidget *floating = wndpospanel ? wndpospanel->LColor() : nullptr;
    if (!floating || !floating->parentWidget() || floating->parentWidget() == wndpospanel || !FDraggingPosPanel)
        return;
    PosPanelEndDrag();
}
