/*
 * Walks a thumbnail pack record by record and builds single records of the same layout. The reader
 * checks each length before it hands out the bytes, so the callback can already have run when a
 * later record throws.
 */
#include "thumbrecords.h"

#include "exceptions.h"

#include <QtEndian>

void readThumbRecords(const QByteArray &data, const std::function<void(int index, const QByteArray &picture)> &onRecord)
{
    const qsizetype size = data.size();
    qsizetype pos = 0;
    int index = 0;
    while (size - pos >= 2) {
        const auto damaged = [&] {
            return Exception(QStringLiteral("Damaged thumbnail pack: record %1 at byte %2").arg(index).arg(pos));
        };
        if (size - pos < 4)
            throw damaged();
        const quint32 length = qFromLittleEndian<quint32>(data.constData() + pos);
        const qsizetype rest = size - pos - 4;
        if (length == 0 || qsizetype(length) > rest)
            throw damaged();
        onRecord(index, data.mid(pos + 4, qsizetype(length)));
        // A 10-byte picture at byte 0 puts the next record at byte 14.
        pos += 4 + qsizetype(length);
        ++index;
    }
}

QByteArray thumbRecord(const QByteArray &picture)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(picture.size()), out.data());
    out.append(picture);
    return out;
}
