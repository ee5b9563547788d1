/*
 * Keeps the list in a selection folder's used.xml in step with the projects that use the folder.
 * Both entry points first check that the folder lies strictly inside the local selections folder,
 * then read the file anew, change it and write it back, so no state is held between calls.
 * Failures inside the load and save steps are caught and logged, not passed on to the caller.
 */
#include "usedfolders.h"

#include "exceptions.h"
#include "safepath.h"
#include "shelllog.h"
#include "usession.h"
#include "xmldom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString usedXmlOf(const QString &folder)
{
    return IncludeTrailingPathDelimiter(folder) + QStringLiteral("used.xml");
}

} // namespace

bool isLocalSelectionFolder(const QString &folder)
{
    // The double test shuts out the folder itself: two equal paths would each count as inside the
    // other, so only a real subfolder passes.
    const QString local = TSession::GetAppDir() + QStringLiteral("IMAGE_SELECTIONS/LOCAL");
    // Strictly inside: the selections folder itself holds no list.
    return !folder.isEmpty() && isInsideFolder(local, folder) && !isInsideFolder(folder, local);
}

void listProjectInImageFolder(const QString &folder, const QString &id)
{
    if (!isLocalSelectionFolder(folder))
        return;
    const QString file = usedXmlOf(folder);
    try {
        XmlDocument x;
        XmlNode root;
        if (QFileInfo::exists(file)) {
            x.load(file);
            root = x.documentElement();
            if (root.isNull())
                throw Exception(QStringLiteral("no root element"));
        } else {
            root = x.createDocumentElement("projects");
        }
        // A listed id returns before the save, so a repeated call leaves the file unwritten and
        // adds no duplicate.
        for (const XmlNode &p : root.children("project"))
            if (p.attribute("id") == id)
                return;
        root.appendChild("project").setAttribute("id", id);
        // The folder may not exist yet when the list is new, and the save needs it.
        QDir().mkpath(folder);
        x.save(file);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("used.xml:") + exceptionMessage(e) + QLatin1Char(':') + file, true);
    }
}

bool unlistProjectFromImageFolder(const QString &folder, const QString &id)
{
    if (!isLocalSelectionFolder(folder))
        return false;
    const QString file = usedXmlOf(folder);
    if (!QFileInfo::exists(file))
        return false;
    try {
        XmlDocument x;
        x.load(file);
        XmlNode root = x.documentElement();
        if (root.isNull())
            throw Exception(QStringLiteral("no root element"));
        for (XmlNode n = root.firstChild(); n; n = n.nextSibling()) {
            if (n.attribute("id") != id)
                continue;
            root.removeChild(n);
            if (root.firstChild())
                x.save(file);
            else if (!QFile::remove(file))
                throw Exception(QStringLiteral("cannot delete the file"));
            // Returning here also ends the walk, which could not go on from the node just removed.
            // A failed save or delete jumps to the log instead and answers false.
            return true;
        }
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("used.xml:") + exceptionMessage(e) + QLatin1Char(':') + file, true);
    }
    return false;
}
