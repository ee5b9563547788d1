// The colour windows: the palette's swatches and free colour, the plain
// colour window with a fill's transparency, and the gradient editor of a
// background, each opened by the designer for the panel that asks.
#include "panelscenes.h"

#include "hookguards.h"
#include "ucolorpanel.h"
#include "ucombotrackbar.h"
#include "udtpmemo.h"
#include "uwndcolor.h"
#include "uwnddegradats.h"
#include "uwndpalete.h"

#include <QComboBox>
#include <QLabel>

using namespace panelscenes;

namespace {

// A palette shown alone in a window of its own, as the customer sees it
// inside the colour windows.
struct ShownPalette
{
    ShownPalette()
    {
        host.resize(220, 200);
        palette.LO()->setParent(&host);
        palette.LO()->move(10, 10);
        palette.LO()->show();
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        palette.fonchange = [this](TObject *) { ++changes; };
    }
    QWidget host;
    Twndpalete palette;
    int changes = 0;
};

QFrame *selectedSwatch(const Twndpalete &p)
{
    for (QFrame *r : p.L + p.LPredef)
        if (Twndpalete::swatchTag(r) == 1)
            return r;
    return nullptr;
}

TDtpBackGround *plainBackground(TWNDMaquetador *d)
{
    auto *bg = shape<TDtpBackGround>(d->doc.get(), "LAST_BL");
    if (d->doc->currentpage() != bg->page()) {
        d->MoveToPage(bg->page());
        d->PageIndexChanged();
        QCoreApplication::processEvents();
    }
    bg->page()->setCurrentShape(bg);
    QCoreApplication::processEvents();
    return bg;
}

} // namespace

// The 25 fixed colours column by column; a colour given with any alpha is
// the opaque one; a colour no swatch holds lands in the fifth preferred
// swatch; a click on a swatch of a new colour reports twice (the free
// colour panel first); the ">" button stores the colour shown.
TEST(ColourPalette, SwatchesSelectionAndClicks)
{
    ShownPalette s;
    Twndpalete &p = s.palette;
    const quint32 expected[25] = {0xFF960000, 0xFFC80000, 0xFFFF0000, 0xFFFF6400, 0xFFFF9600, 0xFF00FF00, 0xFF00C800,
                                  0xFF009600, 0xFFC8C800, 0xFFFFFF00, 0xFF0000FF, 0xFF0000C8, 0xFF009696, 0xFF00C8C8,
                                  0xFF00FFFF, 0xFFFF00FF, 0xFFC800C8, 0xFF960096, 0xFF706170, 0xFF967700, 0xFF000000,
                                  0xFF373737, 0xFF646464, 0xFFC8C8C8, 0xFFFFFFFF};
    ASSERT_EQ(p.L.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(Twndpalete::swatchColor(p.L[i]), expected[i]) << "r" << i + 1;
        EXPECT_EQ(p.L[i]->geometry(), QRect(8 + 24 * (i / 5), 8 + 24 * (i % 5), 20, 20)) << "r" << i + 1;
    }
    EXPECT_EQ(selectedSwatch(p), p.L[0]);

    p.Setcolor(0x00FF0000);
    EXPECT_EQ(selectedSwatch(p), p.swatch("r3"));
    EXPECT_EQ(p.CPColor()->color(), 0xFFFF0000u);
    EXPECT_EQ(p.Rsel()->geometry(), QRect(p.swatch("r3")->x() - 3, p.swatch("r3")->y() - 3, 26, 26));

    p.Setcolor(0xFF123456);
    EXPECT_EQ(selectedSwatch(p), p.LPredef[4]);
    EXPECT_EQ(Twndpalete::swatchColor(p.LPredef[4]), 0xFF123456u);
    EXPECT_EQ(p.findbasiccolor(), 0xFF123456u);

    s.changes = 0;
    click(p.swatch("r7"));
    EXPECT_EQ(s.changes, 2) << "the free colour panel reports first, then the swatch";
    EXPECT_EQ(p.color(), 0xFF00C800u);
    EXPECT_EQ(Twndpalete::swatchColor(p.LPredef[4]), 0xFF00C800u);
    EXPECT_EQ(selectedSwatch(p), p.swatch("r7"));
    s.changes = 0;
    click(p.swatch("r7"));
    EXPECT_EQ(s.changes, 1) << "the same colour again";

    int stored = -1;
    quint32 storedColour = 0;
    p.fOnpredef = [&](int i, quint32 c) {
        stored = i;
        storedColour = c;
    };
    click(p.button("Button2"));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(storedColour, 0xFF00C800u);
    quint32 v = 0;
    p.getpredefcolor(1, v);
    EXPECT_EQ(v, 0xFF00C800u);
    EXPECT_TRUE(p.button("Button5")->isHidden());
    WindowTestEnvironment::screenshot(&s.host, "swatches");

    // "Mas colores" shows the free colour panel; a click in it picks a colour
    // into the fifth swatch.
    click(p.button("BMore"));
    EXPECT_TRUE(p.CPColor()->isVisible());
    EXPECT_EQ(p.button("BMore")->text(), "Menos colores");
    s.changes = 0;
    const QRect sq = p.CPColor()->squareRect();
    QTest::mouseClick(s.host.windowHandle(), Qt::LeftButton, {},
                      p.CPColor()->mapTo(&s.host, QPoint(sq.right() - 2, sq.top() + 2)));
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(selectedSwatch(p), p.LPredef[4]);
    EXPECT_EQ(Twndpalete::swatchColor(p.LPredef[4]), p.color());
    WindowTestEnvironment::screenshot(&s.host, "freecolour");
    click(p.button("BMore"));
    EXPECT_EQ(p.button("BMore")->text(), "Mas colores");
}

