/*
 * Compares the product in use with the one offered and decides whether the change may be
 * confirmed. Init takes the offered product, fills both halves of the dialog and, from the
 * document's page count and the product's limits, picks one of four messages and enables or
 * disables OK. A picture not yet on disk is requested, and OnImageprodGetted puts it in place when
 * it arrives, so Init has to run first for newprod to be known. OK and Cancel only fire the
 * opener's callbacks; the document isn't changed here.
 */
#include "uwndconfirmproductchange.h"

#include "ui_uwndconfirmproductchange.h"

#include "exceptions.h"
#include "imagefileutils.h"
#include "safepath.h"
#include "shelllog.h"
#include "ubasepage.h"
#include "ubaseimage.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "ufilecolec.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwebresource.h"
#include "uwebtemplate.h"
#include "uwndscreencontroller.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <typeinfo>

namespace {

// The editable image slots of a page, as the automatic filling counts them.
int imageSlots(const TBasePage *page)
{
    QList<TBaseshape *> images;
    page->findshapesbytype(typeid(TbaseImage), images);
    return int(std::count_if(images.cbegin(), images.cend(), [](const TBaseshape *s) { return s->editable; }));
}

QString productsPicturesFolder()
{
    return TSession::GetAppDir() + DIR_PRODUCTS;
}

} // namespace

// Every page of every template is weighed and the tightest fit wins. For n = 3 and pages with 2, 5
// and 4 slots, 2 is too few, 5 is taken first and 4 then replaces it. The comparison is strict, so
// on a tie the page met first keeps its place.
TWebtemplate *templateForPhotos(const QList<TWebtemplate *> &simples, int n)
{
    TWebtemplate *best = nullptr;
    int bestSlots = 0;
    for (TWebtemplate *t : simples)
        for (const TBasePage *page : t->L) {
            const int count = imageSlots(page);
            if (count >= n && (!best || count < bestSlots)) {
                best = t;
                bestSlots = count;
            }
        }
    return best;
}

Twndconfirmproductchange::Twndconfirmproductchange(QWidget *parent)
    : TWNDDialog(parent), ui(std::make_unique<Ui::Twndconfirmproductchange>())
{
    ui->setupUi(this);
    // The callback is looked up at the click, so the opener may set it after building the dialog,
    // and an unset one does nothing.
    ui->Bok->OnClick = [this](TObject *) {
        if (FOnOk)
            FOnOk(this);
    };
    ui->BCancel->OnClick = [this](TObject *) {
        if (FOnCancel)
            FOnCancel(this);
    };
    // The products' names and descriptions are the catalogue's, the
    // message is put together here.
    if (!TSession::InstanceIsNull())
        for (QObject *o : std::initializer_list<QObject *>{ui->LNomActual, ui->LnomNou, ui->MDescActual,
                                                           ui->MDescNou, ui->MDesc})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    ui->TImawaitActual->hide();
    ui->TImawaitNou->hide();
    RegisterReadyForm(this);
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Ui class to
// delete it.
Twndconfirmproductchange::~Twndconfirmproductchange() = default;

// A load failure is logged and goes no further, so Init can still fill in the texts. The wait
// label is hidden on both paths.
void Twndconfirmproductchange::loadPicture(const TWebproduct *p, TImageAbsoluteOpacity *ima, QWidget *wait)
{
    QImage picture;
    try {
        LoadImageFile(picture, safeJoin(productsPicturesFolder(), p->image));
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("picture ") + bareFileName(p->image) + QLatin1Char(':') + exceptionMessage(e), true);
    }
    ima->SetBitmap(picture);
    wait->hide();
}

// Settles one side of the dialog in one of four ways: no product or no picture name leaves it
// blank, a file on disk is loaded at once, a pending job shows the wait label, and no job leaves
// it blank without one.
void Twndconfirmproductchange::showProductPicture(TWebproduct *p, TImageAbsoluteOpacity *ima, QWidget *wait)
{
    if (!p || p->image.isEmpty()) {
        ima->SetBitmap(QImage());
        wait->hide();
        return;
    }
    if (QFileInfo::exists(safeJoin(productsPicturesFolder(), p->image))) {
        loadPicture(p, ima, wait);
        return;
    }
    ima->SetBitmap(QImage());
    // Without a download job (one that ended without its file) nothing is
    // on its way: no wait label that never ends.
    if (!p->image_stream) {
        wait->hide();
        return;
    }
    // Asked for first; its arrival (OnImageprodGetted) replaces the wait label.
    TSession *s = TSession::instance();
    s->AddWebResource(p->image_stream);
    s->PriorizeWebResource(p->image_stream);
    wait->show();
    wait->raise();
}

