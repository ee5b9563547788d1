/*
 * Edits the image or background bound by setima: crop, rotation, fill, border, shadow and frame,
 * and copies some of these to a page or the whole project. setima decides from the image and its
 * page which rows show and which buttons work, then draws the preview. The crop is stored as
 * fractions of the picture while the rectangle over the preview is in pixels; setcropvalues and
 * selCrop convert between them. Typed border widths live in an undo bracket from entering the box
 * to leaving it, and quick colour picks share the TUpdateIma timer.
 */
#include "uwndimaprops.h"

#include "ui_uwndimaprops.h"

#include "exceptions.h"
#include "numberbox.h"
#include "panelsupport.h"
#include "picturesource.h"
#include "rounding.h"
#include "safepath.h"
#include "ubaseimage.h"
#include "ubitmapspeedbutton.h"
#include "ucrop.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uhistogramvalues.h"
#include "upospanel.h"
#include "uselection.h"
#include "usession.h"
#include "uwndscreencontroller.h"
#include "xmldom.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A colour counts as white whatever its alpha.
bool isWhite(quint32 c)
{
    // 0xFFFFFFFF and 0x80FFFFFF both pass; 0xFFFFFFFE does not.
    return (c & 0x00FFFFFFu) == 0x00FFFFFFu;
}

QString copyConfirmText()
{
    return panelTranslate(QStringLiteral("Esta acción no se puede deshacer. ¿Quieres continuar?"));
}

} // namespace

TWNDImaprops::TWNDImaprops(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDImaprops>())
{
    ui->setupUi(this);
    FormCreate();
}

TWNDImaprops::~TWNDImaprops()
{
    FormDestroy();
}

void TWNDImaprops::FormCreate()
{
    lay = ui->LImaProps;
    // A weak pointer, because the root may be docked in another window that deletes it first;
    // FormDestroy then finds null.
    m_root = ui->LImaProps;
    fcurrentback = std::make_unique<XmlDocument>();
    frmpos = new TWNDPosPanel;
    auto *expLayout = new QVBoxLayout(ui->ExpPos);
    expLayout->setContentsMargins(0, 0, 0, 0);
    expLayout->addWidget(frmpos->LColor());
    TUpdateIma = new QTimer(this);
    // The timer redraws nothing. It marks how long a colour pick can still join the undo step
    // before it.
    TUpdateIma->setInterval(1000);
    connect(TUpdateIma, &QTimer::timeout, this, &TWNDImaprops::TUpdateImaTimer);
    ui->Sel->GripSize = 3;
    ui->Sel->ShowHandles = true;
    ui->Sel->HideSelection = false;
    ui->Sel->Proportional = false;
    ui->TBFiletSize->SetRange(0, 9);
    ui->TBFiletSize->SetDecimalDigits(0);
    ui->TBFiletSize->SetValue(1);
    // The sections that setima places stay out of the crop column until then.
    ui->LUserIma->hide();
    ui->LImaExtended->hide();
    ui->BBackMultiApply->hide();
    connectControls();
    bindHints();
    ui->PImaPare->installEventFilter(this);
    if (!TSession::InstanceIsNull())
        for (QObject *c : std::initializer_list<QObject *>{ui->TBFiletSize})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    RegisterReadyForm(this);
}

bool TWNDImaprops::eventFilter(QObject *o, QEvent *e)
{
    // The preview is fitted to the width of PImaPare, so a resize has to compute it again. The
    // event is still passed on to the base class.
    if (o == ui->PImaPare && e->type() == QEvent::Resize && FIma)
        guarded(QStringLiteral("imaprops.preview"), [this] { InitSel(); });
    return TToolForm::eventFilter(o, e);
}

void TWNDImaprops::FormDestroy()
{
    // The timer is stopped first, then the position panel goes while the root that holds its
    // widget still exists, and the root comes last.
    TUpdateIma->stop();
    // The handlers left on the image hold this panel weakly.
    delete frmpos;
    frmpos = nullptr;
    // A root docked elsewhere goes with the panel, unless its window took
    // it along already.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void TWNDImaprops::connectControls()
{
    ui->Sel->OnChange = [this](TObject *) { SelChange(); };
    ui->Sel->OnTrack = [this](TObject *) { SelTrack(); };
    // Takes a member function without arguments, so handlers wired through it find the image in
    // FIma.
    const auto on = [this](TBitmapSpeedButton *b, void (TWNDImaprops::*handler)()) {
        b->OnClick = [this, handler](TObject *) { (this->*handler)(); };
    };
    on(ui->BZoomIn, &TWNDImaprops::BZoomInClick);
    on(ui->BZoomOut, &TWNDImaprops::BZoomOutClick);
    on(ui->BCrop2All, &TWNDImaprops::BCrop2AllClick);
    on(ui->BCrop2Casella, &TWNDImaprops::BCrop2CasellaClick);
    on(ui->CBAutoCrop, &TWNDImaprops::CBAutoCropClick);
    on(ui->BRotateL, &TWNDImaprops::BRotateLClick);
    on(ui->BRotateR, &TWNDImaprops::BRotateRClick);
    on(ui->BFlip, &TWNDImaprops::BFlipClick);
    on(ui->BBringtoFront, &TWNDImaprops::BBringtoFrontClick);
    on(ui->BSendToBack, &TWNDImaprops::BSendToBackClick);
    on(ui->BImaClear, &TWNDImaprops::BImaClearClick);
    on(ui->BBackColor, &TWNDImaprops::BBackColorClick);
    on(ui->BQuitMaskFrame, &TWNDImaprops::BQuitMaskFrameClick);
    on(ui->BShadowAdd, &TWNDImaprops::BShadowAddClick);
    on(ui->BShadowDel, &TWNDImaprops::BShadowDelClick);
    on(ui->BFiletActive, &TWNDImaprops::BFiletActiveClick);
    on(ui->BFiletDeactive, &TWNDImaprops::BFiletDeactiveClick);
    on(ui->BDecFilet, &TWNDImaprops::BDecFiletClick);
    on(ui->BAddfilet, &TWNDImaprops::BAddfiletClick);
    on(ui->BFilet, &TWNDImaprops::BFiletClick);
    // The event is passed as a pointer to the member and read at the click, so the owner may set
    // or replace it after this wiring.
    const auto fire = [this](TBitmapSpeedButton *b, TNotifyEvent TWNDImaprops::*event) {
        b->OnClick = [this, event](TObject *) {
            if (this->*event)
                (this->*event)(this);
        };
    };
    fire(ui->BEditar, &TWNDImaprops::FOnShowRedEyeEditor);
    fire(ui->BGPS, &TWNDImaprops::FOnShowGPSEditor);
    fire(ui->BShowFrames, &TWNDImaprops::FOnShowFramesRequest);
    fire(ui->BShowMasks, &TWNDImaprops::FOnShowMasksRequest);
    fire(ui->BShowPospanel, &TWNDImaprops::FOnNeedShowPosition);
    // Page copies run at once and can be undone, unlike the project copies below, which ask first.
    const auto page = [this](TBitmapSpeedButton *b, CopyKind kind) {
        b->OnClick = [this, kind](TObject *) {
            if (FIma && FIma->page())
                guarded(QStringLiteral("imaprops.applytopage"), [&] { ApplyToPage(FIma->page(), kind); });
        };
    };
    const auto project = [this](TBitmapSpeedButton *b, CopyKind kind) {
        b->OnClick = [this, kind](TObject *) { RequestProjectCopy(kind); };
    };
    page(ui->BShadowMultiApply, CopyKind::shadow);
    page(ui->BFiletMultiApply, CopyKind::filet);
    page(ui->BFrameMaskMultiApply, CopyKind::framemask);
    page(ui->BBackMultiApply, CopyKind::background);
    project(ui->BShadowMultiApply2, CopyKind::shadow);
    project(ui->BFiletMultiApply2, CopyKind::filet);
    project(ui->BFrameMaskMultiApply2, CopyKind::framemask);
    project(ui->BBackMultiApply2, CopyKind::background);
    NumberBox *box = ui->TBFiletSize;
    box->OnEnter = [this](TObject *b) { EnterImaBox(static_cast<NumberBox *>(b)); };
    box->OnExit = [this](TObject *b) { ExitImaBox(static_cast<NumberBox *>(b)); };
    box->OnKeyUp = [this](TObject *b, quint16 &Key, QChar &, Qt::KeyboardModifiers) {
        KeyUpImaBox(Key, static_cast<NumberBox *>(b));
    };
}

void TWNDImaprops::bindHints()
{
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->BEditar, "Editar la imagen"},
        {ui->BImaClear, "Limpiar la imagen"},
        {ui->BBackColor, "Modificar el color del fondo"},
        {ui->BShowPospanel, "Muestra los parámetros de posición"},
        {ui->BShowFrames, "Mostrar los marcos"},
        {ui->BQuitMaskFrame, "Eliminar el marco o la máscara"},
        {ui->BShowMasks, "Mostrar las máscaras"},
        {ui->BShadowAdd, "Añadir sombra"},
        {ui->BShadowDel, "Quitar la sombra"},
        {ui->BFiletActive, "Activar el filete"},
        {ui->BFiletDeactive, "Eliminar el filete"},
        {ui->BFilet, "Modificar el color del filete"},
        {ui->BDecFilet, "Reducir el grosor del perfil"},
        {ui->BAddfilet, "Aumentar el grosor del perfil"},
        {ui->BZoomIn, "Ampliar el zoom"},
        {ui->BZoomOut, "Reducir el zoom"},
        {ui->BRotateL, "Girar la imagen a la izquierda"},
        {ui->BRotateR, "Girar la imagen a la derecha"},
        {ui->BFlip, "Espejo"},
        {ui->BSendToBack, "Mueve la imagen al fondo de la página"},
        {ui->BBringtoFront, "Mueve la imagen seleccionada al frente de la página"},
        {ui->BCrop2All, "Ajustar caja a foto"},
        {ui->BCrop2Casella, "Ajustar foto a caja"},
        {ui->CBAutoCrop, "Automodificar encuadre para llenar la casilla"},
    };
    for (const auto &[b, text] : hints)
        bindHint(b, QString::fromUtf8(text));
}

