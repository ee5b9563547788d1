/*
 * Runs a callback each time a widget gets an event of one type, before the widget handles it,
 * through an event filter that is the widget's child and dies with it.
 */
#include "eventhook.h"

#include <QWidget>

namespace {

class EventHook : public QObject
{
public:
    EventHook(QWidget *w, QEvent::Type type, std::function<void()> fn) : QObject(w), m_type(type), m_fn(std::move(fn))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type && m_fn)
            m_fn();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_fn;
};

} // namespace

void installEventHook(QWidget *w, QEvent::Type type, std::function<void()> fn)
{
    new EventHook(w, type, std::move(fn));
}
