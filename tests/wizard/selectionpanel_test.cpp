// The image selection panel (blocks of photos, page turns, ticks, failed
// and turned photos, the name field) and the initial page count form.
#include "wizardtest.h"

#include "exceptions.h"
#include "layoutcheck.h"
#include "umagento.h"
#include "regional.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "ufilecolec.h"
#include "uwndfilecolecprops.h"
#include "uwndimagethumb.h"
#include "uwndinitialnumpag.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <exiv2/exiv2.hpp>

namespace {

using namespace wizardtest;

// Encodes the picture in memory through a QBuffer, so the caller decides where the bytes go. The
// mark is set pixel by pixel without a bounds check, so w and h must be at least 6.
QByteArray smallJpeg(QColor colour, int w = 40, int h = 30)
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    // A mark in the top-left corner shows which way the picture stands.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            im.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 95);
    return bytes;
}

// Writes the orientation and the date taken into a JPEG, as a camera does.
void stampExif(const QString &path, int orientation, const char *taken)
{
    // The file must already hold a readable picture, so tests call fill with write set before
    // stamping. The existing metadata is read first and the two tags are set on a copy of it, so
    // other EXIF entries survive when the whole block is written back.
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    // The cast to a 16-bit unsigned value matters: EXIF stores the orientation as a SHORT, and
    // Exiv2 picks the stored type from the C++ type assigned here.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Photo.DateTimeOriginal"] = std::string(taken);
    image->setExifData(exif);
    image->writeMetadata();
}

// Shows a real panel over a made-up selection. A test sets the block size with perPage, builds the
// photos with fill and then calls panel.Init, which is what brings both onto the screen; neither
// helper refreshes the panel by itself.
class SelectionPanel : public ::testing::Test
{
protected:
    SelectionPanel()
    {
        TSession *s = TSession::instance();
        // The session is shared, so its configuration is created only where it is absent, and the
        // block size is set again for each test so that a value left by an earlier one does not
        // carry over.
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        if (!s->genconfig->data)
            s->genconfig->data = std::make_unique<TConfigData>();
        s->genconfig->data->imasperpage = 50;
        panel.resize(800, 600);
        panel.LO()->setGeometry(0, 0, 800, 600);
        panel.show();
        // Handles the pending show and resize events, so that tests start from a panel already
        // laid out at 800 by 600.
        QCoreApplication::processEvents();
    }
    // The body runs before the members are destroyed, so the panel is given a null selection while
    // colec and the photo folder still exist.
    ~SelectionPanel() override { panel.Init(nullptr); }

    void perPage(int n) { TSession::instance()->genconfig->data->imasperpage = n; }
    // A selection of count photos; named only unless written.
    void fill(int count, bool write = false)
    {
        // The same collection object is refilled each time. Until the next Init the panel still
        // shows what the previous list gave it.
        colec.lfiles.clear();
        colec.name = QStringLiteral("Viaje");
        colec.humandir = QStringLiteral("/fotos/Viaje");
        for (int i = 1; i <= count; ++i) {
            // Numbers are padded to three digits, so photo 7 is 007.jpg, while photo 1180 keeps
            // its four digits. Without write these paths lead to no file, which is enough for
            // tests that look only at blocks and slots.
            const QString path = dir.path() + QStringLiteral("/%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            if (write) {
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(smallJpeg(QColor(0, 90, 160)));
            }
            auto fi = std::make_shared<TFileInfo>(path);
            // Every photo starts ticked, so a test that finds one unticked knows that the panel or
            // a click did it.
            fi->selected = true;
            colec.lfiles.append(fi);
        }
    }
    QStringList captions() const
    {
        QStringList l;
        for (QPushButton *b : panel.LButtonsDirBlock)
            l << b->text();
        return l;
    }
    // The page's slots: "<" and ">" for the arrows, the photo number else.
    QStringList pageSlots() const
    {
        // Both arrows come out as the same word "arrow". The tests tell them apart by place: the
        // one leading back stands first and the one leading forward stands last. Photos give their
        // padded number, such as "051".
        QStringList l;
        for (TObject *o : panel.LImas) {
            if (auto *t = dynamic_cast<TWindowLessImagethumb *>(o))
                l << QFileInfo(t->ffilename).baseName();
            else
                l << QStringLiteral("arrow");
        }
        return l;
    }
    // Sends a real mouse click to the widget that stands for the thumbnail, so the tick goes
    // through the same event path as a customer's click instead of a direct call.
    void clickThumb(TWindowLessImagethumb *t)
    {
        QWidget *box = t->getdraggablecontrol();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    }

