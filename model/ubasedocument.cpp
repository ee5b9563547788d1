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

#include <QBuffer>
#include <QFile>
#include <QPair>
#include <QSet>

using namespace modelxml;

namespace {

// Runs a strict conversion; its error names the element and attribute.
template<class F>
auto strictRead(const char *where, F &&f)
{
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
    return strictRead("Imageinfo.imageinfo_item.angle", [&] { return StrToInt(item.attribute("angle")); });
}

TDateTime nowDays()
{
    return dateTimeToDays(Clock::now());
}

// A stored preset colour: its low 32 bits made opaque; opaque white when
// missing or unreadable.
quint32 readPresetColor(const XmlNode &n, const char *name)
{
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

TBasedocument::~TBasedocument()
{
    ClearLConstants();
    ClearLFonts();
    ClearLPageInfo();
}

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

void TBasedocument::DelFont(const QString &fontname)
{
    for (qsizetype i = LFonts.size() - 1; i >= 0; --i) {
        if (LFonts[i]->name == fontname)
            delete LFonts.takeAt(i);
    }
}

void TBasedocument::GetFont(int i, QString &name, QString &filename, float &h, bool &bold, bool &italic) const
{
    const TDuoFont *f = LFonts.at(i);
    name = f->name;
    filename = f->filename;
    h = f->h_correction;
    bold = f->bold;
    italic = f->italic;
}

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
    int count = 0;
    for (const TBasePage *p : LPagesInfo) {
        if (p->Fistapa)
            continue;
        count += p->Feditable == pe_all ? 2 : 1;
    }
    return count;
}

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

// ----------------------------------------------------------------- writing

void TBasedocument::savetofile(const QString &filename, const QList<TFileColec *> *DefImaDirs,
                               const QList<TDocImageInfo *> *LUsedInfo, const QStringList *LAcabados,
                               const QList<TFBAlbum *> *LFBAlbums, const QString &userid, const QString &prodid,
                               const QString &themeid, const QString &entornoid, const QString &origprojid,
                               bool fromautomatic, const QString &projectname, TDateTime data, const QString &version,
                               const QString &customstr, const QString &currentuserid, const Tprojcaldata *currentcal,
                               const Tprojfontdata *currentfont, quint32 predefcolor1, quint32 predefcolor2,
                               quint32 predefcolor3, quint32 predefcolor4, int apptype) const
{
    // The whole project is made in memory first, then replaces the file in
    // one rename: the customer's previous file survives any failure.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    savetostream(buffer, DefImaDirs, LUsedInfo, LAcabados, LFBAlbums, userid, prodid, themeid, entornoid, origprojid,
                 fromautomatic, projectname, data, version, customstr, currentuserid, currentcal, currentfont,
                 predefcolor1, predefcolor2, predefcolor3, predefcolor4, apptype);
    projectfile::save(filename, buffer.data());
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
    XmlDocument doc;
    XmlNode root = doc.createDocumentElement("doc");

    root.appendChild("CUSTOMSTR").setText(customstr);

    XmlNode fonts = root.appendChild("FONTS");
    for (const TDuoFont *f : LFonts) {
        XmlNode n = fonts.appendChild("FONT");
        n.setAttribute("NAME", f->name);
        n.setAttribute("FILENAME", f->filename);
        setBool(n, "BOLD", f->bold);
        setBool(n, "ITALIC", f->italic);
        setFloat(n, "HCORRECTION", f->h_correction);
    }

    XmlNode options = root.appendChild("PAGEOPTIONS");
    setInt(options, "num_pos", pagenumeracio);
    setBool(options, "stretchhistogram", stretchhistogram);

    XmlNode colors = root.appendChild("COLOR_PREDEFS");
    setColor(colors, "COLOR1", predefcolor1);
    setColor(colors, "COLOR2", predefcolor2);
    setColor(colors, "COLOR3", predefcolor3);
    setColor(colors, "COLOR4", predefcolor4);

