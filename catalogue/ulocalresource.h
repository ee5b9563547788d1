#pragma once

#include "tobject.h"

#include <QString>

#include <atomic>
#include <memory>

// The origin record of a picture belongs to the document model; the job only
// holds its own copy and hands it to whoever reads `origin`.
class Timainfo;

// A local picture to upload to the server: made by the server client for the
// session, served by the uploader and, for a reduced copy, by the resizer, so
// two worker threads use one job. Shared (LocalResourcePtr): an upload job
// stays queued after its upload and a dropped job leaves the queue without
// being freed, so the last holder frees it.
//
// The eight string and counter properties go through one lock shared by every
// upload job of the process. The flags are plain fields that the workers read
// under their queue's lock; they are atomics so that the two workers never
// race on them.
class TLocalResource : public TObject
{
public:
    // The job makes its own copy of info (a fresh record when null) and keeps
    // it for its whole life, so no two jobs, nor a job and the page object,
    // ever share one record.
    TLocalResource(const QString &url, const QString &url2, const QString &filename, TNotifyEvent Onputted, bool putted,
                   const QString &targetid, const Timainfo *info, const QString &senderid);
    ~TLocalResource() override;
    TLocalResource(const TLocalResource &) = delete;
    TLocalResource &operator=(const TLocalResource &) = delete;

    bool putted() const { return Fputted; }
    void setPutted(bool value) { Fputted = value; }

    QString url() const;           // the upload PUT
    QString url2() const;          // the must-upload check GET
    QString filename() const;      // the local file
    QString filenamenoext() const; // its name without folder and extension
    QString senderid() const;      // the object that asked for the upload
    void setSenderid(const QString &value);
    QString targetid() const;
    void setTargetid(const QString &value);
    QString filetouploadresized() const; // the reduced copy the resizer made
    void setFiletouploadresized(const QString &value);
    int retries() const;
    void setRetries(int value);

    // Marks the job done, then fires the callback with the job when set.
    void Finalize();

    std::atomic<bool> avoid{false}; // both workers drop the job
    const std::unique_ptr<Timainfo> info; // never null
    std::atomic<bool> resizing{false};
    std::atomic<bool> resized{false};     // filetouploadresized holds the file to send
    std::atomic<bool> resizeerror{false}; // the unreduced file was copied instead

private:
    std::atomic<bool> Fputted{false};
    QString furl;
    QString furl2;
    TNotifyEvent FOnputted;
    QString ffilename;
    QString ffilenamenoext;
    QString fsenderid;
    QString ftargetid;
    QString ffiletouploadresized;
    int fretries = 0;
};

using LocalResourcePtr = std::shared_ptr<TLocalResource>;
