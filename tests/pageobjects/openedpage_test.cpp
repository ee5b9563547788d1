// Pages of a project opened from its file, as the customer meets them: made
// current, left and made current again, undone, drawn on the view's opaque
// surface while the session's workers load their pictures.
#include "maskframepictures.h"
#include "pagetest.h"
#include "projectsession.h"

#include "imagecompare.h"
#include "udtpeffect.h"

#include <QDir>
#include <QFile>

namespace {

QImage solidPicture(int w, int h, QRgb c)
{
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    bm.fill(QColor::fromRgba(c));
    return bm;
}

class OpenedPages : public PageTest
{
protected:
    void SetUp() override
    {
        session = startedSession();
        session->currentproj->filename = env.home.path() + "/PROJECTS/P1.xml";
        dirImas = session->GetDirImas();
        QDir().mkpath(dirImas);
    }
    void TearDown() override
    {
        doc.reset();
        endSession();
    }

    // A picture in the project's picture folder; answers its path.
    QString picture(const QString &name, const QImage &bm)
    {
        const QString path = dirImas + name;
        EXPECT_TRUE(bm.save(path, "PNG"));
        return path;
    }

    // The document saved into the project's file and opened from it in a new
    // document, every page in low resolution and none current.
    void saveAndOpen()
    {
        TProjectSessionData data = testsupport::wholeSessionData();
        const QString path = session->currentproj->filename;
        doc->savetofile(path, data, 0);
        doc = std::make_unique<TdtpDocument>(container);
        doc->Loadfromfile(path, data, true, true, 0, {});
    }

    // Every picture of the page, masks and frames too, at working size.
    static bool working(const TDtpPage *p)
    {
        QList<TDtpImage *> images{p->backgroundL(), p->backgroundR()};
        for (TDtpShape *s : p->GetDtpShapes())
            if (auto *image = dynamic_cast<TDtpImage *>(s))
                images << image;
        for (const TDtpImage *image : images) {
            if (!image->filename().isEmpty() && image->origin() != fo_locallow)
                return false;
            for (const TDtpEffect *e : image->effects())
                if (auto *r = dynamic_cast<const TresourceEffect *>(e); r && r->origin() != fo_locallow)
                    return false;
        }
        return true;
    }

    // The page made current, its pictures loaded and repainted.
    void showLoaded(TDtpPage *p)
    {
        if (doc->currentpage() != p)
            doc->setCurrentpage(p);
        bool error = false;
        ASSERT_TRUE(waitFor([&] { return working(p); })) << session->GetLog(error).toStdString();
        p->DoMustRepaint();
    }

    SessionEnvironment env;
    TSession *session = nullptr;
    QString dirImas;
};

} // namespace

// A masked and framed photo shows its mask and frame each time its page is
// shown: at once from the thumbnails, and once the working pictures have
// loaded.
TEST_F(OpenedPages, MasksAndFramesShowEachTimeThePageIsShown)
{
    const QRgb photoColour = 0xFF2060C0u, frameColour = 0xFFC8A040u;
    picture("photo.png", solidPicture(400, 300, photoColour));
    picture("m1.png", maskframepictures::ellipseMask(400, 300, QRectF(0.1, 0.1, 0.8, 0.8)));
    picture("f1.png", maskframepictures::bandFrame(400, 300, frameColour, QRectF(0.08, 0.08, 0.84, 0.84)));
    TDtpPage *made = newPage(300, 200);
    newPage(300, 200);
    auto *photo = addShape<TDtpImage>(made, "TDtpImage", 20, 40, 120, 90);
    Timainfo user;
    user.origin = ro_user;
    photo->LoadImageFromFile(dirImas + "photo.png", false, false, {}, QString(), false, &user, true, false);
    Timainfo colec;
    colec.origin = ro_colec;
    colec.colec = "C1";
    colec.name = "m1.png";
    photo->AddDtpEffect<TMaskEffect>()->LoadImageFromFile(dirImas + "m1.png", false, false, {}, QString(), false,
                                                          &colec, true, true);
    colec.name = "f1.png";
    photo->AddDtpEffect<TFrameEffect>()->LoadImageFromFile(dirImas + "f1.png", false, false, {}, QString(), false,
                                                           &colec, true, true);
    saveAndOpen();
    TDtpPage *page = doc->GetPage(0);
    TDtpPage *other = doc->GetPage(1);

    auto expectShown = [&](const QString &when) {
        const QImage bm = renderPageOnView(page);
        bm.save(testsupport::renderOutputPath("opened_maskframe_" + when), "PNG");
        auto *shown = static_cast<TDtpImage *>(page->GetDtpShapes().first());
        TBaseFMXDtp *c = shown->control();
        auto at = [&](double fx, double fy) {
            const QPointF p = c->mapToItem(page->GetLayout(), QPointF(c->Width() * fx, c->Height() * fy)) -
                              page->GetLayout()->rect().topLeft();
            return bm.pixel(p.toPoint());
        };
        const std::string w = when.toStdString();
        EXPECT_EQ(at(0.5, 0.5), photoColour) << w;     // the photo inside the mask
        EXPECT_EQ(at(0.12, 0.12), 0xFFFFFFFFu) << w;   // masked away: the page shows
        EXPECT_EQ(at(0.03, 0.5), frameColour) << w;    // the frame's band over it all
    };
    showLoaded(page);
    expectShown("first");

    doc->setCurrentpage(other);
    doc->setCurrentpage(page);
    expectShown("again");
    showLoaded(page);
    expectShown("again_loaded");
}

