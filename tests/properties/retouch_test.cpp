// The retouch editor of a photo: marks between the photo's orientation and
// the one shown, the preview as the effects make it, the toggles and value
// boxes, zoom, and the result written back as one undo step.
#include "panelscenes.h"

#include "picturesource.h"
#include "safepath.h"
#include "udtpeffect.h"
#include "uselection.h"
#include "uwndredeye.h"
#include "waitfor.h"

#include <QFile>
#include <QLabel>
#include <QTimer>

using namespace panelscenes;

namespace {

// Marks live on the preview's pixels: within two thousandths of the photo.
void expectRect(const QRectF &got, const QRectF &want, double tolerance = 2e-3)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

// A double click on the photo in the view; the editor opens on the
// designer's own timer once the double click is over.
void doubleClick(TWNDMaquetador *d, TDtpShape *s)
{
    DesignerViewport *view = d->IViewPortBack();
    TBaseFMXDtp *c = s->control();
    const QPoint inView = view->mapFromScene(c->mapToScene(QPointF(c->Width() / 2, c->Height() / 2)));
    QWidget *main = view->window();
    QTest::mouseDClick(main->windowHandle(), Qt::LeftButton, {}, view->viewport()->mapTo(main, inView));
    EXPECT_TRUE(waitFor([d] { return d->wndredeye->LO()->isVisible(); })) << "the editor opens";
}

QRectF mark(Twndredeye *w, int i)
{
    float x, y, wd, h;
    w->Get(i, x, y, wd, h);
    return QRectF(x, y, wd, h);
}

} // namespace

