#include "endoftestchecks.h"

#include <QList>

#include <utility>

namespace {

struct NamedCheck
{
    QString name;
    std::function<QString()> check;
};

// Filled by static initialisers of the level support libraries, so reached
// through a function rather than a namespace-scope object.
QList<NamedCheck> &checks()
{
    static QList<NamedCheck> list;
    return list;
}

} // namespace

bool registerEndOfTestCheck(const QString &name, std::function<QString()> check)
{
    for (NamedCheck &c : checks())
        if (c.name == name) {
            c.check = std::move(check);
            return true;
        }
    checks().append({name, std::move(check)});
    return true;
}

QStringList runEndOfTestChecks()
{
    QStringList found;
    for (const NamedCheck &c : checks()) {
        const QString left = c.check();
        if (!left.isEmpty())
            found << c.name + QStringLiteral(": ") + left;
    }
    return found;
}
