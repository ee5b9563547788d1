/*
 * Keeps one thumbnail object per document page and works out the caption of each page. Init hooks
 * the strip into the document's page events and DeInit unhooks it, so the two bracket the time the
 * document may call back. Each thumbnail is owned by the strip's list and also reachable from its
 * page through Data, and both links have to be cut together. The other two forms only build their
 * root and register themselves.
 */
#include "placeholderdesignerpanels.h"

#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "usession.h"

#include <QGraphicsRectItem>

namespace {

// The page thumbnails grow once, when the first strip is made.
bool g_stripMade = false;

QString translated(const QString &s)
{
    return TSession::classTranslate(s);
}

} // namespace

void TWindowLessPagethumb::setbm(const QImage *bm)
{
    if (!bm)
        return;
    m_bm = *bm;
    ++m_pictures;
}

TFrmPageShow::TFrmPageShow(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LThumbContainer"));
    // The flag outlives the strip, so a second one does not enlarge the width again. Adding 0.5
    // rounds: 101 becomes 152.
    if (!g_stripMade) {
        g_stripMade = true;
        PageThumbWidth = int(PageThumbWidth * 1.5 + 0.5);
    }
    RegisterReadyForm(this);
}

TFrmPageShow::~TFrmPageShow()
{
    // The document's callbacks capture this strip, so they have to go before it does.
    DeInit();
}

void TFrmPageShow::Init(TdtpDocument *d)
{
    // Lets go of the previous document first, which also makes a repeated Init start from an empty
    // list.
    DeInit();
    doc = d;
    if (!doc)
        return;
    doc->OnPageAdded = [this](TDtpPage *p) {
        auto *t = new TWindowLessPagethumb(p);
        p->Data = t;
        Lthumbs.append(t);
    };
    doc->OnPageDeleted = [this](TDtpPage *p) {
        if (TWindowLessPagethumb *t = thumbOf(p)) {
            Lthumbs.removeOne(t);
            p->Data = nullptr;
            delete t;
        }
    };
    doc->OnPagesClear = [this](TObject *) { freeThumbs(); };
    // Pages already in the document go through the same callback as later ones, so both get their
    // thumbnail in one way.
    for (int i = 0; i < doc->PageCount(); ++i)
        doc->OnPageAdded(doc->GetPage(i));
}

void TFrmPageShow::DeInit()
{
    if (doc) {
        doc->OnPageAdded = nullptr;
        doc->OnPageDeleted = nullptr;
        doc->OnPagesClear = nullptr;
    }
    freeThumbs();
    doc = nullptr;
}

void TFrmPageShow::freeThumbs()
{
    for (TWindowLessPagethumb *t : Lthumbs) {
        // The page's pointer is cleared only if it still refers to this thumbnail.
        if (t->TagObject && t->TagObject->Data == t)
            t->TagObject->Data = nullptr;
        delete t;
    }
    Lthumbs.clear();
}

float TFrmPageShow::ReAlignSBPages(bool)
{
    return 0;
}

void TFrmPageShow::UpdateAllPageThumbs()
{
    for (TWindowLessPagethumb *t : Lthumbs) {
        const QImage bm = t->TagObject->getthumb(float(t->TagObject->GetLayout()->rect().width() / PageThumbWidth));
        t->setbm(&bm);
    }
}

TWindowLessPagethumb *TFrmPageShow::thumbOf(const TDtpPage *p)
{
    return p ? static_cast<TWindowLessPagethumb *>(p->Data) : nullptr;
}

// The caption depends on the product type, and without a product the book rules of type 0 apply.
// An index outside the document gives an empty text.
QString TFrmPageShow::getPageText(int index) const
{
    if (!doc || index < 0 || index >= doc->PageCount())
        return QString();
    const TDtpPage *p = doc->GetPage(index);
    const QString name = p->xmldata()->name;
    const int n = doc->PageCount();
    const TWebproduct *prod = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
    const int apptype = prod ? prod->apptype : 0;
    const QString pagina = translated(QStringLiteral("Página"));
    const QString paginas = translated(QStringLiteral("Páginas"));
    const auto pair = [&](int a, int b) {
        return paginas + QLatin1Char(' ') + QString::number(a) + QLatin1Char('-') + QString::number(b);
    };
    switch (apptype) {
    case 0: {
        if (index == 0)
            return translated(QStringLiteral("Tapas"));
        const int fls = prod ? prod->FirstLastSimple : 0;
        // Every sheet after the cover is a pair: index 1 gives 1-2, index 2 gives 3-4.
        if (fls == 0)
            return pair(2 * index - 1, 2 * index);
        // Here the pairs start one page later: index 1 gives 2-3.
        if (fls == 2)
            return pair(2 * index, 2 * index + 1);
        // Any other value leaves the first and last sheets single. With n = 12, index 1 is page 1,
        // index 2 is 2-3, index 10 is 18-19 and index 11 is page 20.
        if (index == 1)
            return pagina + QStringLiteral(" 1");
        if (index == n - 1)
            return pagina + QLatin1Char(' ') + QString::number(2 * n - 4);
        return pair(2 * index - 2, 2 * index - 1);
    }
    case 5:
    case 6:
    case 7:
        return translated(index == 0 ? QStringLiteral("Cara") : QStringLiteral("Dorso"));
    case 2:
        if (!name.isEmpty())
            return name;
        if (p->istapa()) {
            if (index == 0)
                return translated(QStringLiteral("Tapa"));
            if (index == n - 1)
                return translated(QStringLiteral("Contratapa"));
            return translated(QStringLiteral("Tapas"));
        }
        // A cover at index 0 takes no number, so index 1 is page 1; without one, index 0 is page
        // 1.
        return pagina + QLatin1Char(' ') + QString::number(doc->GetPage(0)->istapa() ? index : index + 1);
    default:
        if (!name.isEmpty())
            return name;
        return pagina + QLatin1Char(' ') + QString::number(index + 1);
    }
}

TFrmTools::TFrmTools(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LToolsContainer"));
    RegisterReadyForm(this);
}

TWNDMyCalendars::TWNDMyCalendars(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    RegisterReadyForm(this);
}
