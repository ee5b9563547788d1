// The resource scan of a saved project: which user files are missing from
// the image folder, where the scan stops, the fill measure of the photo
// frames and the list of every resource the project uses.
#include "documentresources.h"
#include "modeltest.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasecalendar.h"
#include "ubaseimage.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <tuple>

namespace {

// Everything one scan gives back.
struct Scan
{
    Scan() = default;
    Scan(const Scan &) = delete;
    ~Scan() { qDeleteAll(res); }

    bool ok = false;
    QString missing = "old";
    int fill = -1;
    QStringList templates;
    QStringList acabados;
    QList<TResInfo *> res;
    QString projectname, userid, prodid, themeid, entornoid, origprojid, version;
    TDateTime date = 0;
    bool fromautomatic = false;
    int fisicalpages = 0;
};

std::unique_ptr<Scan> scan(const QString &file, const QString &folder, bool withList)
{
    auto s = std::make_unique<Scan>();
    s->ok = ListDocumentResources(file, &s->templates, folder, 0, s->projectname, s->date, s->userid, s->prodid,
                                  s->themeid, s->entornoid, s->origprojid, s->fromautomatic, s->version,
                                  s->fisicalpages, withList ? &s->res : nullptr, &s->acabados, s->missing, s->fill);
    return s;
}

// A resource as a comparable row.
using Row = std::tuple<QString, int, QString, QString, QString, QString, bool>;

QList<Row> rows(const QList<TResInfo *> &res)
{
    QList<Row> out;
    for (const TResInfo *r : res)
        out.append({r->senderid, r->origin, r->colec, r->name, r->filename, r->dtpclass, r->needupload});
    return out;
}

void touch(const QString &folder, const QStringList &names)
{
    for (const QString &n : names)
        testsupport::writeFile(folder + "/" + n, "x");
}

TBasePage *addTemplatePage(TBasedocument &doc, const QString &templateid)
{
    auto *p = new TBasePage;
    p->basetemplateid = templateid;
    doc.LPagesInfo.append(p);
    return p;
}

template<class T = TbaseImage>
T *addPicture(TBasePage *p, const QString &id, const QString &file, TResOrigin origin = ro_user)
{
    auto *i = new T;
    i->id = id;
    i->ffilename = file;
    i->FImaInfo->origin = origin;
    i->FImaInfo->name = file;
    p->LShapes.append(i);
    return i;
}

template<class T>
T *addEffect(TBaseshape *s, const QString &file, TResOrigin origin)
{
    auto *e = new T;
    e->ffilename = file;
    e->FImaInfo->origin = origin;
    e->FImaInfo->colec = "COL";
    e->FImaInfo->name = file;
    s->LEffects.append(e);
    return e;
}

class ResourceScan : public ::testing::Test
{
protected:
    QString save(const TBasedocument &doc)
    {
        const QString file = dir.filePath("project.xml");
        Header h;
        saveFile(doc, file, h);
        return file;
    }

    QTemporaryDir dir;
    const QString folder = dir.filePath("images/");
};

} // namespace