void TWNDImaprops::Init()
{
    // The three sections are translated one by one because LUserIma and LImaExtended may be
    // parented outside LImaProps at the time.
    if (TSession::InstanceIsNull())
        return;
    for (QObject *o : std::initializer_list<QObject *>{ui->LImaProps, ui->LUserIma, ui->LImaExtended})
        TSession::instance()->TranslateFMXObject(o);
}

// ------------------------------------------------------------------ controls

QFrame *TWNDImaprops::LImaProps() const
{
    return ui->LImaProps;
}

QWidget *TWNDImaprops::control(const QString &name) const
{
    if (objectName() == name)
        return const_cast<TWNDImaprops *>(this);
    // A section that placeSection has taken out hangs on this form instead of LImaProps, so one
    // search from LImaProps would miss its controls. The form itself comes last, and an unknown
    // name gives null.
    for (QWidget *root : std::initializer_list<QWidget *>{ui->LImaProps, ui->LUserIma, ui->LImaExtended,
                                                         const_cast<TWNDImaprops *>(this)}) {
        if (root->objectName() == name)
            return root;
        if (auto *w = root->findChild<QWidget *>(name))
            return w;
    }
    return nullptr;
}

TBitmapSpeedButton *TWNDImaprops::button(const QString &name) const
{
    return qobject_cast<TBitmapSpeedButton *>(control(name));
}

TSelection *TWNDImaprops::Sel() const
{
    return ui->Sel;
}

QLabel *TWNDImaprops::Ima() const
{
    return ui->Ima;
}

NumberBox *TWNDImaprops::TBFiletSize() const
{
    return ui->TBFiletSize;
}

bool TWNDImaprops::isBackground() const
{
    return dynamic_cast<TDtpBackGround *>(FIma.get()) != nullptr;
}

// ------------------------------------------------------------------ binding

void TWNDImaprops::placeSection(QWidget *section, QWidget *neighbour, bool after, bool place)
{
    // The layout of LCrop has to be a QVBoxLayout, since the cast is not checked. An index of -1
    // means that the section is not in the column now.
    auto *col = static_cast<QVBoxLayout *>(ui->LCrop->layout());
    const int at = col->indexOf(section);
    if (!place) {
        if (at >= 0) {
            col->removeWidget(section);
            section->hide();
            // Handing the section to the form keeps it alive and lets control() still find it.
            section->setParent(this);
        }
        return;
    }
    // A section already in the column keeps its position, so binding image after image does not
    // shuffle or duplicate rows.
    if (at >= 0)
        return;
    const int n = col->indexOf(neighbour);
    // With the neighbour at index 3 the section goes to 4 when after is true and to 3 when it is
    // false. Without a neighbour it goes in before the column's last item.
    col->insertWidget(n < 0 ? col->count() - 1 : (after ? n + 1 : n), section);
    section->show();
}

void TWNDImaprops::setRowHeight(QWidget *row, int h)
{
    // Fixing the height sets minimum and maximum together, and layoutHeights adds up the maximums.
    // A row given 0 is folded away and takes no space in the sum.
    row->setFixedHeight(h);
}

void TWNDImaprops::attachImageEvents(TDtpImage *s)
{
    // The image can outlive this panel, so the handlers hold a QPointer and do nothing once it is
    // null. setima removes them from the old image before it binds the next.
    s->OnSizeChange = [p = QPointer(this)](TDtpShape *shape) {
        if (!p)
            return;
        p->setcropvalues(shape);
        p->frmpos->SetPos(shape);
    };
    s->OnMouseEncuadra = [p = QPointer(this)](TObject *) {
        if (p)
            p->setcropvalues(p->FIma);
    };
}

