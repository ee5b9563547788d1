/*
 * Binds one clipart to a set of editing controls. setclipart points the panel at an object,
 * refreshes the preview, and shows or hides rows by what the model, the page and the object allow.
 * Button clicks then read the clipart through the weak FClipArt, return early when it is gone, and
 * run the edit inside guarded. Handlers that alter the picture redraw the preview afterwards, and
 * the shadow handlers keep their two buttons in step. The embedded position panel follows the same
 * clipart and is updated through its OnSizeChange callback.
 */
#include "uwndclipartprops.h"

#include "ui_uwndclipartprops.h"

#include "panelsupport.h"
#include "rounding.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "usession.h"

#include <QLabel>
#include <QTransform>

#include <optional>

TWNDClipArtprops::TWNDClipArtprops(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDClipArtprops>())
{
    // The controls must exist before FormCreate, which wires them through ui.
    ui->setupUi(this);
    FormCreate();
}

TWNDClipArtprops::~TWNDClipArtprops()
{
    // The position panel was created without a Qt parent, so it is freed here by hand.
    delete frmpos;
    // The content frame can be moved under another parent, and then Qt does not delete it together
    // with this form. m_root turns null by itself if that parent has already destroyed the frame.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void TWNDClipArtprops::FormCreate()
{
    lay = ui->LClipartProps;
    m_root = ui->LClipartProps;
    frmpos = new TWNDPosPanel;
    frmpos->LColor()->setParent(ui->ExpPos);
    frmpos->LColor()->move(0, 0);
    // Changing a widget's parent hides it, so it has to be shown again.
    frmpos->LColor()->show();
    ui->BRotateL->OnClick = [this](TObject *) { BRotateLClick(); };
    ui->BRotateR->OnClick = [this](TObject *) { BRotateRClick(); };
    ui->BFlip->OnClick = [this](TObject *) { BFlipClick(); };
    ui->BSendToBack->OnClick = [this](TObject *) { BSendToBackClick(); };
    ui->BBringtoFront->OnClick = [this](TObject *) { BBringtoFrontClick(); };
    ui->BShadow->OnClick = [this](TObject *) { BShadowClick(); };
    ui->BShadowDel->OnClick = [this](TObject *) { BShadowDelClick(); };
    ui->BShowPospanel->OnClick = [this](TObject *) { BShowPospanelClick(); };
    bindHint(ui->BRotateL, QStringLiteral("Girar el clipart a la izquierda"));
    bindHint(ui->BRotateR, QStringLiteral("Girar el clipart a la derecha"));
    bindHint(ui->BFlip, QStringLiteral("Espejo"));
    bindHint(ui->BSendToBack, QStringLiteral("Mueve el clipart al fondo de la página"));
    bindHint(ui->BBringtoFront, QStringLiteral("Mueve el clipart seleccionado al frente de la página"));
    bindHint(ui->BShadow, QStringLiteral("Añadir o quitar la sombra"));
    RegisterReadyForm(this);
}

void TWNDClipArtprops::Init()
{
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LClipartProps);
}

QFrame *TWNDClipArtprops::LClipartProps() const
{
    return ui->LClipartProps;
}

QWidget *TWNDClipArtprops::control(const QString &name) const
{
    // The search starts at the content frame rather than at the form, so it still works after the
    // frame has been moved elsewhere. An unknown name gives null.
    return ui->LClipartProps->findChild<QWidget *>(name);
}

TBitmapSpeedButton *TWNDClipArtprops::button(const QString &name) const
{
    return ui->LClipartProps->findChild<TBitmapSpeedButton *>(name);
}

QLabel *TWNDClipArtprops::Ima() const
{
    return ui->Ima;
}

void TWNDClipArtprops::guarded(const QString &tag, const std::function<void()> &handler)
{
    runPanelHandler(tag, handler, FClipArt ? FClipArt->page() : nullptr);
}

void TWNDClipArtprops::setRowHeight(QWidget *row, int h)
{
    // Equal minimum and maximum pin the height against the layout; a height of 0 also hides the
    // row.
    row->setMinimumHeight(h);
    row->setMaximumHeight(h);
    row->setVisible(h > 0);
}

void TWNDClipArtprops::setclipart(TDtpClipArt *s)
{
    // Unhook the previous clipart first, or its size changes would go on moving the position
    // panel, which now belongs to the new one.
    if (FClipArt)
        FClipArt->OnSizeChange = nullptr;
    FClipArt = s;
    frmpos->setshape(s);
    // Null stops here, because everything below dereferences the clipart.
    if (!s)
        return;
    doc = s->document();
    // 1.
    ShowPreview();
    // 2.
    const TBaseshape *model = s->xmldata();
    setRowHeight(ui->LShadow, model->fnoshadowmodif ? 0 : 64);
    const bool shadow = s->FindDtpEffect<TOmbraEffect>() != nullptr;
    // Exactly one of the two shadow buttons is enabled, depending on whether the effect is
    // present.
    ui->BShadow->SetEnabled(!shadow);
    ui->BShadowDel->SetEnabled(shadow);
    // 3.
    TDtpPage *page = s->page();
    const bool modifiable = page && page->Modificable();
    const bool movable = page && page->AcceptNewObjects() && model->editable && modifiable &&
                         (s->AllowMovement() & am_move);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *label : {static_cast<QWidget *>(ui->LPos), static_cast<QWidget *>(ui->LRotation1),
                           static_cast<QWidget *>(ui->Lbringtofront)})
        setRowHeight(label, movable ? 22 : 0);
    for (QWidget *row : {ui->Lpos2, ui->LRotation2, ui->Lbringtofront2})
        setRowHeight(row, movable ? 37 : 0);
    // 4.
    ui->LEdit->setVisible(model->editable && modifiable && !s->getxmlData()->FOnlyModifIma);
    // 5.
    // The object may outlive this panel (a pinned panel goes with its page).
    s->OnSizeChange = [pos = QPointer<TWNDPosPanel>(frmpos)](TDtpShape *o) {
        if (pos)
            pos->SetPos(o);
    };
    // Comes last, once the rows have their final heights.
    if (FOnContainerSizeChange)
        FOnContainerSizeChange(ui->LClipartProps);
}

