/*
 * Lets the user pick a colour from swatches or a free colour panel and reports the pick to the
 * embedding window. Each swatch carries its own state in two dynamic properties, FillColor for the
 * exact colour and Tag for the selection, so there is no separate record of the selected swatch.
 * Clicks reach r3Click through the event filter and changes of the free panel reach CPColorChange;
 * both move the selection and end in fireChange. Colours that come from outside enter through
 * Setcolor and setpredefcolor.
 */
#include "uwndpalete.h"

#include "ui_uwndpalete.h"

#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ucolorpanel.h"
#include "ubookform.h"

#include <QMouseEvent>

namespace {

// The fixed swatches r1 .. r25, column by column.
constexpr quint32 kBasicColours[25] = {
    0xFF960000, 0xFFC80000, 0xFFFF0000, 0xFFFF6400, 0xFFFF9600, //
    0xFF00FF00, 0xFF00C800, 0xFF009600, 0xFFC8C800, 0xFFFFFF00, //
    0xFF0000FF, 0xFF0000C8, 0xFF009696, 0xFF00C8C8, 0xFF00FFFF, //
    0xFFFF00FF, 0xFFC800C8, 0xFF960096, 0xFF706170, 0xFF967700, //
    0xFF000000, 0xFF373737, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF,
};

} // namespace

Twndpalete::Twndpalete(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::WNDPalete>())
{
    ui->setupUi(this);
    FormCreate();
}

Twndpalete::~Twndpalete()
{
    // The root may sit in the embedding window; it goes with the palette
    // unless that window took it along.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
}

// The swatches are looked up by name under this widget, so this has to run before the root moves
// to an embedding window. The form must contain r1 to r25 and RPref1 to RPref5, since the pointers
// are used unchecked.
void Twndpalete::FormCreate()
{
    m_root = ui->LO;
    for (int i = 1; i <= 25; ++i) {
        QFrame *r = findChild<QFrame *>(QStringLiteral("r%1").arg(i));
        L << r;
        setSwatchColor(r, kBasicColours[i - 1]);
    }
    for (int i = 1; i <= 5; ++i) {
        QFrame *r = findChild<QFrame *>(QStringLiteral("RPref%1").arg(i));
        LPredef << r;
        setSwatchColor(r, 0xFFFFFFFF);
    }
    for (QFrame *r : L + LPredef) {
        r->installEventFilter(this);
        r->setCursor(Qt::PointingHandCursor);
    }
    // The selection frame lies over the swatch it marks; letting the mouse pass through keeps that
    // swatch clickable.
    ui->Rsel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Rsel->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: 2px solid #2c3e50; }"));
    ui->RBack->setStyleSheet(
        QStringLiteral("QFrame { background-color: rgba(255, 255, 255, 102); border-radius: 5px; }"));
    for (int i = 1; i <= 4; ++i) {
        // Button1 stores into LPredef[0] and Button4 into LPredef[3]; the fifth swatch has no
        // button because CPColorChange and Setcolor overwrite it.
        TBitmapSpeedButton *b = button(QStringLiteral("Button%1").arg(i));
        b->OnClick = [this, i](TObject *) { PrefButtonClick(i - 1); };
        bindHint(b, QStringLiteral("Añadir a los colores preferidos"));
    }
    ui->BMore->OnClick = [this](TObject *) { BMoreClick(); };
    ui->CPColor->OnChange = [this](TObject *) { CPColorChange(); };
    // The panel starts white, as the fifth swatch does.
    {
        // The handler is taken off while the start colour is set, so that it cannot count as a
        // pick by the user.
        const TNotifyEvent keep = ui->CPColor->OnChange;
        ui->CPColor->OnChange = nullptr;
        ui->CPColor->setColor(0xFFFFFFFF);
        ui->CPColor->OnChange = keep;
    }
    SelectColor(L.first());
    // Both share one place because BMoreClick shows one and hides the other.
    ui->Lrect->move(5, 5);
    ui->CPColor->move(5, 5);
    RegisterReadyForm(this);
}

QFrame *Twndpalete::LO() const
{
    return ui->LO;
}

QFrame *Twndpalete::Rsel() const
{
    return ui->Rsel;
}

TColorPanel *Twndpalete::CPColor() const
{
    return ui->CPColor;
}

TBitmapSpeedButton *Twndpalete::button(const QString &name) const
{
    return ui->LO->findChild<TBitmapSpeedButton *>(name);
}

QFrame *Twndpalete::swatch(const QString &name) const
{
    return ui->LO->findChild<QFrame *>(name);
}

quint32 Twndpalete::swatchColor(const QFrame *r)
{
    return r ? r->property("FillColor").toUInt() : 0;
}

// The property keeps the exact value for comparisons, the style sheet only paints it: 0xFF960000
// becomes rgba(150, 0, 0, 255). Changing just one of them would make the shown and the reported
// colour differ.
void Twndpalete::setSwatchColor(QFrame *r, quint32 c)
{
    r->setProperty("FillColor", c);
    const QColor q = QColor::fromRgba(c);
    r->setStyleSheet(QStringLiteral("QFrame { background-color: rgba(%1, %2, %3, %4); border: 1px solid #808080; }")
                         .arg(q.red())
                         .arg(q.green())
                         .arg(q.blue())
                         .arg(q.alpha()));
}

