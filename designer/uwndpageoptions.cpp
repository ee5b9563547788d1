/*
 * Shows a document's numbering style and picture enhancement as pressed or released buttons; the
 * document itself is only read. Init loads the state, the click handlers keep the numbering
 * toggles exclusive through choose and applyClickable, and OK and Cancel call the owner's
 * callbacks if they are set. The result stays in the buttons' pressed states, which the accessors
 * expose.
 */
#include "uwndpageoptions.h"

#include "ui_uwndpageoptions.h"

#include "dialogsupport.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"

TWNDPageOptions::TWNDPageOptions(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDPageOptions>())
{
    ui->setupUi(this);
    ui->BNoNum->OnClick = [this](TObject *) { BNoNumClick(); };
    ui->BInfCenter->OnClick = [this](TObject *) { BInfCenterClick(); };
    ui->BInfLat->OnClick = [this](TObject *) { BInfLatClick(); };
    ui->Bok->OnClick = [this](TObject *) {
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        if (FOnCancel)
            FOnCancel(this);
    };
    RegisterReadyForm(this);
}

TWNDPageOptions::~TWNDPageOptions() = default;

// If p is null or not a TdtpDocument, the cast gives null and the dialog shows no numbering and
// the enhancement released.
void TWNDPageOptions::Init(TObject *p)
{
    const auto *doc = dynamic_cast<const TdtpDocument *>(p);
    ui->BImaAutomejora->SetIsPressed(doc && doc->StretchHistogram());
    const TPageNumeracio n = doc ? doc->PageNumeracio() : pn_none;
    ui->BNoNum->SetIsPressed(n == pn_none);
    ui->BInfCenter->SetIsPressed(n == pn_infcenter);
    ui->BInfLat->SetIsPressed(n == pn_inflat);
    applyClickable();
    for (TBitmapSpeedButton *b : {ui->BNoNum, ui->BInfCenter, ui->BInfLat, ui->BImaAutomejora})
        b->ApplyState();
    translateDialog(this);
}

void TWNDPageOptions::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BCancel});
    dressDialogButtons({ui->BNoNum, ui->BInfCenter, ui->BInfLat, ui->BImaAutomejora}, true);
}

// Leaves the state of chosen itself alone: with BInfLat chosen, only BNoNum and BInfCenter are
// released. applyClickable must come last because it reads the states just changed and makes the
// released toggles clickable again.
void TWNDPageOptions::choose(TBitmapSpeedButton *chosen)
{
    for (TBitmapSpeedButton *b : {ui->BNoNum, ui->BInfCenter, ui->BInfLat})
        if (b != chosen) {
            b->SetIsPressed(false);
            b->ApplyState();
        }
    applyClickable();
}

// BImaAutomejora stays out of this loop and of choose, as it is independent of the numbering.
void TWNDPageOptions::applyClickable()
{
    for (TBitmapSpeedButton *b : {ui->BNoNum, ui->BInfCenter, ui->BInfLat})
        b->setAttribute(Qt::WA_TransparentForMouseEvents, b->IsPressed());
}

void TWNDPageOptions::BNoNumClick()
{
    choose(ui->BNoNum);
}

void TWNDPageOptions::BInfCenterClick()
{
    choose(ui->BInfCenter);
}

void TWNDPageOptions::BInfLatClick()
{
    choose(ui->BInfLat);
}

TBitmapSpeedButton *TWNDPageOptions::BNoNum() const
{
    return ui->BNoNum;
}

TBitmapSpeedButton *TWNDPageOptions::BInfCenter() const
{
    return ui->BInfCenter;
}

TBitmapSpeedButton *TWNDPageOptions::BInfLat() const
{
    return ui->BInfLat;
}

TBitmapSpeedButton *TWNDPageOptions::BImaAutomejora() const
{
    return ui->BImaAutomejora;
}

TBitmapSpeedButton *TWNDPageOptions::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDPageOptions::BCancel() const
{
    return ui->BCancel;
}
