// Drags onto images: the payload records, which drags each kind takes, the
// photo, exchange and clipart previews, leaving (everything restored, the
// undo list unchanged) and dropping (one undo step, or none when given up).
#include "pagetest.h"
#include "templatedroppage.h"

#include "imagecompare.h"
#include "udiskutils.h"
#include "udragaction.h"
#include "udtpeffect.h"
#include "ulocalresource.h"
#include "uwebtemplate.h"

#include <QDir>
#include <QFile>
#include <QGraphicsSceneDragDropEvent>
#include <QPainter>

namespace {

// fill writes the raw pixel value into a premultiplied image, so a translucent colour must be
// given already multiplied by its alpha. The opaque colours and the half-transparent black
// 0x80000000 used here fulfil that.
QImage solidImage(int w, int h, QRgb c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(c);
    return bm;
}

// A gallery thumbnail as the source of a drag. A payload that is not the user's gives its picture
// the origin ro_colec, and fcolec reaches the picture's info, as the clipart test shows. The
// caller keeps the payload alive through the drag, since the drag data carries its address.
std::unique_ptr<DragPayload> thumbOf(DragPayloadKind kind, const QString &file, bool user = true, int angle = 0)
{
    auto t = std::make_unique<DragPayload>(kind);
    t->ffilename = file;
    t->isuserowner = user;
    t->fcolec = "COL1";
    t->fid = "THUMB1";
    t->fangle = angle;
    return t;
}

// Everything of an image that a leave must put back.
struct ImageState
{
    QString filename;
    // Qt's key of the bitmap's content. Equal keys mean that the old bitmap itself came back and
    // not one that was drawn again to look the same.
    qint64 bitmapKey;
    float x, y, w, h;
    qint32 angle;
    TResOrigin ro;
    QString imaid;
    TFileOrigin origin;
    double opacity;
    int bw, bh;
    // Compares every field exactly, the floats too: a leave must put saved values back, as
    // recomputed ones could differ in the last digit.
    bool operator==(const ImageState &) const = default;
};

// Lets the test framework print both states in words when a comparison fails.
std::ostream &operator<<(std::ostream &o, const ImageState &s)
{
    return o << s.filename.toStdString() << " key " << s.bitmapKey << " crop " << s.x << "," << s.y << "," << s.w
             << "," << s.h << "," << s.angle << " ro " << s.ro << " " << s.imaid.toStdString() << " origin "
             << s.origin << " opacity " << s.opacity << " size " << s.bw << "x" << s.bh;
}

// Copies the values out, so a state taken before a preview is not touched by what the preview
// does. The values are listed in the order of the fields of ImageState, and a new field must be
// added in both places.
ImageState stateOf(const TDtpImage *i)
{
    const Tbasecrop &c = i->crop();
    return {i->filename(), i->GetBitmap().cacheKey(), c.x, c.y, c.w, c.h, c.angle, i->imainfo()->origin,
            i->imainfo()->id, i->origin(), i->opacity(), i->bitmapwidth(), i->bitmapheight()};
}

class ImageDrops : public PageTest
{
protected:
    ImageDrops()
    {
        // The project gets a file name inside the test's own home first, and then its picture
        // folder is asked for and made.
        session.s->currentproj->filename = session.env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session.s->GetDirImas();
        QDir().mkpath(dirImas);
        QDir().mkpath(gallery());
        session.prod.VoidImaTransp = 40;
        doc->setCurrentpage(page);
    }
    ~ImageDrops() override
    {
        // Both hooks are shared by the whole process and may hold lambdas that refer to locals of
        // the finished test, so they are emptied before the next test starts.
        TDtpImage::Set_OnCannotLoadDraggedImage({});
        setDiskFreeBytesHook({});
    }

    QString gallery() const { return session.env.home.path() + "/GALLERY/"; }
    // Writes a one-colour picture into the gallery folder and returns its full path. A name that
    // begins with "@" makes the companion mask of the frame of the same name.
    QString galleryPhoto(const QString &name, int w, int h, QRgb c)
    {
        const QString path = gallery() + name;
        EXPECT_TRUE(solidImage(w, h, c).save(path, "PNG"));
        return path;
    }

    // A photo frame showing a project photo of w x h.
    TDtpImage *photoFrame(const QString &name, int w, int h, QRgb c, float x = 10, float y = 10)
    {
        // The frame is 100 x 75 mm, a ratio of 4:3; the expected crops and preview sizes below are
        // worked out from it.
        auto *image = addShape<TDtpImage>(page, "TDtpImage", x, y, 100, 75);
        image->Getcontrol();
        Timainfo user;
        user.origin = ro_user;
        EXPECT_TRUE(solidImage(w, h, c).save(gallery() + name, "PNG"));
        image->LoadImageFromFile(gallery() + name, true, false, {}, QString(), false, &user, true, false);
        settle();
        return image;
    }
    // A frame without a picture. The class name decides which drags it takes, so the table of
    // kinds passes it in.
    TDtpImage *emptyFrame(const QString &classe = "TDtpImage", float x = 150, float y = 10)
    {
        auto *image = addShape<TDtpImage>(page, classe, x, y, 100, 75);
        image->Getcontrol();
        settle();
        return image;
    }

    // Placing an object leaves its change open for the mouse to close; the
    // tests start from a page with no open change and no undo step.
    void settle()
    {
        page->resetchangecounter();
        doc->ClearUndos();
    }

    // The drag data lives for this one call, unlike in a real drag where one object serves from
    // start to end. What a preview needs later must therefore be kept in the target's dragInfo.
    // The point is in pixels of the control.
    static void enter(TDtpImage *target, TObject *source, QPointF at = {20, 20})
    {
        TDragSourceMime data(source);
        target->ControlDragEnter(target, &data, at);
    }
    static Qt::DropAction over(TDtpImage *target, TObject *source, QPointF at = {20, 20})
    {
        TDragSourceMime data(source);
        // Starts from an action that is neither of the two expected answers, so the result shows
        // what the target wrote: copy or ignore.
        Qt::DropAction op = Qt::MoveAction;
        target->ControlDragOver(target, &data, at, op);
        return op;
    }
    static void drop(TDtpImage *target, TObject *source, QPointF at = {20, 20})
    {
        TDragSourceMime data(source);
        target->ControlDragDrop(target, &data, at);
    }

    // Members are built in this order, before the constructor body, and destroyed in reverse: the
    // session is there before the first page is made and outlives the fixture's own pointers to
    // it.
    ProductSession session;
    QString dirImas;
    TDtpPage *page = newPage(426, 296);
};

} // namespace

TEST(DragPayloads, EachKindOwnsExactlyItsInfo)
{
    const struct
    {
        TDragActionType kind;
        int which; // index of the info that must be set
    } rows[] = {{dat_template, 0}, {dat_image, 1}, {dat_imageexchange, 2},
                {dat_clipart, 3},  {dat_mask, 4},  {dat_frame, 5}};
    for (const auto &r : rows) {
        TDragAction a(r.kind);
        // The order of this array is what the column "which" counts in.
        const bool set[] = {bool(a.FDragtemplateData), bool(a.FdragImageData),  bool(a.FdragImageExchangeData),
                            bool(a.FdragClipArtData),  bool(a.FdragMaskData),    bool(a.FdragFrameData)};
        // Checks all six infos for each of the six kinds, so a kind that also created a
        // neighbour's info would fail.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(set[i], i == r.which) << r.kind << " info " << i;
    }
    TDragAction t(dat_template);
    // A new template info already holds a document with its root element and a 1 x 1 bitmap, so
    // neither has to be tested for null before use.
    EXPECT_EQ(t.FDragtemplateData->Doc->documentElement().name(), QString("xml"));
    EXPECT_EQ(t.FDragtemplateData->Bm.size(), QSize(1, 1));
    EXPECT_EQ(t.FDragtemplateData->sobren, 0);
    TDragAction i(dat_image);
    const Tbasecrop &c = *i.FdragImageData->crop;
    // The crop starts as the whole picture: from 0,0 with size 1,1, not turned, not flipped,
    // enabled.
    EXPECT_EQ(std::tuple(c.x, c.y, c.w, c.h, c.angle, c.flip, c.enabled), std::tuple(0.f, 0.f, 1.f, 1.f, 0, false, true));
    EXPECT_EQ(i.FdragImageData->bm.size(), QSize(1, 1));
    // A photo drag also keeps records for the two backgrounds of the page, the left one with a
    // crop of its own.
    EXPECT_TRUE(i.FdragImageData->BCKL && i.FdragImageData->BCKR && i.FdragImageData->BCKL->crop);
    TDragAction m(dat_mask);
    // Null here means that the image had no such effect before the preview, and so nothing has to
    // be put back on leaving.
    EXPECT_FALSE(m.FdragMaskData->oldmask || m.FdragMaskData->oldframe || m.FdragMaskData->oldfilet);
    EXPECT_FALSE(m.FdragMaskData->mustgotohighres);
}

