// The image panel: which sections and rows each kind of image gets, the
// crop rectangle as the customer drags it and the buttons that move it,
// rotation and mirror, clearing and the fill colour, the border, the
// shadow, and the copies to the page and the whole project.
#include "panelscenes.h"

#include "hookguards.h"
#include "uselection.h"
#include "udragaction.h"
#include "udtpeffect.h"
#include "picturesource.h"
#include "ufrmimasshow.h"
#include "usession.h"
#include "uwndbasethumb.h"
#include "uwndconfirm.h"
#include "uwndimagethumb.h"
#include "uwndiniciorexit.h"
#include "uwndsave.h"
#include "uwndsaveexit.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace panelscenes;

namespace {

TWNDImaprops *imagePanel(TWNDMaquetador *d)
{
    return d->WNDImaprops;
}

bool placed(TWNDImaprops *p, const char *section)
{
    QWidget *w = p->control(section);
    return w && w->parentWidget() == p->control("LCrop");
}

void bindBackground(TWNDMaquetador *d, TDtpImage *bg);

int rowHeight(TWNDImaprops *p, const char *row)
{
    return p->control(row)->maximumHeight();
}

} // namespace

// Each kind of image gets its sections and rows: a photo of the customer, a
// background from the catalogue or from the customer's photos, a template
// picture, a restricted one, one on a page without new objects, one that
// may not take frames. Backgrounds do not move, so their position, rotation
// and order rows stay closed.
TEST(ImagePanel, SectionsAndRowsFollowTheKindOfImage)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    struct Case
    {
        const char *id;
        bool selVisible, userIma, extended, cloneBack;
        int layCrop, lpos2, userImaHeight, layColor;
        bool front;
    } cases[] = {
        {"PHOTO1", true, true, true, false, 37, 37, 263, 37, true},
        {"PHOTOS_BL", true, true, false, true, 37, 0, 204, 37, false},
        {"VARIETY_BL", false, false, false, true, 37, 0, 204, 37, false},
        {"TEMPLATEPIC", true, false, true, false, 37, 37, 263, 37, true},
        {"RESTRICTED", true, false, false, false, 37, 0, 204, 0, true},
        {"NOFRAMES", true, true, false, false, 37, 37, 263, 37, true},
        {"LOCKED", true, true, true, false, 0, 0, 145, 37, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        auto *ima = shape<TDtpImage>(d->doc.get(), c.id);
        ASSERT_TRUE(ima);
        if (dynamic_cast<TDtpBackGround *>(ima)) {
            bindBackground(d, ima);
        } else {
            select(d, ima);
        }
        ASSERT_EQ(p->FIma, ima);
        EXPECT_EQ(p->Sel()->isVisibleTo(p->LImaProps()), c.selVisible);
        EXPECT_EQ(p->button("BZoomIn")->Enabled(), c.selVisible);
        EXPECT_EQ(placed(p, "LUserIma"), c.userIma);
        EXPECT_EQ(placed(p, "LImaExtended"), c.extended);
        EXPECT_EQ(placed(p, "LCloneBack"), c.cloneBack);
        EXPECT_EQ(rowHeight(p, "LayCrop"), c.layCrop);
        EXPECT_EQ(rowHeight(p, "Lpos2"), c.lpos2);
        EXPECT_EQ(rowHeight(p, "LUserIma"), c.userImaHeight);
        EXPECT_EQ(rowHeight(p, "LayColor"), c.layColor);
        EXPECT_EQ(p->button("BBringtoFront")->Enabled(), c.front);
        // The preview takes the width of the docked column, less its margins.
        const int room = p->control("PImaPare")->width() - 30;
        EXPECT_TRUE(p->Ima()->width() == room || p->Ima()->height() == p->control("PImaPare")->height())
            << p->Ima()->width() << " in " << room;
        WindowTestEnvironment::screenshot(wndscreencontroller(), c.id);
    }
}

