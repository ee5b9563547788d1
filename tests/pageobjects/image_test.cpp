// The image object: creation, colour fills, pictures from files, streams,
// the thumbnail cache and the resource callback, the crop with its fixed
// aspect, panning, the drag picture, the resolution warning and emptying.
#include "pagetest.h"

#include "hookguards.h"
#include "uappdata.h"
#include "udtpeffect.h"
#include "picturefixtures.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

// An image whose picture size and origin a test sets directly.
class ProbeImage : public TDtpImage
{
public:
    using TDtpImage::TDtpImage;
    // Writes the picture's size, file origin and resource origin straight into the object, with no
    // load. A null bm leaves FBitmap as it was, so a test can claim 4000 x 3000 pixels without
    // allocating them.
    void setPicture(int w, int h, TFileOrigin o, TResOrigin ro, const QImage &bm = QImage())
    {
        fbitmapwidth = w;
        fbitmapheight = h;
        forigin = o;
        getxmlData()->FImaInfo->origin = ro;
        if (!bm.isNull())
            FBitmap = bm;
    }
};

QImage opaque(int w, int h, QRgb c = 0xFF3366CCu)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(c);
    return bm;
}

// The class-wide callbacks and the drag hook are put back after each test.
struct ImageClassGuard
{
    // The callbacks set by the tests capture test locals by reference, so they must not stay
    // registered for a later test. A destructor also covers a test that leaves early on a failed
    // ASSERT.
    ~ImageClassGuard()
    {
        TDtpImage::Set_OnResLoadError({});
        setTransferDragHook({});
    }
};

class ImageObject : public PageTest
{
protected:
    ImageObject()
    {
        session.s->currentproj->filename = session.env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session.s->GetDirImas();
        QDir().mkpath(dirImas);
        // ClearPerKind relies on this value: an emptied photo slot is expected at opacity 0.4,
        // that is 40 out of 100.
        session.prod.VoidImaTransp = 40;
    }

    // The folder must end in a slash, because the name is simply appended to it. A failed save is
    // reported as a test failure, but the path is still returned.
    QString writePicture(const QString &folder, const QString &name, const QImage &bm, const char *format)
    {
        QDir().mkpath(folder);
        const QString path = folder + name;
        EXPECT_TRUE(bm.save(path, format)) << path.toStdString();
        return path;
    }

    // Attaches a ProbeImage to the page by hand instead of going through addShape with a class
    // name. The model's data field has to point back at the object, and nothing here deletes the
    // object after AttachShape.
    ProbeImage *probe(float w = 100, float h = 100)
    {
        auto *s = new ProbeImage(page->GetLayout(), page);
        s->xmldata()->data = s;
        page->AttachShape(s, true);
        s->setdocbounds(10, 10, w, h, 0, false);
        return s;
    }

    // Declaration order matters: the session exists before newPage runs for the page member, and
    // the constructor body, which names the project file, runs after all of these. On the way out
    // classGuard clears the callbacks before the session is destroyed.
    ProductSession session;
    ImageClassGuard classGuard;
    QString dirImas;
    TDtpPage *page = newPage(426, 296);
};

} // namespace

// A new image has no file origin, a 1 x 1 picture and the shared colour bitmap. What it shows as
// its source depends on the kind: a photo slot shows the empty-slot picture, a background plain
// white.
TEST_F(ImageObject, Creation)
{
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 100);
    EXPECT_EQ(image->origin(), fo_none);
    EXPECT_TRUE(image->colorBitmapIsShared());
    EXPECT_EQ(image->colorBitmap().size(), QSize(300, 300));
    EXPECT_EQ(image->GetBitmap().size(), QSize(1, 1));
    EXPECT_EQ(image->GetBitmapSource().size(), QSize(100, 100)); // the empty-slot picture
    EXPECT_EQ(image->bitmapwidth(), 1);
    EXPECT_FALSE(image->CropFixedAspectRatio());
    auto *bg = addShape<TDtpImage>(page, "TDtpBackGround", 0, 0, 100, 100);
    EXPECT_EQ(bg->GetBitmapSource().pixel(5, 5), 0xFFFFFFFFu); // white fill
}