void TWNDImaprops::setima(TDtpImage *s)
{
    // 1.
    if (FIma) {
        // The old image must stop reporting first; otherwise a later change of its size would move
        // the rectangle and the position values of the newly bound one.
        FIma->OnSizeChange = nullptr;
        FIma->OnMouseEncuadra = nullptr;
        // A width typed but not confirmed goes to the image it was typed
        // for, also when another image takes its place while the box
        // keeps the focus.
        if (FCurrentSB)
            ExitImaBox(FCurrentSB);
    }
    // 2.
    FIma = s;
    // The position panel is told about null as well, so it does not keep working on the old image.
    frmpos->setshape(s);
    TUpdateIma->stop();
    // With nothing bound the controls keep their last look; the handlers test FIma before they use
    // it.
    if (!s)
        return;
    // 3.
    const bool background = dynamic_cast<TDtpBackGround *>(s) != nullptr;
    const bool restricted = s->getxmlData()->FOnlyModifIma;
    const bool userphoto = s->imainfo()->origin == ro_user;
    TDtpPage *page = s->page();
    // An image without a page does not count as nonew and keeps its crop rows, but it is not
    // movable below.
    const bool nonew = page && !page->AcceptNewObjects();
    // 4.
    placeSection(ui->LCloneBack, ui->LayColor, true, background && !(page && page->istapa()) && !restricted);
    placeSection(ui->LUserIma, ui->LayColor2, false, userphoto && !restricted);
    // The effects section is left out for backgrounds, for restricted shapes and where the model
    // forbids changing frames.
    placeSection(ui->LImaExtended, ui->LayColor, true, !s->getxmlData()->fnomodifframes && !background && !restricted);
    // 5.
    ui->BFrameMaskMultiApply->SetEnabled(!background);
    ui->BFrameMaskMultiApply2->SetEnabled(!background);
    // 6.
    const bool T = !(background && !userphoto);
    // T is false just for a background that holds no user photo. Crop, zoom, rotate and flip are
    // then switched off together with the rectangle.
    for (TBitmapSpeedButton *b : {ui->BCrop2All, ui->BCrop2Casella, ui->BZoomIn, ui->BZoomOut, ui->BRotateL,
                                  ui->BRotateR, ui->BFlip})
        b->SetEnabled(T);
    ui->Sel->setVisible(T);
    // 7.
    setRowHeight(ui->LayCrop2, nonew ? 0 : 22);
    setRowHeight(ui->LayCrop, nonew ? 0 : 37);
    // Moving needs the agreement of the page, the model and the shape. One refusal folds the
    // position, rotation and stacking rows together.
    const bool movable = page && page->AcceptNewObjects() && s->xmldata()->editable && page->Modificable() &&
                         s->AllowMovement().testFlag(am_move) && !restricted;
    for (QWidget *w : {static_cast<QWidget *>(ui->Lpos), static_cast<QWidget *>(ui->LRotation1),
                       static_cast<QWidget *>(ui->Lbringtofront)})
        setRowHeight(w, movable ? 22 : 0);
    for (QWidget *w : {ui->Lpos2, ui->LayRotate, ui->Lbringtofront2})
        setRowHeight(w, movable ? 37 : 0);
    // The section's height follows the folded rows: 263 for a movable shape, 59 less (22 + 37, one
    // pair of rows) when it cannot move, and another 59 less, 145, on a page that takes no new
    // objects.
    setRowHeight(ui->LUserIma, movable ? (nonew ? 204 : 263) : (nonew ? 145 : 204));
    setRowHeight(ui->LShadow, s->xmldata()->fnoshadowmodif ? 0 : 105);
    setRowHeight(ui->LFilet, s->xmldata()->fnofiletemodif ? 0 : 147);
    setRowHeight(ui->LayColor, restricted ? 0 : 37);
    setRowHeight(ui->LayColor2, restricted ? 0 : 22);
    // 8.
    ui->BBringtoFront->SetEnabled(!background);
    ui->BSendToBack->SetEnabled(ui->BBringtoFront->Enabled());
    ui->CBAutoCrop->SetIsPressed(s->autocrop());
    ui->CBAutoCrop->SetEnabled(true);
    ui->CBAutoCrop->setVisible(T && !s->CropFixedAspectRatio());
    ui->BQuitMaskFrame->SetEnabled(s->FindDtpEffect<TMaskEffect>() || s->FindDtpEffect<TFrameEffect>());
    // 9.
    ui->BFiletMultiApply->SetEnabled(!background);
    ui->BFiletMultiApply2->SetEnabled(!background);
    ShowFiletState();
    // 10.
    doc = page ? page->parent : nullptr;
    // 11.
    if (background) {
        _backcolor = s->color();
        for (TBitmapSpeedButton *b : {ui->BShadowAdd, ui->BShadowDel, ui->BShadowMultiApply, ui->BShadowMultiApply2})
            b->SetEnabled(false);
    } else {
        // One shadow at most: adding is offered while there is none, and removing while there is
        // one.
        const bool shadow = s->FindDtpEffect<TOmbraEffect>() != nullptr;
        ui->BShadowAdd->SetEnabled(!shadow);
        ui->BShadowDel->SetEnabled(shadow);
        ui->BShadowMultiApply->SetEnabled(true);
        ui->BShadowMultiApply2->SetEnabled(true);
    }
    // 12.
    SetBImaclearEnabled();
    // 13.
    const bool picture = s->origin() != fo_none;
    // A plain background keeps its preview enabled even without a picture, since its fill is shown
    // there. isExactly leaves out classes derived from it.
    ui->PImaPare->setEnabled(picture || isExactly<TDtpBackGround>(s));
    // Remembered for BCrop2Casella below, which needs both a picture and a free crop ratio.
    m_cropRowOn = picture;
    for (QWidget *w : {ui->LayCrop, ui->LayZoom, ui->LayRotate})
        w->setEnabled(picture);
    ui->BEditar->SetEnabled(picture);
    ui->BBackColor->setVisible(background);
    // 14.
    setcropvalues(s);
    attachImageEvents(s);
    // InitSel gives the preview its size and then places the rectangle again, because the pixels
    // of the rectangle depend on that size.
    InitSel();
    // 15.
    ui->Sel->Proportional = s->CropFixedAspectRatio();
    ui->BCrop2Casella->SetEnabled(!s->CropFixedAspectRatio() && m_cropRowOn);
    // 16.
    layoutHeights();
}

void TWNDImaprops::layoutHeights()
{
    // The inner sum comes first because LImaExtended is itself a widget of the column added up
    // below. When LShadow is folded from 105 to 0, both sums shrink by 105.
    int extended = 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->Lframes), ui->LFrames2, ui->LFrames3, ui->LShadow, ui->LFilet})
        extended += w->maximumHeight();
    setRowHeight(ui->LImaExtended, extended);
    auto *col = static_cast<QVBoxLayout *>(ui->LCrop->layout());
    // Just the top margin and the widgets count; spacers have no widget and are skipped. Widgets
    // in this column need a bounded maximum height, since Qt's default maximum is huge and would
    // swamp the sum.
    int h = col->contentsMargins().top();
    for (int i = 0; i < col->count(); ++i)
        if (QWidget *w = col->itemAt(i)->widget())
            h += w->maximumHeight();
    ui->LCrop->setFixedHeight(h);
    ui->LImaProps->setFixedHeight(ui->LCrop->y() + h);
    col->activate();
}

void TWNDImaprops::ShowFiletState()
{
    if (!FIma)
        return;
    // No border shows as width 0 with the box and its buttons off. _color then keeps the last
    // border colour seen, which BFiletClick offers again.
    TFiletEffect *f = FIma->FindDtpEffect<TFiletEffect>();
    if (f) {
        _color = f->color();
        ui->TBFiletSize->SetValue(f->size());
    } else {
        ui->TBFiletSize->SetValue(0);
    }
    for (TBitmapSpeedButton *b : {ui->BFilet, ui->BFiletDeactive, ui->BDecFilet, ui->BAddfilet})
        b->SetEnabled(f != nullptr);
    ui->TBFiletSize->setEnabled(f != nullptr);
    ui->BFiletActive->SetEnabled(f == nullptr);
}