TEST_F(ResourceScan, GoldenProjectListsEveryResourceInPageOrder)
{
    touch(folder, {"IMG_0001.png"}); // stored as .jpg: another extension counts
    const auto s = scan(testsupport::dataPath("model/project.xml"), folder, true);
    EXPECT_TRUE(s->ok);
    EXPECT_EQ(s->missing, "");
    EXPECT_EQ(s->fill, 100);
    EXPECT_EQ(s->templates, QStringList({"TPL-COVER", "TPL-CAL", "TPL-PHOTO"}));
    EXPECT_EQ(s->acabados, QStringList({"ACB-MATE", "ACB-TAPADURA"}));
    EXPECT_EQ(s->projectname, "Navidad en casa");
    EXPECT_EQ(s->userid, "U1001");
    EXPECT_EQ(s->origprojid, "ORIG55");
    EXPECT_TRUE(s->fromautomatic);
    EXPECT_EQ(s->fisicalpages, 4);

    const QString spine = "TBasellom", vector = "TBaseVector", cal = "TbaseCalendar";
    const QList<Row> expected = {
        // cover: the title, then the fixed objects (backgrounds without a picture list nothing)
        {"", ro_template, "COL-FONTS", "Lato", "0@-1", "TbaseMemo", false},
        {"", ro_template, "", "Lato", "-1@0", spine, false},
        {"", ro_template, "", "", "", vector, false},
        // calendar: main, text, holiday, day-name and header fonts, then the event icon
        {"", ro_template, "", "Lato", "-1@0", cal, false},
        {"", ro_template, "", "Verdana", "0@0", cal, false},
        {"", ro_template, "", "Georgia", "0@-1", cal, false},
        {"", ro_template, "", "Lato", "0@0", cal, false},
        {"", ro_template, "", "Lato", "0@0", cal, false},
        {"CAL1", ro_user, "ICONOS", "", "estrella.png", "TEventIco", false},
        {"", ro_template, "", "", "0@0", spine, false},
        {"", ro_template, "", "", "", vector, false},
        // the photo page
        {"PHOTO1", ro_user, "", "IMG_0001.jpg", "IMG_0001.jpg", "TbaseImage", false},
        {"", ro_template, "", "", "0@0", spine, false},
        {"", ro_template, "", "", "", vector, false},
    };
    EXPECT_EQ(rows(s->res), expected);

    // The file named in other letter case is the same photo.
    QDir(folder).removeRecursively();
    touch(folder, {"img_0001.JPG"});
    EXPECT_TRUE(scan(testsupport::dataPath("model/project.xml"), folder, false)->ok);

    // The photo gone: it is missing, and would have to be uploaded.
    QDir(folder).removeRecursively();
    const auto gone = scan(testsupport::dataPath("model/project.xml"), folder, true);
    EXPECT_FALSE(gone->ok);
    EXPECT_EQ(gone->missing, "IMG_0001.jpg");
    EXPECT_TRUE(std::get<6>(rows(gone->res).at(11)));
}

TEST_F(ResourceScan, WithoutAListTheScanStopsAfterThePageOfTheFirstMissingPhoto)
{
    TBasedocument doc;
    TBasePage *p0 = addTemplatePage(doc, "T0");
    addPicture(p0, "A", "a.jpg");
    TBasePage *p1 = addTemplatePage(doc, "T1");
    addPicture(p1, "E1", "");
    addPicture(p1, "M2", "m2.jpg");
    addPicture(p1, "E1b", ""); // after the missing photo: not examined
    for (int i = 2; i < 5; ++i)
        addPicture(addTemplatePage(doc, QStringLiteral("T%1").arg(i)), "E", "");
    addPicture(doc.LPagesInfo[4], "M5", "m5.jpg");
    touch(folder, {"a.png"});
    const QString file = save(doc);

    const auto quick = scan(file, folder, false);
    EXPECT_FALSE(quick->ok);
    EXPECT_EQ(quick->missing, "m2.jpg");
    EXPECT_EQ(quick->fill, 1); // empty frames met before stopping
    EXPECT_EQ(quick->templates, QStringList({"T0", "T1"}));

    // With a list every page is scanned; the last missing file is reported.
    const auto full = scan(file, folder, true);
    EXPECT_FALSE(full->ok);
    EXPECT_EQ(full->missing, "m5.jpg");
    EXPECT_EQ(full->templates.size(), 5);
    // 8 frames, 5 empty: 62.5 % rounds to the even 62.
    EXPECT_EQ(full->fill, 38);
    QStringList needUpload;
    for (const TResInfo *r : full->res)
        if (r->needupload)
            needUpload.append(r->filename);
    EXPECT_EQ(needUpload, QStringList({"m2.jpg", "m5.jpg"}));
}

