#include "encryptedzipwriter.h"

#include "clock.h"
#include "exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <zlib.h>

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
class ZipCryptoKeys
{
public:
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

private:
    void update(std::uint8_t plain)
    {
        const z_crc_t *table = get_crc_table();
        k0 = std::uint32_t(table[(k0 ^ plain) & 0xFFu]) ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
        k2 = std::uint32_t(table[(k2 ^ (k1 >> 24)) & 0xFFu]) ^ (k2 >> 8);
    }

    std::uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
};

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
    QByteArray password;
    QFile out;
    quint64 offset = 0;
    std::vector<CentralEntry> entries;
    std::vector<std::uint8_t> buffer;
    bool committed = false;

    Writer(const QString &targetPath, const QByteArray &passwordBytes);
    ~Writer();
    void addFile(const QString &path, const QString &entryName, const EncryptedZipWriter::Progress &progress);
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
};

Writer::Writer(const QString &targetPath, const QByteArray &passwordBytes) : target(targetPath), password(passwordBytes)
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

void Writer::addFile(const QString &path, const QString &entryName, const EncryptedZipWriter::Progress &progress)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(path, in.errorString()));
    const qint64 size = in.size();
    const QByteArray name = entryName.toUtf8();
    if (qint64(entries.size()) >= maxEntries || quint64(size) + encryptionHeaderBytes > maxField ||
        offset > maxField || name.size() > 0xFFFF)
        fail(QStringLiteral("more than 4 GB or 65535 files"));

    CentralEntry e{name, quint16(flagEncrypted | (isAscii(name) ? 0 : flagUtf8Name)), 0, 0, 0,
                   quint32(size + encryptionHeaderBytes), quint32(size), quint32(offset)};
    dosTime(in, e.time, e.date);

    // Local header, then the encryption header, then the entry's bytes.
    const qint64 lead = localHeaderBytes + name.size() + encryptionHeaderBytes;
    const bool whole = size <= chunkBytes;
    std::vector<std::uint8_t> &buf = buffer;
    buf.resize(std::size_t(lead + (whole ? size : chunkBytes)));
    std::uint8_t *data = buf.data() + lead;
    quint32 crc = quint32(crc32(0, nullptr, 0));
    if (whole) {
        readExactly(in, data, size);
        crc = crcOf(crc, data, size);
    } else {
        for (qint64 done = 0; done < size;) {
            const qint64 n = std::min(chunkBytes, size - done);
            readExactly(in, data, n);
            crc = crcOf(crc, data, n);
            done += n;
        }
        if (!in.seek(0))
            throw EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(path, in.errorString()));
    }
    e.crc = crc;

    std::uint8_t *p = buf.data();
    put32(p, 0x04034b50u);
    put16(p, versionNeeded);
    put16(p, e.flags);
    put16(p, 0); // stored
    put16(p, e.time);
    put16(p, e.date);
    put32(p, e.crc);
    put32(p, e.packed);
    put32(p, e.size);
    put16(p, quint32(name.size()));
    put16(p, 0);
    std::memcpy(p, name.constData(), std::size_t(name.size()));
    p += name.size();
    // Eleven random bytes and the check byte a reader tests the password by.
    for (int i = 0; i < encryptionHeaderBytes - 1; ++i)
        *p++ = std::uint8_t(Clock::random(256));
    *p++ = std::uint8_t(crc >> 24);

    ZipCryptoKeys keys(password);
    std::uint8_t *secret = buf.data() + lead - encryptionHeaderBytes;
    if (whole) {
        keys.encrypt(secret, std::size_t(encryptionHeaderBytes + size));
        write(buf.data(), lead + size);
        if (progress && progress(size))
            fail(QStringLiteral("cancelled"));
    } else {
        keys.encrypt(secret, encryptionHeaderBytes);
        write(buf.data(), lead);
        quint32 again = quint32(crc32(0, nullptr, 0));
        for (qint64 done = 0; done < size;) {
            const qint64 n = std::min(chunkBytes, size - done);
            readExactly(in, data, n);
            again = crcOf(again, data, n);
            keys.encrypt(data, std::size_t(n));
            write(data, n);
            done += n;
            if (progress && progress(done))
                fail(QStringLiteral("cancelled"));
        }
        if (again != crc)
            throw EFileError(QStringLiteral("Cannot read \"%1\": the file changed while it was read").arg(path));
    }
    entries.push_back(std::move(e));
}

void Writer::commit()
{
    const quint64 start = offset;
    std::vector<std::uint8_t> &buf = buffer;
    std::size_t total = endRecordBytes;
    for (const CentralEntry &e : entries)
        total += centralHeaderBytes + std::size_t(e.name.size());
    buf.resize(total);
    std::uint8_t *p = buf.data();
    for (const CentralEntry &e : entries) {
        put32(p, 0x02014b50u);
        put16(p, madeByUnix);
        put16(p, versionNeeded);
        put16(p, e.flags);
        put16(p, 0);
        put16(p, e.time);
        put16(p, e.date);
        put32(p, e.crc);
        put32(p, e.packed);
        put32(p, e.size);
        put16(p, quint32(e.name.size()));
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

EncryptedZipWriter::EncryptedZipWriter(const QString &target, const QByteArray &password)
    : d(new Private(target, password))
{
}

EncryptedZipWriter::~EncryptedZipWriter() = default;

void EncryptedZipWriter::addFile(const QString &path, const QString &entryName, const Progress &progress)
{
    d->addFile(path, entryName, progress);
}

void EncryptedZipWriter::commit()
{
    d->commit();
}
