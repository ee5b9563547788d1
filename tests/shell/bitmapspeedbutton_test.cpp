// The skinnable button: its bottom line, state bitmaps, toggle and disabled
// clicks, caption fitting and the class-wide press listener.
#include "windowtest.h"

#include "layoutcheck.h"
#include "ubitmapspeedbutton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>

namespace {

QImage solid(QColor c)
{
    QImage im(8, 8, QImage::Format_ARGB32_Premultiplied);
    im.fill(c);
    return im;
}

// A button with a distinct colour, bitmap and caption colour per state.
struct SkinnedButton
{
    // The host is declared before the button because the button is built as its child; as a member
    // it also deletes the button when the struct goes.
    QWidget host;
    TBitmapSpeedButton *b = new TBitmapSpeedButton(&host);
    int clicks = 0;

    SkinnedButton()
    {
        host.resize(140, 60);
        // In the button's own coordinates it reaches from 0 to 120 across and 0 to 40 down, so
        // (60, 20) is its middle and (300, 20) lies outside.
        b->setGeometry(10, 10, 120, 40);
        b->SetBackgroundColor(QColor(32, 48, 80));
        b->SetBackgroundOverColor(QColor(60, 90, 140));
        b->SetBackgroundPressedColor(QColor(20, 30, 50));
        b->SetBackgroundDisabledColor(QColor(150, 150, 150));
        b->SetTextColor(Qt::white);
        b->SetTextOverColor(Qt::yellow);
        b->SetTextPressedColor(Qt::cyan);
        b->SetBitmap(solid(Qt::red));
        b->SetBitmapOver(solid(Qt::green));
        b->SetBitmapPressed(solid(Qt::blue));
        b->SetBitmapDisabled(solid(Qt::gray));
        b->SetTextVisible(true);
        b->settext(QStringLiteral("Aceptar"));
        // The handler captures this, so the struct must not be copied or moved while its button
        // can still be clicked.
        b->OnClick = [this](TObject *) { ++clicks; };
        host.show();
    }
};

} // namespace

// A channel of 40 or more goes down by 40 and a smaller one goes up by 40, so none leaves the
// range 0 to 255. The fill (32, 48, 80) gives 32+40=72, 48-40=8 and 80-40=40; the second case sets
// 39 beside 40 to show the limit.
TEST(BitmapSpeedButton, BottomLineIsTheFillMovedByFortyPerChannel)
{
    const struct
    {
        QColor fill, line;
    } cases[] = {
        {QColor(32, 48, 80), QColor(72, 8, 40)},
        {QColor(0, 39, 40), QColor(40, 79, 0)},
        {QColor(255, 255, 255, 10), QColor(215, 215, 215)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TBitmapSpeedButton::bottomLineColor(c.fill), c.line) << c.fill.name().toStdString();
        TBitmapSpeedButton b;
        b.SetBackgroundColor(c.fill);
        EXPECT_TRUE(b.outlineBottomOnly());
        EXPECT_EQ(b.currentOutline(), c.line);
        // The third fill is nearly transparent, with an alpha of 10, yet its line is opaque: the
        // fill's alpha is not taken over.
        EXPECT_EQ(b.currentOutline().alpha(), 255);
    }
    // With the outline all round, the state's filet colour is used instead.
    TBitmapSpeedButton b;
    b.SetFiletColor(QColor(1, 2, 3));
    b.Setstrokebottom(false);
    EXPECT_FALSE(b.outlineBottomOnly());
    EXPECT_EQ(b.currentOutline(), QColor(1, 2, 3));
}

