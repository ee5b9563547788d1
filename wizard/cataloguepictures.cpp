/*
 * Finds, shows and stores the catalogue's pictures on disk. showCataloguePicture tries the kept
 * file, then the job's data, then the download queue, and leaves the view waiting only in that
 * last case. keepDownloadedPicture is the other end of the path: it decodes what arrived and
 * stores it under the name that showCataloguePicture looks for at the next showing.
 */
#include "cataloguepictures.h"

#include "exceptions.h"
#include "fileio.h"
#include "imagecodecs.h"
#include "imagefileutils.h"
#include "safepath.h"
#include "shelllog.h"
#include "uimagecontrols.h"
#include "usession.h"
#include "usettings.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

QString productsFolder()
{
    return TSession::GetAppDir() + DIR_PRODUCTS + QLatin1Char('/');
}

QString themesFolder()
{
    return TSession::GetAppDir() + DIR_THEMES + QLatin1Char('/');
}

QString invoiceOptionsFolder()
{
    return TSession::GetAppDir() + QStringLiteral("INVOICEOPTIONS/");
}

// Either pointer may be null: a view without a picture control or without a wait label just skips
// that half.
void PictureView::show(const QImage &picture) const
{
    if (Ima) {
        Ima->SetBitmap(picture);
        Ima->update();
    }
    if (TImawait)
        TImawait->hide();
}

void PictureView::wait() const
{
    if (Ima) {
        Ima->SetBitmap(QImage());
        Ima->update();
    }
    if (TImawait) {
        TImawait->show();
        TImawait->raise();
    }
}

QImage downloadedPicture(const QByteArray &bytes)
{
    // The downloader marks (and packs) what it fetched, as the kept files
    // are stored.
    return decodeImageBytes(withoutImageMarker(bytes));
}

QImage keptPicture(const QString &folder, const QString &name)
{
    const QString file = safeJoin(folder, name);
    if (name.isEmpty() || !QFileInfo::exists(file))
        return QImage();
    QImage picture;
    try {
        LoadImageFile(picture, file);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("picture ") + bareFileName(name) + QLatin1Char(':') + exceptionMessage(e), true);
        return QImage();
    }
    return picture;
}

void showCataloguePicture(const PictureView &view, const QString &folder, const QString &name,
                          const WebResourcePtr &job, bool fromJobData)
{
    if (name.isEmpty()) {
        view.show(QImage());
        return;
    }
    // A kept file settles the matter even when it cannot be read: keptPicture then gives a null
    // picture, the view is cleared and no download starts.
    if (QFileInfo::exists(safeJoin(folder, name))) {
        view.show(keptPicture(folder, name));
        return;
    }
    if (fromJobData && job && job->getted()) {
        QImage picture;
        try {
            picture = downloadedPicture(job->st);
        } catch (const std::exception &) {
            picture = QImage();
        }
        view.show(picture);
        return;
    }
    if (!job) {
        view.show(QImage());
        return;
    }
    TSession *s = TSession::instance();
    // The view stays on the wait label after this; whoever handles the finished download has to
    // call show() to end it.
    s->AddWebResource(job);
    s->PriorizeWebResource(job);
    view.wait();
}

QImage keepDownloadedPicture(const TWebResource &job, const QString &folder, const QString &name,
                             const QString &what)
{
    if (name.isEmpty())
        return QImage();
    const QString file = safeJoin(folder, name);
    QImage picture;
    // Decoding comes before writing, so bytes that are no picture never reach the folder.
    try {
        picture = downloadedPicture(job.st);
    } catch (const std::exception &e) {
        shellLog(what + QStringLiteral(": no picture for ") + bareFileName(name) + QLatin1Char(':') +
                     exceptionMessage(e),
                 true);
        QFile::remove(file);
        return QImage();
    }
    try {
        ReplacingFile out(file);
        // The bytes are written as they came, marker included. A short write throws before
        // commit() and ends in the handler below, which only logs, so the caller still gets its
        // picture.
        if (out.device().write(job.st) != job.st.size())
            throw EFileError(QStringLiteral("cannot write ") + file);
        out.commit();
    } catch (const std::exception &e) {
        shellLog(what + QLatin1Char(':') + exceptionMessage(e), true);
    }
    return picture;
}
