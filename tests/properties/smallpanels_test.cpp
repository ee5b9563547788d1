// The clipart, rectangle and QR code panels, docked as the designer docks
// them and used by clicks: quarter turns that turn the box about its
// centre, the mirror, order and shadow; a free colour or the palette's
// swatches for a rectangle; a code written again only for a new text.
#include "panelscenes.h"

#include "ubaserectangle.h"
#include "ucolorpanel.h"
#include "udtpbarcode.h"
#include "udtpeffect.h"
#include "udtprectangle.h"
#include "uwndbarcodeprops.h"
#include "uwndclipartprops.h"
#include "uwndrectangleprops.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace panelscenes;

namespace {

// A new object of that class on the page of that id, with those bounds,
// selected as a click on it selects it.
template<class T>
T *placed(TWNDMaquetador *d, const char *page, const char *cls, QRectF bounds)
{
    TDtpPage *p = pageById(d->doc.get(), QString::fromLatin1(page));
    auto *s = dynamic_cast<T *>(p->NewShape(QString::fromLatin1(cls)));
    s->setdocbounds(float(bounds.x()), float(bounds.y()), float(bounds.width()), float(bounds.height()), 0, true);
    select(d, s);
    return s;
}

int height(QWidget *panel, const char *row)
{
    return panel->findChild<QWidget *>(QString::fromLatin1(row))->maximumHeight();
}

} // namespace

// A 40 x 20 mm clipart at (10, 10) turned right is a 20 x 40 box at
// (20, 0) with its picture turned by 90; left brings it back; the mirror
// changes the crop only; shadow buttons take turns; "to the back" puts it
// under the other objects. On a page without new objects the movement
// rows close.
TEST(ClipartPanel, TurnsMirrorOrderShadowAndRows)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDClipArtprops *p = d->WNDClipArtprops;
    auto *c = placed<TDtpClipArt>(d, "PHOTOS", "TDtpClipArt", QRectF(10, 10, 40, 20));
    ASSERT_EQ(p->FClipArt, c);
    ASSERT_TRUE(p->LClipartProps()->isVisible());
    EXPECT_EQ(height(p->LClipartProps(), "LRotation2"), 37);
    EXPECT_EQ(height(p->LClipartProps(), "LShadow"), 64);
    EXPECT_TRUE(p->button("BShadow")->Enabled());
    EXPECT_FALSE(p->button("BShadowDel")->Enabled());
    const std::pair<const char *, const char *> hints[] = {
        {"BRotateL", "Girar el clipart a la izquierda"},
        {"BRotateR", "Girar el clipart a la derecha"},
        {"BFlip", "Espejo"},
        {"BSendToBack", "Mueve el clipart al fondo de la página"},
        {"BBringtoFront", "Mueve el clipart seleccionado al frente de la página"},
        {"BShadow", "Añadir o quitar la sombra"},
    };
    for (const auto &[b, text] : hints)
        expectHint(p->button(b), QString::fromUtf8(text));

    click(p->button("BRotateR"));
    EXPECT_FLOAT_EQ(c->DocLeft(), 20);
    EXPECT_FLOAT_EQ(c->DocTop(), 0);
    EXPECT_FLOAT_EQ(c->DocWidth(), 20);
    EXPECT_FLOAT_EQ(c->DocHeight(), 40);
    EXPECT_EQ(c->crop().angle, 90);
    click(p->button("BRotateL"));
    click(p->button("BRotateL"));
    EXPECT_EQ(c->crop().angle, 270) << "left from 0 is 270";
    click(p->button("BRotateR"));
    EXPECT_EQ(c->crop().angle, 0);
    EXPECT_FLOAT_EQ(c->DocLeft(), 10);
    EXPECT_FLOAT_EQ(c->DocWidth(), 40);

    click(p->button("BFlip"));
    EXPECT_TRUE(c->crop().flip);
    EXPECT_FLOAT_EQ(c->DocWidth(), 40) << "the mirror leaves the box";

    click(p->button("BShadow"));
    EXPECT_TRUE(c->FindDtpEffect<TOmbraEffect>());
    EXPECT_FALSE(p->button("BShadow")->Enabled());
    EXPECT_TRUE(p->button("BShadowDel")->Enabled());
    click(p->button("BShadowDel"));
    EXPECT_FALSE(c->FindDtpEffect<TOmbraEffect>());

    TDtpPage *page = c->page();
    click(p->button("BSendToBack"));
    const QList<TDtpShape *> order = page->GetDtpShapes();
    EXPECT_LT(order.indexOf(c), order.indexOf(shape<TDtpShape>(d->doc.get(), "PHOTO1")));
    click(p->button("BBringtoFront"));
    EXPECT_EQ(page->GetDtpShapes().last(), c);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "clipart");

    // A page that takes no new objects: no turning, ordering or position.
    TDtpPage *nonew = pageById(d->doc.get(), "NONEW");
    auto *locked = dynamic_cast<TDtpClipArt *>(nonew->NewShape(QStringLiteral("TDtpClipArt")));
    d->MoveToPage(nonew);
    d->PageIndexChanged();
    nonew->setCurrentShape(locked);
    ASSERT_EQ(p->FClipArt, locked);
    for (const char *row : {"LRotation1", "LRotation2", "Lbringtofront", "Lbringtofront2", "LPos", "Lpos2"})
        EXPECT_EQ(height(p->LClipartProps(), row), 0) << row;
}

