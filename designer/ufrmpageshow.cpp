/*
 * Keeps a scrolling column of page thumbnails in step with a document. Init hooks the document's
 * events and builds one thumbnail per page; each page's Data points to its thumbnail, and that
 * link is how later events find it. Every change of pages, scroll offset or hovered index ends in
 * ReAlignSBPages, which places the whole column from ofy. Two timers delay the enlarged preview
 * and the shrinking after the pointer leaves. DeInit must run while the document and its pages
 * still exist, because it clears the handlers that point back here.
 */
#include "ufrmpageshow.h"

#include "ui_ufrmpageshow.h"

#include "shelllog.h"
#include "thumbwidgets.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"

#include <QDragMoveEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The page thumbnails grow once, when the first strip is made.
bool g_stripMade = false;

QString stripTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

// Null without a session, and possibly null with one, so callers test the result before reading
// it.
const TWebproduct *stripProduct()
{
    return TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
}

// The width of a thumbnail in the column at full scale.
constexpr float stripThumbWidth = 150;

} // namespace

TFrmPageShow::TFrmPageShow(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::TFrmPageShow>())
{
    ui->setupUi(this);
    m_area = ui->SBThumbs;
    m_big = ui->PBig;
    // PageThumbWidth outlives the strip, so without the flag every new strip would enlarge it
    // again. A width of 100 becomes 150 once and stays there.
    if (!g_stripMade) {
        g_stripMade = true;
        PageThumbWidth = int(PageThumbWidth * 1.5 + 0.5);
    }
    FEnabled = true;
    // Both timers repeat by nature; their slots stop them first, which makes each start count for
    // one shot.
    TDeinflatePageThumb = new QTimer(this);
    TDeinflatePageThumb->setInterval(1000);
    TShowIma = new QTimer(this);
    TShowIma->setInterval(1000);
    connect(TDeinflatePageThumb, &QTimer::timeout, this, &TFrmPageShow::TDeinflatePageThumbTimer);
    connect(TShowIma, &QTimer::timeout, this, &TFrmPageShow::TShowImaTimer);
    connect(ui->SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    ui->SB->hide();
    // The area's resize, wheel and drag events are handled in eventFilter, so no subclass of the
    // area is needed.
    ui->SBThumbs->installEventFilter(this);
    ui->SBThumbs->setAcceptDrops(true);
    ui->BAddPage->OnClick = [this](TObject *) {
        if (FOnRequestAddPages)
            FOnRequestAddPages(this);
    };
    ui->BDelpage->OnClick = [this](TObject *) {
        if (FOnRequestRemovePages)
            FOnRequestRemovePages(this);
    };
    ui->BHelp->OnClick = [](TObject *) {
        Twndscreencontroller *main = wndscreencontroller();
        const TGenconfig *g = TSession::InstanceIsNull() ? nullptr : TSession::instance()->genconfig.get();
        if (main && g && g->helpurl) {
            main->SetUrlHelp(g->helpurl->pages, true);
            main->BHelpUrlClick(nullptr);
        }
    };
    ui->BHelp->OnMouseEnter = [this](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->showhint(TSession::classTranslate(QStringLiteral("Mostrar ayuda")), ui->BHelp);
    };
    ui->BHelp->OnMouseLeave = [](TObject *) {
        if (Twndscreencontroller *main = wndscreencontroller())
            main->hidehint();
    };
    ui->PBig->hide();
    // The enlarged preview lies over the designer only while the pointer
    // rests on a thumbnail, like a hint.
    ui->PBig->setProperty("transientHint", true);
    if (!TSession::InstanceIsNull())
        for (QObject *o : {static_cast<QObject *>(ui->LNumPages), static_cast<QObject *>(ui->SBThumbs)})
            TSession::instance()->AddTranslateFMXObjectExclusion(o);
    GetLayOut();
    RegisterReadyForm(this);
}

TFrmPageShow::~TFrmPageShow()
{
    // ThumbEnter may have moved the preview into another window, which can destroy it first; the
    // QPointer is null then.
    if (m_big)
        m_big->hide();
    TShowIma->stop();
    TDeinflatePageThumb->stop();
    DeInit();
}

// ------------------------------------------------------------------ binding

void TFrmPageShow::Init(TdtpDocument *d)
{
    const TGenconfig *g = TSession::InstanceIsNull() ? nullptr : TSession::instance()->genconfig.get();
    ui->BHelp->setVisible(g && g->helpurl && !g->helpurl->pages.isEmpty());
    // This reads the page of each old thumbnail, so those pages must still be alive when the strip
    // is bound again.
    freeThumbs();
    doc = d;
    ofy = 0;
    const TWebproduct *prod = stripProduct();
    // The add and remove buttons make sense only when the product has a page step and room between
    // its limits: minpag 20 and maxpag 20 hide them.
    const bool buttons = prod && prod->incpag > 0 && prod->maxpag > prod->minpag;
    ui->LAddDel->setVisible(buttons);
    ui->PAddRemove->setFixedHeight(buttons ? 64 : 24);
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(this);
    if (!doc)
        return;
    // Labels come from the page's index and not from the list position, so they can be set before
    // the sort. The sort matters for the column, which is laid out in list order.
    doc->OnPageMoved = [this](TDtpPage *) {
        labelThumbs();
        std::sort(Lthumbs.begin(), Lthumbs.end(), [this](const TWindowLessPagethumb *a, const TWindowLessPagethumb *b) {
            return doc->GetPageIndex(a->TagObject) < doc->GetPageIndex(b->TagObject);
        });
        ReAlignSBPages(true);
    };
    doc->OnPageAdded = [this](TDtpPage *p) { addThumb(p); };
    doc->OnPageDeleted = [this](TDtpPage *p) {
        for (TWindowLessPagethumb *t : std::as_const(Lthumbs))
            if (t->TagObject == p) {
                // Removing changes the list being walked, so the loop must leave right after. Data
                // is cleared before the thumbnail goes, so that thumbOf gives null for this page
                // from here on.
                Lthumbs.removeOne(t);
                p->Data = nullptr;
                TWindowLessbasethumb::dispose(t);
                break;
            }
        labelThumbs();
        refreshScroll();
        refreshCount();
    };
    doc->OnPagesClear = [this](TObject *) {
        freeThumbs();
        refreshScroll();
        refreshCount();
    };
    doc->OnCurrentpageindexPreChange = [this](TObject *) {
        // The page being left never shows a stale picture.
        TDtpPage *p = doc ? doc->currentpage() : nullptr;
        // Stopping the timer cancels the delayed redraw that ForceUpdate has just made needless.
        if (TWindowLessPagethumb *t = thumbOf(p); t && t->PendingToUpdate())
            t->ForceUpdate(), t->timer()->stop();
    };
    doc->OnCurrentpageindexChanged = [this](TObject *) {
        ReAlignSBPages(false);
        if (FOnPageIndexChange)
            FOnPageIndexChange(this);
    };
    // Pages that were already in the document take the same path as those reported later by
    // OnPageAdded.
    for (int i = 0; i < doc->PageCount(); ++i)
        addThumb(doc->GetPage(i));
}

void TFrmPageShow::DeInit()
{
    // The thumbnails go first, while their pages can still be reached. A second call finds an
    // empty list and a null doc and changes nothing, so the destructor may follow an explicit
    // DeInit.
    freeThumbs();
    if (doc) {
        doc->OnPageMoved = nullptr;
        doc->OnPageAdded = nullptr;
        doc->OnPageDeleted = nullptr;
        doc->OnPagesClear = nullptr;
        doc->OnCurrentpageindexPreChange = nullptr;
        doc->OnCurrentpageindexChanged = nullptr;
        doc = nullptr;
    }
    ofy = 0;
}

void TFrmPageShow::activate()
{
    TToolForm::activate();
    ui->SB->resize(ui->SB->width(), ui->SB->height() + 1);
    SBThumbsResize();
}

void TFrmPageShow::AfterNumPagesChanged()
{
    ui->SB->resize(ui->SB->width(), ui->SB->height() + 1);
    SBThumbsResize();
    if (FOnUserPageNumChanged)
        FOnUserPageNumChanged(this);
}

void TFrmPageShow::addThumb(TDtpPage *p)
{
    auto *t = new TWindowLessPagethumb(p);
    const TWebproduct *prod = stripProduct();
    const bool draggable = prod && prod->apptype == 0 && !prod->nopageexchange;
    // The height follows the page's proportions: a 420 by 297 page gives 150 * 0.707 + 18, about
    // 124. A page without width falls back to 0.75 instead of dividing by zero.
    const float aspect = p->DocWidth() > 0 ? p->DocHeight() / p->DocWidth() : 0.75f;
    t->Setwidth(stripThumbWidth);
    t->Setheight(stripThumbWidth * aspect + 18);
    t->FOnEnter = [this](TObject *s) { ThumbEnter(static_cast<TWindowLessPagethumb *>(s)); };
    t->FOnExit = [this](TObject *s) { ThumbExit(static_cast<TWindowLessPagethumb *>(s)); };
    t->FOnClick = [this](TObject *s) {
        auto *thumb = static_cast<TWindowLessPagethumb *>(s);
        if (auto *d = wndmaquetador(); d && thumb->TagObject)
            d->goToPage(thumb->TagObject);
    };
    // ThumbMouseDown comes first because it sets FDragPage, which ThumbDragOver needs once the
    // drag runs. Whether dragging is allowed is fixed when the thumbnail is made; a change of
    // product needs new thumbnails.
    t->getdraggablecontrol()->OnMouseDown = [this, t, draggable](ThumbPart *) {
        ThumbMouseDown(t);
        if (draggable)
            t->startPageDrag();
    };
    t->getvisualcontrol()->setParent(ui->SBThumbs);
    t->getvisualcontrol()->show();
    // The handler keeps the page and looks its thumbnail up at each call, so it never holds a
    // pointer to a thumbnail already disposed of. Changes during loading are ignored.
    p->onPageChanged = [this, p](TObject *) {
        if (doc && doc->loading())
            return;
        if (TWindowLessPagethumb *thumb = thumbOf(p))
            thumb->setbm(nullptr);
    };
    // A picture that arrives after the page was drawn is drawn too; only the
    // page on screen keeps its pictures until the redraw.
    p->onPictureArrived = [this, p](TObject *) {
        if (!doc || doc->loading() || doc->currentpage() != p)
            return;
        if (TWindowLessPagethumb *thumb = thumbOf(p))
            thumb->setbm(nullptr);
    };
    // The link must be set before the page's handlers can have any effect, and freeThumbs compares
    // it to decide whether the page is still this strip's.
    p->Data = t;
    Lthumbs.append(t);
    labelThumbs();
    // Progress is the share of the expected pages: the 5th thumbnail of 20 reports 25. The test
    // above zero also guards the division.
    if (auto *d = wndmaquetador(); d && d->DocPageCount > 0)
        if (Twndscreencontroller *main = wndscreencontroller())
            main->progress(float(Lthumbs.size() * 100.0 / d->DocPageCount), false);
    refreshCount();
    // With FEnabled off the count is still refreshed but the column is not placed, which saves a
    // layout per page; somebody must realign it afterwards.
    if (FEnabled)
        refreshScroll();
}

void TFrmPageShow::freeThumbs()
{
    if (m_area)
        m_area->setUpdatesEnabled(false);
    for (TWindowLessPagethumb *t : std::as_const(Lthumbs)) {
        // Only a page that still points to this very thumbnail is unhooked. One that has since
        // been given another thumbnail keeps its link and its handlers.
        if (t->TagObject && t->TagObject->Data == t) {
            t->TagObject->Data = nullptr;
            t->TagObject->onPageChanged = nullptr;
            t->TagObject->onPictureArrived = nullptr;
        }
        TWindowLessbasethumb::dispose(t);
    }
    Lthumbs.clear();
    if (m_area)
        m_area->setUpdatesEnabled(true);
}

void TFrmPageShow::labelThumbs()
{
    // All thumbnails are labelled again, because one insertion shifts the numbers after it and can
    // change which page counts as the last.
    for (TWindowLessPagethumb *t : std::as_const(Lthumbs)) {
        const int i = pageIndexOf(t);
        t->caption = getPageText(i);
        t->setText(t->caption);
    }
    // A page moved, added or deleted before it gives the page shown other
    // numbers.
    if (auto *d = wndmaquetador())
        d->showPageNumber();
}

int TFrmPageShow::pageIndexOf(const TWindowLessPagethumb *t) const
{
    // The -1 for an unbound thumbnail is accepted by getPageText, which turns it into an empty
    // label.
    return t && t->TagObject && doc ? doc->GetPageIndex(t->TagObject) : -1;
}

void TFrmPageShow::refreshScroll()
{
    ui->SB->resize(ui->SB->width(), ui->SB->height() + 1);
    SBThumbsResize();
}

// ------------------------------------------------------------------ labels

TWindowLessPagethumb *TFrmPageShow::thumbOf(const TDtpPage *p)
{
    return p ? static_cast<TWindowLessPagethumb *>(p->Data) : nullptr;
}

QString TFrmPageShow::getPageText(int index) const
{
    if (!doc || index < 0 || index >= doc->PageCount())
        return QString();
    const TDtpPage *p = doc->GetPage(index);
    const QString name = p->xmldata()->name;
    const int n = doc->PageCount();
    const TWebproduct *prod = stripProduct();
    const int apptype = prod ? prod->apptype : 0;
    const QString pagina = stripTranslate(QStringLiteral("Página"));
    const QString paginas = stripTranslate(QStringLiteral("Páginas"));
    const auto pair = [&](int a, int b) {
        return paginas + QLatin1Char(' ') + QString::number(a) + QLatin1Char('-') + QString::number(b);
    };
    switch (apptype) {
    case 0: {
        if (index == 0)
            return stripTranslate(QStringLiteral("Tapas"));
        // Index 0 is the cover, so inner pages start at index 1. With 0 every design is a pair:
        // index 1 gives 1-2, index 2 gives 3-4. With 2 the pairs start one later: index 1 gives
        // 2-3.
        const int fls = prod ? prod->FirstLastSimple : 0;
        if (fls == 0)
            return pair(2 * index - 1, 2 * index);
        if (fls == 2)
            return pair(2 * index, 2 * index + 1);
        // Otherwise the first and last inner designs are single pages. With n = 6 the labels run
        // 1, 2-3, 4-5, 6-7 and 8, the last from 2 * 6 - 4.
        if (index == 1)
            return pagina + QStringLiteral(" 1");
        if (index == n - 1)
            return pagina + QLatin1Char(' ') + QString::number(2 * n - 4);
        return pair(2 * index - 2, 2 * index - 1);
    }
    case 5:
    case 6:
    case 7:
        return stripTranslate(index == 0 ? QStringLiteral("Cara") : QStringLiteral("Dorso"));
    case 2:
        if (!name.isEmpty())
            return name;
        if (p->istapa()) {
            if (index == 0)
                return stripTranslate(QStringLiteral("Tapa"));
            if (index == n - 1)
                return stripTranslate(QStringLiteral("Contratapa"));
            return stripTranslate(QStringLiteral("Tapas"));
        }
        // A cover at the front takes no number, so index 1 is page 1 after a cover and page 2
        // without one.
        return pagina + QLatin1Char(' ') + QString::number(doc->GetPage(0)->istapa() ? index : index + 1);
    default:
        if (!name.isEmpty())
            return name;
        return pagina + QLatin1Char(' ') + QString::number(index + 1);
    }
}

QString TFrmPageShow::pageCountText() const
{
    const TWebproduct *prod = stripProduct();
    if (!doc || !prod || prod->apptype != 0 || TSession::InstanceIsNull())
        return QString();
    TSession *s = TSession::instance();
    // Computing the limits also gives each finish without a choice its
    // preset one; a finish missing from the catalogue leaves the count as it is.
    try {
        int minpag = 0, maxpag = 0;
        s->CalcCurrentMinMaxpag(minpag, maxpag);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("CalcCurrentMinMaxpag:") + exceptionMessage(e), true);
    }
    const int n = doc->PageCount();
    if (s->userid == QLatin1String("ADMIN"))
        return QString::number(n) + QStringLiteral(" plantillas");
    const int fls = prod->FirstLastSimple;
    // The cover is one of the n designs but adds no pages. With n = 5 the count is 8 for value 0,
    // 10 for value 2 and 6 otherwise.
    const int physical = fls == 0 ? 2 * n - 2 : fls == 2 ? 2 * n : 2 * n - 4;
    return QString::number(physical) + QStringLiteral(" páginas");
}