    XmlNode cal = root.appendChild("CALENDAR");
    if (currentcal) {
        cal.setAttribute("MYCALID", currentcal->currentmycalid);
        cal.setAttribute("CALID", currentcal->currentcalid);
        cal.setAttribute("CALSANTID", currentcal->currentcalsantid);
        setInt(cal, "MONTH", currentcal->mes);
        setInt(cal, "YEAR", currentcal->any);
        cal.setAttribute("LANG", currentcal->currentlang);
        setBool(cal, "MOON", currentcal->showmoon);
        setBool(cal, "ANGLOSAX", currentcal->anglosax);
        setBool(cal, "NOTES", currentcal->notesmode);
    } else {
        for (const char *name : {"MYCALID", "CALID", "CALSANTID", "LANG"})
            cal.setAttribute(name, QString());
        for (const char *name : {"MOON", "ANGLOSAX", "NOTES"})
            setBool(cal, name, false);
    }

    XmlNode fontpredef = root.appendChild("FONTPREDEF");
    const Tprojfontdata none;
    const Tprojfontdata &font = currentfont ? *currentfont : none;
    fontpredef.setAttribute("NAME", font.fontname);
    setFloat(fontpredef, "SIZE", font.fontsize);
    setBool(fontpredef, "BOLD", font.bold);
    setBool(fontpredef, "ITALIC", font.italic);
    setBool(fontpredef, "UNDERLINE", font.underline);
    setBool(fontpredef, "AUTOSIZE", font.autosize);
    setBool(fontpredef, "SETTED", font.setted);

    XmlNode db = root.appendChild("DB");
    db.setAttribute("filename", db_filename);
    setBool(db, "fromuser", db_fromuser);
    setBool(db, "horz_reg", db_horz_reg);
    setInt(db, "pos", db_pos);
    db.setAttribute("zipfilename", db_zipfilename);

    XmlNode sh = root.appendChild("Shadow");
    setFloat(sh, "transparency", shadow->transp);
    setFloat(sh, "dif", shadow->dif);
    setInt(sh, "color", static_cast<qint32>(shadow->color));
    setFloat(sh, "ofx", shadow->ofx);
    setFloat(sh, "ofy", shadow->ofy);

    XmlNode session = root.appendChild("Session");
    session.appendChild("Version").setAttribute("value", version);
    setFloat(session.appendChild("Date"), "value", data);
    session.appendChild("Name").setAttribute("value", projectname);
    session.appendChild("User").setAttribute("id", userid);
    XmlNode product = session.appendChild("Product");
    product.setAttribute("code", prodid);
    product.setAttribute("entorno", entornoid);
    session.appendChild("OrigData").setAttribute("id", origprojid);
    session.appendChild("Theme").setAttribute("code", themeid);
    setBool(session.appendChild("FromAutomatic"), "value", fromautomatic);

    XmlNode imageinfo = session.appendChild("Imageinfo");
    if (LUsedInfo) {
        for (const TDocImageInfo *i : *LUsedInfo) {
            if (i->angle == 0)
                continue;
            XmlNode item = imageinfo.appendChild("imageinfo_item");
            item.setAttribute("filename", i->filename);
            setInt(item, "angle", i->angle);
        }
    }
    XmlNode dirs = session.appendChild("ImageDirs");
    if (DefImaDirs) {
        for (const TFileColec *c : *DefImaDirs) {
            XmlNode d = dirs.appendChild("Dir");
            d.setAttribute("value", c->dir);
            d.setAttribute("name", c->name);
            setInt(d, "type", c->tipus);
            if (c->tipus == fct_selec)
                for (const auto &f : c->lfiles)
                    d.appendChild("file").setAttribute("value", f->filename);
        }
    }
    XmlNode acabados = session.appendChild("Acabados");
    if (LAcabados)
        for (const QString &id : *LAcabados)
            acabados.appendChild("Acabado").setAttribute("id", id);
    XmlNode albums = session.appendChild("ImageFBAlbums");
    if (LFBAlbums) {
        for (const TFBAlbum *a : *LFBAlbums) {
            XmlNode n = albums.appendChild("Album");
            n.setAttribute("id", a->id);
            n.setAttribute("userid", a->user);
            n.setAttribute("name", a->name);
        }
    }