    // Members are built in this order and destroyed in reverse, so the environment is ready before
    // the panel exists, and the panel goes before the collection it shows.
    WizardEnvironment env;
    QTemporaryDir dir;
    TFileColec colec;
    TWNDFileColecProps panel;
};

TEST_F(SelectionPanel, BlockButtonsShowTheirCaptionsWholeInsideTheBar)
{
    // Four-digit blocks at the default width and at a narrow one.
    perPage(50);
    fill(1180);
    for (const int width : {800, 260}) {
        SCOPED_TRACE(width);
        panel.resize(width, 600);
        panel.LO()->setGeometry(0, 0, width, 600);
        panel.Init(&colec);
        QCoreApplication::processEvents();
        // 1180 photos in blocks of 50 make 23 full blocks and one of 30, so 24 buttons, the last
        // starting at 23 * 50 + 1 = 1151. The assertion stops the test before last() is called on
        // a list of the wrong size.
        ASSERT_EQ(panel.LButtonsDirBlock.size(), 24);
        EXPECT_EQ(panel.LButtonsDirBlock.last()->text(), "1151-1180");
        for (QPushButton *b : panel.LButtonsDirBlock)
            EXPECT_TRUE(panel.LImasBlock()->rect().contains(b->geometry())) << b->text().toStdString();
        // Only faults that mention "Block" count here; the message prints the full list to help
        // find the cause.
        EXPECT_TRUE(layoutFaults(&panel).filter(QStringLiteral("Block")).isEmpty())
            << layoutFaults(&panel).join('\n').toStdString();
    }
    WindowTestEnvironment::screenshot(&panel, QStringLiteral("four-digit blocks"));
}

