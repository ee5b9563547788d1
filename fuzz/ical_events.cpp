// iCalendar files as the personal event lists import them: the reader over
// the file, then each event's name as the import takes it, and the written
// form of what was read.
#include "fuzzsupport.h"
#include "uicalpackage.h"

#include <QList>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("events.ics"), fuzz::bytes(data, size));
    fuzz::ours([&] {
        TiCalPackage p(path);
        // Every event begun is either read or left out.
        if (size_t(p.CountStarts()) != p.iCalList().size() + p.leftOut().size())
            fuzz::violated("events read and left out do not add up to the starts counted");
        QList<riCalItem *> events;
        for (const auto &e : p.iCalList()) {
            iCalEventName(e->SUMMARY);
            events.append(e.get());
        }
        const QString out = fuzz::scratchPath(QStringLiteral("written.ics"));
        p.saveMemo(events, out);
    });
    return 0;
}