// A rectangle with a free colour shows the colour panel; a drag across it
// is one undo step. A rectangle limited to a palette of 12 colours shows
// rows of 5, 5 and 2 swatches whose click colours it. Unbinding resets the
// description. A rectangle pinned by its model shows a real panel.
TEST(RectanglePanel, FreeColourDragPaletteRowsAndPinned)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndrectangleprops *p = d->wndrectangleprops;
    auto *r = placed<TDtpRectangle>(d, "PHOTOS", "TDtpRectangle", QRectF(20, 20, 60, 40));
    ASSERT_EQ(p->Frectangle, r);
    EXPECT_EQ(height(p->LRectangleProps(), "PFreeColor"), 140);
    EXPECT_EQ(height(p->LRectangleProps(), "SBFixedColors"), 0);
    EXPECT_EQ(p->LDesc()->text(), "Rectángulo seleccionado");

    std::cerr << " after setColor " << undos(d) << " changing " << r->page()->changing() << std::endl;
    const int before = undos(d);
    TColorPanel *cp = p->CPColor();
    reveal(cp);
    QWindow *win = cp->window()->windowHandle();
    const QRect sq = cp->squareRect();
    const QPoint from = cp->mapTo(cp->window(), sq.topLeft() + QPoint(5, 5));
    const QPoint to = cp->mapTo(cp->window(), sq.bottomRight() - QPoint(5, 5));
    QTest::mousePress(win, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(win, from + (to - from) * i / 6);
    QTest::mouseRelease(win, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
    EXPECT_EQ(undos(d), before + 1) << "a drag of colours is one undo step";
    EXPECT_EQ(r->color(), cp->color());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "free");

    // Palette-limited, 12 colours.
    auto *limited = dynamic_cast<TDtpRectangle *>(
        pageById(d->doc.get(), "PHOTOS")->NewShape(QStringLiteral("TDtpRectangle")));
    limited->setdocbounds(100, 20, 40, 40, 0, true);
    limited->getxmlData()->name = QStringLiteral("Marco");
    for (int i = 0; i < 12; ++i) {
        auto *c = new Tbasecolor;
        c->value = 0xFF000000u | quint32(i * 20) << 16;
        c->name = QStringLiteral("Color %1").arg(i + 1);
        limited->getxmlData()->lcolors << c;
    }
    limited->getxmlData()->paletelimited = true;
    select(d, limited);
    ASSERT_EQ(p->Frectangle, limited);
    EXPECT_EQ(p->LDesc()->text(), "Marco");
    EXPECT_EQ(height(p->LRectangleProps(), "PFreeColor"), 0);
    EXPECT_EQ(height(p->LRectangleProps(), "SBFixedColors"), 150);
    ASSERT_EQ(p->LBColors.size(), 12);
    ASSERT_EQ(p->LLayers.size(), 2);
    QList<int> perRow;
    for (QWidget *row : QList<QWidget *>{p->control("Layout5")} + p->LLayers) {
        int n = 0;
        for (TBitmapSpeedButton *b : p->LBColors)
            n += b->parentWidget() == row;
        perRow << n;
    }
    EXPECT_EQ(perRow, (QList<int>{5, 5, 2}));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "palette");
    expectHint(p->LBColors[6], "Color 7");
    click(p->LBColors[6]);
    EXPECT_EQ(limited->color(), limited->getxmlData()->lcolors[6]->value);

    p->setrectangle(nullptr);
    EXPECT_EQ(p->LDesc()->text(), "Rectángulo seleccionado");

    // Pinned: the page shows a real rectangle panel of its own.
    limited->xmldata()->PropsAlwaysVisible = true;
    d->PageIndexChanged();
    ASSERT_EQ(d->LFixedPanels.size(), 1);
    auto *pinned = static_cast<Twndrectangleprops *>(d->LFixedPanels[0]);
    EXPECT_EQ(pinned->Frectangle, limited);
    EXPECT_EQ(pinned->LBColors.size(), 12);
}

