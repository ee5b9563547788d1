/*
 * Runs the dialog that retouches a photo with red-eye marks, colour toggles and numeric effects,
 * working on a preview. Setima loads the photo, turned as the image box shows it, into forig,
 * which the effects leave unchanged. Each edit calls ProcessEyes, which builds bmcurrent anew from
 * forig and has render show it scaled down. The marks are child widgets of the picture label and
 * live in label pixels, so zooming has to scale them along, while Get and markPixels convert them
 * to fractions and photo pixels. OK and Cancel fire their event first and then clear everything in
 * endChoice.
 */
#include "uwndredeye.h"

#include "ui_uwndredeye.h"

#include "imageloader.h"
#include "numberbox.h"
#include "panelsupport.h"
#include "rounding.h"
#include "ubitmapspeedbutton.h"
#include "udtpeffect.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "uselection.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTransform>

#include <algorithm>

// Turns a mark, given in fractions of the unturned picture, into fractions of the picture turned
// clockwise by angle. At 90 degrees (0.1, 0.2, 0.3, 0.4) becomes (0.4, 0.1, 0.4, 0.3): the new x
// is 1 - (0.2 + 0.4), and width and height swap.
QRectF redEyeMarkShown(const QRectF &s, int angle)
{
    const double x = s.x(), y = s.y(), w = s.width(), h = s.height();
    // Brings negative and large angles into 0 to 359, so -90 counts as 270. An angle that is no
    // quarter turn leaves the mark as it is.
    switch (((angle % 360) + 360) % 360) {
    case 90:
        return {1 - (y + h), x, h, w};
    case 270:
        return {y, 1 - (x + w), h, w};
    case 180:
        return {1 - (x + w), 1 - (y + h), w, h};
    default:
        return s;
    }
}

// The inverse of redEyeMarkShown, hence the 90 and 270 cases change places. At 90 degrees (0.4,
// 0.1, 0.4, 0.3) goes back to (0.1, 0.2, 0.3, 0.4). The two functions have to be changed together.
QRectF redEyeMarkStored(const QRectF &s, int angle)
{
    const double x = s.x(), y = s.y(), w = s.width(), h = s.height();
    switch (((angle % 360) + 360) % 360) {
    case 90:
        return {y, 1 - (x + w), h, w};
    case 270:
        return {1 - (y + h), x, h, w};
    case 180:
        return {1 - (x + w), 1 - (y + h), w, h};
    default:
        return s;
    }
}

Twndredeye::Twndredeye(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::WNDRedeye>())
{
    ui->setupUi(this);
    FormCreate();
}

Twndredeye::~Twndredeye()
{
    ClearEyes();
}

