#include "eventlines.h"

#include "ubitmapspeedbutton.h"
#include "ufrmdate.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

EventLines::EventLines(QScrollArea *box, QWidget *content, QList<Tfrmdate *> &shown)
    : FBox(box), FContent(content), FShown(shown)
{
    // Nothing to scroll sideways: the lines take the view's width.
    FBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FBox->viewport()->installEventFilter(this);
    connect(FBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
}

EventLines::~EventLines()
{
    // The lines are the content's children: gone with it when the box
    // went first.
    if (FContent) {
        qDeleteAll(FShown);
        qDeleteAll(FSpare);
    }
    FShown.clear();
}

void EventLines::setDates(const QList<TCalendarDate *> &dates)
{
    FDates = dates;
    if (!FBox || !FContent)
        return;
    FRow.clear();
    // Back to the top, every line showing its event anew.
    FBox->horizontalScrollBar()->setValue(0);
    FBox->verticalScrollBar()->setValue(0);
    place();
    FBox->viewport()->update();
}

void EventLines::clear()
{
    FDates.clear();
    FRow.clear();
    if (!FBox || !FContent) {
        FShown.clear();
        FSpare.clear();
        return;
    }
    FBox->verticalScrollBar()->setValue(0);
    qDeleteAll(FShown);
    FShown.clear();
    qDeleteAll(FSpare);
    FSpare.clear();
    FContent->resize(FContent->width(), 0);
    FBox->viewport()->update();
}

void EventLines::place()
{
    if (!FBox || !FContent)
        return;
    const int n = int(FDates.size());
    // The content first: as tall as every line, as wide as the view. Its
    // new size may show or hide the vertical bar, which places the lines
    // again for the view's new width.
    const int width = FBox->viewport()->width();
    if (FContent->size() != QSize(width, n * linePitch))
        FContent->resize(width, n * linePitch);
    const int top = FBox->verticalScrollBar()->value();
    const int height = std::max(1, FBox->viewport()->height());
    const int first = n > 0 ? std::min(n - 1, top / linePitch) : 0;
    const int last = n > 0 ? std::min(n - 1, (top + height - 1) / linePitch) : -1;
    // The lines still in view keep their events; the others are spare.
    QMap<int, Tfrmdate *> shown;
    for (Tfrmdate *l : std::as_const(FShown)) {
        const int row = FRow.value(l, -1);
        if (row >= first && row <= last && !shown.contains(row)) {
            shown.insert(row, l);
        } else {
            FRow.remove(l);
            l->hide();
            FSpare.append(l);
        }
    }
    const int lineWidth = std::max(0, width - 2);
    for (int row = first; row <= last; ++row) {
        Tfrmdate *l = shown.value(row);
        if (!l) {
            l = FSpare.isEmpty() ? newLine() : FSpare.takeLast();
            l->Init(FDates[row]);
            FRow.insert(l, row);
            shown.insert(row, l);
        }
        l->setGeometry(1, row * linePitch, lineWidth, lineHeight);
        l->show();
    }
    FShown = shown.values();
    followPointer();
}

Tfrmdate *EventLines::newLine()
{
    auto *line = new Tfrmdate(FContent);
    if (FOnNewLine)
        FOnNewLine(line);
    return line;
}

void EventLines::followPointer()
{
    // Where the system's pointer is, and what of the window lies under it
    // (a panel over the list hides the lines below it).
    QWidget *window = FBox->window();
    const QPoint pointer = QCursor::pos();
    QWidget *under = window->isVisible() ? window->childAt(window->mapFromGlobal(pointer)) : nullptr;
    for (Tfrmdate *l : std::as_const(FShown)) {
        for (TBitmapSpeedButton *b : {l->BEditar(), l->BTrash()}) {
            if (!b->isVisibleTo(l))
                continue;
            if (under && (under == b || b->isAncestorOf(under))) {
                const QPoint at = b->mapFromGlobal(pointer);
                QEnterEvent enter(at, b->mapTo(window, at), pointer);
                QCoreApplication::sendEvent(b, &enter);
            } else {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(b, &leave);
            }
        }
    }
}

bool EventLines::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FBox->viewport() && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