TEST_F(ImageDrops, PayloadsNeverFreeWhatThePageOwns)
{
    TDtpImage *a = photoFrame("a.png", 40, 30, 0xFFFF0000u);
    TDtpImage *b = emptyFrame();
    {
        // The three payloads refer to objects of the page and die at the end of this block. The
        // checks after it read both images again, which would fail if a payload had deleted them.
        TDragAction t(dat_template);
        t.FDragtemplateData->L << a << b;
        TDragAction x(dat_imageexchange);
        x.FdragImageExchangeData->s = a;
        TDragAction c(dat_clipart);
        c.FdragClipArtData->clip = b;
    }
    EXPECT_EQ(page->ShapeCount(), 2);
    EXPECT_EQ(a->bitmapwidth(), 40);
    EXPECT_EQ(b->DocWidth(), 100);
}

TEST(DragSourceData, CarriesTheObjectInProcessOnly)
{
    DragPayload thumb(DragPayloadKind::photo);
    TDragSourceMime data(&thumb);
    EXPECT_TRUE(data.hasFormat(TDragSourceMime::mimeType()));
    EXPECT_EQ(TDragSourceMime::sourceOf(&data), &thumb);
    QMimeData foreign;
    // Data with the right format name but not built as TDragSourceMime, as a drag from another
    // process would be. An address from elsewhere means nothing here, so no object comes back.
    foreign.setData(TDragSourceMime::mimeType(), "1");
    EXPECT_EQ(TDragSourceMime::sourceOf(&foreign), nullptr);
    EXPECT_EQ(TDragSourceMime::sourceOf(nullptr), nullptr);
}

// A gallery payload counts only while the thumbnails' registry holds it; the
// registry is asked by the pointer taken when the drag began. Other sources
// (an image of the page) are not asked about.
TEST(DragSourceData, AGalleryPayloadCountsWhileTheRegistryHoldsIt)
{
    DragPayload thumb(DragPayloadKind::photo);
    TObject pageImage;
    const DragPayload *held = &thumb;
    // The hook is shared by the process; the earlier one is kept and set again at the end.
    const DragPayloadLiveHook previous = dragPayloadLiveHook();
    // Captures "held" by reference, so setting it to null below plays a thumbnail that has gone.
    // The payload itself stays alive, which leaves the registry's answer as the sole cause of the
    // null.
    setDragPayloadLiveHook([&](const DragPayload *p) { return p == held; });
    const TDragSourceMime photo(&thumb), other(&pageImage);
    EXPECT_EQ(TDragSourceMime::sourceOf(&photo), &thumb);
    held = nullptr;
    EXPECT_EQ(TDragSourceMime::sourceOf(&photo), nullptr);
    // The registry holds nothing at this point, and the page image is still answered.
    EXPECT_EQ(TDragSourceMime::sourceOf(&other), &pageImage);
    setDragPayloadLiveHook(previous);
}

TEST_F(ImageDrops, WhichKindTakesWhichDrag)
{
    const QString file = galleryPhoto("g.png", 40, 30, 0xFF00FF00u);
    auto photo = thumbOf(DragPayloadKind::photo, file);
    auto bck = thumbOf(DragPayloadKind::background, file);
    auto clip = thumbOf(DragPayloadKind::clipart, file);
    auto mask = thumbOf(DragPayloadKind::mask, file);
    auto frame = thumbOf(DragPayloadKind::frame, file);
    DragPayload tpl(DragPayloadKind::templatePage);
    TObject stranger;
    TDtpImage *other = photoFrame("o.png", 40, 30, 0xFF0000FFu, 300, 150);
    // Refused kinds take no payload, so an over answers None.
    const struct
    {
        const char *classe;
        TObject *source;
        bool taken;
    } rows[] = {
        {"TDtpImage", photo.get(), true},       {"TDtpImage", bck.get(), true},
        {"TDtpImage", clip.get(), true},        {"TDtpImage", other, true},
        {"TDtpImage", &stranger, false},        {"TDtpImage", &tpl, false},
        {"TDtpClipArt", photo.get(), false},    {"TDtpClipArt", other, false},
        {"TDtpClipArt", clip.get(), true},      {"TDtpBackGround", photo.get(), true},
        {"TDtpBackGround", mask.get(), false},  {"TDtpBackGround", frame.get(), false},
        {"TDtpVector", mask.get(), false},      {"TDtpClipArt", frame.get(), false},
    };
    // Each row gets a new target that is removed at the end, so no row sees what an earlier one
    // left behind.
    for (const auto &r : rows) {
        TDtpImage *target = emptyFrame(r.classe);
        const int undos = doc->UndosCount();
            // r refers to an element of the array, so the distance from its start is the row
            // number for the failure text.
            const std::string what = std::string(r.classe) + " row " + std::to_string(&r - rows);
        enter(target, r.source);
        EXPECT_EQ(target->dragInfo() != nullptr, r.taken) << what;
        EXPECT_EQ(over(target, r.source), r.taken ? Qt::CopyAction : Qt::IgnoreAction) << what;
        // Leave is sent after a refused drag as well, and must then do nothing: no undo step, no
        // open change, and the undo switch on.
        target->ControlDragLeave(target);
        EXPECT_EQ(target->dragInfo(), nullptr);
        EXPECT_EQ(doc->UndosCount(), undos) << r.classe;
        EXPECT_TRUE(doc->UndosEnabled()) << r.classe;
        EXPECT_EQ(page->changing(), 0) << r.classe;
        page->RemoveShape(target);
    }
}

TEST_F(ImageDrops, AcceptanceRules)
{
    const QString file = galleryPhoto("g.png", 40, 30, 0xFF00FF00u);
    auto photo = thumbOf(DragPayloadKind::photo, file);
    auto clip = thumbOf(DragPayloadKind::clipart, file);
    auto mask = thumbOf(DragPayloadKind::mask, file);
    DragPayload tpl(DragPayloadKind::templatePage);
    TDtpImage *target = emptyFrame();
    TDtpImage *source = photoFrame("s.png", 40, 30, 0xFF0000FFu, 300, 150);
    // page editable, object editable, frames allowed, hit test
    const struct
    {
        bool page, object, frames, hit;
        bool photo, clip, mask, tpl, exchange;
    } rows[] = {
        {true, true, true, true, true, true, true, true, true},
        {false, true, true, true, false, false, false, false, false},
        {true, false, true, true, false, true, false, true, false},
        {true, true, false, true, true, true, false, true, true},
        {true, true, true, false, false, false, false, false, false},
    };
    // Switching the object's editing off refuses the photo, the mask and the exchange, which would
    // alter the object itself. It still takes a clipart or a template, which go onto the page. A
    // page that is not editable refuses these too, and so does an object with hit test off.
    for (const auto &r : rows) {
        page->xmldata()->modificable = r.page;
        target->xmldata()->editable = r.object;
        // The stored flag is the negative one: it is set when frames may not be changed, hence the
        // inversion.
        target->getxmlData()->fnomodifframes = !r.frames;
        target->setHittest(r.hit);
        EXPECT_EQ(target->AcceptsDrag(photo.get(), false), r.photo);
        EXPECT_EQ(target->AcceptsDrag(clip.get(), false), r.clip);
        EXPECT_EQ(target->AcceptsDrag(mask.get(), false), r.mask);
        EXPECT_EQ(target->AcceptsDrag(&tpl, false), r.tpl);
        EXPECT_EQ(target->AcceptsDrag(source, false), r.exchange);
    }
    // Over a page covered by a JPEG texture every thumbnail is refused.
    page->xmldata()->modificable = true;
    // The last row left the hit test off; everything is switched on again so that the texture is
    // the one thing that can refuse.
    target->xmldata()->editable = true;
    target->setHittest(true);
    const QString jpg = session.env.home.path() + "/texture.jpg";
    ASSERT_TRUE(solidImage(4, 4, 0xFF808080u).save(jpg, "JPG"));
    // The texture belongs to the class and not to one page, so it is removed at the end or it
    // would reach the tests that follow.
    TDtpPage::SetBodyTexture(jpg);
    EXPECT_FALSE(target->AcceptsDrag(photo.get(), true));
    EXPECT_FALSE(target->AcceptsDrag(&tpl, true));
    // With the second argument false the same photo is taken although the texture is still set:
    // the refusal needs both.
    EXPECT_TRUE(target->AcceptsDrag(photo.get(), false));
    TDtpPage::SetBodyTexture(QString());
}

