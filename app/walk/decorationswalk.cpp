#include "decorationswalk.h"
#include "pageswalk.h"

#include "designerviewport.h"
#include "photowalk.h"
#include "startwalk.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "ufrmresourcesshow.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndmaquetador.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

TWNDMaquetador *decorationsWalkDesigner()
{
    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    return d && d->doc && d->doc->currentpage() ? d : nullptr;
}

// Runs the events until done holds, for at most ms (a walk never hangs).
bool decorationsWalkWait(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the designer's view shows.
QImage decorationsWalkView(TWNDMaquetador *d)
{
    QWidget *viewport = d->IViewPortBack()->viewport();
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels inside a rectangle of the page's scene that the
// view shows clearly otherwise now (sampled).
double decorationsWalkChanged(TWNDMaquetador *d, const QImage &before, const QImage &after, const QRectF &sceneRect)
{
    if (before.isNull() || after.isNull() || before.size() != after.size())
        return 0;
    const qreal ratio = before.width() / qreal(std::max(1, d->IViewPortBack()->viewport()->width()));
    const QRect r = QRectF(QRectF(d->IViewPortBack()->mapFromScene(sceneRect).boundingRect()).topLeft() * ratio,
                           QRectF(d->IViewPortBack()->mapFromScene(sceneRect).boundingRect()).size() * ratio)
                        .toAlignedRect()
                        .intersected(after.rect());
    int changed = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3, ++all) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 30)
                ++changed;
        }
    return all ? double(changed) / all : 0;
}

// The filled photo box of the page, where masks and frames go.
TDtpImage *decorationsWalkPhoto(TDtpPage *page)
{
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *box = dynamic_cast<TDtpImage *>(s); box && typeid(*s) == typeid(TDtpImage) && box->origin() != fo_none)
            return box;
    return nullptr;
}

QRectF decorationsWalkSceneRect(QGraphicsItem *item)
{
    return item ? item->mapRectToScene(item->boundingRect()) : QRectF();
}

enum class DropKind { background, clipart, onPhoto };

