#include "windowregistry.h"

#include "deferredwindows.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QString, QPointer<QWidget>>> &windows()
{
    static std::vector<std::pair<QString, QPointer<QWidget>>> list;
    return list;
}

std::function<void()> &deferredWindows()
{
    static std::function<void()> create;
    return create;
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
    if (window)
        list.emplace_back(className, window);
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
    if (QWidget *w = existingProgramWindow(className))
        return w;
    if (!deferredWindows())
        return nullptr;
    createDeferredProgramWindows();
    return existingProgramWindow(className);
}

void deferProgramWindows(std::function<void()> create)
{
    deferredWindows() = std::move(create);
}

void createDeferredProgramWindows()
{
    // Taken before it runs: the windows being made look each other up and
    // find only those made before them, as when all are made at start-up.
    const std::function<void()> create = std::exchange(deferredWindows(), nullptr);
    if (create)
        create();
}

bool programWindowsDeferred()
{
    return bool(deferredWindows());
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
    deferredWindows() = nullptr;
    while (!windows().empty()) {
        QPointer<QWidget> w = windows().back().second;
        windows().pop_back();
        delete w.data();
    }
}
