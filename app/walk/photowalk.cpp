/*
 * Brings the demo photos into the program the way a customer would, and supplies the synthetic
 * mouse and drag events that other walk files use too. Two hooks replace what a walk cannot
 * operate: the folder dialog is answered by WalkChooser, and the thumbnail's drag is turned into
 * scene events at the photo box. Both answers come through the event loop, so the code presses,
 * runs events for a bounded time, and then checks the outcome. The earlier chooser is put back
 * after use, and the drag hook is cleared.
 */
#include "photowalk.h"

#include "designerviewport.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "startwalk.h"
#include "udragaction.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "ufrmimasshow.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwndauto3.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndmaquetador.h"
#include "photochooser.h"
#include "uwndselectdirectory.h"
#include "windowregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTimer>

namespace {

// A chooser that answers with the demo photos' folder, as a customer who
// takes that folder in the program's file dialog would: the folder without
// a trailing separator, later, from the event loop.
class WalkChooser : public PhotoChooser
{
public:
    explicit WalkChooser(QString folder) : m_folder(QDir::cleanPath(folder)) {}
    void showbrowser(const QString &, bool, std::function<void(bool, const QStringList &)> done) override
    {
        // The callback and the folder are captured by value, so the queued call does not depend on
        // this object still existing when it runs.
        QMetaObject::invokeMethod(qApp, [done, f = m_folder] { done(true, QStringList{f}); }, Qt::QueuedConnection);
    }
    void pickFolder(const QString &, const QString &, const QString &,
                    std::function<void(const QString &)> done) override
    {
        QMetaObject::invokeMethod(qApp, [done, f = m_folder] { done(f); }, Qt::QueuedConnection);
    }

private:
    QString m_folder;
};

// Runs the events until the chooser has answered (bounded: a walk never hangs).
void waitForChooserAnswer()
{
    // Each pass ends after about 20 ms, or sooner when no events are waiting, so 250 passes spend
    // roughly 5 seconds at most. The loop stops early once browserOpen is cleared.
    for (int i = 0; i < 250 && TWNDSelectDirectory::browserOpen; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

// "Añadir carpeta" in the gallery, "Explorador" in the photo source browser
// (the chooser answers the folder), then "ACEPTAR".
void addFolderThroughBrowser(TWNDMaquetador *d, TFrmImasShow *gallery, const QString &folder)
{
    // Kept so that the chooser in use before can be restored once the folder has been answered.
    const std::shared_ptr<PhotoChooser> before = photoChooserHook();
    setPhotoChooserHook(std::make_shared<WalkChooser>(folder));
    // The gallery's root sits in the designer's side bar.
    QWidget *panel = gallery->lay ? gallery->lay.data() : gallery;
    if (auto *add = panel->findChild<TBitmapSpeedButton *>(QStringLiteral("BAddDir")))
        walkPressAndRelease(add);
    QCoreApplication::processEvents();
    if (TWNDSelectDirectory *browser = d->WNDSelectDirectory) {
        if (TBitmapSpeedButton *explorer = browser->button(QStringLiteral("Bexplorer")))
            walkPressAndRelease(explorer);
        // The folder arrives from the event loop, so "ACEPTAR" pressed before this wait would come
        // ahead of the answer.
        waitForChooserAnswer();
        if (TBitmapSpeedButton *ok = browser->button(QStringLiteral("Bok")))
            walkPressAndRelease(ok);
    }
    setPhotoChooserHook(before);
    QCoreApplication::processEvents();
}

// Takes the first box of exactly TDtpImage with no photo; derived classes are skipped. Null when
// each such box is filled.
TDtpImage *firstEmptyPhotoBox(TDtpPage *page)
{
    for (TDtpShape *s : page->GetDtpShapes())
        if (auto *box = dynamic_cast<TDtpImage *>(s); box && typeid(*s) == typeid(TDtpImage) && box->origin() == fo_none)
            return box;
    return nullptr;
}

QString walkPhotoDrop()
{
    auto *d = programWindowAs<TWNDMaquetador>(QStringLiteral("TWNDMaquetador"));
    TDtpPage *page = d && d->doc ? d->doc->currentpage() : nullptr;
    TFrmImasShow *gallery = d ? d->frmimasshow : nullptr;
    TDtpImage *box = page ? firstEmptyPhotoBox(page) : nullptr;
    if (!gallery || !box || TSession::InstanceIsNull())
        return QString();
    if (auto *show = d->findChild<TBitmapSpeedButton *>(QStringLiteral("BShowImas")); show && !show->IsPressed())
        walkPressAndRelease(show);
    const QString folder = demoPhotosFolder();
    const QStringList photos = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (photos.isEmpty())
        return QString();
    bool listed = false;
    // The comparison is on the exact text, and folder ends in a slash, so an entry matches only if
    // it is stored with one. A listed folder is not added a second time.
    for (const TFileColec *fc : TSession::instance()->LDirsImas)
        listed = listed || fc->dir == folder;
    if (!listed)
        addFolderThroughBrowser(d, gallery, folder);
    TWindowLessImagethumb *thumb = gallery->FindButton(folder + photos.first());
    if (!thumb)
        return QString();
    QCoreApplication::processEvents();

    // The drag leaves the thumbnail and arrives over the box's middle.
    QGraphicsScene *scene = d->IViewPortBack()->scene();
    // Mapped through the item, so the box's position, scale and rotation are taken into account.
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    bool dropped = false;
    // The hook holds a reference to the local "dropped", so it must not stay set after this
    // function returns. The mime data lives on the stack, which suffices because walkDropAt
    // delivers its events before returning.
    setThumbDragHook([scene, centre, &dropped](TWindowLessbasethumb *dragged, const QImage &) {
        TDragSourceMime data(dragged);
        walkDropAt(scene, &data, centre);
        dropped = true;
        // Unset once the hook has returned: the drag calls it through the slot.
        QTimer::singleShot(0, qApp, [] { setThumbDragHook(nullptr); });
    });
    walkPressAndRelease(thumb->getdraggablecontrol());
    // The drag starts from the event loop once the press is handled.
    for (int i = 0; i < 50 && !dropped; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!dropped) {
        // No drag came, so the timer that would clear the hook was never started; it is cleared
        // here before "dropped" goes out of scope.
        setThumbDragHook(nullptr);
        return QString();
    }
    QCoreApplication::processEvents();
    // Delivering the drop does not prove that the box took it; a changed origin does.
    if (box->origin() == fo_none)
        return QString();
    return QStringLiteral("10-photo.png");
}

} // namespace

void walkPressAndRelease(QWidget *w)
{
    walkPressAndReleaseAt(w, QPointF(w->width() / 2.0, w->height() / 2.0));
}

void walkPressAndReleaseAt(QWidget *w, QPointF at)
{
    const QPointF global = w->mapToGlobal(at);
    // The buttons argument is the state after the event: left held for the press, none for the
    // release. Both are delivered at once, so w must still exist when its press has been handled.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void walkDropAt(QGraphicsScene *scene, QMimeData *data, QPointF at)
{
    // The order matters: QGraphicsScene picks the item under the pointer during the move and hands
    // the drop to that item, so a drop alone would reach none. The data stays the caller's.
    for (QEvent::Type t : {QEvent::GraphicsSceneDragEnter, QEvent::GraphicsSceneDragMove, QEvent::GraphicsSceneDrop}) {
        QGraphicsSceneDragDropEvent e(t);
        e.setScenePos(at);
        // Simply the scene point rounded, not a real screen position: (120.6, 80.2) gives (121,
        // 80).
        e.setScreenPos(at.toPoint());
        e.setMimeData(data);
        e.setButtons(Qt::LeftButton);
        e.setPossibleActions(Qt::CopyAction);
        e.setProposedAction(Qt::CopyAction);
        QCoreApplication::sendEvent(scene, &e);
    }
}

QString demoPhotosFolder()
{
    // The closing slash is part of the result, since walkPhotoDrop appends a file name directly to
    // it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/demophotos/");
}

void addPhotoWalkStage()
{
    addWalkStage(walkPhotoDrop);
}

void addImageStepWalk()
{
    // The function reports false when the step is not there, and otherwise whether a folder ended
    // up selected. The chooser must have answered before "BAdd" is pressed, as that button takes
    // over the browser's selection.
    setImageStepWalk([] {
        auto *step = programWindowAs<TWNDAuto3>(QStringLiteral("TWNDAuto3"));
        if (!step || !step->w)
            return false;
        const std::shared_ptr<PhotoChooser> before = photoChooserHook();
        setPhotoChooserHook(std::make_shared<WalkChooser>(demoPhotosFolder()));
        if (TBitmapSpeedButton *explorer = step->browserButton(QStringLiteral("Bexplorer")))
            walkPressAndRelease(explorer);
        waitForChooserAnswer();
        setPhotoChooserHook(before);
        if (TBitmapSpeedButton *add = step->button(QStringLiteral("BAdd")))
            walkPressAndRelease(add);
        QCoreApplication::processEvents();
        return !step->LDirsSelected.isEmpty();
    });
}
