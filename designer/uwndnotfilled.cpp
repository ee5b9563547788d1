/*
 * Checks a document before the user goes on with it, and warns about cut texts, low-resolution
 * images and image boxes still empty. Init scans the pages, selects the first problem shape in the
 * document, builds the warning text and enables the buttons. A click then goes through fire, which
 * disables the three buttons before calling the handler, so Init has to run again before the
 * dialog can be reused.
 */
#include "uwndnotfilled.h"

#include "ui_uwndnotfilled.h"

#include "dialogsupport.h"
#include "ubasepage.h"
#include "ubitmapspeedbutton.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"

#include <QPlainTextEdit>

#include <typeinfo>

namespace {

// Without a session the text comes back untranslated, so the dialog still works.
QString reviewTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

// True only for T itself: a class derived from T does not match, as it would with dynamic_cast,
// and null gives false.
template<class T>
bool exactly(const TDtpShape *s)
{
    return s && typeid(*s) == typeid(T);
}

} // namespace

TWNDNotFilled::TWNDNotFilled(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDNotFilled>())
{
    ui->setupUi(this);
    // Keeps the untranslated text, because Init translates it anew on each call and must not start
    // from an already translated label.
    L1OrigText = ui->L1->text();
    if (!TSession::InstanceIsNull()) {
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->MAds);
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->L1);
    }
    ui->Bok->OnClick = [this](TObject *) { fire(FOnOk); };
    ui->BCancel->OnClick = [this](TObject *) { fire(FOnCancel); };
    // The preview button reports through FOnAbort, so whoever opens the dialog must attach the
    // preview action there.
    ui->BPreview->OnClick = [this](TObject *) { fire(FOnAbort); };
    RegisterReadyForm(this);
}

TWNDNotFilled::~TWNDNotFilled() = default;

void TWNDNotFilled::fire(const TNotifyEvent &event)
{
    // With no handler the buttons stay enabled, since nothing would follow the click.
    if (!event)
        return;
    // Disabled before the event runs, so that a second click cannot start another action while the
    // handler is working.
    for (TBitmapSpeedButton *b : {ui->Bok, ui->BCancel, ui->BPreview})
        b->SetEnabled(false);
    event(this);
}

void TWNDNotFilled::LoadRes(const QString &dir)
{
    TWNDDialog::LoadRes(dir);
    dressDialogButtons({ui->Bok, ui->BPreview, ui->BCancel});
}

// Turns a zero-based page index into the label shown to the user. When the product's apptype is 0,
// index 0 is the cover and each later index is usually a spread of two numbered pages; otherwise,
// or with no product, it is just index + 1.
QString TWNDNotFilled::PageListLabel(const TdtpDocument *doc, int index)
{
    const TWebproduct *prod = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
    if (!prod || prod->apptype != 0)
        return QString::number(index + 1);
    if (index == 0)
        return reviewTranslate(QStringLiteral("Tapas"));
    const auto pair = [](int a, int b) { return QString::number(a) + QLatin1Char('-') + QString::number(b); };
    // Numbering starts with a full spread: index 1 gives 1-2, index 3 gives 5-6.
    if (prod->FirstLastSimple == 0)
        return pair(2 * index - 1, 2 * index);
    // Here the first spread starts at 2: index 1 gives 2-3, index 2 gives 4-5.
    if (prod->FirstLastSimple == 2)
        return pair(2 * index, 2 * index + 1);
    // For other values the first and last entries are single pages. This test comes before the
    // last-page one, so with two pages index 1 is still "1" and not 0.
    if (index == 1)
        return QStringLiteral("1");
    // With 12 pages, index 10 gives 18-19 and the last, index 11, gives 20. Without a document the
    // last page can't be recognised and gets a pair.
    if (doc && index == doc->PageCount() - 1)
        return QString::number(2 * doc->PageCount() - 4);
    return pair(2 * index - 2, 2 * index - 1);
}

