// Pictures that page objects keep by what they are drawn from: a page shown
// again, rebuilt by an undo step or drawn at another scale shows exactly the
// pixels of a fresh drawing, and every change shows in the next drawing.
#include "maskframepictures.h"
#include "pagetest.h"
#include "projectsession.h"

#include "hookguards.h"
#include "imagecompare.h"
#include "keptpictures.h"
#include "udtpcalendar.h"
#include "udtpeffect.h"
#include "udtpmemo.h"
#include "udtprectangle.h"
#include "udtpundo.h"

#include <QDir>

namespace {

QImage solidPicture(int w, int h, QRgb c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(c));
    return bm;
}

// A photo with detail everywhere, so that a shifted sample shows.
QImage detailedPicture(int w, int h)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bm.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 5) & 0xFF, ((x ^ y) * 3) & 0xFF, 255));
    return bm;
}

// The page area drawn by the scene into a picture of scale times its size,
// on the view's opaque surface.
QImage drawnAt(TDtpPage *p, double scale)
{
    QGraphicsRectItem *layout = p->GetLayout();
    const QRectF area = layout->rect();
    QImage bm(qRound(area.width() * scale), qRound(area.height() * scale), QImage::Format_RGB32);
    bm.fill(kViewBackground);
    QPainter painter(&bm);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    layout->scene()->render(&painter, QRectF(0, 0, bm.width(), bm.height()), layout->mapRectToScene(area),
                            Qt::IgnoreAspectRatio);
    return bm;
}

class KeptDrawings : public PageTest
{
protected:
    void SetUp() override
    {
        session = startedSession();
        session->currentproj->filename = env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session->GetDirImas();
        QDir().mkpath(dirImas);
        buildProject();
    }
    void TearDown() override
    {
        doc.reset();
        endSession();
    }

    QString picture(const QString &name, const QImage &bm)
    {
        const QString path = dirImas + name;
        EXPECT_TRUE(bm.save(path, "PNG"));
        return path;
    }

    // A spread with every kind of object, each with a shadow, one photo
    // hanging over the page's edge, and an empty second page; saved into the
    // project's file.
    void buildProject()
    {
        picture("photo.png", detailedPicture(400, 300));
        picture("m1.png", maskframepictures::ellipseMask(400, 300, QRectF(0.1, 0.1, 0.8, 0.8)));
        picture("f1.png", maskframepictures::bandFrame(400, 300, 0xFFC8A040u, QRectF(0.08, 0.08, 0.84, 0.84)));
        TDtpPage *p = newPage(420, 297);
        newPage(420, 297);
        Timainfo user;
        user.origin = ro_user;
        auto *photo = addShape<TDtpImage>(p, "TDtpImage", 20, 20, 110, 80);
        photo->LoadImageFromFile(dirImas + "photo.png", false, false, {}, QString(), false, &user, true, false);
        photo->AddDtpEffect<TOmbraEffect>();
        auto *masked = addShape<TDtpImage>(p, "TDtpImage", 150, 20, 100, 75);
        masked->LoadImageFromFile(dirImas + "photo.png", false, false, {}, QString(), false, &user, true, false);
        Timainfo colec;
        colec.origin = ro_colec;
        colec.colec = "C1";
        colec.name = "m1.png";
        masked->AddDtpEffect<TMaskEffect>()->LoadImageFromFile(dirImas + "m1.png", false, false, {}, QString(), false,
                                                               &colec, true, true);
        colec.name = "f1.png";
        masked->AddDtpEffect<TFrameEffect>()->LoadImageFromFile(dirImas + "f1.png", false, false, {}, QString(),
                                                                false, &colec, true, true);
        masked->AddDtpEffect<TOmbraEffect>();
        auto *edge = addShape<TDtpImage>(p, "TDtpImage", 380, 200, 80, 60);
        edge->LoadImageFromFile(dirImas + "photo.png", false, false, {}, QString(), false, &user, true, false);
        edge->AddDtpEffect<TOmbraEffect>();
        auto *memo = addShape<TDtpMemo>(p, "TDtpMemo", 20, 130, 150, 40);
        memo->setText(QStringLiteral("Vacaciones en la playa"));
        memo->AddDtpEffect<TOmbraEffect>();
        auto *cal = addShape<TDtpCalendar>(p, "TbaseCalendar", 200, 120, 180, 120);
        cal->setAny(2026);
        cal->setMes(3);
        cal->Addevent(9, "Cumple", "", "", "", "", "", false, false);
        cal->AddDtpEffect<TOmbraEffect>();
        auto *rect = addShape<TDtpRectangle>(p, "TDtpRectangle", 30, 200, 60, 40);
        rect->setColor(0xFF2E7D32u);
        rect->AddDtpEffect<TOmbraEffect>();
        auto *fill = addShape<TDtpImage>(p, "TDtpImage", 110, 200, 60, 45);
        fill->Setcolor(0xFF1E5AC8u);
        fill->Setcolor2(0xFFF0A028u);
        fill->Setcolordir(1);
        fill->AddDtpEffect<TOmbraEffect>();
        addShape(p, "TDtpBarcode", 190, 250, 30, 30)->AddDtpEffect<TOmbraEffect>();
        p->backgroundL()->Setcolor(0xFFF5F0E0u);
        TProjectSessionData data = testsupport::wholeSessionData();
        doc->savetofile(session->currentproj->filename, data, 0);
    }

