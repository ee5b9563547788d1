/*
 * Turns names and the application's folders into paths for the designer's files, and reads kept
 * pictures. The theme and template lookups pass their name through one check first and join it to
 * a folder when something comes back, so an empty result means no path. A picture that fails to
 * load is logged and becomes a null image.
 */
#include "designerfiles.h"

#include <QImage>

#include "imagefileutils.h"
#include "installfolder.h"
#include "safepath.h"
#include "shelllog.h"
#include "usession.h"
#include "usettings.h"
#include "uwebtemplate.h"

QString acceptedServerName(const QString &what, const QString &name)
{
    if (name.isEmpty())
        return QString();
    if (bareFileName(name) == name)
        return name;
    shellLog(what + QStringLiteral(": refused file name ") + name, true);
    return QString();
}

QString themeFile(const QString &name)
{
    const QString bare = acceptedServerName(QStringLiteral("theme picture"), name);
    return bare.isEmpty() ? QString() : safeJoin(TSession::GetAppDir() + DIR_THEMES, bare);
}

QString templateFolder(const TWebtemplate *t)
{
    // A missing template counts as an empty name, so it yields an empty path without a log line.
    const QString bare = acceptedServerName(QStringLiteral("template"), t ? t->name : QString());
    if (bare.isEmpty())
        return QString();
    return safeJoin(TSession::GetAppDir() + DIR_TEMPLATES, bare) + QLatin1Char('/');
}

QString dataFontsFolder()
{
    return TSession::GetAppDir() + DIR_FONTS;
}

QString programFontsFolder()
{
    return installFolder() + DIR_FONTS;
}

QImage loadKeptPicture(const QString &file)
{
    QImage bm;
    try {
        LoadImageFile(bm, file);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("picture not read:") + file + QLatin1Char(':') + QString::fromUtf8(e.what()), true);
        return QImage();
    }
    return bm;
}