void Twndredeye::FormCreate()
{
    // One row per number box with its range, step buttons and hints. Brightness, contrast and
    // saturation are counted in tenths: -5 to 5 in the box is -0.5 to 0.5 in the effect.
    const struct
    {
        NumberBox *box;
        int min, max;
        TBitmapSpeedButton *dec, *add;
        const char *decHint, *addHint;
    } rows[] = {
        {ui->TBDif, 0, 9, ui->BDecDif, ui->BAddDif, "Reducir el difuminado", "Aumentar el difuminado"},
        {ui->TBTransp, 0, 20, ui->BDecTransp, ui->BAddTransp, "Reducir la transparencia",
         "Aumentar la transparencia"},
        {ui->TBBrillo, -5, 5, ui->BDecBrillo, ui->BAddBrillo, "Reducir el brillo", "Aumentar el brillo"},
        {ui->TBCont, -5, 5, ui->BDecContrast, ui->BAddContrast, "Reducir el contraste", "Aumentar el contraste"},
        {ui->TBSat, -5, 5, ui->BDecsat, ui->BAddSat, "Reducir la saturación", "Aumentar la saturación"},
    };
    for (const auto &r : rows) {
        NumberBox *b = r.box;
        b->SetRange(r.min, r.max);
        b->SetDecimalDigits(0);
        b->SetValue(0);
        b->OnEnter = [this](TObject *o) { EnterBox(static_cast<NumberBox *>(o)); };
        b->OnExit = [this](TObject *o) { ExitBox(static_cast<NumberBox *>(o)); };
        b->OnKeyUp = [this](TObject *o, quint16 &key, QChar &, Qt::KeyboardModifiers) {
            KeyBox(key, static_cast<NumberBox *>(o));
        };
        r.dec->OnClick = [this, b](TObject *) { StepBox(b, -1); };
        r.add->OnClick = [this, b](TObject *) { StepBox(b, 1); };
        bindHint(r.dec, QString::fromUtf8(r.decHint));
        bindHint(r.add, QString::fromUtf8(r.addHint));
    }
    for (TBitmapSpeedButton *t : {ui->BAutoMejora, ui->BSepia, ui->BBAW})
        t->OnClick = [this, t](TObject *) {
            if (m_toggleHandlers)
                ToggleClick(t);
        };
    bindHint(ui->BAutoMejora, QStringLiteral("Mejora automática de la imagen"));
    bindHint(ui->BSepia, QStringLiteral("Tono sepia"));
    bindHint(ui->BBAW, QStringLiteral("Blanco y negro"));
    bindHint(ui->BRedEyeAdd, QStringLiteral("Añadir nuevo retoque de ojos rojos"));
    bindHint(ui->BDeleteRedeye, QStringLiteral("Elimnar el retoque de ojos rojos"));
    bindHint(ui->BRestore, QStringLiteral("Restaurar la imagen orignal"));
    ui->BRedEyeAdd->OnClick = [this](TObject *) { BRedEyeAddClick(); };
    ui->BDeleteRedeye->OnClick = [this](TObject *) { BDeleteRedeyeClick(); };
    ui->BZoomIn->OnClick = [this](TObject *) { BZoomMesClick(); };
    ui->BZoomMenys->OnClick = [this](TObject *) { BZoomMenysClick(); };
    ui->BResetZoom->OnClick = [this](TObject *) { BResetZoomClick(); };
    ui->BRestore->OnClick = [this](TObject *) { BRestoreClick(); };
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    // A QLabel has no click event, so presses on the picture are caught by the event filter.
    ui->image->installEventFilter(this);
    ui->IFons->lower();
    ui->BDeleteRedeye->SetEnabled(false);
    RegisterReadyForm(this);
}

// ------------------------------------------------------------------ controls

QWidget *Twndredeye::LO() const
{
    return ui->LO;
}

TBitmapSpeedButton *Twndredeye::button(const QString &name) const
{
    return ui->LO->findChild<TBitmapSpeedButton *>(name);
}

NumberBox *Twndredeye::box(const QString &name) const
{
    return ui->LO->findChild<NumberBox *>(name);
}

QLabel *Twndredeye::image() const
{
    return ui->image;
}

QLabel *Twndredeye::IFons() const
{
    return ui->IFons;
}

QWidget *Twndredeye::Lpare() const
{
    return ui->Lpare;
}

QScrollArea *Twndredeye::SB() const
{
    return ui->SB;
}

// ------------------------------------------------------------------ opening

void Twndredeye::setToggle(TBitmapSpeedButton *b, bool enabled, bool pressed)
{
    // While the flag is down, a click handler set off by SetIsPressed does nothing; only the
    // user's clicks reach ToggleClick.
    m_toggleHandlers = false;
    b->SetEnabled(enabled);
    b->SetIsPressed(pressed);
    m_toggleHandlers = true;
}

