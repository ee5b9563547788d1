#pragma once

#include "tobject.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Completion callback of a download job: the job as sender, and whether the
// downloader gave the job up while it was still queued.
using TWebresourceEndevent = std::function<void(TObject *sender, bool cancel)>;

// A file to download over HTTP. Made by the server client and by windows that
// fetch artwork; queued with the session and served by the downloader, which
// fills st and fires the callback on the main thread through Finalize.
//
// Jobs are shared (WebResourcePtr): a queue, the record that asked for the
// job and a caller that took it out of a queue may all hold it, and the last
// holder frees it. A holder that goes away while the job may still be queued
// calls detachWebResource, so the job calls back nobody.
//
// No lock of its own: outside the downloader's own work every access happens
// under the download queue's lock.
class TWebResource : public TObject
{
public:
    TWebResource(const QString &url, TWebresourceEndevent OnGetted, TObject *p, const QString &file2precheck);
    ~TWebResource() override;
    TWebResource(const TWebResource &) = delete;
    TWebResource &operator=(const TWebResource &) = delete;

    bool getted() const { return Fgetted; }
    QString url() const { return furl; }
    QString file2precheck() const { return ffile2precheck; }

    // Marks the job done, then fires the callback when one is set. cancel is
    // true only when the downloader ends with the job still queued.
    void Finalize(bool cancel);
    // Drops the callback: a later Finalize only marks the job done.
    void CancelGetted();
    bool hasOnGetted() const { return static_cast<bool>(FOnGetted); }
    // Copies getted, url, the callback, p, the downloaded bytes and their
    // picture, retries and useragent; file2precheck, removedfromlist and
    // avoided stay this job's.
    void assign(const TWebResource &source);

    bool removedfromlist = false;
    QString useragent;    // sent as the request's user agent when not empty
    bool avoided = false; // the precheck file was there: nothing downloaded
    TObject *p = nullptr; // the creator's tag for the receiver; never owned
    QByteArray st;        // the downloaded bytes, read by the callback
    // The picture st holds, decoded by the downloader when it had decoded it
    // whole already (PackImageResource); else null: the callback reads st.
    QImage picture;
    int retries = 0;

private:
    bool Fgetted = false;
    QString furl;
    TWebresourceEndevent FOnGetted;
    QString ffile2precheck;
};

using WebResourcePtr = std::shared_ptr<TWebResource>;

// What a record does with a download job it holds when the record goes away:
// the job may still sit in the download queue, so it must no longer call back
// or point at the record. Drops the record's reference afterwards.
void detachWebResource(WebResourcePtr &job);