void TWNDClipArtprops::ShowPreview()
{
    if (!FClipArt)
        return;
    QImage bm = FClipArt->GetBitmap();
    if (bm.isNull() || bm.width() < 1 || bm.height() < 1) {
        ui->Ima->clear();
        return;
    }
    // The turn precedes the fit below because a quarter turn swaps the bitmap's width and height.
    const int angle = FClipArt->crop().angle;
    if (angle % 360 != 0)
        bm = bm.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    QWidget *pare = ui->PImaPare;
    // Fit to the width first, then to the height if that overflows. In a pane 230 by 150, a 400 by
    // 600 picture starts as 200 by 300, is too tall, and ends as 100 by 150.
    int w = pare->width() - 30;
    int h = roundHalfEvenInt(double(bm.height()) * w / bm.width());
    if (h > pare->height()) {
        h = pare->height();
        w = roundHalfEvenInt(double(bm.width()) * h / bm.height());
    }
    ui->RIma->setGeometry((pare->width() - w - 15) / 2, (pare->height() - h) / 2, w, h);
    ui->Ima->setGeometry(0, 0, w, h);
    ui->Ima->setPixmap(QPixmap::fromImage(bm));
}

void TWNDClipArtprops::rotateBy(int degrees)
{
    if (!FClipArt)
        return;
    guarded(QStringLiteral("clipartprops.rotate"), [&] {
        // The picture and its box turn as one step of the customer's.
        std::optional<TPageChangeScope> change;
        // Opened before the first setter and confirmed after the last, so that crop and bounds
        // fall in the same change; without a page there is no scope.
        if (TDtpPage *page = FClipArt->page())
            change.emplace(page);
        Tbasecrop c;
        c.assign(FClipArt->crop());
        // Keeps the angle within 0 to 270 for quarter turns: left from 0 gives -90 and so 270,
        // right from 270 gives 360 and so 0.
        c.angle = degrees < 0 ? (c.angle - 90 < 0 ? c.angle - 90 + 360 : c.angle - 90) : (c.angle + 90) % 360;
        FClipArt->setCrop(c);
        // The box turns about its centre.
        const float l = FClipArt->DocLeft();
        const float t = FClipArt->DocTop();
        const float w = FClipArt->DocWidth();
        const float h = FClipArt->DocHeight();
        // Width and height swap, and the corner shifts by half their difference. A box at 10, 20
        // sized 100 by 60 moves to 30, 0 sized 60 by 100, with its centre still at 60, 50.
        FClipArt->setdocbounds(l + (w - h) / 2, t + (h - w) / 2, h, w, FClipArt->DocAngle(), true);
        FClipArt->Rerender();
        if (change)
            change->confirm();
        ShowPreview();
    });
}

void TWNDClipArtprops::BRotateLClick()
{
    rotateBy(-90);
}

void TWNDClipArtprops::BRotateRClick()
{
    rotateBy(90);
}

void TWNDClipArtprops::BFlipClick()
{
    if (!FClipArt)
        return;
    guarded(QStringLiteral("clipartprops.flip"), [&] {
        Tbasecrop c;
        c.assign(FClipArt->crop());
        c.flip = !c.flip;
        FClipArt->setCrop(c);
        FClipArt->Rerender();
        ShowPreview();
    });
}

void TWNDClipArtprops::BBringtoFrontClick()
{
    // The condition covers both pointers, since doc stays null until a first clipart is set.
    TDtpPage *p = FClipArt && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("clipartprops.tofront"), [&] {
        p->MoveShapeToFront(FClipArt);
        p->refresh();
    });
}

void TWNDClipArtprops::BSendToBackClick()
{
    TDtpPage *p = FClipArt && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("clipartprops.toback"), [&] {
        p->MoveShapeToBack(FClipArt);
        p->refresh();
    });
}

void TWNDClipArtprops::BShadowClick()
{
    if (!FClipArt)
        return;
    guarded(QStringLiteral("clipartprops.shadowadd"), [&] {
        // Checked again here so that a repeated call does not add a second shadow.
        if (!FClipArt->FindDtpEffect<TOmbraEffect>())
            FClipArt->AddDtpEffect<TOmbraEffect>();
        ui->BShadow->SetEnabled(false);
        ui->BShadowDel->SetEnabled(true);
    });
}

void TWNDClipArtprops::BShadowDelClick()
{
    if (!FClipArt)
        return;
    guarded(QStringLiteral("clipartprops.shadowdel"), [&] {
        if (FClipArt->FindDtpEffect<TOmbraEffect>())
            FClipArt->RemoveDtpEffect(effectClass<TOmbraEffect>());
        ui->BShadowDel->SetEnabled(false);
        ui->BShadow->SetEnabled(true);
    });
}

void TWNDClipArtprops::BShowPospanelClick()
{
    if (FOnNeedShowPosition)
        FOnNeedShowPosition(this);
}