// Fills the controls from the effects the image already has, then loads and shows the photo. Null
// only empties the dialog. With an image, existing marks are not removed here; endChoice does that
// when a choice closes.
void Twndredeye::Setima(const QString &filename, TDtpImage *ima, const QImage &bck, bool stretch)
{
    fima = ima;
    if (!ima) {
        ClearEyes();
        forig = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        bmcurrent = forig;
        return;
    }
    // 1.
    docstrecthhistogram = stretch && ima->isuserimage();
    ui->SB->horizontalScrollBar()->setValue(0);
    ui->SB->verticalScrollBar()->setValue(0);
    // 2.
    const TBrilloContrastEffect *bce = ima->FindDtpEffect<TBrilloContrastEffect>();
    // Effects keep fractions, the boxes whole tenths: 0.3 shows as 3. Rounding absorbs the float
    // error of the multiplication.
    ui->TBBrillo->SetValue(bce ? roundHalfEvenInt(bce->brillo() * 10) : 0);
    ui->TBCont->SetValue(bce ? roundHalfEvenInt(bce->contraste() * 10) : 0);
    ui->TBSat->SetValue(bce ? roundHalfEvenInt(bce->saturation() * 10) : 0);
    const TTranspEffect *te = ima->FindDtpEffect<TTranspEffect>();
    ui->TBTransp->SetValue(te ? te->value() : 0);
    const TDifEffect *de = ima->FindDtpEffect<TDifEffect>();
    ui->TBDif->SetValue(de ? de->value() : 0);
    // 3.
    const bool picture = ima->origin() != fo_none;
    ui->BRedEyeAdd->SetEnabled(picture && ima->isuserimage());
    // When the histogram stretch is set from outside, the automatic toggle is shown pressed and
    // locked, since the user cannot turn it off for this image alone.
    setToggle(ui->BAutoMejora, picture && !stretch, ima->FindDtpEffect<TStretchHistogramEffect>() || stretch);
    setToggle(ui->BBAW, picture, ima->FindDtpEffect<TBAWEffect>());
    setToggle(ui->BSepia, picture, ima->FindDtpEffect<TToSepiaEffect>());
    // 4.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->LayZoom, ui->LayRedeye, ui->LayColor, ui->TBBrillo,
                                                      ui->TBCont, ui->TBSat, ui->BDecBrillo, ui->BAddBrillo,
                                                      ui->BDecContrast, ui->BAddContrast, ui->BDecsat, ui->BAddSat})
        w->setEnabled(picture);
    // 5. A photo that cannot be read raises here, before the preview changes.
    bc = Tbasecrop();
    QImage loaded;
    LoadImageFromDirOrCache(filename, loaded, false);
    loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The photo is turned before anything else uses it, so forig, the preview and the marks share
    // the orientation seen on screen.
    const int angle = ima->crop().angle;
    if (angle % 360 != 0)
        loaded = loaded.transformed(QTransform().rotate(angle));
    forig = loaded;
    ui->IFons->setPixmap(bck.isNull() ? QPixmap() : QPixmap::fromImage(bck));
    // 6.
    render(forig);
    ui->IFons->show();
    ui->image->show();
    ui->image->raise();
    ProcessEyes();
    // Has to come last: ProcessEyes keeps the label's former size, and only this call gives it the
    // size of the new preview.
    placeImage();
}

void Twndredeye::render(const QImage &source)
{
    // The photo fitted into nine tenths of the viewing area.
    const QSize box(std::max(1, int(0.9 * ui->Lpare->width())), std::max(1, int(0.9 * ui->Lpare->height())));
    if (source.isNull() || source.width() < 1) {
        m_preview = QImage();
        ui->image->clear();
        return;
    }
    // The size of m_preview is the unzoomed size that placeImage and BResetZoomClick return to. A
    // viewing area of 1000 x 600 gives a box of 900 x 540, in which a 3000 x 2000 photo becomes
    // 810 x 540.
    m_preview = source.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->image->setPixmap(QPixmap::fromImage(m_preview));
}

void Twndredeye::placeImage()
{
    if (!m_preview.isNull())
        ui->image->resize(m_preview.size());
    afterZoom();
}

void Twndredeye::afterZoom()
{
    QWidget *content = ui->SB->widget();
    const QSize area = ui->Lpare->size();
    QLabel *im = ui->image;
    // The content is never smaller than the viewing area, which leaves room to centre a small
    // picture. In an area 1000 wide a picture of 810 gets x = 95; one of 1200 starts at 0 and is
    // scrolled.
    content->resize(std::max(area.width(), im->width()), std::max(area.height(), im->height()));
    int x = 0, y = 0;
    if (im->width() >= area.width())
        x = 0;
    else {
        ui->SB->horizontalScrollBar()->setValue(0);
        x = (area.width() - im->width()) / 2;
    }
    if (im->height() >= area.height())
        y = 0;
    else {
        ui->SB->verticalScrollBar()->setValue(0);
        y = (area.height() - im->height()) / 2;
    }
    im->move(x, y);
    // The background lies behind the picture, 2 px in from each edge; the lower bound of 0 covers
    // pictures under 4 px.
    ui->IFons->setGeometry(x + 2, y + 2, std::max(0, im->width() - 4), std::max(0, im->height() - 4));
    ui->IFons->setScaledContents(true);
}

// ------------------------------------------------------------------ marks