TEST_F(ImageDrops, PhotoPreviewLeaveRestoresEverything)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    // A crop that differs from the default in every value, so a leave that merely reset the crop
    // would be noticed.
    image->setCrop(cropOf(0.1f, 0.1f, 0.5f, 0.5f));
    TDtpImage *slot = emptyFrame();
    slot->setAutocrop(true);
    const QString file = galleryPhoto("new.png", 300, 300, 0xFF00FF00u);
    auto thumb = thumbOf(DragPayloadKind::photo, file);
    const int undos = doc->UndosCount();
    // The same checks run on a frame with a picture and on an empty one, where the leave has to
    // bring back the missing picture as well.
    for (TDtpImage *target : {image, slot}) {
        const ImageState before = stateOf(target);
        enter(target, thumb.get());
        ASSERT_NE(target->dragInfo(), nullptr);
        EXPECT_EQ(target->dragInfo()->tipus, dat_image);
        // Undo recording is off while a preview is shown, so the changes made for the preview add
        // no steps.
        EXPECT_FALSE(doc->UndosEnabled());
        EXPECT_EQ(target->origin(), fo_localmini);
        EXPECT_EQ(target->opacity(), 1.0);
        // This is the width of the dragged file, whereas the bitmap checked next has the size of
        // the frame: at 60 dpi, 100 x 75 mm gives 236 x 177 pixels.
        EXPECT_EQ(target->bitmapwidth(), 300);
        // The preview is the page size at the document's resolution.
        EXPECT_EQ(target->GetBitmap().size(), QSize(qRound(100 / 25.4 * doc->DocDpi()), qRound(75 / 25.4 * doc->DocDpi())));
        target->ControlDragLeave(target);
        EXPECT_EQ(stateOf(target), before);
        EXPECT_TRUE(doc->UndosEnabled());
        EXPECT_EQ(target->dragInfo(), nullptr);
    }
    EXPECT_EQ(doc->UndosCount(), undos);
    EXPECT_EQ(page->changing(), 0);
}

// The undo step's thumbnail keeps scaled copies of unchanged pictures; a
// photo that changes, or a thumbnail at another scale, must never show a
// stale copy.
TEST_F(ImageDrops, ThumbnailsShowEachPhotoAsItIsNow)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    // Takes the colour at the middle of the photo from a page thumbnail. The middle is mapped from
    // the control to the page layout, and then divided by d, the factor by which the thumbnail is
    // smaller than the page.
    const auto centre = [&](float d) {
        const QImage thumb = page->getthumb(d);
        TBaseFMXDtp *c = image->Getcontrol();
        const QPointF at = c->mapToItem(page->GetLayout(), QPointF(c->Width() / 2, c->Height() / 2));
        return thumb.pixel(((at - page->GetLayout()->rect().topLeft()) / d).toPoint());
    };
    EXPECT_EQ(centre(3), 0xFFFF0000u);
    // Asked twice on purpose: the second thumbnail may use the copy kept from the first.
    EXPECT_EQ(centre(3), 0xFFFF0000u);
    Timainfo user;
    user.origin = ro_user;
    // The new picture has the same size as the old one, so a kept copy that was matched by size
    // alone would still show red.
    ASSERT_TRUE(solidImage(400, 300, 0xFF0000FFu).save(gallery() + "b.png", "PNG"));
    image->LoadImageFromFile(gallery() + "b.png", true, false, {}, QString(), false, &user, true, false);
    EXPECT_EQ(centre(3), 0xFF0000FFu);
    // Another scale in between, then the first one again: neither may bring back the copy of the
    // old photo.
    EXPECT_EQ(centre(2.5f), 0xFF0000FFu);
    EXPECT_EQ(centre(3), 0xFF0000FFu);
}

TEST_F(ImageDrops, PhotoDropOnAnEmptySlot)
{
    TDtpImage *slot = emptyFrame();
    slot->setAutocrop(true);
    // Two effects with different fates: the drop removes the sepia tone, which belonged to the old
    // look of the picture, and keeps the border.
    slot->AddDtpEffect(effectClass<TToSepiaEffect>());
    slot->AddDtpEffect(effectClass<TFiletEffect>());
    const QString file = galleryPhoto("new.png", 400, 200, 0xFF00FF00u);
    auto thumb = thumbOf(DragPayloadKind::photo, file);
    int selected = 0;
    slot->OnSelected = [&](TDtpShape *) { ++selected; };
    const int undos = doc->UndosCount();
    // Cleared so that the check after the drop shows that the drop itself marks the document as
    // modified.
    doc->setModified(false);
    enter(slot, thumb.get());
    ASSERT_EQ(over(slot, thumb.get()), Qt::CopyAction);
    drop(slot, thumb.get());
    EXPECT_EQ(slot->dragInfo(), nullptr);
    EXPECT_FALSE(slot->filename().isEmpty());
    EXPECT_EQ(slot->bitmapwidth(), 400);
    EXPECT_EQ(slot->imainfo()->origin, ro_user);
    EXPECT_EQ(slot->opacity(), 1.0);
    // Filled and centred: a 2:1 picture in a 4:3 frame.
    EXPECT_NEAR(slot->crop().w, 0.6667f, 1e-3);
    // The frame's ratio 4:3 divided by the picture's 2:1 gives a width of 0.6667. The rest is
    // split evenly, (1 - 0.6667) / 2 = 0.1667 on each side, and the full height is used.
    EXPECT_NEAR(slot->crop().x, 0.1667f, 1e-3);
    EXPECT_EQ(slot->crop().h, 1);
    EXPECT_EQ(slot->FindDtpEffect<TToSepiaEffect>(), nullptr);
    EXPECT_NE(slot->FindDtpEffect<TFiletEffect>(), nullptr);
    // The payload counts its own use, once for the drop and not for the preview as well.
    EXPECT_EQ(thumb->used(), 1);
    EXPECT_EQ(selected, 1);
    // Enter, over and drop together make a single step, so one undo takes the photo away again.
    EXPECT_EQ(doc->UndosCount(), undos + 1);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(page->changing(), 0);
}

TEST_F(ImageDrops, GivenUpDropsLeaveTheTargetAndNoUndoStep)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    const ImageState before = stateOf(image);
    // Collects the flag of each report: false for a picture that could not be loaded, true when
    // the disk is full.
    std::vector<bool> told;
    TDtpImage::Set_OnCannotLoadDraggedImage([&](TObject *, bool full) { told.push_back(full); });

    // No change is confirmed: the undo step was dropped with the preview.
    int confirmed = 0;
    page->onPageChanged = [&](TObject *) { ++confirmed; };

    // The thumbnail's file vanished between the preview and the drop.
    const QString gone = galleryPhoto("gone.png", 300, 300, 0xFF00FF00u);
    auto thumb = thumbOf(DragPayloadKind::photo, gone);
    const int undos = doc->UndosCount();
    enter(image, thumb.get());
    // The preview was built while the file existed; the drop reads it again and finds nothing.
    QFile::remove(gone);
    drop(image, thumb.get());
    EXPECT_EQ(told, std::vector<bool>({false}));
    // A drop that is given up must end like a leave: the old picture, crop and origin are back,
    // and the page has no open change.
    EXPECT_EQ(stateOf(image), before);
    EXPECT_EQ(doc->UndosCount(), undos);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(page->changing(), 0);
    EXPECT_TRUE(doc->UndosEnabled());

    // A picture that cannot be taken into the project: the disk is full.
    const QString broken = gallery() + "broken.png";
    ASSERT_TRUE(solidImage(300, 300, 0xFF00FF00u).save(broken, "PNG"));
    auto bad = thumbOf(DragPayloadKind::photo, broken);
    enter(image, bad.get());
    ASSERT_NE(image->dragInfo(), nullptr);
    QFile::remove(broken);
    ASSERT_TRUE(QDir().mkpath(broken)); // a folder in its place cannot be read
    // Reports 1000 free bytes, far below the limit, so the failed copy is put down to a full disk.
    // The fixture's destructor takes the hook away.
    setDiskFreeBytesHook([](const QString &) { return qint64(1000); });
    drop(image, bad.get());
    EXPECT_EQ(told, std::vector<bool>({false, true})); // less than 100 MiB free
    EXPECT_EQ(stateOf(image), before);
    EXPECT_EQ(doc->UndosCount(), undos);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(page->changing(), 0);
}

// A picture that cannot be decoded builds no preview: the target stays as
// it was, with no undo step and the undo switch back on.
TEST_F(ImageDrops, UndecodablePhotoBuildsNoPreview)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    const ImageState before = stateOf(image);
    QFile f(gallery() + "broken.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins with the two bytes that open a JPEG, followed by plain text, so the failure comes
    // from decoding and not from a missing or empty file.
    f.write("\xFF\xD8 not a picture at all");
    f.close();
    auto thumb = thumbOf(DragPayloadKind::photo, gallery() + "broken.jpg");
    enter(image, thumb.get());
    // Without a preview there is no dragInfo, and over then answers ignore, so a drop is not
    // offered.
    EXPECT_EQ(image->dragInfo(), nullptr);
    EXPECT_EQ(over(image, thumb.get()), Qt::IgnoreAction);
    EXPECT_EQ(stateOf(image), before);
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(page->changing(), 0);
}