namespace {

// Makes a background the current object of its page, which the designer
// answers with the image panel.
void bindBackground(TWNDMaquetador *d, TDtpImage *bg)
{
    if (d->doc->currentpage() != bg->page()) {
        d->MoveToPage(bg->page());
        d->PageIndexChanged();
        QCoreApplication::processEvents();
    }
    bg->page()->setCurrentShape(bg);
    QCoreApplication::processEvents();
}

// A drag with the left button on the shown window, from one point to
// another in steps.
void drag(QWidget *over, QPoint from, QPoint to, int steps = 6)
{
    QWindow *w = over->window()->windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(w, from + (to - from) * i / steps);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

QPoint inWindow(QWidget *w, QPointF local)
{
    return w->mapTo(w->window(), local.toPoint());
}

struct Palette
{
    int shown = 0;
    TOnPaletteColorChangeEvent colour;
    TNotifyEvent accepted, cancelled;
    quint32 initial = 0;
};

void catchPalette(TWNDImaprops *p, Palette &pal)
{
    p->FOnNeedShowColorPalette = [&pal](bool, TOnPaletteColorChangeEvent c, TOnPaletteAlphaChangeEvent, TonTractaEnter,
                                        TonTractaExit, TonTractaKeyUp, TOnTractaChange, TonTractaInc, quint32 color, int,
                                        TNotifyEvent ok, TNotifyEvent cancel, bool) {
        ++pal.shown;
        pal.colour = c;
        pal.accepted = ok;
        pal.cancelled = cancel;
        pal.initial = color;
    };
}

} // namespace

// The crop rectangle dragged with the mouse over the preview moves the
// crop as one undo step; dragged past the preview, the crop stays on the
// picture and keeps its size.
TEST(ImagePanel, TheCropRectangleDraggedWithTheMouseMovesTheCrop)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    TSelection *sel = p->Sel();
    const float W = float(p->Ima()->width());
    const Tbasecrop before = photo->crop();
    const int undosBefore = undos(d);
    const QPoint centre = inWindow(sel, QPointF(sel->width() / 2.0, sel->height() / 2.0));
    drag(sel, centre, centre + QPoint(-10, 0));
    EXPECT_NEAR(photo->crop().x, before.x - 10 / W, 0.01);
    EXPECT_NEAR(photo->crop().w, before.w, 0.01);
    EXPECT_EQ(undos(d), undosBefore + 1);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "dragged");
    // Past the preview's corner.
    const QPoint again = inWindow(sel, QPointF(sel->width() / 2.0, sel->height() / 2.0));
    drag(sel, again, again + QPoint(-400, -400));
    EXPECT_FLOAT_EQ(photo->crop().x, 0);
    EXPECT_FLOAT_EQ(photo->crop().y, 0);
    EXPECT_NEAR(photo->crop().w, before.w, 0.01);
    EXPECT_NEAR(photo->crop().h, before.h, 0.01);
    EXPECT_GE(sel->X(), -0.5);
    EXPECT_GE(sel->Y(), -0.5);
}

