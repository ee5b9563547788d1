// The customer's whole automatic road: a folder of photos (both
// orientations, camera angles, dates taken) chosen in the image selection
// step, the automatic layout mode, the summary with two photos left out, the
// theme's first cover design, the designer building the book from the
// summary's filling, every page shown and the saved project holding each
// photo that stayed in once, in the summary's order.
#include "wizardtest.h"

#include "designertest.h"
#include "designerviewport.h"
#include "photostrip.h"
#include "thumbrecords.h"
#include "thumbwidgets.h"
#include "ubasefmxdtp.h"
#include "ubitmapspeedbutton.h"
#include "udragaction.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "ufrmpageshow.h"
#include "uwndmaquetador.h"
#include "uwndpagethumb.h"
#include "ufrmautomatic.h"
#include "uprojdata.h"
#include "uwndauto.h"
#include "uwndauto3.h"
#include "uwndautomatic.h"
#include "uwndbasethumb.h"
#include "uwndimagethumb.h"
#include "uwndmain.h"
#include "uwndiniciorexit.h"
#include "uwndopenproj.h"
#include "uwebfont.h"
#include "ufrmimasshow.h"
#include "uwndmessage.h"
#include "uwndsave.h"
#include "uwndscreencontroller.h"
#include "uwndselectdirectory.h"
#include "uwndvariables.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QXmlStreamReader>

#include <exiv2/exiv2.hpp>

#include <map>
#include <optional>

namespace {

using namespace wizardtest;

// How a photo of the road is stored: its upright size, the camera's
// orientation tag (0: none) and whether it carries a date taken.
struct RoadPhoto
{
    int w, h;
    int orientation;
    bool dated;
};

// A photo the customer sees upright as w × h: its number big on a colour,
// a dark bar along its top, a frame of noise (the photo browser lists only
// files above 10 KB). Stored turned back by the camera's orientation, as a
// camera stores it.
// With flat given, the photo is that colour alone inside its frame.
QByteArray roadPhotoBytes(int number, const RoadPhoto &p, QColor flat = QColor())
{
    QImage upright(p.w, p.h, QImage::Format_RGB32);
    upright.fill(flat.isValid() ? flat : QColor::fromHsv((number * 47) % 360, 150, 230));
    QRandomGenerator random(quint32(number + 1));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (x < 14 || y < 14 || x >= p.w - 14 || y >= p.h - 14)
                upright.setPixel(x, y, random.generate());
    if (!flat.isValid()) {
        QPainter painter(&upright);
        painter.fillRect(14, 14, p.w - 28, 24, QColor(30, 30, 30));
        QFont font = painter.font();
        font.setPixelSize(p.h / 3);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(upright.rect(), Qt::AlignCenter, QString::number(number));
    }
    // The stored picture, turned so that the tag turns it upright again.
    const int back = p.orientation == 6 ? 270 : p.orientation == 8 ? 90 : p.orientation == 3 ? 180 : 0;
    const QImage stored = upright.transformed(QTransform().rotate(back));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    stored.save(&b, "JPG", 90);
    return bytes;
}

void stampRoadExif(const QString &path, int orientation, const QDateTime &taken)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    if (orientation)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (taken.isValid())
        exif["Exif.Photo.DateTimeOriginal"] = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    image->setExifData(exif);
    image->writeMetadata();
}