void Twndconfirmproductchange::Init(TObject *p)
{
    TSession *s = TSession::instance();
    // A null or an object of another class leaves newprod null, which the lines below test before
    // using it.
    newprod = dynamic_cast<TWebproduct *>(p);
    TWebproduct *current = s->prod;
    showProductPicture(current, ui->ICactual, ui->TImawaitActual);
    showProductPicture(newprod, ui->ICNOu, ui->TImawaitNou);
    ui->MDescActual->setPlainText(current ? current->desc() : QString());
    ui->MDescNou->setPlainText(newprod ? newprod->desc() : QString());
    ui->LNomActual->setText(current ? current->name() : QString());
    ui->LnomNou->setText(newprod ? newprod->name() : QString());
    if (QWidget *root = rootLayout())
        s->TranslateFMXObject(root);

    // Without a document the count is taken as 1, the cover alone, which gives 0 pages below. With
    // 13 document pages the result is 2 * 12 = 24.
    const int pageCount = doc ? doc->PageCount() : 1;
    // The first page is the cover, every further one a spread.
    const int pages = 2 * (pageCount - 1);
    const QString crlf = QStringLiteral("\r\n");
    const QString count = QString::number(pages);
    if (newprod && pages < newprod->minpag) {
        ui->MDesc->setText(QStringLiteral("Tu documento actual tiene ") + count + QStringLiteral(" páginas y") +
                           QStringLiteral(" el nuevo producto necesita un mínimo de ") +
                           QString::number(newprod->minpag) + QStringLiteral(".") + crlf +
                           QStringLiteral("Por este motivo se añadirán páginas extras en blanco al final del "
                                          "documento que ") +
                           QStringLiteral("deberás rellenar"));
        ui->Bok->SetEnabled(true);
    } else if (newprod && pages > newprod->maxpag) {
        QList<TDocImageInfo *> cover, inner;
        if (doc)
            doc->GetListUserImas(cover, inner);
        // Only the inner photos count toward the space needed. The number is taken before the
        // entries, which are this method's to delete, are freed.
        const qsizetype photos = inner.size();
        qDeleteAll(cover);
        qDeleteAll(inner);
        const float ratio = float(photos) / float(newprod->maxpag);
        // Rounds up so that no photo is left over: 25 photos on 10 pages give 2.5 and n = 3, while
        // 20 on 10 give exactly 2 and stay at 2.
        const int n = ratio == float(int(ratio)) ? int(ratio) : int(ratio) + 1;
        const QString head = QStringLiteral("Tu documento actual tiene ") + count + QStringLiteral(" páginas y ") +
                             QStringLiteral("el nuevo producto admite un máximo de ") +
                             QString::number(newprod->maxpag) + QStringLiteral(".") + crlf;
        if (!templateForPhotos(s->Lcostemplates.fromprod.Lsimples, n)) {
            ui->MDesc->setText(head +
                               QStringLiteral("Este producto no admite recolocar todas las imágenes actuales en "
                                              "estas ") +
                               QString::number(newprod->maxpag) + QStringLiteral(" páginas"));
            // The one case that blocks the change. The other branches enable OK again, because an
            // earlier Init may have left it disabled.
            ui->Bok->SetEnabled(false);
        } else {
            ui->MDesc->setText(head +
                               QStringLiteral("Por este motivo se suprimiran páginas y se reorganizarán las "
                                              "imágenes añadidas ") +
                               QStringLiteral("para hacerlas caber en el nuevo espacio disponible.") + crlf +
                               QStringLiteral("TODOS LOS TEXTOS Y DEMÁS OBJETOS SERÁN SUPRIMIDOS."));
            ui->Bok->SetEnabled(true);
        }
    } else {
        ui->MDesc->setText(QStringLiteral("El nuevo producto elegido es totalmente compatible con tu producto actual"));
        ui->Bok->SetEnabled(true);
    }
}

// Refreshes either side, or both, by comparing product ids and not pointers, so another object for
// the same product is served too. A sender that isn't a job carrying a product is ignored.
void Twndconfirmproductchange::OnImageprodGetted(TObject *sender)
{
    auto *job = dynamic_cast<TWebResource *>(sender);
    auto *p = job ? dynamic_cast<TWebproduct *>(job->p) : nullptr;
    if (!p)
        return;
    // With the job dropped, a later showProductPicture that finds no file won't wait for it again.
    // The job isn't read after this point.
    p->image_stream.reset();
    const TWebproduct *current = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
    if (current && current->id == p->id)
        loadPicture(p, ui->ICactual, ui->TImawaitActual);
    if (newprod && newprod->id == p->id)
        loadPicture(p, ui->ICNOu, ui->TImawaitNou);
}

void Twndconfirmproductchange::LoadRes(const QString &dir)
{
    // Another resource folder loads the button pictures again.
    const bool load = !ResLoaded || dir != lastresdir;
    if (Twndscreencontroller *main = wndscreencontroller())
        for (TBitmapSpeedButton *b : {ui->Bok, ui->BCancel})
            main->LoadButStyle(b, load, false);
    // Comes after load is worked out, because that test reads ResLoaded and lastresdir, which are
    // inherited from the base.
    TWNDDialog::LoadRes(dir);
}

TBitmapSpeedButton *Twndconfirmproductchange::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *Twndconfirmproductchange::BCancel() const
{
    return ui->BCancel;
}

QLabel *Twndconfirmproductchange::LProduct() const
{
    return ui->LnomNou;
}

QLabel *Twndconfirmproductchange::label(const QString &name) const
{
    // The root may sit in the host's dialog panel.
    return rootLayout() ? rootLayout()->findChild<QLabel *>(name) : findChild<QLabel *>(name);
}

QPlainTextEdit *Twndconfirmproductchange::memo(const QString &name) const
{
    // The root may sit in the host's dialog panel.
    return rootLayout() ? rootLayout()->findChild<QPlainTextEdit *>(name) : findChild<QPlainTextEdit *>(name);
}

TImageAbsoluteOpacity *Twndconfirmproductchange::picture(const QString &name) const
{
    // The root may sit in the host's dialog panel.
    return rootLayout() ? rootLayout()->findChild<TImageAbsoluteOpacity *>(name) : findChild<TImageAbsoluteOpacity *>(name);
}