TEST_F(SelectionPanel, BlocksPagesAndArrows)
{
    const struct
    {
        // With 120 photos the blocks hold 50, 50 and 20. The first page adds one arrow (51 slots),
        // the middle one two (52) and the last one (21). Exactly 50 photos give a single block,
        // with no empty second one, and the bar stays hidden; barHeight is then not checked.
        int photos, perPage;
        QStringList captions;
        bool bar;
        int barHeight;
        QList<int> pageSizes; // slots of each page, arrows included
    } cases[] = {
        {120, 50, {"1-50", "51-100", "101-120"}, true, 25, {51, 52, 21}},
        {51, 50, {"1-50", "51-51"}, true, 25, {51, 2}},
        {50, 50, {"1-50"}, false, 0, {50}},
        {3, 50, {"1-3"}, false, 0, {3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.photos);
        perPage(c.perPage);
        fill(c.photos);
        panel.Init(&colec);
        EXPECT_EQ(panel.EName()->text(), "Viaje");
        EXPECT_EQ(panel.LDir()->text(), "/fotos/Viaje");
        EXPECT_EQ(captions(), c.captions);
        EXPECT_EQ(panel.LImasBlock()->isVisible(), c.bar);
        if (c.bar)
            EXPECT_EQ(panel.LImasBlock()->height(), c.barHeight);
        // Walks forward from the first page, one arrow click per turn, and ends on the last page,
        // which is where the step back below begins.
        for (int page = 0; page < c.pageSizes.size(); ++page) {
            SCOPED_TRACE(page);
            const QStringList l = pageSlots();
            ASSERT_EQ(l.size(), c.pageSizes[page]);
            EXPECT_EQ(l.first() == "arrow", page > 0);
            EXPECT_EQ(l.last() == "arrow", page + 1 < c.pageSizes.size());
            // The second page of 50 starts at photo 1 * 50 + 1 = 51, shown as "051". It is looked
            // for at index 1 there, because index 0 holds the arrow back.
            const int firstPhoto = page * c.perPage + 1;
            EXPECT_EQ(l[page > 0 ? 1 : 0], QStringLiteral("%1").arg(firstPhoto, 3, 10, QLatin1Char('0')));
            // The button of the block on show is disabled, which marks where the customer stands.
            EXPECT_FALSE(panel.LButtonsDirBlock[page]->isEnabled());
            if (page + 1 < c.pageSizes.size()) {
                // The arrow's click starts the timer; the timer turns the page.
                auto *next = panel.SBImas()->widget()->findChild<TBitmapSpeedButton *>(QStringLiteral("NextArrow"));
                ASSERT_TRUE(next);
                QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(10, 10));
                EXPECT_TRUE(panel.TNext->isActive());
                EXPECT_EQ(panel.TNext->interval(), 100);
                EXPECT_EQ(pageSlots(), l) << "nothing turns inside the click";
                // The timer's handler is called directly, so the test need not wait the 100 ms. It
                // must also stop the timer, or another page would turn at the next tick.
                panel.TNextTimer();
                EXPECT_FALSE(panel.TNext->isActive());
            }
        }
        if (c.pageSizes.size() > 1) {
            auto *prior = panel.SBImas()->widget()->findChild<TBitmapSpeedButton *>(QStringLiteral("PriorArrow"));
            ASSERT_TRUE(prior);
            QTest::mouseClick(prior, Qt::LeftButton, {}, QPoint(10, 10));
            panel.TpriorTimer();
            // From the last page the step back lands on the block before it: with three blocks,
            // index 1.
            EXPECT_EQ(panel.FCurrentBlock, panel.LButtonsDirBlock[c.pageSizes.size() - 2]);
        }
        if (c.photos == 120) {
            QTest::mouseClick(panel.LButtonsDirBlock[1], Qt::LeftButton);
            EXPECT_EQ(pageSlots().size(), 52);
            WindowTestEnvironment::screenshot(&panel, QStringLiteral("second block"));
        }
    }
    // The block bar's height by its rows of 20 buttons, and taller when the
    // bar's width holds fewer a row: no row is cut.
    perPage(1);
    // One photo per block makes the photo count the button count. A single row is 25 high and each
    // further row adds 20. At 20 a row, 19 buttons would need one row and 40 would need two, but
    // fewer fit across this width, so they take two rows (45) and three (65).
    for (const auto &[blocks, height] : {std::pair{25, 45}, std::pair{19, 45}, std::pair{40, 65}}) {
        fill(blocks);
        panel.Init(&colec);
        EXPECT_EQ(panel.LButtonsDirBlock.size(), blocks);
        EXPECT_EQ(panel.LImasBlock()->height(), height) << blocks;
    }
    // An empty selection: no block, no page.
    fill(0);
    panel.Init(&colec);
    EXPECT_TRUE(panel.LButtonsDirBlock.isEmpty());
    EXPECT_TRUE(panel.LImas.isEmpty());
    EXPECT_FALSE(panel.LImasBlock()->isVisible());
}

