/*
 * Lets the customer choose how many pages to add and shows the total the book would reach. Init
 * ties the dialog to a document and resets the count. The add and remove handlers then move the
 * number box by one step and fnum by the product's increment, and UpdateCounts rebuilds both count
 * labels and the enabled state of the two buttons from fnum. That enabled state is also what the
 * add handler obeys, so each change of fnum has to be followed by UpdateCounts.
 */
#include "uwndaddpages.h"

#include "ui_uwndaddpages.h"

#include "dialogsupport.h"
#include "numberbox.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "usession.h"
#include "uwebproduct.h"

namespace {

const TWebproduct *addPagesProduct()
{
    return TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
}

} // namespace

TWNDAddPages::TWNDAddPages(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDAddPages>())
{
    ui->setupUi(this);
    // The box counts steps, not pages: with an increment of 4, a value of 3 goes with an fnum of
    // 12.
    ui->TB->SetRange(0, 10000);
    ui->BAdd->OnClick = [this](TObject *) { BAddClick(); };
    ui->BDec->OnClick = [this](TObject *) { BDecClick(); };
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    FormCreate();
}

TWNDAddPages::~TWNDAddPages() = default;

void TWNDAddPages::FormCreate()
{
    // The counts and the rule text are made up in code, already translated.
    if (!TSession::InstanceIsNull())
        for (QObject *c : {static_cast<QObject *>(ui->L1), static_cast<QObject *>(ui->LNum),
                           static_cast<QObject *>(ui->Ltotal)})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    RegisterReadyForm(this);
}

void TWNDAddPages::LoadRes(const QString &dir)
{
    dressDialogButtons({ui->Bok, ui->BCancel, ui->BDec, ui->BAdd});
    TWNDDialog::LoadRes(dir);
}

void TWNDAddPages::Init(TObject *p)
{
    // An object of another type leaves doc null; the total then starts from 0 and adding does
    // nothing.
    doc = dynamic_cast<TdtpDocument *>(p);
    ui->TB->SetValue(0);
    fnum = 0;
    const TWebproduct *prod = addPagesProduct();
    const QString inc = QString::number(prod ? prod->incpag : 0);
    ui->L1->setText(dialogTranslate(QStringLiteral("Al pulsar añadir se sumarán páginas de")) + QLatin1Char(' ') + inc +
                    QLatin1Char(' ') + dialogTranslate(QStringLiteral("en")) + QLatin1Char(' ') + inc +
                    QLatin1Char(' ') +
                    dialogTranslate(QStringLiteral(
                        "al final de su proyecto, después las podrá reorganizar como le interese")));
    translateDialog(this);
    UpdateCounts();
}

void TWNDAddPages::UpdateCounts()
{
    const TWebproduct *prod = addPagesProduct();
    const QString pages = dialogTranslate(QStringLiteral("páginas"));
    ui->LNum->setText(QString::number(fnum) + QLatin1Char(' ') + pages);
    int total = doc ? doc->NumFisicalPages() : 0;
    // This product setting counts two pages beyond the document's own. For example, 24 physical
    // pages with 4 to add show 24 + 2 + 4 = 30.
    if (prod && prod->FirstLastSimple == 2)
        total += 2;
    total += fnum;
    ui->Ltotal->setText(QString::number(total) + QLatin1Char(' ') + pages);
    qint32 minpag = 0, maxpag = 0;
    // Without a product the maximum stays 0, so the add button ends up disabled.
    if (prod)
        prod->findpaginespossibles(minpag, maxpag, nullptr);
    ui->BAdd->SetEnabled(total < maxpag);
    ui->BDec->SetEnabled(fnum > 0);
}

void TWNDAddPages::BAddClick()
{
    const TWebproduct *prod = addPagesProduct();
    // The enabled state is tested here as well, so a direct call keeps to the limit UpdateCounts
    // last worked out.
    if (!doc || !prod || !ui->BAdd->Enabled())
        return;
    qint32 minpag = 0, maxpag = 0;
    prod->findpaginespossibles(minpag, maxpag, nullptr);
    if (doc->NumFisicalPages() == maxpag)
        return;
    ui->TB->SetValue(ui->TB->Value() + 1);
    fnum += prod->incpag;
    UpdateCounts();
}

void TWNDAddPages::BDecClick()
{
    const TWebproduct *prod = addPagesProduct();
    if (!prod || ui->TB->Value() == 0)
        return;
    ui->TB->SetValue(ui->TB->Value() - 1);
    // The count is held at 0 even if the increment is larger than what is left. With an increment
    // of 4, two steps back go from 8 to 4 to 0, where UpdateCounts disables the button.
    fnum = std::max(0, fnum - prod->incpag);
    UpdateCounts();
}

void TWNDAddPages::BokClick()
{
    // Accepting with nothing to add takes the cancel path, so the OK callback can rely on fnum not
    // being 0.
    const TNotifyEvent &event = fnum != 0 ? FOnOk : FOnCancel;
    if (event)
        event(this);
}

void TWNDAddPages::BCancelClick()
{
    if (FOnCancel)
        FOnCancel(this);
}

TBitmapSpeedButton *TWNDAddPages::BAdd() const
{
    return ui->BAdd;
}

TBitmapSpeedButton *TWNDAddPages::BDec() const
{
    return ui->BDec;
}

TBitmapSpeedButton *TWNDAddPages::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDAddPages::BCancel() const
{
    return ui->BCancel;
}

QLabel *TWNDAddPages::LNum() const
{
    return ui->LNum;
}

QLabel *TWNDAddPages::Ltotal() const
{
    return ui->Ltotal;
}

QLabel *TWNDAddPages::L1() const
{
    return ui->L1;
}

NumberBox *TWNDAddPages::TB() const
{
    return ui->TB;
}