TEST_F(ResourceScan, MasksColourFramesAndCataloguePictures)
{
    TBasedocument doc;
    TBasePage *p = addTemplatePage(doc, "T");
    TbaseImage *masked = addPicture(p, "P1", "p1.jpg");
    addEffect<TBaseMaskEffect>(masked, "mask.png", ro_user);    // missing, but the page goes on
    addEffect<TBaseFrameEffect>(masked, "marco.png", ro_colec); // the catalogue's: never tested
    addPicture(p, "COLOR", "", ro_color);                       // a frame, never empty
    addPicture(p, "E", "");                                     // empty
    addPicture<Tbaseclipart>(p, "CLIP", "clip.png", ro_colec);  // not a frame
    p->FBackGroundXmlDataL->id = "BG";                          // the catalogue's background
    p->FBackGroundXmlDataL->ffilename = "fondo.jpg";
    p->FBackGroundXmlDataL->FImaInfo->origin = ro_colec;
    p->FBackGroundXmlDataL->FImaInfo->name = "fondo";
    touch(folder, {"p1.jpeg"});
    const QString file = save(doc);

    const auto quick = scan(file, folder, false);
    EXPECT_FALSE(quick->ok);
    EXPECT_EQ(quick->missing, "mask.png");
    EXPECT_EQ(quick->fill, 1);

    const auto full = scan(file, folder, true);
    EXPECT_EQ(full->fill, 67); // 3 frames, 1 empty
    const QList<Row> pictures = rows(full->res).mid(0, 5);
    const QList<Row> expected = {
        {"P1", ro_user, "", "p1.jpg", "p1.jpg", "TbaseImage", false},
        {"", ro_user, "COL", "mask.png", "mask.png", "TBaseMaskEffect", true},
        {"", ro_colec, "COL", "marco.png", "marco.png", "TBaseFrameEffect", false},
        {"CLIP", ro_colec, "", "clip.png", "clip.png", "Tbaseclipart", false},
        {"BG", ro_colec, "", "fondo", "fondo.jpg", "TBaseBackground", false},
    };
    EXPECT_EQ(pictures, expected);

    // A missing photo after the mask on the same page is the one reported.
    addPicture(p, "P2", "p2.jpg");
    const auto both = scan(save(doc), folder, false);
    EXPECT_EQ(both->missing, "p2.jpg");
}

TEST_F(ResourceScan, CalendarDayPhotos)
{
    TBasedocument doc;
    TBasePage *p = addTemplatePage(doc, "T");
    auto *c = new TbaseCalendar;
    c->id = "CAL";
    p->LShapes.append(c);
    c->addevent(3, "", "", "", "", "", "d3.jpg", false, false);
    c->addevent(9, "", "", "", "", "", "d9.jpg", false, false);
    addPicture(p, "E", ""); // after the calendar
    const QString file = save(doc);

    // Without a list the first missing day photo ends the page.
    const auto quick = scan(file, folder, false);
    EXPECT_FALSE(quick->ok);
    EXPECT_EQ(quick->missing, "d3.jpg");
    EXPECT_EQ(quick->fill, 0);

    const auto full = scan(file, folder, true);
    EXPECT_EQ(full->missing, "d9.jpg");
    QList<Row> days;
    for (const Row &r : rows(full->res))
        if (std::get<5>(r) == "TEventCal")
            days.append(r);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0], Row(c->findevent(3)->id, ro_user, "", "", "d3.jpg", "TEventCal", true));

    // Present under another extension: nothing missing.
    touch(folder, {"d3.png", "d9.JPG"});
    EXPECT_TRUE(scan(file, folder, false)->ok);
}

TEST(ResourceFiles, FileExistsAnyExt)
{
    QTemporaryDir dir;
    const QString f = dir.path() + "/";
    touch(dir.path(), {"a.png", "b", "c.d.jpg", "[w].jpg", "x*.jpg"});
    QDir(dir.path()).mkdir("sub.dir");
    const struct
    {
        const char *name;
        bool exists;
    } cases[] = {
        {"a.jpg", true},   {"a", true},      {"A.jpg", true},   {"ab.jpg", false}, {"b.jpg", true},
        {"c.d.png", true}, {"c.tif", true},  {"C.D.PNG", true}, {"sub.png", true}, {"[w].png", true},
        {"[W].png", true}, {"w.png", false}, {"x*.png", true},  {"xy.png", false}, {"none.jpg", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileExistsAnyExt(f + c.name), c.exists) << c.name;
}
