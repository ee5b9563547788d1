#pragma once

#include <QByteArray>
#include <QString>

// Whether an executable carries one valid Authenticode signature of a given
// signer: the file holds exactly one certificate entry; its PKCS#7 signature
// verifies; the digest of the PE image (computed as Authenticode defines it:
// everything but the checksum, the certificate directory entry and the
// certificate table) equals the signed digest; the signer's chain verifies
// against the trust store; and the signer's simple display name equals
// expectedName byte for byte. Both texts are in the ANSI code page. Never
// raises: every failure gives false.
bool CheckSigningCertificate(const QByteArray &fileName, const QByteArray &expectedName);

// The certificate bundle (PEM) that signer chains must lead to. Defaults to
// the system's bundle.
void setSigningTrustStore(const QString &bundleFile);
QString signingTrustStore();