void TFrmPageShow::refreshCount()
{
    ui->LNumPages->setText(pageCountText());
}

// ------------------------------------------------------------------ layout and scrolling

float TFrmPageShow::ReAlignSBPages(bool flow)
{
    if (Lthumbs.isEmpty())
        return 0;
    // The first thumbnail's height stands for all of them, both in the total and in each step down
    // the column.
    const float h = Lthumbs.first()->height();
    const int c = doc && doc->currentpage() ? doc->GetPageIndex(doc->currentpage()) : -1;
    // The extra slot makes room for the two thumbnails that may stand at full scale, each 0.3
    // taller than the rest. Ten thumbnails need at most 8 * 0.7 + 2 = 7.6 heights, and the total
    // allows 7.7.
    const float total = float(Lthumbs.size() + 1) * h * 0.7f;
    const float areaHeight = float(ui->SBThumbs->height());
    if (ofy < 0) {
        ofy = 0;
        const QSignalBlocker block(ui->SB);
        ui->SB->setValue(0);
    } else if (ofy > 0 && areaHeight > total - ofy) {
        // The offset stops where the column's end meets the area's: a total of 954 in an area of
        // 600 allows 354. A column shorter than the area goes back to 0. The signal blocker keeps
        // setValue from calling SBChange, which would come back into this method.
        ofy = std::max(0.0f, total - areaHeight);
        const QSignalBlocker block(ui->SB);
        ui->SB->setValue(int(ofy));
    }
    // A jump without animation is painted once, after the last thumbnail is in place.
    if (!flow)
        ui->SBThumbs->setUpdatesEnabled(false);
    float y = -ofy;
    for (TWindowLessPagethumb *t : std::as_const(Lthumbs)) {
        const int i = pageIndexOf(t);
        const float scale = i == c || i == FCurrentPageThumbSelectedIndex ? 1.0f : 0.7f;
        // Centred at its own scale, then 10 to the left: width 150 at 0.7 in an area of 200 stands
        // at 37.5.
        const float x = (float(ui->SBThumbs->width()) - t->width() * scale) / 2 - 10;
        t->Animate(scale, x, y, flow);
        y += h * scale;
    }
    if (!flow) {
        ui->SBThumbs->setUpdatesEnabled(true);
        ui->SBThumbs->update();
    }
    return total;
}