TEST_F(ImageDrops, ExchangePreviewLeaveAndDrop)
{
    TDtpImage *a = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    TDtpImage *b = photoFrame("b.png", 300, 400, 0xFF0000FFu, 150, 10);
    // The quarter turn makes the two pictures' angles differ, so the drop below can show which
    // angle went where.
    b->setCrop(cropOf(0, 0, 1, 0.5f, 90));
    const ImageState beforeA = stateOf(a), beforeB = stateOf(b);
    int undos = doc->UndosCount();

    enter(a, b);
    ASSERT_NE(a->dragInfo(), nullptr);
    EXPECT_EQ(a->dragInfo()->tipus, dat_imageexchange);
    // The record points to the source image itself and not to a copy.
    EXPECT_EQ(a->dragInfo()->FdragImageExchangeData->s, b);
    EXPECT_EQ(over(a, b), Qt::CopyAction);
    a->ControlDragLeave(a);
    EXPECT_EQ(stateOf(a), beforeA);
    // The preview changes both images, so leaving the target has to restore the source too.
    EXPECT_EQ(stateOf(b), beforeB);
    EXPECT_EQ(doc->UndosCount(), undos);

    a->AddDtpEffect(effectClass<TBAWEffect>());
    // Read again because the effect was added after the first count; the drop is measured from
    // here.
    undos = doc->UndosCount();
    // Copies of the names, since the exchange changes both images.
    const QString FA = a->filename(), FB = b->filename();
    enter(a, b);
    drop(a, b);
    EXPECT_EQ(a->filename(), FB);
    EXPECT_EQ(b->filename(), FA);
    // b's 90 degrees travel with its picture to a, and a's 0 goes to b. The black and white effect
    // does not travel: it is removed from a.
    EXPECT_EQ(a->crop().angle, 90); // each keeps the angle of the picture it now shows
    EXPECT_EQ(b->crop().angle, 0);
    EXPECT_EQ(a->FindDtpEffect<TBAWEffect>(), nullptr);
    EXPECT_EQ(doc->UndosCount(), undos + 1);
    EXPECT_EQ(page->changing(), 0);
}

TEST_F(ImageDrops, ExchangeWithAnEmptySlotAndOntoItself)
{
    TDtpImage *a = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    TDtpImage *slot = emptyFrame();
    const QString FA = a->filename();
    // An exchange with an empty frame is a move: the photo goes to the slot and the source is left
    // without file name and origin.
    enter(slot, a);
    drop(slot, a);
    EXPECT_EQ(slot->filename(), FA);
    EXPECT_NE(slot->origin(), fo_none);
    EXPECT_TRUE(a->filename().isEmpty());
    EXPECT_EQ(a->origin(), fo_none);

    // Automatic cropping is off so that the crop set next stays as given; otherwise the drop could
    // fit the picture to the frame again.
    slot->setAutocrop(false);
    slot->setCrop(cropOf(0.2f, 0.1f, 0.5f, 0.5f));
    slot->AddDtpEffect(effectClass<TToSepiaEffect>());
    // Source and target are the same object. The picture and its crop must survive being swapped
    // with themselves, while the effect is removed as in other exchanges.
    enter(slot, slot);
    drop(slot, slot);
    EXPECT_EQ(slot->filename(), FA);
    EXPECT_FLOAT_EQ(slot->crop().x, 0.2f);
    EXPECT_FLOAT_EQ(slot->crop().w, 0.5f);
    EXPECT_EQ(slot->FindDtpEffect<TToSepiaEffect>(), nullptr);
    EXPECT_EQ(page->changing(), 0);
}

TEST_F(ImageDrops, ExchangeSwapsUploadSendersAndPutsThemBackOnFailure)
{
    TDtpImage *a = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    TDtpImage *b = photoFrame("b.png", 300, 400, 0xFF0000FFu, 150, 10);
    // Fresh upload jobs that report to each image.
    Timainfo user;
    user.origin = ro_user;
    // photoFrame loads with the third argument false. Here it is true, and each image then has a
    // job that can be found by the image's id.
    for (TDtpImage *i : {a, b})
        i->LoadImageFromFile(dirImas + i->filename(), true, true, {}, QString(), false, &user, true, false);
    const LocalResourcePtr jobA = session.s->FindResourceBySenderId(a->id());
    const LocalResourcePtr jobB = session.s->FindResourceBySenderId(b->id());
    ASSERT_TRUE(jobA && jobB);
    enter(a, b);
    drop(a, b);
    // The job of a's old picture now reports to b, because b shows that picture, and the other way
    // round. Otherwise the result would reach the wrong image.
    EXPECT_EQ(jobA->senderid(), b->id());
    EXPECT_EQ(jobB->senderid(), a->id());

    // The source's picture vanished: the exchange stops half-way.
    enter(a, b);
    // b shows a's first picture at this point, so this removes the file that a would have to take
    // over in the second exchange.
    QFile::remove(dirImas + b->filename());
    drop(a, b);
    // The same pairs as before the failed drop: had the senders stayed swapped, they would no
    // longer match the pictures shown.
    EXPECT_EQ(jobA->senderid(), b->id());
    EXPECT_EQ(jobB->senderid(), a->id());
    EXPECT_EQ(page->changing(), 0);
}

TEST_F(ImageDrops, ClipArtPreviewFollowsThePointerAndLeaves)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    const QString file = galleryPhoto("star.png", 300, 200, 0xFFFFFF00u);
    // Not the user's own, so the clipart gets the collection origin and the collection name
    // checked below.
    auto clip = thumbOf(DragPayloadKind::clipart, file, false);
    const int shapes = page->ShapeCount();
    const int undos = doc->UndosCount();
    enter(image, clip.get(), {100, 50});
    ASSERT_NE(image->dragInfo(), nullptr);
    ASSERT_EQ(image->dragInfo()->tipus, dat_clipart);
    auto *c = dynamic_cast<TDtpImage *>(image->dragInfo()->FdragClipArtData->clip);
    ASSERT_NE(c, nullptr);
    // The preview is a real object on the page and not just a drawing, which is why leaving has to
    // remove it again.
    EXPECT_EQ(page->ShapeCount(), shapes + 1);
    // AcceptanceRules shows that an object with hit test off refuses each kind of drag tried
    // there, so the preview under the pointer does not take the drag from the image below.
    EXPECT_FALSE(c->Hittest());
    EXPECT_EQ(c->imainfo()->origin, ro_colec);
    EXPECT_EQ(c->imainfo()->colec, "COL1");
    // Longer side at most 70 mm, the other whole millimetres, centred on the pointer.
    const float dpi = doc->DocDpi();
    // The pointer is given in pixels of the target, the page in millimetres. At 60 dpi, 100 pixels
    // are 42.33 mm, so with the image at 10 mm the middle of the clipart lies at 52.33 mm.
    const QPointF P(image->DocLeft() + 100 * 25.4 / dpi, image->DocTop() + 50 * 25.4 / dpi);
    // A 300 x 200 picture that is 70 mm wide would be 46.67 mm high; the check below wants the
    // height to come out as a whole number.
    EXPECT_LE(c->DocWidth(), 70);
    EXPECT_EQ(c->DocHeight(), std::round(c->DocHeight()));
    EXPECT_NEAR(c->DocLeft() + c->DocWidth() / 2, P.x(), 1e-3);
    EXPECT_NEAR(c->DocTop() + c->DocHeight() / 2, P.y(), 1e-3);
    EXPECT_EQ(over(image, clip.get(), {200, 80}), Qt::CopyAction);
    // The middle moves to 200 pixels from the image's edge, 84.67 mm at 60 dpi: over shifts the
    // existing preview and adds no second object.
    EXPECT_NEAR(c->DocLeft() + c->DocWidth() / 2, image->DocLeft() + 200 * 25.4 / dpi, 1e-3);
    image->ControlDragLeave(image);
    EXPECT_EQ(page->ShapeCount(), shapes);
    EXPECT_EQ(doc->UndosCount(), undos);
    EXPECT_TRUE(doc->UndosEnabled());

    enter(image, clip.get(), {100, 50});
    drop(image, clip.get(), {100, 50});
    EXPECT_EQ(page->ShapeCount(), shapes + 1);
    // The object added for the preview and the drop that keeps it make one step together.
    EXPECT_EQ(doc->UndosCount(), undos + 1);
    ASSERT_NE(page->CurrentShape(), nullptr);
    EXPECT_EQ(page->CurrentShape()->ClassName(), "TDtpClipArt");
    // Switched on again by the drop; with hit test off the placed clipart would go on refusing
    // drags.
    EXPECT_TRUE(page->CurrentShape()->Hittest());
}