int Twndpalete::swatchTag(const QFrame *r)
{
    return r ? r->property("Tag").toInt() : 0;
}

quint32 Twndpalete::color() const
{
    return ui->CPColor->color();
}

void Twndpalete::fireChange()
{
    if (fonchange)
        fonchange(this);
}

// Marks r and clears every other swatch in both lists, so at most one has Tag 1. Null clears all
// the marks and leaves the frame where it stands.
void Twndpalete::SelectColor(QFrame *r)
{
    for (int i = LPredef.size() - 1; i >= 0; --i)
        LPredef[i]->setProperty("Tag", LPredef[i] == r ? 1 : 0);
    for (QFrame *b : L)
        b->setProperty("Tag", b == r ? 1 : 0);
    if (!r)
        return;
    // The frame stands 3 px up and left of the swatch, in the swatch's parent.
    QWidget *parent = r->parentWidget();
    // Positions are relative to the parent, so the frame has to move into the swatch's parent
    // first. Qt hides a widget when its parent changes, hence the show.
    if (ui->Rsel->parentWidget() != parent) {
        ui->Rsel->setParent(parent);
        ui->Rsel->show();
    }
    ui->Rsel->move(r->x() - 3, r->y() - 3);
    ui->Rsel->raise();
}

void Twndpalete::CPColorChange()
{
    setSwatchColor(LPredef[4], ui->CPColor->color());
    SelectColor(LPredef[4]);
    fireChange();
}

// The swatch is selected after the panel gets its colour: should the panel answer with OnChange,
// CPColorChange moves the mark to the fifth preferred swatch, and this call brings it back to r.
void Twndpalete::r3Click(QFrame *r)
{
    ui->CPColor->setColor(swatchColor(r));
    SelectColor(r);
    fireChange();
}

void Twndpalete::Setcolor(quint32 v)
{
    // Colours are made opaque, so 0x00FF0000 becomes 0xFFFF0000 and matches swatch r3; the fixed
    // swatches all have full alpha.
    v |= 0xFF000000u;
    ui->CPColor->setColor(v);
    setSwatchColor(LPredef[4], v);
    if (!ui->CPColor->isHidden()) {
        SelectColor(LPredef[4]);
        return;
    }
    // Fixed swatches win over preferred ones of the same colour. The search cannot fail, as the
    // fifth preferred swatch has just been given v.
    for (QFrame *r : L)
        if (swatchColor(r) == v) {
            SelectColor(r);
            return;
        }
    for (QFrame *r : LPredef)
        if (swatchColor(r) == v) {
            SelectColor(r);
            return;
        }
}

quint32 Twndpalete::findbasiccolor() const
{
    for (QFrame *r : L)
        if (swatchTag(r) == 1)
            return swatchColor(r);
    for (QFrame *r : LPredef)
        if (swatchTag(r) == 1)
            return swatchColor(r);
    // Black is the answer when no swatch is marked, as after SelectColor(nullptr).
    return 0xFF000000;
}

// The source depends on what is on view: the free panel's colour when it is shown, otherwise the
// marked swatch.
void Twndpalete::AddColor(QFrame *r)
{
    setSwatchColor(r, !ui->CPColor->isHidden() ? ui->CPColor->color() : findbasiccolor());
}

void Twndpalete::PrefButtonClick(int index)
{
    AddColor(LPredef[index]);
    if (fOnpredef)
        fOnpredef(index, swatchColor(LPredef[index]));
}

void Twndpalete::setpredefcolor(int index, quint32 v)
{
    if (index < 0 || index >= LPredef.size())
        return;
    QFrame *r = LPredef[index];
    // A selected swatch that gets another colour loses the mark to the fifth one, so the selection
    // does not silently change colour with it.
    if (swatchTag(r) == 1 && swatchColor(r) != v)
        SelectColor(LPredef[4]);
    setSwatchColor(r, v);
}

void Twndpalete::getpredefcolor(int index, quint32 &v) const
{
    // An index out of range leaves v untouched, so the caller has to give it a value beforehand.
    if (index >= 0 && index < LPredef.size())
        v = swatchColor(LPredef[index]);
}

void Twndpalete::BMoreClick()
{
    const bool panel = ui->CPColor->isHidden();
    ui->CPColor->setVisible(panel);
    ui->Lrect->setVisible(!panel);
    ui->BMore->settext(panelTranslate(panel ? QStringLiteral("Menos colores") : QStringLiteral("Mas colores")));
}

bool Twndpalete::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        auto *r = qobject_cast<QFrame *>(o);
        if (r && (L.contains(r) || LPredef.contains(r))) {
            r3Click(r);
            // The release is consumed here; other frames and other buttons go on to the base
            // class.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
