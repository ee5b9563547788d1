/*
 * Finds the fonts, graphics and photos that a saved project refers to and tells whether the user's
 * own files lie in an image folder. One route loads the whole document and walks its objects with
 * ResourceScan, which lists resources, stops early at a missing file or just notes names,
 * depending on how it was built. The other, ListScan, reads the page XML directly and gathers only
 * user file names, which UserFilesPresent can test later. ListScan repeats by hand the selection
 * made by the loader and ResourceScan, so a change to those rules needs its match there.
 */
#include "documentresources.h"

#include "exceptions.h"
#include "modelxml.h"
#include "projectfile.h"
#include "rounding.h"
#include "safepath.h"
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubaseffect.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubasepage.h"
#include "ustrutils.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <map>
#include <optional>

namespace {

// An empty folder name means the current directory. A folder that does not exist gives an empty
// list, so every file looked for in it counts as missing.
QStringList folderEntries(const QString &folder)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Whether names holds base itself or base with an extension, letter case
// ignored as on the file systems projects come from (a photo stored as
// IMG_1.JPG is found as img_1.jpg). Compared by hand: a name may hold
// characters that a wildcard pattern would take as wildcards.
bool holdsAnyExt(const QStringList &names, const QString &base)
{
    // The dot keeps base "img_1" from matching "img_10.jpg", while "img_1.jpg" and "img_1.old.jpg"
    // both match.
    const QString withDot = base + QLatin1Char('.');
    for (const QString &n : names)
        if (n.compare(base, Qt::CaseInsensitive) == 0 || n.startsWith(withDot, Qt::CaseInsensitive))
            return true;
    return false;
}

// One walk over the pages of a project; see ListDocumentResources.
class ResourceScan
{
public:
    ResourceScan(const QString &folder, QList<TResInfo *> *LRes, QString &missingfile)
        : m_folder(folder), m_res(LRes), m_missing(missingfile)
    {
    }
    // A scan that looks for nothing but notes every user file it would look
    // for in names.
    ResourceScan(QStringList &names, QString &missingfile) : m_res(nullptr), m_missing(missingfile), m_noted(&names) {}

    // False when the page's remaining objects are not to be examined.
    bool examine(const TBaseshape &s);
    bool result() const { return m_result; }
    int frames() const { return m_frames; }
    int emptyFrames() const { return m_emptyFrames; }

private:
    // Tests a user file; notes it when missing. True when it is missing.
    bool missing(const QString &filename);
    void add(const QString &senderid, TResOrigin origin, const QString &colec, const QString &name,
             const QString &filename, const QString &dtpclass, bool needupload);
    void addFont(const QString &colec, const QString &name, bool bold, bool italic, const QString &dtpclass);
    void examineCalendar(const TbaseCalendar &c);
    // False when the page's remaining objects are not to be examined.
    bool examineImage(const TbaseImage &img);
    void examineEffects(const TBaseshape &s);

