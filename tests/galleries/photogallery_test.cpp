// "Mis fotos" over folders of photos made by the test: pages, filters,
// sorting, folders, the preview and the thumbnails' states.
#include "windowtest.h"

#include "../foundation/picturefixtures.h"

#include "hookguards.h"
#include "layoutcheck.h"
#include "thumbwidgets.h"
#include "uappdata.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmimasshow.h"
#include "ulocalresource.h"
#include "uwndbasethumb.h"
#include "uwndclipartthumb.h"
#include "uwndimagethumb.h"
#include "uwndselectdirectory.h"
#include "waitfor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The seed is fixed, so a given size yields the same picture in every run. Random pixels compress
// badly, which is what makes small pictures into files large enough for the gallery to list.
QImage noise(int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, random.generate());
    return im;
}

// A JPEG of noise: the gallery lists only files above 10240 bytes.
QByteArray photo(int w, int h, const QByteArray &exifDate = {})
{
    fixtures::JpegOptions o;
    // With no date given the JPEG carries no EXIF block at all, rather than a block with an empty
    // date.
    if (!exifDate.isEmpty()) {
        fixtures::Exif x;
        x.dateTimeOriginal = exifDate;
        o.exif = fixtures::exifBlock(x);
    }
    return fixtures::encodeJpeg(noise(w, h), o);
}

// A PNG large enough to be listed (over 10240 bytes).
QByteArray bigPng()
{
    // 80 x 80 pixels of random colour hold 6400 x 3 = 19200 bytes that lossless packing cannot
    // shrink, so the file stays well above 10240. A smooth gradient of that size could fall below
    // it.
    return fixtures::encodePng(noise(80, 80));
}

// Fixture for the photo gallery. A test writes photos into the temporary folder, registers the
// folder in the session with addFolder(), then calls open(), which builds the gallery inside host,
// a panel of the main window. The helpers names(), pageButtons() and page() turn the gallery's
// lists into strings to compare. The session's folder list is shared state: the gallery works on
// it, and tests check it directly.
class PhotoGallery : public ::testing::Test
{
protected:
    PhotoGallery()
    {
        // The configuration and its data are made only when the session has none. Data hangs on
        // genconfig, so genconfig has to exist first.
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        if (!s->genconfig->data)
            s->genconfig->data = std::make_unique<TConfigData>();
        // Three photos a page keeps the tests small: four files are enough for a second page,
        // "4-4".
        s->genconfig->data->imasperpage = 3;
        // The panel sits in the main window, as in the designer.
        main->resize(1280, 800);
        // host is a member of the fixture and also a child of the main window. It is declared
        // after env, so it is destroyed first and takes itself out of the window; the window never
        // deletes it.
        host.setParent(main);
        host.setGeometry(main->width() - 260, 0, 260, 700);
        main->show();
        // The window's first step shows its busy cover, which would take the
        // pointer from a thumbnail: the customer starts once it has gone.
        EXPECT_TRUE(waitFor([&] { return !main->Tinit->isActive() && !main->LDummy()->isVisible(); }));
    }
    // The gallery's panel is a child of host. The gallery has to go while host still lives, since
    // host deletes the children it has left when it is destroyed.
    ~PhotoGallery() override { gallery.reset(); }

    // Declared first so that it is built before, and destroyed after, the members below that use
    // its window and the session.
    WindowTestEnvironment env;
    Twndscreencontroller *main = env.mainWindow();
    TSession *s = TSession::instance();
    fixtures::TempFolder photos;
    QWidget host;
    std::unique_ptr<TFrmImasShow> gallery;

