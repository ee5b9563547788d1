/*
 * Turns a document and its session values into one XML project tree and reads such a tree back.
 * Every save, short or long form, ends in buildProject, which fills the tree in memory before it
 * goes to a file or a device. Every load ends in the Loadfromstream that takes a
 * TProjectSessionData: it empties the document, parses, reads the header and then the pages, which
 * need the original project id settled by the header. The long argument lists are only adapters,
 * which move their values into such a record and back. The last functions work on the saved tree
 * alone and leave the document's members as they are.
 */
#include "ubasedocument.h"

#include "clock.h"
#include "exceptions.h"
#include "modelxml.h"
#include "projectfile.h"
#include "ubaseffect.h"
#include "ubaseimage.h"
#include "ustrutils.h"
#include "uxmlutils.h"
#include "xmldom.h"

#include <QFile>
#include <QPair>
#include <QSet>

#include <optional>

using namespace modelxml;

namespace {

// Runs a strict conversion; its error names the element and attribute.
template<class F>
auto strictRead(const char *where, F &&f)
{
    // Only a conversion error is rewrapped, so other exceptions pass through with their own type.
    // A bad page numbering value, for instance, is reported as "PAGEOPTIONS.num_pos:" followed by
    // the converter's own message.
    try {
        return f();
    } catch (const EConvertError &e) {
        throw EConvertError(QLatin1String(where) + QLatin1Char(':') + e.message());
    }
}

// The text of the root's CUSTOMSTR; empty when missing.
QString customString(const XmlNode &root)
{
    const XmlNode custom = root.firstChild("CUSTOMSTR");
    return custom ? custom.text() : QString();
}

// The angle of a photo rotation entry, read strictly.
int storedAngle(const XmlNode &item)
{
    // Shared by readUsedInfo and FixDocument, so both stop with the same message on an angle that
    // cannot be converted.
    return strictRead("Imageinfo.imageinfo_item.angle", [&] { return StrToInt(item.attribute("angle")); });
}

// The current time as a TDateTime, a count of days; it stands in for a missing session date and
// stamps the photo entries that are read.
TDateTime nowDays()
{
    return dateTimeToDays(Clock::now());
}

// A stored preset colour: its low 32 bits made opaque; opaque white when
// missing or unreadable.
quint32 readPresetColor(const XmlNode &n, const char *name)
{
    // The default -1 has all its low 32 bits set, which is opaque white. Reading in 64 bits
    // accepts both spellings of a colour: 4278190335 and -16776961 both end as 0xFF0000FF, and a
    // plain 255 does too once the top byte is forced.
    return static_cast<quint32>(StrToInt64Default(n.attribute(name), -1)) | 0xFF000000u;
}

} // namespace

// ------------------------------------------------------------------ records

TBaseshadow::TBaseshadow()
    : color(TBaseOmbraEffect::Predefcolor())
    , ofx(TBaseOmbraEffect::Predefofx())
    , ofy(TBaseOmbraEffect::Predefofy())
    , dif(TBaseOmbraEffect::Predefdif())
    , transp(TBaseOmbraEffect::Predeftransp())
{
}

// Copies field by field, so a value added to the record must be added here as well, and in
// writeShadow and readShadow if it is to survive a save.
void TBaseshadow::assign(const TBaseshadow &s)
{
    color = s.color;
    ofx = s.ofx;
    ofy = s.ofy;
    dif = s.dif;
    transp = s.transp;
}

// ----------------------------------------------------------------- document

TBasedocument::TBasedocument() : shadow(std::make_unique<TBaseshadow>()) {}

// The three lists hold raw owning pointers and have to be emptied by hand; the shadow is freed by
// its unique_ptr.
TBasedocument::~TBasedocument()
{
    ClearLConstants();
    ClearLFonts();
    ClearLPageInfo();
}

// qDeleteAll frees the objects but leaves their dangling pointers in the list, so clear() has to
// follow. The two methods below work the same way.
void TBasedocument::ClearLPageInfo()
{
    qDeleteAll(LPagesInfo);
    LPagesInfo.clear();
}

void TBasedocument::ClearLConstants()
{
    qDeleteAll(LConstants);
    LConstants.clear();
}

void TBasedocument::ClearLFonts()
{
    qDeleteAll(LFonts);
    LFonts.clear();
}

// Name, bold and italic together are the key, so one font name can have up to four entries. A
// match only gets the new file name: its h_correction stays as it was and h is not used. A new
// entry goes to the end, so the indexes used by GetFont stay valid.
void TBasedocument::AddFont(const QString &fontname, const QString &fontfile, float h, bool bold, bool italic)
{
    for (TDuoFont *f : LFonts) {
        if (f->name == fontname && f->bold == bold && f->italic == italic) {
            f->filename = fontfile;
            return;
        }
    }
    auto *f = new TDuoFont;
    f->name = fontname;
    f->filename = fontfile;
    f->bold = bold;
    f->italic = italic;
    f->h_correction = h;
    LFonts.append(f);
}

// Removes every style of the name. The walk goes backwards because takeAt moves the later entries
// down: with four entries, removing index 2 moves the last one to 2, and that one has already been
// looked at.
void TBasedocument::DelFont(const QString &fontname)
{
    for (qsizetype i = LFonts.size() - 1; i >= 0; --i) {
        if (LFonts[i]->name == fontname)
            delete LFonts.takeAt(i);
    }
}

// The index must lie between 0 and the size of LFonts minus one; it is not checked here. DelFont
// shifts the indexes of the entries after the ones it removes.
void TBasedocument::GetFont(int i, QString &name, QString &filename, float &h, bool &bold, bool &italic) const
{
    const TDuoFont *f = LFonts.at(i);
    name = f->name;
    filename = f->filename;
    h = f->h_correction;
    bold = f->bold;
    italic = f->italic;
}

// The match is exact, with no fallback from a bold or italic style to the regular one. On a miss
// the outputs are cleared, so a caller's preset values do not survive a false result.
bool TBasedocument::FindFont(const QString &fontname, bool bold, bool italic, QString &fn, float &h_correction) const
{
    for (const TDuoFont *f : LFonts) {
        if (f->name == fontname && f->bold == bold && f->italic == italic) {
            fn = f->filename;
            h_correction = f->h_correction;
            return true;
        }
    }
    fn.clear();
    h_correction = 0;
    return false;
}

