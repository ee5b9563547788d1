#pragma once

#include "ubookform.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The global references of the program's windows, one per class, by class
// name. The start-up registers each window as it creates it; the other
// windows reach a window through it, and the shutdown frees them through it.
// A window library of its own keeps a typed reference besides.
void setProgramWindow(const QString &className, QWidget *window);
QWidget *programWindow(const QString &className);
template<class T>
T *programWindowAs(const QString &className)
{
    return qobject_cast<T *>(programWindow(className));
}
// Told of each window as it is registered, by its class name; none by
// default (the program's record of the order its windows were made in).
void setProgramWindowRegisteredHook(std::function<void(const QString &className)> hook);
// Deletes the window and clears its reference; nothing when there is none.
void freeProgramWindow(const QString &className);
// The class names with a window, in the order they were registered.
QStringList programWindowNames();
// Frees every registered window, the last registered first.
void freeAllProgramWindows();

// A window that keeps a working document whose pages the shutdown checks:
// the automatic filling and the calendar preview.
class PagedDocumentWindow
{
public:
    virtual ~PagedDocumentWindow() = default;
    virtual bool docHasPages() const = 0;
    virtual void cleardocpages() = 0;
};

// The price box as the windows that price a project reach it (its own
// window library lies above theirs).
class PriceWindow
{
public:
    virtual ~PriceWindow() = default;
    // The price with VAT of the current product for numpages physical pages
    // with the selected finishes; LPagesIn: the pages' base template ids, or
    // null. With onserver the server prices it and the busy indicator runs
    // meanwhile. Throws.
    virtual float CalcPreu(int numpages, const QStringList *LPagesIn, bool onserver) = 0;
};

// The order window as the designer hands a project to it.
class OrderWindowLink
{
public:
    virtual ~OrderWindowLink() = default;
    QPointer<TBookForm> returnwnd; // the step the order window goes back to
    bool fromnew = false;          // the project was built new, not opened
};
