/*
 * Enciphers and deciphers message bodies under a request key, compresses them, and computes the
 * key that belongs to an address. A password's digest keys Blowfish; encipher puts an IV before
 * the data and decipher reads it back from there. Both pick CBC, CBC with a short tail or
 * byte-wise CFB from the data's length alone, so their thresholds must stay equal. No state is
 * kept between calls.
 */
#include "labcipher.h"

#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Has to stand before the include: md2.h opens the Weak namespace used below only when this is
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md2.h>

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace labcipher {

namespace {

constexpr int B = 8;

struct Cipher
{
    BF_KEY ks;
    explicit Cipher(const std::string &key)
    {
        BF_set_key(&ks, int(key.size()), reinterpret_cast<const unsigned char *>(key.data()));
    }
    void enc(const unsigned char *in, unsigned char *out) const { BF_ecb_encrypt(in, out, &ks, BF_ENCRYPT); }
    void dec(const unsigned char *in, unsigned char *out) const { BF_ecb_encrypt(in, out, &ks, BF_DECRYPT); }
};

void xor8(unsigned char *out, const unsigned char *a, const unsigned char *b)
{
    for (int i = 0; i < B; ++i)
        out[i] = a[i] ^ b[i];
}

// 8-bit CFB; the register takes in the cipher byte either way.
std::string cfb8(const Cipher &c, const unsigned char *iv, const std::string &in, bool encrypting)
{
    std::string out(in.size(), '\0');
    unsigned char reg[B], o[B];
    std::memcpy(reg, iv, B);
    // The first byte of the enciphered register masks the data byte, then the register shifts by
    // one and takes in the cipher byte: y when encrypting, x when decrypting. Both sides thus run
    // the same register, and decrypting needs the block cipher's forward direction too.
    for (size_t i = 0; i < in.size(); ++i) {
        c.enc(reg, o);
        const auto x = static_cast<unsigned char>(in[i]);
        const auto y = static_cast<unsigned char>(x ^ o[0]);
        out[i] = char(y);
        std::memmove(reg, reg + 1, B - 1);
        reg[B - 1] = encrypting ? y : x;
    }
    return out;
}

} // namespace

std::string keyFromPassword(const std::string &password)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(password.data(), password.size(), md, &len, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char *>(md), len);
}

