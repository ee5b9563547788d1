/*
 * Carries a download job from creation to its completion callback, and lets a holder withdraw from
 * a job that may still be queued.
 */
#include "uwebresource.h"

TWebResource::TWebResource(const QString &url, TWebresourceEndevent OnGetted, TObject *p, const QString &file2precheck)
    : p(p), furl(url), FOnGetted(std::move(OnGetted)), ffile2precheck(file2precheck)
{
}

TWebResource::~TWebResource() = default;

void TWebResource::Finalize(bool cancel)
{
    // Set before the callback runs, so the callback already sees getted() as true.
    Fgetted = true;
    if (FOnGetted)
        FOnGetted(this, cancel);
}

void TWebResource::CancelGetted()
{
    FOnGetted = nullptr;
}

void TWebResource::assign(const TWebResource &source)
{
    if (&source == this)
        return;
    Fgetted = source.Fgetted;
    furl = source.furl;
    FOnGetted = source.FOnGetted;
    p = source.p;
    st = source.st;
    picture = source.picture;
    retries = source.retries;
    useragent = source.useragent;
}

void detachWebResource(WebResourcePtr &job)
{
    if (!job)
        return;
    // Other holders may keep the job alive after the reset, so its links to the record go first.
    job->CancelGetted();
    job->p = nullptr;
    job.reset();
}
