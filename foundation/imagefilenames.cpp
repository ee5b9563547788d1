/*
 * Classifies picture names by extension and finds the file that stands in for a picture under
 * another extension. The exact, upper and lower case forms are probed first; the folder is listed
 * only when all three miss.
 */
#include "imagefilenames.h"

#include "ustrutils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString upperFileExt(const QString &name)
{
    return ExtractFileExt(name).toUpper();
}

bool isJpegExt(const QString &upperExt)
{
    return upperExt == QLatin1String(".JPG") || upperExt == QLatin1String(".JPEG");
}

QString findJngOrMngTwin(const QString &path)
{
    const QString jng = findFileWithExt(path, QStringLiteral(".JNG"));
    return jng.isEmpty() ? findFileWithExt(path, QStringLiteral(".MNG")) : jng;
}

QString findFileWithExt(const QString &path, const QString &ext)
{
    for (const QString &e : {ext, ext.toUpper(), ext.toLower()}) {
        const QString candidate = ChangeFileExt(path, e);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    const QString base = FileBaseName(path);
    const QString folder = ExtractFilePath(path);
    const QStringList names =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &n : names) {
        // Only the extension may differ in case: for IMG.png and .JNG, IMG.Jng matches here but
        // img.jng does not.
        if (n.compare(base + ext, Qt::CaseInsensitive) == 0 && ChangeFileExt(n, QString()) == base)
            return folder + n;
    }
    return QString();
}
