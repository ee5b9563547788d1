// The layout check names the control whose text a customer cannot read
// whole, and the control that covers another's text or icon; it accepts an
// elided text that carries its whole text as tooltip.
#include "windowtest.h"
#include "layoutcheck.h"
#include "ubitmapspeedbutton.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>

namespace {

// It is 66 characters long so that a box 120 pixels wide cuts it on one line. The cut, scrolling
// and elided cases count on that: with a short text here the expected faults would not come up.
const QString kLong = QStringLiteral("Tu producto seleccionado es: Cuadrado 30 x 30 Tapa dura Papel Mate");

// The parent owns the label, so callers never delete it, and the geometry is in the parent's
// coordinates. The object name matters, since it is what a fault starts with.
QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

// An opaque picture. The fill is needed because a new QImage holds undefined pixels.
QImage icon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// A window built by a case, and the one fault the check names in it (a
// part of its text), or none when the fault is empty.
struct LayoutCase
{
    // Goes into the failure messages, where it tells which row of the table failed.
    const char *what;
    // Gets the window before it is shown. What it creates is made a child of that window and dies
    // with it.
    std::function<void(QWidget *)> build;
    // Compared with the start of the fault, so a row can leave out the end of a long message.
    // Empty means that the window must give no fault at all.
    QString fault;
};

// Gives each case a window of its own, so no widget of one case can cover another's. An ASSERT
// that fails in here returns from this helper alone; the caller's loop goes on with the next case.
void checkCase(const LayoutCase &c)
{
    QWidget window;
    // The size comes before the build, because some cases lay a layer over w->rect() and need it
    // to be 400 by 200 already.
    window.resize(400, 200);
    // Built before show(), since a child added to a window that is already visible stays hidden
    // until it is shown itself.
    c.build(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = layoutFaults(&window);
    if (c.fault.isEmpty()) {
        EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << faults.join('\n').toStdString();
    } else {
        // Exactly one fault: a second one would mean the check also names something innocent. It
        // has to be an ASSERT, as the next line reads faults[0], which an empty list does not
        // have.
        ASSERT_EQ(faults.size(), 1) << c.what << ": " << faults.join('\n').toStdString();
        EXPECT_TRUE(faults[0].startsWith(c.fault)) << c.what << ": " << faults[0].toStdString();
    }
}

TEST(LayoutCheck, NamesWhatIsNotReadWholeAndAcceptsAnElidedTextWithItsTooltip)
{
    // Each row is a title, a builder and the start of the expected fault; {} in the last place is
    // the empty text, so no fault. Several rows come in pairs that differ in one property, to pin
    // down what turns a fault on or off.
    const LayoutCase cases[] = {
        {"texts that fit", [](QWidget *w) { label(w, "LTitle", "Mis proyectos", {10, 10, 300, 30}); }, {}},
        {"a cut label",
         [](QWidget *w) { label(w, "LCurrent", kLong, {10, 10, 120, 20}); },
         "LCurrent: does not show its text whole"},
        {"a label cut at its bottom",
         [](QWidget *w) {
             // The width of 200 makes the wrapped text take several lines, while the height of 18
             // has room for about one. So the loss is at the bottom and not at the side.
             QLabel *l = label(w, "LCurrent", kLong, {10, 10, 200, 18});
             l->setWordWrap(true);
         },
         "LCurrent: does not show its text whole"},
        {"an elided label with its whole text as tooltip",
         [](QWidget *w) {
             // Created empty, because the text is elided with the label's own font metrics and
             // these need the label first.
             QLabel *l = label(w, "LCurrent", {}, {10, 10, 120, 20});
             // Elided to 110 pixels in a label of 120, so the shortened text itself fits and the
             // tooltip is what the case is about.
             l->setText(l->fontMetrics().elidedText(kLong, Qt::ElideRight, 110));
             l->setToolTip(kLong);
         },
         {}},
        {"a typed line longer than its box, without its tooltip",
         [](QWidget *w) {
             auto *e = new QLineEdit(kLong, w);
             e->setObjectName("ETitol");
             e->setGeometry(10, 10, 120, 30);
         },
         "ETitol: does not show its text whole"},
        {"a typed line longer than its box, with its whole text as tooltip",
         [](QWidget *w) {
             auto *e = new QLineEdit(kLong, w);
             e->setObjectName("ETitol");
             e->setGeometry(10, 10, 120, 30);
             // The one difference from the row above, and enough to clear the fault: an editable
             // line may run past its box if the tooltip gives the whole text.
             e->setToolTip(kLong);
         },
         {}},
        {"a read-only line cut at its edge, even with its tooltip",
         [](QWidget *w) {
             auto *e = new QLineEdit(kLong, w);
             e->setObjectName("EDir");
             e->setGeometry(10, 10, 120, 30);
             // Takes the tooltip's excuse away: apart from its name, this line is the accepted one
             // above made read-only, and it is expected as a fault.
             e->setReadOnly(true);
             e->setToolTip(kLong);
         },
         "EDir: does not show its text whole"},
        {"a label clipped by its parent",
         [](QWidget *w) {
             auto *bar = new QWidget(w);
             bar->setObjectName("LTop");
             // The bar ends at y 20, while the label in it runs from 12 to 32. Qt clips a child to
             // its parent, so 8 of the label's 20 pixels are left to see.
             bar->setGeometry(0, 0, 400, 20);
             label(bar, "LCurrent", QStringLiteral("Tu categoría"), {10, 12, 300, 20});
         },
         "LCurrent (in LTop): text \"Tu categoría\" is clipped by LTop"},
        {"a text box that scrolls",
         [](QWidget *w) {
             auto *t = new QTextEdit(w);
             t->setObjectName("MDesc");
             // Three paragraphs in a box 30 pixels high: hardly one line shows at a time, and this
             // scrolling is a fault.
             t->setGeometry(10, 10, 200, 30);
             t->setPlainText(kLong + QLatin1Char('\n') + kLong + QLatin1Char('\n') + kLong);
         },
         "MDesc: text box scrolls"},
        {"a long message in a tall text box with its scroll bar",
         [](QWidget *w) {
             auto *t = new QTextEdit(w);
             t->setObjectName("MAds");
             // Twenty paragraphs overflow this box as well, yet no fault is expected. Here the box
             // is 300 by 180, so a good part of the message can be read at once and scrolling is
             // acceptable.
             t->setGeometry(10, 10, 300, 180);
             t->setPlainText((kLong + QLatin1Char('\n')).repeated(20));
         },
         {}},
        {"a button over a label's text",
         [](QWidget *w) {
             label(w, "LCaption", QStringLiteral("Cerrar sin guardar"), {10, 10, 200, 30});
             auto *b = new QPushButton(QStringLiteral("X"), w);
             b->setObjectName("BClose");
             // Spans x 20 to 50 of a label that starts at 10. Of two siblings the one created
             // later lies on top, so the button hides part of the caption.
             b->setGeometry(20, 10, 30, 30);
         },
         "LCaption: text \"Cerrar sin guardar\" is covered by BClose"},
        {"an icon over a caption",
         [](QWidget *w) {
             label(w, "LAdd", QStringLiteral("Añadir esta selección"), {10, 10, 200, 30});
             auto *i = new QLabel(w);
             i->setObjectName("IPlus");
             i->setPixmap(QPixmap::fromImage(icon()));
             i->setGeometry(12, 14, 16, 16);
             // Puts the icon beneath the caption in the stacking order. The overlap is still
             // expected as a fault: text drawn over a picture is no better than a picture over
             // text.
             i->lower();
         },
         "LAdd: text \"Añadir esta selección\" is covered by IPlus"},
        {"a list item of two lines in a list that wraps",
         [](QWidget *w) {
             auto *l = new QListWidget(w);
             l->setObjectName("LV");
             // Wrapping lets the long second line of the item go on below instead of running out
             // at the side.
             l->setWordWrap(true);
             l->setGeometry(10, 10, 200, 150);
             l->addItem(QStringLiteral("09:36 Laura\nHola, soy Laura. ¿En qué te ayudo? Dime qué álbum quieres"));
         },
         {}},
        {"a list item cut at the list's side",
         [](QWidget *w) {
             auto *l = new QListWidget(w);
             l->setObjectName("LV");
             // No wrapping here and a width of 120, so the item's second line runs past the list's
             // side.
             l->setGeometry(10, 10, 120, 150);
             l->addItem(QStringLiteral("09:36 Laura\nHola, soy Laura. ¿En qué te ayudo?"));
         },
         "LV: list item does not show its text whole"},
        {"a hint or a hover preview lies over the step for a moment",
         [](QWidget *w) {
             label(w, "LCaption", QStringLiteral("Cerrar sin guardar"), {10, 10, 200, 30});
             auto *preview = new QLabel(w);
             preview->setObjectName("PBig");
             preview->setPixmap(QPixmap::fromImage(icon()));
             preview->setGeometry(20, 10, 30, 30);
             // The property is what excuses the overlap. The next row has the same caption,
             // picture and place without it, and there the fault is expected.
             preview->setProperty("transientHint", true);
         },
         {}},
        {"the same picture lying there for good",
         [](QWidget *w) {
             label(w, "LCaption", QStringLiteral("Cerrar sin guardar"), {10, 10, 200, 30});
             auto *preview = new QLabel(w);
             preview->setObjectName("PBig");
             preview->setPixmap(QPixmap::fromImage(icon()));
             preview->setGeometry(20, 10, 30, 30);
         },
         "LCaption: text \"Cerrar sin guardar\" is covered by PBig"},
        {"a dimmed modal layer puts the step under its dialog out of play",
         [](QWidget *w) {
             label(w, "Label4", QStringLiteral("Escoge una opción"), {10, 10, 200, 30});
             auto *layer = new QWidget(w);
             layer->setObjectName("DialogOverlay");
             // Marks the layer as modal, which takes what lies under it out of the check. L1
             // crosses Label4 here just as in the next row, where the unmarked layer leaves the
             // fault standing.
             layer->setProperty("modalLayer", true);
             layer->setGeometry(w->rect());
             label(layer, "L1", QStringLiteral("Quedan 1 archivos"), {20, 10, 200, 30});
         },
         {}},
        {"the same dialog without its layer",
         [](QWidget *w) {
             label(w, "Label4", QStringLiteral("Escoge una opción"), {10, 10, 200, 30});
             auto *layer = new QWidget(w);
             layer->setObjectName("LWND3");
             // A plain child QWidget paints no background, so Label4 shows through this layer
             // although it fills the window. That is why the fault names L1, the text on the
             // layer, and not LWND3.
             layer->setGeometry(w->rect());
             label(layer, "L1", QStringLiteral("Quedan 1 archivos"), {20, 10, 200, 30});
         },
         "Label4: text \"Escoge una opción\" is covered by L1"},
        {"a hover preview over the step's text",
         [](QWidget *w) {
             label(w, "LStep", QStringLiteral("Correo electrónico:"), {10, 10, 200, 30});
             auto *preview = new QWidget(w);
             preview->setObjectName("PBig");
             // Set on the container, while the widgets that lie over the step's text are its
             // children: the excuse has to reach them too.
             preview->setProperty("hoverPreview", true);
             preview->setGeometry(20, 0, 200, 80);
             QLabel *picture = label(preview, "ImaBig", {}, {0, 0, 200, 40});
             QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::gray);
             picture->setPixmap(QPixmap::fromImage(image));
             label(preview, "LImaInfo", QStringLiteral("01.jpg"), {0, 40, 200, 30});
         },
         {}},
        {"a hover preview that cuts its own text",
         [](QWidget *w) {
             auto *preview = new QWidget(w);
             preview->setObjectName("PBig");
             // The property excuses covering others, not losing its own text. The preview is 60
             // high and the label runs from 45 to 75, so its lower half is clipped.
             preview->setProperty("hoverPreview", true);
             preview->setGeometry(20, 0, 200, 60);
             label(preview, "LImaInfo", QStringLiteral("01.jpg"), {0, 45, 200, 30});
         },
         "LImaInfo (in PBig): text \"01.jpg\" is clipped by PBig"},
        {"a dialog layer over the step hides it whole",
         [](QWidget *w) {
             // Cut by its width of 120, as in the second row, so it would be a fault if the check
             // still looked at it.
             label(w, "LStep", kLong, {10, 10, 120, 20});
             auto *layer = new QWidget(w);
             layer->setObjectName("LWND2");
             // Makes the layer opaque, unlike LWND3 above. The text under it is then hidden whole,
             // which counts as not shown rather than as shown badly.
             layer->setAutoFillBackground(true);
             layer->setGeometry(w->rect());
         },
         {}},
    };
    for (const LayoutCase &c : cases)
        checkCase(c);
}

// Qt's file dialog opened in a folder whose path is longer than its "Look
// in" box shortens the path there by design; a box of ours that cuts a
// path is still named.
TEST(LayoutCheck, QtsFileDialogShortensALongFolderPathByDesign)
{
    // Declared before the dialog so that it is destroyed after it; its destructor removes the
    // folders made below.
    QTemporaryDir home;
    QString deep = home.path();
    // Each round adds 32 characters, so the path ends between 220 and 251: long enough to overflow
    // the box, with no single folder name longer than 31.
    while (deep.size() < 220)
        deep += QStringLiteral("/una carpeta con un nombre largo");
    ASSERT_TRUE(QDir().mkpath(deep));
    QFileDialog dialog(nullptr, QStringLiteral("Importar"), deep, QStringLiteral("Archivo iCal (*.ics)"));
    // A native dialog would have no Qt child widgets, and the search for the combo box below would
    // find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The name is one that Qt gives inside its own dialog, so the pointer is asserted before use.
    auto *lookIn = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    ASSERT_TRUE(lookIn && lookIn->isVisible());
    // Waits until the box holds the deep path. Checked earlier, the dialog could pass with a
    // shorter text in it.
    ASSERT_TRUE(waitFor([&] { return lookIn->currentText() == deep; }));
    // Proves the premise: the path is wider than the whole box, so the empty fault list that
    // follows is an exception made for Qt's dialog and not a text that happened to fit.
    ASSERT_GT(lookIn->fontMetrics().horizontalAdvance(deep), lookIn->width()) << "the path does not fit";
    EXPECT_EQ(layoutFaults(&dialog), QStringList{});
    WindowTestEnvironment::screenshot(&dialog, QStringLiteral("deep folder"));

    QWidget window;
    window.resize(400, 200);
    auto *ours = new QComboBox(&window);
    ours->setObjectName(QStringLiteral("CBFolder"));
    ours->setGeometry(10, 10, 200, 30);
    // The first item added to an empty combo box becomes the current one, so the path is shown
    // without selecting it.
    ours->addItem(deep);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = layoutFaults(&window);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("CBFolder: does not show its text whole")))
        << faults[0].toStdString();
}

