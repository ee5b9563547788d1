/*
 * Cuts untrusted names down to their last component and tests resolved paths for containment.
 * Joining passes the name through that reduction, while the containment test brings both of its
 * sides to the same form before it compares them as text.
 */
#include "safepath.h"

#include <QDir>
#include <QFileInfo>

QString bareFileName(const QString &name)
{
    // lastIndexOf gives -1 for an absent separator, so a plain name is kept from position 0;
    // "a/b\c.jpg" gives "c.jpg".
    const qsizetype d = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString bare = name.mid(d + 1);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        bare = QStringLiteral("_");
    return bare;
}

QString IncludeTrailingPathDelimiter(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

QString safeJoin(const QString &folder, const QString &name)
{
    return IncludeTrailingPathDelimiter(folder) + bareFileName(name);
}

namespace {
QString canonicalOrClean(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there (yet): resolve the deepest existing parent, keep the rest.
    QDir parent = info.absoluteDir();
    const QString parentCanonical = QFileInfo(parent.absolutePath()).canonicalFilePath();
    if (!parentCanonical.isEmpty())
        return QDir::cleanPath(parentCanonical + QLatin1Char('/') + info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}
} // namespace

bool isInsideFolder(const QString &folder, const QString &path)
{
    const QString f = canonicalOrClean(folder);
    const QString p = canonicalOrClean(path);
    // The added "/" keeps siblings out: "/a/bc" does not start with "/a/b/".
    return p == f || p.startsWith(f + QLatin1Char('/'));
}