// Setcolor turns a photo slot into a colour slot: the file name goes, the origin becomes ro_color
// and the object gets a colour bitmap of its own. Certain whites use the shared bitmap instead,
// and that depends on how the colour is stored in fcolor, not just on how it looks.
TEST_F(ImageObject, ColourFillBitmaps)
{
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 100);
    int pre = 0, change = 0;
    image->OnPreChange = [&](TDtpShape *) {
        ++pre;
        return QString();
    };
    image->OnChange = [&](TDtpShape *) { ++change; };
    image->setFilename("photo.jpg");

    image->Setcolor(0xFF3060A0u);
    EXPECT_EQ(std::pair(pre, change), std::pair(1, 1));
    EXPECT_FALSE(image->colorBitmapIsShared());
    EXPECT_EQ(image->colorBitmap().pixel(10, 10), 0xFF3060A0u);
    EXPECT_TRUE(image->filename().isEmpty());
    EXPECT_EQ(image->imainfo()->origin, ro_color);
    // Equal cache keys mean both QImages share the same pixel data, so the source is the colour
    // bitmap itself and not a redrawn copy.
    EXPECT_EQ(image->GetBitmapSource().cacheKey(), image->colorBitmap().cacheKey());

    // The rows run in order on one image, so each starts from the state the row before left. The
    // last two write fcolor directly and call GenColor, because Setcolor takes a 32-bit colour and
    // stores it sign-extended.
    const struct
    {
        const char *what;
        std::function<void()> act;
        bool shared;
        QRgb pixel;
    } rows[] = {
        {"alpha 0 fills opaquely", [&] { image->Setcolor(0x00FF0000u); }, false, 0xFFFF0000u},
        {"signed white is an own bitmap", [&] { image->Setcolor(0xFFFFFFFFu); }, false, 0xFFFFFFFFu},
        {"unsigned white shares",
         [&] {
             // Alpha is 0 here, yet the value counts as white and shares the bitmap, just as
             // 0xFFFFFFFF does in the next row.
             image->getxmlData()->fcolor = 0xFFFFFF;
             image->GenColor();
         },
         true, 0xFFFFFFFFu},
        {"unsigned white with alpha shares",
         [&] {
             image->getxmlData()->fcolor = 0xFFFFFFFFLL;
             image->GenColor();
         },
         true, 0xFFFFFFFFu},
    };
    for (const auto &r : rows) {
        r.act();
        EXPECT_EQ(image->colorBitmapIsShared(), r.shared) << r.what;
        EXPECT_EQ(image->colorBitmap().pixel(150, 150), r.pixel) << r.what;
    }
    image->Setcolor(0x80FF0000u);
    EXPECT_EQ(image->color(), 0x80FF0000u);
    // fcolor holds 64 bits, and a colour whose top bit is set is stored as a negative number:
    // 0x80FF0000 becomes -2130771968. Opaque white set this way is -1, which differs from the
    // unsigned 0xFFFFFFFF that shares the bitmap. color() still returns the original 32 bits.
    EXPECT_EQ(image->getxmlData()->fcolor, qint64(qint32(0x80FF0000u)));
}

// Giving a photo slot a gradient drops the photo: file name and file origin are cleared and the
// origin becomes ro_color. Direction 0 runs from the first colour at the left to the second at the
// right, direction 1 from top to bottom.
TEST_F(ImageObject, GradientOnAPhotoSlot)
{
    auto *image = probe();
    image->setPicture(400, 300, fo_locallow, ro_user, opaque(40, 30));
    image->setFilename("photo.jpg");
    image->setcolor_noevents_call(0xFFFF0000u);
    image->setcolor2_noevents_call(0xFF0000FFu);
    image->Setcolordir(0);
    EXPECT_TRUE(image->filename().isEmpty());
    EXPECT_EQ(image->origin(), fo_none);
    EXPECT_EQ(image->imainfo()->origin, ro_color);
    const QImage g = image->colorBitmap();
    // The samples lie 5 pixels in from the ends of the 300 pixel wide bitmap, where a linear blend
    // has lost about 2% of the end colour. The limit of 200 therefore leaves ample room for
    // rounding.
    EXPECT_GT(qRed(g.pixel(5, 150)), 200);
    EXPECT_GT(qBlue(g.pixel(295, 150)), 200);
    EXPECT_EQ(g.pixel(5, 10), g.pixel(5, 290)); // left to right only
    image->Setcolordir(1);
    EXPECT_EQ(image->colorBitmap().pixel(10, 5), image->colorBitmap().pixel(290, 5));
}

// Slot and picture are both square, so the crop's own width to height ratio is its deviation. A
// height of 0.96 gives 1.042 and counts as different, 0.98 gives 1.020 and does not: the tolerance
// lies between the two.
TEST_F(ImageObject, CropAspectAndFixedAspect)
{
    auto *image = probe(100, 100);
    image->setPicture(1000, 1000, fo_locallow, ro_user, opaque(1000, 1000));
    image->setAutocrop(false);
    image->setCrop(cropOf(0, 0, 1, 0.96f));
    EXPECT_TRUE(image->CropAspectDiffers());
    image->setCrop(cropOf(0, 0, 1, 0.98f));
    EXPECT_FALSE(image->CropAspectDiffers());
    // A crop without height has no ratio to compare and must be reported as different.
    image->setCrop(cropOf(0, 0, 1, 0));
    EXPECT_TRUE(image->CropAspectDiffers());

    image->setCrop(cropOf(0, 0, 1, 0.5f, 0, true, true));
    // Of the two ways to make a 1 x 0.5 crop square, the height grows to 1 and the width is not
    // cut to 0.5. The flip and flop settings survive the correction.
    image->FixCropAspect(true);
    EXPECT_FLOAT_EQ(image->crop().w, 1);
    EXPECT_FLOAT_EQ(image->crop().h, 1);
    EXPECT_TRUE(image->crop().flip);
    EXPECT_TRUE(image->crop().flop);
}

