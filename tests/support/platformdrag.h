#pragma once

// A drag that Qt's own drag loop runs (QDrag::exec on the platform), as the
// customer's press on a thumbnail starts it: the press at a point of the
// shown window, the drag's loop holding the pointer (the thumbnail sees no
// release and no leave meanwhile), and the release the platform hands to the
// window once the loop has returned, where the pointer let go.
#include "waitfor.h"

#include <QChildEvent>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// Counts the drags started from source: the drag object Qt makes on it for
// its loop, and that object's going once the loop has returned.
class PlatformDragWatch : public QObject
{
public:
    explicit PlatformDragWatch(QObject *source) { source->installEventFilter(this); }
    int started = 0;
    int returned = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            m_children.insert(static_cast<QChildEvent *>(e)->child());
            ++started;
        } else if (e->type() == QEvent::ChildRemoved && m_children.remove(static_cast<QChildEvent *>(e)->child())) {
            ++returned;
        }
        return false;
    }

private:
    QSet<QObject *> m_children;
};

// Presses at a point of the shown window (in its coordinates) over the drag
// source and lets the platform's drag run from there; once it has returned,
// the release comes where the pointer was let go (letGo, the same point when
// null). True when exactly one drag ran.
inline bool pressAndLetThePlatformDrag(QWidget *window, QPoint at, QObject *source, QPoint letGo = {})
{
    PlatformDragWatch watch(source);
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    const bool ran = waitFor([&] { return watch.returned >= 1; });
    QTest::mouseRelease(handle, Qt::LeftButton, {}, letGo.isNull() ? at : letGo);
    return ran && watch.started == 1 && watch.returned == 1;
}

} // namespace testsupport
