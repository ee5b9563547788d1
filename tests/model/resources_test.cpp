// The resource scan of a saved project: which user files are missing from
// the image folder, where the scan stops, the fill measure of the photo
// frames and the list of every resource the project uses.
#include "documentresources.h"
#include "modeltest.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasecalendar.h"
#include "ubaseimage.h"
#include "ubasememo.h"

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

// --- the project list's scan ------------------------------------------------

namespace {

// The user files ListDocumentResources looks for in the image folder, from
// its resource list: the user's pictures, masks and frames and the day
// photos; neither the calendar's icons nor the vector layer's own entry,
// which are listed but never looked for.
QStringList lookedFor(const QList<TResInfo *> &res)
{
    QStringList out;
    for (const TResInfo *r : res)
        if (r->origin == ro_user && r->dtpclass != "TEventIco" &&
            !(r->senderid.isEmpty() && r->dtpclass.startsWith("TBaseVector")))
            out.append(r->filename);
    out.sort();
    return out;
}

QStringList listScanNames(const QString &file)
{
    TProjectListInfo info;
    ScanProjectForList(file, info);
    info.userfiles.sort();
    return info.userfiles;
}

// A book with every object that can take a file from the user's disk, some
// of them with the catalogue's files.
void addEveryKind(TBasedocument &doc)
{
    TBasePage *p = addTemplatePage(doc, "T");
    TbaseImage *photo = addPicture(p, "P1", "my photo 1.jpg");
    addEffect<TBaseMaskEffect>(photo, "own mask.png", ro_user);
    addEffect<TBaseFrameEffect>(photo, "marco.png", ro_colec);
    addEffect<TBaseFrameEffect>(photo, "own frame.png", ro_user);
    addPicture(p, "COLOR", "colour.jpg", ro_color);
    addPicture(p, "E", "");
    addPicture<Tbaseclipart>(p, "CLIP", "clip.png", ro_colec);
    addPicture<Tbaseclipart>(p, "UCLIP", "user clip.png", ro_user);
    p->FBackGroundXmlDataL->ffilename = "fondo propio.jpg";
    p->FBackGroundXmlDataL->FImaInfo->origin = ro_user;
    p->FBackGroundXmlDataR->ffilename = "fondo.jpg";
    p->FBackGroundXmlDataR->FImaInfo->origin = ro_colec;
    addEffect<TBaseMaskEffect>(p->FLlomXmlData.get(), "spine mask.png", ro_user);
    p->FBackGroundXmlDataVector->ffilename = "vector.png";
    p->FBackGroundXmlDataVector->FImaInfo->origin = ro_user;
    p->FBackGroundXmlDataVectorColorSep->ffilename = "sep.png"; // never scanned
    p->FBackGroundXmlDataVectorColorSep->FImaInfo->origin = ro_user;

    TBasePage *q = addTemplatePage(doc, "T2");
    auto *c = new TbaseCalendar;
    c->id = "CAL";
    q->LShapes.append(c);
    c->addevent(3, "", "", "", "", "icon.png", "day 3.jpg", false, false);
    c->addevent(9, "Cumple", "", "", "", "", "d9%.jpg", false, false);
    c->addevent(12, "Nada", "", "", "", "", "", false, false);
    addEffect<TBaseMaskEffect>(c, "calendar mask.png", ro_user);
    auto *memo = new TbaseMemo;
    memo->id = "M";
    q->LShapes.append(memo);
    addEffect<TBaseFrameEffect>(memo, "text frame.png", ro_user);
    addPicture(q, "P2", "ñandú 2.JPG");
}

} // namespace