// Outside a drag a crop change announces itself before and after. While a shape is pressed the
// same setter stays silent, and so does setting autocrop to the value it already has.
TEST_F(ImageObject, CropSetterEventsOnlyOutsideADrag)
{
    auto *image = probe();
    QStringList events;
    image->OnPreChange = [&](TDtpShape *) {
        events << "pre";
        return QString();
    };
    image->OnChange = [&](TDtpShape *) { events << "change"; };
    image->setCrop(cropOf(0, 0, 1, 1));
    EXPECT_EQ(events, QStringList({"pre", "change"}));
    events.clear();
    qint64 now = 1000;
    // Replaces the monotonic clock with a variable the test moves, so the crop set below falls
    // exactly 5 ticks after the press whatever the speed of the machine.
    MonotonicHookGuard clock([&] { return now; });
    SetShapeMouseDown(DownInfo(), true);
    now += 5;
    image->setCrop(cropOf(0, 0, 0.5f, 0.5f));
    // The pressed state is set through a free function and not on the image, so it has to be ended
    // explicitly. It also makes the autocrop check below run outside the drag, where silence can
    // only come from the unchanged value.
    SetShapeMouseDown(DownInfo(), false);
    EXPECT_TRUE(events.isEmpty());
    image->setAutocrop(image->autocrop());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ImageObject, PanFollowsThePointer)
{
    // 200 view pixels at 60 dpi.
    auto *image = probe(200 * 25.4f / 60, 50);
    image->setAutocrop(false);
    ASSERT_EQ(image->getScreenPix().x(), 200);
    int told = 0;
    image->OnMouseEncuadra = [&](TObject *) { ++told; };
    // With a crop width of 0.5 the left edge can lie between 0 and 0.5, and the two expected
    // values are the ends of that range. Moving the pointer left raises x, moving it right lowers
    // it. The crop is reset to 0.1 on each pass so that both directions start from the same place.
    for (const auto &[dx, expected] : {std::pair(-100.0f, 0.5f), std::pair(100.0f, 0.0f)}) {
        image->setCrop(cropOf(0.1f, 0, 0.5f, 1));
        image->Encuadra(dx, 0);
        EXPECT_FLOAT_EQ(image->crop().x, expected) << dx;
    }
    EXPECT_EQ(told, 2);
}

TEST_F(ImageObject, DragThumbnailAndTransfer)
{
    // The longer side is brought down to 200 and the other follows in proportion, rounded: 333 x
    // 1000 gives 66.6, hence 67. Pictures that already fit, such as 150 x 100, are not enlarged.
    const struct
    {
        QSize in, out;
    } sizes[] = {{{4000, 3000}, {200, 150}}, {{1000, 4000}, {50, 200}}, {{333, 1000}, {67, 200}},
                 {{200, 200}, {200, 200}},   {{150, 100}, {150, 100}}};
    for (const auto &s : sizes)
        EXPECT_EQ(TDtpImage::MakeDragThumbnail(opaque(s.in.width(), s.in.height())).size(), s.out) << s.in.width();
    // 0.9 of 255 is 229.5, which comes out as 229.
    EXPECT_EQ(qAlpha(TDtpImage::MakeDragThumbnail(opaque(10, 10)).pixel(5, 5)), 229); // opacity 0.9

    auto *image = probe();
    image->setPicture(400, 300, fo_locallow, ro_user, opaque(400, 300));
    QSize dragged;
    setTransferDragHook([&](TDtpImage *source, const QImage &thumb) {
        EXPECT_EQ(source, image);
        dragged = thumb.size();
    });
    image->BeginTransfer();
    // BeginTransfer only queues the drag, so the hook is not called until the event loop has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(dragged, QSize(200, 150));
}

// The drag starts from the event loop, after the press handler returned; an
// image that goes first takes its drag with it.
TEST_F(ImageObject, DefaultTransferDragWaitsForTheEventLoop)
{
    int drags = 0;
    setTransferDragHook([&](TDtpImage *, const QImage &) { ++drags; });
    auto *image = probe();
    image->setPicture(400, 300, fo_locallow, ro_user, opaque(400, 300));
    image->BeginTransfer();
    EXPECT_EQ(drags, 0); // no drag loop runs inside the press handler
    QCoreApplication::processEvents();
    EXPECT_EQ(drags, 1);

    image->BeginTransfer();
    // The removal has to fall between the request and the next round of events, while the drag is
    // still pending.
    page->RemoveShape(image);
    QCoreApplication::processEvents();
    EXPECT_EQ(drags, 1); // the queued drag went with the image
}

