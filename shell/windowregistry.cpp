#include "windowregistry.h"

#include "deferredwindows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QString, QPointer<QWidget>>> &windows()
{
    static std::vector<std::pair<QString, QPointer<QWidget>>> list;
    return list;
}

// The windows put off, the next to make first, what runs after each (its
// own step, so that a window's making and its look never hold the event
// loop together), and the window made that it has not run on yet.
struct Deferred
{
    std::vector<DeferredWindow> pending;
    std::size_t next = 0;
    std::function<void(QWidget *)> made;
    QPointer<QWidget> unfinished;
    // While a window is being made, a look-up of one still put off finds
    // nothing, as when every window was made at start-up in the table's order.
    bool making = false;
};

struct MakingScope
{
    bool &flag;
    explicit MakingScope(bool &f) : flag(f) { flag = true; }
    ~MakingScope() { flag = false; }
};

// Runs made on the window made last, when it has not run yet.
void finishMadeWindow(Deferred &d)
{
    const QPointer<QWidget> window = std::exchange(d.unfinished, nullptr);
    if (!window || !d.made)
        return;
    MakingScope making(d.making);
    d.made(window);
}

Deferred &deferred()
{
    static Deferred d;
    return d;
}

std::function<void(const QString &)> &registeredHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

void setProgramWindow(const QString &className, QWidget *window)
{
    auto &list = windows();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first == className) {
            list.erase(it);
            break;
        }
    if (window) {
        list.emplace_back(className, window);
        if (registeredHook())
            registeredHook()(className);
    }
}

void setProgramWindowRegisteredHook(std::function<void(const QString &className)> hook)
{
    registeredHook() = std::move(hook);
}

QWidget *existingProgramWindow(const QString &className)
{
    for (const auto &[name, w] : windows())
        if (name == className)
            return w.data();
    return nullptr;
}

QWidget *programWindow(const QString &className)
{
    Deferred &d = deferred();
    if (QWidget *w = existingProgramWindow(className)) {
        if (w == d.unfinished && !d.making)
            finishMadeWindow(d);
        return w;
    }
    if (d.making)
        return nullptr;
    const auto from = d.pending.begin() + std::ptrdiff_t(d.next);
    if (std::find_if(from, d.pending.end(), [&](const DeferredWindow &w) { return w.className == className; }) ==
        d.pending.end())
        return nullptr;
    // It and those before it in the table, each whole.
    while (createNextDeferredProgramWindow() && (!existingProgramWindow(className) || d.unfinished)) {
    }
    return existingProgramWindow(className);
}

void deferProgramWindows(std::vector<DeferredWindow> windows, std::function<void(QWidget *)> made)
{
    Deferred &d = deferred();
    d.pending = std::move(windows);
    d.next = 0;
    d.made = std::move(made);
    d.unfinished = nullptr;
}

bool createNextDeferredProgramWindow()
{
    Deferred &d = deferred();
    if (d.making)
        return false;
    if (d.unfinished) {
        finishMadeWindow(d);
        return true;
    }
    if (d.next >= d.pending.size())
        return false;
    // Taken before it is made: a failure does not make it again.
    const DeferredWindow w = d.pending[d.next++];
    MakingScope making(d.making);
    // Nothing when it exists already.
    if (QWidget *window = w.make()) {
        setProgramWindow(w.className, window);
        d.unfinished = window;
    }
    return true;
}

void createDeferredProgramWindows()
{
    while (createNextDeferredProgramWindow()) {
    }
}

bool programWindowsDeferred()
{
    const Deferred &d = deferred();
    return d.next < d.pending.size() || d.unfinished;
}

void freeProgramWindow(const QString &className)
{
    QWidget *w = existingProgramWindow(className);
    setProgramWindow(className, nullptr);
    delete w;
}

QStringList programWindowNames()
{
    QStringList names;
    for (const auto &[name, w] : windows())
        if (w)
            names << name;
    return names;
}

void freeAllProgramWindows()
{
    deferProgramWindows({});
    while (!windows().empty()) {
        QPointer<QWidget> w = windows().back().second;
        windows().pop_back();
        delete w.data();
    }
}