TEST(BitmapSpeedButton, StatesShowTheirColoursAndBitmaps)
{
    SkinnedButton s;
    TBitmapSpeedButton *b = s.b;
    EXPECT_EQ(b->currentFill(), QColor(32, 48, 80));
    // Addresses are compared, not pixels: shownBitmap points at the button's own picture for the
    // state.
    EXPECT_EQ(b->shownBitmap(), &b->Bitmap());
    WindowTestEnvironment::screenshot(&s.host, QStringLiteral("idle"));

    // Press and release are sent apart, so that the look in between can be checked.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(b->currentFill(), QColor(20, 30, 50));
    EXPECT_EQ(b->currentTextColor(), QColor(Qt::cyan));
    EXPECT_EQ(b->shownBitmap(), &b->BitmapPressed());
    WindowTestEnvironment::screenshot(&s.host, QStringLiteral("pressed"));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(s.clicks, 1);
    // After the click: the mouse-over look.
    EXPECT_EQ(b->currentFill(), QColor(60, 90, 140));
    EXPECT_EQ(b->shownBitmap(), &b->BitmapOver());
    EXPECT_EQ(b->currentOutline(), TBitmapSpeedButton::bottomLineColor(QColor(60, 90, 140)));

    b->SetEnabled(false);
    EXPECT_EQ(b->currentFill(), QColor(150, 150, 150));
    // The fixture sets no colour for a disabled caption, so this is the button's default.
    EXPECT_EQ(b->currentTextColor(), QColor(158, 141, 141));
    EXPECT_EQ(b->shownBitmap(), &b->BitmapDisabled());
    WindowTestEnvironment::screenshot(&s.host, QStringLiteral("disabled"));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(s.clicks, 1); // no click while disabled
}

// A list's chosen item is pressed and disabled: it wears the pressed look,
// not the grey of an unavailable button.
TEST(BitmapSpeedButton, AChosenItemReadsAsChosenNotAsUnavailable)
{
    SkinnedButton s;
    TBitmapSpeedButton *b = s.b;
    // All three calls are needed. A button that is merely disabled wears the grey (150, 150, 150),
    // as the test above shows; being held down as well gives it the pressed fill (20, 30, 50).
    b->Setstayspressed(true);
    b->SetIsPressed(true);
    b->SetEnabled(false);
    EXPECT_EQ(b->currentFill(), QColor(20, 30, 50));
    EXPECT_EQ(b->currentTextColor(), QColor(Qt::cyan));
    EXPECT_EQ(b->shownBitmap(), &b->BitmapPressed());
    WindowTestEnvironment::screenshot(&s.host, QStringLiteral("chosen"));
}