// Zoom keeps the top-left corner and never grows past the preview; the two
// fits for a landscape and a portrait picture.
TEST(ImagePanel, ZoomAndFits)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    TSelection *sel = p->Sel();
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    sel->SetBounds(10, 10, 100, 80);
    click(p->button("BZoomIn"));
    EXPECT_NEAR(sel->X(), 10, 0.5);
    EXPECT_NEAR(sel->Y(), 10, 0.5);
    EXPECT_NEAR(sel->Width(), 90, 0.5);
    EXPECT_NEAR(sel->Height(), 72, 0.5);
    for (int i = 0; i < 12; ++i)
        click(p->button("BZoomOut"));
    const float W = float(p->Ima()->width()), H = float(p->Ima()->height());
    EXPECT_LE(sel->Width(), W + 0.5);
    EXPECT_LE(sel->Height(), H + 0.5);
    EXPECT_GE(sel->X(), -0.5);
    EXPECT_LE(sel->X() + sel->Width(), W + 0.5);
    EXPECT_LE(sel->Y() + sel->Height(), H + 0.5);
    // Without a fixed aspect the box takes the whole picture.
    click(p->button("BCrop2All"));
    EXPECT_NEAR(photo->crop().x, 0, 0.01);
    EXPECT_NEAR(photo->crop().w, 1, 0.01);
    EXPECT_NEAR(photo->crop().h, 1, 0.01);
    // The picture fitted to the box: the rectangle takes the box's shape,
    // as large as the preview lets it and centred, for both orientations.
    for (const char *id : {"PHOTO1", "PORTRAIT"}) {
        SCOPED_TRACE(id);
        auto *ima = shape<TDtpImage>(d->doc.get(), id);
        select(d, ima);
        // A preview drawn before the photo's loads end can be a pixel off
        // the final one: measure it once they are done.
        ASSERT_TRUE(waitFor([] { return TSession::instance()->LoadImageCount() == 0; }));
        p->setima(ima);
        const float IW = float(p->Ima()->width()), IH = float(p->Ima()->height());
        click(p->button("BCrop2Casella"));
        const float k = ima->DocHeight() / ima->DocWidth();
        EXPECT_NEAR(sel->Height() / sel->Width(), k, 0.03);
        EXPECT_TRUE(std::abs(sel->Width() - IW) < 1 || std::abs(sel->Height() - IH) < 1);
        EXPECT_NEAR(sel->X() + sel->Width() / 2, IW / 2, 1);
        EXPECT_NEAR(sel->Y() + sel->Height() / 2, IH / 2, 1);
        // With a fixed aspect the rectangle keeps its own shape.
        ima->setCropFixedAspectRatio(true);
        p->setima(ima);
        sel->SetBounds(5, 5, 40, 20);
        click(p->button("BCrop2All"));
        EXPECT_NEAR(sel->Height() / sel->Width(), 0.5, 0.03);
        EXPECT_TRUE(std::abs(sel->Width() - IW) < 1 || std::abs(sel->Height() - IH) < 1);
        WindowTestEnvironment::screenshot(p->LImaProps(), id);
    }
}

// A rectangle dragged to a shape more than 3 % off the box's releases the
// automatic framing, except on a page without new objects and on a
// background.
TEST(ImagePanel, ADriftedCropReleasesAutomaticFraming)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    struct Case
    {
        const char *id;
        bool released;
    } cases[] = {{"PHOTO1", true}, {"LOCKED", false}, {"PHOTOS_BL", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        auto *ima = shape<TDtpImage>(d->doc.get(), c.id);
        ima->setAutocrop(true);
        if (dynamic_cast<TDtpBackGround *>(ima))
            bindBackground(d, ima);
        else
            select(d, ima);
        ASSERT_TRUE(p->button("CBAutoCrop")->IsPressed());
        TSelection *sel = p->Sel();
        // A tall strip out of a wide box.
        sel->SetBounds(sel->X(), sel->Y(), sel->Width() / 3, sel->Height());
        sel->OnChange(sel);
        EXPECT_EQ(!p->button("CBAutoCrop")->IsPressed(), c.released);
        EXPECT_EQ(!ima->autocrop(), c.released);
    }
}

// With a fixed aspect the rectangle keeps the box's shape while dragged by
// a grip and stays on the preview.
TEST(ImagePanel, AFixedAspectDragKeepsTheBoxShape)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    photo->setCropFixedAspectRatio(true);
    select(d, photo);
    TSelection *sel = p->Sel();
    ASSERT_TRUE(sel->Proportional);
    const QPointF grip = sel->gripCentre(4) - sel->pos(); // bottom-right corner
    drag(sel, inWindow(sel, grip), inWindow(sel, grip) + QPoint(-30, 60));
    const float A = photo->DocWidth() / photo->DocHeight();
    EXPECT_NEAR(sel->Width() / sel->Height(), A, 0.05);
    EXPECT_LE(sel->Y() + sel->Height(), p->Ima()->height() + 0.5);
}

// Rotation turns the crop by quarter turns both ways round, the mirror
// inverts it.
TEST(ImagePanel, RotationAndMirror)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    click(p->button("BRotateL"));
    EXPECT_EQ(photo->crop().angle, 270);
    click(p->button("BRotateR"));
    EXPECT_EQ(photo->crop().angle, 0);
    click(p->button("BRotateR"));
    EXPECT_EQ(photo->crop().angle, 90);
    click(p->button("BFlip"));
    EXPECT_TRUE(photo->crop().flip);
    WindowTestEnvironment::screenshot(p->LImaProps(), "turned");
    click(p->button("BFlip"));
    EXPECT_FALSE(photo->crop().flip);
}

