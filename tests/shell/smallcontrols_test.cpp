// The small controls: an image whose opacity ignores its parents, an image
// control that ignores a drag leaving it, and the button with two extra
// clickable images and their press effects.
#include "windowtest.h"

#include "ubitmapspeedbuttonex.h"
#include "uimagecontrols.h"

#include <QDragLeaveEvent>
#include <QFrame>
#include <QTest>

namespace {

// The alpha an image of opaque red drawn over nothing ends up with.
int drawnAlpha(QWidget *container, OpacityImage *image)
{
    QImage out(container->size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    container->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(out.pixel(image->geometry().center()));
}

} // namespace

// 0.5 inside a container of 0.5 draws at 0.5; disabled at 0.4. The plain
// image multiplies its parents in.
TEST(SmallControls, AbsoluteOpacityIgnoresTheParents)
{
    QWidget container;
    container.resize(60, 40);
    container.setProperty("Opacity", 0.5);
    QImage red(20, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    auto *own = new TImageAbsoluteOpacity(&container);
    auto *plain = new OpacityImage(&container);
    own->setGeometry(0, 0, 30, 40);
    plain->setGeometry(30, 0, 30, 40);
    for (OpacityImage *im : {static_cast<OpacityImage *>(own), plain}) {
        im->SetBitmap(red);
        im->SetOpacity(0.5);
    }
    const struct
    {
        bool enabled;
        double own, plain;
    } cases[] = {{true, 0.5, 0.25}, {false, 0.4, 0.25}, {true, 0.5, 0.25}};
    for (const auto &c : cases) {
        own->setEnabled(c.enabled);
        plain->setEnabled(c.enabled);
        EXPECT_DOUBLE_EQ(own->AbsoluteOpacity(), c.own);
        EXPECT_DOUBLE_EQ(plain->AbsoluteOpacity(), c.plain);
        EXPECT_NEAR(drawnAlpha(&container, own), c.own * 255, 1.5) << c.enabled;
        EXPECT_NEAR(drawnAlpha(&container, plain), c.plain * 255, 1.5) << c.enabled;
    }
}

// A drag leaving the image control turns its light off and tells; the
// variant ignores it.
TEST(SmallControls, ImageControlExIgnoresADragLeavingIt)
{
    ImageControl plain;
    TImageControlEx ex;
    int plainLeaves = 0, exLeaves = 0;
    plain.OnDragLeave = [&](TObject *) { ++plainLeaves; };
    ex.OnDragLeave = [&](TObject *) { ++exLeaves; };
    QDragLeaveEvent leave;
    // The widgets' own handling, as the drag machinery calls it.
    static_cast<QObject &>(plain).event(&leave);
    static_cast<QObject &>(ex).event(&leave);
    EXPECT_EQ(plainLeaves, 1);
    EXPECT_EQ(exLeaves, 0);
}

// Each extra image fires its own event with the button as sender; a press
// turns the glow off and the sharpen effect on, the release turns sharpen
// off. A style without a glow still sharpens.
TEST(SmallControls, ButtonExImagesClickAndSwitchTheirEffects)
{
    registerControlStyle("noglow", [](QWidget *root) {
        auto *rect = new QFrame(root);
        rect->setObjectName("rectone");
        rect->setGeometry(0, 0, 14, 14);
        auto *sharp = new SharpenEffect(rect);
        sharp->setObjectName("sharpone");
        sharp->setEnabled(false);
        rect->setGraphicsEffect(sharp);
        auto *notAGlow = new SharpenEffect(root);
        notAGlow->setObjectName("glowtwo"); // of another kind: skipped
    });
    for (const QString style : {"bitmapspeedbuttonexstyle", "noglow"}) {
        SCOPED_TRACE(style.toStdString());
        QWidget host;
        auto *b = new TBitmapSpeedButtonEx(&host);
        b->resize(60, 30);
        b->SetStyleLookup(style);
        host.resize(80, 40);
        host.show();
        QList<std::pair<int, TObject *>> clicks;
        b->OnImageOneclick = [&](TObject *s) { clicks.append({1, s}); };
        b->OnImageTwoclick = [&](TObject *s) { clicks.append({2, s}); };
        for (int which : {1, 2}) {
            const QString n = which == 1 ? "one" : "two";
            auto *rect = b->findChild<QWidget *>("rect" + n);
            if (!rect) {
                EXPECT_EQ(style, "noglow");
                continue;
            }
            auto *glow = b->findChild<QGraphicsEffect *>("glow" + n);
            auto *sharp = b->findChild<QGraphicsEffect *>("sharp" + n);
            ASSERT_TRUE(sharp);
            QTest::mousePress(rect, Qt::LeftButton, {}, QPoint(3, 3));
            if (glow) {
                EXPECT_FALSE(glow->isEnabled());
            }
            EXPECT_TRUE(sharp->isEnabled());
            QTest::mouseRelease(rect, Qt::LeftButton, {}, QPoint(3, 3));
            EXPECT_FALSE(sharp->isEnabled());
            ASSERT_FALSE(clicks.isEmpty());
            EXPECT_EQ(clicks.last().first, which);
            EXPECT_EQ(clicks.last().second, b);
        }
        if (style == "bitmapspeedbuttonexstyle") {
            EXPECT_EQ(clicks.size(), 2);
            // The extra images take no clicks themselves; they hide on request.
            ASSERT_TRUE(b->FImageOne && b->FImageTwo);
            EXPECT_TRUE(b->FImageOne->testAttribute(Qt::WA_TransparentForMouseEvents));
            b->setimagetwovisible(false);
            EXPECT_TRUE(b->FImageTwo->isHidden());
            WindowTestEnvironment::screenshot(&host, "buttonex");
        } else {
            EXPECT_EQ(clicks.size(), 1);
        }
    }
    registerControlStyle("noglow", nullptr);
}