void TWNDImaprops::SetBImaclearEnabled()
{
    if (!FIma)
        return;
    // A picture can be cleared, and so can a fill that is not plain white. With direction -1 the
    // first colour alone decides; otherwise one non-white colour of the two is enough, so white to
    // red keeps the button on.
    bool on = FIma->origin() != fo_none;
    if (!on && FIma->imainfo()->origin == ro_color)
        on = FIma->colordir() == -1 ? !isWhite(FIma->color()) : !(isWhite(FIma->color()) && isWhite(FIma->color2()));
    ui->BImaClear->SetEnabled(on);
}

// ------------------------------------------------------------------ preview and rectangle

void TWNDImaprops::InitSel()
{
    if (!FIma)
        return;
    QImage bm;
    const Tbasecrop &c = FIma->crop();
    if (FIma->origin() == fo_none && FIma->imainfo()->origin == ro_color) {
        // A fill shows as the box does, at the size of the box in millimetres.
        Tbasecrop full;
        TValues v;
        // Without a document the fill is still drawn, at 60 dots per inch.
        const float dpi = doc ? doc->DocDpi() : 60.0f;
        TCrop().Apply(full, FIma->GetBitmapSource(), bm, FIma->DocWidth(), FIma->DocHeight(), nullptr, false, false,
                      false, false, dpi, v);
    } else {
        bm = FIma->GetBitmap();
    }
    if (!bm.isNull() && (c.angle != 0 || c.flip || c.flop)) {
        // mirrored takes the horizontal flag first, so flip swaps left and right and flop top and
        // bottom. Mirroring comes before turning; for a quarter turn the reverse order would give
        // a different picture.
        bm = bm.mirrored(c.flip, c.flop);
        if (c.angle != 0)
            bm = bm.transformed(QTransform().rotate(c.angle));
    }
    // Before the first layout PImaPare may have no width yet, so the panel's own width stands in.
    // The resize event then brings a second pass through eventFilter.
    const int PW = ui->PImaPare->width() > 0 ? ui->PImaPare->width() : ui->LImaProps->width();
    const int PH = ui->PImaPare->maximumHeight();
    // The picture is fitted to the width first and to the height if that is too tall. With PW 330
    // and PH 200, a 400 x 600 picture starts at 300 x 450 and ends at 133 x 200.
    int w = std::max(1, PW - 30);
    int h = w;
    if (!bm.isNull() && bm.width() > 0 && bm.height() > 0) {
        h = roundHalfEvenInt(double(bm.height()) * w / bm.width());
        if (h > PH) {
            h = PH;
            w = roundHalfEvenInt(double(bm.width()) * h / bm.height());
        }
    } else {
        h = std::min(h, PH);
    }
    // A very long, thin picture could round to 0 on one side; a preview of at least one pixel
    // keeps the scaling valid.
    w = std::max(w, 1);
    h = std::max(h, 1);
    ui->Ima->setGeometry((PW - w - 15) / 2, (PH - h) / 2, w, h);
    if (bm.isNull())
        ui->Ima->clear();
    else
        ui->Ima->setPixmap(QPixmap::fromImage(bm.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setcropvalues(FIma);
}

void TWNDImaprops::setcropvalues(TDtpShape *)
{
    if (!FIma)
        return;
    // The argument is ignored: the rectangle follows FIma, whichever shape the event names. A crop
    // x of 0.25 on a preview 200 wide places it at 50.
    const Tbasecrop &c = FIma->crop();
    const float W = float(ui->Ima->width()), H = float(ui->Ima->height());
    // The handler is taken off while the code moves the rectangle. Left on, the move could be
    // taken for a user's change and SelChange would write the crop back, which leads here again.
    const TNotifyEvent change = std::exchange(ui->Sel->OnChange, nullptr);
    ui->Sel->SetBounds(c.x * W, c.y * H, c.w * W, c.h * H);
    ui->Sel->OnChange = change;
}

TWNDImaprops::CropRect TWNDImaprops::selCrop() const
{
    // The reverse of setcropvalues, from pixels to fractions. A side of at least 1 avoids dividing
    // by zero before the preview has a size.
    const float W = std::max(1.0f, float(ui->Ima->width())), H = std::max(1.0f, float(ui->Ima->height()));
    CropRect r{ui->Sel->X() / W, ui->Sel->Y() / H, ui->Sel->Width() / W, ui->Sel->Height() / H};
    // A rectangle dragged past the preview crops what the picture holds.
    r.w = std::clamp(r.w, 0.001f, 1.0f);
    r.h = std::clamp(r.h, 0.001f, 1.0f);
    // Width and height are limited first because the room left for x and y depends on them. On a
    // preview 200 wide, X 150 and Width 100 give w 0.5 and x 0.75, which is pulled back to 0.5.
    r.x = std::clamp(r.x, 0.0f, 1.0f - r.w);
    r.y = std::clamp(r.y, 0.0f, 1.0f - r.h);
    return r;
}

void TWNDImaprops::SelChange()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.selchange"), [&] {
        const CropRect r = selCrop();
        Tbasecrop c;
        // The whole crop is copied and just the rectangle replaced, so angle and mirroring survive
        // a drag.
        c.assign(FIma->crop());
        c.x = r.x;
        c.y = r.y;
        c.w = r.w;
        c.h = r.h;
        TDtpPage *page = FIma->page();
        if (page && page->AcceptNewObjects() && ui->CBAutoCrop->IsPressed()) {
            float cw = 0, ch = 0;
            FIma->CalcCroppedDims(c.w, c.h, cw, ch);
            const float a1 = ch > 0 ? cw / ch : 1.0f;
            const float a2 = FIma->DocHeight() > 0 ? FIma->DocWidth() / FIma->DocHeight() : 1.0f;
            // Smaller ratio over larger gives at most 1, whichever side is wider. A crop of 1.5 in
            // a box of 1.4 gives 0.93 and switches automatic cropping off; in a box of 1.48 it
            // gives 0.99 and leaves it on.
            const float ratio = std::min(a1, a2) / std::max(a1, a2);
            if (ratio < 0.97f && !isBackground()) {
                // Released before setCrop below, so that the user's rectangle is not refitted to
                // the box.
                ui->CBAutoCrop->SetIsPressed(false);
                FIma->setAutocrop(false);
            }
        }
        FIma->setCrop(c);
        // The image may have refitted the crop to its box.
        setcropvalues(FIma);
    });
}

void TWNDImaprops::SelTrack()
{
    // Runs during the drag and has work just for a crop of fixed ratio. The height test also
    // guards the division below.
    if (!FIma || !FIma->CropFixedAspectRatio() || FIma->DocHeight() <= 0)
        return;
    const float A = FIma->DocWidth() / FIma->DocHeight();
    float x = ui->Sel->X(), y = ui->Sel->Y(), w = ui->Sel->Width();
    // Width leads and height follows. With A 1.5, width 150 and y 40 on a preview 120 high, the
    // height is 100 and would end at 140, so the rectangle slides up to y 20 and keeps its size.
    float h = w / A;
    const float IH = float(ui->Ima->height());
    if (y + h > IH) {
        if (y > 0 && IH - h > 0)
            y = IH - h;
        // When the height does not fit even from the top, y stays and the rectangle shrinks: width
        // 240 at y 10 wants 160 but gets 110, and the width becomes 165.
        h = IH - y;
        w = h * A;
    }
    const TNotifyEvent change = std::exchange(ui->Sel->OnChange, nullptr);
    ui->Sel->SetBounds(x, y, w, h);
    ui->Sel->OnChange = change;
}