    XmlNode pages = root.appendChild("pages");
    for (int i = 0; i < LPagesInfo.size(); ++i) {
        try {
            LPagesInfo[i]->savetonode(pages, true, FOnExternalSave, currentuserid);
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("page.savetonode:") + QString::number(i) + exceptionMessage(e));
        }
    }
    setInt(pages, "fisicalpages", FisicalPages(apptype));

    const QByteArray bytes = doc.toBytes();
    if (st.write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write the project: ") + st.errorString());
}

// ----------------------------------------------------------------- reading

void TBasedocument::Loadfromfile(const QString &filename, QList<TFileColec *> *DefImaDirs,
                                 QList<TDocImageInfo *> *LUsedInfo, QStringList *LAcabados,
                                 QList<TFBAlbum *> *LFBAlbums, QString &userid, QString &prodid, QString &themeid,
                                 QString &entornoid, const QString &origprojidin, QString &origprojid,
                                 QString &projectname, QString &version, bool &fromautomatic, TDateTime &date,
                                 int &fisicalpages, int firstlastsimple, const TWebConstantList *LConstants,
                                 QString &customstr, Tprojcaldata *currentcal, Tprojfontdata *currentfont,
                                 quint32 &predefcolor1, quint32 &predefcolor2, quint32 &predefcolor3,
                                 quint32 &predefcolor4)
{
    QFile f(filename);
    projectfile::openForReading(f);
    Loadfromstream(f, DefImaDirs, LUsedInfo, LAcabados, LFBAlbums, userid, prodid, themeid, entornoid, origprojidin,
                   origprojid, projectname, version, fromautomatic, date, fisicalpages, firstlastsimple, LConstants,
                   customstr, currentcal, currentfont, predefcolor1, predefcolor2, predefcolor3, predefcolor4);
}

void TBasedocument::LoadfromfileMini(const QString &filename)
{
    QFile f(filename);
    projectfile::openForReading(f);
    LoadfromstreamMini(f);
}

void TBasedocument::LoadfromstreamMini(QIODevice &st)
{
    QString userid, prodid, themeid, entornoid, origprojid, projectname, version, customstr;
    bool fromautomatic = false;
    TDateTime date = 0;
    int fisicalpages = 0;
    quint32 c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    Loadfromstream(st, nullptr, nullptr, nullptr, nullptr, userid, prodid, themeid, entornoid, QString(), origprojid,
                   projectname, version, fromautomatic, date, fisicalpages, 0, nullptr, customstr, nullptr, nullptr, c1,
                   c2, c3, c4);
}