int TBasedocument::FisicalPages(int apptype) const
{
    // Books count printed sides: a spread two, a single half one, the cover none.
    if (apptype != 0 && apptype != 6 && apptype != 8)
        return static_cast<int>(LPagesInfo.size());
    // The count rests on Feditable, so it is right only once the pages have their place. A cover,
    // a pe_right page, three pe_all pages and a pe_left page give 0 + 1 + 6 + 1 = 8.
    int count = 0;
    for (const TBasePage *p : LPagesInfo) {
        if (p->Fistapa)
            continue;
        count += p->Feditable == pe_all ? 2 : 1;
    }
    return count;
}

// Takes a zero-based index and the page count. With n = 5 and firstlastsimple 1, index 1 is
// pe_right, index 4 is pe_left, and 0, 2 and 3 are pe_all. With n = 2, index 1 is both the first
// and the last, and pe_right wins because it is tested first. Of n, only whether i is the last
// index matters, which readPages relies on.
TPageEditable TBasedocument::FirstLastEditable(int firstlastsimple, int i, int n)
{
    if (firstlastsimple == 0 || firstlastsimple == 2)
        return pe_all;
    if (i == 1)
        return pe_right;
    if (i == n - 1)
        return pe_left;
    return pe_all;
}

// ------------------------------------------------- the project file's steps

