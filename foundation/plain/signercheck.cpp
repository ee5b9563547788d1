/*
 * Decides whether a PE file is signed by an expected signer. The file is mapped, its headers give
 * the place of the certificate table, and the single PKCS#7 entry there is parsed. The checks then
 * build on each other: the signature covers the indirect data, the indirect data holds a digest,
 * the digest must match the image bytes, and the signer's chain and name are judged last. Byte
 * views point into the mapping or the parsed PKCS#7 object, so both must outlive them. Any failed
 * step ends the check with false.
 */
#include "signercheck.h"

#include "ansitable.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The free function is part of the type, so the smart pointers carry no extra state and release
// their object on every early return.
template<typename T, void (*F)(T *)>
struct SignerDeleter
{
    void operator()(T *p) const { F(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, SignerDeleter<PKCS7, PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, SignerDeleter<BIO, BIO_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, SignerDeleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, SignerDeleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using SigPtr = std::unique_ptr<X509_SIG, SignerDeleter<X509_SIG, X509_SIG_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, SignerDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

const char SpcIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
const char SpcPeImageDataOid[] = "1.3.6.1.4.1.311.2.1.15";
constexpr uint16_t WinCertTypePkcsSignedData = 0x0002;

// A view that owns nothing; whoever fills it must keep the memory alive.
struct Bytes
{
    const unsigned char *data = nullptr;
    int64_t size = 0;
};

uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char *p)
{
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more shifted
    // by 24 would overflow a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Where the parts that the image digest leaves out lie.
struct SignedPeLayout
{
    int64_t checksum = 0;      // 4 bytes
    int64_t certDirectory = 0; // 8 bytes: offset and size of the table
    int64_t certTable = 0;     // the certificate table runs to the end of the file
    int64_t certTableSize = 0;
};

// Fills pe only with offsets checked against the file size. The 32-bit fields are held in 64-bit
// variables, so sums such as offset plus size cannot wrap past the checks.
bool parseSignedPe(const Bytes &f, SignedPeLayout &pe)
{
    if (f.size < 0x40 || f.data[0] != 'M' || f.data[1] != 'Z')
        return false;
    const int64_t nt = le32(f.data + 0x3C);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, which the reads below
    // rely on.
    if (nt < 0x40 || nt + 24 > f.size || memcmp(f.data + nt, "PE\0\0", 4) != 0)
        return false;
    const int64_t coff = nt + 4;
    const int64_t optionalSize = le16(f.data + coff + 16);
    const int64_t opt = coff + 20;
    if (opt + 2 > f.size)
        return false;
    const uint16_t magic = le16(f.data + opt);
    if (magic != 0x10B && magic != 0x20B)
        return false;
    const bool plus = magic == 0x20B;
    // The 64-bit format (0x20B) has 16 more bytes before the directories. The certificate entry is
    // the fifth, at index 4, so it starts at opt + 144 there and at opt + 128 in the 32-bit
    // format.
    const int64_t rvaCount = opt + (plus ? 108 : 92);
    const int64_t directories = opt + (plus ? 112 : 96);
    pe.checksum = opt + 64;
    pe.certDirectory = directories + 4 * 8;
    // The entry must fit in both the declared optional header and the file. The checksum and the
    // directory count lie before it, so this check covers them too.
    if (pe.certDirectory + 8 > opt + optionalSize || pe.certDirectory + 8 > f.size)
        return false;
    // The header may declare fewer directories; below five there is no certificate entry to read.
    if (le32(f.data + rvaCount) < 5)
        return false;
    pe.certTable = le32(f.data + pe.certDirectory);
    pe.certTableSize = le32(f.data + pe.certDirectory + 4);
    // The table must be the file's last part: nothing may follow it unsigned.
    return pe.certTableSize >= 8 && pe.certTable >= pe.certDirectory + 8 && pe.certTable + pe.certTableSize == f.size;
}

// The one PKCS#7 entry of the certificate table; false unless the table
// holds exactly one entry (followed at most by zero padding to 8 bytes).
bool singleCertificateEntry(const Bytes &f, const SignedPeLayout &pe, Bytes &entry)
{
    // Relies on parseSignedPe having placed the table inside the file; only positions within the
    // table are checked here.
    const unsigned char *p = f.data + pe.certTable;
    const int64_t end = pe.certTableSize;
    int64_t pos = 0;
    int count = 0;
    while (end - pos >= 8) {
        const int64_t length = le32(p + pos);
        // The length includes the entry's own 8-byte header. Refusing less than 8 also guarantees
        // that pos advances and the loop ends.
        if (length < 8 || pos + length > end)
            return false;
        if (++count == 1) {
            if (le16(p + pos + 6) != WinCertTypePkcsSignedData)
                return false;
            entry.data = p + pos + 8;
            entry.size = length - 8;
        }
        // Entries start on 8-byte boundaries: at pos 0 a length of 1001 puts the next at 1008, and
        // the seven bytes between must be zero. The min covers a table that ends without its
        // padding.
        const int64_t next = std::min(end, pos + ((length + 7) & ~int64_t(7)));
        for (int64_t i = pos + length; i < next; ++i) {
            if (p[i] != 0)
                return false; // padding carries nothing
        }
        pos = next;
    }
    // Fewer than 8 bytes are left here, too few for another entry header, so they may only be
    // zero.
    for (int64_t i = pos; i < end; ++i) {
        if (p[i] != 0)
            return false;
    }
    return count == 1;
}

// One DER element at p: its header length and content length. False for
// anything malformed or too long.
bool derElement(const unsigned char *p, int64_t avail, uint8_t expectTag, int64_t &headerLen, int64_t &contentLen)
{
    if (avail < 2 || p[0] != expectTag)
        return false;
    if (p[1] < 0x80) {
        headerLen = 2;
        contentLen = p[1];
    } else {
        const int n = p[1] & 0x7F;
        // A count of 0 is the indefinite form, which DER does not allow; more than 4 length bytes
        // are refused. The bytes 30 82 01 0A give a header length of 4 and a content length of
        // 266.
        if (n == 0 || n > 4 || avail < 2 + n)
            return false;
        contentLen = 0;
        for (int i = 0; i < n; ++i)
            contentLen = contentLen << 8 | p[2 + i];
        headerLen = 2 + n;
    }
    // Ensures that header and content lie within avail, so callers can step over the element
    // without a further check.
    return headerLen + contentLen <= avail;
}

std::string oidText(const ASN1_OBJECT *obj)
{
    char buf[128];
    // The last argument asks for the dotted number rather than a name. A failed or truncated
    // conversion gives an empty text, which equals neither OID constant.
    const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return n > 0 && n < int(sizeof buf) ? std::string(buf, size_t(n)) : std::string();
}

// The signed indirect data: the DER of SpcIndirectDataContent.
bool indirectData(PKCS7 *p7, Bytes &der)
{
    if (!PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents)
        return false;
    PKCS7 *inner = p7->d.sign->contents;
    if (oidText(inner->type) != SpcIndirectDataOid)
        return false;
    const ASN1_TYPE *content = inner->d.other;
    if (!content || content->type != V_ASN1_SEQUENCE || !content->value.sequence)
        return false;
    // The view includes the sequence's own tag and length, which is why the callers run derElement
    // on it again. It points into p7, which must stay alive.
    der.data = content->value.sequence->data;
    der.size = content->value.sequence->length;
    return true;
}

// The digest that the signature covers, from SpcIndirectDataContent
// { SpcAttributeTypeAndOptionalValue { PE image data, ... }, DigestInfo }.
bool signedDigest(const Bytes &der, const EVP_MD *&md, std::string &digest)
{
    int64_t h = 0, len = 0;
    if (!derElement(der.data, der.size, 0x30, h, len))
        return false;
    const unsigned char *p = der.data + h;
    const int64_t avail = len;
    int64_t ah = 0, alen = 0;
    if (!derElement(p, avail, 0x30, ah, alen))
        return false;
    // The attribute's type must say "PE image".
    int64_t oh = 0, olen = 0;
    if (!derElement(p + ah, alen, 0x06, oh, olen))
        return false;
    // The d2i functions advance the pointer they are given, so a separate one is passed and p
    // stays at the attribute.
    const unsigned char *oidDer = p + ah;
    ASN1_OBJECT *type = d2i_ASN1_OBJECT(nullptr, &oidDer, long(oh + olen));
    const bool isPe = type && oidText(type) == SpcPeImageDataOid;
    ASN1_OBJECT_free(type);
    if (!isPe)
        return false;
    // The digest info follows directly after the attribute, so the space left is avail less the
    // attribute's header and content.
    const unsigned char *digestInfo = p + ah + alen;
    int64_t dh = 0, dlen = 0;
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
    // Null for an algorithm that OpenSSL does not know, which the next check refuses.
    md = EVP_get_digestbyobj(algOid);
    if (!md || !value)
        return false;
    digest.assign(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)), size_t(ASN1_STRING_length(value)));
    return true;
}

std::string imageDigest(const Bytes &f, const SignedPeLayout &pe, const EVP_MD *md)
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        return std::string();
    // Half-open ranges that step over the 4 checksum bytes and the 8-byte directory entry and stop
    // where the certificate table begins. These parts change when a signature is added, so a
    // digest over them could not match.
    const int64_t ranges[3][2] = {
        {0, pe.checksum}, {pe.checksum + 4, pe.certDirectory}, {pe.certDirectory + 8, pe.certTable}};
    for (const auto &r : ranges) {
        // A reversed range would turn into a huge size_t length, so it is refused before the
        // subtraction is used.
        if (r[1] < r[0] || EVP_DigestUpdate(ctx.get(), f.data + r[0], size_t(r[1] - r[0])) != 1)
            return std::string();
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
        return std::string();
    return std::string(reinterpret_cast<const char *>(out), n);
}

// The name Windows shows for a certificate's subject, in UTF-8: the first
// of common name, organisational unit, organisation and e-mail address.
std::string simpleDisplayName(X509 *cert)
{
    const X509_NAME *subject = X509_get_subject_name(cert);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (at < 0)
            continue;
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        // A name that is present but cannot be converted ends the search; the next attribute is
        // not tried in its place.
        if (n < 0)
            return std::string();
        std::string name(reinterpret_cast<const char *>(utf8), size_t(n));
        // ASN1_STRING_to_UTF8 allocates the buffer, so it is freed here once copied.
        OPENSSL_free(utf8);
        return name;
    }
    return std::string();
}