// The control hands scene drags to its image.
TEST_F(ImageDrops, SceneDragEventsReachTheImage)
{
    TDtpImage *slot = emptyFrame();
    const QString file = galleryPhoto("new.png", 300, 300, 0xFF00FF00u);
    auto thumb = thumbOf(DragPayloadKind::photo, file);
    TBaseFMXDtp *control = slot->Getcontrol();
    // Qt hands drag events to an item only if it accepts drops, so this is the condition for all
    // that follows in a real scene.
    ASSERT_TRUE(control->acceptDrops());
    // Sends one event straight to the control, past the scene's search for the item under the
    // pointer, and answers whether it was accepted and with which action.
    auto send = [&](QEvent::Type type) {
        QGraphicsSceneDragDropEvent e(type);
        TDragSourceMime data(thumb.get());
        e.setMimeData(&data);
        e.setPos({10, 10});
        e.setPossibleActions(Qt::CopyAction);
        scene.sendEvent(control, &e);
        return std::pair(e.isAccepted(), e.dropAction());
    };
    EXPECT_TRUE(send(QEvent::GraphicsSceneDragEnter).first);
    EXPECT_NE(slot->dragInfo(), nullptr);
    EXPECT_EQ(send(QEvent::GraphicsSceneDragMove), std::pair(true, Qt::CopyAction));
    send(QEvent::GraphicsSceneDragLeave);
    EXPECT_EQ(slot->dragInfo(), nullptr);
    // After the leave the slot is empty again, so the file name found at the end comes from the
    // second enter and its drop.
    EXPECT_TRUE(slot->filename().isEmpty());
    send(QEvent::GraphicsSceneDragEnter);
    send(QEvent::GraphicsSceneDrop);
    EXPECT_FALSE(slot->filename().isEmpty());
    EXPECT_EQ(slot->bitmapwidth(), 300);
}

namespace {

// The image's effect models as stored.
QByteArray effectsXml(const TDtpImage *image)
{
    // Writes the models in their order under one root, so two texts are equal only if the kinds,
    // the order and the stored values of the effects are.
    XmlDocument d;
    XmlNode root = d.createDocumentElement("xml");
    for (const TDtpEffect *e : image->effects())
        e->xmldata()->savetonode(root);
    return d.toBytes();
}

} // namespace

TEST_F(ImageDrops, MaskPreviewReplacesFrameAndBorderUntilLeft)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    const QString frameFile = galleryPhoto("frame1.png", 200, 150, 0x80000000u);
    auto frameThumb = thumbOf(DragPayloadKind::frame, frameFile, false);
    enter(image, frameThumb.get());
    // The frame arrives by a real drop, so it carries the info of a dragged frame; the border is
    // added directly.
    drop(image, frameThumb.get());
    image->AddDtpEffect(effectClass<TFiletEffect>());
    settle();
    // Taken after settle, so the undo list is empty here and the counts below start from 0.
    const QByteArray before = effectsXml(image);
    ASSERT_NE(image->FindDtpEffect<TFrameEffect>(), nullptr);

    const QString maskFile = galleryPhoto("mask1.png", 200, 150, 0xFF000000u);
    auto mask = thumbOf(DragPayloadKind::mask, maskFile, false);
    enter(image, mask.get());
    ASSERT_NE(image->dragInfo(), nullptr);
    // Refers into the target's dragInfo, which the leave below ends; m is read before that and not
    // after.
    const TDragMaskInfo &m = *image->dragInfo()->FdragMaskData;
    EXPECT_FALSE(m.oldmask);
    // The frame and the border are held by the drag record while the mask is shown, which lets the
    // leave put the same two back.
    EXPECT_TRUE(m.oldframe && m.oldfilet);
    EXPECT_EQ(image->FindDtpEffect<TFrameEffect>(), nullptr);
    EXPECT_EQ(image->FindDtpEffect<TFiletEffect>(), nullptr);
    ASSERT_NE(image->FindDtpEffect<TMaskEffect>(), nullptr);
    EXPECT_EQ(image->FindDtpEffect<TMaskEffect>()->imainfo()->origin, ro_colec);
    EXPECT_EQ(image->FindDtpEffect<TMaskEffect>()->imainfo()->name, "mask1.png");
    EXPECT_EQ(over(image, mask.get()), Qt::CopyAction);
    image->ControlDragLeave(image);
    // The text holds both effects with their values and order, so a restored but changed border
    // would show up here.
    EXPECT_EQ(effectsXml(image).toStdString(), before.toStdString());
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(page->changing(), 0);

    // Dropped: one undo step; the mask stays, frame and border are gone.
    enter(image, mask.get());
    drop(image, mask.get());
    EXPECT_EQ(image->dragInfo(), nullptr);
    EXPECT_NE(image->FindDtpEffect<TMaskEffect>(), nullptr);
    EXPECT_EQ(image->FindDtpEffect<TFrameEffect>(), nullptr);
    // settle emptied the list, so the 1 is the mask's drop alone; the preview that was left added
    // nothing.
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(page->CurrentShape(), image);
}

TEST_F(ImageDrops, MaskOnAPlainImageSavesNothingElse)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    auto mask = thumbOf(DragPayloadKind::mask, galleryPhoto("mask1.png", 200, 150, 0xFF000000u), false);
    enter(image, mask.get());
    ASSERT_NE(image->dragInfo(), nullptr);
    const TDragMaskInfo &m = *image->dragInfo()->FdragMaskData;
    // Nothing was on the image, so nothing is kept, and the leave has only the mask to take off.
    EXPECT_FALSE(m.oldmask || m.oldframe || m.oldfilet);
    image->ControlDragLeave(image);
    EXPECT_TRUE(image->effects().isEmpty());
}

TEST_F(ImageDrops, FrameBringsItsCompanionMaskFromItsOwnFolder)
{
    TDtpImage *image = photoFrame("a.png", 400, 300, 0xFFFF0000u);
    const QString frameFile = galleryPhoto("frame2.png", 200, 150, 0x80000000u);
    // The companion lies beside its frame and has the same name with "@" in front.
    galleryPhoto("@frame2.png", 200, 150, 0xFF000000u);
    auto frame = thumbOf(DragPayloadKind::frame, frameFile, false);
    // A companion elsewhere is never looked for.
    QDir().mkpath(dirImas);
    galleryPhoto("frame3.png", 200, 150, 0x80000000u);
    // This frame's companion name exists in the project's picture folder, where it must not be
    // found.
    ASSERT_TRUE(solidImage(10, 10, 0xFF000000u).save(dirImas + "@frame3.png", "PNG"));
    auto lonely = thumbOf(DragPayloadKind::frame, gallery() + "frame3.png", false);

    enter(image, frame.get());
    ASSERT_NE(image->dragInfo(), nullptr);
    // The record keeps the companion mask next to the frame, so leaving can take both off, as the
    // empty list below shows.
    EXPECT_NE(image->dragInfo()->FdragFrameData->mask, nullptr);
    EXPECT_NE(image->FindDtpEffect<TMaskEffect>(), nullptr);
    EXPECT_NE(image->FindDtpEffect<TFrameEffect>(), nullptr);
    image->ControlDragLeave(image);
    EXPECT_TRUE(image->effects().isEmpty());

    enter(image, lonely.get());
    ASSERT_NE(image->dragInfo(), nullptr);
    // Null when no companion lies in the frame's own folder; the frame is then previewed and
    // dropped without a mask.
    EXPECT_EQ(image->dragInfo()->FdragFrameData->mask, nullptr);
    EXPECT_EQ(image->FindDtpEffect<TMaskEffect>(), nullptr);
    drop(image, lonely.get());
    EXPECT_NE(image->FindDtpEffect<TFrameEffect>(), nullptr);
    EXPECT_EQ(image->FindDtpEffect<TFrameEffect>()->imainfo()->name, "frame3.png");
}

namespace {

// A page of three photos (two on the left half, one on the right) and a
// catalogue template of one empty photo frame.
class TemplateDrops : public ImageDrops
{
protected:
    TemplateDrops()
    {
        spread = modelBuiltPage(*doc, 400, 200);
        doc->setCurrentpage(spread);
        // Each photo is 60 mm wide on a page of 400 mm: 20 to 80 and 100 to 160 lie left of the
        // middle at 200, and 250 to 310 right of it.
        for (float x : {20.f, 100.f, 250.f}) {
            auto *image = addShape<TDtpImage>(spread, "TDtpImage", x, 20, 60, 45);
            Timainfo user;
            user.origin = ro_user;
            const QString file = galleryPhoto(QString("p%1.png").arg(int(x)), 80, 60, 0xFF2040A0u);
            image->LoadImageFromFile(file, true, false, {}, QString(), false, &user, true, false);
        }
        // The template's page, made and stored as the server sends it.
        TBasePage *T = storedTemplatePage(*doc, 200, 200, {QRectF(10, 10, 80, 60)});
        // Page and template refer to each other, and the thumbnail's TagObject leads to the page:
        // this is the way from the dragged payload to the template's name.
        T->data = &tpl;
        tpl.name = "T1";
        tpl.L.append(T);
        thumb.TagObject = T;
        // settle closes changes on the member "page" alone, so the spread is closed here by
        // itself.
        spread->resetchangecounter();
        doc->ClearUndos();
    }
    // Some tests add tpl to a list of the session. tpl is destroyed before the session of the base
    // class, so its address is removed first; for the other tests this does nothing.
    ~TemplateDrops() override { session.s->Lcostemplates.fromprod.Lsimples.removeAll(&tpl); }

