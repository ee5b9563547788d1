#include "pageswalk.h"

#include "photowalk.h"
#include "startwalk.h"
#include "designerviewport.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "ufrmpageshow.h"
#include "ufrmproducts.h"
#include "ufrmtemplatesshow.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndaddpages.h"
#include "uwnddelpages.h"
#include "uwndbasethumb.h"
#include "uwndconfirmproductchange.h"
#include "uwndmaquetador.h"
#include "uwndpageoptions.h"
#include "uwndscreencontroller.h"
#include "uwndtemplatethumb.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>

namespace {

TWNDMaquetador *pagesWalkDesigner()
{
    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    return d && d->doc ? d : nullptr;
}

int &pagesWalkCountBefore()
{
    static int count = 0;
    return count;
}

// "Añadir páginas" below the strip (shown first when hidden) and one step
// up in its dialog, which the stage's picture shows open.
QString walkAddPages()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *dialog = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    if (!d || !dialog || !d->FrmPageShow)
        return QString();
    TBitmapSpeedButton *add = d->FrmPageShow->button(QStringLiteral("BAddPage"));
    if (!add)
        return QString();
    if (!add->isVisible())
        if (TBitmapSpeedButton *show = d->button(QStringLiteral("BShowPages")))
            walkPressAndRelease(show);
    QCoreApplication::processEvents();
    const int before = d->doc->PageCount();
    walkPressAndRelease(add);
    QCoreApplication::processEvents();
    if (!dialog->rootLayout()->isVisible() || !dialog->BAdd()->Enabled())
        return QString();
    walkPressAndRelease(dialog->BAdd());
    QCoreApplication::processEvents();
    pagesWalkCountBefore() = before;
    return QStringLiteral("11d-add-pages.png");
}

// And its "Aceptar": the pages added.
QString walkPagesAdded()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *dialog = programWindowAs<TWNDAddPages>(QStringLiteral("TWNDAddPages"));
    if (!d || !dialog || !dialog->rootLayout()->isVisible())
        return QString();
    walkPressAndRelease(dialog->Bok());
    QCoreApplication::processEvents();
    if (d->doc->PageCount() <= pagesWalkCountBefore())
        return QString();
    return QStringLiteral("11d-pages.png");
}

// "Eliminar páginas" below the strip: its dialog open with the spreads to
// mark.
QString walkDeletePages()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    TBitmapSpeedButton *remove = d && d->FrmPageShow ? d->FrmPageShow->button(QStringLiteral("BDelpage")) : nullptr;
    if (!remove || !remove->isVisible())
        return QString();
    walkPressAndRelease(remove);
    QCoreApplication::processEvents();
    return d->WNDDelPages && d->WNDDelPages->rootLayout()->isVisible() ? QStringLiteral("11d-delete-pages.png")
                                                                       : QString();
}

// And its "Cancelar": no page goes.
QString walkDeletePagesCancelled()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    if (!d || !d->WNDDelPages || !d->WNDDelPages->rootLayout()->isVisible())
        return QString();
    const int before = d->doc->PageCount();
    walkPressAndRelease(d->WNDDelPages->BCancel());
    QCoreApplication::processEvents();
    return !d->WNDDelPages->rootLayout()->isVisible() && d->doc->PageCount() == before
               ? QStringLiteral("11d-delete-cancelled.png")
               : QString();
}

// Whether item shows one of the page's backgrounds.
bool pagesWalkIsBackground(TDtpPage *page, QGraphicsItem *item)
{
    for (TDtpBackGround *b : {page->backgroundL(), page->backgroundR()})
        if (b && b->control() == item)
            return true;
    return false;
}

} // namespace

// A point of the page's background where a drag goes to it: the scene
// offers a drag to the items there from the top, and those that take no
// drops for what is dragged (the page's objects while a template or a
// background is dragged) pass it on; the background's margin outside its
// shape takes none.
bool pagesWalkFreeSpot(TDtpPage *page, QGraphicsScene *scene, QPointF &at)
{
    TDtpBackGround *background = page->backgroundL();
    if (!background || !background->control())
        return false;
    const QRectF r = background->control()->boundingRect();
    for (int row = 10; row < 20 + 10; ++row)
        for (int col = 10; col < 20 + 10; ++col) {
            const QPointF local(r.left() + r.width() * (col % 20 + 0.5) / 20, r.top() + r.height() * (row % 20 + 0.5) / 20);
            const QPointF p = background->control()->mapToScene(local);
            for (QGraphicsItem *item : scene->items(p)) {
                if (pagesWalkIsBackground(page, item)) {
                    at = p;
                    return true;
                }
                auto *c = dynamic_cast<TBaseFMXDtp *>(item);
                if (item->acceptDrops() && item->isEnabled() && (!c || !c->pare || c->pare->Hittest()))
                    break;
            }
        }
    return false;
}

