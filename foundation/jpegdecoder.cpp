#include "jpegdecoder.h"

#include "exceptions.h"
#include "imagecolour.h"

#include <QColorSpace>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) are not fatal: a damaged photo
// still shows what could be decoded.
void outputMessage(j_common_ptr) {}

struct DecodeState
{
    QImage *image = nullptr;
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    bool cmyk = false;
};

// Kept out of the function that calls setjmp, so that no object with a
// destructor lives in a frame that longjmp crosses.
bool allocateTarget(QImage *image, JDIMENSION width, JDIMENSION height)
{
    *image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    return !image->isNull();
}

bool decodeCore(const JOCTET *data, unsigned long size, int denom, bool wantProfile, DecodeState *state,
                ErrorManager *err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.output_message = outputMessage;
    err->message[0] = 0;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    if (wantProfile)
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    state->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (wantProfile && !state->cmyk)
        jpeg_read_icc_profile(&cinfo, &state->icc, &state->iccLength);
    // libjpeg turns YCCK into CMYK itself; the four bytes land in the pixel
    // and are converted in place afterwards.
    cinfo.out_color_space = state->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denom);
    jpeg_start_decompress(&cinfo);
    if (!allocateTarget(state->image, cinfo.output_width, cinfo.output_height)) {
        std::snprintf(err->message, sizeof err->message, "Out of memory for %ux%u pixels", cinfo.output_width,
                      cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    uchar *bits = state->image->bits();
    const qsizetype stride = state->image->bytesPerLine();
    JSAMPROW rows[16];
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

bool IsJpegData(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

QImage DecodeJpeg(const QByteArray &bytes, int scaleDenom, bool applyProfile)
{
    QImage image;
    DecodeState state;
    state.image = &image;
    ErrorManager err;
    const bool ok = decodeCore(reinterpret_cast<const JOCTET *>(bytes.constData()), (unsigned long)bytes.size(),
                               normalisedDenominator(scaleDenom), applyProfile, &state, &err);
    QByteArray profile;
    if (state.icc) {
        profile = QByteArray(reinterpret_cast<const char *>(state.icc), int(state.iccLength));
        std::free(state.icc);
    }
    if (!ok)
        throw Exception(QString::fromLocal8Bit(err.message));
    if (state.cmyk) {
        InvertCmykToBgr(image);
        return image;
    }
    if (!profile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(profile);
        if (WantsSrgbConversion(space)) {
            image.setColorSpace(space);
            image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
            if (image.format() != QImage::Format_ARGB32_Premultiplied)
                image.convertTo(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return image;
}