// Clearing is offered for a picture or a fill that is not white; alpha does
// not count, and a white-to-white gradient is white.
TEST(ImagePanel, ClearingIsOfferedForAnythingButWhite)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *fill = shape<TDtpImage>(d->doc.get(), "FILL");
    select(d, fill);
    struct Case
    {
        quint32 c1, c2;
        qint32 dir;
        bool enabled;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, -1, false}, {0x00FFFFFFu, 0xFFFFFFFFu, -1, false},
        {0x80FFFFFFu, 0xFF000000u, -1, false}, {0xFFFF0000u, 0xFFFFFFFFu, -1, true},
        {0xFFFFFFFFu, 0x10FFFFFFu, 0, false},  {0xFFFFFFFFu, 0xFFFF0000u, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.c1);
        fill->Setcolor(c.c1);
        fill->Setcolor2(c.c2);
        fill->Setcolordir(c.dir);
        p->SetBImaclearEnabled();
        EXPECT_EQ(p->button("BImaClear")->Enabled(), c.enabled);
    }
    select(d, shape<TDtpImage>(d->doc.get(), "PHOTO1"));
    EXPECT_TRUE(p->button("BImaClear")->Enabled());
    click(p->button("BImaClear"));
    EXPECT_FALSE(p->button("BImaClear")->Enabled());
    EXPECT_FALSE(p->button("BEditar")->Enabled());
}

// Picks of the fill colour in a burst are one undo step; cancelling the
// colour window brings the colours back and, for a customer's photo, the
// photo with its upload job.
TEST(ImagePanel, AFillBurstIsOneStepAndCancelRestoresThePhoto)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *bg = shape<TDtpImage>(d->doc.get(), "PHOTOS_BL");
    bindBackground(d, bg);
    const QString file = bg->filename();
    ASSERT_TRUE(bg->isuserimage());
    Palette pal;
    catchPalette(p, pal);
    ASSERT_TRUE(p->button("BBackColor")->isVisibleTo(p->LImaProps()));
    click(p->button("BBackColor"));
    ASSERT_EQ(pal.shown, 1);
    const int before = undos(d);
    for (quint32 c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
        pal.colour(c);
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_EQ(bg->color(), 0xFF0000FFu);
    EXPECT_FALSE(bg->isuserimage());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "filled");
    pal.cancelled(nullptr);
    EXPECT_EQ(bg->color(), 0xFFFFFFFFu);
    EXPECT_EQ(bg->filename(), file);
    EXPECT_TRUE(bg->isuserimage());
    EXPECT_TRUE(TSession::instance()->FindResourceBySenderId(bg->id()));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "cancelled");
}

// The border: switched on and off by its buttons and by a typed width,
// each typed edit one undo step; a border takes the place of a frame and a
// mask. The shadow comes and goes by its two buttons.
TEST(ImagePanel, BorderAndShadow)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *framed = shape<TDtpImage>(d->doc.get(), "FRAMED");
    select(d, framed);
    ASSERT_TRUE(framed->FindDtpEffect<TFrameEffect>());
    EXPECT_FALSE(p->TBFiletSize()->isEnabled());
    click(p->button("BFiletActive"));
    ASSERT_TRUE(framed->FindDtpEffect<TFiletEffect>());
    EXPECT_FALSE(framed->FindDtpEffect<TFrameEffect>());
    EXPECT_FALSE(framed->FindDtpEffect<TMaskEffect>());
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 1);
    click(p->button("BDecFilet"));
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 1);
    click(p->button("BAddfilet"));
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 2);
    // A typed width, confirmed by Enter and then left, is one step.
    int before = undos(d);
    typeInto(p->TBFiletSize(), "4");
    key(p->TBFiletSize(), Qt::Key_Return);
    leave(d);
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 4);
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_EQ(framed->page()->changing(), 0);
    WindowTestEnvironment::screenshot(p->LImaProps(), "border");
    // A width no number, or too large, is held to the box.
    typeInto(p->TBFiletSize(), "abc");
    leave(d);
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 4);
    typeInto(p->TBFiletSize(), "1e9");
    leave(d);
    EXPECT_FLOAT_EQ(framed->FindDtpEffect<TFiletEffect>()->size(), 9);
    // Width 0 typed and confirmed removes it.
    before = undos(d);
    typeInto(p->TBFiletSize(), "0");
    leave(d);
    EXPECT_FALSE(framed->FindDtpEffect<TFiletEffect>());
    EXPECT_TRUE(p->button("BFiletActive")->Enabled());
    EXPECT_EQ(undos(d), before + 1);
    // The shadow.
    ASSERT_TRUE(framed->FindDtpEffect<TOmbraEffect>());
    click(p->button("BShadowDel"));
    EXPECT_FALSE(framed->FindDtpEffect<TOmbraEffect>());
    EXPECT_TRUE(p->button("BShadowAdd")->Enabled());
    click(p->button("BShadowAdd"));
    EXPECT_TRUE(framed->FindDtpEffect<TOmbraEffect>());
    EXPECT_FALSE(p->button("BShadowAdd")->Enabled());
}