void TFrmPageShow::SBThumbsResize()
{
    if (!IsFormReady(this))
        return;
    const float column = ReAlignSBPages(false);
    const int area = ui->SBThumbs->height();
    // The bar's range is only the hidden part of the column, so its value can be used directly as
    // ofy.
    if (column > area) {
        ui->SB->setMaximum(int(column - area));
        ui->SB->show();
    } else {
        ui->SB->hide();
    }
}

void TFrmPageShow::SBChange()
{
    ofy = float(ui->SB->value());
    ReAlignSBPages(false);
}

void TFrmPageShow::SBThumbsMouseWheel(int delta)
{
    // A wheel turned up has a positive delta and lowers the offset. ReAlignSBPages brings ofy back
    // into range before the bar copies it, and the blocked signal avoids a second layout.
    ofy -= float(delta);
    ReAlignSBPages(false);
    const QSignalBlocker block(ui->SB);
    ui->SB->setValue(int(ofy));
}

QRectF TFrmPageShow::thumbRect(const TWindowLessPagethumb *t)
{
    const ThumbLayout *l = t->getvisualcontrol();
    // The control reports its unscaled size, so the scale is applied here to get the area it
    // covers on screen.
    const qreal scale = l->thumbScale();
    return QRectF(l->thumbPos(), QSizeF(l->logicalWidth() * scale, l->logicalHeight() * scale));
}