namespace {

// The caller's lists as the writer reads them: the struct's own, or those of
// the long argument list, which stay the caller's and are not copied.
struct SessionLists
{
    // The pointers are borrowed for the length of one save, so the record or the caller's lists
    // they come from must outlive it.
    QList<const TFileColec *> dirs;
    QList<const TDocImageInfo *> used;
    QStringList acabados;
    QList<const TFBAlbum *> albums;
};

// The list keeps ownership and only raw pointers are handed out. An absent list gives an empty
// one, so the writer still creates the enclosing element, just without children.
template<class T>
QList<const T *> itemsOf(const std::optional<OwnedList<T>> &list)
{
    QList<const T *> items;
    if (list)
        for (const auto &item : *list)
            items.append(item.get());
    return items;
}

// Serves the long argument lists, where null means no list. The copy through iterators is needed
// because a QList<T *> does not convert to a QList<const T *>.
template<class T>
QList<const T *> itemsOf(const QList<T *> *list)
{
    return list ? QList<const T *>(list->cbegin(), list->cend()) : QList<const T *>();
}

SessionLists listsOf(const TProjectSessionData &data)
{
    return {itemsOf(data.DefImaDirs), itemsOf(data.LUsedInfo), data.LAcabados.value_or(QStringList()),
            itemsOf(data.LFBAlbums)};
}

SessionLists listsOf(const QList<TFileColec *> *DefImaDirs, const QList<TDocImageInfo *> *LUsedInfo,
                     const QStringList *LAcabados, const QList<TFBAlbum *> *LFBAlbums)
{
    return {itemsOf(DefImaDirs), itemsOf(LUsedInfo), LAcabados ? *LAcabados : QStringList(), itemsOf(LFBAlbums)};
}

// Carries the meaning of a null pointer into the record: on a save a missing preset is written
// with default values, and on a load it is not read at all.
template<class T>
std::optional<T> optionalOf(const T *record)
{
    return record ? std::optional<T>(*record) : std::nullopt;
}

// --- writing

void writeFonts(XmlNode root, const QList<TDuoFont *> &fonts)
{
    XmlNode list = root.appendChild("FONTS");
    for (const TDuoFont *f : fonts) {
        XmlNode n = list.appendChild("FONT");
        addText(n, "NAME", f->name);
        addText(n, "FILENAME", f->filename);
        addBool(n, "BOLD", f->bold);
        addBool(n, "ITALIC", f->italic);
        addFloat(n, "HCORRECTION", f->h_correction);
    }
}

void writePageOptions(XmlNode root, const TBasedocument &doc)
{
    // Once this element exists readPageOptions reads num_pos strictly, so the two belong together:
    // an element without a usable num_pos would make the project fail to load.
    XmlNode options = root.appendChild("PAGEOPTIONS");
    addInt(options, "num_pos", doc.pagenumeracio);
    addBool(options, "stretchhistogram", doc.stretchhistogram);
}

// readPresetColor forces the top byte to 0xFF on the way back, so a lower alpha in one of these
// colours does not survive a save and a load.
void writePresetColors(XmlNode root, const TProjectSessionData &data)
{
    XmlNode colors = root.appendChild("COLOR_PREDEFS");
    addColor(colors, "COLOR1", data.predefcolor1);
    addColor(colors, "COLOR2", data.predefcolor2);
    addColor(colors, "COLOR3", data.predefcolor3);
    addColor(colors, "COLOR4", data.predefcolor4);
}

void writeCalendarPreset(XmlNode root, const std::optional<Tprojcaldata> &currentcal)
{
    XmlNode cal = root.appendChild("CALENDAR");
    if (currentcal) {
        addText(cal, "MYCALID", currentcal->currentmycalid);
        addText(cal, "CALID", currentcal->currentcalid);
        addText(cal, "CALSANTID", currentcal->currentcalsantid);
        addInt(cal, "MONTH", currentcal->mes);
        addInt(cal, "YEAR", currentcal->any);
        addText(cal, "LANG", currentcal->currentlang);
        addBool(cal, "MOON", currentcal->showmoon);
        addBool(cal, "ANGLOSAX", currentcal->anglosax);
        addBool(cal, "NOTES", currentcal->notesmode);
    } else {
        // No month and no year: a reader takes its own defaults for them.
        for (const char *name : {"MYCALID", "CALID", "CALSANTID", "LANG"})
            addText(cal, name, QString());
        for (const char *name : {"MOON", "ANGLOSAX", "NOTES"})
            addBool(cal, name, false);
    }
}

void writeFontPreset(XmlNode root, const std::optional<Tprojfontdata> &currentfont)
{
    XmlNode n = root.appendChild("FONTPREDEF");
    // Without a preset a default-constructed record is written, so the element has the same
    // attributes either way.
    const Tprojfontdata font = currentfont.value_or(Tprojfontdata());
    addText(n, "NAME", font.fontname);
    addFloat(n, "SIZE", font.fontsize);
    addBool(n, "BOLD", font.bold);
    addBool(n, "ITALIC", font.italic);
    addBool(n, "UNDERLINE", font.underline);
    addBool(n, "AUTOSIZE", font.autosize);
    addBool(n, "SETTED", font.setted);
}

void writeDatabaseBinding(XmlNode root, const TBasedocument &doc)
{
    XmlNode db = root.appendChild("DB");
    addText(db, "filename", doc.db_filename);
    addBool(db, "fromuser", doc.db_fromuser);
    addBool(db, "horz_reg", doc.db_horz_reg);
    addInt(db, "pos", doc.db_pos);
    addText(db, "zipfilename", doc.db_zipfilename);
}

void writeShadow(XmlNode root, const TBaseshadow &shadow)
{
    XmlNode sh = root.appendChild("Shadow");
    addFloat(sh, "transparency", shadow.transp);
    addFloat(sh, "dif", shadow.dif);
    // The cast to signed makes a colour with its top bit set negative: 0xFF000000 is stored as
    // -16777216. readShadow undoes this by casting back to 32 unsigned bits.
    addInt(sh, "color", static_cast<qint32>(shadow.color));
    addFloat(sh, "ofx", shadow.ofx);
    addFloat(sh, "ofy", shadow.ofy);
}

// The lists come from the separate argument and not from data, whose own list members are unset
// when the save came through a long argument list. Reading data.LUsedInfo and the like here would
// lose that caller's entries.
void writeSessionData(XmlNode root, const TProjectSessionData &data, const SessionLists &lists)
{
    XmlNode session = root.appendChild("Session");
    addText(session.appendChild("Version"), "value", data.version);
    addFloat(session.appendChild("Date"), "value", data.date);
    addText(session.appendChild("Name"), "value", data.projectname);
    addText(session.appendChild("User"), "id", data.userid);
    XmlNode product = session.appendChild("Product");
    addText(product, "code", data.prodid);
    addText(product, "entorno", data.entornoid);
    addText(session.appendChild("OrigData"), "id", data.origprojid);
    addText(session.appendChild("Theme"), "code", data.themeid);
    addBool(session.appendChild("FromAutomatic"), "value", data.fromautomatic);

    XmlNode imageinfo = session.appendChild("Imageinfo");
    for (const TDocImageInfo *i : lists.used) {
        // Unrotated photos are left out, so after a load the list of used photos holds only the
        // rotated ones. FixDocument applies the same rule when it rebuilds this element.
        if (i->angle == 0)
            continue;
        XmlNode item = imageinfo.appendChild("imageinfo_item");
        addText(item, "filename", i->filename);
        addInt(item, "angle", i->angle);
    }
    XmlNode dirs = session.appendChild("ImageDirs");
    for (const TFileColec *c : lists.dirs) {
        XmlNode d = dirs.appendChild("Dir");
        addText(d, "value", c->dir);
        addText(d, "name", c->name);
        addInt(d, "type", c->tipus);
        // Only a collection of type fct_selec stores its files. For other types lfiles is dropped
        // and comes back empty, and readImageDirs makes the same test.
        if (c->tipus == fct_selec)
            for (const auto &f : c->lfiles)
                addText(d.appendChild("file"), "value", f->filename);
    }
    XmlNode acabados = session.appendChild("Acabados");
    for (const QString &id : lists.acabados)
        addText(acabados.appendChild("Acabado"), "id", id);
    XmlNode albums = session.appendChild("ImageFBAlbums");
    for (const TFBAlbum *a : lists.albums) {
        XmlNode n = albums.appendChild("Album");
        addText(n, "id", a->id);
        addText(n, "userid", a->user);
        addText(n, "name", a->name);
    }
}

void writePages(XmlNode root, const TBasedocument &doc, const QString &currentuserid, int apptype)
{
    XmlNode pages = root.appendChild("pages");
    for (int i = 0; i < doc.LPagesInfo.size(); ++i) {
        try {
            doc.LPagesInfo[i]->savetonode(pages, true, doc.OnExternalSave(), currentuserid);
        } catch (const std::exception &e) {
            // Adds the zero-based page index to the message, so a failure on the fourth page
            // starts with "page.savetonode:3". The original exception type is lost and only its
            // text goes on.
            throw Exception(QStringLiteral("page.savetonode:") + QString::number(i) + exceptionMessage(e));
        }
    }
    // The count depends on apptype, which the loaders are not given; they take this stored number
    // instead of counting again.
    addInt(pages, "fisicalpages", doc.FisicalPages(apptype));
}

// The whole project is built in memory first: a failing page stops the
// save before anything is written.
void buildProject(XmlDocument &xml, const TBasedocument &doc, const TProjectSessionData &data,
                  const SessionLists &lists, const QString &currentuserid, int apptype)
{
    // The readers look up each part by its name, so the element names bind the two sides and the
    // order here does not.
    XmlNode root = xml.createDocumentElement("doc");
    root.appendChild("CUSTOMSTR").setText(data.customstr);
    writeFonts(root, doc.LFonts);
    writePageOptions(root, doc);
    writePresetColors(root, data);
    writeCalendarPreset(root, data.currentcal);
    writeFontPreset(root, data.currentfont);
    writeDatabaseBinding(root, doc);
    writeShadow(root, *doc.shadow);
    writeSessionData(root, data, lists);
    writePages(root, doc, currentuserid, apptype);
}

// Writes straight into the caller's device, with no rename to fall back on, so a write that fails
// can leave part of the text there. A page that fails while the tree is built leaves the device
// untouched.
void writeProject(QIODevice &st, const TBasedocument &doc, const TProjectSessionData &data, const SessionLists &lists,
                  const QString &currentuserid, int apptype)
{
    XmlDocument xml;
    buildProject(xml, doc, data, lists, currentuserid, apptype);
    if (!xml.write(st))
        throw EFileError(QStringLiteral("Cannot write the project: ") + st.errorString());
}

// The file is replaced in one rename: the customer's previous file survives
// any failure.
void saveProject(const QString &filename, const TBasedocument &doc, const TProjectSessionData &data,
                 const SessionLists &lists, const QString &currentuserid, int apptype)
{
    XmlDocument xml;
    buildProject(xml, doc, data, lists, currentuserid, apptype);
    projectfile::save(filename, xml);
}

// --- reading

// A font entry; a flag without a value (missing or empty) is taken from the
// font's file name.
TDuoFont storedFont(const XmlNode &f)
{
    TDuoFont font;
    font.name = f.attribute("NAME");
    font.filename = f.attribute("FILENAME");
    const QString lower = font.filename.toLower();
    auto flag = [&](const char *name, QLatin1String inFileName) {
        // The guess is made only when no value is given: "Sans-BoldItalic.ttf" without flags
        // yields bold and italic, whatever the case of its letters. A value that is there but
        // unreadable gives false and never the guess.
        const QString given = f.attribute(name);
        return given.isEmpty() ? lower.contains(inFileName) : StrToBoolDefault(given, false);
    };
    font.bold = flag("BOLD", QLatin1String("bold"));
    font.italic = flag("ITALIC", QLatin1String("italic"));
    font.h_correction = getFloat(f, "HCORRECTION", 0);
    return font;
}

// Entries go through AddFont, so a repeated style updates the file name of the first one instead
// of adding a second. Nothing is cleared here: the fonts are added to those the document already
// has.
void readFonts(const XmlNode &fonts, TBasedocument &doc)
{
    if (!fonts)
        return;
    for (const XmlNode &n : fonts.children("FONT")) {
        const TDuoFont f = storedFont(n);
        doc.AddFont(f.name, f.filename, f.h_correction, f.bold, f.italic);
    }
}

// Without the element the caller's colours stay.
void readPresetColors(const XmlNode &colors, TProjectSessionData &data)
{
    if (!colors)
        return;
    // With the element present all four colours are replaced, and one without its attribute
    // becomes opaque white instead of keeping the caller's value.
    data.predefcolor1 = readPresetColor(colors, "COLOR1");
    data.predefcolor2 = readPresetColor(colors, "COLOR2");
    data.predefcolor3 = readPresetColor(colors, "COLOR3");
    data.predefcolor4 = readPresetColor(colors, "COLOR4");
}

// Month and year fall back to 1. That is also what a project saved without a preset gives back,
// since writeCalendarPreset leaves both out in that case.
Tprojcaldata storedCalendarPreset(const XmlNode &cal)
{
    Tprojcaldata c;
    c.currentmycalid = cal.attribute("MYCALID");
    c.currentcalid = cal.attribute("CALID");
    c.currentcalsantid = cal.attribute("CALSANTID");
    c.currentlang = cal.attribute("LANG");
    c.mes = getInt(cal, "MONTH", 1);
    c.any = getInt(cal, "YEAR", 1);
    c.showmoon = getBool(cal, "MOON", false);
    c.anglosax = getBool(cal, "ANGLOSAX", false);
    c.notesmode = getBool(cal, "NOTES", false);
    return c;
}

Tprojfontdata storedFontPreset(const XmlNode &n)
{
    Tprojfontdata f;
    f.fontname = n.attribute("NAME");
    f.fontsize = getFloat(n, "SIZE", 0);
    f.bold = getBool(n, "BOLD", false);
    f.italic = getBool(n, "ITALIC", false);
    f.underline = getBool(n, "UNDERLINE", false);
    f.autosize = getBool(n, "AUTOSIZE", false);
    f.setted = getBool(n, "SETTED", false);
    return f;
}

// The binding is replaced as a whole: a missing value resets to its default here, where readShadow
// would keep the one the document had.
void readDatabaseBinding(const XmlNode &db, TBasedocument &doc)
{
    doc.db_horz_reg = getBool(db, "horz_reg", false);
    doc.db_filename = db.attribute("filename");
    doc.db_fromuser = getBool(db, "fromuser", false);
    doc.db_pos = getInt(db, "pos", 1);
    doc.db_zipfilename = db.attribute("zipfilename");
}

void readPageOptions(const XmlNode &options, TBasedocument &doc)
{
    // Both options are reset when the element is missing, because a document that is loaded again
    // would otherwise keep those of the project before.
    if (!options) {
        doc.pagenumeracio = pn_none;
        doc.stretchhistogram = false;
        return;
    }
    doc.pagenumeracio = static_cast<TPageNumeracio>(
        strictRead("PAGEOPTIONS.num_pos", [&] { return StrToInt(options.attribute("num_pos")); }));
    doc.stretchhistogram = getBool(options, "stretchhistogram", false);
}

// The shadow comes back as it was written; missing values keep theirs.
void readShadow(const XmlNode &sh, TBaseshadow &shadow)
{
    if (!sh)
        return;
    shadow.transp = getFloat(sh, "transparency", shadow.transp);
    shadow.dif = getFloat(sh, "dif", shadow.dif);
    // The signed number written by writeShadow comes back through the cast: -16777216 becomes
    // 0xFF000000 again. The present colour is the default, so an unreadable value changes nothing.
    shadow.color = static_cast<quint32>(StrToInt64Default(sh.attribute("color"), shadow.color));
    shadow.ofx = getFloat(sh, "ofx", shadow.ofx);
    shadow.ofy = getFloat(sh, "ofy", shadow.ofy);
}

// The header values of Session. Without it: not automatic, dated now, no
// version, name, theme or original id; userid and prodid keep theirs.
void readSessionValues(const XmlNode &session, const QString &origprojidin, TProjectSessionData &data)
{
    // The two ids are left out of the reset on purpose of the contract above, so a caller sees its
    // own userid and prodid again when the project has no Session.
    if (!session) {
        data.fromautomatic = false;
        data.date = nowDays();
        data.version.clear();
        data.projectname.clear();
        data.themeid.clear();
        data.entornoid.clear();
        data.origprojid.clear();
        return;
    }
    const XmlNode fa = session.firstChild("FromAutomatic");
    // A missing element simply means false, but one that is there must hold a readable boolean or
    // the whole load stops.
    data.fromautomatic =
        fa ? strictRead("Session.FromAutomatic", [&] { return StrToBool(fa.attribute("value")); }) : false;
    // The whole double: minutes and seconds survive.
    const XmlNode d = session.firstChild("Date");
    // A missing element gives the present time, while an element with an unreadable value gives 0.
    data.date = d ? strToDoubleDefault(d.attribute("value"), 0) : nowDays();
    data.origprojid = session.firstChild("OrigData").attribute("id");
    // A project without an original id of its own takes the one the caller supplied. This has to
    // be settled before the pages are read, as each of them is handed the result.
    if (data.origprojid.isEmpty())
        data.origprojid = origprojidin;
    data.userid = session.firstChild("User").attribute("id");
    const XmlNode product = session.firstChild("Product");
    data.prodid = product.attribute("code");
    data.entornoid = product.attribute("entorno");
    if (const XmlNode theme = session.firstChild("Theme")) {
        data.themeid = theme.attribute("code");
    } else {
        // An entorno counts only together with a theme, so the one just read from Product is
        // dropped again. This step must therefore stay after the reading of Product.
        data.themeid.clear();
        data.entornoid.clear();
    }
    data.projectname = session.firstChild("Name").attribute("value");
    data.version = session.firstChild("Version").attribute("value");
}

// Each list item is appended as soon as it is read: a bad entry further on
// leaves the earlier ones with the caller.
void readAcabados(const XmlNode &session, QStringList &list)
{
    if (const XmlNode acabados = session.firstChild("Acabados"))
        for (const XmlNode &a : acabados.children("Acabado"))
            list.append(a.attribute("id"));
}

void readUsedInfo(const XmlNode &session, OwnedList<TDocImageInfo> &list)
{
    const XmlNode info = session.firstChild("Imageinfo");
    if (!info)
        return;
    // Taken once, so all entries of one load carry the same time. Only the file name and the angle
    // come from the project; the other arguments are fixed.
    const TDateTime now = nowDays();
    for (const XmlNode &item : info.children("imageinfo_item"))
        list.push_back(
            std::make_unique<TDocImageInfo>(item.attribute("filename"), storedAngle(item), false, 1, 1, now));
}

// ImageDirs is required.
void readImageDirs(const XmlNode &session, OwnedList<TFileColec> &list)
{
    QList<XmlNode> dirs;
    // Unlike the other list readers this one has no early return: a missing ImageDirs is handed on
    // to SelectNodesToList.
    SelectNodesToList(session.firstChild("ImageDirs"), QStringLiteral("Dir"), dirs);
    for (const XmlNode &d : dirs) {
        // Held by a unique_ptr until it is complete, so an exception half-way frees it and the
        // list only receives whole entries.
        auto c = std::make_unique<TFileColec>();
        c->dir = d.attribute("value");
        // The question mark stands for a missing attribute only; a name stored as empty stays
        // empty.
        c->name = d.hasAttribute("name") ? d.attribute("name") : QStringLiteral("?");
        c->tipus = static_cast<TFileColecTipus>(getInt(d, "type", 0));
        if (c->tipus == fct_selec)
            for (const XmlNode &f : d.children("file"))
                c->lfiles.append(std::make_shared<TFileInfo>(f.attribute("value")));
        list.push_back(std::move(c));
    }
}

void readAlbums(const XmlNode &session, OwnedList<TFBAlbum> &list)
{
    const XmlNode albums = session.firstChild("ImageFBAlbums");
    if (!albums)
        return;
    for (const XmlNode &a : albums.children("Album")) {
        auto album = std::make_unique<TFBAlbum>();
        album->name = a.attribute("name");
        album->user = a.attribute("userid");
        album->id = a.attribute("id");
        list.push_back(std::move(album));
    }
}

// The lists present in data, in the order their errors show.
void readSessionLists(const XmlNode &session, TProjectSessionData &data)
{
    if (!session)
        return;
    // A list that is absent from data is not read at all. The strict angles and the required
    // ImageDirs can therefore stop only a load that asked for those lists.
    if (data.LAcabados)
        readAcabados(session, *data.LAcabados);
    if (data.LUsedInfo)
        readUsedInfo(session, *data.LUsedInfo);
    if (data.DefImaDirs)
        readImageDirs(session, *data.DefImaDirs);
    if (data.LFBAlbums)
        readAlbums(session, *data.LFBAlbums);
}

// A page that fails to read stays in the document.
void readPages(const XmlNode &pages, const ProjectLoadOptions &options, const QString &origprojid, TBasedocument &doc)
{
    if (doc.OnExternalLoad()) {
        // The hook may change the elements it is handed: the pages to read
        // are the ones there before the first is read.
        const QList<XmlNode> pagList = pages.children("pag");
        const int n = static_cast<int>(pagList.size());
        for (int i = 0; i < n; ++i) {
            auto *page = new TBasePage(nullptr);
            page->Feditable = TBasedocument::FirstLastEditable(options.firstlastsimple, i, n);
            // Appended before it is read, so the document owns the page from here on and frees it
            // later even when loadfromnode throws.
            doc.LPagesInfo.append(page);
            try {
                page->loadfromnode(pagList[i], true, true, pp_both, true, doc.OnExternalLoad(), options.LConstants,
                                   origprojid, true);
            } catch (const std::exception &e) {
                throw Exception(QStringLiteral("page.loadfromnode:") + QString::number(i) + QLatin1Char(':') +
                                exceptionMessage(e));
            }
        }
        return;
    }
    // Nothing changes the tree while it is read. Each page is found when the
    // last one is done, its record lying just after the last one's in
    // memory, where a walk over them all first would wait for memory at
    // every page. Whether a page is the last is all its place needs of the
    // count; the reader does not look at it.
    int i = 0;
    // The index i only serves the page's place and the error text; the walk itself follows the
    // sibling elements.
    for (XmlNode pag = pages.firstChild("pag"); pag; ++i) {
        auto *page = new TBasePage(nullptr);
        doc.LPagesInfo.append(page);
        XmlNode next;
        // Finds the next page and sets the place of the current one, so it runs once on each way
        // out of the read, failures included. The count it passes is i + 2 while another page
        // follows and i + 1 for the last. With four pages, index 2 passes 4 and is not the last,
        // and index 3 passes 4 and is, just as with the real count.
        const auto place = [&] {
            next = pag.nextSibling("pag");
            page->Feditable = TBasedocument::FirstLastEditable(options.firstlastsimple, i, next ? i + 2 : i + 1);
        };
        try {
            page->loadfromnode(pag, true, true, pp_both, true, doc.OnExternalLoad(), options.LConstants, origprojid,
                               true);
        } catch (const std::exception &e) {
            place();
            throw Exception(QStringLiteral("page.loadfromnode:") + QString::number(i) + QLatin1Char(':') +
                            exceptionMessage(e));
        } catch (...) {
            // Exceptions not derived from std::exception go on unchanged, but the failed page
            // stays in the document and still needs its place.
            place();
            throw;
        }
        place();
        pag = next;
    }
}

// Hands the items of a list read over to the caller's list.
template<class T>
void appendReleased(std::optional<OwnedList<T>> &from, QList<T *> *to)
{
    if (!to)
        return;
    // release() passes ownership to the caller's raw pointer list. The optional must hold a list
    // whenever "to" is not null, which take() ensures by testing the same pointers.
    for (auto &item : *from)
        to->append(item.release());
    // After the loop the list holds only null unique_ptrs, so it is emptied to keep a later reader
    // of the record from meeting them.
    from->clear();
}

// The long argument lists' values as one record; the values are copied
// (cheaply).
TProjectSessionData sessionDataOf(const QString &userid, const QString &prodid, const QString &themeid,
                                  const QString &entornoid, const QString &origprojid, bool fromautomatic,
                                  const QString &projectname, TDateTime data, const QString &version,
                                  const QString &customstr, const Tprojcaldata *currentcal,
                                  const Tprojfontdata *currentfont, quint32 predefcolor1, quint32 predefcolor2,
                                  quint32 predefcolor3, quint32 predefcolor4)
{
    // Designated initialisers must follow the order in which the members are declared, so a member
    // moved in TProjectSessionData has to move here too. The four lists and fisicalpages are not
    // set: writers pass the lists separately, and take() fills in what a load needs.
    return {.userid = userid,
            .prodid = prodid,
            .themeid = themeid,
            .entornoid = entornoid,
            .origprojid = origprojid,
            .projectname = projectname,
            .version = version,
            .customstr = customstr,
            .fromautomatic = fromautomatic,
            .date = data,
            .currentcal = optionalOf(currentcal),
            .currentfont = optionalOf(currentfont),
            .predefcolor1 = predefcolor1,
            .predefcolor2 = predefcolor2,
            .predefcolor3 = predefcolor3,
            .predefcolor4 = predefcolor4};
}

// The reader's long argument list, bound by reference. Its values go into a
// TProjectSessionData and come back out, the items read appended to the
// caller's lists, also when reading stops half-way.
struct CallerSessionData
{
    // These four pointers may be null, which means that the caller does not want that list. The
    // order of the fields matters, because both long Loadfrom methods fill this struct by
    // position.
    QList<TFileColec *> *DefImaDirs;
    QList<TDocImageInfo *> *LUsedInfo;
    QStringList *LAcabados;
    QList<TFBAlbum *> *LFBAlbums;
    QString &userid;
    QString &prodid;
    QString &themeid;
    QString &entornoid;
    QString &origprojid;
    QString &projectname;
    QString &version;
    bool &fromautomatic;
    TDateTime &date;
    int &fisicalpages;
    QString &customstr;
    // Null when the caller does not want this preset; otherwise it supplies the starting value and
    // receives the result. The same holds for currentfont.
    Tprojcaldata *currentcal;
    Tprojfontdata *currentfont;
    quint32 &predefcolor1;
    quint32 &predefcolor2;
    quint32 &predefcolor3;
    quint32 &predefcolor4;