// A border width typed but not confirmed goes to the photo it was typed
// for when another image takes its place while the box keeps the focus
// (the tool that adds a photo box takes no focus).
TEST(ImagePanel, ATypedBorderWidthGoesToItsPhotoWhenAnotherIsSelected)
{
    DesignerEnvironment env;
    env.product()->AddImaVisible = true;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *bordered = shape<TDtpImage>(d->doc.get(), "PHOTO2");
    select(d, bordered);
    ASSERT_TRUE(bordered->FindDtpEffect<TFiletEffect>());
    const int before = undos(d);
    typeInto(p->TBFiletSize(), "5");
    ASSERT_TRUE(p->TBFiletSize()->hasFocus());
    TBitmapSpeedButton *add = d->button(QStringLiteral("BPictureAdd"));
    ASSERT_TRUE(add->isVisible());
    click(add);
    ASSERT_NE(p->FIma, bordered);
    ASSERT_TRUE(p->FIma);
    EXPECT_FLOAT_EQ(bordered->FindDtpEffect<TFiletEffect>()->size(), 5);
    EXPECT_FALSE(p->FIma->FindDtpEffect<TFiletEffect>());
    EXPECT_EQ(bordered->page()->changing(), 0);
    // The box shows the new image's border; leaving it writes nothing more.
    EXPECT_EQ(p->TBFiletSize()->Value(), 0);
    const int afterAdd = undos(d);
    EXPECT_GT(afterAdd, before);
    leave(d);
    EXPECT_EQ(undos(d), afterAdd);
    EXPECT_FALSE(p->FIma->FindDtpEffect<TFiletEffect>());
    EXPECT_EQ(bordered->page()->changing(), 0);
}

namespace {

// Answers the designer's message window.
void closeMessage(DesignerEnvironment &env)
{
    if (!env.shownMessage().isEmpty())
        click(env.message->Bok());
}

// Accepts every confirmation the panel asks for.
void acceptConfirmations(TWNDImaprops *p, int &asked)
{
    p->FOnRequestConfirm = [&asked](const QString &text, TNotifyEvent ok) {
        ++asked;
        EXPECT_EQ(text, "Esta acción no se puede deshacer. ¿Quieres continuar?");
        ok(nullptr);
    };
}

} // namespace

// The background copied to the whole project after the confirmation: every
// page but the cover and the source's own takes the picture and its crop,
// and the history is emptied.
TEST(ImagePanel, TheBackgroundCopiedToTheProjectSkipsTheCoverAndTheSourcePage)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *bg = shape<TDtpImage>(d->doc.get(), "PHOTOS_BL");
    auto *coverBg = d->doc->GetPage(0)->backgroundL();
    const QString coverFile = coverBg->filename();
    bindBackground(d, bg);
    select(d, shape<TDtpImage>(d->doc.get(), "PHOTO1"));
    click(p->button("BFlip")); // something to undo
    bindBackground(d, bg);
    ASSERT_GT(undos(d), 0);
    int asked = 0;
    acceptConfirmations(p, asked);
    click(p->button("BBackMultiApply2"));
    EXPECT_EQ(asked, 1);
    for (const char *id : {"VARIETY_BL", "NONEW_BL", "FRAMES_BL", "LAST_BL"}) {
        SCOPED_TRACE(id);
        auto *target = shape<TDtpImage>(d->doc.get(), id);
        EXPECT_EQ(target->filename(), bg->filename());
        EXPECT_NEAR(target->crop().h, bg->crop().h, 0.001);
    }
    EXPECT_EQ(coverBg->filename(), coverFile);
    EXPECT_EQ(undos(d), 0);
    EXPECT_EQ(d->doc->RedosCount(), 0);
    EXPECT_TRUE(env.shownMessage().isEmpty());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "copied");
}

