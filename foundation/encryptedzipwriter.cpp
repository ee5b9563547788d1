#include "encryptedzipwriter.h"

#include "clock.h"
#include "exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ENCRYPTEDZIP_AVX2 1
#endif

// Named, so that the unity build's neighbours cannot clash with these.
namespace encryptedzip {

// Entries up to this size are read, encrypted and written in one piece;
// larger ones go through buffers of this size, read twice (the CRC must be
// known before the first encrypted byte).
constexpr qint64 chunkBytes = qint64(8) << 20;
constexpr int encryptionHeaderBytes = 12;
constexpr int localHeaderBytes = 30;
constexpr int centralHeaderBytes = 46;
constexpr int endRecordBytes = 22;
// Beyond these the format needs its 64-bit extension, which no archive of
// ours needs: the importer refuses archives of more than 4 GB anyway.
constexpr quint64 maxField = 0xFFFFFFFEu;
constexpr qint64 maxEntries = 0xFFFF;

constexpr quint16 versionNeeded = 20; // 2.0: traditional encryption
constexpr quint16 madeByUnix = (3 << 8) | 20;
constexpr quint16 flagEncrypted = 1u << 0;
constexpr quint16 flagUtf8Name = 1u << 11;
constexpr quint32 regularFileAttributes = 0100644u << 16;

// The traditional PKWARE cipher: three keys stepped by every plain byte.
struct ZipCryptoKeys
{
    explicit ZipCryptoKeys(const QByteArray &password)
    {
        for (char c : password)
            update(std::uint8_t(c));
    }

    // The loop keeps the keys in registers and the table in cache; one
    // byte's work is a few table look-ups and a multiply.
    void encrypt(std::uint8_t *data, std::size_t n)
    {
        const z_crc_t *table = get_crc_table();
        std::uint32_t a = k0, b = k1, c = k2;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t plain = data[i];
            const std::uint32_t t = c | 2u;
            data[i] = std::uint8_t(plain ^ std::uint8_t((t * (t ^ 1u)) >> 8));
            a = std::uint32_t(table[(a ^ plain) & 0xFFu]) ^ (a >> 8);
            b = (b + (a & 0xFFu)) * 134775813u + 1u;
            c = std::uint32_t(table[(c ^ (b >> 24)) & 0xFFu]) ^ (c >> 8);
        }
        k0 = a;
        k1 = b;
        k2 = c;
    }

    std::uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;

    void update(std::uint8_t plain)
    {
        const z_crc_t *table = get_crc_table();
        k0 = std::uint32_t(table[(k0 ^ plain) & 0xFFu]) ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
        k2 = std::uint32_t(table[(k2 ^ (k1 >> 24)) & 0xFFu]) ^ (k2 >> 8);
    }
};

// One entry's encrypted part inside a batch buffer.
struct CipherLane
{
    ZipCryptoKeys keys;
    std::size_t offset;
    std::size_t left;
};

constexpr int vectorLanes = 8;

#ifdef ENCRYPTEDZIP_AVX2
// Each byte waits on the one before through two table look-ups, so one
// entry at a time leaves the processor idle: eight entries are stepped
// side by side in the lanes of AVX2 registers, the look-ups as gathers.
// Lanes are read four bytes at a time at base + offset (n is a multiple
// of four); a filler slot repeats another slot's lane and keys, so it
// writes the very same bytes.
__attribute__((target("avx2"))) void encryptEightLanes(std::uint8_t *base, std::uint32_t *k0, std::uint32_t *k1,
                                                       std::uint32_t *k2, const std::int32_t *offsets, std::size_t n)
{
    const int *table = reinterpret_cast<const int *>(get_crc_table());
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k0));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k1));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k2));
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(offsets));
    const __m256i low = _mm256_set1_epi32(0xFF), mul = _mm256_set1_epi32(134775813), one = _mm256_set1_epi32(1),
                  two = _mm256_set1_epi32(2);
    alignas(32) std::uint32_t words[vectorLanes];
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256i plain4 = _mm256_i32gather_epi32(reinterpret_cast<const int *>(base),
                                                      _mm256_add_epi32(at, _mm256_set1_epi32(int(i))), 1);
        __m256i out = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            const __m256i plain = _mm256_and_si256(_mm256_srli_epi32(plain4, 8 * k), low);
            const __m256i t = _mm256_or_si256(c, two);
            const __m256i key =
                _mm256_and_si256(_mm256_srli_epi32(_mm256_mullo_epi32(t, _mm256_xor_si256(t, one)), 8), low);
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_xor_si256(plain, key), 8 * k));
            a = _mm256_xor_si256(_mm256_i32gather_epi32(table, _mm256_and_si256(_mm256_xor_si256(a, plain), low), 4),
                                 _mm256_srli_epi32(a, 8));
            b = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(b, _mm256_and_si256(a, low)), mul), one);
            c = _mm256_xor_si256(
                _mm256_i32gather_epi32(table, _mm256_and_si256(_mm256_xor_si256(c, _mm256_srli_epi32(b, 24)), low), 4),
                _mm256_srli_epi32(c, 8));
        }
        _mm256_store_si256(reinterpret_cast<__m256i *>(words), out);
        for (int j = 0; j < vectorLanes; ++j)
            std::memcpy(base + offsets[j] + i, &words[j], 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(k0), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(k1), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(k2), c);
}
#endif