    // A folder of count photos named 01.jpg, 02.jpg, ... of w x h.
    QString folder(const QString &name, int count, int w = 120, int h = 90)
    {
        // The number is padded to two digits, 1 giving "01.jpg" and 27 giving "27.jpg", so that
        // name order equals number order up to 99.
        for (int i = 1; i <= count; ++i)
            photos.write(name + QString("/%1.jpg").arg(i, 2, 10, QChar('0')), photo(w, h));
        // With a count of 0 the loop writes nothing, and this alone creates the empty folder. The
        // path returned ends in "/", which addFolder() counts on.
        QDir().mkpath(photos.path(name));
        return photos.path(name) + "/";
    }
    // Puts a folder straight into the session's list, without the gallery's own AddDir(). The list
    // holds a raw pointer, so whoever clears it must delete the entries too. Tests call this
    // before open().
    TFileColec *addFolder(const QString &dir)
    {
        auto *fc = new TFileColec;
        fc->dir = dir;
        // The trailing slash is cut first: for "/tmp/f3/" QFileInfo would give an empty file name,
        // while "/tmp/f3" gives "f3".
        fc->name = QFileInfo(dir.chopped(1)).fileName();
        fc->tipus = fct_all;
        s->LDirsImas.append(fc);
        return fc;
    }
    // Builds a gallery as the designer would: the panel is placed and shown in host, the buttons
    // get their look, and Init() runs last, on a finished panel. The new gallery is constructed
    // before the assignment destroys an old one, so a test that opens twice resets the member
    // first.
    TFrmImasShow *open()
    {
        gallery = std::make_unique<TFrmImasShow>();
        gallery->lay->setParent(&host);
        gallery->lay->setGeometry(0, 0, 260, 700);
        gallery->lay->show();
        // The buttons the designer's look dresses on its photo gallery.
        for (const char *name : {"BHelp", "BExpDirs", "BAddDir", "BSortName", "BSortDate"})
            if (auto *b = gallery->lay->findChild<TBitmapSpeedButton *>(QString::fromLatin1(name)))
                main->LoadButStyle(b, true, s->genconfig->fullstrokebuttons);
        host.show();
        gallery->Init(nullptr);
        // Lets events posted during Init() run, so that the tests look at a settled panel.
        QCoreApplication::processEvents();
        return gallery.get();
    }
    // File names of the gallery's whole list in its current order, over all pages; page() gives
    // just what is on show.
    QStringList names() const
    {
        QStringList L;
        for (const QString &f : gallery->LFiles)
            L << QFileInfo(f).fileName();
        return L;
    }
    QStringList pageButtons() const
    {
        QStringList L;
        for (QPushButton *b : gallery->LButtonsDirBlock)
            L << b->text();
        return L;
    }
    // The page shown: "<" and ">" for the arrows, else the file names.
    QStringList page() const
    {
        QStringList L;
        // An entry for which thumbAt() gives null is taken to be an arrow, and the cast below
        // depends on that. A third kind of entry in LImas would need its own branch here.
        for (int i = 0; i < gallery->LImas.size(); ++i)
            if (TWindowLessImagethumb *t = gallery->thumbAt(i))
                L << QFileInfo(t->ffilename).fileName();
            else
                L << (static_cast<GalleryArrow *>(gallery->LImas[i])->next ? ">" : "<");
        return L;
    }
};

