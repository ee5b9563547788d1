#pragma once

#include "tobject.h"

#include <QImage>
#include <QString>

#include <memory>

// A local picture file to load into a bitmap, served by the image loader and
// handed back through Finalize on the main thread. Shared like every queued
// job (LocalImagePtr). No lock of its own: outside the loader's own work it
// is touched under the image queue's lock.
//
// The tag p is not the job's: the receiver of the callback frees it and sets
// p to null; the loader frees it only when it drops a discarded job.
class TLocalImage : public TObject
{
public:
    TLocalImage(const QString &filename, TNotifyEvent OnLoaded, TObject *p, bool thumb);
    TLocalImage(const TLocalImage &) = delete;
    TLocalImage &operator=(const TLocalImage &) = delete;

    bool loaded() const { return Floaded; }
    QString filename() const { return ffilename; }
    bool error() const { return ferror; }
    void setError(bool value) { ferror = value; }
    bool thumb() const { return fthumb; } // gallery thumbnail, not a working copy

    // Marks the job loaded, then fires the callback with the job when set.
    void Finalize();

    int imagew = 0; // the loaded picture's size in pixels
    int imageh = 0;
    bool discart = false; // the receiver no longer wants it: the loader drops it
    TObject *p = nullptr;
    QImage bm; // the loaded picture; receivers copy it and keep no reference

private:
    bool Floaded = false;
    QString ffilename;
    TNotifyEvent FOnLoaded;
    bool ferror = false;
    bool fthumb = false;
};

using LocalImagePtr = std::shared_ptr<TLocalImage>;
