// signconfig FILE...: writes the [SIGN] ID and ID2 entries of installation
// configuration files so that the program accepts them.
#include "configsigning.h"
#include "exceptions.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    // QCoreApplication parses the command line, and mid(1) drops the program name from its
    // argument list.
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    // Help is recognised only as the first argument. Asking for it exits with 0, while giving no
    // files is a usage error and exits with 2.
    if (files.isEmpty() || files.first() == QLatin1String("-h") || files.first() == QLatin1String("--help")) {
        std::fprintf(stderr, "usage: signconfig FILE...\n"
                             "Writes [SIGN] ID and ID2 of each installation configuration file; the rest of the\n"
                             "file is kept byte for byte.\n");
        return files.isEmpty() ? 2 : 0;
    }
    int status = 0;
    // Each file is signed on its own: a failure is reported and the loop goes on, but status stays
    // 1 even if later files succeed.
    for (const QString &file : files) {
        try {
            const ConfigSignatures sig = signConfigFile(file);
            std::printf("%s: ID=%s ID2=%s\n", qPrintable(file), qPrintable(sig.id), qPrintable(sig.id2));
        } catch (const Exception &e) {
            std::fprintf(stderr, "signconfig: %s\n", qPrintable(e.message()));
            status = 1;
        }
    }
    return status;
}