QByteArray contentKey(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// The photos of each page of a saved project, page by page: the file named
// by each plain image object.
QList<QStringList> savedPagePhotos(const QString &projectFile)
{
    QList<QStringList> pages;
    QFile f(projectFile);
    if (!f.open(QIODevice::ReadOnly))
        return pages;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("pag"))
            pages.append(QStringList());
        else if (xml.name() == QLatin1String("TbaseImage") && !pages.isEmpty()) {
            const QString file = xml.attributes().value(QLatin1String("fitxer")).toString();
            if (!file.isEmpty())
                pages.last().append(file);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pages;
}

// What the designer asks the laboratory for besides the wizard's replies,
// the cover category's thumbnail pack and the cover's background picture.
void serveRoadStore(WizardEnvironment &env)
{
    const QDir store(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/server/store"));
    const QDir wizardStore(QStringLiteral(PHOTOBOOK_TEST_DATA_DIR "/wizard"));
    for (const QString &name : store.entryList(QDir::Files))
        if (!wizardStore.exists(name) && name != QLatin1String("Getproducts.xml"))
            env.server().setFile(name, testsupport::readFile(store.filePath(name)));
    QImage coverThumb(120, 60, QImage::Format_RGB32);
    coverThumb.fill(QColor(200, 180, 150));
    QByteArray thumbJpeg;
    {
        QBuffer b(&thumbJpeg);
        b.open(QIODevice::WriteOnly);
        coverThumb.save(&b, "JPG");
    }
    env.server().setFile(QStringLiteral("LoadThumbs.zip"), thumbRecord(thumbJpeg));
    env.server().setFile(QStringLiteral("GetWeb2LocalResource.jpg"), thumbJpeg);
}

const RoadPhoto roadKinds[] = {{240, 320, 6, true}, {240, 320, 0, true}, {320, 240, 3, true},
                               {320, 240, 8, true}, {320, 240, 0, false}};

// Sixty photos foto00.jpg … foto59.jpg of the five kinds in turn, dated by
// the camera in another order than their names, or by their file time;
// with flat given, foto00.jpg is that colour alone. Each photo by its
// content.
std::map<QByteArray, QString> writeRoadPhotos(const QString &folder, QColor flat = QColor())
{
    QDir().mkpath(folder);
    const QDateTime first(QDate(2021, 6, 1), QTime(10, 0));
    std::map<QByteArray, QString> photoOfContent;
    for (int i = 0; i < 60; ++i) {
        const RoadPhoto &kind = roadKinds[i % 5];
        const QString path = folder + QStringLiteral("foto%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(roadPhotoBytes(i, kind, i == 0 ? flat : QColor()));
        }
        const QDateTime taken = first.addSecs(60 * ((i * 37) % 60));
        if (kind.orientation || kind.dated)
            stampRoadExif(path, kind.orientation, kind.dated ? taken : QDateTime());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(taken, QFileDevice::FileModificationTime));
        f.close();
        photoOfContent[contentKey(path)] = path;
    }
    return photoOfContent;
}

// The automatic road's windows, for real, over a book of 20 to 100 pages
// whose theme's templates are fetched: about three photos a spread.
struct RoadWindows
{
    designertest::DesignerWindows designerWindows;
    TWNDMaquetador *designer = nullptr;
    TWNDAutomatic *summary = nullptr;
    TWNDAuto *cover = nullptr;
};

RoadWindows openRoad(WizardEnvironment &env)
{
    serveRoadStore(env);
    RoadWindows w;
    const QString res = env.main->resourceFolder();
    w.designerWindows = designertest::registerDesignerWindows(res);
    w.designer = w.designerWindows.designer;
    w.summary = designertest::registerWindow<TWNDAutomatic>(QStringLiteral("TWNDAutomatic"), res);
    designertest::registerWindow<TWNDVariables>(QStringLiteral("TWNDVariables"), res);
    w.cover = designertest::registerWindow<TWNDAuto>(QStringLiteral("TWNDAuto"), res);
    env.chooseBook(500);
    TSession *s = TSession::instance();
    if (!s->prod || !s->theme) {
        ADD_FAILURE() << "no book chosen";
        return w;
    }
    env.bookPages(20, 100, 2, 0, 1.5f);
    EXPECT_TRUE(env.fetchThemeTemplates());
    return w;
}

// The fillings draw their chances from a fixed sequence while this lives.
class FixedDraws
{
public:
    explicit FixedDraws(quint32 seed = 12345)
        : draws(seed), guard([this](quint32 bound) {
              draws = draws * 1103515245u + 12345u;
              return bound ? (draws >> 8) % bound : 0;
          })
    {
    }

private:
    quint32 draws;
    RandomHookGuard guard;
};

} // namespace