// A picture deleted before a copy stops it with a message naming the page;
// the page keeps its objects as they were and its undo bracket is closed.
// A copy to the project cannot be undone however it ends: the history,
// which then holds the snapshot of the page that stopped it, is emptied,
// so undo lays no other page over the page shown.
TEST(ImagePanel, ACopyWhosePictureIsGoneStopsWithAMessage)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *framed = shape<TDtpImage>(d->doc.get(), "FRAMED");
    auto *plain = shape<TDtpImage>(d->doc.get(), "PLAIN1");
    select(d, framed);
    ASSERT_TRUE(QFile::remove(projectImageFolder() + "frame.png"));
    // To the page: the handler's error is shown and the page closed.
    const int before = undos(d);
    click(p->button("BFrameMaskMultiApply"));
    EXPECT_TRUE(env.shownMessage().contains("frame.png"))
        << env.shownMessage().toStdString();
    EXPECT_TRUE(plain->FindDtpEffect<TFiletEffect>());
    EXPECT_FALSE(plain->FindDtpEffect<TFrameEffect>());
    EXPECT_EQ(framed->page()->changing(), 0);
    EXPECT_LE(undos(d), before + 1);
    // To the project: the first page with a photo stops it.
    closeMessage(env);
    int asked = 0;
    acceptConfirmations(p, asked);
    click(p->button("BFrameMaskMultiApply2"));
    const QString message = env.shownMessage();
    EXPECT_TRUE(message.startsWith("No se ha podido aplicar el cambio a la Portada")) << message.toStdString();
    EXPECT_FALSE(shape<TDtpImage>(d->doc.get(), "COVERPHOTO")->FindDtpEffect<TFrameEffect>());
    EXPECT_TRUE(plain->FindDtpEffect<TFiletEffect>());
    for (int i = 0; i < d->doc->PageCount(); ++i)
        EXPECT_EQ(d->doc->GetPage(i)->changing(), 0);
    EXPECT_EQ(undos(d), 0);
    EXPECT_EQ(d->doc->RedosCount(), 0);
    TBitmapSpeedButton *undoButton = d->button(QStringLiteral("BUndo"));
    EXPECT_FALSE(undoButton->Enabled());
    // Undo then changes no page.
    closeMessage(env);
    QMap<QString, QByteArray> pages;
    for (int i = 0; i < d->doc->PageCount(); ++i)
        pages.insert(d->doc->GetPage(i)->id(), d->doc->GetPage(i)->snapshotxml()->toBytes());
    TDtpPage *shown = d->doc->currentpage();
    ASSERT_EQ(shown, framed->page());
    click(undoButton);
    EXPECT_EQ(d->doc->currentpage(), shown);
    EXPECT_TRUE(env.shownMessage().isEmpty()) << env.shownMessage().toStdString();
    for (int i = 0; i < d->doc->PageCount(); ++i) {
        TDtpPage *page = d->doc->GetPage(i);
        EXPECT_EQ(page->snapshotxml()->toBytes(), pages.value(page->id())) << i;
    }
}

// A frame or mask whose name in the project leads outside the project's
// picture folder is refused and logged; nothing is loaded.
TEST(ImagePanel, AFramePictureNamedOutsideTheProjectIsRefused)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env, 0, [](QByteArray &text) {
        text.replace("<specific filename=\"frame.png\">", "<specific filename=\"../../frame.png\">");
    });
    TWNDImaprops *p = imagePanel(d);
    auto *framed = shape<TDtpImage>(d->doc.get(), "FRAMED");
    auto *plain = shape<TDtpImage>(d->doc.get(), "PLAIN2");
    select(d, framed);
    click(p->button("BFrameMaskMultiApply"));
    EXPECT_TRUE(env.shownMessage().contains("refused file name"))
        << env.shownMessage().toStdString();
    EXPECT_FALSE(plain->FindDtpEffect<TFrameEffect>());
    EXPECT_FALSE(plain->FindDtpEffect<TMaskEffect>());
    EXPECT_EQ(framed->page()->changing(), 0);
}