void TWNDImaprops::BZoomInClick()
{
    // A smaller rectangle shows the picture larger. The top left corner stays put, so 200 x 100
    // becomes 180 x 90 from the same point.
    ui->Sel->SetBounds(ui->Sel->X(), ui->Sel->Y(), ui->Sel->Width() * 0.9f, ui->Sel->Height() * 0.9f);
    SelChange();
}

void TWNDImaprops::BZoomOutClick()
{
    const float IW = float(ui->Ima->width()), IH = float(ui->Ima->height());
    // Growth stops at the preview's edges, and the corner moves back when the far side would stick
    // out. One step in and one out is no exact return: 100 becomes 90 and then 99.
    const float w = std::min(ui->Sel->Width() * 1.1f, IW), h = std::min(ui->Sel->Height() * 1.1f, IH);
    float x = ui->Sel->X(), y = ui->Sel->Y();
    if (x + w > IW)
        x = IW - w;
    if (y + h > IH)
        y = IH - h;
    ui->Sel->SetBounds(x, y, w, h);
    SelChange();
}

void TWNDImaprops::fitCentred(float k)
{
    const float IW = float(ui->Ima->width()), IH = float(ui->Ima->height());
    // k is height over width. Written this way, the test turns away NaN as well as zero and
    // negative values.
    if (!(k > 0))
        return;
    float w, h;
    // Starts from the longer side of the preview and falls back to the other if the result sticks
    // out. With 300 x 200 and k 1, the width 300 asks for a height of 300, so it ends as 200 x 200
    // at (50, 0).
    if (IW < IH) {
        h = IH;
        w = h / k;
        if (w > IW) {
            w = IW;
            h = w * k;
        }
    } else {
        w = IW;
        h = w * k;
        if (h > IH) {
            h = IH;
            w = h / k;
        }
    }
    ui->Sel->SetBounds((IW - w) / 2, (IH - h) / 2, w, h);
}

void TWNDImaprops::BCrop2AllClick()
{
    if (!FIma)
        return;
    // A free crop takes the whole preview. A fixed one keeps the current rectangle's proportions
    // and becomes as large as they allow, centred.
    if (!FIma->CropFixedAspectRatio())
        ui->Sel->SetBounds(0, 0, float(ui->Ima->width()), float(ui->Ima->height()));
    else if (ui->Sel->Width() > 0)
        fitCentred(ui->Sel->Height() / ui->Sel->Width());
    SelChange();
}

void TWNDImaprops::BCrop2CasellaClick()
{
    // A box without width has no usable shape, and the test also keeps the division below from
    // zero.
    if (!FIma || FIma->DocWidth() <= 0)
        return;
    // The rectangle takes the box's shape: its height over its width.
    fitCentred(FIma->DocHeight() / FIma->DocWidth());
    SelChange();
}

void TWNDImaprops::CBAutoCropClick()
{
    if (!FIma)
        return;
    // Switching this on may change the crop, so the rectangle is read again from the image.
    FIma->setAutocrop(ui->CBAutoCrop->IsPressed());
    setcropvalues(FIma);
}

void TWNDImaprops::rotateBy(int degrees)
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.rotate"), [&] {
        const CropRect r = selCrop();
        Tbasecrop c;
        c.assign(FIma->crop());
        c.x = r.x;
        c.y = r.y;
        c.w = r.w;
        c.h = r.h;
        // The double remainder keeps the angle from 0 to 359, since % in C++ keeps the sign: 0 -
        // 90 gives -90, then 270, and 270 + 90 gives 0.
        c.angle = ((c.angle + degrees) % 360 + 360) % 360;
        FIma->setCrop(c);
        FIma->Rerender();
        // A quarter turn swaps the sides of the preview, so it is fitted anew and not just
        // redrawn.
        InitSel();
    });
}

void TWNDImaprops::BRotateLClick()
{
    rotateBy(-90);
}

void TWNDImaprops::BRotateRClick()
{
    rotateBy(90);
}

void TWNDImaprops::BFlipClick()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.flip"), [&] {
        Tbasecrop c;
        c.assign(FIma->crop());
        // Toggles the mirroring alone; the rest of the crop stays as the image has it, without
        // reading the rectangle.
        c.flip = !c.flip;
        FIma->setCrop(c);
        FIma->Rerender();
        InitSel();
    });
}

// ------------------------------------------------------------------ order and clearing

void TWNDImaprops::BBringtoFrontClick()
{
    // The order changes on the document's current page, so the bound image is expected to be on
    // the page being shown. The same holds for BSendToBackClick.
    TDtpPage *p = FIma && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("imaprops.tofront"), [&] {
        p->MoveShapeToFront(FIma);
        p->refresh();
    });
}

void TWNDImaprops::BSendToBackClick()
{
    TDtpPage *p = FIma && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("imaprops.toback"), [&] {
        p->MoveShapeToBack(FIma);
        p->refresh();
    });
}

void TWNDImaprops::BImaClearClick()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.clear"), [&] {
        FIma->clear();
        FIma->Rerender();
        // Asked again after the clearing, because what clear leaves behind decides whether the
        // button stays on.
        SetBImaclearEnabled();
        ui->BEditar->SetEnabled(false);
        InitSel();
    });
}

// ------------------------------------------------------------------ fill colour

void TWNDImaprops::BBackColorClick()
{
    if (!FIma)
        return;
    // What cancelling needs is saved before the palette opens, since the first pick already
    // changes the image: the fill values, a mark in the page's history and the whole model as XML,
    // with the picture that a fill may replace.
    FInitialColor1 = FIma->color();
    FInitialColor2 = FIma->color2();
    FInitialdir = FIma->colordir();
    m_colourMark = FIma->page() ? FIma->page()->historyMark() : PageHistoryMark();
    fcurrentback = std::make_unique<XmlDocument>();
    XmlNode root = fcurrentback->createDocumentElement("xml");
    FIma->xmldata()->savetonode(root, nullptr, TSession::InstanceIsNull() ? QString() : TSession::instance()->userid);
    if (!FOnNeedShowColorPalette)
        return;
    // Transparency is not offered: the first argument is false and the alpha callback is null. The
    // box handlers go along so that a number box in that window can use this panel's undo bracket.
    FOnNeedShowColorPalette(
        false, [this](quint32 v) { FillColorChange(v); }, nullptr, [this](NumberBox *b) { EnterImaBox(b); },
        [this](NumberBox *b) { ExitImaBox(b); }, [this](quint16 &k, NumberBox *b) { KeyUpImaBox(k, b); },
        [this](NumberBox *b, float x, bool confirm) { ApplyBoxValue(b, x, confirm); },
        [this](NumberBox *b, float d) { StepImaBox(b, d); }, FIma->color(), 0,
        [this](TObject *s) { FillColorAccepted(s); }, [this](TObject *s) { FillColorCanceled(s); }, false);
}

