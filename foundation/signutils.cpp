#include "signutils.h"

#include "ansicodepage.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

template<typename T, void (*F)(T *)>
struct Deleter
{
    void operator()(T *p) const { F(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

const char SpcIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
const char SpcPeImageDataOid[] = "1.3.6.1.4.1.311.2.1.15";
constexpr quint16 WinCertTypePkcsSignedData = 0x0002;

struct Bytes
{
    const uchar *data = nullptr;
    qint64 size = 0;
};

quint16 le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Where the parts that the image digest leaves out lie.
struct PeLayout
{
    qint64 checksum = 0;      // 4 bytes
    qint64 certDirectory = 0; // 8 bytes: offset and size of the table
    qint64 certTable = 0;     // the certificate table runs to the end of the file
    qint64 certTableSize = 0;
};

bool parsePe(const Bytes &f, PeLayout &pe)
{
    if (f.size < 0x40 || f.data[0] != 'M' || f.data[1] != 'Z')
        return false;
    const qint64 nt = le32(f.data + 0x3C);
    if (nt < 0x40 || nt + 24 > f.size || memcmp(f.data + nt, "PE\0\0", 4) != 0)
        return false;
    const qint64 coff = nt + 4;
    const qint64 optionalSize = le16(f.data + coff + 16);
    const qint64 opt = coff + 20;
    if (opt + 2 > f.size)
        return false;
    const quint16 magic = le16(f.data + opt);
    if (magic != 0x10B && magic != 0x20B)
        return false;
    const bool plus = magic == 0x20B;
    const qint64 rvaCount = opt + (plus ? 108 : 92);
    const qint64 directories = opt + (plus ? 112 : 96);
    pe.checksum = opt + 64;
    pe.certDirectory = directories + 4 * 8;
    if (pe.certDirectory + 8 > opt + optionalSize || pe.certDirectory + 8 > f.size)
        return false;
    if (le32(f.data + rvaCount) < 5)
        return false;
    pe.certTable = le32(f.data + pe.certDirectory);
    pe.certTableSize = le32(f.data + pe.certDirectory + 4);
    // The table must be the file's last part: nothing may follow it unsigned.
    return pe.certTableSize >= 8 && pe.certTable >= pe.certDirectory + 8 && pe.certTable + pe.certTableSize == f.size;
}

// The one PKCS#7 entry of the certificate table; null unless the table holds
// exactly one entry (followed at most by zero padding to 8 bytes).
bool singleCertificateEntry(const Bytes &f, const PeLayout &pe, Bytes &entry)
{
    const uchar *p = f.data + pe.certTable;
    const qint64 end = pe.certTableSize;
    qint64 pos = 0;
    int count = 0;
    while (end - pos >= 8) {
        const qint64 length = le32(p + pos);
        if (length < 8 || pos + length > end)
            return false;
        if (++count == 1) {
            if (le16(p + pos + 6) != WinCertTypePkcsSignedData)
                return false;
            entry.data = p + pos + 8;
            entry.size = length - 8;
        }
        const qint64 next = std::min(end, pos + ((length + 7) & ~qint64(7)));
        for (qint64 i = pos + length; i < next; ++i) {
            if (p[i] != 0)
                return false; // padding carries nothing
        }
        pos = next;
    }
    for (qint64 i = pos; i < end; ++i) {
        if (p[i] != 0)
            return false;
    }
    return count == 1;
}

// One DER element at p: its full length (header and content) and where its
// content starts. False for anything malformed or too long.
bool derElement(const uchar *p, qint64 avail, quint8 expectTag, qint64 &headerLen, qint64 &contentLen)
{
    if (avail < 2 || p[0] != expectTag)
        return false;
    if (p[1] < 0x80) {
        headerLen = 2;
        contentLen = p[1];
    } else {
        const int n = p[1] & 0x7F;
        if (n == 0 || n > 4 || avail < 2 + n)
            return false;
        contentLen = 0;
        for (int i = 0; i < n; ++i)
            contentLen = contentLen << 8 | p[2 + i];
        headerLen = 2 + n;
    }
    return headerLen + contentLen <= avail;
}

QString oidText(const ASN1_OBJECT *obj)
{
    char buf[128];
    const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return n > 0 && n < int(sizeof buf) ? QString::fromLatin1(buf, n) : QString();
}

// The signed indirect data: the DER of SpcIndirectDataContent.
bool indirectData(PKCS7 *p7, Bytes &der)
{
    if (!PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents)
        return false;
    PKCS7 *inner = p7->d.sign->contents;
    if (oidText(inner->type) != QLatin1String(SpcIndirectDataOid))
        return false;
    const ASN1_TYPE *content = inner->d.other;
    if (!content || content->type != V_ASN1_SEQUENCE || !content->value.sequence)
        return false;
    der.data = content->value.sequence->data;
    der.size = content->value.sequence->length;
    return true;
}

// The digest that the signature covers, from SpcIndirectDataContent
// { SpcAttributeTypeAndOptionalValue { PE image data, ... }, DigestInfo }.
bool signedDigest(const Bytes &der, const EVP_MD *&md, QByteArray &digest)
{
    qint64 h = 0, len = 0;
    if (!derElement(der.data, der.size, 0x30, h, len))
        return false;
    const uchar *p = der.data + h;
    const qint64 avail = len;
    qint64 ah = 0, alen = 0;
    if (!derElement(p, avail, 0x30, ah, alen))
        return false;
    // The attribute's type must say "PE image".
    qint64 oh = 0, olen = 0;
    if (!derElement(p + ah, alen, 0x06, oh, olen))
        return false;
    const uchar *oidDer = p + ah;
    ASN1_OBJECT *type = d2i_ASN1_OBJECT(nullptr, &oidDer, long(oh + olen));
    const bool isPe = type && oidText(type) == QLatin1String(SpcPeImageDataOid);
    ASN1_OBJECT_free(type);
    if (!isPe)
        return false;
    const uchar *digestInfo = p + ah + alen;
    qint64 dh = 0, dlen = 0;
    if (!derElement(digestInfo, avail - ah - alen, 0x30, dh, dlen))
        return false;
    SigPtr sig(d2i_X509_SIG(nullptr, &digestInfo, long(dh + dlen)));
    if (!sig)
        return false;
    const X509_ALGOR *alg = nullptr;
    const ASN1_OCTET_STRING *value = nullptr;
    X509_SIG_get0(sig.get(), &alg, &value);
    const ASN1_OBJECT *algOid = nullptr;
    X509_ALGOR_get0(&algOid, nullptr, nullptr, alg);
    md = EVP_get_digestbyobj(algOid);
    if (!md || !value)
        return false;
    digest = QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
    return true;
}

QByteArray imageDigest(const Bytes &f, const PeLayout &pe, const EVP_MD *md)
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        return QByteArray();
    const qint64 ranges[3][2] = {
        {0, pe.checksum}, {pe.checksum + 4, pe.certDirectory}, {pe.certDirectory + 8, pe.certTable}};
    for (const auto &r : ranges) {
        if (r[1] < r[0] || EVP_DigestUpdate(ctx.get(), f.data + r[0], size_t(r[1] - r[0])) != 1)
            return QByteArray();
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(out), int(n));
}

// The name Windows shows for a certificate's subject: the first of common
// name, organisational unit, organisation and e-mail address.
QString simpleDisplayName(X509 *cert)
{
    const X509_NAME *subject = X509_get_subject_name(cert);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (at < 0)
            continue;
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (n < 0)
            return QString();
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
        OPENSSL_free(utf8);
        return name;
    }
    return QString();
}

bool chainIsTrusted(X509 *signer, STACK_OF(X509) * untrusted)
{
    const QString bundle = signingTrustStore();
    StorePtr store(X509_STORE_new());
    if (!store || bundle.isEmpty() || X509_STORE_load_file(store.get(), QFile::encodeName(bundle).constData()) != 1)
        return false;
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, untrusted) != 1)
        return false;
    if (X509_verify_cert(ctx.get()) != 1)
        return false;
    // A signer certificate that limits its use must allow code signing.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        return false;
    return (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) != 0;
}