    // The caller's present values go in first, so whatever the project does not set comes back
    // unchanged, such as the preset colours when COLOR_PREDEFS is missing. The lists start empty
    // instead of as copies, so that giveBack appends only the new items and no entry is doubled.
    TProjectSessionData take() const
    {
        TProjectSessionData data =
            sessionDataOf(userid, prodid, themeid, entornoid, origprojid, fromautomatic, projectname, date, version,
                          customstr, currentcal, currentfont, predefcolor1, predefcolor2, predefcolor3, predefcolor4);
        data.fisicalpages = fisicalpages;
        if (DefImaDirs)
            data.DefImaDirs.emplace();
        if (LUsedInfo)
            data.LUsedInfo.emplace();
        if (LAcabados)
            data.LAcabados.emplace();
        if (LFBAlbums)
            data.LFBAlbums.emplace();
        return data;
    }

    // Lists are appended to, while the plain values are overwritten. It has to run exactly once
    // for each take(), since it moves the items out of the record.
    void giveBack(TProjectSessionData &data) const
    {
        appendReleased(data.DefImaDirs, DefImaDirs);
        appendReleased(data.LUsedInfo, LUsedInfo);
        if (LAcabados)
            LAcabados->append(*data.LAcabados);
        appendReleased(data.LFBAlbums, LFBAlbums);
        userid = data.userid;
        prodid = data.prodid;
        themeid = data.themeid;
        entornoid = data.entornoid;
        origprojid = data.origprojid;
        projectname = data.projectname;
        version = data.version;
        fromautomatic = data.fromautomatic;
        date = data.date;
        fisicalpages = data.fisicalpages;
        customstr = data.customstr;
        // The optional is known to be filled here: optionalOf filled it from this same pointer,
        // and the header reader assigns to its content without ever resetting it.
        if (currentcal)
            *currentcal = *data.currentcal;
        if (currentfont)
            *currentfont = *data.currentfont;
        predefcolor1 = data.predefcolor1;
        predefcolor2 = data.predefcolor2;
        predefcolor3 = data.predefcolor3;
        predefcolor4 = data.predefcolor4;
    }