// Runs from no photos to nine pages, checking the page buttons, the first page, the button block's
// height and the turn to page two by its button.
TEST_F(PhotoGallery, PagesOfPhotos)
{
    struct Case
    {
        int files;
        QStringList buttons;
        QStringList firstPage;
        bool blockShown;
        int blockHeight;
    };
    // At three a page, 4 files make "1-3" and "4-4", and 27 make nine buttons. The block is 25
    // high for one row of buttons and grows by 20 for each further row of three, so nine buttons
    // need 25 + 2 x 20 = 65. With a single page or none there is nothing to choose, so the block
    // is hidden with height 0.
    const Case cases[] = {
        {0, {}, {}, false, 0},
        {3, {"1-3"}, {"01.jpg", "02.jpg", "03.jpg"}, false, 0},
        {4, {"1-3", "4-4"}, {"01.jpg", "02.jpg", "03.jpg", ">"}, true, 25},
        {9, {"1-3", "4-6", "7-9"}, {"01.jpg", "02.jpg", "03.jpg", ">"}, true, 25},
        {27, {"1-3", "4-6", "7-9", "10-12", "13-15", "16-18", "19-21", "22-24", "25-27"},
         {"01.jpg", "02.jpg", "03.jpg", ">"}, true, 65},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files);
        // The old gallery goes before the folders it was showing are deleted. qDeleteAll() frees
        // the entries but leaves their pointers in the list, hence the clear().
        gallery.reset();
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        // The count is part of the folder's name, so each case reads a fresh folder and no photos
        // are left over from the case before.
        addFolder(folder(QString("f%1").arg(c.files), c.files));
        open();
        EXPECT_EQ(pageButtons(), c.buttons);
        EXPECT_EQ(page(), c.firstPage);
        // isHidden() tells the block's own state, whatever its parents do, so a hidden ancestor
        // cannot make this pass or fail.
        EXPECT_EQ(!gallery->LImasBlock()->isHidden(), c.blockShown);
        EXPECT_EQ(gallery->LImasBlock()->height(), c.blockHeight);
        EXPECT_EQ(gallery->NumImas(), c.files);
        if (c.buttons.size() >= 2) {
            // The current page's button is the one disabled.
            EXPECT_FALSE(gallery->LButtonsDirBlock[0]->isEnabled());
            QTest::mouseClick(gallery->LButtonsDirBlock[1], Qt::LeftButton);
            // Page two begins with the arrow back, which pushes its first photo, number 4, to
            // index 1.
            EXPECT_EQ(page().first(), "<");
            EXPECT_EQ(page()[1], "04.jpg");
            EXPECT_FALSE(gallery->LButtonsDirBlock[1]->isEnabled());
            EXPECT_TRUE(gallery->LButtonsDirBlock[0]->isEnabled());
        }
        if (c.files == 27) {
            // The page shown paints its thumbnails, which the loader fills in.
            host.grab();
            // A picture at most 10 pixels wide counts as not loaded yet. Arrows give a null
            // thumbnail and are passed over, so the wait ends when all photos of the page have
            // their picture.
            EXPECT_TRUE(waitFor([&] {
                for (int i = 0; i < gallery->LImas.size(); ++i)
                    if (TWindowLessImagethumb *t = gallery->thumbAt(i); t && t->getbm().width() <= 10)
                        return false;
                return true;
            }));
            QCoreApplication::processEvents();
            WindowTestEnvironment::screenshot(&host, "nine pages");
        }
    }
}

// Five photos make a full page and a second one of two, enough to go forward and back with the
// arrows alone.
TEST_F(PhotoGallery, ArrowsTurnThePageThroughTheirTimers)
{
    addFolder(folder("f", 5));
    open();
    // The last entry is an arrow because a second page exists; with three photos or fewer it would
    // be a thumbnail and the cast would be wrong.
    auto *next = static_cast<GalleryArrow *>(gallery->LImas.last());
    ASSERT_TRUE(next->next);
    QTest::mouseClick(next->button, Qt::LeftButton);
    // The arrow is in its own click: the page turns from the timer.
    EXPECT_TRUE(gallery->TNext->isActive());
    ASSERT_TRUE(waitFor([&] { return page().first() == "<"; }));
    // Page two is the last one, so it has the arrow back and no arrow forward.
    EXPECT_EQ(page(), QStringList({"<", "04.jpg", "05.jpg"}));
    QTest::mouseClick(static_cast<GalleryArrow *>(gallery->LImas.first())->button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page().first() == "01.jpg"; }));
}