void TWNDNotFilled::Init(TObject *p)
{
    // If p is not a document, doc is null: both scans are skipped and the dialog opens without
    // warnings.
    auto *doc = dynamic_cast<TdtpDocument *>(p);
    // 1.
    ui->L1->setText(reviewTranslate(L1OrigText));
    bool texts = false, calendars = false, lowres = false;
    bool selected = false;
    // Only the first call has effect, so later finds don't move the selection. As the warning scan
    // runs first, a warning on page 5 wins over an empty box on page 2.
    const auto select = [&](TDtpPage *page, TDtpShape *s) {
        if (selected)
            return;
        selected = true;
        doc->setCurrentpage(page);
        page->setCurrentShape(s);
    };
    // Pages that have a TeJPGTexture or are not modifiable are left out of both scans.
    const auto reviewed = [](const TDtpPage *page) { return !page->TeJPGTexture() && page->xmldata()->modificable; };
    QStringList emptyPages;
    if (doc) {
        // 2.
        for (int i = 0; i < doc->PageCount(); ++i) {
            TDtpPage *page = doc->GetPage(i);
            if (!reviewed(page))
                continue;
            for (TDtpShape *s : page->GetDtpShapes()) {
                bool *flag = nullptr;
                if (exactly<TDtpMemo>(s))
                    flag = &texts;
                else if (exactly<TDtpCalendar>(s))
                    flag = &calendars;
                else if (exactly<TDtpImage>(s))
                    flag = &lowres;
                // One shape of each kind is enough to raise its flag; after that, HasWarning is no
                // longer asked for that kind.
                if (!flag || *flag || !s->HasWarning())
                    continue;
                *flag = true;
                select(page, s);
            }
        }
        // 3.
        for (int i = 0; i < doc->PageCount(); ++i) {
            TDtpPage *page = doc->GetPage(i);
            if (!reviewed(page))
                continue;
            for (TDtpShape *s : page->GetDtpShapes()) {
                // The exact type test comes first, which makes the static_cast valid. An origin of
                // fo_none counts as an empty box.
                if (!exactly<TDtpImage>(s) || static_cast<TDtpImage *>(s)->origin() != fo_none)
                    continue;
                select(page, s);
                emptyPages << QLatin1Char('"') + PageListLabel(doc, i) + QLatin1Char('"');
                // One empty box is enough, so each page is listed once.
                break;
            }
        }
    }
    // 4.
    const QString crlf = QStringLiteral("\r\n");
    // These two sentences are shared by the text and calendar paragraphs; the image paragraph has
    // its own advice.
    const QString warningSign = reviewTranslate(QStringLiteral("Éstos se señalizan gráficamente con un símbolo de advertencia."));
    const QString shorten = reviewTranslate(QStringLiteral("Te sugerimos que los revises y que intentes abreviarlos."));
    if (!emptyPages.isEmpty() || texts || calendars || lowres) {
        QString m = reviewTranslate(QStringLiteral("ADVERTENCIA:")) + crlf;
        if (texts)
            m += reviewTranslate(QStringLiteral("En tu proyecto has introducido textos que, debido a su longitud, han "
                                                "quedado cortados.")) +
                 QLatin1Char(' ') + warningSign + QLatin1Char(' ') + shorten + crlf + crlf;
        if (calendars)
            m += reviewTranslate(QStringLiteral("En tu calendario has introducido textos que, debido a su longitud, han "
                                                "quedado cortados.")) +
                 QLatin1Char(' ') + warningSign + QLatin1Char(' ') + shorten + crlf + crlf;
        if (lowres)
            m += reviewTranslate(QStringLiteral("Tu proyecto incluye imágenes con una resolución insuficiente para "
                                                "garantizar una calidad de impresión óptima, pudiendo aparecer "
                                                "\"pixeladas\".")) +
                 QLatin1Char(' ') +
                 reviewTranslate(QStringLiteral("Te sugerimos que disminuyas su factor de ampliación, en el caso de que "
                                                "lo hayas aplicado, o que disminuyas el tamaño de la caja que las "
                                                "contiene hasta que desaparezca el símbolo de advertencia de "
                                                "resolución insuficiente.")) +
                 crlf;
        if (!emptyPages.isEmpty())
            m += reviewTranslate(QStringLiteral("Las páginas")) + QLatin1Char(' ') + emptyPages.join(QStringLiteral(", ")) +
                 QLatin1Char(' ') +
                 reviewTranslate(QStringLiteral("disponen todavía de espacios libres para colocar tus imágenes.")) + crlf +
                 reviewTranslate(QStringLiteral("Durante la impresión, dichos espacios serán tratados como "
                                                "transparencias, apareciendo impresa en su lugar la imagen fondo, en "
                                                "el caso que se haya aplicado alguna, o símplemente en blanco en el "
                                                "caso contrario"));
        ui->MAds->setPlainText(m);
        ui->MAds->show();
        // The layout works inside the contents rectangle, so its top offset is subtracted to start
        // 40 pixels below the frame's edge: an offset of 10 leaves a margin of 30. Without the
        // warning text the distance is 130.
        ui->LWND3Layout->setContentsMargins(18, 40 - ui->LWND3->contentsRect().top(), 18, 14);
    } else {
        ui->MAds->clear();
        ui->MAds->hide();
        ui->LWND3Layout->setContentsMargins(18, 130 - ui->LWND3->contentsRect().top(), 18, 14);
    }
    // 5.
    for (TBitmapSpeedButton *b : {ui->Bok, ui->BCancel, ui->BPreview})
        b->SetEnabled(true);
    translateDialog(this);
}

QLabel *TWNDNotFilled::L1() const
{
    return ui->L1;
}

QPlainTextEdit *TWNDNotFilled::MAds() const
{
    return ui->MAds;
}

TBitmapSpeedButton *TWNDNotFilled::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDNotFilled::BCancel() const
{
    return ui->BCancel;
}

TBitmapSpeedButton *TWNDNotFilled::BPreview() const
{
    return ui->BPreview;
}