void TWNDImaprops::FillColorChange(quint32 v)
{
    if (!FIma)
        return;
    _backcolor = v;
    guarded(QStringLiteral("imaprops.fillcolor"), [&] {
        // A burst of picks within the timer's interval is one undo step.
        m_editRun.edit(
            FIma->page(), TUpdateIma, [&] { FIma->Setcolor(v); }, [&] { FIma->setcolor_noevents_call(v); });
        // The preview shows the fill itself, so it is rebuilt after a pick.
        InitSel();
    });
}

void TWNDImaprops::TUpdateImaTimer()
{
    TUpdateIma->stop();
}

void TWNDImaprops::FillColorAccepted(TObject *)
{
    // The picks are on the image already, so accepting just brings the buttons in line with an
    // image that now holds a fill.
    ui->BEditar->SetEnabled(false);
    SetBImaclearEnabled();
}

void TWNDImaprops::FillColorCanceled(TObject *)
{
    if (!FIma)
        return;
    // The image is held in a local so that the whole restore works on the same one.
    TDtpImage *ima = FIma;
    guarded(QStringLiteral("imaprops.fillcancel"), [&] {
        ima->Setcolor(FInitialColor1);
        ima->Setcolor2(FInitialColor2);
        ima->Setcolordir(FInitialdir);
        // Without a saved model the three colour values above are what comes back, and the picture
        // part is skipped.
        const XmlNode root = fcurrentback ? fcurrentback->documentElement() : XmlNode();
        if (!root.isNull()) {
            // The model is created by the class name of the image's current data, then filled from
            // the saved XML and handed over to the image, which owns it from there on.
            std::unique_ptr<TBaseshape> model = TBaseshape::CreateFromString(ima->xmldata()->ClassName());
            model->loadfromnode(root, nullptr, nullptr, QString());
            try {
                ima->Initfromxmldata(std::move(model), true, true, QString());
            } catch (const EInitEffect &e) {
                // The picture is back; an effect that could not be built
                // keeps its model and is logged.
                panelLog(QStringLiteral("imaprops.fillcancel:") + e.details().join(QLatin1Char(';')), true);
            }
            // The photo the fill had replaced uploads again unless its job
            // is still queued.
            TSession *session = TSession::InstanceIsNull() ? nullptr : TSession::instance();
            // Uploads need a session, and just user photos go up. The image's id serves as sender,
            // so a job still queued for it is found and not added twice.
            if (session && ima->isuserimage() && !session->FindResourceBySenderId(ima->id())) {
                const QString path = projectPicture(QStringLiteral("imaprops.fillcancel"), ima->filename());
                // An empty path means that projectPicture refused the name; the image keeps its
                // restored model and no upload is started.
                if (!path.isEmpty())
                    session->AddLocalResource(nullptr, path, false, true, true, TNotifyEvent(), QString(),
                                              ima->imainfo(), ima->id());
            }
        }
        ima->Rerender();
        ima->highres(false);
        // What the window put back ends the burst of picks: a page as it
        // was when the window opened keeps no step of it.
        TUpdateIma->stop();
        if (ima->page())
            ima->page()->backToMark(m_colourMark);
        InitSel();
        SetBImaclearEnabled();
    });
}

void TWNDImaprops::FiletColorCanceled(TObject *)
{
    // The window has put the border's colour back, after a burst of picks
    // without a step: the burst ends, and a page as it was when the window
    // opened keeps no step of it.
    TUpdateIma->stop();
    if (FIma && FIma->page())
        guarded(QStringLiteral("imaprops.filetcancel"), [&] { FIma->page()->backToMark(m_colourMark); });
}

// ------------------------------------------------------------------ frames, masks, shadow

void TWNDImaprops::BQuitMaskFrameClick()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.quitmaskframe"), [&] {
        FIma->TreuMarciMascara();
        ui->BQuitMaskFrame->SetEnabled(false);
        // The border controls are read again from the image, so they match its effects after the
        // removal.
        ShowFiletState();
    });
}

void TWNDImaprops::BShadowAddClick()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.shadowadd"), [&] {
        // The effect itself is checked and not the button, so a call with outdated buttons cannot
        // add a second shadow.
        if (!FIma->FindDtpEffect<TOmbraEffect>())
            FIma->AddDtpEffect<TOmbraEffect>();
        ui->BShadowAdd->SetEnabled(false);
        ui->BShadowDel->SetEnabled(true);
    });
}

void TWNDImaprops::BShadowDelClick()
{
    if (!FIma)
        return;
    guarded(QStringLiteral("imaprops.shadowdel"), [&] {
        if (FIma->FindDtpEffect<TOmbraEffect>())
            FIma->RemoveDtpEffect(effectClass<TOmbraEffect>());
        ui->BShadowDel->SetEnabled(false);
        ui->BShadowAdd->SetEnabled(true);
    });
}

// ------------------------------------------------------------------ border line

void TWNDImaprops::EnterImaBox(NumberBox *SB)
{
    if (!FIma)
        return;
    // Opens the edit that ExitImaBox ends. In between, steps and keys apply values to the image
    // under the one bracket in currentundo.
    FCurrentSB = SB;
    openBoxBracket(FIma->page(), currentundo);
    // Kept as float because ExitImaBox narrows the box's value in the same way, so an untouched
    // value compares equal.
    initialvalue = float(SB->Value());
}

void TWNDImaprops::ExitImaBox(NumberBox *SB)
{
    // A box whose edit was closed already (the binding changed while it
    // kept the focus) has nothing left to write.
    if (!FIma || SB != FCurrentSB)
        return;
    // Cleared before the value is applied. A width of 0 disables the box, which can make it lose
    // the focus and call this again; that second call then returns at once.
    FCurrentSB = nullptr;
    // The box still holding the focus has not taken its text yet.
    SB->SetValue(SB->textValue());
    // An unchanged value cancels the bracket, so visiting the box without an edit leaves no undo
    // step.
    if (float(SB->Value()) != initialvalue)
        ApplyBoxValue(SB, float(SB->Value()), true);
    else
        cancelBoxBracket(currentundo);
}

void TWNDImaprops::KeyUpImaBox(quint16 &Key, NumberBox *SB)
{
    // Key 13 applies the text as typed and confirms it. Key 27 just puts the value from entry back
    // into the box, without writing to the image.
    if (Key == 13)
        ApplyBoxValue(SB, float(SB->textValue()), true);
    else if (Key == 27)
        SB->SetValue(initialvalue);
}

void TWNDImaprops::StepImaBox(NumberBox *SB, float d)
{
    SB->SetValue(SB->Value() + d);
    // The text is written along with the value because ExitImaBox reads the text again; an old
    // text there would undo the step.
    SB->setText(QString::number(roundHalfEven(SB->Value())));
    // Not confirmed, so a series of steps stays in the bracket until the box is left or the value
    // is confirmed.
    ApplyBoxValue(SB, float(SB->Value()), false);
}