// One gallery: its tool button, its first picture once it has come, the drag
// to the target, and the page showing the picture there.
QString decorationsWalkDrop(const char *buttonName, ResourceGallery *cover, ResourceGallery *inner, DropKind kind,
                            const QString &shot)
{
    TWNDMaquetador *d = decorationsWalkDesigner();
    if (!d)
        return QString();
    TDtpPage *page = d->doc->currentpage();
    ResourceGallery *gallery = page->istapa() ? cover : inner;
    TBitmapSpeedButton *button = d->button(QString::fromLatin1(buttonName));
    if (!gallery || !button || !button->isVisible()) {
        qWarning("decorations walk: no %s button", buttonName);
        return QString();
    }
    if (!button->IsPressed())
        walkPressAndRelease(button);
    QCoreApplication::processEvents();
    // The thumbnails show their pictures once the laboratory has sent them.
    TWindowLessImagethumb *thumb = nullptr;
    decorationsWalkWait(
        [&] {
            thumb = gallery->LImas.isEmpty() ? nullptr : gallery->LImas.first();
            return thumb && !thumb->getbm().isNull() && thumb->getdraggablecontrol()->hitTest() &&
                   thumb->getdraggablecontrol()->isVisible();
        },
        20000);
    if (!thumb || thumb->getbm().isNull()) {
        qWarning("decorations walk: %s shows no picture", buttonName);
        return QString();
    }
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    TDtpImage *photo = decorationsWalkPhoto(page);
    if (kind == DropKind::onPhoto && !photo) {
        qWarning("decorations walk: no photo for %s", buttonName);
        return QString();
    }
    // Where the picture goes, and what the view shows before it comes.
    const QRectF target = kind == DropKind::onPhoto ? decorationsWalkSceneRect(photo->control())
                          : page->backgroundL()     ? decorationsWalkSceneRect(page->backgroundL()->control())
                                                    : QRectF();
    const QList<TDtpShape *> shapesBefore = page->GetDtpShapes();
    const QImage before = decorationsWalkView(d);
    const int undos = d->doc->UndosCount();
    bool started = false;
    setThumbDragHook([&](TWindowLessbasethumb *dragged, const QImage &) {
        started = true;
        QTimer::singleShot(0, qApp, [] { setThumbDragHook(nullptr); });
        // The page's objects step aside for a background once its drag has
        // begun.
        QPointF at;
        if (kind == DropKind::onPhoto)
            at = decorationsWalkSceneRect(photo->control()).center();
        else if (!pagesWalkFreeSpot(page, scene, at))
            return;
        TDragSourceMime data(dragged);
        walkDropAt(scene, &data, at);
    });
    walkPressAndRelease(thumb->getdraggablecontrol());
    decorationsWalkWait([&] { return started; }, 2000);
    if (!started) {
        setThumbDragHook(nullptr);
        qWarning("decorations walk: the %s drag did not start", buttonName);
        return QString();
    }
    QCoreApplication::processEvents();
    // The undo step is looked for once the page shows the drop: a drop taken
    // without it is told apart from one not taken.
    const bool undoable = d->doc->UndosCount() > undos;
    // A clipart is a new object of the page: its own place is looked at.
    QRectF shown = target;
    if (kind == DropKind::clipart) {
        shown = QRectF();
        for (TDtpShape *s : page->GetDtpShapes())
            if (!shapesBefore.contains(s) && s->control())
                shown = decorationsWalkSceneRect(s->control());
    }
    if (shown.isEmpty()) {
        if (undoable)
            qWarning("decorations walk: nothing new on the page for %s", buttonName);
        else
            qWarning("decorations walk: the %s drop was not taken", buttonName);
        return QString();
    }
    // The picture's pixels show there: much of what was shown changes.
    const bool drawn = decorationsWalkWait(
        [&] { return decorationsWalkChanged(d, before, decorationsWalkView(d), shown) > 0.1; }, 15000);
    if (!drawn) {
        if (undoable)
            qWarning("decorations walk: the page does not show the %s picture", buttonName);
        else
            qWarning("decorations walk: the %s drop was not taken", buttonName);
        return QString();
    }
    if (!undoable) {
        qWarning("decorations walk: the %s drop changed the page but left no undo step", buttonName);
        return QString();
    }
    return shot;
}

QString walkBackground()
{
    TWNDMaquetador *d = decorationsWalkDesigner();
    return d ? decorationsWalkDrop("BShowBacks", d->frmbcksshowTapa, d->frmbcksshowCos, DropKind::background,
                                   QStringLiteral("11ca-background.png"))
             : QString();
}

QString walkClipart()
{
    TWNDMaquetador *d = decorationsWalkDesigner();
    return d ? decorationsWalkDrop("BClipArts", d->frmclipartsshowTapa, d->frmclipartsshowCos, DropKind::clipart,
                                   QStringLiteral("11cb-clipart.png"))
             : QString();
}

QString walkMask()
{
    TWNDMaquetador *d = decorationsWalkDesigner();
    return d ? decorationsWalkDrop("BMasks", d->frmmasksshowTapa, d->frmmasksshowCos, DropKind::onPhoto,
                                   QStringLiteral("11cc-mask.png"))
             : QString();
}

QString walkFrame()
{
    TWNDMaquetador *d = decorationsWalkDesigner();
    return d ? decorationsWalkDrop("BFrames", d->frmframesshowTapa, d->frmframesshowCos, DropKind::onPhoto,
                                   QStringLiteral("11cd-frame.png"))
             : QString();
}

} // namespace

void addDecorationsWalkStages()
{
    addWalkStage(walkBackground);
    addWalkStage(walkClipart);
    addWalkStage(walkMask);
    addWalkStage(walkFrame);
}