    // The project opened in a new document, its first page shown with its
    // working pictures.
    TDtpPage *openAndShow()
    {
        TProjectSessionData data = testsupport::wholeSessionData();
        doc = std::make_unique<TdtpDocument>(container);
        doc->Loadfromfile(session->currentproj->filename, data, true, true, 0, {});
        TDtpPage *p = doc->GetPage(0);
        showLoaded(p);
        return p;
    }

    static bool working(const TDtpPage *p)
    {
        for (TDtpShape *s : p->GetDtpShapes()) {
            auto *image = dynamic_cast<TDtpImage *>(s);
            if (!image)
                continue;
            if (!image->filename().isEmpty() && image->origin() != fo_locallow)
                return false;
            for (const TDtpEffect *e : image->effects())
                if (auto *r = dynamic_cast<const TresourceEffect *>(e); r && r->origin() != fo_locallow)
                    return false;
        }
        return true;
    }

    void showLoaded(TDtpPage *p)
    {
        if (doc->currentpage() != p)
            doc->setCurrentpage(p);
        bool error = false;
        ASSERT_TRUE(waitFor([&] { return working(p); })) << session->GetLog(error).toStdString();
        p->DoMustRepaint();
    }

    template<class T>
    T *shapeOf(TDtpPage *p) const
    {
        for (TDtpShape *s : p->GetDtpShapes())
            if (auto *t = dynamic_cast<T *>(s))
                return t;
        return nullptr;
    }

    SessionEnvironment env;
    TSession *session = nullptr;
    QString dirImas;
};

const double kScales[] = {1.0, 0.6, 1.7};
// Text drawn for the first time in the process (a new month's week numbers
// and day texts) may differ this much at its edges from the same text drawn
// again.
const int kTextEdges = 8;

} // namespace

// The page drawn at once, shown again after another page, rebuilt by an
// undo step and drawn as a thumbnail shows the very pixels of the same page
// drawn with nothing kept: at the view's scale, smaller and larger.
TEST_F(KeptDrawings, ShownAgainUndoneAndScaledThePageIsTheFreshDrawing)
{
    QList<QImage> fresh;
    QImage freshThumb;
    {
        KeptPicturesGuard off(false);
        // Text drawn for the first time in the process can differ in its
        // edges from the same text drawn again; the page is drawn once first.
        TDtpPage *p = openAndShow();
        for (double s : kScales)
            drawnAt(p, s);
        p = openAndShow();
        for (double s : kScales)
            fresh << drawnAt(p, s);
        freshThumb = p->getthumb(2);
    }
    ASSERT_TRUE(KeptPictures::instance().enabled());
    TDtpPage *p = openAndShow();
    auto expectFresh = [&](const QString &when) {
        for (int i = 0; i < 3; ++i) {
            const QImage bm = drawnAt(p, kScales[i]);
            bm.save(testsupport::renderOutputPath(QStringLiteral("kept_%1_%2").arg(when).arg(i)), "PNG");
            EXPECT_TRUE(bm == fresh[i]) << when.toStdString() << " at " << kScales[i];
        }
        EXPECT_TRUE(p->getthumb(2) == freshThumb) << when.toStdString();
    };
    expectFresh("first");
    EXPECT_GT(KeptPictures::instance().count(), 0);
    expectFresh("drawn_again");

    doc->setCurrentpage(doc->GetPage(1));
    showLoaded(p);
    expectFresh("shown_again");

    TPageChangeScope change(p);
    changeModel(p);
    change.confirm();
    doc->MoveToUndo(doc->GetUndo(doc->UndosCount() - 1), true);
    p->Highres(false);
    showLoaded(p);
    expectFresh("undone");
}