QRect Twndredeye::markPixels(const QRectF &p) const
{
    // Converts label pixels to photo pixels, whatever the zoom: x = 81 on a label 810 wide is 300
    // in a photo 3000 wide. The minimum of 1 prevents a division by zero.
    const double iw = std::max(1, ui->image->width());
    const double ih = std::max(1, ui->image->height());
    return QRect(roundHalfEvenInt(p.x() / iw * forig.width()), roundHalfEvenInt(p.y() / ih * forig.height()),
                 roundHalfEvenInt(p.width() / iw * forig.width()), roundHalfEvenInt(p.height() / ih * forig.height()));
}

void Twndredeye::ClearEyes()
{
    qDeleteAll(LSels);
    LSels.clear();
    // The current mark was one of those just deleted, so the pointer must not survive them.
    FCurrentSel = nullptr;
    if (ui)
        ui->BDeleteRedeye->SetEnabled(false);
}

// Takes r in fractions of the shown picture. The correction is first tried out on a copy; if it
// changes no pixel, a mark is only made with force. The result tells whether the photo changed,
// not whether a mark was added.
bool Twndredeye::AddEye(const QRectF &r, bool force)
{
    const QRectF p(r.x() * ui->image->width(), r.y() * ui->image->height(), r.width() * ui->image->width(),
                   r.height() * ui->image->height());
    QImage trial = forig;
    const QRect px = markPixels(p);
    const bool changed = TRedEyeEffect::ApplyRedEye(trial, px.x(), px.y(), px.width(), px.height());
    if (!changed && !force)
        return false;
    auto *s = new TSelection(ui->image);
    s->setObjectName(QStringLiteral("Mark%1").arg(LSels.size() + 1));
    s->SetBounds(p);
    // A changed mark becomes the current one and the photo is worked out again. OnTrack stays
    // empty, so this costly pass is tied to OnChange alone.
    s->OnChange = [this, s](TObject *) {
        SelectMark(s);
        ProcessEyes();
    };
    s->OnTrack = nullptr;
    s->installEventFilter(this);
    s->show();
    LSels << s;
    return changed;
}

// Gives mark i in fractions of the shown, turned picture, so the zoom does not matter. The index
// must be valid, as it is not checked here.
void Twndredeye::Get(int i, float &x, float &y, float &w, float &h) const
{
    const TSelection *s = LSels.at(i);
    const float iw = float(std::max(1, ui->image->width()));
    const float ih = float(std::max(1, ui->image->height()));
    x = s->X() / iw;
    y = s->Y() / ih;
    w = s->Width() / iw;
    h = s->Height() / ih;
}

// Null deselects all marks and disables the delete button.
void Twndredeye::SelectMark(TSelection *sel)
{
    FCurrentSel = sel;
    for (TSelection *s : LSels) {
        s->GripSize = s == sel ? 4 : 3;
        s->setWindowOpacity(s == sel ? 1 : 0.5);
        s->update();
    }
    ui->BDeleteRedeye->SetEnabled(sel != nullptr);
}

void Twndredeye::imageMouseDown()
{
    SelectMark(nullptr);
}

void Twndredeye::BRedEyeAddClick()
{
    if (!fima)
        return;
    const double iw = std::max(1, ui->image->width());
    const double ih = std::max(1, ui->image->height());
    const double left = ui->SB->horizontalScrollBar()->value() / iw;
    const double top = ui->SB->verticalScrollBar()->value() / ih;
    const double vw = ui->SB->width() > ui->image->width() ? 1 : ui->SB->width() / iw;
    const double vh = ui->SB->height() > ui->image->height() ? 1 : ui->SB->height() / ih;
    const QRectF r(left + vw * 0.4, top + vh * 0.4, vw * 0.2, vh * 0.2);
    // Force guarantees a new mark even where nothing needs correcting, so LSels.last() below is
    // the one just added.
    AddEye(r, true);
    ProcessEyes();
    SelectMark(LSels.last());
}

void Twndredeye::BDeleteRedeyeClick()
{
    if (!FCurrentSel)
        return;
    // The mark leaves the list before it is deleted, because SelectMark and ProcessEyes both walk
    // the list.
    LSels.removeOne(FCurrentSel);
    delete FCurrentSel;
    SelectMark(nullptr);
    ProcessEyes();
}