// Encrypts every lane to its end: eight side by side (fillers repeating a
// lane where fewer are left) while enough lanes have bytes left for that to
// pay, then one at a time.
void encryptLanes(std::uint8_t *base, std::vector<CipherLane> &lanes)
{
#ifdef ENCRYPTEDZIP_AVX2
    static const bool vectors = __builtin_cpu_supports("avx2");
#else
    constexpr bool vectors = false;
#endif
    // Below this many live lanes the gathers cost more than single steps.
    constexpr std::size_t fewestLanes = 5;
    while (vectors) {
        std::vector<CipherLane *> live;
        std::size_t n = SIZE_MAX;
        for (CipherLane &l : lanes)
            if (l.left >= 4) {
                live.push_back(&l);
                n = std::min(n, l.left);
            }
        if (live.size() < fewestLanes)
            break;
        live.resize(std::min<std::size_t>(live.size(), vectorLanes));
        n = std::min(n, std::size_t(1) << 30) / 4 * 4;
        std::uint32_t k0[vectorLanes], k1[vectorLanes], k2[vectorLanes];
        std::int32_t offsets[vectorLanes];
        const std::size_t fillers = vectorLanes - live.size();
        for (std::size_t j = 0; j < vectorLanes; ++j) {
            const CipherLane &l = *live[j < fillers ? 0 : j - fillers];
            k0[j] = l.keys.k0;
            k1[j] = l.keys.k1;
            k2[j] = l.keys.k2;
            offsets[j] = std::int32_t(l.offset);
        }
#ifdef ENCRYPTEDZIP_AVX2
        encryptEightLanes(base, k0, k1, k2, offsets, n);
#endif
        for (std::size_t j = fillers; j < vectorLanes; ++j) {
            CipherLane &l = *live[j - fillers];
            l.keys.k0 = k0[j];
            l.keys.k1 = k1[j];
            l.keys.k2 = k2[j];
            l.offset += n;
            l.left -= n;
        }
    }
    for (CipherLane &l : lanes) {
        l.keys.encrypt(base + l.offset, l.left);
        l.offset += l.left;
        l.left = 0;
    }
}

void put16(std::uint8_t *&p, quint32 v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p += 2;
}

void put32(std::uint8_t *&p, quint32 v)
{
    put16(p, v & 0xFFFFu);
    put16(p, v >> 16);
}

quint32 crcOf(quint32 crc, const std::uint8_t *data, qint64 n)
{
    while (n > 0) {
        const uInt part = uInt(std::min<qint64>(n, 1 << 30));
        crc = quint32(crc32(crc, data, part));
        data += part;
        n -= part;
    }
    return crc;
}