TEST_F(SelectionPanel, SlotsFollowTheWidthOfThePage)
{
    perPage(50);
    fill(12);
    panel.Init(&colec);
    // Only the layout object is resized and Init is not called again, so the slots have to move in
    // answer to the resize itself. Twelve photos fit one page, so there are no arrows and each
    // slot must be a thumbnail.
    for (int width : {800, 400, 100}) {
        SCOPED_TRACE(width);
        panel.LO()->resize(width, 600);
        QCoreApplication::processEvents();
        // A slot takes 115 plus a gap of 8, and 20 is kept free at the side. A viewport 800 wide
        // gives 780 / 123 = 6 columns, so slot 7 stands in column 1 of row 1, at x 128 and y 148.
        // Below 143 the division gives 0, and one column is kept.
        const int columns = std::max(1, (panel.SBImas()->viewport()->width() - 20) / (115 + 8));
        for (int k = 0; k < panel.LImas.size(); ++k) {
            auto *t = dynamic_cast<TWindowLessImagethumb *>(panel.LImas[k]);
            ASSERT_TRUE(t);
            const QRectF r = t->getvisualcontrol()->logicalRect();
            EXPECT_EQ(r.x(), 123 * (k % columns) + 5) << k;
            EXPECT_EQ(r.y(), 143 * (k / columns) + 5) << k;
        }
    }
}

TEST_F(SelectionPanel, TicksAFailedPhotoAndATurnedOne)
{
    perPage(50);
    fill(3, true);
    // 002 is no picture; 003 was taken with the camera turned.
    QFile bad(colec.lfiles[1]->filename);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("this is no photo");
    // Closed before Init, so that the replaced bytes are on disk when the panel reads the file.
    bad.close();
    stampExif(colec.lfiles[2]->filename, 6, "2024:07:14 10:30:00");
    int changes = 0;
    // Bound before Init, so events sent while loading would be counted too. The total of 1 after
    // the first click shows that unticking the failed photo during loading is not reported as a
    // change.
    panel.FOnselectionChange = [&changes](TObject *) { ++changes; };
    panel.Init(&colec);
    const QList<TWindowLessImagethumb *> t = panel.thumbs();
    ASSERT_EQ(t.size(), 3);

    EXPECT_TRUE(colec.lfiles[1]->error);
    EXPECT_FALSE(colec.lfiles[1]->selected);
    EXPECT_EQ(t[1]->getbm().convertToFormat(QImage::Format_ARGB32),
              panel.IError()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    // The failed photo still shows its file name although it is unticked. The first click removes
    // the name and leaves the photo unticked, yet it counts as a change.
    EXPECT_EQ(t[1]->text(), "002.jpg");
    EXPECT_FLOAT_EQ(t[1]->bmopacity(), 0.7f);
    clickThumb(t[1]);
    EXPECT_FALSE(colec.lfiles[1]->selected);
    EXPECT_TRUE(t[1]->text().isEmpty());
    EXPECT_EQ(changes, 1);

    // A good photo ticks and unticks; its look follows.
    EXPECT_EQ(t[0]->text(), "001.jpg");
    // Thumbnail colours are compared as opaque ARGB: the low 24 bits come from the style's colour
    // and the alpha is set to FF.
    EXPECT_EQ(t[0]->backcolor(), 0xFF000000u | (thumbnailColours().selectedBck.rgb() & 0xFFFFFFu));
    clickThumb(t[0]);
    EXPECT_FALSE(colec.lfiles[0]->selected);
    EXPECT_TRUE(t[0]->text().isEmpty());
    EXPECT_EQ(t[0]->pencolor(), 0xFF000000u | (thumbnailColours().unselected.rgb() & 0xFFFFFFu));
    clickThumb(t[0]);
    EXPECT_TRUE(colec.lfiles[0]->selected);
    // One change from the click on the failed photo and two from unticking and ticking the good
    // one.
    EXPECT_EQ(changes, 3);

    // EXIF orientation 6 turns the picture a quarter.
    EXPECT_EQ(t[2]->angle(), 90);
    EXPECT_EQ(t[0]->angle(), 0);
    WindowTestEnvironment::screenshot(&panel, QStringLiteral("ticks"));

    // A photo gone before its picture is read: the error picture, unticked,
    // no event.
    QFile::remove(colec.lfiles[0]->filename);
    panel.Init(&colec);
    // Reset after Init so that only what ThumbLoadError reports is counted. The thumbnail is asked
    // for again, since the list t was taken after the earlier Init.
    changes = 0;
    panel.ThumbLoadError(panel.thumbs()[0]);
    EXPECT_TRUE(colec.lfiles[0]->error);
    EXPECT_FALSE(colec.lfiles[0]->selected);
    EXPECT_EQ(changes, 0);
}

TEST_F(SelectionPanel, TheOrientationTable)
{
    perPage(50);
    fill(4, true);
    // The four EXIF orientations that are pure turns; the mirrored ones (2, 4, 5 and 7) are not
    // covered. Each file is stamped before Init, which is when the panel gets to see it.
    const int orientations[] = {1, 3, 6, 8};
    const int angles[] = {0, 180, 90, 270};
    for (int i = 0; i < 4; ++i)
        stampExif(colec.lfiles[i]->filename, orientations[i], "2023:01:02 03:04:05");
    panel.Init(&colec);
    const QList<TWindowLessImagethumb *> t = panel.thumbs();
    ASSERT_EQ(t.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i]->angle(), angles[i]) << orientations[i];
}

