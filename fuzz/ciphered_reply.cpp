// The laboratory's replies as the client takes them off the wire: gzip, then
// the ciphered body. Both codecs give back what they were given.
#include "bodycipher.h"
#include "fuzzsupport.h"
#include "gzipcodec.h"
#include "httpclient.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    // A lower cap than the program's keeps each run short; the cap itself is
    // covered by the regression tests.
    THttpClient::SetMaxReplyBytes(qint64(1) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray key = BodyCipher::keyFromPassword(QStringLiteral("4F2A9C0B7D1E"));
    const QByteArray bytes = fuzz::bytes(data, size);

    // A gzipped reply, ciphered or not.
    QByteArray inflated;
    if (fuzz::ours([&] { inflated = GzipCodec::Inflate(bytes); }))
        fuzz::ours([&] { BodyCipher::Decipher(key, inflated); });
    // A ciphered reply without gzip.
    QByteArray plain;
    fuzz::ours([&] { plain = BodyCipher::Decipher(key, bytes); });

    if (GzipCodec::Inflate(GzipCodec::Deflate(bytes)) != bytes)
        fuzz::violated("gzip does not give the data back");
    const QByteArray iv = bytes.left(BodyCipher::BlockSize).leftJustified(BodyCipher::BlockSize, '\0');
    if (BodyCipher::Decipher(key, BodyCipher::Encipher(key, bytes, iv)) != bytes)
        fuzz::violated("the cipher does not give the data back");
    return 0;
}