    // Stores the page's model as text, so a comparison covers objects, crops, effects and
    // backgrounds without naming each of them.
    QByteArray pageXml() const
    {
        XmlDocument d;
        spread->xmldata()->savetonode(d.createDocumentElement("xml"), false, {}, QString());
        return d.toBytes();
    }
    // Where two stored pages first differ (empty when they are the same).
    static std::string firstDifference(const QByteArray &a, const QByteArray &b)
    {
        // Walks both texts to the first byte that differs. If one is the beginning of the other,
        // the end of the shorter counts as the difference: "ab" and "abc" differ at 2.
        qsizetype i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        if (i == a.size() && i == b.size())
            return {};
        // Shows 200 bytes from 80 before the difference; max keeps the start from falling below 0.
        return "at " + std::to_string(i) + ": " + a.mid(std::max<qsizetype>(0, i - 80), 200).toStdString() +
               "\n  vs: " + b.mid(std::max<qsizetype>(0, i - 80), 200).toStdString();
    }
    // Counts images that have a file name, so an empty frame brought by a template is not counted.
    int photosWithPictures() const
    {
        int n = 0;
        for (TDtpShape *s : spread->GetDtpShapes())
            if (auto *i = dynamic_cast<TDtpImage *>(s); i && !i->filename().isEmpty())
                ++n;
        return n;
    }
    // Turns millimetres from the left edge into pixels, at a fixed height: 50 mm is 118 pixels at
    // 60 dpi.
    QPointF atPageX(float mm) const { return {mm / 25.4 * doc->DocDpi(), 20}; }

    TDtpPage *spread = nullptr;
    TWebtemplate tpl;
    DragPayload thumb{DragPayloadKind::templatePage};
};

} // namespace

TEST_F(TemplateDrops, WholePagePreviewWarnsLeavesExactlyAndDrops)
{
    TDtpImage *bg = spread->backgroundL();
    ASSERT_NE(bg, nullptr);
    const QByteArray before = pageXml();
    int toldN = -1;
    // The handler is set on the class and writes a local of this test, so it is emptied on the
    // last line; the fixture's destructor does not do that.
    TDtpImage::OnDraggedTemplate([&](TObject *, int n) { toldN = n; });

    enter(bg, &thumb, atPageX(50));
    ASSERT_NE(bg->dragInfo(), nullptr);
    // tpl is not in the list of single-page templates here, so it covers the whole spread.
    EXPECT_EQ(bg->dragInfo()->FDragtemplateData->pos, pp_both);
    // Three photos meet a template with one frame, so two find no place. The same 2 goes to the
    // handler and into the warning, and one photo stays visible.
    EXPECT_EQ(bg->dragInfo()->FDragtemplateData->sobren, 2);
    EXPECT_EQ(toldN, 2);
    EXPECT_EQ(spread->warning(), QString("Esta plantilla eliminará 2 imágenes"));
    EXPECT_EQ(photosWithPictures(), 1);
    // The preview already needs the template's files, so its folder is made under TEMPLATES before
    // any drop.
    EXPECT_TRUE(QDir(session.env.appDir() + "TEMPLATES/T1").exists());
    EXPECT_FALSE(doc->UndosEnabled());
    EXPECT_EQ(over(bg, &thumb, atPageX(300)), Qt::CopyAction); // a whole-page preview never switches
    EXPECT_EQ(bg->dragInfo()->FDragtemplateData->pos, pp_both);

    bg->ControlDragLeave(bg);
    // An empty text means that both stored pages are equal byte by byte, although the preview had
    // replaced the page's objects.
    EXPECT_EQ(firstDifference(pageXml(), before), "");
    EXPECT_TRUE(spread->warning().isEmpty());
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(photosWithPictures(), 3);

    int dropped = -1;
    spread->OnTemplateDropped = [&](TObject *, int n) { dropped = n; };
    enter(bg, &thumb, atPageX(50));
    drop(bg, &thumb, atPageX(50));
    // The drop reports the photos lost, the same number that the preview warned of.
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(bg->dragInfo(), nullptr);
    EXPECT_TRUE(spread->warning().isEmpty());
    EXPECT_EQ(photosWithPictures(), 1);
    EXPECT_EQ(doc->UndosCount(), 1);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(spread->changing(), 0);
    TDtpImage::OnDraggedTemplate({});
}

TEST_F(TemplateDrops, SinglePageTemplateFollowsThePointerBetweenHalves)
{
    // Being in this list makes the template a single-page one, so it takes the half under the
    // pointer.
    session.s->Lcostemplates.fromprod.Lsimples.append(&tpl);
    TDtpImage *bg = spread->backgroundL();
    const QByteArray before = pageXml();
    enter(bg, &thumb, atPageX(50));
    ASSERT_NE(bg->dragInfo(), nullptr);
    // Read again after each move: the record stays in place while the preview changes halves, and
    // its values change. It is not used after the leave.
    const TDragtemplateInfo &t = *bg->dragInfo()->FDragtemplateData;
    EXPECT_EQ(t.pos, pp_left);
    EXPECT_EQ(t.sobren, 1); // two photos on the left, one frame
    // One photo in the template's frame on the left and the untouched one on the right.
    EXPECT_EQ(photosWithPictures(), 2); // the right half's photo stays
    over(bg, &thumb, atPageX(300));
    EXPECT_EQ(t.pos, pp_right);
    // On the right one photo meets one frame, so nothing is left over; the left half has its two
    // photos back, which makes three.
    EXPECT_EQ(t.sobren, 0);
    EXPECT_EQ(photosWithPictures(), 3);
    EXPECT_TRUE(spread->warning().isEmpty()); // nothing lost on the right
    over(bg, &thumb, atPageX(60));
    EXPECT_EQ(t.pos, pp_left);
    bg->ControlDragLeave(bg);
    // The page was previewed left, right and left again, and must still be equal to its first
    // state.
    EXPECT_EQ(firstDifference(pageXml(), before), "");

    // Dropped on one half: the other half keeps its photo.
    enter(bg, &thumb, atPageX(50));
    drop(bg, &thumb, atPageX(50));
    // One of the two left photos fits into the frame and the right one stays: 1 + 1.
    EXPECT_EQ(photosWithPictures(), 2);
    EXPECT_EQ(spread->changing(), 0);
}

TEST_F(TemplateDrops, TemplateNameLeadingOutOfItsFolderIsRefused)
{
    // Under TEMPLATES this name would lead to TEMPLATES/../evil, that is to a folder "evil" beside
    // it, which is the one checked below.
    tpl.name = "../evil";
    TDtpImage *bg = spread->backgroundL();
    const QByteArray before = pageXml();
    enter(bg, &thumb, atPageX(50));
    EXPECT_EQ(bg->dragInfo(), nullptr);
    EXPECT_EQ(firstDifference(pageXml(), before), "");
    EXPECT_FALSE(QDir(session.env.appDir() + "evil").exists());
    // The refusal comes in the middle of a drag, so it also has to leave the undo switch on, the
    // undo list empty and no change open.
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_EQ(doc->UndosCount(), 0);
    EXPECT_EQ(spread->changing(), 0);
}

