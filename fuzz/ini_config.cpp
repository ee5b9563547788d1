// INI files and the installation configuration (book_config.txt): every typed
// read of the reader over every section and key, then the configuration
// reader with its signature checks.
#include "ReadOnlyIniFiles.h"
#include "fuzzsupport.h"
#include "usettings.h"

#include <QBuffer>
#include <QStringList>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString path = fuzz::writeScratch(QStringLiteral("book_config.txt"), bytes);
    {
        const TReadOnlyIniFile ini(path);
        QStringList sections;
        fuzz::ours([&] { ini.ReadSections(sections); });
        // The reader reads the file anew on every call: a few sections and
        // keys cover the rules without making every run quadratic.
        for (const QString &section : sections.mid(0, 4)) {
            QStringList keys, values, below;
            fuzz::ours([&] {
                ini.ReadSection(section, keys);
                ini.ReadSectionValues(section, values);
                ini.ReadSubSections(section, below, true);
                ini.ReadSections(section, below);
            });
            for (const QString &key : keys.mid(0, 4)) {
                fuzz::ours([&] {
                    ini.ReadString(section, key, QString());
                    ini.ReadInteger(section, key, 7);
                    ini.ReadBool(section, key, false);
                    ini.ReadFloat(section, key, 0.5);
                    ini.ReadDate(section, key, 1);
                    ini.ReadDateTime(section, key, 1);
                    ini.ReadTime(section, key, 1);
                    ini.ValueExists(section, key);
                });
                QBuffer stream;
                stream.open(QIODevice::ReadWrite);
                fuzz::ours([&] { ini.ReadBinaryStream(section, key, stream); });
            }
        }
    }
    {
        // The text of the file written back as the same bytes.
        const QString text = decodeIniText(bytes);
        const QByteArray again = encodeIniText(text, bytes);
        if (decodeIniText(again) != text)
            fuzz::violated("an INI text does not survive encoding in its own form");
    }
    ReadConfig(path);
    if (ConfigError() && ConfigMessage().isEmpty())
        fuzz::violated("a configuration error without a message");
    return 0;
}