// The file's modification time as the format keeps it: local time, two
// seconds' resolution, 1980 at the earliest.
void dosTime(const QFile &file, quint16 &time, quint16 &date)
{
    const std::time_t t = QFileInfo(file).lastModified().toSecsSinceEpoch();
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207)
        tm.tm_year = 207;
    time = quint16((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) >> 1));
    date = quint16(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

bool isAscii(const QByteArray &name)
{
    for (char c : name)
        if (std::uint8_t(c) >= 0x80)
            return false;
    return true;
}

struct CentralEntry
{
    QByteArray name;
    quint16 flags, time, date;
    quint32 crc, packed, size, offset;
};

struct Writer
{
    QString target;
    ZipCryptoKeys startKeys;
    EncryptedZipWriter::Progress progress;
    QFile out;
    quint64 offset = 0;
    qint64 dataDone = 0;
    std::vector<CentralEntry> entries;
    // Small entries wait here, headers and bytes as they will be written,
    // so that several are encrypted side by side and written at once.
    std::vector<std::uint8_t> batch;
    std::vector<CipherLane> lanes;
    std::vector<std::pair<std::size_t, std::size_t>> waiting; // entry, position in batch
    qint64 waitingData = 0;
    bool committed = false;

    Writer(const QString &targetPath, const QByteArray &password, EncryptedZipWriter::Progress onProgress);
    ~Writer();
    void addFile(const QString &path, const QString &entryName);
    void commit();

    void fail(const QString &what) const
    {
        throw EFileError(QStringLiteral("Cannot write archive \"%1\": %2").arg(target, what));
    }

    void write(const std::uint8_t *data, qint64 n)
    {
        if (out.write(reinterpret_cast<const char *>(data), n) != n)
            fail(out.errorString());
        offset += quint64(n);
    }

    void reportData(qint64 n)
    {
        dataDone += n;
        if (progress && progress(dataDone))
            fail(QStringLiteral("cancelled"));
    }

    quint32 entryOffset(quint64 at) const
    {
        if (at > maxField)
            fail(QStringLiteral("more than 4 GB or 65535 files"));
        return quint32(at);
    }

    // Reads exactly n bytes of in into data; fewer means the file changed.
    static void readExactly(QFile &in, std::uint8_t *data, qint64 n)
    {
        while (n > 0) {
            const qint64 got = in.read(reinterpret_cast<char *>(data), n);
            if (got < 0)
                throw EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(in.fileName(), in.errorString()));
            if (got == 0)
                throw EFileError(QStringLiteral("Cannot read \"%1\": the file changed while it was read")
                                     .arg(in.fileName()));
            data += got;
            n -= got;
        }
    }

    // The fields a local header and a central header share, from the
    // version needed to the name's length.
    static void putEntryFields(std::uint8_t *&p, const CentralEntry &e)
    {
        put16(p, versionNeeded);
        put16(p, e.flags);
        put16(p, 0); // stored
        put16(p, e.time);
        put16(p, e.date);
        put32(p, e.crc);
        put32(p, e.packed);
        put32(p, e.size);
        put16(p, quint32(e.name.size()));
    }

    // The local header and the plain encryption header at p.
    static void putHeaders(std::uint8_t *p, const CentralEntry &e)
    {
        put32(p, 0x04034b50u);
        putEntryFields(p, e);
        put16(p, 0); // extra field
        std::memcpy(p, e.name.constData(), std::size_t(e.name.size()));
        p += e.name.size();
        // Eleven random bytes and the check byte a reader tests the password by.
        for (int i = 0; i < encryptionHeaderBytes - 1; ++i)
            *p++ = std::uint8_t(Clock::random(256));
        *p = std::uint8_t(e.crc >> 24);
    }

    // Encrypts the waiting entries side by side and writes them at once.
    void flush()
    {
        if (waiting.empty())
            return;
        encryptLanes(batch.data(), lanes);
        for (const auto &[entry, at] : waiting)
            entries[entry].offset = entryOffset(offset + at);
        write(batch.data(), qint64(batch.size()));
        batch.clear();
        lanes.clear();
        waiting.clear();
        const qint64 n = waitingData;
        waitingData = 0;
        reportData(n);
    }

    // An entry too large to wait: its bytes are read twice, once for the
    // CRC that the headers need, once to encrypt and write them.
    void writeLarge(QFile &in, CentralEntry &e, qint64 size)
    {
        flush();
        const qint64 lead = localHeaderBytes + e.name.size() + encryptionHeaderBytes;
        std::vector<std::uint8_t> buf(std::size_t(lead + chunkBytes));
        std::uint8_t *data = buf.data() + lead;
        quint32 crc = quint32(crc32(0, nullptr, 0));
        for (qint64 done = 0; done < size;) {
            const qint64 n = std::min(chunkBytes, size - done);
            readExactly(in, data, n);
            crc = crcOf(crc, data, n);
            done += n;
        }
        if (!in.seek(0))
            throw EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(in.fileName(), in.errorString()));
        e.crc = crc;
        e.offset = entryOffset(offset);
        putHeaders(buf.data(), e);
        ZipCryptoKeys keys = startKeys;
        keys.encrypt(data - encryptionHeaderBytes, encryptionHeaderBytes);
        write(buf.data(), lead);
        quint32 again = quint32(crc32(0, nullptr, 0));
        for (qint64 done = 0; done < size;) {
            const qint64 n = std::min(chunkBytes, size - done);
            readExactly(in, data, n);
            again = crcOf(again, data, n);
            keys.encrypt(data, std::size_t(n));
            write(data, n);
            done += n;
            reportData(n);
        }
        if (again != crc)
            throw EFileError(
                QStringLiteral("Cannot read \"%1\": the file changed while it was read").arg(in.fileName()));
    }
};

