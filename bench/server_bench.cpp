// Deciphering and inflating a reply, beside the bare Blowfish block
// throughput that bounds it.
#include "bodycipher.h"
#include "gzipcodec.h"
#include "uhttputil.h"

#include <benchmark/benchmark.h>
#include <cryptopp/blowfish.h>

#include <QBuffer>
#include <QRandomGenerator>

namespace {

// Measures how fast a ciphered, gzipped reply is turned back into text, and how the cost divides.
// wireReply builds the input from plainReply; the benchmarks then time raw Blowfish blocks,
// deciphering alone, inflating alone, and both steps through DecryptStream. Inputs are made
// outside the timed loops, and each rate is based on the plain size, so the figures can be
// compared.
const QString Password = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

QByteArray plainReply(qsizetype n)
{
    // XML-like text: compresses as real replies do before ciphering.
    QByteArray out;
    // The last item may run past n before the cut; the 64 spare bytes hold it without a new
    // allocation.
    out.reserve(n + 64);
    quint32 i = 0;
    while (out.size() < n)
        out += "<item id=\"" + QByteArray::number(i++) + "\" name=\"product " +
               QByteArray::number(QRandomGenerator::global()->bounded(1000)) + "\"/>";
    // Gives exactly n bytes, usually ending in the middle of an element, so the text is not
    // well-formed XML.
    out.truncate(n);
    return out;
}

// A reply as it arrives: the plain bytes ciphered, then gzipped.
QByteArray wireReply(qsizetype n)
{
    // Readers must undo this in reverse: inflate first, then decipher.
    return GzipCodec::Deflate(BodyCipher::Encipher(BodyCipher::keyFromPassword(Password), plainReply(n)));
}

void BM_BlowfishBlockFloor(benchmark::State &state)
{
    const QByteArray key = BodyCipher::keyFromPassword(Password);
    CryptoPP::Blowfish::Decryption dec(reinterpret_cast<const CryptoPP::byte *>(key.constData()), key.size());
    QByteArray in = plainReply(state.range(0));
    // Blowfish works on blocks of 8 bytes, so 1030 bytes would be cut to 1024. The sizes
    // registered below are multiples of 8 and lose nothing.
    in.truncate(in.size() / 8 * 8);
    QByteArray out(in.size(), '\0');
    for (auto _ : state) {
        // The input is plain text, not ciphertext: the output is meaningless, but the work per
        // block is the same. The null argument means no chaining, and the key was set up outside
        // the loop.
        dec.AdvancedProcessBlocks(reinterpret_cast<const CryptoPP::byte *>(in.constData()), nullptr,
                                  reinterpret_cast<CryptoPP::byte *>(out.data()), size_t(in.size()), 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

// What the cached GET's worker does with a ciphered reply.
void BM_InflateAndDecipherReply(benchmark::State &state)
{
    const QByteArray wire = wireReply(state.range(0));
    for (auto _ : state) {
        QBuffer raw;
        // setData has no effect on an open QBuffer, so it has to come before open.
        raw.setData(GzipCodec::Inflate(wire));
        raw.open(QIODevice::ReadOnly);
        QBuffer plain;
        plain.open(QIODevice::ReadWrite);
        TBaseHttpUtil::DecryptStream(&raw, &plain, Password);
        benchmark::DoNotOptimize(plain.data().constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecipherOnly(benchmark::State &state)
{
    const QByteArray key = BodyCipher::keyFromPassword(Password);
    const QByteArray body = BodyCipher::Encipher(key, plainReply(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BodyCipher::Decipher(key, body).constData());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_BlowfishBlockFloor)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateAndDecipherReply)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecipherOnly)->Arg(1 << 10)->Arg(100 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

namespace {
void BM_InflateOnly(benchmark::State &state)
{
    const QByteArray wire = wireReply(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(GzipCodec::Inflate(wire).constData());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
} // namespace
BENCHMARK(BM_InflateOnly)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
