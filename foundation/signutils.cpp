/*
 * Checks an executable's signer against a process-wide trust store path. The path and its mutex
 * are function-local statics; the setter and the getter take the lock, and the check works on the
 * copy it got from the getter.
 */
#include "signutils.h"

#include "ansicodepage.h"
#include "plain/signercheck.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/x509.h>

namespace {

QMutex &storeMutex()
{
    static QMutex m;
    return m;
}

QString &storePath()
{
    static QString path = QString::fromLocal8Bit(X509_get_default_cert_file());
    return path;
}

} // namespace

void setSigningTrustStore(const QString &bundleFile)
{
    QMutexLocker lock(&storeMutex());
    storePath() = bundleFile;
}

QString signingTrustStore()
{
    QMutexLocker lock(&storeMutex());
    // The copy is made before the lock is released, so a later change cannot touch it.
    return storePath();
}

bool CheckSigningCertificate(const QByteArray &fileName, const QByteArray &expectedName)
{
    try {
        const QString bundle = signingTrustStore();
        if (bundle.isEmpty())
            return false;
        return checkSignerOfFile(QFile::encodeName(fromAnsi(fileName)).toStdString(),
                                 std::string_view(expectedName.constData(), size_t(expectedName.size())),
                                 QFile::encodeName(bundle).toStdString());
    } catch (...) {
        return false;
    }
}
