#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class TCalendarDate;
class Tfrmdate;

// The events of a list shown as lines (Tfrmdate) in a scroll box, one line
// for each event, each line made only where the customer can see one: a list
// of thousands of events costs the lines in view, whatever its length. The
// lines follow the list as the box scrolls and changes size; a line that
// leaves the view waits hidden to show another event. The event lists dialog
// and the calendar options step both list their events through it.
class EventLines : public QObject
{
public:
    // box shows content, which holds the lines and is as tall as all of
    // them; shown is the owner's list of the lines in view, top to bottom,
    // kept current. The owner owns this object; the box may go first.
    EventLines(QScrollArea *box, QWidget *content, QList<Tfrmdate *> &shown);
    ~EventLines() override;

    // Wires the events of each line made (once per line: a line shows one
    // event after another, so its handlers go by the line's event, d()).
    std::function<void(Tfrmdate *)> FOnNewLine;

    // Lists dates, in their order, from the top of the list.
    void setDates(const QList<TCalendarDate *> &dates);
    // No events listed, and no line left.
    void clear();
    // The lines placed again for the box's view: after a scroll, a change
    // of the box's size or of the list.
    void place();

    const QList<TCalendarDate *> &dates() const { return FDates; }

    // An event line and the gap below it.
    static constexpr int lineHeight = 41;
    static constexpr int linePitch = lineHeight + 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Tfrmdate *newLine();
    // The edit and trash buttons of the lines in view lit exactly where the
    // pointer rests: a line that moved or came back showing another event
    // must not keep the look of the place it left.
    void followPointer();

    QPointer<QScrollArea> FBox;
    QPointer<QWidget> FContent; // may go before this object, with the box
    QList<TCalendarDate *> FDates;
    QList<Tfrmdate *> &FShown;      // in view, top to bottom
    QHash<const Tfrmdate *, int> FRow; // each shown line's place in FDates
    QList<Tfrmdate *> FSpare;       // out of view, hidden
};