// The picture's size times the crop's share is compared with the pixels the slot needs. In the
// first row 4000 x 0.2 gives 800 of the 1000 needed and warns. In the second 4000 x 0.25 gives
// exactly 1000, which is enough.
TEST_F(ImageObject, ResolutionWarning)
{
    session.s->genconfig->data->uploadsize = 3000;
    session.s->genconfig->data->uploadsize2 = 30;
    auto *image = probe(100, 50); // needs 1000 x 500 pixels
    image->setAutocrop(false);
    const struct
    {
        int w, h, angle;
        float cw, ch;
        TFileOrigin o;
        TResOrigin ro;
        bool warns;
    } rows[] = {
        {4000, 3000, 0, 0.2f, 0.2f, fo_locallow, ro_user, true},
        {4000, 3000, 0, 0.25f, 0.2f, fo_locallow, ro_user, false},
        {3000, 4000, 90, 0.25f, 0.2f, fo_locallow, ro_user, false},
        {10, 10, 0, 1, 1, fo_locallow, ro_template, false},
        {10, 10, 0, 1, 1, fo_none, ro_color, false},
    };
    for (const auto &r : rows) {
        image->setPicture(r.w, r.h, r.o, r.ro);
        image->setCrop(cropOf(0, 0, r.cw, r.ch, r.angle));
        EXPECT_EQ(image->HasWarning(), r.warns) << r.w << "x" << r.h << " " << r.cw;
    }
    image->setPicture(10, 10, fo_locallow, ro_user);
    // An uploadsize2 of 0 switches the warning off, even for a 10 x 10 user photo in a slot that
    // needed 1000 x 500 a moment ago.
    session.s->genconfig->data->uploadsize2 = 0;
    EXPECT_FALSE(image->HasWarning());
}

TEST_F(ImageObject, LoadImageFromFileFallbackNameAndFailureKeepsObject)
{
    writePicture(dirImas, "a.JPG", opaque(640, 480), "JPG");
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 75);
    Timainfo user;
    user.origin = ro_user;
    // Only a.JPG exists on disk. The load finds it under the other spelling of the extension,
    // while the model keeps the name that was asked for.
    image->LoadImageFromFile(dirImas + "a.JPEG", false, false, {}, QString(), false, &user, true, false);
    EXPECT_EQ(image->filename(), "a.JPEG");
    EXPECT_EQ(image->bitmapwidth(), 640);
    EXPECT_EQ(image->origin(), fo_locallow);
    EXPECT_FALSE(image->GetBitmap().isNull());
    // The summary is read only from a user JPEG present under its own name.
    float lat, lon;
    QString make, model;
    EXPECT_FALSE(image->getexifinfo(lat, lon, make, model));
    EXPECT_EQ(make, "");
    image->LoadImageFromFile(dirImas + "a.JPG", false, false, {}, QString(), false, &user, true, false);
    EXPECT_FALSE(image->getexifinfo(lat, lon, make, model));
    // A JPEG written by QImage carries no camera data, so the call still returns false. The "?"
    // and the -1000 show that this time the file was looked at, unlike above, where make stayed
    // empty.
    EXPECT_EQ(make, "?");
    EXPECT_EQ(lat, -1000);

    Timainfo catalogue;
    catalogue.origin = ro_colec;
    const QImage before = image->GetBitmap();
    // A failed load must leave the object untouched, so neither the new name nor the catalogue
    // origin may be stored before the picture has been read. The unchanged cache key shows that
    // the old pixels were kept and not loaded again.
    EXPECT_FALSE(errorOf([&] {
                     image->LoadImageFromFile(dirImas + "missing.jpg", false, false, {}, QString(), true, &catalogue,
                                              true, false);
                 }).isEmpty());
    EXPECT_EQ(image->filename(), "a.JPG");
    EXPECT_EQ(image->imainfo()->origin, ro_user);
    EXPECT_EQ(image->bitmapwidth(), 640);
    EXPECT_EQ(image->GetBitmap().cacheKey(), before.cacheKey());
}

// A missing ".PNG" is present as its ".JNG" twin, else as its ".MNG" one;
// the model keeps the name it was given.
TEST_F(ImageObject, LoadImageFromFilePngFallsBackToJngThenMng)
{
    writePicture(dirImas, "a.PNG", opaque(60, 40, 0xFFFF0000u), "PNG");
    testsupport::writeFile(dirImas + "b.JNG", fixtures::jng(fixtures::solid(50, 30, qRgb(0, 255, 0)), false));
    testsupport::writeFile(dirImas + "c.MNG", fixtures::mng({fixtures::solid(30, 20, qRgb(0, 0, 255))}));
    // Both twins present: the JNG one wins.
    testsupport::writeFile(dirImas + "d.JNG", fixtures::jng(fixtures::solid(44, 22, qRgb(0, 255, 0)), false));
    // Size and colour both differ from the JNG twin, so a wrong choice would show in the reported
    // width as well as in the pixel.
    testsupport::writeFile(dirImas + "d.MNG", fixtures::mng({fixtures::solid(10, 10, qRgb(0, 0, 255))}));
    const struct
    {
        const char *name;
        int w, h;
        QRgb colour;
    } rows[] = {{"a.PNG", 60, 40, 0xFFFF0000u},
                {"b.PNG", 50, 30, 0xFF00FF00u},
                {"c.PNG", 30, 20, 0xFF0000FFu},
                {"d.PNG", 44, 22, 0xFF00FF00u}};
    Timainfo user;
    user.origin = ro_user;
    for (bool thumb : {false, true})
        for (const auto &r : rows) {
            auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 75);
            image->LoadImageFromFile(dirImas + r.name, false, false, {}, QString(), thumb, &user, true, false);
            const std::string what = std::string(r.name) + (thumb ? " thumb" : " working");
            EXPECT_EQ(image->filename(), r.name) << what;
            // The reported size is that of the file in both modes. Only the origin tells a
            // thumbnail from a working picture.
            EXPECT_EQ(QSize(image->bitmapwidth(), image->bitmapheight()), QSize(r.w, r.h)) << what;
            EXPECT_EQ(image->origin(), thumb ? fo_localmini : fo_locallow) << what;
            const QImage &bm = image->GetBitmap();
            ASSERT_FALSE(bm.isNull()) << what;
            // JPEG inside the JNG: near the colour, not exact.
            const QRgb got = bm.pixel(bm.width() / 2, bm.height() / 2);
            EXPECT_LE(std::abs(qRed(got) - qRed(r.colour)) + std::abs(qGreen(got) - qGreen(r.colour)) +
                          std::abs(qBlue(got) - qBlue(r.colour)),
                      12)
                << what;
        }
    // No twin at all: the load fails and names the picture.
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 75);
    // A fresh image is used so that the empty name below proves the failed load stored nothing.
    EXPECT_FALSE(errorOf([&] {
                     image->LoadImageFromFile(dirImas + "e.PNG", false, false, {}, QString(), false, &user, true, false);
                 }).isEmpty());
    EXPECT_TRUE(image->filename().isEmpty());
}

