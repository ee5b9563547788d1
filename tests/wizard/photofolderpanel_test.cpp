// The photo folder panel of an automatic book: gathering the session's
// folders (each photo once, the unreadable ones reported), dates and angles,
// the three orders, leaving photos out and taking them back, turns and
// featured marks, pages, scrolling and the delayed preview.
#include "wizardtest.h"

#include "waitfor.h"

#include "datetime.h"
#include "picturesettings.h"
#include "storestyle.h"
#include "thumbwidgets.h"
#include "ubitmapspeedbutton.h"
#include "ufilecolec.h"
#include "ufrmautomatic.h"
#include "uwebproduct.h"
#include "uwndimagethumb.h"
#include "uwndscreencontroller.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <exiv2/exiv2.hpp>

// Named: the folder's tests are built as one unit.
namespace photofolder {

// Encodes a solid w x h picture in memory as a JPEG of quality 90. The red block fills the top
// left quarter of each side, so 60 x 40 gets 15 x 10 red pixels; integer division leaves it out
// when a side is under 4.
QByteArray jpegOf(int w, int h, QColor colour = QColor(40, 110, 170))
{
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    // A red corner shows which way the picture stands.
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w / 4; ++x)
            im.setPixel(x, y, qRgb(220, 30, 30));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "JPG", 90);
    return bytes;
}

// A camera's orientation and date taken (either may be left out).
void stampExif(const QString &path, int orientation, const char *taken)
{
    // Works on a finished file on disk, so the caller has to have closed its own handle. Only the
    // metadata changes: the stored width and height stay as encoded, and an orientation of 0 or a
    // null date leaves that tag unwritten.
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    // This is a copy, so the new tags reach the file only through setExifData and then
    // writeMetadata.
    Exiv2::ExifData exif = image->exifData();
    if (orientation)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (taken)
        exif["Exif.Photo.DateTimeOriginal"] = std::string(taken);
    image->setExifData(exif);
    image->writeMetadata();
}

// ReadWrite opens the file without truncating it, and setFileTime needs it open. A failed ASSERT
// leaves only this helper, so the calling test records the failure and goes on.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A store's four thumbnail colours for the test's length.
class StoreThumbColours
{
public:
    // The old colours are saved in the initialiser list, before the body replaces them, so that
    // the destructor can put them back for the tests that follow in the same process.
    StoreThumbColours() : m_old(thumbnailColours())
    {
        // The four colours differ from one another, so a thumbnail drawn with the wrong one of
        // them fails its comparison.
        ThumbnailColours c;
        c.selected = QColor(0, 120, 200);
        c.unselected = QColor(150, 150, 150);
        c.selectedBck = QColor(225, 240, 255);
        c.unselectedBck = QColor(245, 245, 245);
        setThumbnailColours(c);
    }
    ~StoreThumbColours() { setThumbnailColours(m_old); }

private:
    ThumbnailColours m_old;
};

// Fixture that ties a shown panel to the session singleton. A test writes photos with photo() or
// photos(), lists them with folder(), may change the settings, and then calls panel.Init().
// GoogleTest builds a new fixture for each test, but the session outlives it, so the destructor
// takes back what was put there.
class PhotoFolderPanel : public ::testing::Test
{
protected:
    PhotoFolderPanel()
    {
        // The configuration is created only where the session has none, so one that is already
        // there keeps its other settings.
        s = TSession::instance();
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        if (!s->genconfig->data)
            s->genconfig->data = std::make_unique<TConfigData>();
        // Photos per page. Tests that want shorter pages overwrite it before calling Init().
        s->genconfig->data->imasperpage = 50;
        product.AutoAllowDestHorz = true;
        product.AutoAllowDestVert = true;
        // The session gets a plain pointer to a member of this fixture, which is why the
        // destructor sets it back to null.
        s->prod = &product;
        panel.resize(900, 640);
        // Qt reports a child as not visible while its parent is hidden, so the isVisible() checks
        // in the tests need the panel itself on screen.
        panel.show();
        QCoreApplication::processEvents();
        panel.OnChange = [this](TObject *) { ++changes; };
    }
    ~PhotoFolderPanel() override
    {
        // The panel lets go of its state first, while the product and the folders it was filled
        // from still exist. The folders were made with new in folder() and are deleted here, and
        // the list is cleared so that the session keeps no dangling pointers.
        panel.deInit();
        s->prod = nullptr;
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
    }