// FSorttype holds the order: 1 oldest first, 2 newest first, 3 names from a to z, 4 names from z
// to a. A button pressed while its own kind of order is on flips the direction; pressed from the
// other kind, it starts at 1 for dates or 3 for names.
TEST_F(PhotoGallery, SortTogglesFromEachState)
{
    // The dates are chosen so that the four orders all differ: b a c, c a b, a b c and c b a. A
    // wrong order can then not pass for the right one.
    const QString dir = photos.path("sorted") + "/";
    // Names against dates: b is oldest, c newest.
    photos.write("sorted/a.jpg", photo(120, 90, "2020:05:01 10:00:00"));
    photos.write("sorted/b.jpg", photo(120, 90, "2019:05:01 10:00:00"));
    photos.write("sorted/c.jpg", photo(120, 90, "2021:05:01 10:00:00"));
    addFolder(dir);
    open();
    // A new gallery starts with the oldest photo first, the dates being those in the EXIF blocks:
    // b of 2019, a of 2020, c of 2021.
    EXPECT_EQ(gallery->FSorttype, 1);
    EXPECT_EQ(names(), QStringList({"b.jpg", "a.jpg", "c.jpg"}));
    struct Case
    {
        int from;
        bool byName;
        int to;
        QStringList order;
    };
    const Case cases[] = {
        {1, false, 2, {"c.jpg", "a.jpg", "b.jpg"}}, {2, false, 1, {"b.jpg", "a.jpg", "c.jpg"}},
        {3, false, 1, {"b.jpg", "a.jpg", "c.jpg"}}, {4, false, 1, {"b.jpg", "a.jpg", "c.jpg"}},
        {1, true, 3, {"a.jpg", "b.jpg", "c.jpg"}},  {2, true, 3, {"a.jpg", "b.jpg", "c.jpg"}},
        {3, true, 4, {"c.jpg", "b.jpg", "a.jpg"}},  {4, true, 3, {"a.jpg", "b.jpg", "c.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.byName ? " name" : " date"));
        // The state is set directly to reach all four starting points. The expected order then has
        // to come from the click, since the list may still be as the previous case left it.
        gallery->FSorttype = c.from;
        QTest::mouseClick(gallery->button(c.byName ? "BSortName" : "BSortDate"), Qt::LeftButton);
        EXPECT_EQ(gallery->FSorttype, c.to);
        EXPECT_EQ(names(), c.order);
    }
}

// Photos are sorted into wide and tall by comparing their sides: 240 x 120 and 300 x 120 against
// 120 x 240. Checking a radio button gathers the list again at once.
TEST_F(PhotoGallery, OrientationFilter)
{
    const QString dir = photos.path("mixed") + "/";
    photos.write("mixed/wide1.jpg", photo(240, 120));
    photos.write("mixed/wide2.jpg", photo(300, 120));
    photos.write("mixed/tall.jpg", photo(120, 240));
    addFolder(dir);
    open();
    // These photos carry no date and are written moments apart. Ordering by name makes the
    // expected lists certain.
    gallery->FSorttype = 3;
    gallery->radio("RBHorz")->setChecked(true);
    EXPECT_EQ(names(), QStringList({"wide1.jpg", "wide2.jpg"}));
    gallery->radio("RBVert")->setChecked(true);
    EXPECT_EQ(names(), QStringList({"tall.jpg"}));
    gallery->radio("RBHorzVert")->setChecked(true);
    EXPECT_EQ(names().size(), 3);
}

// Follows the folder rows through unchecking one, bringing back all, adding a folder twice and
// adding a new one, with the photo count as witness at each step.
TEST_F(PhotoGallery, FoldersAreShownOneAfterTheOtherAndOnceEach)
{
    const QString one = folder("one", 2), two = folder("two", 1);
    addFolder(one);
    addFolder(two);
    open();
    EXPECT_EQ(gallery->LCheckBoxsImas.size(), 2);
    // While all folders are checked the "all" box is checked and disabled, so it cannot be
    // unchecked by itself. It becomes usable once a folder is unchecked.
    EXPECT_TRUE(gallery->CBShowAllImaDirs()->isChecked());
    EXPECT_FALSE(gallery->CBShowAllImaDirs()->isEnabled());
    EXPECT_EQ(gallery->NumImas(), 3);
    // Indexes run on from one folder to the next: 0 and 1 are the photos of the first, 2 is the
    // single photo of the second. An index past the end gives an empty string.
    EXPECT_EQ(gallery->GetIma(2), two + "01.jpg");
    EXPECT_EQ(gallery->GetIma(3), "");
    // One folder unchecked: only the other's photos; the "all" box can bring it back.
    QTest::mouseClick(gallery->button("BExpDirs"), Qt::LeftButton);
    ASSERT_TRUE(gallery->LCheckBoxsImas[0]->isVisible());
    WindowTestEnvironment::screenshot(&host, "folders");
    // The click goes near the left edge, on the box itself. A click without a position goes to the
    // middle of the widget, which on a wide row can lie outside the area a check box reacts to.
    QTest::mouseClick(gallery->LCheckBoxsImas[0], Qt::LeftButton, {},
                      QPoint(6, gallery->LCheckBoxsImas[0]->height() / 2));
    EXPECT_EQ(gallery->NumImas(), 1);
    EXPECT_FALSE(gallery->CBShowAllImaDirs()->isChecked());
    EXPECT_TRUE(gallery->CBShowAllImaDirs()->isEnabled());
    gallery->CBShowAllImaDirs()->setChecked(true);
    EXPECT_EQ(gallery->NumImas(), 3);

    // The same folder again: refused with a message, nothing changes.
    gallery->AddDir(one);
    EXPECT_EQ(s->LDirsImas.size(), 2);
    EXPECT_EQ(gallery->LCheckBoxsImas.size(), 2);
    EXPECT_EQ(main->LMessage()->text(), "La carpeta ya se encuentra añadida");
    // A new folder is added and shown alone.
    const QString three = folder("three", 1);
    // The other folders end up unchecked: one photo is counted out of the four now registered.
    gallery->AddDir(three);
    EXPECT_EQ(s->LDirsImas.size(), 3);
    EXPECT_EQ(gallery->NumImas(), 1);
    EXPECT_EQ(gallery->GetIma(0), three + "01.jpg");
}

// Removing a folder takes it out of the session at once, while its button is cleared away later by
// TDeleter. Until that timer has run, a further remove must do nothing, else a quick second click
// would take another folder with it.
TEST_F(PhotoGallery, ASecondRemoveBeforeTheFirstIsDoneIsIgnored)
{
    addFolder(folder("one", 1));
    addFolder(folder("two", 1));
    addFolder(folder("three", 1));
    open();
    QTest::mouseClick(gallery->button("BExpDirs"), Qt::LeftButton);
    // Finds the remove button of a row as the visible tool button at the same height as the row's
    // check box. It looks at the rows as they are now, so row 0 may be another folder after a
    // remove, and it gives null when no button stands there.
    const auto removeButton = [&](int row) {
        const QList<QToolButton *> xs = gallery->LImaDirs()->findChildren<QToolButton *>();
        for (QToolButton *x : xs)
            if (x->isVisible() && x->y() == gallery->LCheckBoxsImas[row]->y())
                return x;
        return static_cast<QToolButton *>(nullptr);
    };
    QTest::mouseClick(removeButton(0), Qt::LeftButton);
    EXPECT_EQ(s->LDirsImas.size(), 2);
    QTest::mouseClick(removeButton(0), Qt::LeftButton);
    EXPECT_EQ(s->LDirsImas.size(), 2);
    // Two folders of one photo each remain, so the ignored click did not touch the photos either.
    EXPECT_EQ(gallery->NumImas(), 2);
    // Once the first button has gone, the next remove works.
    ASSERT_TRUE(waitFor([&] { return !gallery->TDeleter->isActive(); }));
    QTest::mouseClick(removeButton(0), Qt::LeftButton);
    EXPECT_EQ(s->LDirsImas.size(), 1);
    EXPECT_EQ(gallery->LCheckBoxsImas.size(), 1);
    // The rows close up: the folder left, once the third, now stands at the top.
    EXPECT_EQ(gallery->LCheckBoxsImas[0]->y(), 0);
}

// A folder registered in the session but gone from the disk must not be dropped: its row stays, it
// adds no photos, and the log says that it does not exist.
TEST_F(PhotoGallery, AVanishedFolderListsNothingAndKeepsItsRow)
{
    const QString dir = folder("gone", 2);
    addFolder(dir);
    // Deleted after it is registered and before open(), so the gallery meets the missing folder
    // while it starts.
    QDir(dir).removeRecursively();
    open();
    EXPECT_EQ(gallery->LCheckBoxsImas.size(), 1);
    EXPECT_EQ(gallery->NumImas(), 0);
    bool error = false;
    EXPECT_TRUE(s->GetLog(error).contains(":" + dir + ": no existe"));
}

// PNG files in a photo folder are listed beside the JPEGs under the same size limit, but their
// thumbnails are dragged as cliparts and are marked as the user's own.
TEST_F(PhotoGallery, PngPhotosComeAsCliparts)
{
    const QString dir = folder("png", 1);
    photos.write("png/02.png", bigPng());
    photos.write("png/03.png", fixtures::encodePng(fixtures::gradient(8, 8))); // too small to list
    addFolder(dir);
    open();
    // Stops the test on a mismatch, because the checks below take index 1 to be the PNG.
    ASSERT_EQ(names(), QStringList({"01.jpg", "02.png"}));
    auto *t = gallery->thumbAt(1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind(), DragPayloadKind::clipart);
    EXPECT_FALSE(t->usedEnabled());
    EXPECT_TRUE(t->isuserowner);
    EXPECT_EQ(gallery->thumbAt(0)->kind(), DragPayloadKind::photo);
    // The search is by full path and gives the very object on the page, or null for a path that is
    // not there.
    EXPECT_EQ(gallery->FindButton(dir + "02.png"), t);
    EXPECT_EQ(gallery->FindButton(dir + "99.jpg"), nullptr);
}

// A damaged file still gets its place in the list, since it is large enough. Reading it ends in
// the gallery's error picture, after which the thumbnail can neither be dragged nor open a
// preview.
TEST_F(PhotoGallery, APhotoThatCannotBeReadOffersNoPreviewAndNoDrag)
{
    const QString dir = folder("bad", 1);
    // Bytes of no picture at all, named as a photo.
    QByteArray damaged(20000, '\0');
    // 20000 bytes are filled as 5000 numbers of four bytes; the size must stay a multiple of four
    // or the tail would keep its zeros. The fixed seed gives the same bytes in every run.
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(damaged.data()), damaged.size() / 4);
    photos.write("bad/02.jpg", damaged);
    addFolder(dir);
    open();
    TWindowLessImagethumb *bad = gallery->FindButton(dir + "02.jpg");
    ASSERT_TRUE(bad);
    // Painting is what makes a thumbnail ask for its picture, so it is rendered once here and the
    // result awaited below.
    bad->getdraggablecontrol()->renderOffScreen();
    const bool shown = waitFor([&] { return bad->getbm() == gallery->errorPicture(); });
    ASSERT_TRUE(shown);
    WindowTestEnvironment::screenshot(&host, "load error");
    EXPECT_FALSE(bad->getdraggablecontrol()->hitTest());
    // Entering the damaged thumbnail must leave the preview timer stopped and no thumbnail
    // selected, hence the index of -1.
    gallery->OnImaThumbEnter(bad);
    EXPECT_FALSE(gallery->TShowIma->isActive());
    EXPECT_EQ(gallery->FCurrentThumbSelectedIndex, -1);
}

// The picture's limit shrinks with the window while the additions around it, 12 each way and 33
// more in height, stay as they are.
TEST_F(PhotoGallery, PreviewSizeFollowsTheWindowAndShowsTheDate)
{
    struct Case
    {
        QSize window;
        QSize preview;
    };
    // 400 x 300: the height limit (280 x window height / 1050) decides.
    const Case cases[] = {{{1680, 1050}, {373 + 12, 280 + 12 + 33}}, {{840, 525}, {187 + 12, 140 + 12 + 33}}};
    photos.write("big/01.jpg", photo(400, 300, "2021:07:04 09:30:00"));
    addFolder(photos.path("big") + "/");
    open();
    for (const Case &c : cases) {
        main->resize(c.window);
        // The panel keeps to the window's right side, as in the designer.
        host.setGeometry(main->width() - 260, 0, 260, std::min(700, main->height()));
        TWindowLessImagethumb *t = gallery->thumbAt(0);
        gallery->OnImaThumbEnter(t);
        EXPECT_TRUE(gallery->TShowIma->isActive());
        // The timer's handler is called directly, so the test does not wait for the delay; the
        // check above has already shown that entering starts the timer.
        gallery->TShowImaTimer();
        EXPECT_TRUE(gallery->PBig()->isVisible());
        EXPECT_EQ(gallery->PBig()->size(), c.preview);
        // The expected date is written through QLocale in the short format, so the test holds in
        // whatever locale it runs.
        EXPECT_EQ(gallery->LImaInfo()->text(),
                  "01.jpg\r\n" + QLocale().toString(QDateTime(QDate(2021, 7, 4), QTime(9, 30)), QLocale::ShortFormat));
        // The name fits in the line here, so there is no full text to offer as a tool tip.
        EXPECT_TRUE(gallery->LImaInfo()->toolTip().isEmpty());
        EXPECT_TRUE(main->rect().contains(gallery->PBig()->geometry()));
        EXPECT_TRUE(layoutFaults(main).isEmpty()) << layoutFaults(main).join('\n').toStdString();
        WindowTestEnvironment::screenshot(main, QString("preview %1").arg(c.window.width()));
        gallery->OnImaThumbExit(t);
        EXPECT_FALSE(gallery->PBig()->isVisible());
    }
}

// A program whose EXIF reader cannot be loaded (its module neither beside
// it nor where it was built) shows the photos as they are stored, without
// their dates, and tells the customer so once, however many it reads.
TEST_F(PhotoGallery, AMissingExifReaderIsToldOnce)
{
    // The one place where the reader is looked for does not exist. The guard stands for the whole
    // test and has to be set before the first photo is read.
    ExifModuleCandidatesGuard missing({photos.path("nowhere/libphotobook_exif.so")});
    for (int i = 1; i <= 3; ++i)
        photos.write(QString("dated/%1.jpg").arg(i, 2, 10, QChar('0')), photo(400, 300, "2021:07:04 09:30:00"));
    addFolder(photos.path("dated") + "/");
    open();
    host.grab();
    ASSERT_TRUE(waitFor([&] { return main->PMessage()->isVisible(); }));
    EXPECT_TRUE(main->LMessage()->text().startsWith("No se puede cargar el lector de datos EXIF"))
        << main->LMessage()->text().toStdString();
    WindowTestEnvironment::screenshot(main, "exif reader missing");
    WindowTestEnvironment::clickOver(main->Bok());
    // The message must be closed for certain here, or the last check that none is open would say
    // nothing about a second one.
    ASSERT_FALSE(main->PMessage()->isVisible());
    // Every photo read again for its preview: the file's time in place of
    // the date taken, and no second message.
    const QString taken = QLocale().toString(QDateTime(QDate(2021, 7, 4), QTime(9, 30)), QLocale::ShortFormat);
    for (int i = 0; i < 3; ++i) {
        TWindowLessImagethumb *t = gallery->thumbAt(i);
        ASSERT_TRUE(t);
        gallery->OnImaThumbEnter(t);
        gallery->TShowImaTimer();
        ASSERT_TRUE(gallery->PBig()->isVisible());
        EXPECT_TRUE(gallery->LImaInfo()->text().startsWith(QFileInfo(t->ffilename).fileName()));
        // The photo was written during this run, so the file's time cannot be mistaken for the
        // date of 2021 in its EXIF block.
        EXPECT_FALSE(gallery->LImaInfo()->text().contains(taken)) << gallery->LImaInfo()->text().toStdString();
        gallery->OnImaThumbExit(t);
    }
    // A second message waiting in the event queue would open here and be caught by the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->PMessage()->isVisible());
    bool error = false;
    EXPECT_EQ(s->GetLog(error).count("EXIF: the metadata reader cannot be loaded"), 1);
    EXPECT_TRUE(error);
}

TEST_F(PhotoGallery, APreviewReadsItsInfoLineAndStaysInTheWindow)
{
    // A file name longer than the preview is wide, and the panel at the
    // window's left side, where the preview has no room on its left.
    const QString name = "a long name of a photo from our summer holidays at the seaside in 2021.jpg";
    photos.write("long/" + name, photo(400, 300, "2021:07:04 09:30:00"));
    addFolder(photos.path("long") + "/");
    main->resize(840, 525);
    // The panel takes the left 260 pixels, down to the foot of the window (100 + 425 = 525). The
    // preview has to open on its right.
    host.setGeometry(0, 100, 260, 425);
    open();
    TWindowLessImagethumb *t = gallery->thumbAt(0);
    ASSERT_TRUE(t);
    gallery->OnImaThumbEnter(t);
    gallery->TShowImaTimer();
    ASSERT_TRUE(gallery->PBig()->isVisible());
    EXPECT_TRUE(main->rect().contains(gallery->PBig()->geometry()));
    // right() of a rectangle is its last column: 0 + 260 - 1 = 259.
    EXPECT_GE(gallery->PBig()->x(), host.geometry().right()) << "beside the panel, off the thumbnail";
    const QString date = QLocale().toString(QDateTime(QDate(2021, 7, 4), QTime(9, 30)), QLocale::ShortFormat);
    const QString shown = gallery->LImaInfo()->text();
    // The character is the ellipsis that stands for the part of the name cut out. The date line is
    // never shortened, and the tool tip gives the whole name with the date.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("\r\n" + date)) << shown.toStdString();
    EXPECT_EQ(gallery->LImaInfo()->toolTip(), name + "\r\n" + date);
    EXPECT_TRUE(layoutFaults(main).isEmpty()) << layoutFaults(main).join('\n').toStdString();
    WindowTestEnvironment::screenshot(main, "long name at the left side");
}

// The files are spoiled after the gallery has listed them, so each fault comes to light when the
// preview reads the photo. Each has its own message, and the preview stays closed.
TEST_F(PhotoGallery, PreviewFailuresAreToldAndShowNothing)
{
    const QString dir = folder("prev", 3);
    addFolder(dir);
    open();
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> spoil;
        QString message;
    };
    // The three messages differ, so one left over from an earlier case cannot satisfy the next.
    const Case cases[] = {
        {"vanished", [](const QString &f) { QFile::remove(f); }, "No se encuentra el archivo"},
        {"a PNG named .jpg",
         [](const QString &f) {
             QFile::remove(f);
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write(bigPng());
         },
         "El archivo JPG no parece válido"},
        {"truncated",
         [](const QString &f) {
             QFile in(f);
             in.open(QIODevice::ReadOnly);
             // The first 600 bytes are read before the file is opened for writing, which empties
             // it. The JPEG then starts properly and breaks off.
             const QByteArray head = in.read(600);
             in.close();
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write(head);
         },
         "Error al leer el archivo"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a photo of its own, and all three stand on the first page. A fourth
        // case would need a larger page, since with three a page thumbAt(3) is no photo.
        TWindowLessImagethumb *t = gallery->thumbAt(i++);
        ASSERT_TRUE(t);
        c.spoil(t->ffilename);
        gallery->OnImaThumbEnter(t);
        gallery->TShowImaTimer();
        EXPECT_FALSE(gallery->PBig()->isVisible());
        EXPECT_EQ(main->LMessage()->text(), c.message);
    }
}

// A finished upload finds its thumbnail by the target id it carries, and an edited photo is found
// by its path.
TEST_F(PhotoGallery, UploadsAndReloads)
{
    const QString dir = folder("up", 2);
    addFolder(dir);
    open();
    TWindowLessImagethumb *t = gallery->FindButton(dir + "02.jpg");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->webavailable());
    // An upload whose target is the thumbnail marks it.
    TLocalResource other({}, {}, dir + "01.jpg", nullptr, false, "another-target", nullptr, {});
    gallery->OnResourceUploaded(&other);
    EXPECT_FALSE(t->webavailable());
    TLocalResource job({}, {}, dir + "02.jpg", nullptr, false, t->id(), nullptr, {});
    gallery->OnResourceUploaded(&job);
    EXPECT_TRUE(t->webavailable());

    // A photo edited elsewhere is read again at the next paint.
    t->setbm(fixtures::solid(4, 4, qRgb(1, 1, 1)));
    EXPECT_TRUE(t->loaded());
    // The picture held is dropped and the angle is 0, so the next paint reads the file afresh.
    gallery->UserImageUpdate(dir + "02.jpg");
    EXPECT_FALSE(t->loaded());
    EXPECT_EQ(t->angle(), 0);
}