namespace {

// "Plantillas", then the first template shown pressed and let go over a
// free spot of the current page.
QString walkDropTemplate()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    TDtpPage *page = d ? d->doc->currentpage() : nullptr;
    if (!page)
        return QString();
    TBitmapSpeedButton *templates = d->button(QStringLiteral("Btemplates"));
    if (!templates)
        return QString();
    if (!templates->IsPressed())
        walkPressAndRelease(templates);
    QCoreApplication::processEvents();
    TFrmTemplatesShow *gallery = page->istapa() ? d->frmtemplatesshowTapa : d->frmtemplatesshowCos;
    if (!gallery || gallery->shownTemplates().isEmpty()) {
        qWarning("template walk: no template shown");
        return QString();
    }
    TWindowLesstemplatethumb *thumb = gallery->shownTemplates().first();
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    const int undos = d->doc->UndosCount();
    const QList<TDtpShape *> shapesBefore = page->GetDtpShapes();
    bool started = false;
    setThumbDragHook([scene, page, &started](TWindowLessbasethumb *dragged, const QImage &) {
        started = true;
        QTimer::singleShot(0, qApp, [] { setThumbDragHook(nullptr); });
        // The page's objects step aside for the template once its drag has
        // begun.
        QPointF at;
        if (!pagesWalkFreeSpot(page, scene, at)) {
            qWarning("template walk: no free spot on the page");
            return;
        }
        TDragSourceMime data(dragged);
        walkDropAt(scene, &data, at);
    });
    // Pressed where the customer sees its picture.
    walkPressAndReleaseAt(thumb->area(), QPointF(thumb->itemRect().center()));
    for (int i = 0; i < 50 && !started; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!started) {
        setThumbDragHook(nullptr);
        qWarning("template walk: the drag did not start");
        return QString();
    }
    QCoreApplication::processEvents();
    // A drop taken without its undo step is told apart from one not taken.
    if (d->doc->UndosCount() <= undos) {
        if (page->GetDtpShapes() == shapesBefore)
            qWarning("template walk: the drop was not taken");
        else
            qWarning("template walk: the drop changed the page but left no undo step");
        return QString();
    }
    return QStringLiteral("11e-template.png");
}

// The product the book had before the walk moved it to another size.
TWebproduct *&pagesWalkFirstProduct()
{
    static TWebproduct *p = nullptr;
    return p;
}

// The product panel (its tool button is an administrator's; the walk opens
// the panel as the button does), the product's button (the category's other
// product when none is named), "Aceptar": the book's pages take the new
// size.
bool pagesWalkChangeProduct(TWebproduct *target)
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *confirm = programWindowAs<Twndconfirmproductchange>(QStringLiteral("Twndconfirmproductchange"));
    if (!d || !d->FrmProducts || !confirm || TSession::InstanceIsNull())
        return false;
    TBitmapSpeedButton *format = d->button(QStringLiteral("BFormatExchange"));
    if (format && format->isVisible())
        walkPressAndRelease(format);
    else
        d->BFormatExchangeClick();
    QCoreApplication::processEvents();
    // The panel's note to administrators is read and closed.
    if (Twndscreencontroller *main = wndscreencontroller(); main && main->PMessage()->isVisible())
        walkPressAndRelease(main->Bok());
    QCoreApplication::processEvents();
    TWebproduct *current = TSession::instance()->prod;
    TBitmapSpeedButton *other = nullptr;
    for (TBitmapSpeedButton *b : d->FrmProducts->productButtons())
        if (!other && b->TagObject && b->TagObject != current && (!target || b->TagObject == target))
            other = b;
    if (!other) {
        qWarning("size walk: no other product offered");
        return false;
    }
    const float width = d->doc->GetPage(1) ? d->doc->GetPage(1)->DocWidth() : 0;
    walkPressAndRelease(other);
    QCoreApplication::processEvents();
    if (!confirm->rootLayout()->isVisible()) {
        qWarning("size walk: no confirmation asked");
        return false;
    }
    walkPressAndRelease(confirm->Bok());
    QCoreApplication::processEvents();
    if (TSession::instance()->prod == current || !d->doc->GetPage(1) || d->doc->GetPage(1)->DocWidth() == width) {
        qWarning("size walk: the book kept its size");
        return false;
    }
    return true;
}

// The book moved to the category's other size.
QString walkChangeSize()
{
    pagesWalkFirstProduct() = TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
    return pagesWalkChangeProduct(nullptr) ? QStringLiteral("11f-size.png") : QString();
}

// And back to the size it was made in, which the order's price is for.
QString walkChangeSizeBack()
{
    TWebproduct *first = pagesWalkFirstProduct();
    return first && pagesWalkChangeProduct(first) ? QStringLiteral("11g-size-back.png") : QString();
}

// "Opciones" of an inner page (the next page shown first when the cover
// is): the page numbering and the automatic improvement, read at this
// stage's layout check.
QString walkPageOptions()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *dialog = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
    TBitmapSpeedButton *options = d ? d->button(QStringLiteral("BPageOptions")) : nullptr;
    if (!dialog || !options)
        return QString();
    if (!options->Enabled())
        if (TBitmapSpeedButton *next = d->button(QStringLiteral("BNext")))
            walkPressAndRelease(next);
    QCoreApplication::processEvents();
    if (!options->isVisible() || !options->Enabled())
        return QString();
    walkPressAndRelease(options);
    QCoreApplication::processEvents();
    return dialog->rootLayout()->isVisible() ? QStringLiteral("11h-options.png") : QString();
}

// And closed with "Cancelar", the book as it was.
QString walkPageOptionsClosed()
{
    auto *dialog = programWindowAs<TWNDPageOptions>(QStringLiteral("TWNDPageOptions"));
    if (!dialog || !dialog->rootLayout()->isVisible())
        return QString();
    walkPressAndRelease(dialog->BCancel());
    QCoreApplication::processEvents();
    return dialog->rootLayout()->isVisible() ? QString() : QStringLiteral("11i-options-closed.png");
}

} // namespace

void addPagesWalkStages()
{
    addWalkStage(walkAddPages);
    addWalkStage(walkPagesAdded);
    addWalkStage(walkDeletePages);
    addWalkStage(walkDeletePagesCancelled);
    addWalkStage(walkDropTemplate);
    addWalkStage(walkChangeSize);
    addWalkStage(walkChangeSizeBack);
    addWalkStage(walkPageOptions);
    addWalkStage(walkPageOptionsClosed);
}