    // The results go back on both paths, before the exception travels on. If the third page fails,
    // the caller still receives the header values and the lists read up to then.
    template<class Read>
    void read(Read &&readInto) const
    {
        TProjectSessionData data = take();
        try {
            readInto(data);
        } catch (...) {
            giveBack(data);
            throw;
        }
        giveBack(data);
    }
};

} // namespace

// ----------------------------------------------------------------- writing

void TBasedocument::savetofile(const QString &filename, const TProjectSessionData &data, const QString &currentuserid,
                               int apptype) const
{
    // Two user ids are in play: the one in data is stored in Session, while currentuserid is only
    // passed on to the pages as they are saved.
    saveProject(filename, *this, data, listsOf(data), currentuserid, apptype);
}

void TBasedocument::savetostream(QIODevice &st, const TProjectSessionData &data, const QString &currentuserid,
                                 int apptype) const
{
    writeProject(st, *this, data, listsOf(data), currentuserid, apptype);
}

void TBasedocument::savetofile(const QString &filename, const QList<TFileColec *> *DefImaDirs,
                               const QList<TDocImageInfo *> *LUsedInfo, const QStringList *LAcabados,
                               const QList<TFBAlbum *> *LFBAlbums, const QString &userid, const QString &prodid,
                               const QString &themeid, const QString &entornoid, const QString &origprojid,
                               bool fromautomatic, const QString &projectname, TDateTime data, const QString &version,
                               const QString &customstr, const QString &currentuserid, const Tprojcaldata *currentcal,
                               const Tprojfontdata *currentfont, quint32 predefcolor1, quint32 predefcolor2,
                               quint32 predefcolor3, quint32 predefcolor4, int apptype) const
{
    // The record built here is a temporary that lives until saveProject returns, so passing it by
    // reference is enough. The caller's lists travel beside it as borrowed pointers and are not
    // put into the record.
    saveProject(filename, *this,
                sessionDataOf(userid, prodid, themeid, entornoid, origprojid, fromautomatic, projectname, data, version,
                              customstr, currentcal, currentfont, predefcolor1, predefcolor2, predefcolor3,
                              predefcolor4),
                listsOf(DefImaDirs, LUsedInfo, LAcabados, LFBAlbums), currentuserid, apptype);
}