// A spread whose two background halves hold pictures shows both halves once
// opened from its file, and after an undo.
TEST_F(OpenedPages, BothBackgroundHalvesShowOnceOpenedAndUndone)
{
    const QRgb left = 0xFFC62828u, right = 0xFF1565C0u;
    picture("left.png", solidPicture(200, 100, left));
    picture("right.png", solidPicture(200, 100, right));
    TDtpPage *made = doc->NewPage(pe_all, false);
    Timainfo user;
    user.origin = ro_user;
    made->setbackground(dirImas + "left.png", false, false, false, &user, pp_left);
    made->setbackground(dirImas + "right.png", false, false, false, &user, pp_right);
    made->SetSize(400, 200, false); // both halves hold a picture: the spread splits
    ASSERT_TRUE(made->backgroundR()->Visible());
    saveAndOpen();
    TDtpPage *page = doc->GetPage(0);

    auto expectHalves = [&](const QString &when) {
        const QImage bm = renderPageOnView(page);
        bm.save(testsupport::renderOutputPath("opened_spread_" + when), "PNG");
        EXPECT_EQ(bm.pixel(bm.width() / 4, bm.height() * 3 / 4), left) << when.toStdString();
        EXPECT_EQ(bm.pixel(bm.width() * 3 / 4, bm.height() * 3 / 4), right) << when.toStdString();
    };
    showLoaded(page);
    expectHalves("opened");

    page->NewShape("TDtpRectangle"); // in the middle, clear of both samples
    ASSERT_EQ(doc->UndosCount(), 1);
    doc->MoveToUndo(doc->GetUndo(0), true);
    EXPECT_EQ(page->ShapeCount(), 0);
    expectHalves("undone");
    page->Highres(false); // as the history panel does after a step
    showLoaded(page);
    expectHalves("undone_loaded");
}

// Undoing to a colour fill from before a background took a picture shows
// that colour, not the fill the background showed last.
TEST_F(OpenedPages, ABackgroundUndoneToAColourShowsThatColour)
{
    const QRgb red = 0xFFC62828u, blue = 0xFF1565C0u;
    TDtpPage *page = newPage(300, 200);
    doc->setCurrentpage(page);
    TDtpBackGround *bg = page->backgroundL();
    bg->Setcolor(red);
    bg->Setcolor(blue);
    page->AddUndoAndLock(); // the picture's change, as the designer opens it
    Timainfo user;
    user.origin = ro_user;
    page->setbackground(picture("photo.png", solidPicture(300, 200, 0xFF2E7D32u)), false, false, false, &user,
                        pp_left);
    ASSERT_EQ(doc->UndosCount(), 3);
    ASSERT_EQ(page->changing(), 0);

    doc->MoveToUndo(doc->GetUndo(1), true); // the red fill, two steps back
    const QImage bm = renderPageOnView(page);
    bm.save(testsupport::renderOutputPath("opened_background_undone"), "PNG");
    EXPECT_EQ(bm.pixel(bm.width() / 2, bm.height() / 2), red);
}