TEST(BitmapSpeedButton, DisabledButtonWithClickOnDisabledStillReportsItsClick)
{
    SkinnedButton s;
    s.b->Setstayspressed(true);
    s.b->SetIsPressed(true);
    // Without this flag a disabled button swallows its click, as seen earlier.
    s.b->clickondisabled = true;
    s.b->SetEnabled(false);
    QTest::mouseClick(s.b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(s.clicks, 1);
    // The click also turns the toggle: the button was pressed and is now released, so the chosen
    // look gives way to the disabled one.
    EXPECT_FALSE(s.b->IsPressed());
    EXPECT_EQ(s.b->shownBitmap(), &s.b->BitmapDisabled());
}

TEST(BitmapSpeedButton, DisablingTheWidgetDisablesTheButtonButKeepsItReceivingTheMouse)
{
    SkinnedButton s;
    s.b->clickondisabled = true;
    // This is Qt's setEnabled, not the button's own SetEnabled. A widget that Qt holds disabled
    // gets no mouse events, so the button keeps the state for itself in Enabled() and stays
    // enabled for Qt.
    s.b->setEnabled(false);
    EXPECT_FALSE(s.b->Enabled());
    EXPECT_TRUE(s.b->isEnabled());
    QTest::mouseClick(s.b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(s.clicks, 1);
}

TEST(BitmapSpeedButton, ToggleAlternatesOnReleaseInsideOnly)
{
    SkinnedButton s;
    TBitmapSpeedButton *b = s.b;
    b->Setstayspressed(true);
    const QPoint in(30, 20);
    const QPoint out(300, 20);
    const struct
    {
        // Each step presses inside and lets go at this point. A release inside turns the state and
        // counts a click; one outside leaves both as they were. Both "out" steps are needed: one
        // starts from released, the other from pressed.
        QPoint release;
        bool pressedAfter;
        int clicksAfter;
    } steps[] = {{in, true, 1}, {in, false, 2}, {out, false, 2}, {in, true, 3}, {out, true, 3}};
    for (const auto &st : steps) {
        QTest::mousePress(b, Qt::LeftButton, {}, in);
        QTest::mouseRelease(b, Qt::LeftButton, {}, st.release);
        EXPECT_EQ(b->IsPressed(), st.pressedAfter);
        EXPECT_EQ(s.clicks, st.clicksAfter);
    }
    // The last step left the button pressed, so the pressed picture wins over the mouse-over one.
    EXPECT_EQ(b->shownBitmap(), &b->BitmapPressed());
}

TEST(BitmapSpeedButton, AnEmptyStateBitmapShowsTheIdleBitmap)
{
    SkinnedButton s;
    s.b->SetBitmapOver(QImage());
    QTest::mouseClick(s.b, Qt::LeftButton, {}, QPoint(5, 5)); // a click shows the mouse-over bitmap
    // The fill is not concerned; it is the missing picture alone that falls back to the idle one.
    EXPECT_EQ(s.b->shownBitmap(), &s.b->Bitmap());
}

TEST(BitmapSpeedButton, StretchedCaptionTwiceTheRoomIsDrawnAtHalfScale)
{
    TBitmapSpeedButton b;
    b.show(); // a hidden widget gets its resize events only when shown
    b.SetTextVisible(true);
    b.settext(QStringLiteral("Guardar proyecto"));
    b.Setfontstreched(true);
    // The measured text ends in a space, because the button allows for one when it works out the
    // scale; without it the exact comparison below would fail.
    const double textWidth = QFontMetricsF(b.font()).horizontalAdvance(QStringLiteral("Guardar proyecto "));
    b.resize(int(textWidth / 2), 30);
    // The width is cut to whole pixels, so the scale is slightly under one half: a text 101 wide
    // gets 50 pixels and a scale of 50/101, about 0.495. The looser check below allows for that.
    EXPECT_NEAR(b.captionScale(), int(textWidth / 2) / textWidth, 1e-9);
    EXPECT_NEAR(b.captionScale(), 0.5, 0.02);
    // Room enough: scale 1; not stretched: scale 1 even when it does not fit.
    b.resize(int(textWidth) + 10, 30);
    EXPECT_EQ(b.captionScale(), 1);
    // 20 pixels are too few for the caption. Without stretching the scale stays 1 and the text is
    // trimmed instead.
    b.resize(20, 30);
    b.Setfontstreched(false);
    EXPECT_EQ(b.captionScale(), 1);
    EXPECT_TRUE(b.TextIsTrimmed());
}

// A list button beside its picture (a project named by a long file name)
// shrinks its caption into the room right of the picture: it shows whole.
TEST(BitmapSpeedButton, StretchedCaptionBesideItsPictureShowsWhole)
{
    QWidget window;
    window.resize(400, 100);
    auto *b = new TBitmapSpeedButton(&window);
    b->setGeometry(10, 10, 260, 34);
    b->SetTextVisible(true);
    b->SetImageAlign(iaLeft);
    QImage tick(20, 20, QImage::Format_ARGB32_Premultiplied);
    tick.fill(Qt::black);
    b->SetBitmap(tick);
    b->SetImageDims(20, 20);
    b->SetImagePadding(8);
    // The picture takes 20 pixels and 8 of padding on either side, 36 together; the caption starts
    // at 40 and so clears it.
    b->SetTextPadding(40);
    // The 32 characters hold no space, so the caption cannot be broken over lines and has to
    // shrink.
    b->settext(QStringLiteral("0123456789ABCDEF0123456789ABCDE3"));
    b->Setfontstreched(true);
    window.show();
    // The layout is checked once the window is really on the screen and its sizes are settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *caption = b->findChild<ButtonCaption *>();
    ASSERT_TRUE(caption);
    EXPECT_LT(b->captionScale(), 1);
    EXPECT_TRUE(caption->showsWhole());
    EXPECT_TRUE(layoutFaults(&window).isEmpty()) << layoutFaults(&window).join('\n').toStdString();
}

// A caption written on two lines beside its picture ("Administrar mi
// lista" over "de eventos") shows whole while each line fits, though the
// two would not fit on one line; a line too long is cut by itself.
TEST(BitmapSpeedButton, ACaptionOfTwoLinesShowsWholeWhileEachLineFits)
{
    QWidget window;
    window.resize(400, 100);
    auto *b = new TBitmapSpeedButton(&window);
    b->SetTextVisible(true);
    b->SetImageAlign(iaLeft);
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::black);
    b->SetBitmap(icon);
    b->SetImageDims(32, 32);
    b->SetImagePadding(10);
    // 52 is the picture's 32 pixels with 10 of padding on either side, so the caption begins right
    // beside it.
    b->SetTextPadding(52);
    const QString first = QStringLiteral("Administrar mi lista");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *caption = b->findChild<ButtonCaption *>();
    ASSERT_TRUE(caption);
    // The narrowest button that shows the first line whole; on one line
    // with the second it would be cut.
    b->settext(first);
    // The width grows from 60 in steps of 2 until the first line shows whole. The limit of 380
    // ends the loop if it never does and keeps the button within the window of 400.
    int width = 60;
    for (b->setGeometry(10, 10, width, 56); !caption->showsWhole() && width < 380; b->setGeometry(10, 10, width, 56))
        width += 2;
    // The width now fits the first line with next to nothing to spare, so adding two words to that
    // line must cut it.
    b->settext(first + QStringLiteral(" de eventos"));
    ASSERT_FALSE(caption->showsWhole());
    // The same words after a line break fit, which shows that each line is measured by itself.
    b->settext(first + QStringLiteral("\nde eventos"));
    EXPECT_EQ(caption->shownText().toStdString(), "Administrar mi lista\nde eventos");
    EXPECT_TRUE(caption->showsWhole());
    EXPECT_TRUE(layoutFaults(&window).isEmpty()) << layoutFaults(&window).join('\n').toStdString();
    WindowTestEnvironment::screenshot(&window, QStringLiteral("two-lines"));

    // With 40 pixels less the first line is cut, while the shorter second one stays as written.
    b->setGeometry(10, 10, width - 40, 56);
    EXPECT_TRUE(caption->shownText().startsWith(QStringLiteral("Admin")));
    EXPECT_TRUE(caption->shownText().endsWith(QStringLiteral("\nde eventos")));
    EXPECT_FALSE(caption->showsWhole());
}

TEST(BitmapSpeedButton, ImageSitsWhereItsAlignmentSays)
{
    TBitmapSpeedButton b;
    b.show();
    b.resize(100, 40);
    b.SetImageDims(20, 16);
    b.SetImagePadding(3);
    const struct
    {
        TImageAlign align;
        // The area holds the picture and the padding of 3 on both sides: 20+6=26 wide at the left
        // or right, 16+6=22 high at the top or bottom. In a button of 100 by 40 it therefore
        // starts at 100-26=74 or at 40-22=18.
        QRect layout;
    } cases[] = {{iaLeft, QRect(0, 0, 26, 40)},
                 {iaRight, QRect(74, 0, 26, 40)},
                 {iaTop, QRect(0, 0, 100, 22)},
                 {iaBottom, QRect(0, 18, 100, 22)}};
    for (const auto &c : cases) {
        b.SetImageAlign(c.align);
        EXPECT_EQ(b.imageLayoutGeometry(), c.layout) << c.align;
        // The picture itself keeps its size, whatever area it is placed in.
        EXPECT_EQ(b.imageGeometry().size(), QSize(20, 16));
    }
}

TEST(BitmapSpeedButton, EveryPressReachesTheClassListenerEvenWhenDisabled)
{
    SkinnedButton s;
    QList<TObject *> senders;
    // The listener belongs to the class and not to one button, and it refers to this test's own
    // list.
    TBitmapSpeedButton::setclassmousedown([&](TObject *sender) { senders << sender; });
    QTest::mouseClick(s.b, Qt::LeftButton, {}, QPoint(5, 5));
    s.b->SetEnabled(false);
    QTest::mouseClick(s.b, Qt::LeftButton, {}, QPoint(5, 5));
    // Removed before the assertion, which leaves the test on failure; the listener would otherwise
    // stay behind and refer to a list that is gone.
    TBitmapSpeedButton::setclassmousedown(nullptr);
    ASSERT_EQ(senders.size(), 2);
    // The second entry is the press made while the button was disabled.
    EXPECT_EQ(senders[1], s.b);
}