// The code's text shows in the memo; "Generar" with the same text draws
// nothing again; a new text draws a new code, one undo step.
TEST(BarcodePanel, GenerateRendersOnlyANewText)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndbarcodeprops *p = d->wndbarcodeprops;
    TDtpPage *page = pageById(d->doc.get(), "PHOTOS");
    auto *b = dynamic_cast<TDtpBarcode *>(page->NewShape(QStringLiteral("TDtpBarcode")));
    b->setText(QStringLiteral("https://example.com/a"));
    select(d, b);
    ASSERT_EQ(p->Fbarcode, b);
    EXPECT_EQ(p->MText()->toPlainText(), "https://example.com/a");
    EXPECT_TRUE(p->LBarcodeProps()->isVisible());
    EXPECT_TRUE(p->control("ExpPos")->isVisible()) << "the code panel shows its position panel";
    const qint64 drawn = b->PaintBoxBm().cacheKey();
    click(p->BGenera());
    EXPECT_EQ(b->PaintBoxBm().cacheKey(), drawn) << "the same text draws nothing";
    const int before = undos(d);
    p->MText()->setFocus();
    p->MText()->selectAll();
    typeText(p->MText(), "otro");
    click(p->BGenera());
    EXPECT_EQ(b->Text(), "otro");
    EXPECT_NE(b->PaintBoxBm().cacheKey(), drawn);
    EXPECT_EQ(undos(d), before + 1);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "barcode");
}

// A pinned rectangle panel after an undo rebuilt the page's objects: it is
// bound to the rebuilt rectangle, and a swatch picked there colours it.
TEST(RectanglePanel, APinnedPanelFollowsItsRectangleThroughAnUndo)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TDtpPage *page = pageById(d->doc.get(), "PHOTOS");
    auto *r = dynamic_cast<TDtpRectangle *>(page->NewShape(QStringLiteral("TDtpRectangle")));
    ASSERT_TRUE(r);
    r->setdocbounds(100, 20, 40, 40, 0, true);
    QList<quint32> colours;
    for (int i = 0; i < 3; ++i) {
        auto *c = new Tbasecolor;
        c->value = 0xFF000000u | quint32(40 + i * 80) << 8;
        c->name = QStringLiteral("Color %1").arg(i + 1);
        r->getxmlData()->lcolors << c;
        colours << c->value;
    }
    r->getxmlData()->paletelimited = true;
    r->xmldata()->PropsAlwaysVisible = true;
    const QString id = r->xmldata()->id;
    // The page left and shown again by the customer pins the panel.
    select(d, r);
    click(d->button(QStringLiteral("BNext")));
    click(d->button(QStringLiteral("Bprior")));
    ASSERT_EQ(d->doc->currentpage(), page);
    ASSERT_EQ(d->LFixedPanels.size(), 1);
    auto *pinned = static_cast<Twndrectangleprops *>(d->LFixedPanels[0]);
    ASSERT_EQ(pinned->LBColors.size(), 3);
    click(pinned->LBColors[1]);
    ASSERT_EQ(r->color(), colours[1]);

    click(d->button(QStringLiteral("BUndo")));
    auto *again = dynamic_cast<TDtpRectangle *>(shapeById(d->doc.get(), id));
    ASSERT_TRUE(again) << "the rectangle rebuilt by the undo";
    EXPECT_NE(again->color(), colours[1]);
    ASSERT_EQ(d->LFixedPanels.size(), 1);
    pinned = static_cast<Twndrectangleprops *>(d->LFixedPanels[0]);
    ASSERT_EQ(pinned->Frectangle.get(), again) << "the pinned panel is bound to the rebuilt rectangle";
    ASSERT_EQ(pinned->LBColors.size(), 3);
    ASSERT_TRUE(pinned->LBColors[2]->isVisible());
    click(pinned->LBColors[2]);
    EXPECT_EQ(again->color(), colours[2]);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "pinned-after-undo");
}