// The stream starts with one extra byte before the picture data, here "?", and the loader must get
// past it. Undecodable data raises an error and leaves the 1 x 1 picture. On success the name
// comes from the argument and the origin from the Timainfo.
TEST_F(ImageObject, LoadImageFromStream)
{
    auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 75);
    QBuffer empty;
    empty.setData("?not a picture");
    empty.open(QIODevice::ReadOnly);
    Timainfo info;
    info.origin = ro_template;
    EXPECT_EQ(errorOf([&] { image->LoadImageFromStream(&empty, "x.png", false, false, {}, QString(), &info); }),
              "Error Message");
    EXPECT_EQ(image->bitmapwidth(), 1);

    QByteArray bytes("?");
    QBuffer encoder(&bytes);
    // Append writes the PNG after the "?" already in the array. With WriteOnly alone writing would
    // start at position 0 and overwrite it.
    encoder.open(QIODevice::Append);
    opaque(300, 200).save(&encoder, "PNG");
    QBuffer st(&bytes);
    st.open(QIODevice::ReadOnly);
    image->setOrigin(fo_locallow);
    image->LoadImageFromStream(&st, "t.png", false, false, {}, QString(), &info);
    EXPECT_EQ(image->filename(), "t.png");
    EXPECT_EQ(image->bitmapwidth(), 300);
    EXPECT_EQ(image->imainfo()->origin, ro_template);
}

// Clearing a photo slot resets its picture, name, crop angle and fixed aspect, and makes it a pale
// template slot. Clearing a background restores the shared white and leaves its fixed aspect
// setting alone.
TEST_F(ImageObject, ClearPerKind)
{
    auto *image = probe();
    image->Getcontrol();
    image->setPicture(400, 300, fo_locallow, ro_user, opaque(400, 300));
    image->setFilename("p.jpg");
    image->setCropFixedAspectRatio(true);
    image->setCrop(cropOf(0, 0, 1, 1, 90));
    image->clear();
    EXPECT_EQ(image->origin(), fo_none);
    EXPECT_TRUE(image->filename().isEmpty());
    EXPECT_EQ(image->imainfo()->origin, ro_template);
    EXPECT_FALSE(image->CropFixedAspectRatio());
    EXPECT_EQ(image->crop().angle, 0);
    EXPECT_NEAR(image->opacity(), 0.4, 1e-6);

    auto *bg = page->backgroundL();
    bg->Setcolor(0xFF00FF00u);
    bg->setCropFixedAspectRatio(true);
    bg->clear();
    EXPECT_TRUE(bg->colorBitmapIsShared());
    EXPECT_TRUE(bg->CropFixedAspectRatio());
    // The white is stored in its unsigned form, which shares the colour bitmap. The sign-extended
    // -1 that Setcolor stores would give the background a bitmap of its own.
    EXPECT_EQ(bg->getxmlData()->fcolor, 0xFFFFFFFFLL);
}

// The effects keep a fixed order by class, whatever the order of adding: the shadow-like sequence
// sepia, TOmbraEffect, TFiletEffect ends with TOmbraEffect last, and TTranspEffect, added at the
// end, moves into second place.
TEST_F(ImageObject, EffectOrderAndRerender)
{
    auto *image = probe();
    image->setPicture(400, 300, fo_locallow, ro_user, opaque(400, 300, 0xFF2040C0u));
    image->setFilename("p.jpg");
    image->AddDtpEffect<TToSepiaEffect>();
    image->AddDtpEffect<TOmbraEffect>();
    image->AddDtpEffect<TFiletEffect>();
    auto names = [&] {
        QStringList L;
        for (TDtpEffect *e : image->effects())
            L << e->ClassName();
        return L;
    };
    EXPECT_EQ(names(), QStringList({"TToSepiaEffect", "TFiletEffect", "TOmbraEffect"}));
    image->AddDtpEffect<TTranspEffect>();
    EXPECT_EQ(names(), QStringList({"TToSepiaEffect", "TTranspEffect", "TFiletEffect", "TOmbraEffect"}));
    // Rendered with the effects: sepia makes red the largest channel.
    const QImage out = image->PaintBoxBm();
    const QRgb c = out.pixel(out.width() / 2, out.height() / 2);
    // The source colour 0x2040C0 has red 32 and blue 192, so red can exceed blue only if the
    // effect was applied.
    EXPECT_GT(qRed(c), qBlue(c));
    TDtpEffect *existing = image->FindDtpEffect<TToSepiaEffect>();
    // An image holds one effect per class here: adding a class again returns the existing object,
    // so its settings are not lost.
    EXPECT_EQ(image->AddDtpEffect<TToSepiaEffect>(), existing);
    image->RemoveDtpEffect(effectClass<TToSepiaEffect>());
    EXPECT_EQ(image->FindDtpEffect<TToSepiaEffect>(), nullptr);
}