    QString m_folder;
    // The image folder's entries, listed once at the first look-up.
    std::optional<QStringList> m_folderNames;
    // Null selects the quick check, which gives up early once a user file is missing; otherwise
    // every resource is recorded and a missing file does not end the scan.
    QList<TResInfo *> *m_res;
    // Refers to the caller's string, which must outlive the scan. Each further miss overwrites it,
    // so a full listing leaves the last missing name here.
    QString &m_missing;
    // Set only by the name-collecting constructor; it takes precedence over any look-up in the
    // folder.
    QStringList *m_noted = nullptr;
    // Turns false at the first miss and never back.
    bool m_result = true;
    int m_frames = 0;
    int m_emptyFrames = 0;
};

bool ResourceScan::missing(const QString &filename)
{
    // Answering "not missing" keeps the callers from stopping early, so all names are collected
    // and the disk is never read.
    if (m_noted) {
        m_noted->append(filename);
        return false;
    }
    // The stored name is only ever looked up inside the image folder.
    if (!m_folderNames)
        m_folderNames = folderEntries(m_folder);
    if (holdsAnyExt(*m_folderNames, FileBaseName(bareFileName(filename))))
        return false;
    m_result = false;
    m_missing = filename;
    return true;
}

// Needs a non-null m_res, which callers test beforehand. The list receives bare pointers to new
// objects that nothing here deletes, so they pass to whoever supplied the list.
void ResourceScan::add(const QString &senderid, TResOrigin origin, const QString &colec, const QString &name,
                       const QString &filename, const QString &dtpclass, bool needupload)
{
    auto *r = new TResInfo;
    r->senderid = senderid;
    r->origin = origin;
    r->colec = colec;
    r->name = name;
    r->filename = filename;
    r->dtpclass = dtpclass;
    r->needupload = needupload;
    m_res->append(r);
}

void ResourceScan::addFont(const QString &colec, const QString &name, bool bold, bool italic, const QString &dtpclass)
{
    // A font has no file of its own; the filename field carries its style instead, as the bold and
    // italic flags joined by "@".
    add(QString(), ro_template, colec, name, BoolToStr(bold) + QLatin1Char('@') + BoolToStr(italic), dtpclass, false);
}

// The casts are independent tests, not alternatives: an object passes through each branch whose
// type it has, and its effects come last. A false result therefore skips the object's effects as
// well.
bool ResourceScan::examine(const TBaseshape &s)
{
    if (const auto *memo = dynamic_cast<const TbaseMemo *>(&s); memo && m_res)
        addFont(memo->Fprojorigin, memo->ffontname, memo->fbold, memo->fitalic, memo->ClassName());
    if (const auto *vector = dynamic_cast<const TBaseVector *>(&s); vector && m_res) {
        const Timainfo &info = *vector->FImaInfo;
        add(QString(), info.origin, info.colec, info.name, info.name, vector->ClassName(), false);
    }
    if (const auto *calendar = dynamic_cast<const TbaseCalendar *>(&s)) {
        examineCalendar(*calendar);
        // Only the quick check stops here; a full listing goes on although m_result may already be
        // false.
        if (!m_res && !m_result)
            return false;
    }
    if (const auto *img = dynamic_cast<const TbaseImage *>(&s)) {
        if (!examineImage(*img))
            return false;
    }
    // A missing effect file does not change the return value. It shows in m_result alone, which
    // the page loop reads after the page's objects.
    examineEffects(s);
    return true;
}

// Lists a font only when the part of the calendar that uses it is switched on, so hidden parts ask
// for no font. fnotexts turns off three of them at once, whatever their own flags say.
void ResourceScan::examineCalendar(const TbaseCalendar &c)
{
    if (m_res) {
        const QString cls = TbaseCalendar::StaticClassName();
        addFont(QString(), c.ffontname, c.ffontbold, c.ffontitalic, cls);
        if (!c.fnotexts) {
            if (!c.fdisabletext)
                addFont(QString(), c.ffontnametext, c.ffontboldtext, c.ffontitalictext, cls);
            if (!c.fdisablefestivo)
                addFont(QString(), c.ffontnamefestivo, c.ffontboldfestivo, c.ffontitalicfestivo, cls);
            if (!c.fdisablesanto)
                addFont(QString(), c.ffontnamesanto, c.ffontboldsanto, c.ffontitalicsanto, cls);
        }
        if (c.fshowdays)
            addFont(QString(), c.fdaynamesfontname, c.fdaynamesfontbold, c.fdaynamesfontitalic, cls);
        if (!c.fnoweeksvisible)
            addFont(QString(), c.fweeksfontname, c.fweeksfontbold, c.fweeksfontitalic, cls);
        if (c.fshowmes || c.fshowyear)
            addFont(QString(), c.fheaderfontname, c.fheaderfontbold, c.fheaderfontitalic, cls);
    }
    for (const TEventCal *ev : c.LEvents) {
        // The icon is recorded under the calendar's id and is not looked for in the folder, unlike
        // the event's own file below, which goes under the event's id.
        if (m_res && ev->ico && !ev->ico->filename.isEmpty())
            add(c.id, ro_user, ev->ico->colec, QString(), ev->ico->filename, TEventIco::StaticClassName(), false);
        if (ev->filename.isEmpty())
            continue;
        const bool gone = missing(ev->filename);
        // The result of the look-up becomes needupload: a file absent from the image folder is
        // flagged, one found there is not.
        if (m_res)
            add(ev->id, ro_user, QString(), QString(), ev->filename, TEventCal::StaticClassName(), gone);
        else if (gone)
            break;
    }
}

bool ResourceScan::examineImage(const TbaseImage &img)
{
    // Only plain photo frames count towards the fill measure; a frame filled
    // with a colour is a frame, never an empty one.
    const bool frame = isExactly<TbaseImage>(&img);
    // Counted before the early returns below, so colour-filled and empty frames both enter the
    // total.
    if (frame)
        ++m_frames;
    const Timainfo &info = *img.FImaInfo;
    // Must precede the empty-name test, or a colour-filled frame without a file would count as
    // empty.
    if (info.origin == ro_color)
        return true;
    if (img.ffilename.isEmpty()) {
        if (frame)
            ++m_emptyFrames;
        return true;
    }
    // The order of the operands matters: missing() has side effects and may run only for the
    // user's own files. Pictures of any other origin are listed without a look-up and with
    // needupload false.
    const bool gone = info.origin == ro_user && missing(img.ffilename);
    if (!m_res)
        return !gone;
    add(img.id, info.origin, info.colec, info.name, img.ffilename, img.ClassName(), gone);
    return true;
}

// Covers only effects that carry a resource file. In the quick check the first missing one ends
// the loop; the caller learns of it through m_result.
void ResourceScan::examineEffects(const TBaseshape &s)
{
    for (const Tbaseffect *e : s.LEffects) {
        const auto *r = dynamic_cast<const TBaseResourceEffect *>(e);
        if (!r || r->ffilename.isEmpty())
            continue;
        const Timainfo &info = *r->FImaInfo;
        const bool gone = info.origin == ro_user && missing(r->ffilename);
        if (m_res)
            add(QString(), info.origin, info.colec, info.name, r->ffilename, r->ClassName(), gone);
        else if (gone)
            break;
    }
}

// The page's listed objects, then its fixed ones in scan order (the
// colour-separation layer is not scanned).
QList<const TBaseshape *> scannedObjects(const TBasePage &page)
{
    // Collects borrowed pointers, valid only while the page lives. The order decides which missing
    // file the quick check meets first. A page need not have each fixed object, hence the null
    // test.
    QList<const TBaseshape *> objects(page.LShapes.cbegin(), page.LShapes.cend());
    for (const TBaseshape *fixed : {static_cast<const TBaseshape *>(page.FBackGroundXmlDataL.get()),
                                    static_cast<const TBaseshape *>(page.FBackGroundXmlDataR.get()),
                                    static_cast<const TBaseshape *>(page.FLlomXmlData.get()),
                                    static_cast<const TBaseshape *>(page.FBackGroundXmlDataVector.get())})
        if (fixed)
            objects.append(fixed);
    return objects;
}

} // namespace

