#pragma once

#include "tobject.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Albums and photos of a social photo source, as the project file keeps them
// and the photo-source client fills them.

// Download jobs belong to the session's layer, above the model: the records
// hold them by a shared reference and leave copying and letting go of them
// to that layer (setFBDownloadJobHandling).
class TWebResource;
using WebResourcePtr = std::shared_ptr<TWebResource>;

struct FBDownloadJobHandling
{
    // Makes target (a new empty job when it is null) hold the contents of source.
    std::function<void(WebResourcePtr &target, const TWebResource &source)> copy;
    // Lets go of a job that may still be queued, so it calls back nobody;
    // target is null afterwards.
    std::function<void(WebResourcePtr &job)> detach;
};
// Installed once at start-up by the layer that owns the job type.
void setFBDownloadJobHandling(FBDownloadJobHandling handling);
FBDownloadJobHandling fbDownloadJobHandling();

class TFBPhoto : public TObject
{
public:
    TFBPhoto() = default;
    TFBPhoto(const TFBPhoto &) = delete;
    TFBPhoto &operator=(const TFBPhoto &) = delete;
    ~TFBPhoto() override;

    // Copies the values, the data reference and a copy of the picture's job
    // (none when the source has none). Throws Exception when the source has
    // a job and no job handling is installed.
    void Assign(const TFBPhoto &source);

    QString album;
    QString id;
    QString user;
    TObject *data = nullptr; // the caller's; not owned
    QString name;
    WebResourcePtr image_stream; // may be null
};

// An owning list of photos.
class FBPhotoList : public QList<TFBPhoto *>
{
public:
    FBPhotoList() = default;
    FBPhotoList(const FBPhotoList &) = delete;
    FBPhotoList &operator=(const FBPhotoList &) = delete;
    ~FBPhotoList() { qDeleteAll(*this); }
};

class TFBAlbum : public TObject
{
public:
    TFBAlbum() = default; // empty texts, no photo list
    TFBAlbum(const TFBAlbum &) = delete;
    TFBAlbum &operator=(const TFBAlbum &) = delete;
    ~TFBAlbum() override;

    // Deep copy: values, the data reference, a copy of the cover's job and
    // new copies of every photo (no list when the source has none).
    void Assign(const TFBAlbum &source);

    QString name;
    QString id;
    QString user;
    QString cover_photo;
    TObject *data = nullptr;             // the caller's; not owned
    WebResourcePtr image_stream;        // may be null
    std::unique_ptr<FBPhotoList> LImas; // null until needed
};
