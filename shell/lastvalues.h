#pragma once

#include <QString>
#include <QStringList>

class TCustomReadOnlyIniFile;
class TGenconfig;
struct BookConfigValues;

// The start screen's last values: the configuration that the last session
// start delivered, kept in "config.txt" of GENERAL (section "LASTVALUES"),
// so that the store looks like itself before the next login and the program
// keeps its settings offline. One table of keys serves both directions.

inline constexpr const char *kLastValuesSection = "LASTVALUES";

// The keys in the order both directions handle them.
QStringList lastValuesKeys();

// Writes every key from the configuration and the registration addresses of
// the installation, the whole section in one atomic write; other sections
// and keys of the file stay. Throws EFileError when the file cannot be
// written.
void writeLastValues(const QString &file, const TGenconfig &g, const BookConfigValues &install);

// Reads every key into the configuration and the registration addresses: a
// missing key or one without a number keeps the value held now; colour
// components keep the low 8 bits of the number read. The style name and the
// slide list are the exceptions: "STYLE" reads as empty when missing, and
// the slides become at most the one slide the file names.
void readLastValues(const TCustomReadOnlyIniFile &ini, TGenconfig &g, BookConfigValues &install);