// ------------------------------------------------------------------ preview

void Twndredeye::ProcessEyes()
{
    // Starting from the loaded photo each time keeps effects from piling up. QImage shares its
    // data until it is written to, so forig stays intact.
    bmcurrent = forig;
    if (bmcurrent.isNull())
        return;
    // 1.
    for (TSelection *s : LSels) {
        // Red eyes are corrected first, on the photo's own colours, before the effects below alter
        // them.
        const QRect px = markPixels(s->Bounds());
        TRedEyeEffect::ApplyRedEye(bmcurrent, px.x(), px.y(), px.width(), px.height());
    }
    // 2. to 7.
    if (ui->BAutoMejora->IsPressed() || docstrecthhistogram)
        TStretchHistogramEffect::ClassApply(bmcurrent, histogramvalues);
    if (ui->BSepia->IsPressed())
        TToSepiaEffect::ClassApply(bmcurrent);
    if (ui->BBAW->IsPressed())
        TBAWEffect::ClassApply(bmcurrent);
    const double b = ui->TBBrillo->Value(), c = ui->TBCont->Value(), s = ui->TBSat->Value();
    if (b != 0 || c != 0 || s != 0)
        TBrilloContrastEffect::ClassApply(bmcurrent, float(b / 10), float(c / 10), float(s / 10));
    if (ui->TBDif->Value() > 0)
        TDifEffect::ClassApply(bmcurrent, float(ui->TBDif->Value()));
    if (ui->TBTransp->Value() > 0)
        TTranspEffect::ClassApply(bmcurrent, float(ui->TBTransp->Value()));
    // 8.
    const QSize shown = ui->image->size();
    // render ignores the zoom, so the label is put back to its former size afterwards; the marks
    // are measured in its pixels and would no longer fit otherwise.
    render(bmcurrent);
    if (!shown.isEmpty() && shown != QSize(10, 10))
        ui->image->resize(shown);
    ui->image->update();
}

void Twndredeye::Enable()
{
    ui->BRedEyeAdd->SetEnabled(true);
    ui->BDeleteRedeye->SetEnabled(FCurrentSel != nullptr);
}

void Twndredeye::Disable()
{
    ui->BRedEyeAdd->SetEnabled(false);
    ui->BDeleteRedeye->SetEnabled(false);
}

// ------------------------------------------------------------------ toggles and boxes

void Twndredeye::ToggleClick(TBitmapSpeedButton *b)
{
    // Pressing one toggle releases the others; releasing one leaves the rest alone. The automatic
    // toggle stays pressed when the stretch is set from outside, so it can then go together with
    // sepia or black and white.
    if (b->IsPressed()) {
        m_toggleHandlers = false;
        for (TBitmapSpeedButton *o : {ui->BAutoMejora, ui->BSepia, ui->BBAW})
            if (o != b && !(o == ui->BAutoMejora && docstrecthhistogram))
                o->SetIsPressed(false);
        m_toggleHandlers = true;
    }
    ProcessEyes();
}

void Twndredeye::StepBox(NumberBox *SB, int d)
{
    if (!fima)
        return;
    // Rounds before stepping and holds the result to the box's range: with a maximum of 9, a step
    // up from 9 stays at 9.
    SB->SetValue(std::clamp(double(roundHalfEvenInt(SB->Value()) + d), SB->Min(), SB->Max()));
    ProcessEyes();
}

// Opens an undo bracket on the image's page that ExitBox has to close. The value noted here
// decides there whether anything changed.
void Twndredeye::EnterBox(NumberBox *SB)
{
    if (!fima)
        return;
    FCurrentSB = SB;
    openBoxBracket(fima->page(), currentundo);
    initialvalue = float(SB->Value());
}

void Twndredeye::ExitBox(NumberBox *SB)
{
    if (!fima)
        return;
    // Takes over text that was typed but not yet accepted, so that the comparison below sees it.
    SB->SetValue(SB->textValue());
    // The value is narrowed to float because initialvalue is one; comparing the double could
    // report a change where there is none. An unchanged box cancels its bracket and so leaves no
    // undo step.
    if (float(SB->Value()) != initialvalue) {
        ProcessEyes();
        confirmBoxBracket(currentundo);
    } else {
        cancelBoxBracket(currentundo);
    }
    FCurrentSB = nullptr;
}