TEST_F(SelectionPanel, EveryChangeOfTheNameIsReported)
{
    fill(1);
    QStringList names;
    // Records the field's text at the moment of each report, so the list shows both how many
    // reports came and what a listener would have read.
    panel.FOnNameChange = [this, &names](TObject *) { names << panel.EName()->text(); };
    panel.Init(&colec);
    EXPECT_TRUE(names.isEmpty()) << "showing the name is no change";
    panel.EName()->setFocus();
    // With the whole name selected the first key replaces "Viaje", so the reports start at "M" and
    // not at "ViajeM".
    panel.EName()->selectAll();
    QTest::keyClicks(panel.EName(), QStringLiteral("Mar"));
    EXPECT_EQ(names, (QStringList{"M", "Ma", "Mar"}));
    int deletes = 0;
    panel.FOnDelete = [&deletes](TObject *) { ++deletes; };
    panel.BDelete()->Click();
    EXPECT_EQ(deletes, 1);
}

// ------------------------------------------------------------------ the page count form

class FailingPrices : public QWidget, public PriceWindow
{
public:
    // Fails for any page count, standing in for the price window when a test registers it under
    // that window's name.
    float CalcPreu(int, const QStringList *, bool) override { throw Exception(QStringLiteral("no tariff")); }
};

// Shows the page count form over a store with a single product. Tests change that product with
// product and then call form.Init, which fills the list, picks a count, stores it in the session
// and shows the price.
class InitialPages : public ::testing::Test
{
protected:
    InitialPages()
    {
        ProductSpec p{QStringLiteral("P1"), QStringLiteral("p1.png"), {QStringLiteral("M2")}};
        env.loadStore(productsReply({{QStringLiteral("E1"), QStringLiteral("e1.png"),
                                      {{QStringLiteral("C1"), QStringLiteral("c1.png"), {p}}}}}));
        env.loadFinishes();
        // The form works on the session's current product, so one must be chosen before any Init.
        // The product helper writes to this same object.
        s->prod = s->Findproduct(QStringLiteral("P1"));
        form.resize(544, 374);
        form.show();
    }
    void product(int min, int max, int inc, int firstLast, float perPage, int photos)
    {
        s->prod->minpag = min;
        s->prod->maxpag = max;
        s->prod->incpag = inc;
        s->prod->FirstLastSimple = firstLast;
        s->prod->IMAS_PER_PAGE_OPTIMUS = perPage;
        s->Initialusernumimas = photos;
    }
    QStringList items() const
    {
        QStringList l;
        for (int i = 0; i < form.CBPages()->count(); ++i)
            l << form.CBPages()->itemText(i);
        return l;
    }

    WizardEnvironment env;
    // Fetched after env has been built, since members are initialised in the order they are
    // declared.
    TSession *s = TSession::instance();
    TWNDInitialNumPag form;
};

