// Texts without a translation go to the laboratory, which adds one. (The
// text table itself comes with GetLangs, in sessioncalls.cpp.)
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "ustrutils.h"

#include <QBuffer>

void TBaseHttpUtil::addwordtotranslate(const QString &word)
{
    // A lost word is only a missing translation: nothing reaches the caller.
    try {
        auto hc = CreateHttpClient(IsHttpsUrl(getBASE_URL()));
        QBuffer body;
        body.setData(PercentEncode(word).toLatin1());
        body.open(QIODevice::ReadOnly);
        QBuffer reply;
        reply.open(QIODevice::ReadWrite);
        const THttpClient::TResponse r = hc->Put(getBASE_URL() + QStringLiteral("/Addwordtotranslate"), &body, &reply);
        if (r.status != 200)
            throw Exception(QStringLiteral("server response=") + QString::number(r.status));
    } catch (const std::exception &) {
    }
}