void TBasedocument::savetostream(QIODevice &st, const QList<TFileColec *> *DefImaDirs,
                                 const QList<TDocImageInfo *> *LUsedInfo, const QStringList *LAcabados,
                                 const QList<TFBAlbum *> *LFBAlbums, const QString &userid, const QString &prodid,
                                 const QString &themeid, const QString &entornoid, const QString &origprojid,
                                 bool fromautomatic, const QString &projectname, TDateTime data, const QString &version,
                                 const QString &customstr, const QString &currentuserid, const Tprojcaldata *currentcal,
                                 const Tprojfontdata *currentfont, quint32 predefcolor1, quint32 predefcolor2,
                                 quint32 predefcolor3, quint32 predefcolor4, int apptype) const
{
    writeProject(st, *this,
                 sessionDataOf(userid, prodid, themeid, entornoid, origprojid, fromautomatic, projectname, data,
                               version, customstr, currentcal, currentfont, predefcolor1, predefcolor2, predefcolor3,
                               predefcolor4),
                 listsOf(DefImaDirs, LUsedInfo, LAcabados, LFBAlbums), currentuserid, apptype);
}

// ----------------------------------------------------------------- reading

void TBasedocument::Loadfromfile(const QString &filename, TProjectSessionData &data, const ProjectLoadOptions &options)
{
    QFile f(filename);
    // The file is opened before the document is touched, so an exception from this call leaves the
    // present project in place.
    projectfile::openForReading(f);
    Loadfromstream(f, data, options);
}