// Each change shows in the next drawing, which is the fresh drawing of the
// changed page: the shadow, the month, the crop, the text and the fill are
// drawn again although the objects and their other values stay.
TEST_F(KeptDrawings, ChangesShowInTheNextDrawing)
{
    PredefinedShadowGuard shadow({TBaseOmbraEffect::Predefdif(), TBaseOmbraEffect::Predefofx(),
                                  TBaseOmbraEffect::Predefofy(), TBaseOmbraEffect::Predeftransp()});
    TDtpPage *p = openAndShow();
    auto *photo = shapeOf<TDtpImage>(p);
    auto *cal = shapeOf<TDtpCalendar>(p);
    auto *memo = shapeOf<TDtpMemo>(p);
    auto *rect = shapeOf<TDtpRectangle>(p);
    ASSERT_TRUE(photo && cal && memo && rect);
    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a softer, farther shadow",
         [&] {
             photo->RemoveDtpEffect(effectClass<TOmbraEffect>());
             TBaseOmbraEffect::SetPredefShadow(0.9f, 0.4f, 0.3f, 0.05f);
             photo->AddDtpEffect<TOmbraEffect>();
         }},
        {"another month", [&] { cal->setMes(7); }},
        {"another crop",
         [&] {
             Tbasecrop c;
             c.assign(photo->crop());
             c.x = 0.25f;
             c.w = 0.5f;
             c.h = 0.5f;
             photo->setCrop(c);
         }},
        {"another text", [&] { memo->setText(QStringLiteral("Otoño en el bosque")); }},
        {"another colour", [&] { rect->setColor(0xFFB71C1Cu); }},
        {"another background colour", [&] { p->backgroundL()->Setcolor(0xFF263238u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = drawnAt(p, 1);
        c.change();
        const QImage after = drawnAt(p, 1);
        EXPECT_GT(testsupport::compareImages(after, before, kTextEdges).pixelsBeyond, 0);
        // The same page with every picture drawn anew and nothing kept; text
        // drawn for the first time in the process (the new month, the new
        // text) can differ in its edges from the same text drawn again.
        KeptPicturesGuard off(false);
        p->refresh();
        const testsupport::ImageDifference d = testsupport::compareImages(after, drawnAt(p, 1), kTextEdges);
        EXPECT_FALSE(d.sizeDiffers);
        EXPECT_EQ(d.pixelsBeyond, 0) << "worst " << d.worst;
    }
}

// A thumbnail drawn once, from objects let go right after (the order's page
// pictures), draws each layer straight instead of through a kept scaled
// copy: the very pixels of the thumbnail drawn with the copies, at the
// strip's and the order's scales, in the view and in the preview.
TEST_F(KeptDrawings, AThumbnailDrawnOnceIsTheOneDrawnThroughScaledCopies)
{
    TDtpPage *p = openAndShow();
    for (bool preview : {false, true}) {
        doc->setPreviewMode(preview);
        for (float d : {2.0f, 1240.0f / 800.0f, 1.3f}) {
            SCOPED_TRACE(testing::Message() << "preview " << preview << " at 1/" << d);
            const QImage withCopies = p->getthumb(d);
            EXPECT_TRUE(p->getthumb(d) == withCopies) << "the copies taken again";
            p->setThumbKeepsScaledCopies(false);
            const QImage once = p->getthumb(d);
            p->setThumbKeepsScaledCopies(true);
            const testsupport::ImageDifference diff = testsupport::compareImages(once, withCopies, 0);
            EXPECT_FALSE(diff.sizeDiffers);
            EXPECT_EQ(diff.pixelsBeyond, 0) << "worst " << diff.worst;
        }
    }
    doc->setPreviewMode(false);
}

// With the document's levels stretch on, a photo drawn at one size and then
// at another (the order's pictures between two views) takes its kept
// picture again with the levels worked out at that size, the very picture
// and levels of a drawing with nothing kept; and a changed crop, filter or
// photo is drawn anew, never served the picture kept before the change.
TEST_F(KeptDrawings, APhotoWithTheDocumentsLevelsIsTakenAgainAtEachSizeAndEveryChangeShows)
{
    QImage other = detailedPicture(400, 300).mirrored(true, false);
    for (int y = 0; y < other.height(); ++y)
        for (int x = 0; x < 120; ++x)
            other.setPixel(x, y, qRgba(200, 40 + y % 50, 30, 255));
    picture("photo2.png", other);
    TDtpPage *p = openAndShow();
    doc->setStretchHistogram(true);
    auto *photo = shapeOf<TDtpImage>(p);
    ASSERT_TRUE(photo && UseDocStretchHistogram(doc.get(), photo));
    struct Drawn
    {
        QImage picture;
        TValues levels;
    };
    const auto drawAt = [&](float dpi) {
        doc->setDocDpi(dpi);
        p->refresh();
        return Drawn{photo->PaintBoxBm(), photo->getxmlData()->dochistovalues};
    };
    const auto expectSame = [](const Drawn &kept, const Drawn &fresh) {
        EXPECT_EQ(kept.picture.size(), fresh.picture.size());
        EXPECT_TRUE(kept.picture == fresh.picture);
        EXPECT_TRUE(kept.levels == fresh.levels) << "stretch " << kept.levels.StretchFactor << " / "
                                                 << fresh.levels.StretchFactor << ", red scale "
                                                 << kept.levels.ScaleFactorRed << " / "
                                                 << fresh.levels.ScaleFactorRed;
    };
    const float dpis[] = {60, 75, 48};
    QList<Drawn> kept;
    for (float dpi : dpis)
        drawAt(dpi);
    const qsizetype before = KeptPictures::instance().count();
    for (float dpi : dpis)
        kept << drawAt(dpi);
    EXPECT_EQ(KeptPictures::instance().count(), before) << "every size was taken again";
    EXPECT_FALSE(kept[0].levels == kept[1].levels) << "the sizes give other levels";
    {
        KeptPicturesGuard off(false);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(dpis[i]);
            expectSame(kept[i], drawAt(dpis[i]));
        }
    }

    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another crop",
         [&] {
             Tbasecrop c;
             c.assign(photo->crop());
             c.x = 0.3f;
             c.w = 0.5f;
             c.h = 0.5f;
             photo->setCrop(c);
         }},
        {"a turned crop",
         [&] {
             Tbasecrop c;
             c.assign(photo->crop());
             c.angle = 180;
             photo->setCrop(c);
         }},
        {"a filter", [&] { photo->AddDtpEffect<TBAWEffect>(); }},
        {"a brighter filter", [&] { photo->AddDtpEffect<TBrilloContrastEffect>()->setBrillo(0.4f); }},
        {"another photo",
         [&] {
             Timainfo user;
             user.origin = ro_user;
             photo->LoadImageFromFile(dirImas + "photo2.png", false, false, {}, QString(), false, &user, true,
                                      false);
             showLoaded(p);
         }},
        {"the stretch off", [&] { doc->setStretchHistogram(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drawAt(75);
        const Drawn before = drawAt(60);
        c.change();
        const Drawn after = drawAt(60);
        EXPECT_FALSE(after.picture == before.picture) << "the change shows";
        const Drawn afterAt75 = drawAt(75);
        KeptPicturesGuard off(false);
        expectSame(after, drawAt(60));
        expectSame(afterAt75, drawAt(75));
    }
}

// Each time its page is shown again a photo is read again from its file (as
// the order's pictures read every page's): from the unchanged file the photo
// takes the drawing kept before, from a file written over since (in place,
// or replaced by another file of the same name) it is drawn anew with the
// new picture, as with nothing kept.
TEST_F(KeptDrawings, APhotoReadAgainFromItsFileIsTakenAgainUnlessTheFileChanged)
{
    TDtpPage *p = openAndShow();
    auto *photo = shapeOf<TDtpImage>(p);
    ASSERT_TRUE(photo && photo->filename() == QStringLiteral("photo.png"));
    // Masks and frames are read again with their page too, and drawn anew.
    for (TDtpShape *s : p->GetDtpShapes())
        if (auto *image = dynamic_cast<TDtpImage *>(s))
            image->RemoveDtpEffects({effectClass<TMaskEffect>(), effectClass<TFrameEffect>()});
    const auto showAgain = [&] {
        showLoaded(doc->GetPage(1));
        showLoaded(p);
    };
    const QImage first = photo->PaintBoxBm();
    showAgain();
    const qsizetype kept = KeptPictures::instance().count();
    showAgain();
    EXPECT_EQ(photo->PaintBoxBm().cacheKey(), first.cacheKey()) << "the kept drawing is taken";
    EXPECT_EQ(KeptPictures::instance().count(), kept) << "nothing was drawn anew";

    struct Case
    {
        const char *name;
        std::function<void(const QImage &)> write;
    };
    const QString path = dirImas + "photo.png";
    const Case cases[] = {
        {"written over in place",
         [&](const QImage &bm) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(bm.save(&f, "PNG"));
         }},
        {"replaced by another file",
         [&](const QImage &bm) {
             const QString other = dirImas + "other.png";
             ASSERT_TRUE(bm.save(other, "PNG"));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(other, path));
         }},
    };
    int turn = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drawn and kept from the file as it is.
        showAgain();
        const QImage shown = photo->PaintBoxBm();
        c.write(detailedPicture(400, 300).mirrored(++turn % 2 == 1, true));
        showAgain();
        const QImage after = photo->PaintBoxBm();
        EXPECT_FALSE(after == shown) << "the new picture shows";
        KeptPicturesGuard off(false);
        photo->Rerender();
        EXPECT_TRUE(after == photo->PaintBoxBm()) << "as drawn with nothing kept";
    }
}