// The transparency shown for a fill's alpha and the alpha of a typed
// percentage, rounded half to even.
TEST(ColourWindow, TransparencyTable)
{
    const std::pair<int, int> shown[] = {{255, 0}, {0, 100}, {128, 50}};
    for (auto [alpha, percent] : shown)
        EXPECT_EQ(Twndcolor::alphaToPercent(alpha), percent) << alpha;
    const std::pair<int, int> typed[] = {{10, 230}, {30, 178}, {50, 128}, {70, 76}, {0, 255}, {100, 0}};
    for (auto [percent, alpha] : typed)
        EXPECT_EQ(Twndcolor::percentToAlpha(percent), alpha) << percent;
}

// The text panel's fill colour through the designer's colour window: a
// transparent fill turns opaque at once; a swatch colours the fill; a
// typed transparency sets its alpha, "abc" is ignored; "Cancelar" brings
// colour and alpha back.
TEST(ColourWindow, TextFillOpenedPickedTypedAndCancelled)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    auto *text = shape<TDtpMemo>(d->doc.get(), "TEXT2");
    ASSERT_TRUE(text);
    select(d, text);
    ASSERT_EQ(text->BackGroundAlpha(), 0);
    const quint32 colour = text->BackGroundColor();
    click(d->WNDTextProps->button("RBackColor"));
    Twndcolor *w = d->wndcolor;
    ASSERT_TRUE(w->LColor()->isVisible());
    EXPECT_EQ(w->LColor()->parentWidget(), d->IViewPortBack());
    EXPECT_EQ(text->BackGroundAlpha(), 255) << "a transparent fill is opaque as soon as the window opens";
    EXPECT_EQ(w->CBAlpha()->Value(), 0);
    EXPECT_TRUE(w->CBAlpha()->isVisible());
    EXPECT_FALSE(w->button("BDegradados")->isVisible()) << "a text has no gradient";

    click(w->wndpalete->swatch("r11"));
    EXPECT_EQ(text->BackGroundColor(), 0xFF0000FFu);
    typeInto(w->CBAlpha(), "30");
    key(w->CBAlpha(), Qt::Key_Return);
    EXPECT_EQ(text->BackGroundAlpha(), 178);
    typeInto(w->CBAlpha(), "abc");
    key(w->CBAlpha(), Qt::Key_Return);
    EXPECT_EQ(text->BackGroundAlpha(), 178) << "no number, no change";
    EXPECT_TRUE(w->LColor()->isVisible()) << "the window stays usable";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "picked");

    click(w->button("BCancel"));
    EXPECT_FALSE(w->LColor()->isVisible());
    EXPECT_EQ(text->BackGroundColor(), colour);
    EXPECT_EQ(text->BackGroundAlpha(), 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "cancelled");
}

