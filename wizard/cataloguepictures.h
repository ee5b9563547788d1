#pragma once

#include "uwebresource.h"

#include <QImage>
#include <QString>

class QWidget;
class TImageAbsoluteOpacity;

// The catalogue's pictures in the wizard's steps: how a step shows the
// picture of the item on screen, and what the download handlers keep.

// The folders of the data folder the catalogue's pictures are kept in,
// each ending with "/".
QString productsFolder();
QString themesFolder();
QString invoiceOptionsFolder();

// Where a step shows a picture: the picture, and the "Leyendo..." label
// that covers it while the picture is on its way.
struct PictureView
{
    TImageAbsoluteOpacity *Ima = nullptr;
    QWidget *TImawait = nullptr;

    // The picture (a null one clears it), the wait label hidden.
    void show(const QImage &picture) const;
    // The picture cleared, the wait label shown.
    void wait() const;
};

// The picture of a catalogue item whose file is name in folder: an empty
// name clears it; a kept file is shown; a job that has its data already is
// shown from its data (unless fromJobData is false, as for the pictures a
// step shows when it opens); else the job goes to the front of the
// download queue and the wait label covers the cleared picture. An item
// whose job has gone (its download ended without a file) shows nothing.
void showCataloguePicture(const PictureView &view, const QString &folder, const QString &name,
                          const WebResourcePtr &job, bool fromJobData = true);

// The picture of a download's data, as the downloader leaves it (marked,
// a PNG packed with its reduced copy); throws when it is no picture.
QImage downloadedPicture(const QByteArray &bytes);

// The picture file name in folder, or a null picture when it is not there
// or cannot be read.
QImage keptPicture(const QString &folder, const QString &name);

// A download handler's keeping of a picture: the job's data as the file
// name in folder, under its bare name and replaced whole. Data that is no
// picture is not kept, and a file left under that name from before goes
// (the next showing asks the server again); the answer is then a null
// picture. A picture that cannot be written is logged and still answered.
// what names the picture in the log ("OnImageProdGetted").
QImage keepDownloadedPicture(const TWebResource &job, const QString &folder, const QString &name,
                             const QString &what);

// The download job a handler receives and the catalogue item that asked
// for it (the job's owner), or null for a job without one of that kind.
template<class Item>
Item *downloadOwner(TObject *sender, TWebResource **job = nullptr)
{
    auto *wb = dynamic_cast<TWebResource *>(sender);
    if (job)
        *job = wb;
    return wb ? dynamic_cast<Item *>(wb->p) : nullptr;
}