void TBasedocument::Loadfromstream(QIODevice &st, QList<TFileColec *> *DefImaDirs, QList<TDocImageInfo *> *LUsedInfo,
                                   QStringList *LAcabados, QList<TFBAlbum *> *LFBAlbums, QString &userid,
                                   QString &prodid, QString &themeid, QString &entornoid, const QString &origprojidin,
                                   QString &origprojid, QString &projectname, QString &version, bool &fromautomatic,
                                   TDateTime &date, int &fisicalpages, int firstlastsimple,
                                   const TWebConstantList *LConstantsIn, QString &customstr, Tprojcaldata *currentcal,
                                   Tprojfontdata *currentfont, quint32 &predefcolor1, quint32 &predefcolor2,
                                   quint32 &predefcolor3, quint32 &predefcolor4)
{
    // 1. A fresh start: no pages, the given constants, no fonts. The copies
    // are made first, so the document's own list may be passed in.
    ClearLPageInfo();
    QList<TWebConstant *> copies;
    if (LConstantsIn)
        for (const TWebConstant *c : *LConstantsIn)
            copies.append(new TWebConstant(c->key, c->value, c->desc, c->maxchars, c->tipus));
    ClearLConstants();
    LConstants = copies;
    ClearLFonts();

    // 2. Parse.
    XmlDocument doc;
    projectfile::load(st, doc);
    const XmlNode root = projectfile::root(doc);

    // 3. Custom string.
    customstr = customString(root);

    // 4. Fonts; a flag without a value (missing or empty) is taken from the
    // font's file name.
    if (const XmlNode fonts = root.firstChild("FONTS")) {
        for (const XmlNode &f : fonts.children("FONT")) {
            const QString file = f.attribute("FILENAME");
            const QString lower = file.toLower();
            auto flag = [&](const char *name, QLatin1String inFileName) {
                const QString given = f.attribute(name);
                return given.isEmpty() ? lower.contains(inFileName) : StrToBoolDefault(given, false);
            };
            const bool bold = flag("BOLD", QLatin1String("bold"));
            const bool italic = flag("ITALIC", QLatin1String("italic"));
            AddFont(f.attribute("NAME"), file, getFloat(f, "HCORRECTION", 0), bold, italic);
        }
    }

    // 5. Preset colours; without the element the caller's stay.
    if (const XmlNode colors = root.firstChild("COLOR_PREDEFS")) {
        predefcolor1 = readPresetColor(colors, "COLOR1");
        predefcolor2 = readPresetColor(colors, "COLOR2");
        predefcolor3 = readPresetColor(colors, "COLOR3");
        predefcolor4 = readPresetColor(colors, "COLOR4");
    }

    // 6. Calendar preset.
    if (currentcal) {
        const XmlNode cal = root.firstChild("CALENDAR");
        currentcal->currentmycalid = cal.attribute("MYCALID");
        currentcal->currentcalid = cal.attribute("CALID");
        currentcal->currentcalsantid = cal.attribute("CALSANTID");
        currentcal->currentlang = cal.attribute("LANG");
        currentcal->mes = getInt(cal, "MONTH", 1);
        currentcal->any = getInt(cal, "YEAR", 1);
        currentcal->showmoon = getBool(cal, "MOON", false);
        currentcal->anglosax = getBool(cal, "ANGLOSAX", false);
        currentcal->notesmode = getBool(cal, "NOTES", false);
    }

    // 7. Font preset.
    if (currentfont) {
        const XmlNode f = root.firstChild("FONTPREDEF");
        currentfont->fontname = f.attribute("NAME");
        currentfont->fontsize = getFloat(f, "SIZE", 0);
        currentfont->bold = getBool(f, "BOLD", false);
        currentfont->italic = getBool(f, "ITALIC", false);
        currentfont->underline = getBool(f, "UNDERLINE", false);
        currentfont->autosize = getBool(f, "AUTOSIZE", false);
        currentfont->setted = getBool(f, "SETTED", false);
    }

    // 8. Database binding.
    const XmlNode db = root.firstChild("DB");
    db_horz_reg = getBool(db, "horz_reg", false);
    db_filename = db.attribute("filename");
    db_fromuser = getBool(db, "fromuser", false);
    db_pos = getInt(db, "pos", 1);
    db_zipfilename = db.attribute("zipfilename");

    // 9. Page options.
    if (const XmlNode options = root.firstChild("PAGEOPTIONS")) {
        pagenumeracio = static_cast<TPageNumeracio>(
            strictRead("PAGEOPTIONS.num_pos", [&] { return StrToInt(options.attribute("num_pos")); }));
        stretchhistogram = getBool(options, "stretchhistogram", false);
    } else {
        pagenumeracio = pn_none;
        stretchhistogram = false;
    }

    // The shadow comes back as it was written; missing values keep theirs.
    if (const XmlNode sh = root.firstChild("Shadow")) {
        shadow->transp = getFloat(sh, "transparency", shadow->transp);
        shadow->dif = getFloat(sh, "dif", shadow->dif);
        shadow->color = static_cast<quint32>(StrToInt64Default(sh.attribute("color"), shadow->color));
        shadow->ofx = getFloat(sh, "ofx", shadow->ofx);
        shadow->ofy = getFloat(sh, "ofy", shadow->ofy);
    }

    // 10. The caller's project data.
    const XmlNode session = root.firstChild("Session");
    if (session) {
        const XmlNode fa = session.firstChild("FromAutomatic");
        fromautomatic =
            fa ? strictRead("Session.FromAutomatic", [&] { return StrToBool(fa.attribute("value")); }) : false;
        // The whole double: minutes and seconds survive.
        const XmlNode d = session.firstChild("Date");
        date = d ? StrToDoubleDefault(d.attribute("value"), 0) : nowDays();
        origprojid = session.firstChild("OrigData").attribute("id");
        if (origprojid.isEmpty())
            origprojid = origprojidin;
        userid = session.firstChild("User").attribute("id");
        const XmlNode product = session.firstChild("Product");
        prodid = product.attribute("code");
        entornoid = product.attribute("entorno");
        if (const XmlNode theme = session.firstChild("Theme")) {
            themeid = theme.attribute("code");
        } else {
            themeid.clear();
            entornoid.clear();
        }
        projectname = session.firstChild("Name").attribute("value");
        version = session.firstChild("Version").attribute("value");
    } else {
        fromautomatic = false;
        date = nowDays();
        version.clear();
        projectname.clear();
        themeid.clear();
        entornoid.clear();
        origprojid.clear();
    }

    // 11 to 14. The caller's lists.
    if (session && LAcabados) {
        if (const XmlNode acabados = session.firstChild("Acabados"))
            for (const XmlNode &a : acabados.children("Acabado"))
                LAcabados->append(a.attribute("id"));
    }
    if (session && LUsedInfo) {
        if (const XmlNode info = session.firstChild("Imageinfo")) {
            const TDateTime now = nowDays();
            for (const XmlNode &item : info.children("imageinfo_item")) {
                LUsedInfo->append(new TDocImageInfo(item.attribute("filename"), storedAngle(item), false, 1, 1, now));
            }
        }
    }
    if (session && DefImaDirs) {
        QList<XmlNode> dirs;
        SelectNodesToList(session.firstChild("ImageDirs"), QStringLiteral("Dir"), dirs);
        for (const XmlNode &d : dirs) {
            auto *c = new TFileColec;
            DefImaDirs->append(c);
            c->dir = d.attribute("value");
            c->name = d.hasAttribute("name") ? d.attribute("name") : QStringLiteral("?");
            c->tipus = static_cast<TFileColecTipus>(getInt(d, "type", 0));
            if (c->tipus == fct_selec)
                for (const XmlNode &f : d.children("file"))
                    c->lfiles.append(std::make_shared<TFileInfo>(f.attribute("value")));
        }
    }
    if (session && LFBAlbums) {
        if (const XmlNode albums = session.firstChild("ImageFBAlbums")) {
            for (const XmlNode &a : albums.children("Album")) {
                auto *album = new TFBAlbum;
                album->name = a.attribute("name");
                album->user = a.attribute("userid");
                album->id = a.attribute("id");
                LFBAlbums->append(album);
            }
        }
    }

    // 15. The pages.
    const XmlNode pages = projectfile::pages(root);
    fisicalpages = getInt(pages, "fisicalpages", 0);
    const QList<XmlNode> pagList = pages.children("pag");
    const int n = static_cast<int>(pagList.size());
    for (int i = 0; i < n; ++i) {
        auto *page = new TBasePage(nullptr);
        page->Feditable = FirstLastEditable(firstlastsimple, i, n);
        LPagesInfo.append(page);
        try {
            page->loadfromnode(pagList[i], true, true, pp_both, true, FOnExternalLoad, LConstantsIn, origprojid, true);
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("page.loadfromnode:") + QString::number(i) + QLatin1Char(':') +
                            exceptionMessage(e));
        }
    }
}

// ------------------------------------------- saved files, without a document

void TBasedocument::GetDirs(const QString &filename, QStringList &Ldirs)
{
    QFile f(filename);
    projectfile::openForReading(f);
    GetDirs(f, Ldirs);
}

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

void TBasedocument::GetTheme(QIODevice &st, QString &themeid)
{
    XmlDocument doc;
    projectfile::load(st, doc);
    if (const XmlNode theme = projectfile::root(doc).firstChild("Session").firstChild("Theme"))
        themeid = theme.attribute("code");
}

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
            if (clase != TbaseImage::StaticClassName() && clase != TBaseBackground::StaticClassName())
                continue;
            XmlNode exif = TBaseshape::ownNode(elem).firstChild("ExifData");
            if (!exif)
                continue;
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
        seen.insert(name);
        kept.append({name, storedAngle(item)});
    }
    info.removeChildren();
    for (const auto &[name, angle] : kept) {
        if (angle == 0)
            continue;
        XmlNode item = info.appendChild("imageinfo_item");
        item.setAttribute("filename", name);
        setInt(item, "angle", angle);
    }
    projectfile::save(filename, doc);
}