TWindowLessPagethumb *TFrmPageShow::thumbAt(const QPoint &p) const
{
    for (TWindowLessPagethumb *t : Lthumbs)
        if (thumbRect(t).contains(p))
            return t;
    return nullptr;
}

bool TFrmPageShow::eventFilter(QObject *o, QEvent *e)
{
    if (o != ui->SBThumbs)
        return TToolForm::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::Resize:
        SBThumbsResize();
        break;
    case QEvent::Wheel:
        SBThumbsMouseWheel(static_cast<QWheelEvent *>(e)->angleDelta().y());
        e->accept();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *d = static_cast<QDragMoveEvent *>(e);
        // Drags from elsewhere give null in the cast, and a thumbnail that is not in this list,
        // such as another strip's, is refused below.
        auto *source = dynamic_cast<TWindowLessPagethumb *>(TDragSourceMime::sourceOf(d->mimeData()));
        TWindowLessPagethumb *over = thumbAt(d->position().toPoint());
        if (!source || !Lthumbs.contains(source)) {
            d->ignore();
            return true;
        }
        // Between two thumbnails there is nothing to refuse, so the drag stays accepted while it
        // crosses a gap.
        if (over && ThumbDragOver(over) == PageDragOperation::none)
            d->ignore();
        else
            d->acceptProposedAction();
        return true;
    }
    case QEvent::Drop:
        // The pages were already reordered while the drag moved, so the drop only ends it.
        ThumbDrop();
        static_cast<QDropEvent *>(e)->acceptProposedAction();
        return true;
    default:
        break;
    }
    return TToolForm::eventFilter(o, e);
}