bool ListDocumentResources(const QString &filename, QStringList *templateids, const QString &imagefolder,
                           int firstlastsimple, QString &projectname, TDateTime &date, QString &userid, QString &prodid,
                           QString &themeid, QString &entornoid, QString &origprojid, bool &fromautomatic,
                           QString &version, int &fisicalpages, QList<TResInfo *> *LRes, QStringList *LAcabados,
                           QString &missingfile, int &fillmeasure)
{
    QFile f(filename);
    projectfile::openForReading(f);
    return ListDocumentResources(f, templateids, imagefolder, firstlastsimple, projectname, date, userid, prodid,
                                 themeid, entornoid, origprojid, fromautomatic, version, fisicalpages, LRes, LAcabados,
                                 missingfile, fillmeasure);
}

// Loads the complete document, then scans its pages. LRes steers both the scan and the meaning of
// fillmeasure; the return value is false when a user file was missing. LAcabados and the header
// values are filled by the loader, not by the scan.
bool ListDocumentResources(QIODevice &st, QStringList *templateids, const QString &imagefolder, int firstlastsimple,
                           QString &projectname, TDateTime &date, QString &userid, QString &prodid, QString &themeid,
                           QString &entornoid, QString &origprojid, bool &fromautomatic, QString &version,
                           int &fisicalpages, QList<TResInfo *> *LRes, QStringList *LAcabados, QString &missingfile,
                           int &fillmeasure)
{
    fillmeasure = 0;
    missingfile.clear();

    TBasedocument doc;
    QString customstr;
    quint32 c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    doc.Loadfromstream(st, nullptr, nullptr, LAcabados, nullptr, userid, prodid, themeid, entornoid, QString(),
                       origprojid, projectname, version, fromautomatic, date, fisicalpages, firstlastsimple, nullptr,
                       customstr, nullptr, nullptr, c1, c2, c3, c4);

    ResourceScan scan(imagefolder, LRes, missingfile);
    for (const TBasePage *page : doc.LPagesInfo) {
        // Appended before the page is scanned, so a quick check that stops early leaves ids only
        // for the pages reached, including the one with the missing file.
        if (templateids)
            templateids->append(page->basetemplateid);
        // The break leaves only this page's objects; the test after the loop ends the walk over
        // the pages.
        for (const TBaseshape *s : scannedObjects(*page))
            if (!scan.examine(*s))
                break;
        if (!LRes && !scan.result())
            break;
    }

    // With a list this is the percentage of filled frames: 1 empty of 8 gives 12.5, rounded half
    // to even to 12, so 88. No frames count as 100, which also avoids dividing by zero. Without a
    // list it is the plain number of empty frames among the objects examined.
    if (LRes)
        fillmeasure = scan.frames() == 0 ? 100 : 100 - roundHalfEvenInt(100.0 * scan.emptyFrames() / scan.frames());
    else
        fillmeasure = scan.emptyFrames();
    return scan.result();
}