// A window prepared without an alpha callback drops a transparency change
// and logs it; nothing is raised inside the control's handler.
TEST(ColourWindow, TransparencyWithoutAlphaCallbackIsIgnored)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndcolor *w = d->wndcolor;
    const qsizetype boxesBefore = env.boxes.size();
    quint32 picked = 0;
    w->setdata(true, [&](quint32 c) { picked = c; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               0xFF000000, 255, nullptr, nullptr, nullptr, false);
    d->showColourWindow(w->LColor());
    QCoreApplication::processEvents();
    EXPECT_NO_THROW(w->CBAlphaChange(true));
    typeInto(w->CBAlpha(), "40");
    key(w->CBAlpha(), Qt::Key_Return);
    for (qsizetype i = boxesBefore; i < env.boxes.size(); ++i)
        ADD_FAILURE() << "a box was shown: " << env.boxes[i].text.toStdString();
    EXPECT_TRUE(env.shownMessage().isEmpty());
    EXPECT_TRUE(w->LColor()->isVisible());
    click(w->wndpalete->swatch("r1"));
    EXPECT_EQ(picked, 0xFF960000u) << "the window keeps working";
}

// A solid background opens the colour window with the gradient switch; the
// switch makes a gradient of the colour and opens the editor; a burst of
// start colours is one undo step; the direction follows the combo;
// "Modo color plano" makes it solid again; a background opened with a
// gradient goes straight to the editor, whose "Cancelar" restores it.
TEST(GradientEditor, RoutingBurstAndCancel)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TDtpBackGround *bg = plainBackground(d);
    ASSERT_EQ(d->WNDImaprops->FIma, bg);
    ASSERT_EQ(bg->colordir(), -1);
    click(d->WNDImaprops->button("BBackColor"));
    Twndcolor *w = d->wndcolor;
    Twnddegradats *g = d->wnddegradats;
    ASSERT_TRUE(w->LColor()->isVisible());
    ASSERT_TRUE(w->button("BDegradados")->isVisible());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "solid");

    click(w->button("BDegradados"));
    EXPECT_FALSE(w->LColor()->isVisible());
    ASSERT_TRUE(g->LColor()->isVisible());
    EXPECT_EQ(bg->colordir(), 0);
    EXPECT_EQ(bg->color2(), bg->color());

    const int before = undos(d);
    for (const char *r : {"r1", "r6", "r11"})
        click(g->CPColor1->swatch(r));
    EXPECT_EQ(undos(d), before + 1) << "one burst, one undo step";
    EXPECT_EQ(bg->color(), 0xFF0000FFu);
    click(g->CPColor2->swatch("r25"));
    EXPECT_EQ(bg->color2(), 0xFFFFFFFFu);
    g->CBDir()->setCurrentIndex(1);
    EXPECT_EQ(bg->colordir(), 1);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "gradient");

    // A preferred colour stored in the end palette shows in the start one
    // and in the plain window, and goes into the project.
    click(g->CPColor2->button("Button3"));
    quint32 a = 0, b = 0, c = 0, e = 0;
    g->CPColor1->getpredefcolor(2, a);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    g->CPColor2->getpredefcolor(2, b);
    EXPECT_EQ(a, b);
    w->getpredefs(a, b, c, e);
    EXPECT_EQ(c, Twndpalete::swatchColor(g->CPColor2->LPredef[2]));

    click(g->button("BDegradados"));
    EXPECT_EQ(bg->colordir(), -1);
    EXPECT_TRUE(w->LColor()->isVisible());
    EXPECT_EQ(w->wndpalete->color(), bg->color());
    click(w->button("BOk"));

    // Opened again with a gradient: straight to the editor.
    bg->Setcolordir(1);
    bg->Setcolor2(0xFF00FF00);
    const quint32 c1 = bg->color();
    click(d->WNDImaprops->button("BBackColor"));
    EXPECT_FALSE(w->LColor()->isVisible());
    ASSERT_TRUE(g->LColor()->isVisible());
    EXPECT_EQ(g->CBDir()->currentIndex(), 1);
    click(g->CPColor1->swatch("r3"));
    g->CBDir()->setCurrentIndex(0);
    click(g->button("BCancel"));
    EXPECT_EQ(bg->color(), c1);
    EXPECT_EQ(bg->color2(), 0xFF00FF00u);
    EXPECT_EQ(bg->colordir(), 1);
    EXPECT_FALSE(g->LColor()->isVisible());
}