// ------------------------------------------------------------------ hover preview

void TFrmPageShow::ThumbEnter(TWindowLessPagethumb *t)
{
    FCurrentPageThumbSelectedIndex = pageIndexOf(t);
    ReAlignSBPages(true);
    // A shrink still pending from the thumbnail just left would reset the new index, so it is
    // cancelled; the wait for the preview starts from zero.
    TDeinflatePageThumb->stop();
    TShowIma->stop();
    TShowIma->start();
    // Beside the strip, level with the thumbnail, inside the container.
    QWidget *host = ui->LThumbContainer->window();
    if (ui->PBig->parentWidget() != host)
        ui->PBig->setParent(host);
    const QPoint at = t->getvisualcontrol()->mapTo(host, QPoint(0, 0));
    const QPoint container = ui->LThumbContainer->mapTo(host, QPoint(0, 0));
    int y = at.y();
    const int bottom = container.y() + ui->LThumbContainer->height();
    // The preview is pushed up when it would pass the container's bottom: at y 500, 300 high and
    // with the bottom at 700, it moves to 400.
    if (y + ui->PBig->height() > bottom)
        y = std::max(0, bottom - ui->PBig->height());
    ui->PBig->move(container.x() - ui->PBig->width(), y);
}

void TFrmPageShow::ThumbExit(TWindowLessPagethumb *)
{
    if (Twndscreencontroller *main = wndscreencontroller())
        main->hidehint();
    ui->PBig->hide();
    TShowIma->stop();
    TDeinflatePageThumb->stop();
    // The index stays set during the delay, so the column does not shrink and grow again as the
    // pointer passes from one thumbnail to the next.
    TDeinflatePageThumb->start();
}