TEST(AutomaticRoad, SixtyPhotosBecomeABookWithEachPhotoOnceInTheSummarysOrder)
{
    WizardEnvironment env;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = env.main;
    const RoadWindows road = openRoad(env);
    const designertest::DesignerWindows &designerWindows = road.designerWindows;
    TWNDMaquetador *designer = road.designer;
    TWNDAutomatic *summary = road.summary;
    TWNDAuto *cover = road.cover;
    ASSERT_TRUE(s->prod && s->theme);
    FixedDraws random;

    // Sixty photos: portrait and landscape, stored so or turned by the
    // camera's tag, dated by the camera in another order than their names,
    // or by their file time.
    const QString folder = env.photos.path() + QStringLiteral("/Viaje/");
    const std::map<QByteArray, QString> photoOfContent = writeRoadPhotos(folder);
    ASSERT_EQ(photoOfContent.size(), 60u);

    // The image selection: the folder picked in the browser, all its photos
    // added as one selection, Next and the automatic layout.
    auto *images = qobject_cast<TWNDAuto3 *>(env.images);
    ASSERT_TRUE(env.show(images));
    images->w->ShowFolderTree(folder, QStringLiteral("Viaje"));
    ASSERT_TRUE(clickBrowserTool(images->w, QStringLiteral("BSelecAll")));
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAdd")));
    ASSERT_EQ(images->LDirsSelected.size(), 1);
    ASSERT_EQ(images->LDirsSelected.first()->lfiles.size(), 60);
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_TRUE(images->PAutoManual()->isVisible());
    WindowTestEnvironment::screenshot(main, QStringLiteral("1-modes"));
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAuto")));

    // The summary: every photo gathered in date order, each with its
    // camera's angle.
    ASSERT_EQ(main->currentform, summary) << env.log().right(600).toStdString();
    TFrmAutomatic *panel = summary->frm;
    ASSERT_EQ(panel->LImages.size(), 60);
    for (int i = 1; i < panel->LImages.size(); ++i)
        EXPECT_LT(panel->LImages[i - 1]->data, panel->LImages[i]->data) << i;
    for (const TDocImageInfo *e : panel->LImages) {
        const int n = QFileInfo(e->filename).completeBaseName().mid(4).toInt();
        const int orientation = roadKinds[n % 5].orientation;
        EXPECT_EQ(e->angle, orientation == 6 ? 90 : orientation == 8 ? 270 : orientation == 3 ? 180 : 0) << n;
    }
    ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    QCoreApplication::processEvents();
    WindowTestEnvironment::screenshot(main, QStringLiteral("2-summary"));
    // Two photos left out with a click on their thumbnails.
    const QString leftOut1 = panel->LImages[3]->filename, leftOut2 = panel->LImages[10]->filename;
    for (const QString &path : {leftOut1, leftOut2}) {
        TWindowLessImagethumb *t = panel->thumbOf(path);
        ASSERT_TRUE(t);
        WindowTestEnvironment::clickOver(t->getdraggablecontrol());
    }
    ASSERT_EQ(panel->LImages.size(), 58);
    ASSERT_FALSE(panel->FindIma(leftOut1) || panel->FindIma(leftOut2));
    // The fixed draws fill an allowed page count without an empty box.
    ASSERT_EQ(summary->option, 3)
        << summary->control(QStringLiteral("MDesc"))->property("plainText").toString().toStdString();
    WindowTestEnvironment::screenshot(main, QStringLiteral("3-summary-two-left-out"));
    QStringList order;
    for (const TDocImageInfo *e : panel->LImages)
        order << e->filename;
    const int plannedPages = s->initialnumpages;
    WindowTestEnvironment::clickOver(main->BNext());

    // The cover step with the theme's first cover design on it; a title.
    ASSERT_EQ(main->currentform, cover);
    ASSERT_TRUE(cover->currentt);
    EXPECT_EQ(s->selectionstapa.template_, s->LTapaTemplates.fromtheme.LDobles.first()->L.first());
    cover->ETitol()->setFocus();
    QTest::keyClicks(cover->ETitol(), QStringLiteral("Viaje"));
    WindowTestEnvironment::screenshot(main, QStringLiteral("4-cover"));
    WindowTestEnvironment::clickOver(main->BNext());

    // The designer builds the book from the summary's filling.
    ASSERT_EQ(main->currentform, designer) << env.log().right(800).toStdString();
    if (main->PMessage()->isVisible())
        WindowTestEnvironment::clickOver(main->Bok());
    ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    QCoreApplication::processEvents();
    TdtpDocument *doc = designer->doc.get();
    ASSERT_EQ(doc->PageCount(), plannedPages / 2 + 1);

    // Every page shown as the customer leafs through the book; every photo
    // box of an inner page holds a photo.
    WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BFirst")));
    for (int i = 0; i < doc->PageCount(); ++i) {
        ASSERT_EQ(doc->GetPageIndex(doc->currentpage()), i);
        QCoreApplication::processEvents();
        WindowTestEnvironment::screenshot(main, QStringLiteral("5-page%1").arg(i, 2, 10, QLatin1Char('0')));
        if (i > 0)
            for (TDtpShape *shape : doc->GetPage(i)->GetDtpShapes())
                if (shape->ClassName() == QLatin1String("TDtpImage")) {
                    auto *box = static_cast<TDtpImage *>(shape);
                    EXPECT_TRUE(box->isuserimage()) << "page " << i << " " << box->xmldata()->id.toStdString();
                    EXPECT_GT(box->bitmapwidth(), 0) << "page " << i;
                }
        if (i + 1 < doc->PageCount())
            WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BNext")));
    }

    // Saved with the save button under the cover's title.
    WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    EXPECT_EQ(saveDialog->EName()->text(), "Viaje");
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] {
        return designerWindows.message->L1()->text() == QLatin1String("Proyecto guardado correctamente");
    }));

    // The saved project: the cover without photos, then each page's photos
    // a run of the summary's list, the runs in order, each photo once.
    const QList<QStringList> pages = savedPagePhotos(s->currentproj->filename);
    ASSERT_EQ(pages.size(), doc->PageCount());
    const QString imageFolder = s->GetDirImas();
    QStringList placed;
    for (int i = 0; i < pages.size(); ++i) {
        QList<int> at;
        for (const QString &file : pages[i]) {
            const auto found = photoOfContent.find(contentKey(imageFolder + file));
            if (found == photoOfContent.end())
                continue; // the template's own pictures
            at << int(order.indexOf(found->second));
        }
        EXPECT_TRUE(i > 0 || at.isEmpty()) << "the cover holds no photo";
        std::sort(at.begin(), at.end());
        for (int k : at)
            placed << (k >= 0 ? order[k] : QStringLiteral("a photo left out"));
    }
    EXPECT_EQ(placed, order);
    EXPECT_FALSE(placed.contains(leftOut1));
    EXPECT_FALSE(placed.contains(leftOut2));
}