// Runs the scan in its noting mode, where examine() never returns false, so its result can be
// ignored. Names used several times appear several times.
QStringList documentUserFiles(const TBasedocument &doc)
{
    QStringList names;
    QString unused;
    ResourceScan scan(names, unused);
    for (const TBasePage *page : doc.LPagesInfo)
        for (const TBaseshape *s : scannedObjects(*page))
            scan.examine(*s);
    return names;
}

// Reads the folder anew on each call; for many names in one folder UserFilesPresent needs just one
// listing.
bool FileExistsAnyExt(const QString &path)
{
    return holdsAnyExt(folderEntries(ExtractFilePath(path)), FileBaseName(path));
}

// ------------------------------------------------------- the list's scan

namespace {

// One saved project's pages read as the page reader reads them, keeping
// only the names of the user's files and failing where it fails on the
// structure; see ScanProjectForList.
class ListScan
{
public:
    explicit ListScan(QStringList &userfiles) : m_files(userfiles) {}

    void page(const XmlNode &pag);

private:
    // Other stands for objects without a file of their own, whose effects are still read.
    enum class Kind { Other, Picture, Calendar };
    // What a stored class name makes, found once by making one.
    struct KindInfo
    {
        Kind kind = Kind::Other;
        TResOrigin origin = ro_template; // a new picture's
        QString className;
    };
    // An object as far as its user files go; the fixed ones of a page keep
    // theirs over repeated elements, as the page's own objects do.
    struct Object
    {
        explicit Object(const KindInfo &k) : kind(k.kind), origin(k.origin) {}
        Kind kind;
        TResOrigin origin;
        QString file;
        QStringList effectFiles;
        // Keyed by day, so each day keeps one file and the names come out in ascending day order.
        std::map<qint32, QString> dayFiles;
    };

    const KindInfo &kindOf(const QString &clase);
    std::optional<TResOrigin> resourceEffect(const QString &classe);
    void read(const XmlNode &e, Object &o);
    void readEffects(const XmlNode &e, Object &o);
    void note(const Object &o);

