#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>

// Small stateless text functions: the number, boolean and colour forms of the
// stored XML, percent encoding, identifiers, digests, file names and parts of
// addresses. Reentrant; may be called from any thread.

// --- numbers, booleans, colours ----------------------------------------------

// General float format, 15 significant digits, regional decimal mark. This is
// how the model writes its numbers; a 32-bit value is widened first, so 12.3f
// is written 12.3000001907349.
QString FloatToStr(double value);
// The same with "." as decimal mark whatever the region.
QString FloatToStrDot(float value);
// General format with an explicit decimal mark.
QString FloatToStrGeneral(double value, QChar mark);
// The same text in UTF-8 written at out, which has room for
// kFloatCharsLength bytes; returns the end of the text.
constexpr int kFloatCharsLength = 32;
char *floatToCharsGeneral(char *out, double value, QChar mark);

// "-1" or "0", the stored form of booleans.
QString BoolToStr(bool value);
QString BoolToLowerStr(bool value);

// "#RRGGBB" of an ARGB colour; alpha is dropped.
QString ColorToHtml(quint32 argb);
// "#RGB", "#RRGGBB", "$hex" or a decimal number to ARGB with alpha FF.
quint32 HtmlToColor(const QString &text, qint64 def);

// Accepts "." and "," as decimal mark; the default when the text is not a
// number (two marks included).
float StrToFloatDefault(const QString &text, float def);
float StrToFloatDefault(QStringView text, float def);
double strToDoubleDefault(const QString &text, double def);
// A number in the regional form (non-zero is true), or True/False in any case.
bool StrToBoolDefault(const QString &text, bool def);
bool StrToBoolDefault(QStringView text, bool def);
bool TryStrToBool(const QString &text, bool &value);
bool TryStrToBool(QStringView text, bool &value);
// Strict form: throws EConvertError "'<text>' is not a valid boolean value".
bool StrToBool(const QString &text);
// Strict, regional decimal mark only: throws EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text);
// Decimal or "$"-hexadecimal integers.
// Strict form: throws EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString &text);
int StrToIntDefault(const QString &text, int def);
int StrToIntDefault(QStringView text, int def);
qint64 StrToInt64Default(const QString &text, qint64 def);
bool TryStrToInt(const QString &text, int &value);
bool TryStrToInt(QStringView text, int &value);
bool TryStrToInt64(const QString &text, qint64 &value);
// A number in the regional form only (as the run-time conversion reads it).
bool tryStrToFloatRegional(const QString &text, double &value);
// Decimal text with "." or "," read as an integer over a power of ten,
// independently of the region. Throws EConvertError.
double DecimalStrToFloat(const QString &text);

// The same readings from a value's UTF-8 bytes; null reads as an empty text.
bool utf8ToBoolDefault(const char *text, bool def);
float utf8ToFloatDefault(const char *text, float def);
int utf8ToIntDefault(const char *text, int def);
quint32 utf8HtmlToColor(const char *text, qint64 def);
// Strict, as StrToBool and StrToInt.
bool utf8ToBool(const char *text);
int utf8ToInt(const char *text);

// The value of a hexadecimal digit (either letter case); -1 for any other character.
int hexDigitValue(char16_t c);

// Upper case of the ASCII letters only; other characters stay.
QString asciiUpperCase(const QString &text);

// --- identifiers and digests ---------------------------------------------------

// A fresh random identifier: 32 upper-case hexadecimal digits.
QString NewGuidString();
void AssignNewGuidString(QString &target);
// target = QString::fromUtf8(utf8), written into target's own storage when
// the bytes are ASCII and fit: a stored identifier replacing the fresh one an
// object was made with then costs no allocation.
void assignUtf8(QString &target, const char *utf8);
// Tests make identifiers predictable with this; an empty hook restores UUIDs.
void setNewGuidHook(std::function<QString()> hook);
std::function<QString()> newGuidHook();

// Digests as 32 upper-case hexadecimal digits. Each UTF-16 unit becomes one
// byte: itself below 128, "?" otherwise.
QString MD2Hex(const QString &text);
QString MD5Hex(const QString &text);

// --- percent encoding ------------------------------------------------------------

// Each byte other than A-Z, a-z, 0-9 and - . _ ~ becomes "%" and two
// upper-case hexadecimal digits.
QString PercentEncodeBytes(const QByteArray &bytes);
// The same, the ASCII characters of alsoKept written as they are too.
QString PercentEncodeBytes(const QByteArray &bytes, const QByteArray &alsoKept);
QString PercentEncode(const QString &text);
// Strict inverse of PercentEncode; throws EConvertError
// "String to be decoded contains invalid % escape sequence".
QString PercentDecodeUTF8(const QString &text);
// The same over the UTF-8 bytes of the text.
QString percentDecodeUtf8Bytes(QByteArrayView utf8);
// PercentDecode of the text that these UTF-8 bytes (zero-ended) hold.
QString percentDecodeUtf8Text(const char *utf8);
QString PercentDecode(const QString &text);
// PercentDecode, or the raw text when it is not valid percent-encoding.
QString percentDecodeOrRaw(const QString &text);

// --- addresses and file names ------------------------------------------------------

// After the last "/" or "\"; a new identifier when there is neither.
QString UrlFileName(const QString &address);
// The extension of UrlFileName with its dot; empty when none.
QString UrlFileExt(const QString &address);
QString UrlHost(const QString &address);
// File name without folder and without its last extension.
QString FileBaseName(const QString &path);
// The name with characters a file system refuses replaced by "_".
QString SafeFileName(const QString &text);

// Name part after the last "/" or "\" (empty when the path ends in one).
QString ExtractFileName(const QString &path);
// The extension of ExtractFileName from its last dot, dot included.
QString ExtractFileExt(const QString &path);
// Path up to and including the last "/" or "\".
QString ExtractFilePath(const QString &path);
QString ChangeFileExt(const QString &path, const QString &ext);

// --- validation ---------------------------------------------------------------------

bool IsValidEmail(const QString &text);