void TFrmPageShow::TShowImaTimer()
{
    TShowIma->stop();
    // Pages may have been removed during the second of waiting, so the index is checked again
    // before use.
    if (!doc || FCurrentPageThumbSelectedIndex < 0 || FCurrentPageThumbSelectedIndex >= doc->PageCount())
        return;
    if (TWindowLessPagethumb *t = thumbOf(doc->GetPage(FCurrentPageThumbSelectedIndex))) {
        const QImage &bm = t->bitmap();
        ui->ImaBig->setPixmap(QPixmap::fromImage(
            bm.scaled(ui->ImaBig->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        ui->PBig->show();
        ui->PBig->raise();
    }
}

void TFrmPageShow::TDeinflatePageThumbTimer()
{
    TDeinflatePageThumb->stop();
    // With -1 only the current page keeps its full scale.
    FCurrentPageThumbSelectedIndex = -1;
    ReAlignSBPages(true);
}

// ------------------------------------------------------------------ reordering

void TFrmPageShow::ThumbMouseDown(TWindowLessPagethumb *t)
{
    ui->PBig->hide();
    TShowIma->stop();
    FDragPage = t->TagObject;
    if (doc && FDragPage && doc->currentpage() != FDragPage)
        if (auto *d = wndmaquetador())
            d->MoveToPage(FDragPage);
}

PageDragOperation TFrmPageShow::ThumbDragOver(TWindowLessPagethumb *t)
{
    TDtpPage *q = t->TagObject;
    // The index is taken before the move. The dragged page then lands on that index, so it is the
    // one drawn at full scale.
    FCurrentPageThumbSelectedIndex = pageIndexOf(t);
    if (FDragPage && q && doc) {
        if (q == FDragPage) {
            if (doc->currentpage() != q)
                if (auto *d = wndmaquetador())
                    d->MoveToPage(q);
        } else {
            // Covers keep their place, and pages trade places only with pages of the same editable
            // kind. A refusal leaves before the column is realigned.
            if (q->istapa() || FDragPage->istapa() || q->editable() != FDragPage->editable())
                return PageDragOperation::none;
            // The document reports the move through OnPageMoved, which labels and sorts the
            // thumbnails.
            doc->movepage(FDragPage, doc->GetPageIndex(q));
        }
    }
    ReAlignSBPages(true);
    TDeinflatePageThumb->stop();
    return PageDragOperation::move;
}

void TFrmPageShow::ThumbDrop()
{
    FDragPage = nullptr;
}

// ------------------------------------------------------------------ drawing

void TFrmPageShow::UpdateAllPageThumbs()
{
    auto *d = wndmaquetador();
    Twndscreencontroller *main = wndscreencontroller();
    if (d)
        d->showdescription(stripTranslate(QStringLiteral("Actualizando las miniaturas")));
    // A page that fails ends the busy state and the description all the same.
    struct DescriptionScope
    {
        TWNDMaquetador *d;
        ~DescriptionScope()
        {
            if (d)
                d->showdescription(QString());
        }
    } description{d};
    if (main)
        main->AniWaitStart();
    // A page that fails stops the wait indicator all the same.
    struct WaitScope
    {
        // Declared after the description's scope and so destroyed before it: the wait indicator
        // stops first, then the description is cleared.
        Twndscreencontroller *main;
        ~WaitScope()
        {
            if (main)
                main->AniWaitStop();
        }
    } wait{main};
    const int n = doc ? doc->PageCount() : 0;
    for (int i = 0; i < n; ++i) {
        TDtpPage *p = doc->GetPage(i);
        TWindowLessPagethumb *t = thumbOf(p);
        // A page without a thumbnail is skipped and not activated.
        if (!t)
            continue;
        p->activate();
        t->ForceUpdate();
        // Progress counts the pages before this one, so ten pages report 0 to 90.
        if (main)
            main->progress(float(i * 100.0 / n), false);
    }
}

// ------------------------------------------------------------------ controls

QWidget *TFrmPageShow::SBThumbs() const
{
    return ui->SBThumbs;
}

QWidget *TFrmPageShow::control(const QString &name) const
{
    // The root and the preview live in the designer while the strip is docked.
    if (name == QLatin1String("PBig"))
        return m_big;
    if (QWidget *w = findChild<QWidget *>(name))
        return w;
    return lay ? lay->findChild<QWidget *>(name) : nullptr;
}

TBitmapSpeedButton *TFrmPageShow::button(const QString &name) const
{
    // Null both when no control has this name and when the one found is not a TBitmapSpeedButton.
    return qobject_cast<TBitmapSpeedButton *>(control(name));
}