// A new customer's automatic road with a photo dropped on the cover's box
// in the cover step: the page strip's cover thumbnail and the first picture
// of the saved thumbnail pack show the photo, never the empty box.
// The centre of what an icon shows (its picture's inked pixels) in its
// window; no point when it shows nothing.
namespace {

std::optional<QPoint> inkedCentreInWindow(const ThumbImage *icon)
{
    const QImage &bm = icon->bitmap();
    if (bm.isNull() || icon->width() <= 0 || icon->height() <= 0)
        return std::nullopt;
    QRect inked;
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            if (qAlpha(bm.pixel(x, y)) > 128)
                inked |= QRect(x, y, 1, 1);
    if (inked.isEmpty())
        return std::nullopt;
    const QPointF c = QRectF(inked).center();
    const QPoint local(int(c.x() * icon->width() / bm.width()), int(c.y() * icon->height() / bm.height()));
    return icon->mapTo(icon->window(), local);
}

} // namespace

// The summary's thumbnail buttons as the customer meets them: each included
// photo's turn buttons and, where the product lets it be featured, its
// featured button show a picture, and a click at the middle of what a
// button shows does what it shows.
TEST(AutomaticRoad, TheSummarysThumbnailButtonsShowTheirPicturesAndDoWhatTheyShow)
{
    WizardEnvironment env;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = env.main;
    const RoadWindows road = openRoad(env);
    ASSERT_TRUE(s->prod && s->theme);
    s->prod->AutoAllowDestHorz = s->prod->AutoAllowDestVert = true;
    // The start screen hands the thumbnails their button pictures from the
    // program's RES folder, as at the program's start.
    setProgramWindow(QStringLiteral("Twndbasethumb"), new Twndbasethumb);
    TWNDMain startScreen;
    startScreen.LoadRes(main->resourceFolder());
    const QString folder = env.photos.path() + QStringLiteral("/Viaje/");
    writeRoadPhotos(folder);
    auto *images = qobject_cast<TWNDAuto3 *>(env.images);
    ASSERT_TRUE(env.show(images));
    images->w->ShowFolderTree(folder, QStringLiteral("Viaje"));
    ASSERT_TRUE(clickBrowserTool(images->w, QStringLiteral("BSelecAll")));
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAdd")));
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_TRUE(images->PAutoManual()->isVisible());
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAuto")));
    ASSERT_EQ(main->currentform, road.summary) << env.log().right(600).toStdString();
    TFrmAutomatic *panel = road.summary->frm;
    ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    QCoreApplication::processEvents();
    WindowTestEnvironment::screenshot(main, QStringLiteral("summary-buttons"));

    // Every included photo's shown buttons hold a picture.
    int checked = 0;
    for (const TDocImageInfo *e : panel->LImages) {
        TWindowLessImagethumb *t = panel->thumbOf(e->filename);
        if (!t)
            continue;
        for (ThumbImage *icon : {t->IRotateL, t->IRotateR}) {
            ASSERT_TRUE(icon && icon->isVisibleTo(t->getvisualcontrol())) << e->filename.toStdString();
            EXPECT_TRUE(inkedCentreInWindow(icon)) << e->filename.toStdString();
        }
        if (t->destacable())
            EXPECT_TRUE(inkedCentreInWindow(t->IDestaca)) << e->filename.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // On the first photo: a click at the middle of each picture.
    const TDocImageInfo *first = panel->LImages.first();
    const QString path = first->filename;
    TWindowLessImagethumb *t = panel->thumbOf(path);
    ASSERT_TRUE(t && t->getvisualcontrol()->isVisible());
    QWindow *window = main->window()->windowHandle();
    const auto clickIcon = [&](ThumbImage *icon) {
        const std::optional<QPoint> at = inkedCentreInWindow(icon);
        ASSERT_TRUE(at);
        QTest::mouseClick(window, Qt::LeftButton, {}, *at);
        QCoreApplication::processEvents();
    };
    const int angle = first->angle;
    clickIcon(t->IRotateR);
    EXPECT_EQ(panel->FindIma(path)->angle, (angle + 90) % 360);
    clickIcon(t->IRotateL);
    EXPECT_EQ(panel->FindIma(path)->angle, angle);
    EXPECT_TRUE(panel->FindIma(path)) << "a turn leaves the photo in";
    ASSERT_TRUE(t->destacable());
    const bool featured = first->destaca;
    const QImage before = t->IDestaca->bitmap();
    clickIcon(t->IDestaca);
    EXPECT_EQ(panel->FindIma(path)->destaca, !featured);
    EXPECT_NE(t->IDestaca->bitmap(), before) << "the featured picture shows";
    WindowTestEnvironment::screenshot(main, QStringLiteral("summary-featured"));
    clickIcon(t->IDestaca);
    EXPECT_EQ(panel->FindIma(path)->destaca, featured);
}

namespace {

// The customer's road to the designer with a photo on the cover: a folder of
// sixty photos (foto00.jpg of the colour flat alone) chosen, the automatic
// mode, the summary with two photos left out, foto00.jpg dragged from the
// cover step's strip onto the cover's photo box, the title "Viaje" and Next
// into the designer once its pictures are in. Answers the photo's file
// (empty after a failure) and, in at, where the box's middle falls in a
// picture of the whole cover.
QString coverPhotoRoad(WizardEnvironment &env, const RoadWindows &road, QColor flat, QPointF &at)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = env.main;
    const QString folder = env.photos.path() + QStringLiteral("/Viaje/");
    EXPECT_EQ(writeRoadPhotos(folder, flat).size(), 60u);
    const QString coverPhoto = folder + QStringLiteral("foto00.jpg");

    // The image selection, the automatic mode, the summary with two photos
    // left out.
    auto *images = qobject_cast<TWNDAuto3 *>(env.images);
    if (!env.show(images)) {
        ADD_FAILURE() << "the image selection step";
        return QString();
    }
    images->w->ShowFolderTree(folder, QStringLiteral("Viaje"));
    EXPECT_TRUE(clickBrowserTool(images->w, QStringLiteral("BSelecAll")));
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAdd")));
    WindowTestEnvironment::clickOver(main->BNext());
    EXPECT_TRUE(images->PAutoManual()->isVisible());
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAuto")));
    if (main->currentform != road.summary) {
        ADD_FAILURE() << "the summary: " << env.log().right(600).toStdString();
        return QString();
    }
    TFrmAutomatic *panel = road.summary->frm;
    EXPECT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    const QString leftOut1 = panel->LImages[3]->filename, leftOut2 = panel->LImages[10]->filename;
    for (const QString &path : {leftOut1, leftOut2})
        WindowTestEnvironment::clickOver(panel->thumbOf(path)->getdraggablecontrol());
    EXPECT_EQ(road.summary->option, 3);
    WindowTestEnvironment::clickOver(main->BNext());

    // The cover step: the flat photo dragged from the strip onto the
    // cover's photo box.
    TWNDAuto *cover = road.cover;
    if (main->currentform != cover) {
        ADD_FAILURE() << "the cover step";
        return QString();
    }
    TDtpImage *box = nullptr;
    for (TDtpShape *sh : cover->doc->GetPage(0)->GetDtpShapes())
        if (sh->ClassName() == QLatin1String("TDtpImage"))
            box = static_cast<TDtpImage *>(sh);
    TWindowLessImagethumb *thumb = nullptr;
    for (TWindowLessImagethumb *t : cover->strip()->thumbs())
        if (t->ffilename == coverPhoto)
            thumb = t;
    if (!box || !thumb) {
        ADD_FAILURE() << "the cover's photo box and the photo in the strip";
        return QString();
    }
    QGraphicsScene *scene = cover->LDoc()->scene();
    const QPointF centre = box->control()->mapToScene(box->control()->boundingRect().center());
    bool dragged = false, taken = false;
    setThumbDragHook([&](TWindowLessbasethumb *source, const QImage &) {
        dragged = true;
        TDragSourceMime data(source);
        taken = designertest::dropOnPageScene(scene, &data, centre);
    });
    QTest::mousePress(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(thumb->getdraggablecontrol(), Qt::LeftButton, {}, QPoint(10, 10));
    const bool dragStarted = waitFor([&] { return dragged; });
    setThumbDragHook(nullptr);
    if (!dragStarted || !taken || box->filename().isEmpty()) {
        ADD_FAILURE() << "the photo dropped on the cover";
        return QString();
    }
    const QRectF pageRect = cover->doc->GetPage(0)->GetLayout()->sceneBoundingRect();
    at = QPointF((centre.x() - pageRect.left()) / pageRect.width(), (centre.y() - pageRect.top()) / pageRect.height());
    cover->ETitol()->setFocus();
    QTest::keyClicks(cover->ETitol(), QStringLiteral("Viaje"));
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover-photo-dropped"));
    WindowTestEnvironment::clickOver(main->BNext());

    // The designer built the book.
    if (main->currentform != road.designer) {
        ADD_FAILURE() << "the designer: " << env.log().right(800).toStdString();
        return QString();
    }
    if (main->PMessage()->isVisible())
        WindowTestEnvironment::clickOver(main->Bok());
    EXPECT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    return coverPhoto;
}

} // namespace

TEST(AutomaticRoad, APhotoDroppedOnTheCoverShowsInThePageStripAndTheSavedThumbnails)
{
    WizardEnvironment env;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = env.main;
    const RoadWindows road = openRoad(env);
    const designertest::DesignerWindows &designerWindows = road.designerWindows;
    TWNDMaquetador *designer = road.designer;
    ASSERT_TRUE(s->prod && s->theme);
    FixedDraws random;
    // The photo for the cover is one flat colour that nothing else shows.
    const QColor flat(40, 90, 210);
    QPointF at;
    ASSERT_FALSE(coverPhotoRoad(env, road, flat, at).isEmpty());

    // The cover's photo box holds the photo.
    TdtpDocument *doc = designer->doc.get();
    TDtpPage *coverPage = doc->GetPage(0);
    TDtpImage *placed = nullptr;
    for (TDtpShape *sh : coverPage->GetDtpShapes())
        if (sh->ClassName() == QLatin1String("TDtpImage"))
            placed = static_cast<TDtpImage *>(sh);
    ASSERT_TRUE(placed && placed->isuserimage());
    const auto showsPhoto = [&](const QImage &picture) {
        if (picture.isNull())
            return false;
        const QColor c = picture.pixelColor(int(at.x() * picture.width()), int(at.y() * picture.height()));
        return std::abs(c.red() - flat.red()) < 30 && std::abs(c.green() - flat.green()) < 30 &&
               std::abs(c.blue() - flat.blue()) < 30;
    };
    // The strip, opened with its button, shows the photo on the cover.
    WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BShowPages")));
    TWindowLessPagethumb *coverThumb = TFrmPageShow::thumbOf(coverPage);
    ASSERT_TRUE(coverThumb);
    ASSERT_TRUE(waitFor([&] { return coverThumb->getvisualcontrol()->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return showsPhoto(coverThumb->bitmap()); }))
        << "the strip's cover thumbnail";
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover-photo-strip"));

    // Saved from the save button: the pack's first picture shows it too.
    WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    saveDialog->EName()->setFocus();
    QTest::keyClicks(saveDialog->EName(), QStringLiteral("Portada"));
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] {
        return designerWindows.message->L1()->text() == QLatin1String("Proyecto guardado correctamente");
    }));
    QList<QImage> pack;
    readThumbRecords(testsupport::readFile(s->GetDirImas() + QStringLiteral("thumbs.zip")),
                     [&](int, const QByteArray &jpeg) { pack << QImage::fromData(jpeg, "JPG"); });
    ASSERT_EQ(pack.size(), doc->PageCount());
    EXPECT_TRUE(showsPhoto(pack.first()));
}