void Twndredeye::KeyBox(quint16 key, NumberBox *SB)
{
    if (!fima)
        return;
    // Neither key closes the bracket; that is left to ExitBox. Key 27 returns to the value found
    // on entering, even if 13 has applied another one since.
    if (key == 13) {
        SB->SetValue(SB->textValue());
        ProcessEyes();
    } else if (key == 27) {
        SB->SetValue(initialvalue);
    }
}

// ------------------------------------------------------------------ zoom and restore

void Twndredeye::scaleMarks(double fx, double fy)
{
    // Must follow each resize of the label with the same factors, or the marks drift away from the
    // eyes they cover.
    for (TSelection *s : LSels)
        s->SetBounds(float(s->X() * fx), float(s->Y() * fy), float(s->Width() * fx), float(s->Height() * fy));
}

void Twndredeye::BZoomMesClick()
{
    QLabel *im = ui->image;
    // The limit is tested before growing, so a side of 2000 can still reach 2200.
    if (im->width() > 2000 || im->height() > 2000)
        return;
    im->resize(qRound(im->width() * 1.1), qRound(im->height() * 1.1));
    scaleMarks(double(im->width()) / (im->width() / 1.1), double(im->height()) / (im->height() / 1.1));
    afterZoom();
}

void Twndredeye::BZoomMenysClick()
{
    QLabel *im = ui->image;
    if (im->width() <= ui->Lpare->width() && im->height() <= ui->Lpare->height())
        return;
    // The factor is taken from the real sizes, because rounding makes it differ from 0.9: a width
    // of 1011 becomes 910, and the marks are scaled by 910 / 1011.
    const QSize before = im->size();
    im->resize(std::max(1, qRound(im->width() * 0.9)), std::max(1, qRound(im->height() * 0.9)));
    scaleMarks(double(im->width()) / before.width(), double(im->height()) / before.height());
    afterZoom();
}

void Twndredeye::BResetZoomClick()
{
    // Noted before the label is resized, as the marks are scaled by new size over old.
    const QSize before = ui->image->size();
    render(bmcurrent);
    if (!m_preview.isNull())
        ui->image->resize(m_preview.size());
    scaleMarks(double(ui->image->width()) / std::max(1, before.width()),
               double(ui->image->height()) / std::max(1, before.height()));
    afterZoom();
}

// Resets the controls and the marks without writing to the bound image. The toggles are muted
// meanwhile, so the photo is worked out once, at the end.
void Twndredeye::BRestoreClick()
{
    m_toggleHandlers = false;
    if (!docstrecthhistogram)
        ui->BAutoMejora->SetIsPressed(false);
    ui->BSepia->SetIsPressed(false);
    ui->BBAW->SetIsPressed(false);
    m_toggleHandlers = true;
    for (NumberBox *b : {ui->TBBrillo, ui->TBCont, ui->TBSat, ui->TBTransp, ui->TBDif})
        b->SetValue(0);
    ClearEyes();
    ProcessEyes();
}

// ------------------------------------------------------------------ closing

void Twndredeye::endChoice()
{
    // Besides removing the marks, this lets go of the loaded photo by putting a one-pixel image in
    // its place.
    ClearEyes();
    forig = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    bmcurrent = forig;
}

void Twndredeye::BokClick()
{
    if (!FOnOk)
        return;
    // A box still being edited is left first, so that its edit closes
    // before the result is written and the result is an undo step of its own.
    if (FCurrentSB)
        ExitBox(FCurrentSB);
    // The event comes before endChoice, so that its handler still finds the marks, the box values
    // and bmcurrent.
    fireOk();
    endChoice();
}

void Twndredeye::BCancelClick()
{
    if (!FOnCancel)
        return;
    // The bracket EnterBox opened on the page must not stay open after the dialog is done, so it
    // is closed on cancelling too.
    if (FCurrentSB)
        ExitBox(FCurrentSB);
    fireCancel();
    endChoice();
}

// A press on a mark selects it and a press on the bare picture deselects. The event is passed on
// in both cases, so the mark itself can still react to it.
bool Twndredeye::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        if (o == ui->image)
            imageMouseDown();
        else if (auto *s = qobject_cast<TSelection *>(o); s && LSels.contains(s))
            SelectMark(s);
    }
    return TWNDDialog::eventFilter(o, e);
}