    // A photo of w x h in the temporary folder, modified at the given day.
    QString photo(const QString &name, int w = 60, int h = 40, int orientation = 0, const char *taken = nullptr,
                  QDateTime modified = QDateTime(QDate(2020, 1, 1), QTime(12, 0)))
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegOf(w, h));
        // Closing writes the buffered bytes out before Exiv2 and setModified open the same path.
        f.close();
        if (orientation || taken)
            stampExif(path, orientation, taken);
        // Has to come last: writing the file or its metadata sets the modification time to now,
        // which would undo the chosen date.
        setModified(path, modified);
        return path;
    }
    // A photo folder of the session listing these paths.
    TFileColec *folder(const QString &name, const QStringList &paths)
    {
        auto *fc = new TFileColec;
        fc->name = name;
        // Paths are listed without checking that they exist, so a test can hand the panel missing
        // files.
        for (const QString &p : paths)
            fc->lfiles.append(std::make_shared<TFileInfo>(p));
        s->LDirsImas.append(fc);
        return fc;
    }
    // Makes n photos numbered from 001 and dated one minute apart: p001 at 12:01, p050 at 12:50.
    // Gathered order, name order and date order therefore agree, and the paging tests do not
    // depend on which order is chosen.
    QStringList photos(int n, const QString &prefix = QStringLiteral("p"))
    {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << photo(prefix + QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')), 60, 40, 0, nullptr,
                       QDateTime(QDate(2020, 1, 1), QTime(12, 0)).addSecs(i * 60));
        return l;
    }
    QStringList names(const QStringList &paths) const
    {
        QStringList l;
        for (const QString &p : paths)
            l << QFileInfo(p).completeBaseName();
        return l;
    }
    // Names of the photos in LImages, the entries that are included. LFiles differs from it: it
    // lists the files on show, and a photo left out stays there while its entry goes.
    QStringList listNames() const
    {
        QStringList l;
        for (const TDocImageInfo *e : panel.LImages)
            l << QFileInfo(e->filename).completeBaseName();
        return l;
    }
    // The page's slots: "<", ">" for arrows, the photo's name else.
    QStringList pageSlots() const
    {
        // Whatever is not a thumbnail counts as an arrow. It reads "<" when it is the first slot
        // and ">" otherwise, so a forward arrow alone on a page would be misread as "<".
        QStringList l;
        for (TObject *o : panel.LImas) {
            if (auto *t = dynamic_cast<TWindowLessImagethumb *>(o))
                l << QFileInfo(t->TagString).completeBaseName();
            else
                l << (l.isEmpty() ? QStringLiteral("<") : QStringLiteral(">"));
        }
        return l;
    }
    QStringList captions() const
    {
        QStringList l;
        for (QPushButton *b : panel.LButtonsDirBlock)
            l << b->text();
        return l;
    }
    // Sends a real click to the middle of the thumbnail, which leaves the photo out or takes it
    // back. The turn and featured buttons are separate widgets and are clicked through clickPart.
    static void clickThumb(TWindowLessImagethumb *t)
    {
        QWidget *box = t->getdraggablecontrol();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    }
    static void clickPart(QWidget *part) { QTest::mouseClick(part, Qt::LeftButton, {}, QPoint(2, 2)); }
    QLabel *messageLabel() const { return wndscreencontroller()->findChild<QLabel *>(QStringLiteral("LMessage")); }
    bool messageShown() const
    {
        // The label may not exist yet, and it is its parent's visibility that tells whether the
        // message is on screen.
        QLabel *l = messageLabel();
        return l && l->parentWidget() && l->parentWidget()->isVisible();
    }

    // Members are destroyed in reverse order: the panel goes first, then the temporary folder and
    // the product, then the colours are restored, and the environment goes last. Keep env at the
    // top and panel below what it uses.
    WizardEnvironment env;
    StoreThumbColours colours;
    TSession *s = nullptr;
    TWebproduct product;
    QTemporaryDir dir;
    TFrmAutomatic panel;
    // Counts the OnChange calls. Init() adds none, so the numbers in the tests are the customer's
    // actions alone.
    int changes = 0;
};

// ------------------------------------------------------------------ gathering

