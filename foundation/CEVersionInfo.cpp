/*
 * Fills in version details for the running program from build settings and a placeholder for any
 * other file. GetInfo first compares the files, then copies the constants and has splitFileVersion
 * cut the file version into its four parts.
 */
#include "CEVersionInfo.h"

#include "buildsettings.h"

#include <QFileInfo>

namespace {

bool isRunningProgram(const QString &fileName)
{
    const QString own = QFileInfo(runningProgramFile()).canonicalFilePath();
    // Canonical paths make a symbolic link to the program match too. They are empty for files that
    // do not exist, so the isEmpty check keeps two missing files from counting as equal.
    return !own.isEmpty() && QFileInfo(fileName).canonicalFilePath() == own;
}

} // namespace

QString runningProgramFile()
{
    // On Linux this link leads to the executable of the calling process.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

TCEVersionInfo::TCEVersionInfo()
{
    GetInfo(runningProgramFile());
}

TCEVersionInfo::TCEVersionInfo(const QString &fileName)
{
    GetInfo(fileName);
}

void TCEVersionInfo::GetInfo(const QString &FName)
{
    if (!isRunningProgram(FName)) {
        for (QString *p : {&CompanyName, &FileDescription, &FileVersion, &Internalname, &LegalCopyright,
                           &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments, &MajorVersion,
                           &MinorVersion, &Release, &Build})
            *p = VersionInfoNotAvailable();
        return;
    }
    // The program's own block, as the build wrote it.
    CompanyName = QStringLiteral(PHOTOBOOK_COMPANY_NAME);
    FileDescription = QStringLiteral("Photo book designer");
    FileVersion = QStringLiteral(PHOTOBOOK_FILE_VERSION);
    Internalname = QStringLiteral("photobook");
    OriginalFilename = QStringLiteral("photobook");
    ProductName = QStringLiteral(PHOTOBOOK_PRODUCT_NAME);
    ProductVersion = QStringLiteral(PHOTOBOOK_VERSION);
    splitFileVersion(FileVersion, MajorVersion, MinorVersion, Release, Build);
}

void splitFileVersion(const QString &version, QString &major, QString &minor, QString &release, QString &build)
{
    QChar sep;
    // A dot wins when both separators occur: "1,2.3" is split at the dot only.
    if (version.contains(QLatin1Char('.')))
        sep = QLatin1Char('.');
    else if (version.contains(QLatin1Char(',')))
        sep = QLatin1Char(',');
    else {
        major = minor = release = build = VersionInfoNotAvailable();
        return;
    }
    QString rest = version;
    for (QString *part : {&major, &minor, &release}) {
        const qsizetype at = rest.indexOf(sep);
        if (at < 0) {
            // rest stays whole here, so "2.5" gives major "2", empty minor and release, and build
            // "5".
            part->clear();
        } else {
            *part = rest.left(at);
            rest = rest.mid(at + 1);
        }
    }
    // Further separators stay in the build: "1.2.3.4.5" ends with build "4.5".
    build = rest;
}
