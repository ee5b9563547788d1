// The thumbnail pack: records of a length and a picture.
#include "thumbrecords.h"

#include "errorof.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// Collects the pictures in the order they are handed over, and checks on the way that the indexes
// run from 0 without gaps.
QList<QByteArray> recordsOf(const QByteArray &data)
{
    QList<QByteArray> got;
    readThumbRecords(data, [&](int index, const QByteArray &picture) {
        EXPECT_EQ(index, got.size());
        got << picture;
    });
    return got;
}

// Written out by hand so that the expected bytes do not come from the code under test: 300 is
// 0x012C and gives 2C 01 00 00.
QByteArray length(quint32 n)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((n >> (8 * i)) & 0xFF);
    return b;
}

} // namespace

TEST(ThumbRecords, EachRecordIsALittleEndianLengthAndThatManyBytes)
{
    const QByteArray two = thumbRecord("abc") + thumbRecord(QByteArray(300, 'x'));
    EXPECT_EQ(two.left(4), length(3));
    // The first record takes 4 + 3 bytes, so the second length starts at byte 7.
    EXPECT_EQ(two.mid(7, 4), length(300));
    EXPECT_EQ(recordsOf(two), QList<QByteArray>({"abc", QByteArray(300, 'x')}));
    EXPECT_TRUE(recordsOf(QByteArray()).isEmpty());
    // One byte after the last record is padding.
    EXPECT_EQ(recordsOf(thumbRecord("abc") + "z").size(), 1);
}

// Records before the damaged one are still handed over, and the error gives the index and the
// starting byte of the bad record. Two or three stray bytes are an error, unlike the single
// padding byte. The length 0xFFFFFFF0 would be -16 as a signed 32-bit number, and must not slip
// through a comparison that way.
TEST(ThumbRecords, ARecordMustHoldItsLengthAndAsManyBytesAsItClaims)
{
    struct Case
    {
        const char *what;
        QByteArray data;
        int handed; // records handed over before the error
        QString error;
    };
    const Case cases[] = {
        {"a length of zero", thumbRecord("abc") + length(0) + "xy", 1, "Damaged thumbnail pack: record 1 at byte 7"},
        {"a length beyond the end", length(10) + "abcd", 0, "Damaged thumbnail pack: record 0 at byte 0"},
        {"two length bytes", thumbRecord("abc") + "\x01\x02", 1, "Damaged thumbnail pack: record 1 at byte 7"},
        {"three length bytes", QByteArray("\x01\x02\x03", 3), 0, "Damaged thumbnail pack: record 0 at byte 0"},
        {"a length near 4 GB", length(0xFFFFFFF0u) + "abcd", 0, "Damaged thumbnail pack: record 0 at byte 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int handed = 0;
        EXPECT_EQ(errorOf([&] { readThumbRecords(c.data, [&](int, const QByteArray &) { ++handed; }); }), c.error);
        EXPECT_EQ(handed, c.handed);
    }
}