// The orientation table, both ways, for the four angles.
TEST(RetouchMarks, OrientationTable)
{
    const struct
    {
        int angle;
        QRectF stored, shown;
    } cases[] = {
        {0, {0.1, 0.2, 0.05, 0.04}, {0.1, 0.2, 0.05, 0.04}},
        {90, {0, 0.9, 0.1, 0.1}, {0, 0, 0.1, 0.1}},
        {90, {0.1, 0.2, 0.05, 0.04}, {0.76, 0.1, 0.04, 0.05}},
        {270, {0.1, 0.2, 0.05, 0.04}, {0.2, 0.85, 0.04, 0.05}},
        {180, {0.1, 0.2, 0.05, 0.04}, {0.85, 0.76, 0.05, 0.04}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        expectRect(redEyeMarkShown(c.stored, c.angle), c.shown, 1e-6);
        expectRect(redEyeMarkStored(c.shown, c.angle), c.stored, 1e-6);
    }
}

// A double click opens the editor over the photo with the page behind it
// captured at 500 pixels; a mark, black and white (which releases sepia)
// and brightness +3 give a preview equal to the effects applied in their
// order; OK writes them as one undo step; opened again and restored, OK
// at rest removes every retouch effect.
TEST(RetouchEditor, OpenMarkAdjustAcceptAndRestore)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    doubleClick(d, photo);
    Twndredeye *w = d->wndredeye;
    ASSERT_TRUE(w->LO()->isVisible());
    ASSERT_EQ(w->fima, photo);
    // The page behind is captured where the box's shorter side is 500
    // pixels; the part under the photo follows the photo's proportions.
    const QPixmap behind = w->IFons()->pixmap();
    const double k = 500.0 / std::min(photo->DocWidth(), photo->DocHeight());
    EXPECT_NEAR(behind.width(), photo->DocWidth() * k, 2);

    const int before = undos(d);
    click(w->button("BRedEyeAdd"));
    ASSERT_EQ(w->Count(), 1);
    EXPECT_TRUE(w->button("BDeleteRedeye")->Enabled());
    click(w->button("BSepia"));
    click(w->button("BBAW"));
    EXPECT_FALSE(w->button("BSepia")->IsPressed()) << "the toggles exclude each other";
    EXPECT_TRUE(w->button("BBAW")->IsPressed());
    for (int i = 0; i < 3; ++i)
        click(w->button("BAddBrillo"));
    EXPECT_EQ(w->box("TBBrillo")->Value(), 3);
    typeInto(w->box("TBSat"), "abc");
    key(w->box("TBSat"), Qt::Key_Return);
    EXPECT_EQ(w->box("TBSat")->Value(), 0) << "no number keeps the value";
    EXPECT_EQ(photo->page()->changing(), 1) << "the box's edit is open";

    // The preview is the effects in their order on the working copy.
    QImage expected = w->forig;
    {
        const QRectF m = w->LSels[0]->Bounds();
        const double iw = w->image()->width(), ih = w->image()->height();
        auto r = [](double v) { return int(std::nearbyint(v)); };
        TRedEyeEffect::ApplyRedEye(expected, r(m.x() / iw * expected.width()), r(m.y() / ih * expected.height()),
                                   r(m.width() / iw * expected.width()), r(m.height() / ih * expected.height()));
        TBAWEffect::ClassApply(expected);
        TBrilloContrastEffect::ClassApply(expected, 0.3f, 0, 0);
    }
    EXPECT_EQ(w->bmcurrent, expected);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "marked");

    const QRectF shownMark = mark(w, 0);
    click(w->button("Bok"));
    EXPECT_EQ(photo->page()->changing(), 0) << "OK closes the box's edit first";
    EXPECT_FALSE(w->LO()->isVisible());
    EXPECT_EQ(undos(d), before + 1) << "one undo step";
    auto *eyes = photo->FindDtpEffect<TRedEyeEffect>();
    ASSERT_TRUE(eyes);
    ASSERT_EQ(eyes->Count(), 1);
    float x, y, mw, mh;
    eyes->Get(0, x, y, mw, mh);
    expectRect(QRectF(x, y, mw, mh), redEyeMarkStored(shownMark, photo->crop().angle));
    EXPECT_TRUE(photo->FindDtpEffect<TBAWEffect>());
    EXPECT_FALSE(photo->FindDtpEffect<TToSepiaEffect>());
    ASSERT_TRUE(photo->FindDtpEffect<TBrilloContrastEffect>());
    EXPECT_FLOAT_EQ(photo->FindDtpEffect<TBrilloContrastEffect>()->brillo(), 0.3f);

    // Opened again the editor shows what the photo has; restored and
    // accepted, nothing of the retouch stays.
    doubleClick(d, photo);
    ASSERT_TRUE(w->LO()->isVisible());
    EXPECT_EQ(w->Count(), 1);
    EXPECT_TRUE(w->button("BBAW")->IsPressed());
    EXPECT_EQ(w->box("TBBrillo")->Value(), 3);
    click(w->button("BRestore"));
    click(w->button("Bok"));
    for (bool present : {photo->FindDtpEffect<TRedEyeEffect>() != nullptr, photo->FindDtpEffect<TBAWEffect>() != nullptr,
                         photo->FindDtpEffect<TBrilloContrastEffect>() != nullptr,
                         photo->FindDtpEffect<TStretchHistogramEffect>() != nullptr})
        EXPECT_FALSE(present);
}

// OK and Cancel close the edit of a value box, and the box's focus-out
// when the dialog closes closes nothing more: a change of the page still
// running (here one opened while the dialog shows) keeps its bracket.
TEST(RetouchEditor, ClosingTheDialogClosesOnlyTheBoxsOwnBracket)
{
    for (const char *closer : {"Bok", "BCancel"}) {
        SCOPED_TRACE(closer);
        DesignerEnvironment env;
        TWNDMaquetador *d = openPanels(env);
        auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
        select(d, photo);
        TDtpPage *page = photo->page();
        doubleClick(d, photo);
        Twndredeye *w = d->wndredeye;
        ASSERT_TRUE(w->LO()->isVisible());
        ASSERT_EQ(page->changing(), 0);
        page->AddUndoAndLock();
        click(w->box("TBBrillo"));
        ASSERT_TRUE(w->box("TBBrillo")->hasFocus());
        EXPECT_EQ(page->changing(), 2);
        click(w->button(closer));
        EXPECT_FALSE(w->LO()->isVisible());
        EXPECT_EQ(page->changing(), 1);
        page->ConfirmUndoAndUnLock();
        EXPECT_EQ(page->changing(), 0);
    }
}