namespace {

// The use count that "Mis fotos" shows on a photo, the panel opened with its
// button when it is not shown: the text of the photo's badge, empty when no
// badge is shown.
std::string shownUseCount(TWNDMaquetador *designer, const QString &photo)
{
    TFrmImasShow *gallery = designer->frmimasshow;
    if (!gallery) {
        ADD_FAILURE() << "no \"Mis fotos\"";
        return std::string();
    }
    QWidget *panel = gallery->lay ? gallery->lay : gallery;
    if (!panel->isVisible())
        WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BShowImas")));
    if (!waitFor([panel] { return panel->isVisible(); })) {
        ADD_FAILURE() << "\"Mis fotos\" is not shown";
        return std::string();
    }
    TWindowLessImagethumb *thumb = gallery->FindButton(photo);
    if (!thumb || !waitFor([thumb] { return thumb->getvisualcontrol() && thumb->getvisualcontrol()->isVisible(); })) {
        ADD_FAILURE() << "\"Mis fotos\" does not show " << photo.toStdString();
        return std::string();
    }
    if (!thumb->IWebAvailable || !waitFor([thumb] { return thumb->IWebAvailable->isVisible(); }))
        return std::string();
    return thumb->Lused->isVisible() ? thumb->Lused->text().toStdString() : std::string();
}

// How many photo boxes of the open book hold the photo: boxes whose file in
// the project's folder has the photo's bytes.
int boxesHolding(const TdtpDocument *doc, const QString &photo)
{
    const QByteArray bytes = testsupport::readFile(photo);
    const QString folder = TSession::instance()->GetDirImas();
    int n = 0;
    for (int i = 0; i < doc->PageCount(); ++i)
        for (TDtpShape *sh : doc->GetPage(i)->GetDtpShapes())
            if (auto *box = dynamic_cast<TDtpImage *>(sh);
                box && !box->filename().isEmpty() && testsupport::readFile(folder + box->filename()) == bytes)
                ++n;
    return n;
}

} // namespace

