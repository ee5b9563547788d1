/*
 * Copies and frees photo and album records whose download jobs are managed by another layer.
 * Assign and the destructors reach that layer through copyJob and releaseJob, which use the
 * handlers kept here under a mutex.
 */
#include "ufbalbum.h"

#include "exceptions.h"

#include <mutex>

namespace {

std::mutex g_mutex;
FBDownloadJobHandling g_handling;

void releaseJob(WebResourcePtr &job)
{
    if (!job)
        return;
    // The handlers are fetched as a copy, so the mutex is no longer held while one runs. Without a
    // detach handler only the reference is dropped.
    if (const FBDownloadJobHandling h = fbDownloadJobHandling(); h.detach)
        h.detach(job);
    job.reset();
}

void copyJob(WebResourcePtr &target, const WebResourcePtr &source)
{
    if (target == source)
        return;
    if (!source) {
        releaseJob(target);
        return;
    }
    const FBDownloadJobHandling h = fbDownloadJobHandling();
    if (!h.copy)
        throw Exception(QStringLiteral("no download job handling installed"));
    h.copy(target, *source);
}

} // namespace

void setFBDownloadJobHandling(FBDownloadJobHandling h)
{
    std::lock_guard lock(g_mutex);
    g_handling = std::move(h);
}

FBDownloadJobHandling fbDownloadJobHandling()
{
    std::lock_guard lock(g_mutex);
    return g_handling;
}

TFBPhoto::~TFBPhoto()
{
    releaseJob(image_stream);
}

void TFBPhoto::Assign(const TFBPhoto &source)
{
    if (&source == this)
        return;
    album = source.album;
    id = source.id;
    user = source.user;
    data = source.data;
    name = source.name;
    copyJob(image_stream, source.image_stream);
}

TFBAlbum::~TFBAlbum()
{
    releaseJob(image_stream);
}

void TFBAlbum::Assign(const TFBAlbum &source)
{
    if (&source == this)
        return;
    name = source.name;
    id = source.id;
    user = source.user;
    data = source.data;
    cover_photo = source.cover_photo;
    copyJob(image_stream, source.image_stream);
    if (!source.LImas) {
        LImas.reset();
        return;
    }
    // The new list is built aside and swapped in last. If copying a photo throws, the old list
    // stays, but the fields above have already changed.
    auto photos = std::make_unique<FBPhotoList>();
    for (const TFBPhoto *p : *source.LImas) {
        auto copy = std::make_unique<TFBPhoto>();
        copy->Assign(*p);
        photos->append(copy.release());
    }
    LImas = std::move(photos);
}