TEST_F(ResourceScan, TheListScanLooksForTheSameUserFilesAsTheFullScan)
{
    TBasedocument every;
    addEveryKind(every);
    const QString everyFile = save(every);
    const QByteArray saved = testsupport::readFile(everyFile);

    // Stored forms the writer no longer makes, each read as the page reader
    // reads it.
    auto edited = [&](const QString &name, QList<std::pair<QByteArray, QByteArray>> edits) {
        QByteArray bytes = saved;
        for (const auto &[from, to] : edits) {
            EXPECT_TRUE(bytes.contains(from)) << qPrintable(name) << ": " << from.constData();
            bytes.replace(from, to);
        }
        const QString file = dir.filePath(name + ".xml");
        testsupport::writeFile(file, bytes);
        return file;
    };
    const QString golden = testsupport::dataPath("model/project.xml");
    const struct
    {
        QString name;
        QString file;
    } cases[] = {
        {"golden", golden},
        {"every kind", everyFile},
        // A class name in other letters is a page's own object, never a fixed one.
        {"vector in lower case",
         edited("lower", {{"clase=\"TBaseVector\"", "clase=\"tbasevector\""},
                          {"<TBaseVector ", "<tbasevector "},
                          {"</TBaseVector>", "</tbasevector>"}})},
        // Names stored percent-encoded twice, and a day met twice: the later
        // event replaces the earlier one.
        {"encoded names and a repeated day",
         edited("encoded", {{"fitxer=\"my photo 1.jpg\"", "fitxer=\"my%2520photo%25201.jpg\" urlencoded=\"-1\""},
                            {"day=\"9\"", "day=\"3\""}})},
        // A second background element ends up on the right half.
        {"fixed objects read again",
         edited("again", {{"<elem clase=\"TBaseVectorColorSep\"",
                           "<elem clase=\"TBaseVector\" id=\"V2\"><TBaseVector fitxer=\"second vector.png\"/></elem>"
                           "<elem clase=\"TBaseVectorColorSep\""}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto full = scan(c.file, folder, true);
        const QStringList names = listScanNames(c.file);
        EXPECT_EQ(names, lookedFor(full->res));
        // The same verdict on an empty folder, then with every file there.
        EXPECT_EQ(UserFilesPresent(names, folder), full->ok);
        QDir(folder).removeRecursively();
        touch(folder, names);
        EXPECT_TRUE(UserFilesPresent(names, folder));
        EXPECT_TRUE(scan(c.file, folder, false)->ok);
        QDir(folder).removeRecursively();
    }
    // The cases do reach every kind of user file.
    EXPECT_EQ(listScanNames(everyFile),
              QStringList({"calendar mask.png", "d9%.jpg", "day 3.jpg", "fondo propio.jpg", "my photo 1.jpg",
                           "own frame.png", "own mask.png", "spine mask.png", "text frame.png", "user clip.png",
                           "vector.png", "ñandú 2.JPG"}));
    EXPECT_EQ(listScanNames(cases[4].file).count("vector.png"), 0);
}

TEST_F(ResourceScan, TheDocumentInMemoryNamesTheUserFilesItsSavedFileNames)
{
    TBasedocument every;
    addEveryKind(every);
    // Also a name that saving percent-encodes.
    addPicture(every.LPagesInfo.first(), "P3", "50% off & <más>.jpg");
    const QString file = save(every);
    QStringList inMemory = documentUserFiles(every);
    inMemory.sort();
    EXPECT_EQ(inMemory, listScanNames(file));
    EXPECT_TRUE(inMemory.contains("50% off & <más>.jpg"));
    EXPECT_TRUE(documentUserFiles(TBasedocument()).isEmpty());
}

TEST_F(ResourceScan, TheListScanFailsOnTheFilesThePageReaderCannotRead)
{
    TBasedocument one;
    addPicture(addTemplatePage(one, "T"), "P", "p.jpg");
    Header h;
    h.projectname = "Roto";
    h.userid = "U7";
    h.date = 46001.5;
    const QByteArray saved = ::save(one, h);
    const struct
    {
        const char *name;
        QByteArray from, to;
        bool headerKept; // the Session read before the failure
        QByteArray closingFrom = {}, closingTo = {};
    } cases[] = {
        {"truncated", saved, saved.left(saved.size() / 2), false},
        {"not XML", saved, "PK\x03\x04 not a project", false},
        {"empty", saved, "", false},
        {"comments only", saved, "<!-- nada -->", false},
        {"no pages", "<pages", "<nopages", true, "</pages>", "</nopages>"},
        {"page without size", "<size ", "<nosize ", true},
        {"page without objects", "<formes>", "<noformes>", true, "</formes>", "</noformes>"},
        {"unknown kind", "clase=\"TbaseImage\"", "clase=\"TNoSuchThing\"", true},
        {"object without its element", "clase=\"TbaseImage\"", "clase=\"Tbaseclipart\"", true},
        {"third background", "<elem clase=\"TBaseBackground\"",
         "<elem clase=\"TBaseBackground\"><TBaseBackground/></elem><elem clase=\"TBaseBackground\"", true},
        {"bad separation colour", " c=\"0\"", " c=\"cyan\"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = saved;
        ASSERT_TRUE(bytes.contains(c.from));
        bytes.replace(c.from, c.to);
        if (!c.closingFrom.isEmpty())
            bytes.replace(c.closingFrom, c.closingTo);
        const QString file = dir.filePath("broken.xml");
        testsupport::writeFile(file, bytes);

        Scan full;
        EXPECT_ANY_THROW(ListDocumentResources(file, nullptr, folder, 1, full.projectname, full.date, full.userid,
                                               full.prodid, full.themeid, full.entornoid, full.origprojid,
                                               full.fromautomatic, full.version, full.fisicalpages, nullptr, nullptr,
                                               full.missing, full.fill));
        TProjectListInfo info;
        EXPECT_ANY_THROW(ScanProjectForList(file, info));
        EXPECT_EQ(info.projectname, full.projectname);
        EXPECT_EQ(info.userid, full.userid);
        EXPECT_EQ(info.date, full.date);
        EXPECT_EQ(info.userid, c.headerKept ? "U7" : "");
        EXPECT_EQ(testsupport::readFile(file), bytes); // never written
    }
    TProjectListInfo gone;
    EXPECT_ANY_THROW(ScanProjectForList(dir.filePath("gone.xml"), gone));
}