bool chainIsTrusted(X509 *signer, STACK_OF(X509) * untrusted, const std::optional<std::string> &bundle)
{
    StorePtr store(X509_STORE_new());
    if (!store)
        return false;
    // A bundle that is given but empty or unreadable fails; it does not fall back to the default
    // paths.
    if (bundle) {
        if (bundle->empty() || X509_STORE_load_file(store.get(), bundle->c_str()) != 1)
            return false;
    } else if (X509_STORE_set_default_paths(store.get()) != 1) {
        return false;
    }
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    // The certificates from the file only help to build the chain; its trust anchor must come from
    // the store.
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, untrusted) != 1)
        return false;
    if (X509_verify_cert(ctx.get()) != 1)
        return false;
    // A signer certificate that limits its use must allow code signing.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        return false;
    // X509_get_key_usage returns all bits set when the certificate has no key usage extension, so
    // such a signer passes; one that has the extension must list digital signatures.
    return (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) != 0;
}

bool checkSignedImage(const Bytes &f, std::string_view expectedName, const std::optional<std::string> &bundle)
{
    SignedPeLayout pe;
    Bytes entry;
    if (!parseSignedPe(f, pe) || !singleCertificateEntry(f, pe, entry))
        return false;
    const unsigned char *p = entry.data;
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, long(entry.size)));
    Bytes indirect;
    if (!p7 || !indirectData(p7.get(), indirect))
        return false;
    // With exactly one signer info, the signature verified below and the certificate judged at the
    // end belong to the same signer.
    if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1)
        return false;

    // The signature covers the content of the SpcIndirectDataContent
    // sequence, without its tag and length.
    int64_t h = 0, len = 0;
    if (!derElement(indirect.data, indirect.size, 0x30, h, len))
        return false;
    // The memory BIO reads the bytes in place without copying them, so p7 must outlive it; it is
    // declared earlier and therefore destroyed later.
    BioPtr content(BIO_new_mem_buf(indirect.data + h, int(len)));
    // PKCS7_NOVERIFY leaves out only the certificate chain, which chainIsTrusted checks later
    // against its own store. PKCS7_BINARY keeps the content from being treated as text.
    if (!content ||
        PKCS7_verify(p7.get(), nullptr, nullptr, content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
        return false;

    const EVP_MD *md = nullptr;
    std::string expectedDigest;
    if (!signedDigest(indirect, md, expectedDigest))
        return false;
    // The signature so far vouches only for the digest value; this comparison ties that value to
    // the bytes of this file.
    const std::string actual = imageDigest(f, pe, md);
    // The sizes are compared first because CRYPTO_memcmp reads the same length from both buffers.
    // An empty result means that hashing failed.
    if (actual.empty() || actual.size() != expectedDigest.size() ||
        CRYPTO_memcmp(actual.data(), expectedDigest.data(), actual.size()) != 0)
        return false;

    STACK_OF(X509) *signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
    if (!signers)
        return false;
    X509 *signer = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
    // Frees only the list; the certificates still belong to p7, so signer stays valid while p7
    // lives.
    sk_X509_free(signers);
    if (!signer || !chainIsTrusted(signer, p7->d.sign->cert, bundle))
        return false;

    const std::string name = simpleDisplayName(signer);
    // A name the code page cannot hold never matches (no "?" stand-ins).
    if (name.empty() || !fitsAnsi(name))
        return false;
    return utf8ToAnsi(name) == expectedName;
}

// The whole file, mapped where it can be.
class SignedFileView
{
public:
    // Never reports an error itself: a file that cannot be opened, is empty or is not a regular
    // file leaves the size at 0, and bytes() then gives an empty view.
    explicit SignedFileView(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return;
        m_size = st.st_size;
        void *map = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            return;
        }
        // Reached only when mapping fails; the file is then read into memory.
        m_copy.resize(size_t(m_size));
        int64_t got = 0;
        while (got < m_size) {
            const ssize_t n = ::pread(m_fd, m_copy.data() + got, size_t(m_size - got), got);
            if (n <= 0)
                break;
            got += n;
        }
        // A read error or a file that became shorter must not pass as a whole file with zero bytes
        // at its end.
        if (got != m_size)
            m_size = 0;
    }
    ~SignedFileView()
    {
        // The size still equals the mapped length here, as only the copying path resets it.
        if (m_map)
            ::munmap(m_map, size_t(m_size));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SignedFileView(const SignedFileView &) = delete;
    SignedFileView &operator=(const SignedFileView &) = delete;

    // The view is valid only as long as this object exists.
    Bytes bytes() const
    {
        if (m_size <= 0)
            return {};
        return {m_map ? static_cast<const unsigned char *>(m_map) : m_copy.data(), m_size};
    }

private:
    int m_fd = -1;
    int64_t m_size = 0;
    void *m_map = nullptr;
    std::vector<unsigned char> m_copy;
};

} // namespace

bool checkSignerOfFile(const std::string &path, std::string_view expectedAnsiName,
                       const std::optional<std::string> &trustBundle)
{
    // Strings and the file copy can throw when memory runs out; the catch turns that into false,
    // and unwinding closes the file.
    try {
        const SignedFileView file(path);
        const Bytes f = file.bytes();
        return f.size > 0 && checkSignedImage(f, expectedAnsiName, trustBundle);
    } catch (...) {
        return false;
    }
}