    QStringList &m_files;
    // Caches by stored class name, so that an object is built once for each class, not once for
    // each element.
    QHash<QString, KindInfo> m_kinds;
    QHash<QString, std::optional<TResOrigin>> m_effects;
};

// The reference points into m_kinds and may dangle once another kind is inserted. page() may hold
// it across read(), since that adds only to m_effects.
const ListScan::KindInfo &ListScan::kindOf(const QString &clase)
{
    if (const auto it = m_kinds.constFind(clase); it != m_kinds.cend())
        return *it;
    // Throws for a kind the factory does not know, as the page reader does.
    const std::unique_ptr<TBaseshape> made = TBaseshape::CreateFromString(clase);
    KindInfo k;
    k.className = made->ClassName();
    if (dynamic_cast<const TbaseCalendar *>(made.get())) {
        k.kind = Kind::Calendar;
    } else if (const auto *img = dynamic_cast<const TbaseImage *>(made.get())) {
        k.kind = Kind::Picture;
        // Taken from a freshly made picture, because the origin a class starts with applies when
        // the XML has no origin_info.
        k.origin = img->FImaInfo->origin;
    }
    return *m_kinds.insert(clase, k);
}

// Gives the starting origin of an effect class that carries a resource, or nothing for other
// classes. The empty answer is cached too, so those classes are not built again.
std::optional<TResOrigin> ListScan::resourceEffect(const QString &classe)
{
    if (const auto it = m_effects.constFind(classe); it != m_effects.cend())
        return *it;
    std::optional<TResOrigin> origin;
    const std::unique_ptr<Tbaseffect> made = Tbaseffect::createfromstring(classe);
    if (const auto *r = dynamic_cast<const TBaseResourceEffect *>(made.get()))
        origin = r->FImaInfo->origin;
    return *m_effects.insert(classe, origin);
}

// Effects hang on the element itself, while the picture and calendar data sit in the node that
// ownNode() picks. Values go into o over what an earlier element left there.
void ListScan::read(const XmlNode &e, Object &o)
{
    using namespace modelxml;
    readEffects(e, o);
    const XmlNode own = TBaseshape::ownNode(e);
    if (o.kind == Kind::Picture) {
        const bool urlencoded = boolValue(own.attributeUtf8("urlencoded"), false);
        o.file = percentDecodeOrRaw(textValue(own.attributeUtf8("fitxer")));
        // Flagged names were encoded twice and need a second pass: "a%2520b" becomes "a%20b" and
        // then "a b".
        if (urlencoded)
            o.file = percentDecodeOrRaw(o.file);
        // Without origin_info the origin stays as it was: the class's own for a new object, or the
        // one from the earlier element for a repeated fixed object.
        if (const XmlNode info = own.firstChild("origin_info"))
            o.origin = static_cast<TResOrigin>(intValue(info.attributeUtf8("origin"), ro_template));
    } else if (o.kind == Kind::Calendar) {
        // An event of a day met again replaces the earlier one.
        o.dayFiles.clear();
        for (XmlNode c = own.firstChild("calevents").firstChild("calevent"); c; c = c.nextSibling("calevent"))
            o.dayFiles[getInt(c, "day", 0)] = c.attribute("filename");
    }
}

void ListScan::readEffects(const XmlNode &e, Object &o)
{
    using namespace modelxml;
    // A repeated fixed object keeps only the effects of its last element, so the earlier ones go
    // first.
    o.effectFiles.clear();
    for (XmlNode ef = e.firstChild("Effects").firstChild("effect"); ef; ef = ef.nextSibling("effect")) {
        const std::optional<TResOrigin> made = resourceEffect(ef.attribute("class"));
        if (!made)
            continue;
        const XmlNode specific = ef.firstChild("specific");
        const QString file = specific.attribute("filename");
        const XmlNode info = specific.firstChild("origin_info");
        // A stored origin_info overrides the class's starting origin, and one without a usable
        // origin value falls back to ro_template.
        const TResOrigin origin = info ? static_cast<TResOrigin>(getInt(info, "origin", ro_template)) : *made;
        if (origin == ro_user && !file.isEmpty())
            o.effectFiles.append(file);
    }
}

// Appends the picture's file, then the day files, then the effects' files. Day files carry no
// origin and are taken as the user's; effect files were already filtered by readEffects().
void ListScan::note(const Object &o)
{
    // A colour fill names no file; only the user's files are looked for.
    if (o.kind == Kind::Picture && o.origin == ro_user && !o.file.isEmpty())
        m_files.append(o.file);
    for (const auto &[day, file] : o.dayFiles)
        if (!file.isEmpty())
            m_files.append(file);
    m_files.append(o.effectFiles);
}

// Walks one page node, checking its structure along the way, and notes user files in the order
// ResourceScan uses: listed objects as they come, fixed ones after the loop. An exception leaves
// the names noted so far in the list.
void ListScan::page(const XmlNode &pag)
{
    // The numbers are thrown away; the conversions are made so that a malformed value fails here.
    if (const XmlNode sep = pag.firstChild("sepcolor"))
        for (const char *c : {"c", "m", "y", "k"})
            StrToInt(sep.attribute(c));
    // The decoded name is not used either; only a failure of the decoding would matter.
    if (const char *name = pag.attributeUtf8("name"))
        PercentDecode(QString::fromUtf8(name));
    if (!pag.firstChild("size"))
        throw Exception(QStringLiteral("basepage.load()>size not found"));
    const XmlNode formes = pag.firstChild("formes");
    if (!formes)
        throw Exception(QStringLiteral("basepage.load()>formes not found"));

    // The page's fixed objects, by the names that reach them; the
    // colour-separation layer is read but not scanned.
    struct Fixed
    {
        explicit Fixed(const QString &n, bool s = true) : name(n), scanned(s) {}
        QString name;
        bool scanned;
        // Stays empty until an element of that name turns up, so a fixed object the page does not
        // store is never noted.
        std::optional<Object> object;
    };
    Fixed backgroundL(TBaseBackground::StaticClassName()), backgroundR(TBaseBackground::StaticClassName()),
        spine(TBasellom::StaticClassName()), vector(TBaseVector::StaticClassName()),
        colorSep(TBaseVectorColorSep::StaticClassName(), false);
    int backgrounds = 0;
    for (XmlNode e = formes.firstChild("elem"); e; e = e.nextSibling("elem")) {
        const QString clase = e.attribute("clase");
        Fixed *fixed = nullptr;
        if (clase == spine.name) {
            fixed = &spine;
        } else if (clase == vector.name) {
            fixed = &vector;
        } else if (clase == colorSep.name) {
            fixed = &colorSep;
        } else if (clase == backgroundL.name) {
            // Both backgrounds share one class name and are told apart by order alone: the first
            // element is L, the second R, and a third fails the page.
            if (++backgrounds > 2)
                throw Exception(QStringLiteral("contbck>1"));
            fixed = backgrounds == 1 ? &backgroundL : &backgroundR;
        }
        // Stands outside the try block, so an unknown class is reported without a class name in
        // front of the message.
        const KindInfo &kind = kindOf(fixed ? fixed->name : clase);
        std::optional<Object> created;
        // A fixed object is made at its first element and reused for later ones, whereas any other
        // element gets a new object that lives for this round only.
        Object &o = fixed ? (fixed->object ? *fixed->object : fixed->object.emplace(kind)) : created.emplace(kind);
        try {
            read(e, o);
        } catch (const std::exception &ex) {
            throw Exception(kind.className + QLatin1Char(':') + exceptionMessage(ex));
        }
        if (created)
            note(*created);
    }
    // Fixed objects wait until here because a later element may still change them; noting them in
    // the loop could record a file that is then replaced.
    for (const Fixed *f : {&backgroundL, &backgroundR, &spine, &vector, &colorSep})
        if (f->object && f->scanned)
            note(*f->object);
}

} // namespace