bool checkImage(const Bytes &f, const QByteArray &expectedName)
{
    PeLayout pe;
    Bytes entry;
    if (!parsePe(f, pe) || !singleCertificateEntry(f, pe, entry))
        return false;
    const uchar *p = entry.data;
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, long(entry.size)));
    Bytes indirect;
    if (!p7 || !indirectData(p7.get(), indirect))
        return false;
    if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1)
        return false;

    // The signature covers the content of the SpcIndirectDataContent
    // sequence, without its tag and length.
    qint64 h = 0, len = 0;
    if (!derElement(indirect.data, indirect.size, 0x30, h, len))
        return false;
    BioPtr content(BIO_new_mem_buf(indirect.data + h, int(len)));
    if (!content ||
        PKCS7_verify(p7.get(), nullptr, nullptr, content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
        return false;

    const EVP_MD *md = nullptr;
    QByteArray expectedDigest;
    if (!signedDigest(indirect, md, expectedDigest))
        return false;
    const QByteArray actual = imageDigest(f, pe, md);
    if (actual.isEmpty() || actual.size() != expectedDigest.size() ||
        CRYPTO_memcmp(actual.constData(), expectedDigest.constData(), size_t(actual.size())) != 0)
        return false;

    STACK_OF(X509) *signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
    if (!signers)
        return false;
    X509 *signer = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
    sk_X509_free(signers);
    if (!signer || !chainIsTrusted(signer, p7->d.sign->cert))
        return false;

    const QString name = simpleDisplayName(signer);
    const QByteArray ansi = toAnsi(name);
    // A name the code page cannot hold never matches (no "?" stand-ins).
    if (name.isEmpty() || fromAnsi(ansi) != name)
        return false;
    return ansi == expectedName;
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
    return storePath();
}

bool CheckSigningCertificate(const QByteArray &fileName, const QByteArray &expectedName)
{
    try {
        QFile file(fromAnsi(fileName));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = file.size();
        if (size <= 0)
            return false;
        QByteArray copy;
        Bytes f;
        f.size = size;
        f.data = file.map(0, size);
        if (!f.data) {
            copy = file.readAll();
            if (copy.size() != size)
                return false;
            f.data = reinterpret_cast<const uchar *>(copy.constData());
        }
        return checkImage(f, expectedName);
    } catch (...) {
        return false;
    }
}