// A photo dragged onto the cover in the wizard's own cover step, which the
// automatic filling also placed inside the book: "Mis fotos" counts both
// uses in the designer, and still both once the saved project is opened
// again from "Mis proyectos" after "Volver al inicio", and once it comes
// back from an archive exported, deleted and imported.
TEST(AutomaticRoad, ACoverStepPhotosUseCountInMisFotosStaysOverReopeningAndAnArchive)
{
    WizardEnvironment env;
    Twndscreencontroller *main = env.main;
    const RoadWindows road = openRoad(env);
    TWNDMaquetador *designer = road.designer;
    ASSERT_TRUE(env.session()->prod && env.session()->theme);
    auto *browser = new TWNDOpenProj;
    setProgramWindow(QStringLiteral("TWNDOpenProj"), browser);
    browser->LoadRes(main->resourceFolder());
    env.server().setFile(QStringLiteral("IsUserDocOwner.txt"), "-1");
    env.server().setFile(QStringLiteral("ExistsTmpProject.txt"), "FALSE");
    // The store's font of the cover's title, which this computer has.
    auto *font = new TWebFont;
    font->name = QStringLiteral("Liberation Sans");
    font->system = true;
    env.session()->LFontsPredef = QList<TWebFont *>{font};
    FixedDraws random;
    QPointF at;
    const QString photo = coverPhotoRoad(env, road, QColor(40, 90, 210), at);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_EQ(boxesHolding(designer->doc.get(), photo), 2) << "on the cover and on a page inside";
    EXPECT_EQ(shownUseCount(designer, photo), "2");
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover-step-photo-used"));

    // Saved with the save button.
    WindowTestEnvironment::clickOver(designer->button(QStringLiteral("BSave")));
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] {
        return road.designerWindows.message->L1()->isVisible() &&
               road.designerWindows.message->L1()->text() == QLatin1String("Proyecto guardado correctamente");
    }));
    WindowTestEnvironment::clickOver(road.designerWindows.message->Bok());

    // "Volver al inicio" (a new session starts), "Mis proyectos", the
    // project chosen and "Ir al maquetador".
    auto *exitDialog = programWindowAs<TWNDIniciOrExit>(QStringLiteral("TWNDIniciOrExit"));
    ASSERT_TRUE(exitDialog);
    const auto backToTheList = [&] {
        WindowTestEnvironment::clickOver(main->BPrior());
        WindowTestEnvironment::clickOver(exitDialog->BInici());
        ASSERT_TRUE(designertest::sessionEndRan(designer));
        ASSERT_EQ(main->currentform, env.start);
        ChangeStep(main->currentform, browser);
        QCoreApplication::processEvents();
        ASSERT_EQ(main->currentform, browser);
        ASSERT_EQ(browser->Lprojs.size(), 1);
        if (browser->Lprojs[0]->Enabled())
            WindowTestEnvironment::clickOver(browser->Lprojs[0]);
    };
    const auto openTheProject = [&] {
        ASSERT_TRUE(browser->BOpen()->Enabled()) << env.log().right(600).toStdString();
        WindowTestEnvironment::clickOver(browser->BOpen());
        ASSERT_TRUE(waitFor([&] { return main->currentform == designer; })) << env.log().right(600).toStdString();
        if (main->PMessage()->isVisible())
            WindowTestEnvironment::clickOver(main->Bok());
        ASSERT_TRUE(waitFor([] { return TSession::instance()->LoadImageCount() == 0; }));
        ASSERT_EQ(boxesHolding(designer->doc.get(), photo), 2);
    };
    ASSERT_NO_FATAL_FAILURE(backToTheList());
    ASSERT_NO_FATAL_FAILURE(openTheProject());
    EXPECT_EQ(shownUseCount(designer, photo), "2") << "opened again from \"Mis proyectos\"";
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover-step-photo-used-reopened"));

    // Exported to an archive, deleted, imported back and opened.
    ASSERT_NO_FATAL_FAILURE(backToTheList());
    const QString archive = env.photos.path() + QStringLiteral("/Viaje.bvz");
    FileDialogHookGuard dialogs([&](QWidget *, const FileDialogRequest &) { return archive; });
    WindowTestEnvironment::clickOver(browser->Bexport());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(archive); })) << env.log().right(600).toStdString();
    WindowTestEnvironment::clickOver(browser->BDelete());
    auto *confirm = browser->scaleRoot()->findChild<QWidget *>(QStringLiteral("Bok"));
    ASSERT_TRUE(confirm && confirm->isVisible());
    WindowTestEnvironment::clickOver(confirm);
    ASSERT_TRUE(waitFor([&] { return browser->Lprojs.isEmpty(); }));
    WindowTestEnvironment::clickOver(browser->Bimport());
    ASSERT_TRUE(waitFor([&] { return browser->Lprojs.size() == 1; })) << env.log().right(600).toStdString();
    if (browser->Lprojs[0]->Enabled())
        WindowTestEnvironment::clickOver(browser->Lprojs[0]);
    ASSERT_NO_FATAL_FAILURE(openTheProject());
    EXPECT_EQ(shownUseCount(designer, photo), "2") << "imported from an archive";
    WindowTestEnvironment::screenshot(main, QStringLiteral("cover-step-photo-used-imported"));
}