TEST_F(InitialPages, TheListTheRecommendationAndThePrice)
{
    const struct
    {
        // In the first case 95 photos at 2.5 a page need 38 pages; the list runs 20, 24, ... 36,
        // 40, so 40 is chosen, with space for 40 * 2.5 = 100. A step of 0 leaves only the minimum.
        // In the third case 38 is recommended but not listed, so 36 is selected and the button to
        // the recommendation shows.
        const char *label;
        int min, max, inc, firstLast;
        float perPage;
        int photos;
        QString first, last;
        const char *selected;
        int stored;
        const char *space;
        bool offList;
    } cases[] = {
        {"recommended 40", 20, 100, 4, 0, 2.5f, 95, "20", "100", "40", 40, "100", false},
        {"no step", 20, 100, 0, 0, 1.0f, 50, "20", "20", "20", 20, "20", false},
        // Mended: the session's limits (2 lower) recommend 38, which the
        // product's own list does not hold.
        {"single first and last pages", 20, 100, 4, 2, 1.0f, 38, "20", "100", "36", 36, "36", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        product(c.min, c.max, c.inc, c.firstLast, c.perPage, c.photos);
        form.Init(nullptr);
        EXPECT_EQ(items().first(), c.first);
        EXPECT_EQ(items().last(), c.last);
        EXPECT_EQ(form.CBPages()->currentText(), c.selected);
        EXPECT_EQ(s->initialnumpages, c.stored);
        EXPECT_EQ(form.Brecomanat()->isVisible(), c.offList);
        EXPECT_EQ(form.LDesc()->text(),
                  QStringLiteral("Con el nº de páginas seleccionado, tendrás espacio para unas ") + c.space +
                      QStringLiteral(" imágenes."));
        // The expected price comes from the same calculator the form uses, so this checks which
        // page count is priced and how the amount is written, not the tariff.
        const float expected = env.price->CalcPreu(c.stored, nullptr, false);
        EXPECT_EQ(form.Lpreu()->text(), QStringLiteral("Precio: ") +
                                            QString::number(double(expected), 'f', 2).replace('.', decimalMark()) +
                                            QStringLiteral(" €"));
        EXPECT_TRUE(form.BOk()->Enabled());
        EXPECT_EQ(env.log().contains(QStringLiteral("recommended ") + QString::number(form.paginesoptimes) +
                                     QStringLiteral(" pages not listed")),
                  c.offList);
    }
    // Another count shows the way back to the recommended one.
    product(20, 100, 4, 0, 2.5f, 95);
    form.Init(nullptr);
    WindowTestEnvironment::screenshot(&form, QStringLiteral("dialog"));
    // 44 is on the list (20 + 6 * 4). Choosing it updates the session at once, without waiting for
    // OK.
    form.CBPages()->setCurrentIndex(form.CBPages()->findText(QStringLiteral("44")));
    EXPECT_EQ(s->initialnumpages, 44);
    EXPECT_TRUE(form.Brecomanat()->isVisible());
    QTest::mouseClick(form.Brecomanat(), Qt::LeftButton, {}, form.Brecomanat()->rect().center());
    EXPECT_EQ(s->initialnumpages, 40);
    EXPECT_FALSE(form.Brecomanat()->isVisible());
    // The two events carry the form.
    QList<TObject *> senders;
    form.FOnOk = [&senders](TObject *o) { senders << o; };
    form.FOnCancel = [&senders](TObject *o) { senders << o; };
    QTest::mouseClick(form.BOk(), Qt::LeftButton, {}, form.BOk()->rect().center());
    QTest::mouseClick(form.BCancel(), Qt::LeftButton, {}, form.BCancel()->rect().center());
    // Both the order and the sender are checked: each button reports once, passing the form itself
    // and not the button.
    EXPECT_EQ(senders, (QList<TObject *>{&form, &form}));
    EXPECT_TRUE(form.isVisible()) << "the form never hides itself";
}

// One book has one price: with the VAT and the breakdown hidden, the price
// of each page count is the total the purchase summary shows and the
// laboratory charges, in tenths; a store that shows either amount shows the
// cents.
TEST_F(InitialPages, ThePriceIsTheTotalThePurchaseSummaryShows)
{
    // The expected texts are written with a comma, so the decimal mark is fixed for this test.
    DecimalMarkGuard mark(QLatin1Char(','));
    if (!s->genconfig)
        s->genconfig = std::make_unique<TGenconfig>();
    product(4, 100, 2, 0, 1.0f, 20);
    // The demo book with its hard cover, 0.50 a page beyond four, 4.95 of
    // shipping and 21 % of VAT.
    s->prod->precio_base = 34.9f;
    s->prod->precio_pag_extra = 0.5f;
    // A single zone with a single limit, so each page count below pays the same shipping.
    s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits><limit><kg>100000</kg>"
                                        "<fixe>4,95</fixe></limit></limits></zona></zones></tarifa>");
    // The total is (34.90 + 0.50 * (pages - 4) + 4.95) * 1.21, so shipping carries VAT too. For 26
    // pages that is 50.85 * 1.21 = 61.5285: 61,50 in tenths when both amounts are hidden, 61,53 in
    // cents when either is shown. For 100 pages both roundings give 106,30.
    const struct
    {
        bool vatHidden, breakdownHidden;
        const char *pages;
        const char *price;
    } cases[] = {
        // 48.2185, 57.8985, 61.5285 and 106.2985 with VAT.
        {true, true, "4", "Precio: 48,20 €"},
        {true, true, "20", "Precio: 57,90 €"},
        {true, true, "26", "Precio: 61,50 €"},
        {true, true, "100", "Precio: 106,30 €"},
        {true, false, "4", "Precio: 48,22 €"},
        {false, true, "26", "Precio: 61,53 €"},
        {false, false, "100", "Precio: 106,30 €"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pages) + (c.vatHidden ? " vat hidden" : "") +
                     (c.breakdownHidden ? " breakdown hidden" : ""));
        s->genconfig->vatnoshow = c.vatHidden;
        s->genconfig->pricedesglosenoshow = c.breakdownHidden;
        form.Init(nullptr);
        form.CBPages()->setCurrentIndex(form.CBPages()->findText(QString::fromLatin1(c.pages)));
        // Makes sure the count was really on the list; findText gives -1 for a missing one, which
        // would clear the choice and make the price check misleading.
        ASSERT_EQ(form.CBPages()->currentText(), QString::fromLatin1(c.pages));
        EXPECT_TRUE(form.Lpreu()->isVisible());
        EXPECT_EQ(form.Lpreu()->text().toStdString(), c.price);
        EXPECT_TRUE(form.BOk()->Enabled());
    }
    WindowTestEnvironment::screenshot(&form, QStringLiteral("price"));
}

TEST_F(InitialPages, APriceFailureDisablesOk)
{
    product(20, 100, 4, 0, 2.5f, 95);
    FailingPrices failing;
    // The failing window is a local object, so the real one is put back straight after Init,
    // before any check and before the local object is destroyed.
    setProgramWindow(QStringLiteral("TWNDprice"), &failing);
    form.Init(nullptr);
    setProgramWindow(QStringLiteral("TWNDprice"), env.price);
    EXPECT_FALSE(form.BOk()->Enabled());
    EXPECT_EQ(form.Lpreu()->text(), "No se ha podido calcular el precio");
    // The failure is logged twice, once with the bare message and once with the CalcPreu prefix.
    EXPECT_EQ(env.loggedError("no tariff"), std::optional<bool>(true));
    EXPECT_EQ(env.loggedError("CalcPreu:no tariff"), std::optional<bool>(true));
    // A failure does not stick: with the working calculator back, the next Init enables OK again.
    form.Init(nullptr);
    EXPECT_TRUE(form.BOk()->Enabled());
}

} // namespace
