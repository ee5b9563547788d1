/*
 * Decodes JPEG streams through libjpeg into memory the caller provides, and turns the library's
 * errors into exceptions. DecodeJpegMapped prepares the shared state and runs decodeCore, which
 * reads the header, checks the size, obtains the target rows and fills them. decodeCore reports
 * only success or failure, with the details left in the state and the error manager, and
 * exceptions are thrown once it has returned. decodeJpeg supplies a QImage as the target and
 * afterwards converts the colours, by one route for CMYK and another for an embedded profile.
 */
#include "jpegdecoder.h"

#include "exceptions.h"
#include "imagecolour.h"
#include "picturesettings.h"

#include <QColorSpace>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

struct ErrorManager
{
    // Must stay the first member: libjpeg knows only the address of pub, and errorExit casts it
    // back to the whole structure.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
    // decodeCore.
    longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) are not fatal: a damaged photo
// still shows what could be decoded.
void outputMessage(j_common_ptr) {}

// Belongs to the caller of decodeCore, so what was stored before an error is still there after the
// longjmp. The icc buffer is allocated by libjpeg and must be released with free on success and
// failure alike.
struct DecodeState
{
    const JpegMapEvent *onCreateMap = nullptr;
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    bool cmyk = false;
    qint64 maxPixels = 0;
    // The declared size of a picture refused for its pixel count.
    bool tooLarge = false;
    JDIMENSION refusedWidth = 0;
    JDIMENSION refusedHeight = 0;
};

// Asks the caller for the target rows. Kept out of the function that calls
// setjmp, so that no object with a destructor lives in a frame that longjmp
// crosses, and no exception leaves the decoder without its clean-up.
bool requestTarget(const JpegMapEvent &onCreateMap, JpegMapIterator &it, ErrorManager *err) noexcept
{
    try {
        onCreateMap(it);
    } catch (const std::exception &e) {
        std::snprintf(err->message, sizeof err->message, "%s", e.what());
        return false;
    }
    if (!it.scanLine) {
        std::snprintf(err->message, sizeof err->message, "Out of memory for %dx%d pixels", it.width, it.height);
        return false;
    }
    // A width of 500 needs a stride of at least 2000. The stride is signed, so a bottom-up target
    // with a negative one is refused too.
    if (it.cellStride != 4 || it.bitCount != 32 || it.scanStride < qsizetype(it.width) * 4) {
        std::snprintf(err->message, sizeof err->message, "JPEG target is not 32 bits per pixel");
        return false;
    }
    return true;
}

bool decodeCore(const JOCTET *data, unsigned long size, int denom, bool wantProfile, DecodeState *state,
                ErrorManager *err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.output_message = outputMessage;
    err->message[0] = 0;
    // Entered a second time, with a non-zero result, when errorExit jumps. Destroying the
    // decompressor releases all the memory libjpeg holds for it.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    // ICC profiles travel in APP2 markers, which libjpeg drops unless told to keep them before the
    // header is read.
    if (wantProfile)
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // Checked on the declared size before the decoder allocates its buffers:
    // even a scaled decode of a huge progressive picture keeps all its
    // coefficients in memory.
    if (exceedsPixelLimit(cinfo.image_width, cinfo.image_height, state->maxPixels)) {
        state->tooLarge = true;
        state->refusedWidth = cinfo.image_width;
        state->refusedHeight = cinfo.image_height;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    state->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (wantProfile && !state->cmyk)
        jpeg_read_icc_profile(&cinfo, &state->icc, &state->iccLength);
    // libjpeg turns YCCK into CMYK itself; the four bytes land in the pixel
    // and are converted in place afterwards.
    cinfo.out_color_space = state->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // The scale has to be set before decompression starts, as that step computes the output size.
    // Sizes round up: 4000 x 3001 at 1/8 becomes 500 x 376.
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denom);
    jpeg_start_decompress(&cinfo);
    JpegMapIterator it;
    it.width = int(cinfo.output_width);
    it.height = int(cinfo.output_height);
    if (!requestTarget(*state->onCreateMap, it, err)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    uchar *bits = it.scanLine;
    const qsizetype stride = it.scanStride;
    JSAMPROW rows[16];
    // jpeg_read_scanlines may deliver fewer rows than asked for, so each round starts again from
    // output_scanline instead of adding count.
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Rounds down to a supported step: 5 becomes 4, 100 becomes 8, and zero or a negative value
// becomes 1.
int normalisedDenominator(int denom)
{
    if (denom >= 8)
        return 8;
    if (denom >= 4)
        return 4;
    if (denom >= 2)
        return 2;
    return 1;
}

} // namespace

EPictureTooLarge::EPictureTooLarge(qint64 width, qint64 height, qint64 limit)
    : Exception(QStringLiteral("Picture too large: %1 x %2 pixels (the limit is %3 pixels)")
                    .arg(width)
                    .arg(height)
                    .arg(limit))
{
}

bool isJpegData(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

JpegDecodeFacts DecodeJpegMapped(const QByteArray &bytes, int scaleDenom, bool readProfile,
                                 const JpegMapEvent &OnCreateMap)
{
    DecodeState state;
    state.onCreateMap = &OnCreateMap;
    state.maxPixels = MaxPicturePixels();
    ErrorManager err;
    const bool ok = decodeCore(reinterpret_cast<const JOCTET *>(bytes.constData()), (unsigned long)bytes.size(),
                               normalisedDenominator(scaleDenom), readProfile, &state, &err);
    JpegDecodeFacts facts;
    facts.cmyk = state.cmyk;
    // The profile is copied and the C buffer freed before either throw below, so a failed decode
    // does not leak it.
    if (state.icc) {
        facts.iccProfile = QByteArray(reinterpret_cast<const char *>(state.icc), int(state.iccLength));
        std::free(state.icc);
    }
    // Tested first because a refusal for size leaves err.message empty.
    if (!ok && state.tooLarge)
        throw EPictureTooLarge(state.refusedWidth, state.refusedHeight, state.maxPixels);
    if (!ok)
        throw Exception(QString::fromLocal8Bit(err.message));
    return facts;
}

void ApplyJpegProfile(QImage &image, const QByteArray &profile)
{
    if (profile.isEmpty())
        return;
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    if (!wantsSrgbConversion(space))
        return;
    // This only labels the pixels with their colour space; the next call changes their values.
    image.setColorSpace(space);
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // Brings back the format that decodeJpeg promises, should the conversion have left another
    // one.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeJpeg(const QByteArray &bytes, int scaleDenom, bool applyProfile)
{
    QImage image;
    // The image is created only when the decoder knows the scaled size. If it cannot be allocated,
    // scanLine stays null, which requestTarget reports as out of memory.
    const JpegDecodeFacts facts = DecodeJpegMapped(bytes, scaleDenom, applyProfile, [&image](JpegMapIterator &it) {
        image = QImage(it.width, it.height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return;
        it.scanLine = image.bits();
        it.scanStride = image.bytesPerLine();
        it.cellStride = 4;
        it.bitCount = 32;
    });
    // Until this conversion the pixels of a CMYK picture hold ink values, not colours.
    if (facts.cmyk)
        InvertCmykToBgr(image);
    else
        ApplyJpegProfile(image, facts.iccProfile);
    return image;
}