// Shadow, border and frame copied to the page reach every other photo of
// it, never its texts or background.
TEST(ImagePanel, CopiesToThePage)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDImaprops *p = imagePanel(d);
    auto *framed = shape<TDtpImage>(d->doc.get(), "FRAMED");
    auto *plain1 = shape<TDtpImage>(d->doc.get(), "PLAIN1");
    auto *plain2 = shape<TDtpImage>(d->doc.get(), "PLAIN2");
    select(d, framed);
    const int before = undos(d);
    click(p->button("BShadowMultiApply"));
    EXPECT_TRUE(plain1->FindDtpEffect<TOmbraEffect>());
    EXPECT_TRUE(plain2->FindDtpEffect<TOmbraEffect>());
    EXPECT_EQ(undos(d), before + 1);
    click(p->button("BFrameMaskMultiApply"));
    EXPECT_TRUE(plain1->FindDtpEffect<TFrameEffect>());
    EXPECT_TRUE(plain2->FindDtpEffect<TMaskEffect>());
    EXPECT_FALSE(plain1->FindDtpEffect<TFiletEffect>());
    select(d, plain2);
    click(p->button("BFiletActive"));
    click(p->button("BFiletMultiApply"));
    EXPECT_TRUE(framed->FindDtpEffect<TFiletEffect>());
    EXPECT_FALSE(framed->FindDtpEffect<TFrameEffect>());
    EXPECT_FALSE(shape<TDtpMemo>(d->doc.get(), "TEXT2")->FindDtpEffect<TFiletEffect>());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "copied");
}

namespace {

// The drag hook for the test's length.
class PhotoDragHookGuard
{
public:
    explicit PhotoDragHookGuard(ThumbDragHook hook) { setThumbDragHook(std::move(hook)); }
    ~PhotoDragHookGuard() { setThumbDragHook(nullptr); }
};

// A photo of the customer's folder, added to "Mis fotos", pressed there and
// dragged as the platform hands the drag to the view, onto the box: whether
// the page took it.
bool dropPhotoOn(TWNDMaquetador *d, const QString &folder, TDtpShape *box)
{
    const QString file = folder + "/beach.jpg";
    QImage im(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            im.setPixel(x, y, qRgb((x * 7) ^ y, (y * 3) & 0xFF, (x + y) & 0xFF));
    if (!im.save(file, "JPG", 95))
        return false;
    TFrmImasShow *gallery = d->frmimasshow;
    gallery->AddDir(folder + "/");
    TWindowLessImagethumb *thumb = gallery->FindButton(file);
    if (!thumb)
        return false;
    DesignerViewport *view = d->IViewPortBack();
    const QPoint at = view->mapFromScene(box->control()->mapToScene(box->control()->boundingRect().center()));
    bool taken = false;
    int drags = 0;
    PhotoDragHookGuard hook([&](TWindowLessbasethumb *dragged, const QImage &) {
        ++drags;
        TDragSourceMime data(dragged);
        QWidget *port = view->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &dropped);
        taken = dropped.isAccepted();
    });
    QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(40, 40));
    return waitFor([&] { return drags == 1; }) && taken;
}

} // namespace

