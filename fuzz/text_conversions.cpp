// The text forms of stored values: numbers, booleans, colours, dates,
// percent encoding, the ANSI code page, the settings scrambler, and the
// reduction of stored file names to bare names inside their folder.
#include "ansicodepage.h"
#include "datetime.h"
#include "fuzzsupport.h"
#include "regional.h"
#include "safepath.h"
#include "uEncrypt.h"
#include "ustrutils.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

namespace {

void conversions(const QString &s)
{
    // The mark is shared state, so each text is read under both settings. The dot is put back
    // after the loop, or the comma would stay in force for whatever runs next.
    for (QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        setDecimalMark(mark);
        int i;
        qint64 l;
        double d;
        bool b;
        TryStrToInt(s, i);
        TryStrToInt64(s, l);
        tryStrToFloatRegional(s, d);
        TryStrToBool(s, b);
        StrToFloatDefault(s, 0);
        HtmlToColor(s, 0);
        // These two report bad text by an error instead of a result or a default, hence the
        // guards.
        fuzz::ours([&] { DecimalStrToFloat(s); });
        fuzz::ours([&] { StrToFloat(s); });
        // Stored dates are read as numbers of days.
        const double days = strToDoubleDefault(s, 0);
        // The number can be negative, huge or fractional, and the date functions have to take it
        // as it comes.
        daysToDateTime(days);
        int y, m, dd;
        DecodeDate(days, y, m, dd);
        FloatToStr(days);
    }
    setDecimalMark(QLatin1Char('.'));

    percentDecodeOrRaw(s);
    fuzz::ours([&] { PercentDecodeUTF8(s); });
    // Compared with the text after a trip through UTF-8, because a lone surrogate does not survive
    // that encoding.
    if (PercentDecode(PercentEncode(s)) != QString::fromUtf8(s.toUtf8()))
        fuzz::violated("percent encoding does not give the text back");

    UrlFileName(s);
    UrlFileExt(s);
    UrlHost(s);
    FileBaseName(s);
    SafeFileName(s);
    IsValidEmail(s);
    const QString folder = fuzz::scratchPath(QStringLiteral("store"));
    if (!isInsideFolder(folder, safeJoin(folder, s)))
        fuzz::violated("a stored name reaches outside its folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    conversions(QString::fromUtf8(bytes));
    conversions(fromAnsi(bytes));
    if (toAnsi(fromAnsi(bytes)) != bytes)
        fuzz::violated("the ANSI code page does not give the bytes back");
    // The first two bytes make a key from 0 to 65535: 0x12 and 0x34 give 0x1234, or 4660. They
    // remain part of the text too.
    const int key = size > 1 ? data[0] << 8 | data[1] : 0;
    if (UnscrambleText(ScrambleText(bytes, key), key) != bytes)
        fuzz::violated("the scrambler does not give the bytes back");
    // Text that ScrambleText() did not produce; the result does not matter.
    UnscrambleText(QString::fromUtf8(bytes), key);
    return 0;
}