// The skinnable button: a caption cut by the button's width is named; a
// centred picture goes before a shown caption instead of over it ("+" of
// "Añadir esta selección").
TEST(LayoutCheck, SeesTheButtonsCaptionAndKeepsItsIconBesideIt)
{
    // The first round has a button of 60 pixels that cuts its caption, the second one of 300 with
    // room for picture and caption.
    for (const bool withIcon : {false, true}) {
        QWidget window;
        window.resize(400, 200);
        auto *b = new TBitmapSpeedButton(&window);
        b->setObjectName("BAdd");
        b->SetTextVisible(true);
        b->settext(QStringLiteral("Añadir esta selección"));
        if (withIcon) {
            b->setGeometry(10, 10, 300, 40);
            // Centring would put the picture in the middle of the button, where the caption is;
            // the comparison of edges below proves that it gives way.
            b->SetImageAlign(iaCenter);
            b->SetBitmap(icon());
            b->SetImageDims(16, 16);
        } else {
            b->setGeometry(10, 10, 60, 40);
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QString faults = layoutFaults(&window).join('\n');
        if (withIcon) {
            EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
            auto *caption = b->findChild<ButtonCaption *>();
            ASSERT_TRUE(caption);
            // Adding caption->x() brings the text's left edge into the button's coordinates, the
            // ones the picture's rectangle is in. It compares with the painted text and not with
            // the caption widget, which may be wider than its text.
            EXPECT_LE(b->imageLayoutGeometry().right(), caption->paintedTextRect().left() + caption->x());
        } else {
            EXPECT_TRUE(faults.contains("BAdd.TextObject: does not show its text whole")) << faults.toStdString();
            // With the whole caption as the button's tooltip the cut caption reads whole.
            b->setToolTip(b->text());
            // The faults are computed afresh on the window still shown, so the tooltip alone makes
            // the difference.
            EXPECT_TRUE(layoutFaults(&window).isEmpty()) << layoutFaults(&window).join('\n').toStdString();
        }
    }
}

// A dialog's button dressed as the question's buttons are (picture on the
// left, caption padded on the right): its caption cut where the font is
// larger than the button allows, and a button that shows neither caption
// nor picture, are named; a button with only its picture, only its
// caption, or a fill of its own is read.
TEST(LayoutCheck, NamesADialogButtonCutOrBlank)
{
    // Returns the button so that a row can change one more thing on it; the window owns it. The
    // rows capture this lambda by reference, which holds because they run before the test returns.
    const auto button = [](QWidget *w, const QString &name, const QString &text, bool picture) {
        auto *b = new TBitmapSpeedButton(w);
        b->setObjectName(name);
        b->setGeometry(10, 10, 140, 36);
        // Alpha 0, a fill that cannot be seen. With a visible one the blank buttons below would
        // pass as swatches do.
        b->SetBackgroundColor(QColor(255, 255, 255, 0));
        b->SetTextColor(QColor(44, 62, 80));
        b->SetImageAlign(iaLeft);
        b->SetImagePadding(8);
        b->SetTextPadding(32);
        if (!text.isEmpty()) {
            b->SetTextVisible(true);
            b->settext(text);
        }
        if (picture) {
            b->SetBitmap(icon());
            b->SetImageDims(20, 20);
        }
        b->ApplyState();
        return b;
    };
    const LayoutCase cases[] = {
        {"a caption that fits beside its picture",
         [&](QWidget *w) { button(w, "BCancel", QStringLiteral("No guardar"), true); },
         {}},
        {"the caption in a larger font, cut",
         [&](QWidget *w) {
             TBitmapSpeedButton *b = button(w, "BCancel", QStringLiteral("No guardar"), true);
             QFont f = b->font();
             // Changed on a copy of the button's font and handed back through Setfont. At 18
             // pixels the caption no longer fits beside the picture and the padding of 32.
             f.setPixelSize(18);
             b->Setfont(f);
         },
         "BCancel.TextObject: does not show its text whole: \"No guardar\""},
        {"neither caption nor picture",
         [&](QWidget *w) { button(w, "BOk", {}, false); },
         "BOk: shows neither text nor picture"},
        {"a caption that is not shown, and no picture",
         [&](QWidget *w) { button(w, "BOk", QStringLiteral("Aceptar"), false)->SetTextVisible(false); },
         "BOk: shows neither text nor picture"},
        {"only its picture", [&](QWidget *w) { button(w, "BOk", {}, true); }, {}},
        {"only its caption", [&](QWidget *w) { button(w, "BOk", QStringLiteral("Aceptar"), false); }, {}},
        {"a fill of its own, as a colour's swatch",
         [&](QWidget *w) {
             TBitmapSpeedButton *b = button(w, "BColor", {}, false);
             // Given without alpha, so opaque. ApplyState follows, as in the helper, because the
             // colour is changed after the helper's own call.
             b->SetBackgroundColor(QColor(200, 30, 30));
             b->ApplyState();
         },
         {}},
    };
    for (const LayoutCase &c : cases)
        checkCase(c);
}

} // namespace

// Every window test of this folder fails on a layout fault of a state it shows.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;