void TBasedocument::Loadfromstream(QIODevice &st, TProjectSessionData &data, const ProjectLoadOptions &options)
{
    // A fresh start: no pages, the given constants, no fonts. The copies are
    // made first, so the document's own list may be passed in.
    ClearLPageInfo();
    QList<TWebConstant *> copies;
    if (options.LConstants)
        for (const TWebConstant *c : *options.LConstants)
            copies.append(new TWebConstant(c->key, c->value, c->desc, c->maxchars, c->tipus));
    ClearLConstants();
    // When the caller passes the document's own list, options.LConstants points to this very
    // object. By now it holds the copies, so the pages read below get live entries and not the
    // deleted ones.
    LConstants = copies;
    ClearLFonts();

    // The document has already been emptied at this point, so a stream that fails to parse leaves
    // it without pages and fonts and not with the project it had before.
    XmlDocument doc;
    projectfile::load(st, doc);
    const XmlNode root = projectfile::root(doc);
    // The header comes before the pages because it settles data.origprojid, which readPages passes
    // to each page.
    LoadHeaderfromroot(root, data, options.origprojidin);

    const XmlNode pages = projectfile::pages(root);
    // Taken as stored and not compared with the pages that follow; 0 when the attribute is
    // missing.
    data.fisicalpages = getInt(pages, "fisicalpages", 0);
    readPages(pages, options, data.origprojid, *this);
}

void TBasedocument::LoadHeaderfromroot(const XmlNode &root, TProjectSessionData &data, const QString &origprojidin)
{
    // The parts are applied one after another, so an exception from a strict value leaves the
    // earlier ones in effect: when num_pos fails, the fonts, colours and presets are already set
    // and Session has not been read.
    data.customstr = customString(root);
    readFonts(root.firstChild("FONTS"), *this);
    readPresetColors(root.firstChild("COLOR_PREDEFS"), data);
    // A preset is read only if the caller put one into the optional, whose old content is then
    // replaced whole.
    if (data.currentcal)
        *data.currentcal = storedCalendarPreset(root.firstChild("CALENDAR"));
    if (data.currentfont)
        *data.currentfont = storedFontPreset(root.firstChild("FONTPREDEF"));
    readDatabaseBinding(root.firstChild("DB"), *this);
    readPageOptions(root.firstChild("PAGEOPTIONS"), *this);
    readShadow(root.firstChild("Shadow"), *shadow);
    const XmlNode session = root.firstChild("Session");
    readSessionValues(session, origprojidin, data);
    readSessionLists(session, data);
}

void TBasedocument::Loadfromfile(const QString &filename, QList<TFileColec *> *DefImaDirs,
                                 QList<TDocImageInfo *> *LUsedInfo, QStringList *LAcabados,
                                 QList<TFBAlbum *> *LFBAlbums, QString &userid, QString &prodid, QString &themeid,
                                 QString &entornoid, const QString &origprojidin, QString &origprojid,
                                 QString &projectname, QString &version, bool &fromautomatic, TDateTime &date,
                                 int &fisicalpages, int firstlastsimple, const WebConstantList *LConstants,
                                 QString &customstr, Tprojcaldata *currentcal, Tprojfontdata *currentfont,
                                 quint32 &predefcolor1, quint32 &predefcolor2, quint32 &predefcolor3,
                                 quint32 &predefcolor4)
{
    // The values are bound by position and must follow the fields of CallerSessionData. Many
    // neighbours share a type, so two swapped strings or colours would still compile and end up in
    // each other's variables. The same list stands in Loadfromstream below.
    CallerSessionData{DefImaDirs, LUsedInfo,  LAcabados,   LFBAlbums,    userid,        prodid,       themeid,
                      entornoid,  origprojid, projectname, version,      fromautomatic, date,         fisicalpages,
                      customstr,  currentcal, currentfont, predefcolor1, predefcolor2,  predefcolor3, predefcolor4}
        .read([&](TProjectSessionData &d) {
            Loadfromfile(filename, d, {origprojidin, firstlastsimple, LConstants});
        });
}