// ------------------------------------------------------------------ pictures from the model

class ImageBinding : public ImageObject
{
protected:
    // A model of a photo frame naming name, bound as a page binds it.
    TDtpImage *bind(const QString &name, TResOrigin ro, bool lowres, const QString &overridedir = QString())
    {
        // Name and origin go straight into the model, and Initfromxmldata then finds the picture
        // from them. An empty overridedir means the usual folders.
        auto *image = addShape<TDtpImage>(page, "TDtpImage", 0, 0, 100, 75);
        image->getxmlData()->ffilename = name;
        image->getxmlData()->FImaInfo->origin = ro;
        image->Initfromxmldata(nullptr, lowres, true, overridedir);
        return image;
    }

    // The fake resource callback: a PNG picture, and a count of calls.
    WebResNeededGuard fetch{[this](const QString &filename, const QString &size, QIODevice *st, const Timainfo *,
                                   const std::type_info &, bool, bool, QString &mimetype) {
        calls << ExtractFileName(filename) + ":" + size;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        // The two sizes differ so that the width an image reports tells which download it
        // received.
        opaque(size == "MINI" ? 64 : 320, size == "MINI" ? 48 : 240).save(&b, "PNG");
        st->write(b.data());
        mimetype = mime;
    }};
    QStringList calls;
    QString mime = "image/png";
    QString miniCache() const { return session.env.appDir() + "TMP/MINI/"; }
};

TEST_F(ImageBinding, LocalFileThumbOrWorkingPicture)
{
    writePicture(dirImas, "p.png", opaque(800, 600), "PNG");
    TDtpImage *low = bind("p.png", ro_user, true);
    EXPECT_EQ(low->origin(), fo_localmini);
    // The stored bitmap is a thumbnail of at most 256 pixels a side, yet bitmapwidth still gives
    // the 800 of the file.
    EXPECT_LE(std::max(low->GetBitmap().width(), low->GetBitmap().height()), 256);
    EXPECT_EQ(low->bitmapwidth(), 800);
    EXPECT_TRUE(low->crop().enabled);
    TDtpImage *high = bind("p.png", ro_user, false);
    EXPECT_EQ(high->origin(), fo_locallow);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ImageBinding, TemplateThumbnailCachedOnceUserPhotoNever)
{
    TDtpImage *first = bind("t.png", ro_template, true);
    EXPECT_EQ(first->origin(), fo_webmini);
    EXPECT_EQ(first->bitmapwidth(), 64);
    EXPECT_TRUE(QFile::exists(miniCache() + "t.png"));
    bind("t.png", ro_template, true);
    EXPECT_EQ(calls, QStringList({"t.png:MINI"})); // the second comes from the cache
    // The cached thumbnail does not serve a request for the working picture, so a second download,
    // of size LOW, takes place.
    TDtpImage *low = bind("t.png", ro_template, false);
    EXPECT_EQ(low->origin(), fo_locallow);
    EXPECT_EQ(calls.last(), "t.png:LOW");

    bind("mine.png", ro_user, true);
    EXPECT_EQ(calls.last(), "mine.png:MINI");
    EXPECT_FALSE(QFile::exists(miniCache() + "mine.png"));
}

// With an override folder the LOW picture is fetched even though a thumbnail was asked for, and
// the file is kept in that folder. The test does not create the folder itself.
TEST_F(ImageBinding, OverrideFolderKeepsTheDownload)
{
    const QString over = session.env.home.path() + "/TEMPLATES/T1/";
    TDtpImage *image = bind("t.png", ro_template, true, over);
    EXPECT_EQ(image->origin(), fo_locallow);
    EXPECT_EQ(calls, QStringList({"t.png:LOW"}));
    EXPECT_TRUE(QFile::exists(over + "t.png"));
}

