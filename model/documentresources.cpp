#include "documentresources.h"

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

#include <optional>

namespace {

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
    QList<TResInfo *> *m_res;
    QString &m_missing;
    bool m_result = true;
    int m_frames = 0;
    int m_emptyFrames = 0;
};

bool ResourceScan::missing(const QString &filename)
{
    // The stored name is only ever looked up inside the image folder.
    if (!m_folderNames)
        m_folderNames = folderEntries(m_folder);
    if (holdsAnyExt(*m_folderNames, FileBaseName(bareFileName(filename))))
        return false;
    m_result = false;
    m_missing = filename;
    return true;
}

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
    add(QString(), ro_template, colec, name, BoolToStr(bold) + QLatin1Char('@') + BoolToStr(italic), dtpclass, false);
}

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
        if (!m_res && !m_result)
            return false;
    }
    if (const auto *img = dynamic_cast<const TbaseImage *>(&s)) {
        if (!examineImage(*img))
            return false;
    }
    examineEffects(s);
    return true;
}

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
        if (m_res && ev->ico && !ev->ico->filename.isEmpty())
            add(c.id, ro_user, ev->ico->colec, QString(), ev->ico->filename, TEventIco::StaticClassName(), false);
        if (ev->filename.isEmpty())
            continue;
        const bool gone = missing(ev->filename);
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
    if (frame)
        ++m_frames;
    const Timainfo &info = *img.FImaInfo;
    if (info.origin == ro_color)
        return true;
    if (img.ffilename.isEmpty()) {
        if (frame)
            ++m_emptyFrames;
        return true;
    }
    const bool gone = info.origin == ro_user && missing(img.ffilename);
    if (!m_res)
        return !gone;
    add(img.id, info.origin, info.colec, info.name, img.ffilename, img.ClassName(), gone);
    return true;
}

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
        if (templateids)
            templateids->append(page->basetemplateid);
        for (const TBaseshape *s : scannedObjects(*page))
            if (!scan.examine(*s))
                break;
        if (!LRes && !scan.result())
            break;
    }

    if (LRes)
        fillmeasure = scan.frames() == 0 ? 100 : 100 - roundHalfEvenInt(100.0 * scan.emptyFrames() / scan.frames());
    else
        fillmeasure = scan.emptyFrames();
    return scan.result();
}

bool FileExistsAnyExt(const QString &path)
{
    return holdsAnyExt(folderEntries(ExtractFilePath(path)), FileBaseName(path));
}