// Reads just the header and the user file names, without building the pages' objects in full.
// Names are appended to info.userfiles, which is not cleared here, and those of earlier pages
// remain when a later page throws.
void ScanProjectForList(const QString &filename, TProjectListInfo &info)
{
    XmlDocument doc;
    projectfile::load(filename, doc);
    const XmlNode root = projectfile::root(doc);
    TProjectSessionData data;
    TBasedocument header;
    try {
        header.LoadHeaderfromroot(root, data);
    } catch (...) {
        // Even a failing header passes on what had been read by then, so the caller can still show
        // the project; fromautomatic is left alone in that case.
        info.projectname = data.projectname;
        info.userid = data.userid;
        info.date = data.date;
        throw;
    }
    info.projectname = data.projectname;
    info.userid = data.userid;
    info.date = data.date;
    info.fromautomatic = data.fromautomatic;

    const QList<XmlNode> pags = projectfile::pages(root).children("pag");
    ListScan scan(info.userfiles);
    for (int i = 0; i < pags.size(); ++i) {
        try {
            scan.page(pags[i]);
        } catch (const std::exception &e) {
            // Puts the page's index, counted from 0, before the reason: a first page without a
            // size node gives "page.loadfromnode:0:basepage.load()>size not found".
            throw Exception(QStringLiteral("page.loadfromnode:") + QString::number(i) + QLatin1Char(':') +
                            exceptionMessage(e));
        }
    }
}

// Lists the folder once and tests all names against that listing, stopping at the first one
// absent. A project without user files counts as complete even if the folder does not exist.
bool UserFilesPresent(const QStringList &userfiles, const QString &imagefolder)
{
    if (userfiles.isEmpty())
        return true;
    const QStringList names = folderEntries(imagefolder);
    for (const QString &f : userfiles)
        if (!holdsAnyExt(names, FileBaseName(bareFileName(f))))
            return false;
    return true;
}

