// The spell checker: sends typed texts to the laboratory's spell-check
// service, one job at a time.
#include "usessionworkers.h"

#include "exceptions.h"
#include "httpclient.h"
#include "uhttputil.h"
#include "ustrutils.h"

#include <QBuffer>

namespace {
constexpr int kSpellCheckTimeoutMs = 20000;
}

TSpellChecker::TSpellChecker()
    : TSessionWorker(QStringLiteral("spellchecker started"), QStringLiteral("spellchecker:global loop exception:"))
{
}

TSpellChecker::~TSpellChecker()
{
    StopAndWait();
    TThreadObjectList<Tspellcheckerresource>::Locker lock(LPending);
    LPending.Clear();
}

void TSpellChecker::Execute()
{
    while (!Terminated()) {
        // While the server is offline the jobs stay queued, and the state is tested again every
        // second.
        if (!serverOnline()) {
            if (!waitMs(1000))
                return;
            continue;
        }
        const bool taken = cycle();
        if (Terminated())
            return;
        if (!IdleWait(taken ? 1 : 10))
            return;
    }
}

// The first job is read but left in the list during the request, so that TSession::SpellCheck can
// still find it by id and replace its text. The copy in text records what was really sent.
bool TSpellChecker::cycle()
{
    TspellcheckerresourcePtr job;
    QString text;
    {
        TThreadObjectList<Tspellcheckerresource>::Locker lock(LPending);
        if (!LPending.isEmpty()) {
            job = LPending.First();
            text = job->text;
        }
    }
    if (Terminated() || !job)
        return bool(job);

    bool ok = false;
    try {
        if (THttpUtil::instanceIsNull())
            throw Exception(QStringLiteral("no server client"));
        Transfer hc(*this, NewNetHttpClient(kSpellCheckTimeoutMs));
        QBuffer body;
        body.setData(PercentEncode(text).toLatin1());
        body.open(QIODevice::ReadOnly);
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        const QString address = THttpUtil::GetSpellCheckUrl(THttpUtil::instance()->getBASE_URL());
        const THttpClient::TResponse r = hc->Put(address, &body, &reply);
        // Any other status ends in the catch below: it is logged, and the job is dropped rather
        // than tried again, unless its text has changed.
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
        job->Analize(reply.data());
        ok = true;
    } catch (const std::exception &) {
        addLog(QStringLiteral("spellchecker"), true);
    }

    // If "helo" was sent and the job now holds "hello", the answer is out of date: Finalize is
    // skipped and the next cycle sends "hello".
    bool newer = false;
    {
        TThreadObjectList<Tspellcheckerresource>::Locker lock(LPending);
        newer = job->text != text;
    }
    // The list lock is not held while Finalize runs through runOnMain, because
    // TSession::SpellCheck takes that same lock.
    if (ok && !newer && !Terminated()) {
        try {
            runOnMain([&] { job->Finalize(); });
        } catch (const std::exception &e) {
            addLog(QStringLiteral("spellchecker:finalize exception:") + exceptionMessage(e), true);
        }
    }
    TThreadObjectList<Tspellcheckerresource>::Locker lock(LPending);
    // A text replaced while it was sent stays queued: the newer one goes next.
    if (job->text == text || Terminated())
        LPending.Remove(job.get());
    return true;
}