TEST_F(PhotoFolderPanel, GathersEachReadablePhotoOnceAndReportsTheUnreadable)
{
    // Photo b is listed in both folders and must be gathered once. The seven bad files are split
    // too: the three missing ones and the first empty one go in "Uno", the other three in "Dos",
    // so the report has to join both folders.
    const QString a = photo(QStringLiteral("a.jpg")), b = photo(QStringLiteral("b.jpg"));
    const QString c = photo(QStringLiteral("c.jpg"));
    QStringList bad;
    // Gone, empty, no picture at all, and one with more pixels than any
    // picture is decoded with.
    for (const char *n : {"gone1.jpg", "gone2.jpg", "gone3.jpg"})
        bad << dir.filePath(QLatin1String(n));
    for (const char *n : {"empty1.jpg", "empty2.jpg"}) {
        // Opening for writing creates the file, and nothing is written, so it stays at zero bytes.
        QFile f(dir.filePath(QLatin1String(n)));
        f.open(QIODevice::WriteOnly);
        bad << f.fileName();
    }
    {
        QFile f(dir.filePath(QStringLiteral("text.jpg")));
        f.open(QIODevice::WriteOnly);
        f.write("this is no picture at all");
        bad << f.fileName();
    }
    const QString huge = photo(QStringLiteral("huge.jpg"), 80, 50);
    bad << huge;
    folder(QStringLiteral("Uno"), QStringList{a, b} + bad.mid(0, 4));
    folder(QStringLiteral("Dos"), QStringList{b, c} + bad.mid(4));
    // The limit is global to the process. It is set to 3999 pixels, one less than the 4000 of the
    // 80 x 50 photo and above the 2400 of the 60 x 40 ones, and is put back right after Init(),
    // before an ASSERT could end the test early.
    const qint64 limit = MaxPicturePixels();
    SetMaxPicturePixels(80 * 50 - 1);
    panel.Init();
    SetMaxPicturePixels(limit);

    EXPECT_EQ(listNames(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(panel.totalimas, 3);
    EXPECT_EQ(names(panel.LFiles), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(panel.LCheckBoxsImas.size(), 2);
    ASSERT_TRUE(messageShown());
    // The count covers all seven files, but only the first five are named, in the order gathered;
    // dots stand for the rest.
    EXPECT_EQ(messageLabel()->text(),
              QStringLiteral("Las siguientes 7 imágenes no se han podido leer y se han descartado:\n"
                             "gone1.jpg\ngone2.jpg\ngone3.jpg\nempty1.jpg\nempty2.jpg\n..."));
    EXPECT_EQ(pageSlots(), (QStringList{"a", "b", "c"}));
}

TEST_F(PhotoFolderPanel, NoFoldersOrOnlyUnreadablePhotosLeaveTheListEmpty)
{
    // With no folders there is nothing to report, so no message appears. The second Init() on the
    // same panel then picks up the new folder without a deInit() between them.
    panel.Init();
    EXPECT_TRUE(panel.LImages.isEmpty());
    EXPECT_EQ(panel.totalimas, 0);
    EXPECT_FALSE(messageShown());
    EXPECT_TRUE(panel.LImas.isEmpty());

    folder(QStringLiteral("Uno"), {dir.filePath(QStringLiteral("gone.jpg"))});
    panel.Init();
    EXPECT_TRUE(panel.LImages.isEmpty());
    ASSERT_TRUE(messageShown());
    EXPECT_EQ(messageLabel()->text(),
              QStringLiteral("Las siguientes 1 imágenes no se han podido leer y se han descartado:\ngone.jpg"));
    EXPECT_TRUE(panel.LButtonsDirBlock.isEmpty());
    EXPECT_TRUE(panel.LImas.isEmpty());
    EXPECT_FALSE(panel.LImasBlock->isVisible());
}

TEST_F(PhotoFolderPanel, DatesAndAnglesComeFromTheCameraElseTheFile)
{
    const QDateTime fileTime(QDate(2019, 5, 4), QTime(8, 30));
    // Orientations 6, 3 and 8 become 90, 180 and 270 degrees; the mirrored 5 and a missing tag
    // give 0. The two dates 1899:12:30 and 0000:00:00 count as no date, so those photos fall back
    // to the file's time, as the ones without a date do.
    const struct
    {
        const char *name;
        int orientation;
        const char *taken;
        int angle;
        QDateTime date;
    } cases[] = {
        {"o6.jpg", 6, "2015:06:01 10:00:00", 90, QDateTime(QDate(2015, 6, 1), QTime(10, 0))},
        {"o3.jpg", 3, nullptr, 180, fileTime},
        {"o8.jpg", 8, "1899:12:30 00:00:00", 270, fileTime},
        {"o1.jpg", 1, "0000:00:00 00:00:00", 0, fileTime},
        {"o5.jpg", 5, nullptr, 0, fileTime},
        {"none.jpg", 0, nullptr, 0, fileTime},
    };
    QStringList paths;
    for (const auto &c : cases)
        paths << photo(QLatin1String(c.name), 60, 40, c.orientation, c.taken, fileTime);
    folder(QStringLiteral("Uno"), paths);
    panel.Init();
    ASSERT_EQ(panel.LImages.size(), qsizetype(std::size(cases)));
    for (const auto &c : cases) {
        const TDocImageInfo *e = panel.FindIma(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->angle, c.angle) << c.name;
        // Dates are held in days, so 1/86400 allows a difference of one second.
        EXPECT_NEAR(e->data, dateTimeToDays(c.date), 1.0 / 86400) << c.name;
        // Width and height are those stored in the file: a photo turned by 90 still says 60 x 40.
        EXPECT_EQ(e->width, 60) << c.name;
        EXPECT_EQ(e->height, 40) << c.name;
        EXPECT_FALSE(e->destaca) << c.name;
    }
    // The key is the exact path.
    EXPECT_FALSE(panel.FindIma(dir.filePath(QStringLiteral("O6.jpg"))));
    EXPECT_FALSE(panel.FindIma(QString()));
}

// ------------------------------------------------------------------ order

TEST(PhotoFolderOrder, NamesCompareNumbersByValueBeforeText)
{
    // 2 comes before 10 by value. 007 and 7 have the same value, so their text decides. The
    // extension does not count: 12.jpg equals 12.png. "2a" is not a whole number and comes after
    // 10. The 24-digit name is too long for a 64-bit integer and must still follow 99, where
    // comparing text would put it first.
    const struct
    {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"/x/2.jpg", "/y/10.jpg", -1},   {"/x/007.jpg", "/x/7.jpg", -1}, {"/x/7.jpg", "/x/007.jpg", 1},
        {"/x/12.jpg", "/x/12.png", 0},   {"/x/99.jpg", "/x/a.jpg", -1},  {"/x/a.jpg", "/x/1.jpg", 1},
        {"/x/a.jpg", "/x/b.jpg", -1},    {"/x/b.jpg", "/x/b.jpg", 0},    {"/x/2a.jpg", "/x/10.jpg", 1},
        {"/x/123456789012345678901234.jpg", "/x/99.jpg", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrmAutomatic::CompareFilesByName(QLatin1String(c.a), QLatin1String(c.b)), c.sign)
            << c.a << " " << c.b;
}

TEST_F(PhotoFolderPanel, OrdersByDateNameOrAsGatheredAndEqualOnesKeepTheirPlace)
{
    const QDateTime day(QDate(2021, 3, 1), QTime(9, 0));
    // The camera's date wins over the file's: 10.jpg has the file time of 1 March but was taken on
    // the 5th, and 007.jpg was modified on the 10th but taken on the 2nd. By file times alone, 007
    // would come last.
    const QStringList files = {
        photo(QStringLiteral("10.jpg"), 60, 40, 0, "2021:03:05 10:00:00", day),
        photo(QStringLiteral("b.jpg"), 60, 40, 0, nullptr, day.addDays(2)),
        photo(QStringLiteral("2.jpg"), 60, 40, 0, nullptr, day.addDays(2)),
        photo(QStringLiteral("007.jpg"), 60, 40, 0, "2021:03:02 10:00:00", day.addDays(9)),
        photo(QStringLiteral("a.jpg"), 60, 40, 0, nullptr, day),
        photo(QStringLiteral("7.jpg"), 60, 40, 0, nullptr, day.addDays(2)),
    };
    folder(QStringLiteral("Uno"), files);
    panel.Init();
    // By date (the default): a; 007; then b, 2, 7 on one date in the order
    // gathered; then 10.
    EXPECT_TRUE(panel.RBSortData->IsPressed());
    // The button of the order in force is pressed and disabled, so the same order cannot be
    // clicked twice.
    EXPECT_FALSE(panel.RBSortData->Enabled());
    const QStringList byDate = {"a", "007", "b", "2", "7", "10"};
    EXPECT_EQ(names(panel.LFiles), byDate);
    EXPECT_EQ(listNames(), byDate);
    // Equal dates must compare as 0, and the sort has to be stable; that is what keeps b, 2 and 7
    // in the order gathered.
    EXPECT_EQ(panel.CompareFilesByDate(files[1], files[2]), 0);
    EXPECT_EQ(panel.CompareFilesByDate(files[4], files[0]), -1);

    panel.LEines->show();
    QTest::mouseClick(panel.RBSortName, Qt::LeftButton, {}, panel.RBSortName->rect().center());
    const QStringList byName = {"2", "007", "7", "10", "a", "b"};
    EXPECT_EQ(names(panel.LFiles), byName);
    EXPECT_EQ(listNames(), byName);
    EXPECT_EQ(pageSlots(), byName);
    EXPECT_TRUE(panel.RBSortName->IsPressed());
    EXPECT_FALSE(panel.RBSortName->Enabled());
    EXPECT_FALSE(panel.RBSortData->IsPressed());
    EXPECT_TRUE(panel.RBSortData->Enabled());
    EXPECT_EQ(changes, 1);

    // Going back to the gathered order needs the original positions to be kept, since both lists
    // have been sorted twice by now.
    QTest::mouseClick(panel.RBSortOrig, Qt::LeftButton, {}, panel.RBSortOrig->rect().center());
    EXPECT_EQ(names(panel.LFiles), names(files));
    EXPECT_EQ(listNames(), names(files));
    EXPECT_EQ(changes, 2);
}

TEST_F(PhotoFolderPanel, ChoosingAnOrderBringsEveryFolderBackOnPageOne)
{
    // Four to a page makes the six photos of the first folder fill two pages. It has to be set
    // before Init() builds them.
    s->genconfig->data->imasperpage = 4;
    const QStringList one = photos(6, QStringLiteral("u")), two = photos(3, QStringLiteral("d"));
    folder(QStringLiteral("Uno"), one);
    folder(QStringLiteral("Dos"), two);
    panel.Init();
    EXPECT_EQ(panel.LFiles.size(), 9);
    EXPECT_TRUE(panel.CBShowAllImaDirs->isChecked());
    EXPECT_FALSE(panel.CBShowAllImaDirs->isEnabled());

    // Hiding a folder narrows LFiles, and with it the pages, but its photos stay in LImages and so
    // stay in the book.
    panel.LCheckBoxsImas[1]->setChecked(false);
    EXPECT_EQ(names(panel.LFiles), names(one));
    EXPECT_FALSE(panel.CBShowAllImaDirs->isChecked());
    EXPECT_TRUE(panel.CBShowAllImaDirs->isEnabled());
    EXPECT_EQ(captions(), (QStringList{"1-4", "5-6"}));
    // Photos of the folder no longer shown sort first in the list.
    EXPECT_EQ(listNames().mid(0, 3), names(two));
    QTest::mouseClick(panel.LButtonsDirBlock[1], Qt::LeftButton);
    EXPECT_EQ(pageSlots(), (QStringList{"<", "u005", "u006"}));

    panel.LEines->show();
    // Sorting checks the hidden folder again and goes back to the first page. The single change
    // counted at the end also shows that hiding a folder and turning a page do not raise OnChange.
    QTest::mouseClick(panel.RBSortOrig, Qt::LeftButton, {}, panel.RBSortOrig->rect().center());
    EXPECT_TRUE(panel.LCheckBoxsImas[1]->isChecked());
    EXPECT_EQ(names(panel.LFiles), names(one + two));
    EXPECT_EQ(listNames(), names(one + two));
    EXPECT_EQ(panel.FCurrentBlock, panel.LButtonsDirBlock.first());
    EXPECT_EQ(pageSlots(), (QStringList{"u001", "u002", "u003", "u004", ">"}));
    EXPECT_EQ(changes, 1);
}

// ------------------------------------------------------------------ pages

TEST_F(PhotoFolderPanel, PagesOfFiftyWithArrows)
{
    // The slot count includes the arrows. With 120 photos the first page has 50 and a forward
    // arrow, 51; the second has 50 and both arrows, 52; the third has a back arrow and 20, 21.
    const struct
    {
        int photos;
        QStringList captions;
        QList<QStringList> pages; // first slot, second slot, last slot, slot count
    } cases[] = {
        {50, {"1-50"}, {{"p001", "p002", "p050", "50"}}},
        {51, {"1-50", "51-51"}, {{"p001", "p002", ">", "51"}, {"<", "p051", "p051", "2"}}},
        {120,
         {"1-50", "51-100", "101-120"},
         {{"p001", "p002", ">", "51"}, {"<", "p051", ">", "52"}, {"<", "p101", "p120", "21"}}},
    };
    for (const auto &c : cases) {
        // The previous case's folder is removed first, or its photos would be gathered along with
        // the new ones.
        qDeleteAll(s->LDirsImas);
        s->LDirsImas.clear();
        folder(QStringLiteral("Uno"), photos(c.photos));
        panel.Init();
        EXPECT_EQ(captions(), c.captions) << c.photos;
        EXPECT_EQ(panel.LImasBlock->isVisible(), c.captions.size() > 1) << c.photos;
        for (int p = 0; p < c.pages.size(); ++p) {
            if (p > 0) {
                // The forward arrow turns the page once its click is over.
                TBitmapSpeedButton *arrow = panel.findChild<TBitmapSpeedButton *>(QStringLiteral("NextArrow"));
                ASSERT_TRUE(arrow) << c.photos;
                // The click only starts the timer. The test then calls the timer's handler itself
                // instead of waiting, and the handler must stop the timer or the page would turn
                // again.
                QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
                EXPECT_TRUE(panel.TNext->isActive());
                panel.TNextTimer();
                EXPECT_FALSE(panel.TNext->isActive());
            }
            const QStringList got = pageSlots();
            const QStringList &want = c.pages[p];
            // The count is compared as text because the table keeps it among the names. This
            // ASSERT also guards the indexing below, which needs at least two slots.
            ASSERT_EQ(QString::number(got.size()), want[3]) << c.photos << " page " << p;
            EXPECT_EQ(got[0], want[0]);
            EXPECT_EQ(got[1], want[1]);
            EXPECT_EQ(got.last(), want[2]);
            EXPECT_EQ(panel.FCurrentBlock, panel.LButtonsDirBlock[p]);
            for (QPushButton *b : panel.LButtonsDirBlock)
                EXPECT_EQ(b->isEnabled(), b != panel.FCurrentBlock);
        }
    }
    // Back from the last page.
    TBitmapSpeedButton *prior = panel.findChild<TBitmapSpeedButton *>(QStringLiteral("PriorArrow"));
    ASSERT_TRUE(prior);
    // The loop ended on the third page of the 120 photos, so going back must land on the second,
    // which starts with p051.
    QTest::mouseClick(prior, Qt::LeftButton, {}, prior->rect().center());
    EXPECT_TRUE(panel.Tprior->isActive());
    panel.TpriorTimer();
    EXPECT_EQ(pageSlots().mid(0, 2), (QStringList{"<", "p051"}));
    EXPECT_EQ(panel.FCurrentBlock, panel.LButtonsDirBlock[1]);
}

// ------------------------------------------------------------------ the customer's changes

TEST_F(PhotoFolderPanel, LeavingOutAndTakingBackKeepsPlaceAndAngleWithoutMark)
{
    folder(QStringLiteral("Uno"), photos(5));
    panel.Init();
    TWindowLessImagethumb *t = panel.thumbOf(panel.LFiles[2]);
    ASSERT_TRUE(t);
    const ThumbnailColours colours = thumbnailColours();
    // If the two backgrounds were equal, the checks below could not tell a photo left out from one
    // included.
    ASSERT_NE(colours.selectedBck, colours.unselectedBck);
    ASSERT_TRUE(t->CRotateR && !t->CRotateR->isHidden());
    // Two right turns from 0 make 180. Each turn and the featured mark count as one change, three
    // in all.
    clickPart(t->CRotateR);
    clickPart(t->CRotateR);
    ASSERT_TRUE(t->CDestaca && !t->CDestaca->isHidden());
    clickPart(t->CDestaca);
    TDocImageInfo *e = panel.FindIma(panel.LFiles[2]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->angle, 180);
    EXPECT_TRUE(e->destaca);
    EXPECT_EQ(t->pencolor(), 0xFFFFFF00u);
    EXPECT_EQ(changes, 3);

    clickThumb(t);
    EXPECT_EQ(listNames(), (QStringList{"p001", "p002", "p004", "p005"}));
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(t->backcolor() & 0xFFFFFFu, colours.unselectedBck.rgb() & 0xFFFFFFu);
    EXPECT_EQ(t->pencolor() & 0xFFFFFFu, colours.unselected.rgb() & 0xFFFFFFu);
    EXPECT_FLOAT_EQ(t->bmopacity(), 0.7f);
    EXPECT_TRUE(t->text().isEmpty());
    EXPECT_TRUE(t->CRotateR->isHidden());
    EXPECT_FALSE(t->destacable());
    EXPECT_FALSE(t->destacada());
    EXPECT_EQ(changes, 4);

    clickThumb(t);
    EXPECT_EQ(listNames(), (QStringList{"p001", "p002", "p003", "p004", "p005"}));
    // Leaving the photo out removed its entry, so the earlier pointer must not be used and the
    // entry is looked up again. The angle of 180 has survived; the featured mark has not.
    e = panel.FindIma(panel.LFiles[2]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->angle, 180);
    EXPECT_FALSE(e->destaca);
    EXPECT_EQ(e->width, 60);
    EXPECT_EQ(e->height, 40);
    EXPECT_EQ(t->backcolor() & 0xFFFFFFu, colours.selectedBck.rgb() & 0xFFFFFFu);
    EXPECT_EQ(t->pencolor() & 0xFFFFFFu, colours.selected.rgb() & 0xFFFFFFu);
    EXPECT_EQ(t->text(), QStringLiteral("p003.jpg"));
    EXPECT_EQ(changes, 5);

    // With the first photos left out, a photo taken back goes to the front.
    clickThumb(panel.thumbOf(panel.LFiles[0]));
    // p001 is out already. p002 is left out and taken back, and with no included photo before it
    // in LFiles its place is the head of the list.
    clickThumb(panel.thumbOf(panel.LFiles[1]));
    clickThumb(panel.thumbOf(panel.LFiles[1]));
    EXPECT_EQ(listNames(), (QStringList{"p002", "p003", "p004", "p005"}));
    // Turning left from 0 gives 270; no file is touched.
    const QByteArray before = [&] {
        // The file's bytes are kept to prove that a turn changes only the entry's angle.
        QFile f(panel.LFiles[3]);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    clickPart(panel.thumbOf(panel.LFiles[3])->CRotateL);
    EXPECT_EQ(panel.FindIma(panel.LFiles[3])->angle, 270);
    QFile f(panel.LFiles[3]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(PhotoFolderFeatured, ByDisplayedOrientation)
{
    WizardEnvironment env;
    QTemporaryDir dir;
    TSession *s = TSession::instance();
    TWebproduct product;
    s->prod = &product;
    // The path is copied for the return value, and the file is closed as f goes out of scope, so
    // the photo is complete when the panel reads it.
    const auto write = [&](const QString &name, int w, int h) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(jpegOf(w, h));
        return f.fileName();
    };
    const QString land = write(QStringLiteral("l.jpg"), 60, 40), port = write(QStringLiteral("p.jpg"), 40, 60),
                  square = write(QStringLiteral("s.jpg"), 50, 50);
    // Orientation is judged after turning: a 60 x 40 photo at 90 stands upright and needs the
    // vertical flag, while at 180 it still lies flat and needs the horizontal one. A square photo
    // is featured only when both flags are set.
    const struct
    {
        bool horz, vert;
        QString file;
        int angle;
        bool featured;
    } cases[] = {
        {false, false, land, 0, false}, {true, true, square, 0, true},   {true, false, land, 0, true},
        {true, false, land, 180, true}, {true, false, land, 90, false},  {true, false, port, 0, false},
        {true, false, port, 270, true}, {false, true, port, 180, true},  {false, true, land, 90, true},
        {false, true, land, 0, false},  {true, false, square, 0, false}, {false, true, square, 90, false},
    };
    // Init() is not called, so the answer has to come from the path, the angle and the product's
    // flags alone.
    TFrmAutomatic panel;
    for (const auto &c : cases) {
        product.AutoAllowDestHorz = c.horz;
        product.AutoAllowDestVert = c.vert;
        EXPECT_EQ(panel.IsDestacable(c.file, c.angle), c.featured)
            << c.horz << c.vert << " " << c.file.toStdString() << " " << c.angle;
    }
    // The product is a local variable, so the session must drop its pointer before the test
    // returns.
    s->prod = nullptr;
}

TEST_F(PhotoFolderPanel, APortraitIsFeaturedOnlyTurnedInALandscapeBook)
{
    product.AutoAllowDestVert = false;
    const QString port = photo(QStringLiteral("port.jpg"), 40, 60), land = photo(QStringLiteral("land.jpg"));
    folder(QStringLiteral("Uno"), {port, land});
    // One photo per page puts the portrait on the first page and the landscape on the second. Both
    // have the same date, so they stay in the order gathered.
    s->genconfig->data->imasperpage = 1;
    panel.Init();
    TWindowLessImagethumb *t = panel.thumbOf(port);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->destacable());
    // Turned to 90, the 40 x 60 photo is shown lying flat, which this product allows to be
    // featured.
    clickPart(t->CRotateR);
    ASSERT_TRUE(t->destacable());
    clickPart(t->CDestaca);
    EXPECT_TRUE(panel.FindIma(port)->destaca);
    EXPECT_EQ(t->pencolor(), 0xFFFFFF00u);

    // The mark stays over a page turn and back.
    QTest::mouseClick(panel.LButtonsDirBlock[1], Qt::LeftButton);
    QTest::mouseClick(panel.LButtonsDirBlock[0], Qt::LeftButton);
    // The thumbnail is looked up again after the page turns, as the old pointer may belong to a
    // page that is gone. The mark and the angle come back from the photo's entry.
    t = panel.thumbOf(port);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->destacada());
    EXPECT_EQ(panel.FindIma(port)->angle, 90);
    EXPECT_EQ(t->pencolor(), 0xFFFFFF00u);

    // Back at 0 the photo stands upright, which the product does not allow, so the mark must go
    // from the entry as well as from the thumbnail.
    clickPart(t->CRotateL);
    EXPECT_FALSE(t->destacable());
    EXPECT_FALSE(t->destacada());
    EXPECT_FALSE(panel.FindIma(port)->destaca);
    EXPECT_EQ(t->pencolor() & 0xFFFFFFu, thumbnailColours().selected.rgb() & 0xFFFFFFu);
}

TEST_F(PhotoFolderPanel, ANewProductDropsTheMarksItDoesNotAllow)
{
    const QString port = photo(QStringLiteral("port.jpg"), 40, 60), land = photo(QStringLiteral("land.jpg"));
    folder(QStringLiteral("Uno"), {port, land});
    panel.Init();
    for (const QString &p : {port, land})
        clickPart(panel.thumbOf(p)->CDestaca);
    ASSERT_TRUE(panel.FindIma(port)->destaca && panel.FindIma(land)->destaca);
    // A photo left out has no featured button, whatever the product.
    clickThumb(panel.thumbOf(land));
    const int before = changes;

    // The portrait at 0 depends on the vertical flag, which is still set, so it keeps its mark
    // when the horizontal one is cleared.
    product.AutoAllowDestHorz = false;
    panel.CheckDestacables();
    EXPECT_TRUE(panel.FindIma(port)->destaca);
    EXPECT_TRUE(panel.thumbOf(port)->destacable());
    EXPECT_FALSE(panel.thumbOf(land)->destacable());
    clickThumb(panel.thumbOf(land));
    // Turned to 90 the portrait lies flat, which is no longer allowed, and it loses its mark. Turn
    // and lost mark count as one change; with the landscape taken back just before, that makes the
    // two expected at the end.
    clickPart(panel.thumbOf(port)->CRotateR);
    EXPECT_FALSE(panel.FindIma(port)->destaca);
    const int afterTurn = changes;
    product.AutoAllowDestHorz = true;
    product.AutoAllowDestVert = false;
    clickPart(panel.thumbOf(port)->CDestaca);
    product.AutoAllowDestHorz = false;
    product.AutoAllowDestVert = true;
    const int beforeCheck = changes;
    // The check raises no OnChange, so code that changes the product cannot count on that call to
    // learn that marks were dropped.
    panel.CheckDestacables();
    EXPECT_FALSE(panel.FindIma(port)->destaca);
    EXPECT_FALSE(panel.thumbOf(port)->destacada());
    EXPECT_EQ(changes, beforeCheck);
    EXPECT_EQ(afterTurn, before + 2);
}

// ------------------------------------------------------------------ scrolling and the preview

TEST_F(PhotoFolderPanel, ScrollingStaysWithinThePage)
{
    folder(QStringLiteral("Uno"), photos(50));
    // A smaller panel makes fifty photos overflow, and the events are processed so that the new
    // size is in force before Init() and before the width is read.
    panel.resize(520, 420);
    QCoreApplication::processEvents();
    panel.Init();
    const int w = panel.SBImas->width();
    // A thumbnail takes 115 x 135 with a gap of 8, so a cell is 123 x 143, and there is at least
    // one column. With a width of 520, (520 - 30) / 123 gives 3 columns, 50 / 3 + 1 gives 17 rows,
    // and the content is 2431 high.
    const int cols = std::max(1, (w - 30) / (115 + 8));
    const float content = float(50 / cols + 1) * (135 + 8);
    EXPECT_FLOAT_EQ(panel.ArrangeThumbs(), content);
    ASSERT_TRUE(panel.SB->isVisible());
    EXPECT_EQ(panel.SB->maximum(), qRound(content - panel.SBImas->height()));
    QWidget *first = panel.thumbs().first()->getvisualcontrol();
    QWidget *second = panel.thumbs()[1]->getvisualcontrol();
    EXPECT_EQ(first->pos(), QPoint(1, 1));
    EXPECT_EQ(second->pos(), cols > 1 ? QPoint(1 + 123, 1) : QPoint(1, 1 + 143));

    panel.SB->setValue(200);
    EXPECT_FLOAT_EQ(panel.ofy, 200);
    EXPECT_EQ(first->pos(), QPoint(1, 1 - 200));
    // Beyond the content's end the offset comes back to its last screen.
    panel.ofy = content + 500;
    panel.ArrangeThumbs();
    // The largest offset is the content's height less the visible height, the same value as the
    // scroll bar's maximum.
    EXPECT_FLOAT_EQ(panel.ofy, content - panel.SBImas->height());
    panel.ofy = -40;
    panel.ArrangeThumbs();
    EXPECT_FLOAT_EQ(panel.ofy, 0);

    const QPointF at(20, 20);
    // A negative wheel delta scrolls down, and its 120 units move the page by 120 pixels.
    QWheelEvent down(at, panel.SBImas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel.SBImas, &down);
    EXPECT_FLOAT_EQ(panel.ofy, 120);
    EXPECT_EQ(panel.SB->value(), 120);
    // The first notch up already returns to 0; the other two must not push the offset below it.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent up(at, panel.SBImas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(panel.SBImas, &up);
    }
    EXPECT_FLOAT_EQ(panel.ofy, 0);
    EXPECT_EQ(first->pos(), QPoint(1, 1));
}

TEST_F(PhotoFolderPanel, PreviewBesideThePhotoStandsByTheCamerasOrientation)
{
    // Stored 90 x 60, the camera says turned by 90: the preview stands
    // upright whatever the panel's angle.
    const QString turned = photo(QStringLiteral("turned.jpg"), 90, 60, 6);
    folder(QStringLiteral("Uno"), photos(7) + QStringList{turned});
    panel.Init();
    TWindowLessImagethumb *t = panel.thumbOf(turned);
    ASSERT_TRUE(t);
    // Orientation 6 has already given the entry an angle of 90, and this turn makes it 180. A
    // preview that followed the panel's angle would lie flat, so the height check below would
    // fail.
    clickPart(t->CRotateR);
    // The handlers are called directly, without moving the mouse or waiting out the second.
    // Entering a thumbnail only notes the photo and starts the timer; the preview appears when the
    // timer fires.
    panel.ThumbEnter(t);
    EXPECT_EQ(panel.FCurrentMouseIma, panel.FindIma(turned));
    EXPECT_TRUE(panel.TShowIma->isActive());
    EXPECT_EQ(panel.TShowIma->interval(), 1000);
    EXPECT_FALSE(panel.PBig->isVisible());
    panel.TShowImaTimer();
    ASSERT_TRUE(panel.PBig->isVisible());
    const QPixmap shown = panel.ImaBig->pixmap();
    EXPECT_GT(shown.height(), shown.width());
    // The thumbnail's rectangle is mapped into ScaleRoot so that it shares the preview's
    // coordinates. The preview must neither cover the photo it belongs to nor stick out of the
    // panel.
    const QRect thumb(t->getvisualcontrol()->mapTo(panel.ScaleRoot, QPoint(0, 0)), t->getvisualcontrol()->size());
    EXPECT_FALSE(panel.PBig->geometry().intersects(thumb));
    EXPECT_TRUE(panel.ScaleRoot->rect().contains(panel.PBig->geometry()));
    WindowTestEnvironment::screenshot(&panel, QStringLiteral("preview"));

    panel.ThumbExit(t);
    EXPECT_FALSE(panel.PBig->isVisible());
    EXPECT_FALSE(panel.FCurrentMouseIma);
    EXPECT_FALSE(panel.TShowIma->isActive());
}

TEST_F(PhotoFolderPanel, LeavingOutThePhotoUnderTheMouseForgetsIt)
{
    folder(QStringLiteral("Uno"), photos(3));
    panel.Init();
    TWindowLessImagethumb *t = panel.thumbOf(panel.LFiles[1]);
    panel.ThumbEnter(t);
    ASSERT_TRUE(panel.FCurrentMouseIma);
    // FCurrentMouseIma points at the photo's entry in LImages, which this click removes, so it has
    // to be cleared with it. A timer tick that comes late then finds no photo and shows nothing.
    clickThumb(t);
    EXPECT_FALSE(panel.FCurrentMouseIma);
    panel.TShowImaTimer();
    EXPECT_FALSE(panel.PBig->isVisible());
    // An excluded photo has no entry to preview.
    panel.ThumbEnter(t);
    EXPECT_FALSE(panel.FCurrentMouseIma);
}

TEST_F(PhotoFolderPanel, DeInitAndInitStartAfresh)
{
    const QStringList files = photos(60);
    folder(QStringLiteral("Uno"), files);
    panel.Init();
    // One photo is left out, one turned, one marked and one previewed, so that each kind of state
    // exists and has to be gone after the restart.
    clickThumb(panel.thumbs()[0]);
    clickPart(panel.thumbs()[1]->CRotateR);
    clickPart(panel.thumbs()[2]->CDestaca);
    panel.ThumbEnter(panel.thumbs()[3]);
    panel.TShowImaTimer();
    // The pictures load on first paint, through the image loader.
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        const QList<TWindowLessImagethumb *> shown = panel.thumbs();
        // Thumbnails scrolled out of view are not painted and so do not load; waiting for them
        // would only time out.
        return std::all_of(shown.begin(), shown.end(), [](TWindowLessImagethumb *t) {
            return t->getvisualcontrol()->visibleRegion().isEmpty() || (t->loaded() && !t->pendingJob());
        });
    }));
    WindowTestEnvironment::screenshot(&panel, QStringLiteral("page1"));

    panel.deInit();
    EXPECT_FALSE(panel.ScaleRoot->isVisible());
    EXPECT_TRUE(panel.LImas.isEmpty());
    EXPECT_FALSE(panel.FCurrentMouseIma);
    EXPECT_FALSE(panel.TShowIma->isActive());

    panel.Init();
    EXPECT_TRUE(panel.ScaleRoot->isVisible());
    // The photo left out is included again, and the turn and the mark are gone: Init() gathers
    // from the session's folders and keeps nothing of the customer's changes.
    EXPECT_EQ(panel.LImages.size(), 60);
    EXPECT_EQ(panel.FindIma(files[0])->filename, files[0]);
    EXPECT_EQ(panel.FindIma(files[1])->angle, 0);
    EXPECT_FALSE(panel.FindIma(files[2])->destaca);
    EXPECT_TRUE(panel.RBSortData->IsPressed());

    // A photo deleted since is left out of the pages silently.
    QFile::remove(files[5]);
    panel.LEines->show();
    // Sorting by name rebuilds the list of files and notices the deleted one. Of the 60 photos 59
    // remain, so the second page ends at 59, and no message appears, unlike when Init() finds a
    // file missing.
    QTest::mouseClick(panel.RBSortName, Qt::LeftButton, {}, panel.RBSortName->rect().center());
    EXPECT_FALSE(messageShown());
    EXPECT_FALSE(panel.LFiles.contains(files[5]));
    EXPECT_EQ(captions(), (QStringList{"1-50", "51-59"}));
}

