/*
 * Edits the two colours and the direction of a background through two palettes and a combo box.
 * setdata loads the controls with no background bound and binds it last; from then on a pick in
 * the visible window goes through applyColour to the background and on to fonchange. The timer
 * measures the gap between picks, and while a run lasts they share one undo step. Accepting and
 * cancelling both release the background, but cancelling first writes back the colours and
 * direction kept at opening.
 */
#include "uwnddegradats.h"

#include "ui_uwnddegradats.h"

#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "udtpimage.h"
#include "uwndpalete.h"

#include <QComboBox>
#include <QTimer>

Twnddegradats::Twnddegradats(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDDegradats>())
{
    ui->setupUi(this);
    FormCreate();
}

Twnddegradats::~Twnddegradats()
{
    if (TUpdateIma)
        TUpdateIma->stop();
    // The palettes have no parent, so they are deleted here, ahead of the root that holds their LO
    // widgets.
    delete CPColor1;
    delete CPColor2;
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void Twnddegradats::FormCreate()
{
    lay = ui->LColor;
    m_root = ui->LColor;
    ui->LColor->hide();
    CPColor1 = new Twndpalete;
    CPColor2 = new Twndpalete;
    CPColor1->LO()->setParent(ui->LColor);
    CPColor1->LO()->move(13, 28);
    CPColor1->LO()->show();
    CPColor2->LO()->setParent(ui->LColor);
    CPColor2->LO()->move(13, 218);
    CPColor2->LO()->show();
    CPColor1->fonchange = [this](TObject *) { CPColor1Change(); };
    CPColor2->fonchange = [this](TObject *) { CPColor2Change(); };
    // A preset changed in one palette is copied to the other, so both offer the same four and
    // getpredefs can read them from CPColor1 alone.
    CPColor1->fOnpredef = [this](int i, quint32 c) { mirrorPredef(CPColor2, i, c); };
    CPColor2->fOnpredef = [this](int i, quint32 c) { mirrorPredef(CPColor1, i, c); };
    ui->CBDir->addItem(panelTranslate(QStringLiteral("Dirección horizontal")));
    ui->CBDir->addItem(panelTranslate(QStringLiteral("Dirección vertical")));
    connect(ui->CBDir, &QComboBox::currentIndexChanged, this, [this] {
        if (m_dirHandler)
            CBDirChange();
    });
    TUpdateIma = new QTimer(this);
    TUpdateIma->setInterval(1000);
    connect(TUpdateIma, &QTimer::timeout, this, &Twnddegradats::TUpdateImaTimer);
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    ui->BDegradados->OnClick = [this](TObject *) { BDegradadosClick(); };
    RegisterReadyForm(this);
}

QFrame *Twnddegradats::LColor() const
{
    return ui->LColor;
}

QComboBox *Twnddegradats::CBDir() const
{
    return ui->CBDir;
}

TBitmapSpeedButton *Twnddegradats::button(const QString &name) const
{
    return ui->LColor->findChild<TBitmapSpeedButton *>(name);
}

void Twnddegradats::setdata(TDtpBackGround *b, TNotifyEvent onchange, TNotifyEvent OnAcepted, TNotifyEvent OnCanceled,
                            TNotifyEvent OnShowColor, quint32 color1, quint32 color2, int dir)
{
    // The palettes take the opening colours before the background is bound,
    // so that taking them changes nothing.
    bck = nullptr;
    // Ends a run left over from the last opening, so the first pick of this one starts an undo
    // step of its own.
    TUpdateIma->stop();
    fonchange = std::move(onchange);
    FOnAcepted = std::move(OnAcepted);
    FOnCanceled = std::move(OnCanceled);
    FOnShowColor = std::move(OnShowColor);
    _backcolor1 = color1;
    _backcolor2 = color2;
    FInitialColor1 = color1;
    FInitialColor2 = color2;
    // Kept exactly as given. The combo shows its first entry for anything but 1, yet cancelling
    // restores the original number, for example -1.
    FInitialdir = dir;
    m_dirHandler = false;
    ui->CBDir->setCurrentIndex(dir == 1 ? 1 : 0);
    m_dirHandler = true;
    CPColor1->Setcolor(color1);
    CPColor2->Setcolor(color2);
    bck = b;
}

void Twnddegradats::applyColour(bool second)
{
    if (!ui->LColor->isVisible() || !bck)
        return;
    const quint32 c = second ? CPColor2->color() : CPColor1->color();
    (second ? _backcolor2 : _backcolor1) = c;
    // Two ways of writing the colour are handed over: the ordinary setter for a pick that begins a
    // step, and the no-events one for a pick that joins it.
    runPanelHandler(QStringLiteral("wnddegradats.color"), [&] {
        // Picks within a second of the last one join its undo step.
        m_editRun.edit(
            bck->page(), TUpdateIma, [&] { second ? bck->Setcolor2(c) : bck->Setcolor(c); },
            [&] { second ? bck->setcolor2_noevents_call(c) : bck->setcolor_noevents_call(c); });
    });
    if (fonchange)
        fonchange(this);
}

void Twnddegradats::CPColor1Change()
{
    applyColour(false);
}

void Twnddegradats::CPColor2Change()
{
    applyColour(true);
}

void Twnddegradats::TUpdateImaTimer()
{
    // A QTimer repeats by default. Stopping it at its first tick makes it a one-shot that marks
    // the end of a run.
    TUpdateIma->stop();
}

void Twnddegradats::CBDirChange()
{
    if (!ui->LColor->isVisible() || !bck)
        return;
    // The combo's index is the direction itself, 0 horizontal and 1 vertical. It is written
    // directly, outside the run of colour picks.
    runPanelHandler(QStringLiteral("wnddegradats.dir"), [&] { bck->Setcolordir(ui->CBDir->currentIndex()); });
    if (fonchange)
        fonchange(this);
}

void Twnddegradats::mirrorPredef(Twndpalete *to, int index, quint32 c)
{
    to->setpredefcolor(index, c);
    if (FonColorPredefschange)
        FonColorPredefschange(this);
}

void Twnddegradats::getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const
{
    CPColor1->getpredefcolor(0, c1);
    CPColor1->getpredefcolor(1, c2);
    CPColor1->getpredefcolor(2, c3);
    CPColor1->getpredefcolor(3, c4);
}

void Twnddegradats::setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4)
{
    for (Twndpalete *p : {CPColor1, CPColor2}) {
        p->setpredefcolor(0, c1);
        p->setpredefcolor(1, c2);
        p->setpredefcolor(2, c3);
        p->setpredefcolor(3, c4);
    }
}

void Twnddegradats::BOkClick()
{
    // The callback runs while bck is still bound and the root visible; both are let go afterwards.
    if (FOnAcepted)
        FOnAcepted(this);
    ui->LColor->hide();
    FOnAcepted = nullptr;
    bck = nullptr;
    TUpdateIma->stop();
}

void Twnddegradats::BCancelClick()
{
    // The three opening values go back whichever of them changed, and FOnCanceled runs after that
    // but before bck is cleared, so it sees the restored background.
    if (bck) {
        TDtpBackGround *b = bck;
        runPanelHandler(QStringLiteral("wnddegradats.cancel"), [&] {
            b->Setcolor(FInitialColor1);
            b->Setcolor2(FInitialColor2);
            b->Setcolordir(FInitialdir);
        });
    }
    if (FOnCanceled)
        FOnCanceled(this);
    ui->LColor->hide();
    bck = nullptr;
    TUpdateIma->stop();
}

void Twnddegradats::BDegradadosClick()
{
    // bck stays bound here, but applyColour and CBDirChange return early while the root is hidden.
    ui->LColor->hide();
    TUpdateIma->stop();
    if (FOnShowColor)
        FOnShowColor(this);
}