Writer::Writer(const QString &targetPath, const QByteArray &password, EncryptedZipWriter::Progress onProgress)
    : target(targetPath), startKeys(password), progress(std::move(onProgress))
{
    // A name of our own beside target (created new, so nothing is
    // overwritten) with the permissions a new file gets.
    for (int attempt = 1;; ++attempt) {
        out.setFileName(target + QStringLiteral(".part%1").arg(attempt));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (attempt >= 100 || !QFileInfo::exists(out.fileName()))
            throw EFileError(
                QStringLiteral("Cannot create archive \"%1\": %2").arg(target, out.errorString()));
    }
}

Writer::~Writer()
{
    if (!committed) {
        out.close();
        out.remove();
    }
}

void Writer::addFile(const QString &path, const QString &entryName)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(path, in.errorString()));
    const qint64 size = in.size();
    const QByteArray name = entryName.toUtf8();
    if (qint64(entries.size()) >= maxEntries || quint64(size) + encryptionHeaderBytes > maxField ||
        name.size() > 0xFFFF)
        fail(QStringLiteral("more than 4 GB or 65535 files"));

    CentralEntry e{name, quint16(flagEncrypted | (isAscii(name) ? 0 : flagUtf8Name)), 0, 0, 0,
                   quint32(size + encryptionHeaderBytes), quint32(size), 0};
    dosTime(in, e.time, e.date);
    if (size > chunkBytes) {
        writeLarge(in, e, size);
        entries.push_back(std::move(e));
        return;
    }

    // Local header, encryption header and bytes, at the end of the batch.
    const std::size_t at = batch.size();
    const std::size_t lead = std::size_t(localHeaderBytes + name.size() + encryptionHeaderBytes);
    batch.resize(at + lead + std::size_t(size));
    std::uint8_t *data = batch.data() + at + lead;
    readExactly(in, data, size);
    e.crc = crcOf(quint32(crc32(0, nullptr, 0)), data, size);
    putHeaders(batch.data() + at, e);
    lanes.push_back({startKeys, at + lead - encryptionHeaderBytes, std::size_t(encryptionHeaderBytes + size)});
    waiting.emplace_back(entries.size(), at);
    waitingData += size;
    entries.push_back(std::move(e));
    if (waiting.size() >= std::size_t(vectorLanes) || qint64(batch.size()) >= chunkBytes)
        flush();
}

void Writer::commit()
{
    flush();
    const quint64 start = offset;
    std::vector<std::uint8_t> &buf = batch;
    std::size_t total = endRecordBytes;
    for (const CentralEntry &e : entries)
        total += centralHeaderBytes + std::size_t(e.name.size());
    buf.resize(total);
    std::uint8_t *p = buf.data();
    for (const CentralEntry &e : entries) {
        put32(p, 0x02014b50u);
        put16(p, madeByUnix);
        putEntryFields(p, e);
        put16(p, 0); // extra field
        put16(p, 0); // comment
        put16(p, 0); // disk
        put16(p, 0); // internal attributes
        put32(p, regularFileAttributes);
        put32(p, e.offset);
        std::memcpy(p, e.name.constData(), std::size_t(e.name.size()));
        p += e.name.size();
    }
    const quint64 directoryBytes = quint64(p - buf.data());
    if (start > maxField || directoryBytes > maxField)
        fail(QStringLiteral("more than 4 GB or 65535 files"));
    put32(p, 0x06054b50u);
    put16(p, 0);
    put16(p, 0);
    put16(p, quint32(entries.size()));
    put16(p, quint32(entries.size()));
    put32(p, quint32(directoryBytes));
    put32(p, quint32(start));
    put16(p, 0);
    write(buf.data(), qint64(total));
    if (!out.flush())
        fail(out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        fail(out.errorString());
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(out.fileName()).constData(),
                            QFile::encodeName(target).constData(), ec);
    if (ec)
        fail(QString::fromLocal8Bit(ec.message().c_str()));
    committed = true;
}

} // namespace encryptedzip

struct EncryptedZipWriter::Private : encryptedzip::Writer
{
    using Writer::Writer;
};

EncryptedZipWriter::EncryptedZipWriter(const QString &target, const QByteArray &password, Progress progress)
    : d(new Private(target, password, std::move(progress)))
{
}

EncryptedZipWriter::~EncryptedZipWriter() = default;

void EncryptedZipWriter::addFile(const QString &path, const QString &entryName)
{
    d->addFile(path, entryName);
}

void EncryptedZipWriter::commit()
{
    d->commit();
}
