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
#include "uwndbasethumb.h"
#include "uwndconfirmproductchange.h"
#include "uwndmaquetador.h"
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

// "Añadir páginas" below the strip (shown first when hidden), one step up
// in the dialog and "Aceptar".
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
    walkPressAndRelease(dialog->Bok());
    QCoreApplication::processEvents();
    if (d->doc->PageCount() <= before)
        return QString();
    return QStringLiteral("11d-pages.png");
}

// A point of the page's background below its objects: the middle of the
// left background's lowest twentieth, where a book's spread keeps a margin.
bool pagesWalkFreeSpot(TDtpPage *page, QPointF &at)
{
    TDtpBackGround *background = page->backgroundL();
    if (!background || !background->control())
        return false;
    const QRectF r = background->control()->boundingRect();
    at = background->control()->mapToScene(QPointF(r.left() + r.width() / 2, r.top() + r.height() * 0.97));
    return true;
}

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
    QPointF at;
    if (!pagesWalkFreeSpot(page, at)) {
        qWarning("template walk: no free spot on the page");
        return QString();
    }
    // The drop is one undo step (the page may hold that template already).
    const int undos = d->doc->UndosCount();
    bool dropped = false;
    setThumbDragHook([scene, at, &dropped](TWindowLessbasethumb *dragged, const QImage &) {
        TDragSourceMime data(dragged);
        walkDropAt(scene, &data, at);
        dropped = true;
        QTimer::singleShot(0, qApp, [] { setThumbDragHook(nullptr); });
    });
    walkPressAndRelease(thumb->getdraggablecontrol());
    for (int i = 0; i < 50 && !dropped; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!dropped) {
        setThumbDragHook(nullptr);
        qWarning("template walk: the drag did not start");
        return QString();
    }
    QCoreApplication::processEvents();
    if (d->doc->UndosCount() <= undos) {
        qWarning("template walk: the drop was not taken");
        return QString();
    }
    return QStringLiteral("11e-template.png");
}

// The product panel (its tool button is an administrator's; the walk opens
// the panel as the button does), the category's other product, "Aceptar".
QString walkChangeSize()
{
    TWNDMaquetador *d = pagesWalkDesigner();
    auto *confirm = programWindowAs<Twndconfirmproductchange>(QStringLiteral("Twndconfirmproductchange"));
    if (!d || !d->FrmProducts || !confirm || TSession::InstanceIsNull())
        return QString();
    TBitmapSpeedButton *format = d->button(QStringLiteral("BFormatExchange"));
    if (format && format->isVisible())
        walkPressAndRelease(format);
    else
        d->BFormatExchangeClick();
    QCoreApplication::processEvents();
    TWebproduct *current = TSession::instance()->prod;
    TBitmapSpeedButton *other = nullptr;
    for (TBitmapSpeedButton *b : d->FrmProducts->productButtons())
        if (!other && b->TagObject && b->TagObject != current)
            other = b;
    if (!other) {
        qWarning("size walk: no other product offered");
        return QString();
    }
    const float width = d->doc->GetPage(1) ? d->doc->GetPage(1)->DocWidth() : 0;
    walkPressAndRelease(other);
    QCoreApplication::processEvents();
    if (!confirm->rootLayout()->isVisible()) {
        qWarning("size walk: no confirmation asked");
        return QString();
    }
    walkPressAndRelease(confirm->Bok());
    QCoreApplication::processEvents();
    if (TSession::instance()->prod == current || !d->doc->GetPage(1) || d->doc->GetPage(1)->DocWidth() == width) {
        qWarning("size walk: the book kept its size");
        return QString();
    }
    return QStringLiteral("11f-size.png");
}

} // namespace

void addPagesWalkStages()
{
    addWalkStage(walkAddPages);
    addWalkStage(walkDropTemplate);
    addWalkStage(walkChangeSize);
}