TEST_F(ImageBinding, FailedPictureShowsBlackOnceAndKeepsTheName)
{
    // Removes the callback that the fetch member installed, so the picture can come from nowhere
    // and the load must fail.
    TSession::clearOnWebResNeeded();
    int told = 0;
    TDtpImage::Set_OnResLoadError([&](TObject *) { ++told; });
    TDtpImage *image = bind("gone.png", ro_template, true);
    EXPECT_EQ(image->filename(), "gone.png");
    EXPECT_EQ(image->GetBitmap().size(), QSize(100, 100));
    EXPECT_EQ(image->GetBitmap().pixel(50, 50), 0xFF000000u);
    EXPECT_TRUE(image->crop().enabled);
    EXPECT_EQ(told, 1);
    image->DoMustRepaint();
    EXPECT_EQ(told, 1);
}

// Parent steps, absolute paths and backslash separators are refused before the callback is asked.
// The image stays without a picture, but the name remains in the model as it was given.
TEST_F(ImageBinding, NamesLeadingOutOfTheFolderAreRefused)
{
    for (const QString &name : {QStringLiteral("../evil.png"), QStringLiteral("/etc/evil.png"),
                                QStringLiteral("..\\evil.png")}) {
        TDtpImage *image = bind(name, ro_template, true);
        EXPECT_EQ(image->origin(), fo_none) << name.toStdString();
        EXPECT_EQ(image->filename(), name);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ImageBinding, LoadResultsAndFailures)
{
    writePicture(dirImas, "p.png", opaque(800, 600), "PNG");
    TDtpImage *image = bind("p.png", ro_user, true);
    int told = 0;
    TDtpImage::Set_OnResLoadError([&](TObject *) { ++told; });
    TLocalImage failed(dirImas + "p.png", {}, nullptr, false);
    // The file exists and is readable, so the failure comes solely from this flag. OnImageLoaded
    // is called directly, as if a load had just ended.
    failed.setError(true);
    image->OnImageLoaded(&failed);
    EXPECT_EQ(image->origin(), fo_locallow);
    EXPECT_EQ(image->GetBitmap().pixel(10, 10), 0xFF000000u);
    EXPECT_TRUE(image->mustrepaint().enabled);
    EXPECT_EQ(told, 1);
    // The failure was announced when the result arrived. The pending repaint is then used up
    // without announcing it a second time.
    image->DoMustRepaint();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(image->mustrepaint().enabled);

    // A synchronous high-resolution switch reads the working picture at once.
    image->lowres();
    EXPECT_EQ(image->origin(), fo_localmini);
    image->highres(true);
    EXPECT_EQ(image->origin(), fo_locallow);
    EXPECT_GT(image->GetBitmap().width(), 256);
}

// The fast crop draws what a fast QImage::scaled of the source rectangle
// gives, inside a transparent one-pixel border.
TEST(FastCrop, MatchesFastScaledOfTheRectangle)
{
    // For example, the second row's crop starts at 30, 40 and measures 150 x 100 pixels. With a
    // fraction of a pixel the expected rectangle, computed here with qRound, might not be the one
    // the crop reads.
    QImage src(300, 200, QImage::Format_ARGB32_Premultiplied); // every crop below falls on whole pixels
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF, 255));
    const struct
    {
        float x, y, w, h;
        int outw, outh;
    } rows[] = {{0, 0, 1, 1, 602, 406}, {0.1f, 0.2f, 0.5f, 0.5f, 480, 270}, {0, 0, 1, 1, 97, 65}, {0.25f, 0, 0.5f, 1, 1000, 1000}};
    for (const auto &r : rows) {
        TValues v;
        QImage out;
        TCrop().Apply(cropOf(r.x, r.y, r.w, r.h), src, out, r.outw, r.outh, nullptr, false, true, false, false, 60, v);
        const int sw = qRound(src.width() * r.w), sh = qRound(src.height() * r.h);
        const int sx = qRound(src.width() * r.x), sy = qRound(src.height() * r.y);
        // The expected size is taken from the output, not from the row, because outw and outh are
        // limits within which the aspect ratio is kept.
        const QImage expected = src.copy(sx, sy, sw, sh).scaled(out.width() - 2, out.height() - 2, Qt::IgnoreAspectRatio,
                                                               Qt::FastTransformation);
        const QImage inner = out.copy(1, 1, out.width() - 2, out.height() - 2);
        EXPECT_EQ(inner, expected) << r.outw;
        EXPECT_EQ(out.pixel(0, 0), 0u);
        EXPECT_EQ(out.pixel(out.width() - 1, out.height() / 2), 0u);
    }
}

namespace {

// A picture whose every pixel tells where it came from.
QImage coordinatePicture(int w, int h)
{
    // Column and row are packed into 12 bits each under an opaque alpha: x = 5, y = 3 gives
    // 0xFF003005. Pixels stay distinct up to 4096 a side, so a source position that is off by one
    // changes the result.
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(bm.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | (quint32(y & 0xFFF) << 12) | quint32(x & 0xFFF);
    }
    return bm;
}

// The crop's output is a transparent one-pixel border around exactly what
// QImage::scaled makes of the source rectangle.
::testing::AssertionResult isBorderedScaledOf(const QImage &out, const QImage &rect, Qt::TransformationMode mode)
{
    // The output must be larger than 2 pixels in both directions, or no interior is left to
    // compare. Callers have to make sure of that.
    const int dw = out.width() - 2, dh = out.height() - 2;
    const QImage expected = rect.scaled(dw, dh, Qt::IgnoreAspectRatio, mode);
    if (out.copy(1, 1, dw, dh) != expected)
        return ::testing::AssertionFailure() << "interior differs";
    for (int x = 0; x < out.width(); ++x)
        if (out.pixel(x, 0) != 0 || out.pixel(x, out.height() - 1) != 0)
            return ::testing::AssertionFailure() << "border row at " << x;
    for (int y = 0; y < out.height(); ++y)
        if (out.pixel(0, y) != 0 || out.pixel(out.width() - 1, y) != 0)
            return ::testing::AssertionFailure() << "border column at " << y;
    return ::testing::AssertionSuccess();
}

} // namespace

