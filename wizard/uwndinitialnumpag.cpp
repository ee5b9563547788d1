/*
 * Lets the customer choose a book's starting page count and shows at once what that count means.
 * Init takes the recommended count from the session, fills the combo with the product's counts and
 * runs BrecomanatClick, which picks the recommendation; that path and a choice by hand both end in
 * CBPagesChange. There the count goes into the session's initialnumpages, the photo capacity and
 * the price are worked out anew, and BOk is enabled only when a price was found. Init needs a
 * current product in the session and throws without one.
 */
#include "uwndinitialnumpag.h"

#include "ui_uwndinitialnumpag.h"

#include "exceptions.h"
#include "pagecountlist.h"
#include "rounding.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"
#include "windowregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

TWNDInitialNumPag::TWNDInitialNumPag(QWidget *parent) : QWidget(parent), ui(new Ui::TWNDInitialNumPag)
{
    ui->setupUi(this);
    // FormCreate
    if (!TSession::InstanceIsNull())
        for (QObject *o : std::initializer_list<QObject *>{ui->CBPages, ui->Lpreu, ui->LDesc})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    // Serves choices made by hand. The form's own changes to the combo run with its signals
    // blocked and call CBPagesChange themselves where needed, so a count is not priced twice.
    connect(ui->CBPages, &QComboBox::currentIndexChanged, this, [this] { CBPagesChange(); });
    ui->Brecomanat->OnClick = [this](TObject *) { BrecomanatClick(); };
    ui->BOk->OnClick = [this](TObject *) { BOkClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    RegisterReadyForm(this);
}

TWNDInitialNumPag::~TWNDInitialNumPag() = default;

QWidget *TWNDInitialNumPag::ScaleRoot() const
{
    return ui->ScaleRoot;
}
QComboBox *TWNDInitialNumPag::CBPages() const
{
    return ui->CBPages;
}
TBitmapSpeedButton *TWNDInitialNumPag::Brecomanat() const
{
    return ui->Brecomanat;
}
QLabel *TWNDInitialNumPag::LDesc() const
{
    return ui->LDesc;
}
QLabel *TWNDInitialNumPag::Lpreu() const
{
    return ui->Lpreu;
}
TBitmapSpeedButton *TWNDInitialNumPag::BOk() const
{
    return ui->BOk;
}
TBitmapSpeedButton *TWNDInitialNumPag::BCancel() const
{
    return ui->BCancel;
}

void TWNDInitialNumPag::Init(TdtpDocument *document)
{
    TSession *s = TSession::instance();
    if (!s->prod)
        throw Exception(QStringLiteral("no current product"));
    // 1.
    doc = document;
    // Kept in a member because BrecomanatClick goes back to it and CBPagesChange compares each
    // choice with it.
    paginesoptimes = s->CalcPaginesOptimes(s->Initialusernumimas);
    // 2. The list keeps the product's own counts.
    int curmin = 0, curmax = 0;
    s->CalcCurrentMinMaxpag(curmin, curmax);
    // 3.
    {
        // Filling the combo moves its current index, which would otherwise run CBPagesChange and
        // price a count before the recommendation is chosen.
        const QSignalBlocker quiet(ui->CBPages);
        ui->CBPages->clear();
        ui->CBPages->addItems(pageCountItems(s->prod->minpag, s->prod->maxpag, s->prod->incpag, 0));
    }
    // 4.
    BrecomanatClick();
}

// Goes back to the recommended count. The session first gets the recommendation itself; when a
// listed entry is found, CBPagesChange replaces it with that entry's count. With 47 recommended
// and 40, 44 and 48 listed, 44 is chosen and stored. With no entry found (-1) the session keeps 47
// and the texts stay as they were.
void TWNDInitialNumPag::BrecomanatClick()
{
    TSession *s = TSession::instance();
    s->initialnumpages = paginesoptimes;
    bool exact = false;
    int index = -1;
    {
        const QSignalBlocker quiet(ui->CBPages);
        index = pageCountIndex([this] {
            QStringList items;
            for (int i = 0; i < ui->CBPages->count(); ++i)
                items << ui->CBPages->itemText(i);
            return items;
        }(), paginesoptimes, exact);
        ui->CBPages->setCurrentIndex(index);
    }
    // A recommendation off the list (the session's limits, narrowed by the
    // finishes or lowered for single first and last pages, are not the
    // product's) takes the nearest listed count below it.
    if (!exact)
        shellLog(QStringLiteral("TWNDInitialNumPag: recommended ") + QString::number(paginesoptimes) +
                     QStringLiteral(" pages not listed, ") +
                     (index >= 0 ? ui->CBPages->itemText(index) : QStringLiteral("none")) +
                     QStringLiteral(" chosen"),
                 false);
    // The index was set with signals blocked, so the session, the texts and the price are brought
    // up to date by this call.
    if (index >= 0)
        CBPagesChange();
}

// Reads the count from the entry's text, so each entry must be a plain number. The capacity shown
// is count times photos per page, ties going to the even number: 25 pages at 1.5 give 37.5, shown
// as 38, while 27 pages give 40.5, shown as 40.
void TWNDInitialNumPag::CBPagesChange()
{
    TSession *s = TSession::instance();
    if (ui->CBPages->currentIndex() < 0 || !s->prod)
        return;
    // 1.
    s->initialnumpages = ui->CBPages->currentText().toInt();
    // 2.
    ui->Brecomanat->setVisible(s->initialnumpages != paginesoptimes);
    // 3.
    ui->LDesc->setText(s->Translate(QStringLiteral("Con el nº de páginas seleccionado, tendrás espacio para unas ")) +
                       QString::number(roundHalfEven(double(s->initialnumpages) * s->prod->IMAS_PER_PAGE_OPTIMUS)) +
                       s->Translate(QStringLiteral(" imágenes.")));
    // 4.
    QStringList templates;
    // Pages without xmldata are passed over, so the list can be shorter than the document; with no
    // document it stays empty.
    if (doc)
        for (int i = 0; i < doc->PageCount(); ++i)
            if (const TDtpPage *page = doc->GetPage(i); page && page->xmldata())
                templates << page->xmldata()->basetemplateid;
    // 5.
    float price = -2;
    // A failed calculation, or a missing price window, must not end the form: it is logged and
    // turned into -2, and the customer can still try another count.
    try {
        auto *box = dynamic_cast<PriceWindow *>(programWindow(QStringLiteral("TWNDprice")));
        if (!box)
            throw Exception(QStringLiteral("no price box"));
        price = box->CalcPreu(s->initialnumpages, &templates, false);
    } catch (const std::exception &e) {
        shellLog(exceptionMessage(e), true);
        shellLog(QStringLiteral("CalcPreu:") + exceptionMessage(e), true);
        price = -2;
    }
    // 6., 7.
    ui->Lpreu->setText(price >= 0 ? s->Translate(QStringLiteral("Precio")) + QStringLiteral(": ") + priceText(price)
                                  : s->Translate(QStringLiteral("No se ha podido calcular el precio")));
    // A price of 0 is accepted; a negative one means there is none, and OK stays disabled until a
    // count can be priced.
    ui->BOk->SetEnabled(price >= 0);
}

void TWNDInitialNumPag::BOkClick()
{
    if (FOnOk)
        FOnOk(this);
}

void TWNDInitialNumPag::BCancelClick()
{
    if (FOnCancel)
        FOnCancel(this);
}
