#pragma once

#include <QByteArray>
#include <QString>

// A keyed scrambler that hides stored and sent values from casual reading; it
// is not a cipher. A rolling-key XOR (multiplier and addend are build
// settings) followed by a 6-bit text form over the Base64 alphabet, least
// significant bits first, without padding. Only the low 16 bits of the key
// count. Of n bytes only the first n mod 65536 are XORed; the rest pass as they
// are. Callers convert texts to Windows-1252 first (toAnsi).
QString ScrambleText(const QByteArray &bytes, int key);
// The inverse. Characters outside the alphabet count as 0; a lone last
// character of a group adds no byte.
QByteArray UnscrambleText(const QString &text, int key);