// A frame or a mask copied to the page or to the whole project with the
// shown panel's button is one step, and ends there: after a save, a photo
// dropped on another box and a text typed are steps of their own, each
// counts as a change, leaving asks to save them, and one undo takes back
// the last one only.
TEST(ImagePanel, EditsAfterACopyOfAFrameOrMaskAreStepsOfTheirOwn)
{
    const struct
    {
        const char *what;
        bool frame;      // the source has a frame besides its mask
        bool wholeBook; // "Aplicar a todo el proyecto"
    } rows[] = {
        {"a mask to the page", false, false},
        {"a frame to the page", true, false},
        {"a frame to the project", true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        DesignerEnvironment env;
        TWNDMaquetador *d = openPanels(env, 0, [&r](QByteArray &text) {
            if (!r.frame)
                text.replace("<effect class=\"TBaseFrameEffect\"><specific filename=\"frame.png\"><origin_info "
                             "origin=\"1\" colec=\"FRAMES1\" name=\"frame\" imaw=\"300\" imah=\"200\"/></specific>"
                             "</effect>",
                             "");
        });
        TWNDImaprops *p = imagePanel(d);
        Twndscreencontroller *main = wndscreencontroller();
        auto *framed = shape<TDtpImage>(d->doc.get(), "FRAMED");
        ASSERT_EQ(framed->FindDtpEffect<TFrameEffect>() != nullptr, r.frame);
        ASSERT_TRUE(framed->FindDtpEffect<TMaskEffect>());
        TDtpPage *page = framed->page();
        select(d, framed);

        // The copy.
        if (r.wholeBook) {
            click(p->button("BFrameMaskMultiApply2"));
            auto *confirm = programWindowAs<Twndconfirm>(QStringLiteral("Twndconfirm"));
            ASSERT_TRUE(confirm->Bok()->isVisible());
            click(confirm->Bok());
        } else {
            click(p->button("BFrameMaskMultiApply"));
        }
        auto *plain2 = shape<TDtpImage>(d->doc.get(), "PLAIN2");
        EXPECT_TRUE(plain2->FindDtpEffect<TMaskEffect>());
        EXPECT_EQ(plain2->FindDtpEffect<TFrameEffect>() != nullptr, r.frame);
        for (int i = 0; i < d->doc->PageCount(); ++i)
            EXPECT_EQ(d->doc->GetPage(i)->changing(), 0) << "page " << i;
        EXPECT_EQ(undos(d), r.wholeBook ? 0 : 1);

        // "Guardar".
        closeMessage(env);
        click(d->button(QStringLiteral("BSave")));
        auto *name = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        ASSERT_TRUE(name->Bok()->isVisible());
        click(name->Bok());
        ASSERT_TRUE(waitFor([&] { return env.shownMessage() == "Proyecto guardado correctamente"; }));
        closeMessage(env);
        ASSERT_FALSE(d->doc->modified());
        const int saved = undos(d);

        // A photo dropped on another box of the page.
        QTemporaryDir photos;
        ASSERT_TRUE(dropPhotoOn(d, photos.path(), shape<TDtpImage>(d->doc.get(), "PLAIN1")));
        const QString dropped = shape<TDtpImage>(d->doc.get(), "PLAIN1")->filename();
        EXPECT_EQ(undos(d), saved + 1);
        EXPECT_TRUE(d->doc->modified());
        EXPECT_EQ(page->changing(), 0);

        // A text typed.
        auto *text2 = shape<TDtpMemo>(d->doc.get(), "TEXT2");
        select(d, text2);
        TWNDTextProps *texts = d->WNDTextProps;
        click(texts->MText());
        QTest::keyClick(texts->MText()->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        typeText(texts->MText(), "Hola");
        EXPECT_EQ(text2->Text(), "Hola");
        EXPECT_EQ(undos(d), saved + 2);
        EXPECT_EQ(page->changing(), 0);
        WindowTestEnvironment::screenshot(main, "edited");

        // One undo takes back the text only.
        click(d->button(QStringLiteral("BUndo")));
        EXPECT_EQ(shape<TDtpMemo>(d->doc.get(), "TEXT2")->Text(), "Dos");
        EXPECT_EQ(shape<TDtpImage>(d->doc.get(), "PLAIN1")->filename(), dropped);
        EXPECT_TRUE(d->doc->modified());

        // "←", "Volver al inicio": the changes are offered for saving.
        auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
        auto *saveExit = programWindowAs<TWNDSaveExit>(QStringLiteral("TWNDSaveExit"));
        click(main->BPrior());
        ASSERT_TRUE(exitDialog->BInici()->isVisible());
        click(exitDialog->BInici());
        EXPECT_TRUE(saveExit->BSave()->isVisible()) << "¿Quieres guardar los cambios antes de salir?";
        WindowTestEnvironment::screenshot(main, "leaving");
        if (saveExit->BCancel()->isVisible())
            click(saveExit->BCancel());
    }
}