void TBasedocument::Loadfromstream(QIODevice &st, QList<TFileColec *> *DefImaDirs, QList<TDocImageInfo *> *LUsedInfo,
                                   QStringList *LAcabados, QList<TFBAlbum *> *LFBAlbums, QString &userid,
                                   QString &prodid, QString &themeid, QString &entornoid, const QString &origprojidin,
                                   QString &origprojid, QString &projectname, QString &version, bool &fromautomatic,
                                   TDateTime &date, int &fisicalpages, int firstlastsimple,
                                   const WebConstantList *LConstants, QString &customstr, Tprojcaldata *currentcal,
                                   Tprojfontdata *currentfont, quint32 &predefcolor1, quint32 &predefcolor2,
                                   quint32 &predefcolor3, quint32 &predefcolor4)
{
    CallerSessionData{DefImaDirs, LUsedInfo,  LAcabados,   LFBAlbums,    userid,        prodid,       themeid,
                      entornoid,  origprojid, projectname, version,      fromautomatic, date,         fisicalpages,
                      customstr,  currentcal, currentfont, predefcolor1, predefcolor2,  predefcolor3, predefcolor4}
        .read([&](TProjectSessionData &d) {
            Loadfromstream(st, d, {origprojidin, firstlastsimple, LConstants});
        });
}

// Fills the document itself in full, with pages, fonts, shadow and options; only the session
// values go into a record that is thrown away. The stream form below does the same.
void TBasedocument::LoadfromfileMini(const QString &filename)
{
    TProjectSessionData discarded;
    Loadfromfile(filename, discarded);
}

void TBasedocument::LoadfromstreamMini(QIODevice &st)
{
    TProjectSessionData discarded;
    Loadfromstream(st, discarded);
}

// ------------------------------------------- saved files, without a document

void TBasedocument::GetDirs(const QString &filename, QStringList &Ldirs)
{
    QFile f(filename);
    projectfile::openForReading(f);
    GetDirs(f, Ldirs);
}

// Appends to Ldirs without clearing it, so one list can collect the folders of several projects. A
// project without Session adds nothing.
void TBasedocument::GetDirs(QIODevice &st, QStringList &Ldirs)
{
    XmlDocument doc;
    projectfile::load(st, doc);
    const XmlNode session = projectfile::root(doc).firstChild("Session");
    if (!session)
        return;
    QList<XmlNode> dirs;
    SelectNodesToList(session.firstChild("ImageDirs"), QStringLiteral("Dir"), dirs);
    for (const XmlNode &d : dirs)
        Ldirs.append(d.attribute("value"));
}

// Without a Theme element themeid keeps the value it came with, so a caller should preset it to
// recognise that case.
void TBasedocument::GetTheme(QIODevice &st, QString &themeid)
{
    XmlDocument doc;
    projectfile::load(st, doc);
    if (const XmlNode theme = projectfile::root(doc).firstChild("Session").firstChild("Theme"))
        themeid = theme.attribute("code");
}

// Here the output is always overwritten, with an empty string when the element is missing, and the
// document's own state is not touched.
void TBasedocument::LoadfromstreamCustomString(QIODevice &st, QString &customstr) const
{
    XmlDocument doc;
    projectfile::load(st, doc);
    customstr = customString(projectfile::root(doc));
}

void TBasedocument::ChangeUser(const QString &filename, const QString &filename2, const QString &newuser)
{
    XmlDocument doc;
    projectfile::load(filename, doc);
    const XmlNode root = projectfile::root(doc);
    // The id is changed only where a User element exists; none is added. The rest of the work and
    // the save go ahead either way.
    if (XmlNode user = root.firstChild("Session").firstChild("User"))
        user.setAttribute("id", newuser);

    // Older writers stored camera names as they came; the readers expect them
    // encoded. Encoded names keep their text.
    QList<XmlNode> pags;
    SelectNodesToList(root.firstChild("pages"), QStringLiteral("pag"), pags);
    for (const XmlNode &pag : pags) {
        QList<XmlNode> elems;
        SelectNodesToList(pag.firstChild("formes"), QStringLiteral("elem"), elems);
        for (const XmlNode &elem : elems) {
            const QString clase = elem.attribute("clase");
            // The class name has to match one of the two exactly; elements of other classes are
            // left as they are.
            if (clase != TbaseImage::StaticClassName() && clase != TBaseBackground::StaticClassName())
                continue;
            XmlNode exif = TBaseshape::ownNode(elem).firstChild("ExifData");
            if (!exif)
                continue;
            // Decoding first makes the step repeatable: "Acme X" becomes "Acme%20X", and
            // "Acme%20X" decodes to "Acme X" and is encoded to the same text again. Encoding alone
            // would turn its percent sign into "%25" at each run. Attributes that are missing are
            // not created.
            for (const char *name : {"camera_make", "camera_model"})
                if (exif.hasAttribute(name))
                    exif.setAttribute(name, PercentEncode(PercentDecode(exif.attribute(name))));
        }
    }
    projectfile::save(filename2, doc);
}

void TBasedocument::FixDocument(const QString &filename)
{
    XmlDocument doc;
    projectfile::load(filename, doc);
    XmlNode info = projectfile::root(doc).firstChild("Session").firstChild("Imageinfo");
    // Without the element there is nothing to repair, and the file is not rewritten.
    if (!info)
        return;

    // Repeated entries made the list grow with every save; the first one of
    // a photo is the one the reader has always used.
    QList<QPair<QString, int>> kept;
    QSet<QString> seen;
    for (const XmlNode &item : info.children("imageinfo_item")) {
        const QString name = item.attribute("filename");
        if (seen.contains(name))
            continue;
        // Only the first entry of a name has its angle converted. If that fails, the exception
        // leaves before the save, so the file keeps its old content.
        seen.insert(name);
        kept.append({name, storedAngle(item)});
    }
    // The names and angles were copied out beforehand because this removes the elements they came
    // from.
    info.removeChildren();
    for (const auto &[name, angle] : kept) {
        // Zero angles are dropped here and not in the loop above, so that a first entry of 0 still
        // hides later ones of the same photo. From A 90, B 0, A 180 and B 270 only A 90 is
        // written.
        if (angle == 0)
            continue;
        XmlNode item = info.appendChild("imageinfo_item");
        addText(item, "filename", name);
        addInt(item, "angle", angle);
    }
    projectfile::save(filename, doc);
}
