/*
 * Connects one rectangle at a time to its side panel. setrectangle is the entry: it releases the
 * former rectangle, loads the colour, builds the swatches for a limited palette and lets the
 * position panel follow size changes. Picks come back through CPColorChange or SwatchClick, which
 * run under runPanelHandler with the rectangle's page and do nothing while no rectangle is bound.
 * The flag m_colourHandler keeps colours loaded by the panel itself from being written back as
 * edits.
 */
#include "uwndrectangleprops.h"

#include "ui_uwndrectangleprops.h"

#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ucolorpanel.h"
#include "udtprectangle.h"
#include "udtppage.h"
#include "upospanel.h"
#include "usession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

Twndrectangleprops::Twndrectangleprops(QWidget *parent)
    : TToolForm(parent), ui(std::make_unique<Ui::WNDRectangleprops>())
{
    ui->setupUi(this);
    FormCreate();
}

Twndrectangleprops::~Twndrectangleprops()
{
    if (TUpdateRect)
        TUpdateRect->stop();
    // The swatches sit in the root; a root that went with the window it was
    // lent to took them along.
    if (m_root)
        freeSwatches();
    // The position panel was created without a parent, so it is deleted here. A rectangle that
    // lives on holds it in OnSizeChange through a QPointer, which is null from now on.
    delete frmpos;
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void Twndrectangleprops::FormCreate()
{
    lay = ui->LRectangleProps;
    m_root = ui->LRectangleProps;
    frmpos = new TWNDPosPanel;
    // Only the position panel's inner frame is shown, inside ExpPos; setParent hides it, so it has
    // to be shown again.
    frmpos->LColor()->setParent(ui->ExpPos);
    frmpos->LColor()->setGeometry(ui->ExpPos->rect());
    frmpos->LColor()->show();
    TUpdateRect = new QTimer(this);
    TUpdateRect->setInterval(1000);
    connect(TUpdateRect, &QTimer::timeout, this, &Twndrectangleprops::TUpdateRectTimer);
    {
        const QSignalBlocker none(ui->CPColor);
        m_colourHandler = false;
        ui->CPColor->setColor(0xFFFFFFFF);
        m_colourHandler = true;
    }
    // OnChange is a callback and not a Qt signal, so a signal blocker does not hold it back; the
    // flag does that.
    ui->CPColor->OnChange = [this](TObject *) {
        if (m_colourHandler)
            CPColorChange();
    };
    // Palette names and rectangle names are shown as they are.
    if (!TSession::InstanceIsNull()) {
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->SBFixedColors);
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->LDesc);
    }
    RegisterReadyForm(this);
}

void Twndrectangleprops::Init()
{
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LRectangleProps);
}

QFrame *Twndrectangleprops::LRectangleProps() const
{
    return ui->LRectangleProps;
}

QWidget *Twndrectangleprops::control(const QString &name) const
{
    return ui->LRectangleProps->findChild<QWidget *>(name);
}

TColorPanel *Twndrectangleprops::CPColor() const
{
    return ui->CPColor;
}

QLabel *Twndrectangleprops::LDesc() const
{
    return ui->LDesc;
}

// Equal limits stop the layout from stretching the widget. Height 0 also hides it, so that its
// layout skips it altogether.
void Twndrectangleprops::setHeight(QWidget *w, int h)
{
    w->setMinimumHeight(h);
    w->setMaximumHeight(h);
    w->setVisible(h > 0);
}

void Twndrectangleprops::freeSwatches()
{
    // Buttons go before rows: an added row is the parent of its buttons, and deleting it first
    // would leave dead pointers in LBColors. The first row, Layout5, belongs to the form and
    // stays.
    qDeleteAll(LBColors);
    LBColors.clear();
    qDeleteAll(LLayers);
    LLayers.clear();
}