// A photo turned by 90 shows its stored mark turned and stores it again
// unchanged; zoom in stops past 2000 pixels, zoom out once the preview
// fits; the document's own stretch keeps enhancement pressed and locked.
TEST(RetouchEditor, TurnedPhotoZoomAndDocumentStretch)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    Tbasecrop c;
    c.assign(photo->crop());
    c.angle = 90;
    photo->setCrop(c);
    photo->AddDtpEffect<TRedEyeEffect>()->Add(0.1f, 0.2f, 0.05f, 0.04f);
    d->doc->setStretchHistogram(true);
    select(d, photo);
    d->ShowRetouchEditor(photo);
    Twndredeye *w = d->wndredeye;
    ASSERT_TRUE(w->LO()->isVisible());
    ASSERT_EQ(w->Count(), 1);
    expectRect(mark(w, 0), QRectF(0.76, 0.1, 0.04, 0.05));
    if (photo->isuserimage()) {
        EXPECT_TRUE(w->button("BAutoMejora")->IsPressed());
        EXPECT_FALSE(w->button("BAutoMejora")->Enabled());
        click(w->button("BSepia"));
        EXPECT_TRUE(w->button("BAutoMejora")->IsPressed()) << "the document's stretch stays";
    }

    for (int i = 0; i < 60; ++i)
        click(w->button("BZoomIn"));
    EXPECT_TRUE(w->image()->width() > 2000 || w->image()->height() > 2000);
    EXPECT_LT(w->image()->width(), 2000 * 1.1 + 2);
    for (int i = 0; i < 60; ++i)
        click(w->button("BZoomMenys"));
    EXPECT_LE(std::min(w->image()->width() - w->Lpare()->width(), w->image()->height() - w->Lpare()->height()), 0);
    click(w->button("BResetZoom"));
    expectRect(mark(w, 0), QRectF(0.76, 0.1, 0.04, 0.05));
    WindowTestEnvironment::screenshot(wndscreencontroller(), "turned");
    click(w->button("Bok"));
    float x, y, mw, mh;
    photo->FindDtpEffect<TRedEyeEffect>()->Get(0, x, y, mw, mh);
    expectRect(QRectF(x, y, mw, mh), QRectF(0.1, 0.2, 0.05, 0.04));
}

// No picture or a locked page opens nothing; a photo whose file is gone
// closes the editor with "Error al leer la imagen" and leaves the photo.
TEST(RetouchEditor, NothingToOpenAndMissingPhoto)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndredeye *w = d->wndredeye;
    auto *empty = shape<TDtpImage>(d->doc.get(), "FILL");
    select(d, empty);
    d->ShowRetouchEditor(empty);
    EXPECT_FALSE(w->LO()->isVisible());

    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    photo->page()->xmldata()->modificable = false;
    d->ShowRetouchEditor(photo);
    EXPECT_FALSE(w->LO()->isVisible());
    photo->page()->xmldata()->modificable = true;

    // The photo's file gone (a name no file and no cached copy has).
    photo->setFilename(QStringLiteral("gone.jpg"));
    const int effects = int(photo->effects().size());
    d->ShowRetouchEditor(photo);
    EXPECT_FALSE(w->LO()->isVisible()) << "closed, not half filled";
    EXPECT_EQ(env.shownMessage(), "Error al leer la imagen");
    EXPECT_EQ(int(photo->effects().size()), effects);
    EXPECT_EQ(w->fima, nullptr);
}
