// Picture decoding: by content (JPEG through libjpeg-turbo, JNG through our
// reader, the rest through Qt's readers), scaled JPEG decoding, the frames of
// multi-image files, and the rewriting of downloaded pictures.
#include "fuzzsupport.h"
#include "imagecodecs.h"
#include "jngreader.h"
#include "jpegdecoder.h"
#include "packedimage.h"
#include "picturesettings.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::init(argc, argv);
    // Lower limits than the program's keep each run short; the limits
    // themselves are covered by the regression tests.
    SetMaxPicturePixels(250'000);
    QImageReader::setAllocationLimit(4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    QImage image;
    if (fuzz::ours([&] { image = decodeImageBytes(bytes, true); }) &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        fuzz::violated("a decoded picture that is not premultiplied ARGB32");
    if (isJpegData(bytes)) {
        for (int denom : {2, 8})
            fuzz::ours([&] { decodeJpeg(bytes, denom, false); });
    }
    if (isJngData(bytes))
        fuzz::ours([&] { readJngImage(bytes); });
    fuzz::ours([&] { decodeImageFrames(bytes, 2); });
    for (const char *type : {"image/png", "image/x-jng", "video/x-mng"}) {
        QString mime = QLatin1String(type);
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadWrite);
        if (!fuzz::ours([&] { PackImageResource(mime, stream); }) && stream.data() != bytes)
            fuzz::violated("a download that could not be rewritten was changed");
    }
    return 0;
}