void TWNDImaprops::ApplyBoxValue(NumberBox *SB, float x, bool confirm)
{
    if (!FIma)
        return;
    // Image and page are held in locals, so the handler and its error handling stay with the same
    // pair.
    TDtpImage *ima = FIma;
    TDtpPage *page = ima->page();
    guarded(
        QStringLiteral("imaprops.filet"),
        [&] {
            // The effect work belongs to the border box alone; for another box just the
            // confirmation further down applies.
            if (SB == ui->TBFiletSize) {
                // One step, however many effects the border takes away and
                // adds: the first Undo never shows a photo that lost its
                // frame without gaining its border.
                std::optional<TPageChangeScope> change;
                // Without a page there is no history to write to, so the scope is left out and the
                // effect changes anyway.
                if (page)
                    change.emplace(page, TPageChangeScope::Unconfirmed::keep);
                if (x > 0) {
                    // A border and a frame or mask exclude each other.
                    if (ima->FindDtpEffect<TFrameEffect>() || ima->FindDtpEffect<TMaskEffect>()) {
                        ima->TreuMarciMascara();
                        ui->BQuitMaskFrame->SetEnabled(false);
                    }
                    TFiletEffect *f = ima->FindDtpEffect<TFiletEffect>();
                    if (!f)
                        f = ima->AddDtpEffect<TFiletEffect>();
                    _color = f->color();
                } else if (ima->FindDtpEffect<TFiletEffect>()) {
                    ima->RemoveDtpEffect(effectClass<TFiletEffect>());
                }
                // Width 0 means no border: the effect is gone, the box and its buttons go off, and
                // BFiletActive is what brings it back.
                const bool on = x > 0;
                for (TBitmapSpeedButton *b : {ui->BFilet, ui->BAddfilet, ui->BDecFilet, ui->BFiletDeactive})
                    b->SetEnabled(on);
                ui->TBFiletSize->setEnabled(on);
                ui->BFiletActive->SetEnabled(!on);
                // Looked up again because the branches above may have added or removed the effect.
                // After a removal there is none and the size is not set.
                if (TFiletEffect *f = ima->FindDtpEffect<TFiletEffect>()) {
                    f->setSize(x);
                    ima->Rerender();
                }
                if (change)
                    change->confirm();
            }
            if (confirm) {
                confirmBoxBracket(currentundo);
                // The confirmed value becomes the new starting point, so leaving the box
                // afterwards finds no change and writes nothing twice.
                initialvalue = float(SB->Value());
            }
        },
        page, &currentundo);
}

void TWNDImaprops::BFiletActiveClick()
{
    ui->TBFiletSize->SetValue(1);
    ApplyBoxValue(ui->TBFiletSize, 1, false);
}

void TWNDImaprops::BFiletDeactiveClick()
{
    ui->TBFiletSize->SetValue(0);
    ApplyBoxValue(ui->TBFiletSize, 0, false);
}

void TWNDImaprops::BDecFiletClick()
{
    // Stops at 1, since a step to 0 would remove the border; that is left to BFiletDeactive.
    if (ui->TBFiletSize->Value() > 1)
        StepImaBox(ui->TBFiletSize, -1);
}

void TWNDImaprops::BAddfiletClick()
{
    StepImaBox(ui->TBFiletSize, 1);
}

void TWNDImaprops::BFiletClick()
{
    if (!FIma || !FOnNeedShowColorPalette)
        return;
    // The palette opens with the border's colour, or with the last one remembered in _color when
    // there is no border.
    const TFiletEffect *f = FIma->FindDtpEffect<TFiletEffect>();
    m_colourMark = FIma->page() ? FIma->page()->historyMark() : PageHistoryMark();
    FOnNeedShowColorPalette(
        false, [this](quint32 v) { FiletColorChange(v); }, nullptr, [this](NumberBox *b) { EnterImaBox(b); },
        [this](NumberBox *b) { ExitImaBox(b); }, [this](quint16 &k, NumberBox *b) { KeyUpImaBox(k, b); },
        [this](NumberBox *b, float x, bool confirm) { ApplyBoxValue(b, x, confirm); },
        [this](NumberBox *b, float d) { StepImaBox(b, d); }, f ? f->color() : _color, 0, [](TObject *) {},
        [this](TObject *s) { FiletColorCanceled(s); }, false);
}

void TWNDImaprops::FiletColorChange(quint32 v)
{
    if (!FIma)
        return;
    // Remembered even without a border, so the next opening of the palette starts from this pick.
    _color = v;
    TFiletEffect *f = FIma->FindDtpEffect<TFiletEffect>();
    if (!f)
        return;
    guarded(QStringLiteral("imaprops.filetcolor"), [&] {
        // The first function writes and redraws; the second is the form without events, for picks
        // that join the running undo step.
        m_editRun.edit(
            FIma->page(), TUpdateIma,
            [&] {
                f->setColor(v);
                FIma->Rerender();
            },
            [&] { f->SetProps_NoEventsCall(v); });
    });
}

// ------------------------------------------------------------------ copies

QString TWNDImaprops::projectPicture(const QString &what, const QString &name)
{
    // Callers have to test for an empty result, which means that there is no project folder or
    // that the name was not accepted. A usable name is joined to the folder by safeJoin.
    const QString folder = projectImageFolder();
    if (folder.isEmpty() || !acceptedPictureName(name)) {
        panelLog(what + QStringLiteral(": refused file name ") + name, true);
        return QString();
    }
    return safeJoin(folder, name);
}

void TWNDImaprops::copyFrameMask(TDtpImage *source, TDtpImage *target)
{
    const TFrameEffect *frame = source->FindDtpEffect<TFrameEffect>();
    const TMaskEffect *mask = source->FindDtpEffect<TMaskEffect>();
    // The absence is copied too: a source without frame and mask takes them off the target.
    if (!frame && !mask) {
        target->TreuMarciMascara();
        return;
    }
    // Both pictures are found before the target changes, so a refused or
    // missing one leaves it as it was.
    const auto pictureOf = [](const TresourceEffect *from, const QString &what) {
        // No effect gives an empty path quietly, while a refused or unreadable picture throws.
        // copyOne can thus take a null effect as a request to remove.
        if (!from)
            return QString();
        const QString path = projectPicture(what, from->filename());
        if (path.isEmpty())
            throw Exception(what + QStringLiteral(": refused file name ") + from->filename());
        if (!QFileInfo(path).isReadable())
            throw Exception(panelTranslate(QStringLiteral("No se encuentra la imagen")) + QLatin1Char(' ') +
                            from->filename());
        return path;
    };
    const QString framePath = pictureOf(frame, QStringLiteral("framecopy"));
    const QString maskPath = pictureOf(mask, QStringLiteral("maskcopy"));
    // A border cannot stay beside a frame or mask, so it goes before they are added.
    if (target->FindDtpEffect<TFiletEffect>())
        target->RemoveDtpEffect(effectClass<TFiletEffect>());
    const auto copyOne = [&](const TresourceEffect *from, const Teffectclass &ef, const QString &path) {
        if (!from) {
            if (target->FindDtpEffect(ef))
                target->RemoveDtpEffect(ef);
            return;
        }
        // An effect of the same class that is already there is reused and just gets the new
        // picture.
        auto *to = static_cast<TresourceEffect *>(target->FindDtpEffect(ef));
        if (!to)
            to = static_cast<TresourceEffect *>(target->AddDtpEffect(ef));
        to->LoadImageFromFile(path, false, false, TNotifyEvent(), target->id(), true, from->imainfo(), true, false);
    };
    copyOne(frame, effectClass<TFrameEffect>(), framePath);
    copyOne(mask, effectClass<TMaskEffect>(), maskPath);
    target->Rerender();
}