// The gallery does not open the folder browser itself: it asks through one callback, passing what
// to run on acceptance, and asks for the browser to be hidden through another. The test plays the
// part of the window between them.
TEST_F(PhotoGallery, AddingAFolderThroughTheBrowser)
{
    const QString dir = folder("new", 2);
    open();
    TWNDSelectDirectory browser;
    TNotifyEvent onok;
    int hides = 0;
    // The acceptance handler is stored instead of run, so the test chooses when the customer
    // accepts.
    gallery->FOnNeedShowSelectDirectoryDialog = [&](TNotifyEvent ok) { onok = std::move(ok); };
    gallery->FOnNeedHideSelectDirectoryDialog = [&](TObject *sender) {
        EXPECT_EQ(sender, &browser);
        ++hides;
    };
    QTest::mouseClick(gallery->button("BAddDir"), Qt::LeftButton);
    ASSERT_TRUE(onok);
    browser.ShowFolderTree(dir, "new");
    // The browser is passed as the sender, and the gallery takes the chosen folder from it.
    onok(&browser);
    EXPECT_EQ(hides, 1);
    ASSERT_EQ(s->LDirsImas.size(), 1);
    EXPECT_EQ(s->LDirsImas[0]->dir, dir);
    EXPECT_EQ(gallery->NumImas(), 2);
    EXPECT_TRUE(gallery->LCheckBoxsImas[0]->isChecked());
}

} // namespace

// Every window test of this folder fails on a layout fault of a state it shows.
static const WindowTestEnvironment::StrictLayout strictLayoutOfThisFolder;
