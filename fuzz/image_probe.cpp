// Facts learnt from a picture's header without decoding it: the size of a
// JPEG, PNG or SVG file, and a photo's EXIF data.
#include "fuzzsupport.h"
#include "imageprobe.h"

#include <QBuffer>

// Gives the same bytes to every header reader whatever their real format, so the JPEG readers also
// meet PNG or SVG data. The stream readers come first, each on a fresh buffer; the readers that
// take a path follow, on scratch files.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    for (bool isjpeg : {true, false}) {
        QBuffer b;
        fuzz::ours([&] { StreamImageDimensions(*fuzz::reader(b, bytes), isjpeg); });
    }
    {
        QBuffer b;
        quint16 w, h, bits;
        // Called outside fuzz::ours: even an Exception from this scan ends the run as a finding.
        // The buffer starts at 0, so the scan must put the position back there.
        JpegFrameDimensions(*fuzz::reader(b, bytes), w, h, bits);
        if (b.pos() != 0)
            fuzz::violated("the frame scan moved the stream");
    }
    {
        QBuffer b;
        quint32 w, h;
        PngDimensions(*fuzz::reader(b, bytes), w, h);
    }
    {
        QBuffer b;
        quint16 w, h;
        fuzz::ours([&] { ExifPixelDimensions(*fuzz::reader(b, bytes), w, h); });
        // Starts inside the accepted range, so a reader that throws before setting it passes the
        // check below.
        int orientation = 0;
        QBuffer o;
        fuzz::ours([&] { ExifOrientation(*fuzz::reader(o, bytes), orientation); });
        if (orientation < 0 || orientation > 8)
            fuzz::violated("an orientation outside 0-8");
    }
    // The file readers choose by extension.
    for (const char *name : {"probe.jpg", "probe.png", "probe.svg"}) {
        const QString file = fuzz::writeScratch(QLatin1String(name), bytes);
        fuzz::ours([&] { ImageDimensions(file); });
    }
    float latitude, longitude;
    QString make, model;
    TDateTime taken;
    int orientation;
    // Reads the probe.jpg written by the loop above, so it has to come after it.
    fuzz::ours([&] {
        ReadExifInfo(fuzz::scratchPath(QStringLiteral("probe.jpg")), latitude, longitude, make, model, taken,
                     orientation);
    });
    return 0;
}