// Rebinds the panel; null unbinds it. On null the old doc and swatches remain, and the handlers
// return early because Frectangle is null.
void Twndrectangleprops::setrectangle(TDtpRectangle *s)
{
    // Without this the former rectangle would go on moving the position panel after it is no
    // longer the bound one.
    if (Frectangle)
        Frectangle->OnSizeChange = nullptr;
    Frectangle = s;
    frmpos->setshape(s);
    // 1.
    TUpdateRect->stop();
    if (!s) {
        ui->LDesc->setText(panelTranslate(QStringLiteral("Rectángulo seleccionado")));
        return;
    }
    doc = s->document();
    // 2.
    const QString name = s->xmldata()->name;
    ui->LDesc->setText(name.isEmpty() ? panelTranslate(QStringLiteral("Rectángulo seleccionado")) : name);
    m_colourHandler = false;
    ui->CPColor->setColor(s->color());
    m_colourHandler = true;
    // 3.
    freeSwatches();
    // 4.
    const bool limited = s->paletelimited();
    // Exactly one of the two areas gets a height, depending on whether the rectangle is limited to
    // its palette.
    setHeight(ui->PFreeColor, limited ? 0 : 140);
    setHeight(ui->SBFixedColors, limited ? 150 : 0);
    // 5.
    if (limited) {
        auto *column = static_cast<QVBoxLayout *>(ui->SBFixedColorsContent->layout());
        QWidget *rowWidget = ui->Layout5;
        int inRow = 0;
        for (int i = 0; i < s->NumPaletecolors(); ++i) {
            QString colourName;
            qint32 colour = 0;
            // The colour comes as a signed number; the casts to quint32 below restore its bits, so
            // -65536 is 0xFFFF0000, opaque red.
            s->GetPaletecolor(i, colourName, colour);
            // A row is opened only when a sixth button needs it. Twelve colours fill Layout5 and
            // LayoutRow2 with five each and put two into LayoutRow3; a palette of five adds no
            // row.
            if (inRow == 5) {
                rowWidget = new QWidget(ui->SBFixedColorsContent);
                rowWidget->setObjectName(QStringLiteral("LayoutRow%1").arg(LLayers.size() + 2));
                setHeight(rowWidget, ui->Layout5->maximumHeight());
                auto *h = new QHBoxLayout(rowWidget);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(0);
                h->addStretch();
                // Inserting one place before the end keeps the column's last item last.
                column->insertWidget(column->count() - 1, rowWidget);
                LLayers << rowWidget;
                inRow = 0;
            }
            auto *b = new TBitmapSpeedButton(rowWidget);
            b->setObjectName(QStringLiteral("Swatch%1").arg(i + 1));
            b->setFixedSize(37, 37);
            QImage im(30, 30, QImage::Format_ARGB32_Premultiplied);
            im.fill(QColor::fromRgba(quint32(colour)));
            b->SetBitmap(im);
            b->SetImageWidth(30);
            b->SetImageHeight(30);
            b->settext(colourName);
            b->SetTextVisible(false);
            b->setProperty("Tag", quint32(colour));
            b->OnClick = [this, b](TObject *) { SwatchClick(b); };
            bindHint(b, colourName);
            auto *h = static_cast<QHBoxLayout *>(rowWidget->layout());
            // The button goes in at its place in the row, ahead of the stretch that pushes the
            // buttons to the left.
            h->insertWidget(inRow, b);
            LBColors << b;
            ++inRow;
        }
    }
    // 6.
    // The object may outlive this panel (a pinned panel goes with its page).
    s->OnSizeChange = [pos = QPointer<TWNDPosPanel>(frmpos)](TDtpShape *o) {
        if (pos)
            pos->SetPos(o);
    };
}

// A swatch is a single choice, so it goes straight to setColor and does not join the run of picks
// that CPColorChange uses.
void Twndrectangleprops::SwatchClick(TBitmapSpeedButton *b)
{
    if (!Frectangle)
        return;
    const quint32 c = b->property("Tag").toUInt();
    runPanelHandler(QStringLiteral("rectangleprops.swatch"), [&] { Frectangle->setColor(c); }, Frectangle->page());
}

void Twndrectangleprops::CPColorChange()
{
    if (!Frectangle)
        return;
    // The colour is read once, so whichever of the two setters runs writes the same value.
    const quint32 c = ui->CPColor->color();
    runPanelHandler(
        QStringLiteral("rectangleprops.color"),
        [&] {
            // Changes within the timer's interval join the first one's undo step.
            m_editRun.edit(
                Frectangle->page(), TUpdateRect, [&] { Frectangle->setColor(c); },
                [&] { Frectangle->SetRectProps_NoEventsCall(c); });
        },
        Frectangle->page());
}

void Twndrectangleprops::TUpdateRectTimer()
{
    // A QTimer repeats by default; stopping it at the first timeout ends the run, and the next
    // pick starts a new undo step.
    TUpdateRect->stop();
}