void TWNDImaprops::copyBackground(TDtpImage *source, TDtpPage *page)
{
    TDtpImage *target = page->editable() == pe_right ? static_cast<TDtpImage *>(page->backgroundR())
                                                     : static_cast<TDtpImage *>(page->backgroundL());
    // The source's own background is skipped, so copying to its page does not load it onto itself.
    if (!target || target == source)
        return;
    // Three cases: a picture is loaded with its crop, a fill copies both colours and the
    // direction, and an empty source clears the target.
    if (source->origin() != fo_none && !source->filename().isEmpty()) {
        const QString path = projectPicture(QStringLiteral("backgroundcopy"), source->filename());
        if (path.isEmpty())
            throw Exception(QStringLiteral("backgroundcopy: refused file name ") + source->filename());
        if (!QFileInfo(path).isReadable())
            throw Exception(panelTranslate(QStringLiteral("No se encuentra la imagen")) + QLatin1Char(' ') +
                            source->filename());
        target->LoadImageFromFile(path, false, false, TNotifyEvent(), target->id(), true, source->imainfo(), true,
                                  false);
        target->setAutocrop(source->autocrop());
        // The crop is set last, after the picture and the automatic flag, so that it has the final
        // word.
        target->setCrop(source->crop());
    } else if (source->imainfo()->origin == ro_color) {
        target->Setcolor(source->color());
        target->Setcolor2(source->color2());
        target->Setcolordir(source->colordir());
    } else {
        target->clear();
    }
}

void TWNDImaprops::ApplyToPage(TDtpPage *page, CopyKind kind)
{
    TDtpImage *source = FIma;
    if (!page || !source)
        return;
    // One step of the page however the copy ends: a failure keeps what was
    // copied so far, and later edits are steps of their own.
    TPageChangeScope change(page, TPageChangeScope::Unconfirmed::keep);
    if (kind == CopyKind::background) {
        copyBackground(source, page);
    } else {
        // Read once before the loop, because the source is skipped in it and does not change
        // meanwhile.
        const bool shadow = source->FindDtpEffect<TOmbraEffect>() != nullptr;
        const TFiletEffect *filet = source->FindDtpEffect<TFiletEffect>();
        for (TDtpShape *s : page->GetDtpShapes()) {
            // Plain images are the targets. Backgrounds and other derived classes are left out, as
            // is the source.
            if (!isExactly<TDtpImage>(s) || s == source)
                continue;
            auto *target = static_cast<TDtpImage *>(s);
            switch (kind) {
            case CopyKind::shadow:
                // The target ends up like the source in both directions, and one that already
                // matches is not touched.
                if (shadow && !target->FindDtpEffect<TOmbraEffect>())
                    target->AddDtpEffect<TOmbraEffect>();
                else if (!shadow && target->FindDtpEffect<TOmbraEffect>())
                    target->RemoveDtpEffect(effectClass<TOmbraEffect>());
                break;
            case CopyKind::filet:
                if (filet) {
                    // Frame and mask come off first because a border excludes them. Colour and
                    // size are then written whether the effect is new or was there before.
                    target->TreuMarciMascara();
                    TFiletEffect *f = target->FindDtpEffect<TFiletEffect>();
                    if (!f)
                        f = target->AddDtpEffect<TFiletEffect>();
                    f->setColor(filet->color());
                    f->setSize(filet->size());
                } else if (target->FindDtpEffect<TFiletEffect>()) {
                    target->RemoveDtpEffect(effectClass<TFiletEffect>());
                }
                break;
            case CopyKind::framemask:
                copyFrameMask(source, target);
                break;
            case CopyKind::background:
                break;
            }
        }
    }
    // Not reached when a copy throws; the scope then ends unconfirmed, with the choice of keep
    // made above.
    change.confirm();
}

void TWNDImaprops::RequestProjectCopy(CopyKind kind)
{
    if (!FIma || !FOnRequestConfirm)
        return;
    // The answer may come after this panel is gone, so the panel is held weakly. The image is not
    // captured: ApplyToProject uses the one bound when the user agrees.
    FOnRequestConfirm(copyConfirmText(), [p = QPointer(this), kind](TObject *) {
        if (p)
            p->ApplyToProject(kind);
    });
}

void TWNDImaprops::refreshThumbnails()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (main)
        main->AniWaitStart();
    if (FOnRequestDesc)
        FOnRequestDesc(panelTranslate(QStringLiteral("Actualizando las miniaturas")));
    // Ends the wait animation and clears the description in its destructor, so both happen even
    // when a page throws in the loop below.
    struct End
    {
        TWNDImaprops *panel;
        Twndscreencontroller *main;
        ~End()
        {
            if (panel->FOnRequestDesc)
                panel->FOnRequestDesc(QString());
            if (main)
                main->AniWaitStop();
        }
    } end{this, main};
    const int n = doc->PageCount();
    for (int i = 0; i < n; ++i) {
        TDtpPage *p = doc->GetPage(i);
        // The share done before this page: page 3 of 12 reports 25, and page 0 reports 0.
        if (main)
            main->progress(100.0f * i / n, false);
        p->activate();
        if (p->onPageChanged)
            p->onPageChanged(p);
    }
}

void TWNDImaprops::ApplyToProject(CopyKind kind)
{
    if (!FIma || !doc)
        return;
    TDtpImage *source = FIma;
    TDtpPage *own = source->page();
    // A picture that is refused stops the copy before any page changes.
    if (kind == CopyKind::background && source->origin() != fo_none && !source->filename().isEmpty() &&
        projectPicture(QStringLiteral("backgroundcopy"), source->filename()).isEmpty()) {
        showPanelMessage(QStringLiteral("backgroundcopy: refused file name ") + source->filename());
        return;
    }
    QString failure;
    for (int i = 0; i < doc->PageCount() && failure.isEmpty(); ++i) {
        TDtpPage *p = doc->GetPage(i);
        // The source's own page already has the background, and covers are left out. The other
        // kinds go to these pages as well.
        if (kind == CopyKind::background && (p == own || p->istapa()))
            continue;
        try {
            ApplyToPage(p, kind);
        } catch (const std::exception &e) {
            const QString where = p->istapa() ? panelTranslate(QStringLiteral("Portada"))
                                              : panelTranslate(QStringLiteral("página")) + QLatin1Char(' ') +
                                                    QString::number(i);
            panelLog(QStringLiteral("imaprops.applytoproject:") + where + QLatin1Char(':') + exceptionMessage(e),
                     true);
            // Filling this ends the loop, so pages after the failed one stay as they were. The
            // message is shown at the very end, after the thumbnails and the history are dealt
            // with.
            failure = panelTranslate(QStringLiteral("No se ha podido aplicar el cambio a la")) + QLatin1Char(' ') +
                      where + QStringLiteral(": ") + exceptionMessage(e);
        }
    }
    // The pages done keep the copy and their thumbnails follow. The copy
    // cannot be undone, however it ends: the history holds snapshots of
    // other pages now, which laid over the page shown would replace it.
    guarded(QStringLiteral("imaprops.thumbnails"), [&] { refreshThumbnails(); });
    doc->ClearUndos();
    doc->ClearRedos();
    if (!failure.isEmpty())
        showPanelMessage(failure);
}

void TWNDImaprops::guarded(const QString &tag, const std::function<void()> &handler, TDtpPage *page, BoxBracket *undo)
{
    // Page and bracket default to those of the bound image. They are worked out before the handler
    // starts, so a handler that binds another image is still treated as belonging to the page it
    // began on.
    runPanelHandler(tag, handler, page ? page : (FIma ? FIma->page() : nullptr), undo ? undo : &currentundo);
}