// The photo records of a project have one owner, the session: trying the
// automatic mode, going back and choosing the manual one, then opening a
// saved project with turned photos, starting a manual project and opening
// the project again, and closing the program, frees each record once.
TEST(AutomaticRoad, TryingBothModesAndReopeningAProjectWithTurnedPhotosFreesEachPhotoRecordOnce)
{
    WizardEnvironment env;
    TSession *s = TSession::instance();
    Twndscreencontroller *main = env.main;
    const RoadWindows road = openRoad(env);
    const designertest::DesignerWindows &designerWindows = road.designerWindows;
    TWNDMaquetador *designer = road.designer;
    TWNDAutomatic *summary = road.summary;
    TWNDAuto *cover = road.cover;
    ASSERT_TRUE(s->prod && s->theme);
    FixedDraws random(777);
    // Thirty photos, every third one turned by the camera.
    const QString folder = env.photos.path() + QStringLiteral("/Turned/");
    QDir().mkpath(folder);
    for (int i = 0; i < 30; ++i) {
        const RoadPhoto kind = i % 3 == 0 ? RoadPhoto{240, 320, 6, true} : RoadPhoto{320, 240, 0, true};
        const QString path = folder + QStringLiteral("foto%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(roadPhotoBytes(i, kind));
        f.close();
        stampRoadExif(path, kind.orientation, QDateTime(QDate(2021, 6, 1), QTime(10, i)));
    }
    auto *images = qobject_cast<TWNDAuto3 *>(env.images);
    ASSERT_TRUE(env.show(images));
    images->w->ShowFolderTree(folder, QStringLiteral("Turned"));
    ASSERT_TRUE(clickBrowserTool(images->w, QStringLiteral("BSelecAll")));
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAdd")));
    ASSERT_EQ(images->LDirsSelected.size(), 1);
    // The manual mode from the image selection step on to the designer.
    const auto manualProject = [&] {
        ASSERT_TRUE(env.show(images));
        WindowTestEnvironment::clickOver(main->BNext());
        ASSERT_TRUE(images->PAutoManual()->isVisible());
        WindowTestEnvironment::clickOver(images->button(QStringLiteral("BManual")));
        if (main->currentform == cover)
            WindowTestEnvironment::clickOver(main->BNext());
        ASSERT_EQ(main->currentform, designer) << env.log().right(800).toStdString();
        if (main->PMessage()->isVisible())
            WindowTestEnvironment::clickOver(main->Bok());
        ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
        QCoreApplication::processEvents();
        // The note about the template pictures this store does not serve.
        if (designerWindows.message->Bok()->isVisible())
            WindowTestEnvironment::clickOver(designerWindows.message->Bok());
    };
    // A project file opened in the designer, as "Mis proyectos" opens it.
    const auto openProject = [&](const QString &file) {
        ASSERT_TRUE(env.show(images));
        s->currentproj->filename = file;
        ASSERT_TRUE(env.show(designer)) << env.log().right(800).toStdString();
        ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
        QCoreApplication::processEvents();
    };

    // "Automático", back, "Manual".
    WindowTestEnvironment::clickOver(main->BNext());
    ASSERT_TRUE(images->PAutoManual()->isVisible());
    WindowTestEnvironment::clickOver(images->button(QStringLiteral("BAuto")));
    ASSERT_EQ(main->currentform, summary) << env.log().right(600).toStdString();
    ASSERT_TRUE(waitFor([s] { return s->LoadImageCount() == 0; }));
    ASSERT_FALSE(s->LAutoPagesInfo.Lused.isEmpty()) << "the filling's records";
    WindowTestEnvironment::clickOver(main->BPrior());
    ASSERT_EQ(main->currentform, images);
    manualProject();
    ASSERT_EQ(s->LAutoPagesInfo.Lused.size(), 10) << "the turned photos";

    // The project saved with its turned photos, from the save button shown.
    TBitmapSpeedButton *save = designer->button(QStringLiteral("BSave"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(waitFor([save] { return save->isVisible(); }));
    WindowTestEnvironment::clickOver(save);
    auto *saveDialog = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
    ASSERT_TRUE(saveDialog);
    saveDialog->EName()->setFocus();
    saveDialog->EName()->selectAll();
    QTest::keyClicks(saveDialog->EName(), QStringLiteral("Girados"));
    WindowTestEnvironment::clickOver(saveDialog->Bok());
    ASSERT_TRUE(waitFor([&] {
        return designerWindows.message->L1()->text() == QLatin1String("Proyecto guardado correctamente");
    }));
    const QString saved = s->currentproj->filename;
    ASSERT_TRUE(testsupport::readFile(saved).contains("imageinfo_item"));

    // The saved project opened, a manual project started, the saved one
    // opened again: the loaded records stay the session's.
    openProject(saved);
    ASSERT_EQ(s->LAutoPagesInfo.Lused.size(), 10) << "the project's records";
    manualProject();
    openProject(saved);
    ASSERT_EQ(s->LAutoPagesInfo.Lused.size(), 10);
    QStringList turned;
    for (const TDocImageInfo *i : s->LAutoPagesInfo.Lused) {
        EXPECT_EQ(i->angle, 90) << i->filename.toStdString();
        turned << QFileInfo(i->filename).fileName();
    }
    EXPECT_EQ(turned.first(), "foto00.jpg");
    // Closing the program frees the session and the records with it.
    env.show(images);
}
