// The thumbnail kinds: badges, buttons, the template thumbnail's download
// button and the mask's drag image.
#include "sessiontest.h"

#include "../foundation/picturefixtures.h"

#include "thumbwidgets.h"
#include "uappdata.h"
#include "uwndbasethumb.h"
#include "uwndclipartthumb.h"
#include "uwndframethumb.h"
#include "uwndimagethumb.h"
#include "uwndmaskthumb.h"
#include "uwndtemplatethumb.h"

#include <QTest>

#include <memory>

namespace {

// The session is started and given a fresh configuration for each test. env is declared before s,
// so the environment exists before startedSession() runs and outlives the pointer's use. The
// constructor body runs after both.
class ThumbKinds : public ::testing::Test
{
protected:
    ThumbKinds()
    {
        auto g = std::make_unique<TGenconfig>();
        // The two colours differ so that a badge's fill alone tells which of them was picked.
        g->usedcolor = {200, 10, 10};
        g->uploadedcolor = {10, 200, 10};
        // The session takes the configuration over here, so a test that wants another setting
        // changes it through s->genconfig, before it builds its thumbnail.
        s->genconfig = std::move(g);
    }
    SessionEnvironment env;
    TSession *s = startedSession();
};

TEST_F(ThumbKinds, UseBadges)
{
    struct Case
    {
        const char *what;
        // A factory rather than an object, as the rows build different classes. They all come back
        // through the photo thumbnail's pointer, which is the base they share.
        std::function<std::unique_ptr<TWindowLessImagethumb>()> make;
        int used;
        bool web;
        bool shown;
        // Compared only for rows whose badge shows, so the others leave it empty. The expected
        // alpha of 225 is not in the configured colours: the thumbnail adds it.
        QColor fill;
    };
    const auto photo = [] { return std::make_unique<TWindowLessImagethumb>(true); };
    const Case cases[] = {
        {"used photo", photo, 2, false, true, QColor(200, 10, 10, 225)},
        {"uploaded photo", photo, 2, true, true, QColor(10, 200, 10, 225)},
        {"unused photo", photo, 0, false, false, {}},
        {"unused uploaded photo", photo, 0, true, false, {}},
        {"background", [] { return std::make_unique<TWindowLessBckthumb>(true); }, 3, false, false, {}},
        {"photo without badge", [] { return std::make_unique<TWindowLessImagethumb>(false); }, 3, false, false, {}},
        {"clipart", [] { return std::make_unique<TWindowLessClipArtthumb>(false); }, 3, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = c.make();
        // Being uploaded changes the badge's colour but does not bring it up: with a count of 0 it
        // stays hidden even when this flag is set.
        t->setwebavailable(c.web);
        t->Setused(c.used);
        EXPECT_EQ(t->used(), c.used);
        // The badge may not exist at all for a kind built without one, hence the pointer test
        // first. isHidden() is asked because isVisible() would also be false for a thumbnail whose
        // window was never shown.
        const bool shown = t->IWebAvailable && !t->IWebAvailable->isHidden();
        EXPECT_EQ(shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(t->IWebAvailable->fill(), c.fill);
            EXPECT_EQ(t->Lused->text(), QString::number(c.used));
            // At the top right corner of the layout.
            EXPECT_EQ(t->IWebAvailable->logicalRect(), QRectF(t->width() - 23, 2, 21, 21));
        }
    }
    // Back to 0 hides the badge.
    TWindowLessImagethumb t(true);
    // The rows with a count of 0 above start from a new thumbnail; only this sequence makes a
    // badge that is already up go away.
    t.Setused(1);
    ASSERT_FALSE(t.IWebAvailable->isHidden());
    t.Setused(0);
    EXPECT_TRUE(t.IWebAvailable->isHidden());
}

TEST_F(ThumbKinds, BadgeRingWithoutStrokeTakesTheFill)
{
    s->genconfig->stroke_circle = false;
    TWindowLessImagethumb t(true);
    t.Setused(1);
    EXPECT_EQ(t.IWebAvailable->stroke(), t.IWebAvailable->fill());
    EXPECT_EQ(t.Circle1->stroke(), t.Circle1->fill());
}

TEST_F(ThumbKinds, UseBadgeClickAndHover)
{
    QWidget host;
    host.resize(200, 150);
    TWindowLessImagethumb t(true);
    // t is declared after host, so it is destroyed first, before the host deletes the children it
    // still has.
    t.getvisualcontrol()->setParent(&host);
    host.show();
    int clicks = 0, enters = 0;
    t.fonusedclick = [&](TObject *sender) {
        // The handler gets the thumbnail, not the label that took the click.
        EXPECT_EQ(sender, &t);
        ++clicks;
    };
    t.FOnUsedEnter = [&](TObject *) { ++enters; };
    t.Setused(2);
    QTest::mouseClick(t.Lused, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Sent by hand so that the result does not depend on where the real pointer is. sendEvent()
    // returns after delivery, so the counter and the white ring can be checked at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(t.Lused, &enter);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(t.IWebAvailable->stroke(), QColor(255, 255, 255));
}

TEST_F(ThumbKinds, NumberBadges)
{
    TWindowLessImagethumb photo(true);
    photo.setNum("7");
    EXPECT_FALSE(photo.Circle1->isHidden());
    EXPECT_EQ(photo.TNum->text(), "7");
    photo.setNum("");
    EXPECT_TRUE(photo.Circle1->isHidden());
}

TEST_F(ThumbKinds, FeaturedAndRotateButtonsAndTheirPlaces)
{
    const QImage rotate = fixtures::solid(16, 16, qRgb(1, 2, 3));
    const QImage featured = fixtures::solid(16, 16, qRgb(255, 200, 0));
    const QImage plain = fixtures::solid(16, 16, qRgb(90, 90, 90));
    // The icons are static, shared by all photo thumbnails, so they are set before one is built
    // and emptied again at the end of the test.
    TWindowLessImagethumb::setbms(rotate, featured, plain);
    TWindowLessImagethumb t(true);
    EXPECT_FALSE(t.destacable());
    // Toggled while hidden: the icon follows, the button stays hidden.
    t.setdestacada(true);
    EXPECT_FALSE(t.destacable());
    EXPECT_EQ(t.IDestaca->bitmap(), featured);
    t.setdestacable(true);
    EXPECT_TRUE(t.destacable());
    t.setdestacada(false);
    EXPECT_EQ(t.IDestaca->bitmap(), plain);
    EXPECT_TRUE(t.destacable());

    t.setrotable(true);
    EXPECT_FALSE(t.CRotateR->isHidden());
    EXPECT_EQ(t.IRotateL->bitmap(), rotate);
    EXPECT_EQ(t.IRotateR->bitmap(), rotate.mirrored(true, false));
    EXPECT_EQ(t.CRotateR->logicalRect(), QRectF(150 - 24, 96 - 24, 19, 19));
    EXPECT_EQ(t.CRotateL->logicalRect(), QRectF(150 - 46, 96 - 24, 19, 19));
    EXPECT_EQ(t.CDestaca->logicalRect(), QRectF(5, 96 - 24, 19, 19));
    // After a resize the buttons keep to the picture's corners.
    t.Setwidth(200);
    t.Setheight(180);
    // The picture ends 17 above the thumbnail's bottom: 180 - 17 = 163. The buttons therefore sit
    // at y = 139, with the right one at x = 176 and the left one at x = 154.
    const qreal ih = 180 - 17;
    EXPECT_EQ(t.CRotateR->logicalRect(), QRectF(200 - 24, ih - 24, 19, 19));
    EXPECT_EQ(t.CRotateL->logicalRect(), QRectF(200 - 46, ih - 24, 19, 19));
    EXPECT_EQ(t.CDestaca->logicalRect(), QRectF(5, ih - 24, 19, 19));

    int right = 0, left = 0, feat = 0;
    t.FOnRotateR = [&](TObject *) { ++right; };
    t.FOnRotateL = [&](TObject *) { ++left; };
    t.FOnDestaca = [&](TObject *) { ++feat; };
    QWidget host;
    host.resize(300, 300);
    t.getvisualcontrol()->setParent(&host);
    host.show();
    QTest::mouseClick(t.IRotateR, Qt::LeftButton);
    // Clicked near the corner of its ring, while the other two are clicked on the icon: either
    // part has to reach the handler.
    QTest::mouseClick(t.CRotateL, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(t.IDestaca, Qt::LeftButton);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(feat, 1);
    t.setrotable(false);
    EXPECT_TRUE(t.CRotateR->isHidden());
    EXPECT_TRUE(t.IRotateL->isHidden());
    TWindowLessImagethumb::setbms({}, {}, {});
}

// A template thumbnail on a drawing area, as the template column shows it:
// at 0.7 and away from the corner, so that the mouse goes through the same
// mapping as in the column.
struct DrawnTemplate
{
    DrawnTemplate()
    {
        area.resize(200, 200);
        // Without flow the thumbnail is in place at once, so at() gives the right points from the
        // first click or grab.
        t.Animate(0.7f, 10, 30, false);
        area.setItems(QList<TWindowLesstemplatethumb *>{&t});
        area.show();
    }
    // A point of the thumbnail, in logical pixels, on the area.
    QPoint at(QPointF logical) const
    {
        // With the placing above, logical (100, 50) becomes (10 + 70, 30 + 35) = (80, 65).
        // Position and scale are read at each call, so it still holds after a move.
        return (QPointF(t.itemRect().topLeft()) + logical * t.itemScale()).toPoint();
    }
    QRgb pixel(QPointF logical) { return area.grab().toImage().pixel(at(logical)); }
    void click(QPointF logical) { QTest::mouseClick(&area, Qt::LeftButton, {}, at(logical)); }

    ThumbDrawArea area;
    TWindowLesstemplatethumb t;
};

TEST_F(ThumbKinds, TemplateNumberAndDownloadButton)
{
    DrawnTemplate d;
    TWindowLesstemplatethumb &t = d.t;
    // The number's circle shows also without a number, and takes the mouse.
    const QRectF num = t.Circle1.rect;
    EXPECT_EQ(num, QRectF(2, 2, 21, 21));
    int begins = 0, downloads = 0;
    t.FOnBeginDrag = [&](TObject *) { ++begins; };
    t.FOnDownloadClick = [&](TObject *) { ++downloads; };
    // With the automatic drag off, a press on the picture is reported through FOnBeginDrag, which
    // is what the counter relies on.
    t.setdragmode(false);
    t.setNum("");
    EXPECT_GT(qRed(d.pixel(num.center())), 240);
    d.click(num.center());
    EXPECT_EQ(begins, 0);
    // A press on the picture is the drag's.
    d.click(t.boxRect().center());
    EXPECT_EQ(begins, 1);

    t.setenabled();
    EXPECT_FALSE(t.B.visible);
    EXPECT_TRUE(t.dragmodeAutomatic());
    t.setdisabled();
    // Repeated on purpose: the state is set, not counted, so the single setenabled() below must
    // undo both calls.
    t.setdisabled();
    EXPECT_TRUE(t.B.visible);
    EXPECT_FALSE(t.dragmodeAutomatic());
    EXPECT_EQ(t.B.rect, QRectF(0, 113 - 31, 71, 31));
    // A point 3 from the button's left edge. It is read again once the button is gone, to show
    // that the area was really repainted.
    const QPointF inButton(3, t.B.rect.center().y());
    EXPECT_EQ(d.pixel(inButton), qRgb(255, 255, 255));
    d.click(t.B.rect.center());
    EXPECT_EQ(downloads, 1);
    // Unlike the number's circle, the button does not keep the press to itself: the same click
    // also raises FOnBeginDrag, taking the count from 1 to 2.
    EXPECT_EQ(begins, 2);
    t.setenabled();
    EXPECT_FALSE(t.B.visible);
    EXPECT_TRUE(t.dragmodeAutomatic());
    EXPECT_NE(d.pixel(inButton), qRgb(255, 255, 255));
}

TEST_F(ThumbKinds, TemplateTrash)
{
    const QImage trash = fixtures::solid(16, 16, qRgb(9, 9, 9));
    TWindowLesstemplatethumb::setbms(trash);
    DrawnTemplate d;
    TWindowLesstemplatethumb &t = d.t;
    t.settrashable(true);
    EXPECT_TRUE(t.CTrash.visible);
    t.Setheight(150);
    // The ring follows the new height: 150 - 17 - 24 = 109.
    EXPECT_EQ(t.CTrash.rect, QRectF(5, 150 - 17 - 24, 19, 19));
    // The icon inside the ring.
    EXPECT_EQ(d.pixel(t.CTrash.rect.center()), qRgb(9, 9, 9));
    int trashed = 0, enters = 0, exits = 0;
    t.FOnTrash = [&](TObject *) { ++trashed; };
    t.FOnTrashEnter = [&](TObject *) { ++enters; };
    t.FOnTrashExit = [&](TObject *) { ++exits; };
    QTest::mouseMove(&d.area, d.at(t.CTrash.rect.center()));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(t.trashStroke(), QColor(255, 255, 255));
    d.click(t.CTrash.rect.center());
    EXPECT_EQ(trashed, 1);
    // The mouse never leaves the area widget here; enter and exit are worked out for the drawn
    // ring inside it.
    QTest::mouseMove(&d.area, d.at(t.boxRect().center()));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(t.trashStroke(), QColor(0, 0, 0));
    t.settrashable(false);
    EXPECT_FALSE(t.CTrash.visible);
    EXPECT_NE(d.pixel(t.CTrash.rect.center()), qRgb(9, 9, 9));
    // The same point as the earlier click, now without effect: a hidden ring takes no mouse.
    d.click(t.CTrash.rect.center());
    EXPECT_EQ(trashed, 1);
    TWindowLesstemplatethumb::setbms({});
}

TEST_F(ThumbKinds, DrawnTemplateMovesAsTheLayoutDoes)
{
    DrawnTemplate d;
    TWindowLesstemplatethumb &t = d.t;
    // The full size of 150 x 113 at 0.7 gives 105 x 79.1, rounded to 79.
    EXPECT_EQ(t.itemRect(), QRect(10, 30, 105, 79));
    // At once without flow; a move to where it stands starts nothing.
    t.Animate(0.7f, 10, 30, true);
    EXPECT_FALSE(t.animating());
    t.Animate(1, 30, 40, true);
    EXPECT_TRUE(t.animating());
    // It moves from where it stands, not at once.
    EXPECT_LT(t.itemScale(), 1.0);
    // The move advances only while events are processed, which this wait does, for at most a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t.animating(); }, 1000));
    EXPECT_EQ(t.itemScale(), 1.0);
    EXPECT_EQ(t.itemRect(), QRect(30, 40, 150, 113));
    // A new call ends the move under way.
    t.Animate(0.7f, 0, 0, true);
    t.Animate(0.5f, 5, 5, false);
    EXPECT_FALSE(t.animating());
    // The position is the second call's target at once, with nothing left of the move to (0, 0).
    EXPECT_EQ(t.itemPos(), QPointF(5, 5));
}

TEST_F(ThumbKinds, MaskDragImageHasAWhiteGround)
{
    // A mask picture: black where the photo shows, transparent elsewhere.
    QImage mask(20, 20, QImage::Format_ARGB32_Premultiplied);
    // The whole picture is transparent, so a white pixel in the drag image can only come from the
    // ground painted under it.
    mask.fill(Qt::transparent);
    TWindowLessMaskthumb m(false);
    m.setbm(mask);
    const QImage dragImage = m.getdraggablecontrol()->renderOffScreen();
    EXPECT_EQ(dragImage.pixel(75, 48), qRgb(255, 255, 255));
    // A frame draws only what it has.
    TWindowLessFramethumb f(false);
    f.setbm(mask);
    // The same picture and the same point, the middle of the 150 x 96 picture area, stay fully
    // transparent for a frame.
    EXPECT_EQ(qAlpha(f.getdraggablecontrol()->renderOffScreen().pixel(75, 48)), 0);
}

TEST_F(ThumbKinds, KindsAsADropReadsThem)
{
    EXPECT_EQ(TWindowLessImagethumb(true).kind(), DragPayloadKind::photo);
    EXPECT_EQ(TWindowLessBckthumb(false).kind(), DragPayloadKind::background);
    EXPECT_EQ(TWindowLessClipArtthumb(false).kind(), DragPayloadKind::clipart);
    EXPECT_EQ(TWindowLessMaskthumb(false).kind(), DragPayloadKind::mask);
    EXPECT_EQ(TWindowLessFramethumb(false).kind(), DragPayloadKind::frame);
    TWindowLesstemplatethumb page;
    EXPECT_EQ(page.kind(), DragPayloadKind::templatePage);
    // A page is no image payload, so a drop that asks for one gets null and has to use
    // templatePayloadOf(), which hands back the very same object.
    EXPECT_EQ(imagePayloadOf(&page), nullptr);
    EXPECT_EQ(templatePayloadOf(&page), &page);
}

} // namespace
