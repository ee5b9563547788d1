#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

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