std::string encipher(const std::string &key, const std::string &plain)
{
    unsigned char iv[B];
    if (RAND_bytes(iv, B) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return encipher(key, plain, std::string(reinterpret_cast<char *>(iv), B));
}

// iv has to be exactly 8 bytes: it is copied whole to the front and the data is written from
// offset 8.
std::string encipher(const std::string &key, const std::string &plain, const std::string &iv)
{
    // Empty data gives an empty body, without even an IV; decipher mirrors this.
    if (plain.empty())
        return {};
    const Cipher c(key);
    const auto *ivb = reinterpret_cast<const unsigned char *>(iv.data());
    if (plain.size() < B)
        return iv + cfb8(c, ivb, plain, true);

    const size_t n = plain.size();
    const size_t full = n / B;
    const size_t tail = n % B;
    std::string out = iv;
    out.resize(B + n);
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + B;
    const auto *p = reinterpret_cast<const unsigned char *>(plain.data());
    unsigned char chain[B], x[B];
    std::memcpy(chain, ivb, B);
    // A short tail keeps the last whole block out of the loop: 20 bytes give full 2, tail 4 and
    // cbc 1, while 16 bytes give tail 0 and cbc 2.
    const size_t cbc = tail ? full - 1 : full;
    for (size_t i = 0; i < cbc; ++i) {
        xor8(x, p + i * B, chain);
        c.enc(x, o + i * B);
        std::memcpy(chain, o + i * B, B);
    }
    // The last whole block enciphers to y, whose first bytes end the body; the rest of y fills up
    // the tail, and that block goes in front as z. For 20 bytes z lands at data offset 8 and y's
    // first 4 bytes at 16. Both blocks are XORed with the same chain, which decipher relies on.
    if (tail) {
        unsigned char y[B], last[B], z[B];
        xor8(x, p + cbc * B, chain);
        c.enc(x, y);
        std::memcpy(last, p + full * B, tail);
        std::memcpy(last + tail, y + tail, B - tail);
        xor8(x, last, chain);
        c.enc(x, z);
        std::memcpy(o + cbc * B, z, B);
        std::memcpy(o + full * B, y, tail);
    }
    return out;
}

std::string decipher(const std::string &key, const std::string &body)
{
    if (body.empty())
        return {};
    // Exactly 8 bytes pass: an IV without data, which deciphers to empty text.
    if (body.size() < B)
        throw std::runtime_error("ciphered body shorter than its IV");
    const Cipher c(key);
    const auto *ivb = reinterpret_cast<const unsigned char *>(body.data());
    const std::string data = body.substr(B);
    if (data.size() < B)
        return cfb8(c, ivb, data, false);

    const size_t n = data.size();
    const size_t full = n / B;
    const size_t tail = n % B;
    std::string out(n, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *d = reinterpret_cast<const unsigned char *>(data.data());
    unsigned char chain[B], x[B];
    std::memcpy(chain, ivb, B);
    const size_t cbc = tail ? full - 1 : full;
    for (size_t i = 0; i < cbc; ++i) {
        c.dec(d + i * B, x);
        xor8(o + i * B, x, chain);
        std::memcpy(chain, d + i * B, B);
    }
    // Deciphering the block at cbc gives w, the tail followed by the missing end of y. Only with y
    // complete can the last whole block be recovered, so the end of out is filled first.
    if (tail) {
        unsigned char w[B], y[B];
        c.dec(d + cbc * B, x);
        xor8(w, x, chain);
        std::memcpy(o + full * B, w, tail);
        std::memcpy(y, d + full * B, tail);
        std::memcpy(y + tail, w + tail, B - tail);
        c.dec(y, x);
        xor8(o + cbc * B, x, chain);
    }
    return out;
}

std::string gzip(const std::string &plain)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The bound makes room for everything, since deflate is called once with Z_FINISH and must
    // reach the stream's end in that call.
    std::string out(deflateBound(&zs, plain.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(zs.total_out);
    return out;
}

std::string gunzip(const std::string &compressed)
{
    z_stream zs{};
    inflateInit2(&zs, 31);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = uInt(compressed.size());
    std::string out;
    char buf[65536];
    int rc;
    // Ends at the gzip trailer. Empty or cut-off input leaves inflate without progress, which
    // returns Z_BUF_ERROR and throws.
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("inflate failed");
        }
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

// "/svc/Act?A=1&B=2" becomes "/ActA=1B=2": the question mark goes too.
std::string keyString(const std::string &address)
{
    const size_t q = address.find('?');
    const std::string path = q == std::string::npos ? address : address.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : address.substr(q + 1);
    std::string out = "/" + path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    for (char ch : query)
        if (ch != '&')
            out += ch;
    return out;
}

std::string requestKey(const std::string &address)
{
    // One byte per UTF-16 unit of the UTF-8 text: ASCII as itself, others "?".
    const std::string text = keyString(address);
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            bytes += char(b);
            ++i;
        } else if (b >= 0xF0) { // four-byte sequence: a surrogate pair
            bytes += "??";
            i += 4;
        } else {
            // A lead byte below 0xE0 starts a pair, so an accented Latin letter takes two bytes
            // and adds one question mark.
            bytes += '?';
            i += b >= 0xE0 ? 3 : 2;
        }
    }
    CryptoPP::Weak::MD2 md2;
    unsigned char digest[CryptoPP::Weak::MD2::DIGESTSIZE];
    md2.CalculateDigest(digest, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char d : digest) {
        out += hex[d >> 4];
        out += hex[d & 15];
    }
    return out;
}

} // namespace labcipher