// Every pairing of small source and output sizes (up, down, one side only,
// strong shrinks), whole pictures stretched and crop rectangles read in
// place from a wider picture, gives the fast QImage::scaled pixels.
TEST(FastCrop, EverySizeMatchesFastScaled)
{
    TValues v;
    int checked = 0;
    for (int sw = 2; sw <= 41; sw += 3) {
        for (int dw = 1; dw <= 100; dw += 3) {
            // The heights are scattered by remainders so that they do not follow the widths: sw =
            // 2 and dw = 1 give sh = 17 and dh = 6. They stay within 2 to 38 and 1 to 83, never
            // zero.
            const int sh = 2 + (sw * 7 + dw) % 37;
            const int dh = 1 + (dw * 3 + sw) % 83;
            const QImage whole = coordinatePicture(sw, sh);
            QImage out;
            TCrop().Apply(cropOf(0, 0, 1, 1), whole, out, dw + 2, dh + 2, nullptr, true, true, false, false, 60, v);
            ASSERT_EQ(out.size(), QSize(dw + 2, dh + 2));
            ASSERT_TRUE(isBorderedScaledOf(out, whole, Qt::FastTransformation)) << sw << "x" << sh << " -> " << dw << "x" << dh;

            // The same rectangle as the middle of a picture four times as wide.
            const QImage wide = coordinatePicture(sw * 4, sh);
            out = QImage();
            // This call keeps the aspect ratio, so the height limit is set just above the
            // proportional height and the width decides the scale. A quarter of a picture 4 x sw
            // wide starts exactly at column sw.
            TCrop().Apply(cropOf(0.25f, 0, 0.25f, 1), wide, out, dw + 2, float(dw + 2) * sh / sw + 1, nullptr, false, true,
                          false, false, 60, v);
            // A flat rectangle in a narrow output can leave nothing between the borders: 41 x 31
            // into a width of 3 is only about 2 pixels high.
            if (out.width() > 2 && out.height() > 2) {
                ASSERT_TRUE(isBorderedScaledOf(out, wide.copy(sw, 0, sw, sh), Qt::FastTransformation))
                    << sw << "x" << sh << " in a wide picture -> " << out.width() << "x" << out.height();
            }
            ++checked;
        }
    }
    // The loops make 14 x 34 = 476 passes. The check fails if a change to their bounds quietly
    // drops most of them.
    EXPECT_GT(checked, 400);

    // The sizes of a photo's working copy in a full-HD frame.
    const QImage working = coordinatePicture(1208, 805);
    QImage out;
    TCrop().Apply(cropOf(0, 0, 1, 1), working, out, 1920, 1080, nullptr, false, true, false, false, 60, v);
    EXPECT_TRUE(isBorderedScaledOf(out, working, Qt::FastTransformation));
}

// The output bitmap is rendered again on every change: a previous picture of
// the same size leaves nothing behind, and a copy of it held elsewhere stays
// as it was.
TEST(FastCrop, RenderingAgainOverwritesTheOutputOnly)
{
    const QImage src = coordinatePicture(300, 200);
    TValues v;
    for (const bool fast : {true, false}) {
        const auto mode = fast ? Qt::FastTransformation : Qt::SmoothTransformation;
        // 483 x 322 is exactly what a 3:2 picture fills within 483 x 400, so the bitmap already
        // has the final size. The fill colour would show wherever the crop left a pixel unwritten,
        // border included.
        QImage out(483, 322, QImage::Format_ARGB32_Premultiplied);
        out.fill(0xFF123456u);
        TCrop().Apply(cropOf(0, 0, 1, 1), src, out, 483, 400, nullptr, false, fast, false, false, 60, v);
        ASSERT_EQ(out.size(), QSize(483, 322));
        EXPECT_TRUE(isBorderedScaledOf(out, src, mode)) << fast;

        // This copy shares its pixels with out until one of them is written to. The second Apply
        // must detach before drawing, or the held picture would change too.
        const QImage held = out;
        // Different content at the same 300 x 200 size, so the second output has the size of the
        // first and old pixels could show through.
        const QImage other = coordinatePicture(200, 300).mirrored(true, false).scaled(300, 200);
        TCrop().Apply(cropOf(0, 0, 1, 1), other, out, 483, 400, nullptr, false, fast, false, false, 60, v);
        EXPECT_TRUE(isBorderedScaledOf(out, other, mode)) << fast;
        EXPECT_TRUE(isBorderedScaledOf(held, src, mode)) << fast;
    }
}
