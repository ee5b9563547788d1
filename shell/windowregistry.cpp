#include "windowregistry.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<QString, QPointer<QWidget>>> &windows()
{
    static std::vector<std::pair<QString, QPointer<QWidget>>> list;
    return list;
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

QWidget *programWindow(const QString &className)
{
    for (const auto &[name, w] : windows())
        if (name == className)
            return w.data();
    return nullptr;
}

void freeProgramWindow(const QString &className)
{
    QWidget *w = programWindow(className);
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
    while (!windows().empty()) {
        QPointer<QWidget> w = windows().back().second;
        windows().pop_back();
        delete w.data();
    }
}
