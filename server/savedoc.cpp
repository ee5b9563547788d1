// The project save protocol: the document goes up with its checksum and a
// save identifier new for every save, so a save whose reply was lost is asked
// after with the same identifier instead of being sent twice.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "clock.h"
#include "exceptions.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>
#include <QFile>
#include <QSysInfo>

#include <zlib.h>

namespace {

using serverrequests::enc;
using serverrequests::LostReplyWaitMs;

// The CRC-32 of zlib over the whole stream, from its first byte.
quint32 streamCrc(QIODevice *st)
{
    st->seek(0);
    uLong crc = crc32(0L, Z_NULL, 0);
    char chunk[65536];
    for (;;) {
        const qint64 n = st->read(chunk, sizeof chunk);
        if (n < 0)
            throw EFileError(QStringLiteral("read failed: ") + st->errorString());
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(chunk), uInt(n));
    }
    st->seek(0);
    return quint32(crc);
}

// The client object's progress handler is lent to the save and given back
// on every way out.
class BorrowedProgress
{
public:
    BorrowedProgress(Thttpworkevent &slot, const THttpPutProgress &replacement)
        : m_slot(slot), m_saved(std::exchange(slot, replacement))
    {
    }
    ~BorrowedProgress() { m_slot = std::move(m_saved); }

private:
    Thttpworkevent &m_slot;
    Thttpworkevent m_saved;
};

bool isTimeout(const QString &message)
{
    return message.contains(QLatin1String("(12002)"));
}

} // namespace

QString TBaseHttpUtil::SaveUserAgent(const QString &current)
{
    // The kernel's major.minor stands where the original sent Windows'.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    QString minorText = parts.value(1);
    // "15-generic" style tails are not part of the number.
    qsizetype digits = 0;
    while (digits < minorText.size() && minorText.at(digits).isDigit())
        ++digits;
    const int minor = minorText.left(digits).toInt();
    return current + QStringLiteral(" / os v:") + QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

bool TBaseHttpUtil::SaveDoc(QIODevice *st, const QString &userid, const QString &storeid, const QString &filename,
                            bool &async, const THttpPutProgress &OnProgress, bool genpdf)
{
    const QString crc = QString::number(streamCrc(st));
    const QString saveid = NewGuidString();
    const QString query = QStringLiteral("?STORE=") + enc(storeid) + QStringLiteral("&USERID=") + enc(userid) +
                          QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename)) +
                          QStringLiteral("&GENERATEPDF=") + BoolToStr(genpdf) + QStringLiteral("&CRC=") + crc +
                          QStringLiteral("&SAVEID=") + saveid;
    const QString url = getBASE_URL() + QStringLiteral("/SaveDoc") + query;

    BorrowedProgress borrowed(FOnHttpWork, OnProgress);
    std::unique_ptr<THttpClient> hc;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    try {
        hc = CreateTransferClient(url);
        hc->UserAgent = SaveUserAgent(hc->UserAgent);
        int status = 411;
        if (!forceoldhttpclient) {
            st->seek(0);
            status = hc->Put(url, st, &buffer).status;
        }
        if (status != 200) {
            if (status != 411)
                throw Exception(QStringLiteral("server response=") + QString::number(status));
            // The older client sends the whole document again, once.
            auto fallback = CreateIndyClient(IsHttpsUrl(url));
            st->seek(0);
            buffer.buffer().clear();
            buffer.seek(0);
            try {
                const THttpClient::TResponse r = fallback->Put(url, st, &buffer);
                FreeIndyClient(fallback);
                if (r.status != 200)
                    throw Exception(QStringLiteral("server response=") + QString::number(r.status));
            } catch (...) {
                FreeIndyClient(fallback);
                throw;
            }
        }
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        if (!isTimeout(message) || !hc) {
            Log(QStringLiteral("Savedoc (1) exception:") + message, true);
            throw;
        }
        // The reply was lost, not necessarily the save: ask after it with
        // the same identifier rather than sending the document twice.
        Clock::sleepMs(LostReplyWaitMs);
        if (OnProgress)
            OnProgress(nullptr, 10);
        Clock::sleepMs(LostReplyWaitMs);
        if (OnProgress)
            OnProgress(nullptr, 20);
        const QString checkUrl = getBASE_URL() + QStringLiteral("/CheckSavedDoc") + query;
        buffer.buffer().clear();
        buffer.seek(0);
        const THttpClient::TResponse r = hc->Get(checkUrl, &buffer);
        if (r.status != 200) {
            Log(QStringLiteral("Savedoc (1) exception:") + message, false);
            throw;
        }
    }

    const QString reply = fromAnsi(buffer.data());
    if (reply.isEmpty())
        throw Exception(QStringLiteral("ss.size=0"));
    XmlDocument doc;
    doc.parseRootOptional(toAnsi(reply));
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("SaveDoc:root=nil"));
    const XmlNode info = root.firstChild("info");
    if (info.isNull())
        throw Exception(QStringLiteral("SaveDoc:info=nil"));
    const bool abort = StrToBool(info.attribute("abort"));
    async = StrToBool(info.attribute("async"));
    return !abort;
}

bool TBaseHttpUtil::SaveDoc(const QString &filename, const QString &userid, const QString &storeid, bool &async,
                            const THttpPutProgress &OnProgress, bool genpdf)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(filename, file.errorString()));
    return SaveDoc(&file, userid, storeid, filename, async, OnProgress, genpdf);
}

int TBaseHttpUtil::CheckSaveDocEnded(const QString &filename, const QString &userid)
{
    const QString url = getBASE_URL() + QStringLiteral("/CheckSaveDocEnded?USERID=") + enc(userid) +
                        QStringLiteral("&PROJECTID=") + enc(FileNameNoExtension(filename));
    return serverrequests::convertReply(fromAnsi(directGet(url)), [](const QString &r) { return StrToInt(r); });
}