TEST_F(PhotoFolderPanel, APictureThatCannotBeDecodedShowsTheErrorPicture)
{
    // A PNG whose header gives its size and whose pixels are garbage.
    QImage im(30, 20, QImage::Format_RGB32);
    im.fill(Qt::green);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte header chunk. The size
    // can be read, so Init() accepts the photo, and the failure shows only when the pixels are
    // decoded.
    f.write(png.left(33) + QByteArray(200, '\x5a'));
    f.close();
    const QStringList files = photos(2);
    folder(QStringLiteral("Uno"), QStringList{broken} + files);
    panel.Init();
    ASSERT_TRUE(panel.FindIma(broken));
    TWindowLessImagethumb *t = panel.thumbOf(broken);
    ASSERT_TRUE(t);
    // Loading runs in the background, so the test waits until no job is pending and a picture
    // wider than 10 pixels is there.
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return t->loaded() && !t->pendingJob() && !t->getbm().isNull() && t->getbm().width() > 10;
    }));
    // QImage compares as different when the formats differ, so the error picture is converted
    // before the comparison.
    const QImage error = panel.IError->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(t->getbm(), error);
    // The sound photo next to it must not be given the error picture.
    EXPECT_NE(panel.thumbOf(files[0])->getbm().size(), error.size());
}

} // namespace photofolder