// Each preview as the customer sees it while the pointer is over the target:
// the photo and exchange previews (new picture at 75 % over the old look),
// a clipart, a mask, a frame with its companion mask, and a single-page
// template on either half of a spread.
TEST_F(TemplateDrops, PreviewsMatchGolden)
{
    session.s->Lcostemplates.fromprod.Lsimples.append(&tpl);
    doc->setDocDpi(60);
    QList<QImage> cells;
    // A deep copy, because the image's own bitmap is painted again as soon as the preview is left.
    auto imageCell = [&](TDtpImage *i) { cells << i->PaintBoxBm().copy(); };

    TDtpImage *a = photoFrame("ra.png", 400, 300, 0xFFC83232u, 10, 120);
    TDtpImage *b = photoFrame("rb.png", 300, 400, 0xFF3264C8u, 120, 120);
    auto photo = thumbOf(DragPayloadKind::photo, galleryPhoto("green.png", 400, 300, 0xFF32B450u));
    enter(a, photo.get());
    imageCell(a);
    // Each preview is left before the next begins, so each cell starts from the same photo.
    a->ControlDragLeave(a);

    enter(a, b);
    imageCell(a);
    // The exchange changes the source as well, so both images get a cell.
    imageCell(b);
    a->ControlDragLeave(a);

    // An oval mask: opaque inside, transparent outside.
    QImage oval(200, 150, QImage::Format_ARGB32_Premultiplied);
    oval.fill(Qt::transparent);
    {
        // The painter ends with this block, before the image is saved.
        QPainter p(&oval);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(oval.rect().adjusted(10, 10, -10, -10));
    }
    ASSERT_TRUE(oval.save(gallery() + "oval.png", "PNG"));
    auto mask = thumbOf(DragPayloadKind::mask, gallery() + "oval.png", false);
    enter(a, mask.get());
    imageCell(a);
    a->ControlDragLeave(a);

    // A frame: a band on the left, transparent elsewhere; its "@" mask the oval.
    QImage band(200, 150, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    // A temporary painter, which is finished at the end of the statement and so before the save.
    QPainter(&band).fillRect(0, 0, 40, 150, QColor(240, 200, 40));
    ASSERT_TRUE(band.save(gallery() + "band.png", "PNG"));
    ASSERT_TRUE(oval.save(gallery() + "@band.png", "PNG"));
    auto frame = thumbOf(DragPayloadKind::frame, gallery() + "band.png", false);
    enter(a, frame.get());
    imageCell(a);
    a->ControlDragLeave(a);

    // The page's objects drawn at their places (their controls paint
    // nothing of their own here), one pixel a millimetre.
    auto pageCell = [&]() {
        QImage bm(int(spread->DocWidth()), int(spread->DocHeight()), QImage::Format_ARGB32_Premultiplied);
        bm.fill(Qt::white);
        QPainter p(&bm);
        p.setPen(QColor(160, 160, 160));
        p.drawLine(bm.width() / 2, 0, bm.width() / 2, bm.height());
        for (TDtpShape *s : spread->GetDtpShapes()) {
            const QRectF r(s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight());
            // Opacity is set by the object's own value, so translucent previews look that way; it
            // goes back to 1 for the outline.
            p.setOpacity(s->opacity());
            p.drawImage(r, s->PaintBoxBm());
            p.setOpacity(1);
            p.drawRect(r);
        }
        p.end();
        cells << bm;
    };
    auto clip = thumbOf(DragPayloadKind::clipart, galleryPhoto("star.png", 300, 200, 0xFFF0C828u), false);
    TDtpImage *bg = spread->backgroundL();
    // The two images are gone from here on and must not be used again; the remaining cells show
    // the spread.
    page->RemoveShape(a);
    page->RemoveShape(b);
    doc->setCurrentpage(spread);
    TDtpImage *first = static_cast<TDtpImage *>(spread->GetDtpShapes().first());
    enter(first, clip.get(), {30, 30});
    pageCell();
    first->ControlDragLeave(first);

    enter(bg, &thumb, atPageX(50));
    pageCell();
    // The same drag goes on to the right half, so this cell shows the preview after a switch and
    // not a new one.
    over(bg, &thumb, atPageX(300));
    pageCell();
    bg->ControlDragLeave(bg);

    // Eight cells of 250 pixels in a row: photo, two for the exchange, mask, frame, clipart, and
    // the template on the left and on the right.
    QImage sheet(int(cells.size()) * 250, 250, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(0xFF808080u);
    {
        QPainter p(&sheet);
        for (int i = 0; i < cells.size(); ++i) {
            // Fitted into 240 x 240: a page of 400 x 200 becomes 240 x 120 and is drawn 5 pixels
            // from the left and 65 from the top of its cell.
            const QImage c = cells[i].scaled(240, 240, Qt::KeepAspectRatio, Qt::FastTransformation);
            p.drawImage(QPointF(i * 250 + (250 - c.width()) / 2.0, (250 - c.height()) / 2.0), c);
        }
    }
    // Written before the comparison, so the picture is at hand when the comparison fails.
    sheet.save(testsupport::renderOutputPath("drop_previews_actual"), "PNG");
    EXPECT_EQ(testsupport::matchesGolden(sheet, "pageobjects/drop_previews.png", 3, 60), QString());
}

TEST_F(TemplateDrops, ABackgroundKeepsItsOwnPictureThroughADrop)
{
    TDtpImage *bg = spread->backgroundL();
    ASSERT_NE(bg, nullptr);
    Timainfo user;
    user.origin = ro_user;
    bg->LoadImageFromFile(galleryPhoto("fondo.png", 80, 60, 0xFF30A040u), true, false, {}, QString(), false, &user,
                          true, false);
    ASSERT_NE(bg->origin(), fo_none);
    // Kept as a copy, since the background is changed or built again during the drop.
    const QString picture = bg->getxmlData()->ffilename;
    ASSERT_FALSE(picture.isEmpty());

    enter(bg, &thumb, atPageX(50));
    drop(bg, &thumb, atPageX(50));
    TDtpImage *after = spread->backgroundL();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->getxmlData()->ffilename, picture);
    // The page model refers to the model the live background holds.
    EXPECT_EQ(spread->xmldata()->FBackGroundXmlDataL.get(), after->xmldata());
}

namespace {

// A drag as the scene delivers it: to whatever object lies under the
// pointer, entering, moving, leaving and dropping as the pointer goes.
class SceneDrag
{
public:
    // The scene takes its own enter event without passing it to an item. Qt sends an item its
    // enter on the first move over it, so a preview begins with moveTo and not here.
    SceneDrag(QGraphicsScene &scene, TObject *source) : m_scene(scene), m_data(source)
    {
        send(QEvent::GraphicsSceneDragEnter, {});
    }
    // The pointer at p (scene coordinates); answers the action accepted.
    Qt::DropAction moveTo(QPointF p) { return send(QEvent::GraphicsSceneDragMove, p); }
    // Leaving and dropping happen at the last point the pointer reached, as with a real mouse.
    void leave() { send(QEvent::GraphicsSceneDragLeave, m_at); }
    void drop() { send(QEvent::GraphicsSceneDrop, m_at); }

private:
    // Delivers the event at once and remembers the point. An event that was not accepted answers
    // ignore, whatever action it still carries.
    Qt::DropAction send(QEvent::Type t, QPointF p)
    {
        m_at = p;
        QGraphicsSceneDragDropEvent e(t);
        e.setScenePos(p);
        e.setScreenPos(p.toPoint());
        e.setMimeData(&m_data);
        e.setButtons(Qt::LeftButton);
        e.setPossibleActions(Qt::CopyAction);
        e.setProposedAction(Qt::CopyAction);
        QCoreApplication::sendEvent(&m_scene, &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }

    QGraphicsScene &m_scene;
    // One object for the whole drag, so it stays valid from the first move to the drop or leave.
    TDragSourceMime m_data;
    QPointF m_at;
};

// The scene point of a page point given in millimetres.
QPointF scenePointOf(const TDtpPage *p, QPointF mm, float dpi)
{
    // Millimetres become layout pixels first, and mapToScene then adds the place of the layout in
    // the scene.
    return p->GetLayout()->mapToScene(QPointF(mm.x() / 25.4 * dpi, mm.y() / 25.4 * dpi));
}

} // namespace

// Something dragged over the page and taken away again is no change: the
// redo list stays, the document stays unmodified and no page change is
// announced, whatever was previewed.
TEST_F(TemplateDrops, HoveringAndLeavingChangesNothing)
{
    // A step to redo: a text box added and undone.
    spread->NewShape("TDtpMemo");
    ASSERT_EQ(doc->UndosCount(), 1);
    // Moves the step from the undo list to the redo list. A redo list is a sensitive sign, because
    // a real change empties it, as the drop at the end shows.
    doc->MoveToUndo(doc->GetUndo(0), true);
    ASSERT_EQ(doc->RedosCount(), 1);
    doc->setModified(false);
    // Set up after the undo above, so that step is not counted as an announcement.
    int announced = 0;
    doc->OnCurrentpagechange = [&](TObject *) { ++announced; };

    auto photo = thumbOf(DragPayloadKind::photo, galleryPhoto("green.png", 400, 300, 0xFF32B450u));
    auto clip = thumbOf(DragPayloadKind::clipart, galleryPhoto("star.png", 300, 200, 0xFFF0C828u), false);
    auto mask = thumbOf(DragPayloadKind::mask, galleryPhoto("mask1.png", 200, 150, 0xFF000000u), false);
    // With this companion beside it, the frame's row previews a mask too, and both must go.
    galleryPhoto("@frame1.png", 200, 150, 0xFF000000u);
    auto frame = thumbOf(DragPayloadKind::frame, galleryPhoto("frame1.png", 200, 150, 0x80000000u), false);
    const float dpi = doc->DocDpi();
    // The first photo covers 20 to 80 by 20 to 65 mm, so its middle is at 50 and about 42.
    const QPointF onPhoto(50, 42); // the middle of the first photo
    // The photos end at 65 mm and the template's frame at 70 mm from the top, so at 150 nothing
    // but the background lies under the pointer.
    const QPointF onBackground(150, 150); // on the template's page too, clear of its frame
    const struct
    {
        const char *what;
        TObject *source;
        QPointF at;
    } rows[] = {
        {"photo", photo.get(), onPhoto}, {"clipart", clip.get(), onPhoto}, {"mask", mask.get(), onPhoto},
        {"frame", frame.get(), onPhoto}, {"template", &thumb, onBackground},
    };
    for (const auto &r : rows) {
        const QByteArray before = pageXml();
        SceneDrag drag(scene, r.source);
        EXPECT_EQ(drag.moveTo(scenePointOf(spread, r.at, dpi)), Qt::CopyAction) << r.what;
        // A second, slightly moved point also runs the step that updates an existing preview.
        drag.moveTo(scenePointOf(spread, r.at + QPointF(2, 1), dpi));
        // Looked up after the moves. A template replaces the photos, so its preview is found at
        // the background; the other kinds keep the first photo in its place.
        const TDtpImage *target = r.source == &thumb ? spread->backgroundL()
                                                     : static_cast<TDtpImage *>(spread->GetDtpShapes().first());
        EXPECT_NE(target->dragInfo(), nullptr) << r.what << ": previewed";
        drag.leave();
        // The comparison is made anew for each row, so a failure names the kind of drag that left
        // something behind.
        EXPECT_EQ(firstDifference(pageXml(), before), "") << r.what;
        EXPECT_EQ(doc->RedosCount(), 1) << r.what;
        EXPECT_EQ(doc->UndosCount(), 0) << r.what;
        EXPECT_FALSE(doc->modified()) << r.what;
        EXPECT_EQ(announced, 0) << r.what;
        EXPECT_EQ(spread->changing(), 0) << r.what;
        EXPECT_TRUE(doc->UndosEnabled()) << r.what;
    }

    // A drop is the change: one undo step, announced once.
    {
        SceneDrag drag(scene, mask.get());
        drag.moveTo(scenePointOf(spread, onPhoto, dpi));
        drag.drop();
    }
    EXPECT_EQ(doc->UndosCount(), 1);
    // The new step ends the redo list that every hover above had left alone.
    EXPECT_EQ(doc->RedosCount(), 0);
    EXPECT_TRUE(doc->modified());
    // Once for the whole drag: the preview is not announced, and the drop does not announce twice.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(spread->changing(), 0);
}

// A template on one half leaves the other half's photos as they were: their
// automatic crop switch and their crops.
TEST_F(TemplateDrops, AHalfTemplateLeavesTheOtherHalfsPhotosAlone)
{
    session.s->Lcostemplates.fromprod.Lsimples.append(&tpl);
    // Opposite to the switch of the kept photo, so a template that applied the configuration to
    // the whole page would be noticed.
    session.s->genconfig->autocrop = true;
    auto *kept = static_cast<TDtpImage *>(spread->GetDtpShapes().last()); // the photo on the right half
    kept->setAutocrop(false);
    // Of an 80 x 60 picture this crop takes 40 x 48 pixels, which does not match the 4:3 frame;
    // any automatic crop would change it.
    kept->setCrop(cropOf(0.1f, 0.1f, 0.5f, 0.8f));
    settle();
    // A copy and not a reference, since the crop itself is what might change.
    const Tbasecrop before = kept->crop();
    auto unchanged = [&](const char *when) {
        EXPECT_FALSE(kept->autocrop()) << when;
        const Tbasecrop &c = kept->crop();
        EXPECT_EQ(std::tuple(c.x, c.y, c.w, c.h), std::tuple(before.x, before.y, before.w, before.h)) << when;
    };
    const float dpi = doc->DocDpi();
    SceneDrag drag(scene, &thumb);
    // 60 mm lies left of the spread's middle at 200, so the left half is the target.
    ASSERT_EQ(drag.moveTo(scenePointOf(spread, {60, 150}, dpi)), Qt::CopyAction);
    ASSERT_NE(spread->backgroundL()->dragInfo(), nullptr);
    EXPECT_EQ(spread->backgroundL()->dragInfo()->FDragtemplateData->pos, pp_left);
    // kept is read through the pointer taken before the drag, so the photo on the other half must
    // be left in place and not be built anew.
    unchanged("previewed");
    drag.drop();
    unchanged("dropped");
    // The template's own frame takes the configuration's switch.
    auto *fresh = static_cast<TDtpImage *>(spread->GetDtpShapes().first());
    EXPECT_TRUE(fresh->autocrop());
}

// A spread whose two background halves hold pictures shows both through a
// one-half template that brings no background picture: the left half keeps
// its own, the right one is left alone.
TEST_F(TemplateDrops, BothBackgroundHalvesShowThroughAHalfTemplate)
{
    session.s->Lcostemplates.fromprod.Lsimples.append(&tpl);
    const QRgb left = 0xFFC62828u, right = 0xFF1565C0u;
    Timainfo user;
    user.origin = ro_user;
    spread->setbackground(galleryPhoto("left.png", 200, 100, left), true, false, false, &user, pp_left);
    spread->setbackground(galleryPhoto("right.png", 200, 100, right), true, false, false, &user, pp_right);
    // Built again from its model, as an opened or undone page is: split.
    const std::unique_ptr<XmlDocument> stored = spread->snapshotxml();
    // The page is read from the stored "pag" element, so the two halves become the split
    // backgrounds that the drag then meets.
    spread->loadsnapshot(stored->documentElement().firstChild("pag"));
    settle();
    auto expectHalves = [&](const QString &when) {
        const QImage bm = renderPageOnView(spread);
        bm.save(testsupport::renderOutputPath("template_halves_" + when), "PNG");
        // A quarter and three quarters across, at 150 of 200 mm down: below the photos and the
        // template's frame, where nothing covers the background.
        EXPECT_EQ(bm.pixel(bm.width() / 4, bm.height() * 3 / 4), left) << when.toStdString();
        EXPECT_EQ(bm.pixel(bm.width() * 3 / 4, bm.height() * 3 / 4), right) << when.toStdString();
    };
    // Checks the starting point, so a later failure is caused by the drag and not by the setup.
    expectHalves("before");

    SceneDrag drag(scene, &thumb);
    ASSERT_EQ(drag.moveTo(scenePointOf(spread, {100, 150}, doc->DocDpi())), Qt::CopyAction);
    ASSERT_NE(spread->backgroundL()->dragInfo(), nullptr);
    EXPECT_EQ(spread->backgroundL()->dragInfo()->FDragtemplateData->pos, pp_left);
    expectHalves("previewed");
    drag.drop();
    expectHalves("dropped");
}

// Rebuilding the page from its saved element (leaving a template preview,
// or switching it to the other half) lets the backgrounds' live effects go
// before their models are read again, and binds the new ones.
TEST_F(TemplateDrops, LeavingAPreviewLetsTheBackgroundsOldEffectsGo)
{
    Timainfo user;
    user.origin = ro_user;
    TDtpImage *bg = spread->backgroundL();
    bg->LoadImageFromFile(galleryPhoto("fondo.png", 80, 60, 0xFF30A040u), true, false, {}, QString(), false, &user,
                          true, false);
    bg->AddDtpEffect<TBAWEffect>();
    settle();

    const float dpi = doc->DocDpi();
    SceneDrag drag(scene, &thumb);
    // The template is not listed as single-page, so the whole page is rebuilt and the left
    // background gets new live effects.
    ASSERT_EQ(drag.moveTo(scenePointOf(spread, {200, 150}, dpi)), Qt::CopyAction);
    // The template brings no background picture: the page's own came back,
    // with its effect.
    TDtpEffect *shown = bg->FindDtpEffect<TBAWEffect>();
    // Looked up during the preview: this is the effect made for the rebuilt page, and the leave
    // has to let it go in turn.
    ASSERT_NE(shown, nullptr);
    // A token that lives as long as that live effect.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    // The handler belongs to the effect and holds a share of the token, so the token dies with the
    // effect. The earlier handler is copied before it is replaced, and it is still called.
    shown->OnPreChange = [previous = shown->OnPreChange, token](TDtpEffect *e) {
        if (previous)
            previous(e);
    };
    // Gives up the test's own share; from here the effect's handler alone keeps the token alive.
    token.reset();
    drag.leave();
    EXPECT_TRUE(watch.expired()) << "the effect shown during the preview is still alive";
    // The effects are fetched again, because "shown" is gone after the leave.
    const QList<TDtpEffect *> effects = bg->effects();
    ASSERT_EQ(effects.size(), 1);
    // The model must point to the new live effect; the old address would lead to a deleted one.
    EXPECT_EQ(effects[0]->xmldata()->data, effects[0]);
    // One model for one live effect: reading the page again must replace the stored effect and not
    // add a second.
    EXPECT_EQ(bg->xmldata()->LEffects.size(), 1);
}
