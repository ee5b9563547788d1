/*
 * Swallows the key presses of a spin box and of its line edit, letting through only the four that
 * step the value.
 */
#include "steppingkeys.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class SteppingKeysFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return false;
        default:
            // True ends the event here, so Tab and Escape are dropped as well.
            return true;
        }
    }
};

} // namespace

void keepSteppingKeysOnly(QAbstractSpinBox *box)
{
    // The box as parent deletes the filter with it.
    auto *filter = new SteppingKeysFilter(box);
    box->installEventFilter(filter);
    // The box's text field takes the keys first while it has the focus.
    if (auto *edit = box->findChild<QLineEdit *>())
        edit->installEventFilter(filter);
}
