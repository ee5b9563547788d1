/*
 * Stores a calendar page object in XML, reads it back and exports it as script. One table, kAttrs,
 * drives all three paths for the simple settings: each row ties an attribute name to a form, a
 * reading rule and a calendar field. Days are held in two lists joined only by the day number,
 * LEvents for what a day contains and Lineas for how its texts are laid out. Both addevent and the
 * loader go through addEvent, which reuses the event of a day and adds or drops its layout with
 * its texts. Loading runs base class, attributes, events, then variables.
 */
#include "ubasecalendar.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <variant>

using namespace modelxml;

TDiaRenderInfo::TDiaRenderInfo(qint32 dia)
    : dia(dia)
{
}

// A fresh event gets a new identifier, which the writer stores as the "id" attribute and a later
// load hands back.
TEventCal::TEventCal() : id(NewGuidString())
{
}

// Takes the identifier read from the file, so that no GUID is generated only to be overwritten.
TEventCal::TEventCal(QString storedId) : id(std::move(storedId))
{
}

namespace {

// --------------------------------------------------- the attribute table

enum class Form { Int, Text, Bool, Color32, Color24 };
// WithDefault: always read, def when unreadable. IfPresent: read only when the
// attribute is not empty (a lenient read falls back to def). Strict: read only
// when not empty, and an unreadable value fails the load.
enum class Read { WithDefault, IfPresent, Strict };

using Member =
    std::variant<qint32 TbaseCalendar::*, bool TbaseCalendar::*, QString TbaseCalendar::*, quint32 TbaseCalendar::*>;

// One row of the table. form decides which member type std::get takes out of field: qint32 for
// Int, QString for Text, bool for Bool, quint32 for both colours. A row whose form and field
// disagree still compiles and throws std::bad_variant_access when it is first used.
struct Attr
{
    const char *name;
    Form form;
    Read read;
    Member field;
    qint32 def = 0; // for WithDefault and lenient IfPresent reads
};

using C = TbaseCalendar;

// In the order the calendar writes them.
const Attr kAttrs[] = {
    {"dicid", Form::Int, Read::Strict, &C::fdicid},
    {"diclang", Form::Text, Read::IfPresent, &C::fdiclang},
    {"year", Form::Int, Read::WithDefault, &C::fany},
    {"fontname", Form::Text, Read::IfPresent, &C::ffontname},
    {"fontbold", Form::Bool, Read::IfPresent, &C::ffontbold},
    {"fontitalic", Form::Bool, Read::IfPresent, &C::ffontitalic},
    {"fontautosize", Form::Bool, Read::IfPresent, &C::ffontautosize},
    {"fontnametext", Form::Text, Read::IfPresent, &C::ffontnametext},
    {"fontboldtext", Form::Bool, Read::IfPresent, &C::ffontboldtext},
    {"fontitalictext", Form::Bool, Read::IfPresent, &C::ffontitalictext},
    {"fontautosizetext", Form::Bool, Read::IfPresent, &C::ffontautosizetext},
    {"fontnamefestivo", Form::Text, Read::IfPresent, &C::ffontnamefestivo},
    {"fontboldfestivo", Form::Bool, Read::IfPresent, &C::ffontboldfestivo},
    {"fontitalicfestivo", Form::Bool, Read::IfPresent, &C::ffontitalicfestivo},
    {"fontautosizefestivo", Form::Bool, Read::IfPresent, &C::ffontautosizefestivo},
    {"fontnamesanto", Form::Text, Read::IfPresent, &C::ffontnamesanto},
    {"fontboldsanto", Form::Bool, Read::IfPresent, &C::ffontboldsanto},
    {"fontitalicsanto", Form::Bool, Read::IfPresent, &C::ffontitalicsanto},
    {"fontautosizesanto", Form::Bool, Read::IfPresent, &C::ffontautosizesanto},
    {"headerfontname", Form::Text, Read::IfPresent, &C::fheaderfontname},
    {"headerfontbold", Form::Bool, Read::IfPresent, &C::fheaderfontbold},
    {"headerfontitalic", Form::Bool, Read::IfPresent, &C::fheaderfontitalic},
    {"headerfontautosize", Form::Bool, Read::IfPresent, &C::fheaderfontautosize},
    {"weeksfontname", Form::Text, Read::IfPresent, &C::fweeksfontname},
    {"weeksfontbold", Form::Bool, Read::IfPresent, &C::fweeksfontbold},
    {"weeksfontitalic", Form::Bool, Read::IfPresent, &C::fweeksfontitalic},
    {"weeksfontautosize", Form::Bool, Read::IfPresent, &C::fweeksfontautosize},
    {"daynamesfontname", Form::Text, Read::IfPresent, &C::fdaynamesfontname},
    {"daynamesfontbold", Form::Bool, Read::IfPresent, &C::fdaynamesfontbold},
    {"daynamesfontitalic", Form::Bool, Read::IfPresent, &C::fdaynamesfontitalic},
    {"daynamesfontautosize", Form::Bool, Read::IfPresent, &C::fdaynamesfontautosize},
    {"daystonotesenabled", Form::Bool, Read::WithDefault, &C::fdaystonotesenabled, 1},
    {"month", Form::Int, Read::WithDefault, &C::fmes},
    {"showmonth", Form::Bool, Read::WithDefault, &C::fshowmes},
    {"showdays", Form::Bool, Read::WithDefault, &C::fshowdays},
    {"noweeksvisible", Form::Bool, Read::WithDefault, &C::fnoweeksvisible},
    {"notexts", Form::Bool, Read::WithDefault, &C::fnotexts},
    {"disabletext", Form::Bool, Read::WithDefault, &C::fdisabletext},
    {"disablefestivo", Form::Bool, Read::WithDefault, &C::fdisablefestivo},
    {"disablesanto", Form::Bool, Read::WithDefault, &C::fdisablesanto},
    {"anglosax", Form::Bool, Read::WithDefault, &C::fanglosax},
    {"notesmode", Form::Bool, Read::WithDefault, &C::fnotesmode},
    {"fixedmode", Form::Bool, Read::WithDefault, &C::ffixedmode},
    {"showyear", Form::Bool, Read::WithDefault, &C::fshowyear},
    {"showgridH", Form::Bool, Read::WithDefault, &C::fshowgridH},
    {"showgridV", Form::Bool, Read::WithDefault, &C::fshowgridV},
    {"gridW", Form::Int, Read::WithDefault, &C::fgridW, 1},
    {"limitfive", Form::Bool, Read::WithDefault, &C::flimitfive},
    {"headerpercent", Form::Int, Read::Strict, &C::fheaderpercent},
    {"headerpercentfont", Form::Int, Read::Strict, &C::fheaderpercentfont},
    {"daynamespercent", Form::Int, Read::Strict, &C::fdaynamespercent},
    {"daynamesfontpercent", Form::Int, Read::Strict, &C::fdaynamesfontpercent},
    {"textnormalfontpercent", Form::Int, Read::Strict, &C::ftextnormalpercent},
    {"textnotesfontpercent", Form::Int, Read::Strict, &C::ftextnotespercent},
    {"fontnormalfontpercent", Form::Int, Read::Strict, &C::ffontnormalpercent},
    {"fontnotesfontpercent", Form::Int, Read::Strict, &C::ffontnotespercent},
    {"fontnormalhorzalign", Form::Int, Read::Strict, &C::ffontnormalhorzalign},
    {"fontnormalfontpercentdesp", Form::Int, Read::Strict, &C::ffontnormalpercentdesp},
    {"festivonormalfontpercent", Form::Int, Read::Strict, &C::ffestivonormalpercent},
    {"festivonotesfontpercent", Form::Int, Read::Strict, &C::ffestivonotespercent},
    {"santonormalfontpercent", Form::Int, Read::Strict, &C::fsantonormalpercent},
    {"santonotesfontpercent", Form::Int, Read::Strict, &C::fsantonotespercent},
    {"daynamesbackcolornull", Form::Bool, Read::IfPresent, &C::fdaynamesbackcolorNull},
    {"daynamesbackcolor", Form::Color32, Read::IfPresent, &C::fdaynamesbackcolor},
    {"showmoon", Form::Bool, Read::Strict, &C::fshowmoon},
    {"backcolornull", Form::Bool, Read::IfPresent, &C::fbackcolorNull},
    {"backcolor", Form::Color32, Read::IfPresent, &C::fbackcolor},
    {"backcolor2", Form::Color32, Read::IfPresent, &C::fbackcolor2},
    {"gridcolor", Form::Color24, Read::IfPresent, &C::fgridcolor},
    {"weeknumberscolor", Form::Color24, Read::IfPresent, &C::fweeknumberscolor},
    {"daynamescolor", Form::Color24, Read::IfPresent, &C::fdaynamescolor},
    {"holidayscolor", Form::Color24, Read::IfPresent, &C::fholidayscolor},
    {"dayscolor", Form::Color24, Read::IfPresent, &C::fdayscolor},
    {"headercolor_month", Form::Color24, Read::IfPresent, &C::fheadercolor_month},
    {"headercolor_year", Form::Color24, Read::IfPresent, &C::fheadercolor_year},
    {"headertransp", Form::Bool, Read::WithDefault, &C::fheadertransp},
};

// The reader takes the attributes in its own order; it matters where a
// strict value stops the load.
const char *const kReadOrder[] = {
    "year", "month", "showmonth", "noweeksvisible", "notexts", "disabletext", "disablesanto", "disablefestivo",
    "anglosax", "showdays", "notesmode", "fixedmode", "showyear", "showgridH", "showgridV", "gridW", "limitfive",
    "daystonotesenabled",
    // the seven fonts: day numbers, text, holiday, saint, weeks, day names, header
    "fontname", "fontbold", "fontitalic", "fontautosize", "fontnametext", "fontboldtext", "fontitalictext",
    "fontautosizetext", "fontnamefestivo", "fontboldfestivo", "fontitalicfestivo", "fontautosizefestivo",
    "fontnamesanto", "fontboldsanto", "fontitalicsanto", "fontautosizesanto", "weeksfontname", "weeksfontbold",
    "weeksfontitalic", "weeksfontautosize", "daynamesfontname", "daynamesfontbold", "daynamesfontitalic",
    "daynamesfontautosize", "headerfontname", "headerfontbold", "headerfontitalic", "headerfontautosize", "dicid",
    "diclang", "headerpercent", "headerpercentfont", "daynamespercent", "daynamesfontpercent", "textnormalfontpercent",
    "textnotesfontpercent", "fontnormalfontpercent", "fontnotesfontpercent", "fontnormalhorzalign",
    "fontnormalfontpercentdesp", "festivonormalfontpercent", "festivonotesfontpercent", "santonormalfontpercent",
    "santonotesfontpercent", "daynamesbackcolornull", "daynamesbackcolor", "showmoon", "backcolornull", "backcolor",
    "backcolor2", "gridcolor", "weeknumberscolor", "daynamescolor", "holidayscolor", "dayscolor", "headercolor_month",
    "headercolor_year", "headertransp"};

// Returns a reference into kAttrs itself, not a copy, because readOrder works out the row's index
// from its address. The throw is reached only by a name in kReadOrder that has no row in the
// table.
const Attr &attrNamed(const char *name)
{
    for (const Attr &a : kAttrs)
        if (qstrcmp(a.name, name) == 0)
            return a;
    throw Exception(QStringLiteral("calendar attribute not known:") + QLatin1String(name));
}

void writeAttr(const TbaseCalendar &c, XmlNode e, const Attr &a)
{
    switch (a.form) {
    case Form::Int:
        addInt(e, a.name, c.*std::get<qint32 C::*>(a.field));
        break;
    case Form::Text:
        addText(e, a.name, c.*std::get<QString C::*>(a.field));
        break;
    case Form::Bool:
        addBool(e, a.name, c.*std::get<bool C::*>(a.field));
        break;
    case Form::Color32:
        // Written as a signed number: 0xFFFFFFFF goes into the file as -1.
        addInt(e, a.name, static_cast<qint32>(c.*std::get<quint32 C::*>(a.field)));
        break;
    case Form::Color24:
        addColor(e, a.name, c.*std::get<quint32 C::*>(a.field));
        break;
    }
}

// v: the value's bytes, null when the attribute is missing (read as empty).
void readAttr(TbaseCalendar &c, const char *v, const Attr &a)
{
    // An absent or empty attribute leaves the field as it was before the load, unless the row is
    // WithDefault: then a missing "gridW" sets 1 and a missing "year" sets 0.
    if (a.read != Read::WithDefault && (!v || !*v))
        return;
    // Matters only for Int and Bool below; texts and colours are read the same way under each
    // rule.
    const bool strict = a.read == Read::Strict;
    switch (a.form) {
    case Form::Int:
        c.*std::get<qint32 C::*>(a.field) = strict ? utf8ToInt(v) : utf8ToIntDefault(v, a.def);
        break;
    case Form::Text:
        c.*std::get<QString C::*>(a.field) = v ? QString::fromUtf8(v) : QString();
        break;
    case Form::Bool:
        c.*std::get<bool C::*>(a.field) = strict ? utf8ToBool(v) : utf8ToBoolDefault(v, a.def != 0);
        break;
    case Form::Color32:
    case Form::Color24:
        // The fallback is 0 here; def is not looked at.
        c.*std::get<quint32 C::*>(a.field) = utf8HtmlToColor(v, 0);
        break;
    }
}

constexpr size_t kAttrCount = std::size(kAttrs);

// The places in kAttrs of kReadOrder's names.
const std::array<size_t, std::size(kReadOrder)> &readOrder()
{
    // Worked out once, on the first load of a calendar, and shared afterwards. kReadOrder must
    // name each row of kAttrs: a row left out of it would be written and exported but not read
    // back, with no error to show it.
    static const auto order = [] {
        std::array<size_t, std::size(kReadOrder)> o{};
        for (size_t i = 0; i < o.size(); ++i)
            o[i] = static_cast<size_t>(&attrNamed(kReadOrder[i]) - kAttrs);
        return o;
    }();
    return order;
}

// Names compared in place: short, and most differ in their first bytes.
bool sameAttrName(const char *a, const char *b)
{
    // Stops at the first difference or at the end of a. Equal names stop on both terminators;
    // "font" against "fontname" stops after four letters, where the end of one meets an "n", and
    // gives false.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The place in kAttrs of an attribute name, kAttrCount for another name;
// the writer's order makes guess the likely one.
size_t attrIndex(const char *name, size_t guess)
{
    // Attributes in table order hit the guess at once: after "year" at index 2 the guess is 3,
    // "fontname". The bound matters after the last row, when the guess equals kAttrCount.
    if (guess < kAttrCount && sameAttrName(kAttrs[guess].name, name))
        return guess;
    for (size_t i = 0; i < kAttrCount; ++i)
        if (sameAttrName(kAttrs[i].name, name))
            return i;
    return kAttrCount;
}

// ---------------------------------------------------------- day layouts

void writeLinea(XmlNode render, const char *kind, const TDiaRenderLineaInfo &info)
{
    XmlNode k = render.appendChild(kind);
    addFloat(k, "actual_fontsize", info.realfontsize);
    addBool(k, "zeromargin", info.zeromargin);
    ubasememo::writeColumns(k, info.L, false);
}

// k: the day layout's child of that kind, null when missing.
void readLinea(const XmlNode &k, TDiaRenderLineaInfo &info)
{
    // A missing child leaves info alone, so the single line that addEvent made for that text
    // stays.
    if (!k)
        return;
    info.realfontsize = getFloat(k, "actual_fontsize", 0);
    info.zeromargin = getBool(k, "zeromargin", false);
    // Drops the columns already there, such as that single line, before the stored ones are read.
    ClearColumns(info.L);
    ubasememo::readColumns(k, info.L, false);
}

// One column holding the text as a single line, or nothing for an empty text.
void setSingleLine(TDiaRenderLineaInfo &info, const QString &text)
{
    // Cleared before the empty check, so a text that has become empty also loses its old line.
    ClearColumns(info.L);
    if (text.isEmpty())
        return;
    auto *c = new TColumn;
    c->cheight = -1.0f;
    c->L.append(new TRow(text, false, QString(), 0, 0, 0));
    info.L.append(c);
}

// TbaseCalendar::addevent; without singleLines the day's layout is found
// or made but not filled, for a reader that fills all three from the file.
// A stored identifier that is not empty (UTF-8 bytes, null for none) is the
// event's: a new event takes it in place of a fresh one.
TEventCal *addEvent(TbaseCalendar &c, qint32 dia, const QString &text, const QString &santo, const QString &festivo,
                    const QString &icocolec, const QString &icofilename, const QString &filename, bool holiday,
                    bool forcenotes, bool singleLines, const char *storedId = nullptr)
{
    const bool hasStoredId = storedId && *storedId;
    // One event per day: a second call for day 5 rewrites the event already there. Its identifier
    // then stays unless a stored one comes with the call, and its crop is not touched here.
    TEventCal *ev = c.findevent(dia);
    if (!ev) {
        ev = hasStoredId ? new TEventCal(QString::fromUtf8(storedId)) : new TEventCal;
        c.LEvents.append(ev);
    } else if (hasStoredId) {
        ev->id = QString::fromUtf8(storedId);
    }
    ev->dia = dia;
    ev->text = text;
    ev->santo = santo;
    ev->festivo = festivo;
    ev->ico->filename = icofilename;
    ev->ico->colec = icocolec;
    ev->filename = filename;
    ev->holiday = holiday;
    ev->forcenotes = forcenotes;

    // After this step the day has a layout exactly when one of its three texts is not empty.
    // loadfromnode may then add one for a stored "render".
    if (!text.isEmpty() || !santo.isEmpty() || !festivo.isEmpty()) {
        TDiaRenderInfo *r = TbaseCalendar::finddia(dia, c.Lineas);
        if (!r)
            r = TbaseCalendar::adddia(dia, c.Lineas);
        // Without singleLines the columns of a layout already there stay as they are until the
        // caller fills them.
        if (singleLines) {
            setSingleLine(*r->text, text);
            setSingleLine(*r->santo, santo);
            setSingleLine(*r->festivo, festivo);
        }
    } else if (TDiaRenderInfo *r = TbaseCalendar::finddia(dia, c.Lineas)) {
        c.Lineas.removeOne(r);
        delete r;
    }
    return ev;
}

// The text of the child's first CDATA section, percent-decoded; empty when
// the child is missing.
QString decodedChild(const XmlNode &c)
{
    return c ? decodedText(c) : QString();
}

// What the reader takes of a "calevent" and of its "render", in the written
// order: one pass over each instead of a look-up per name.
constexpr std::string_view kEventChildNames[] = {"text", "santo", "festivo", "ico", "CropData", "render"};
using EventChildren = XmlChildSlots<kEventChildNames>;
constexpr std::string_view kEventAttributeNames[] = {"day", "id", "filename", "holiday", "forcenotes"};
using EventAttributes = XmlAttributeSlots<kEventAttributeNames>;
constexpr std::string_view kRenderChildNames[] = {"text", "santo", "festivo"};
using RenderChildren = XmlChildSlots<kRenderChildNames>;

} // namespace

// ------------------------------------------------------------ the object

TbaseCalendar::TbaseCalendar(TObject *pare)
    : TBaseshape(pare)
    , dayNames({QStringLiteral("Lunes"), QStringLiteral("Martes"), QStringLiteral("Miércoles"),
                QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                QStringLiteral("Domingo")})
    , monthNames({QStringLiteral("Enero"), QStringLiteral("Febrero"), QStringLiteral("Marzo"), QStringLiteral("Abril"),
                  QStringLiteral("Mayo"), QStringLiteral("Junio"), QStringLiteral("Julio"), QStringLiteral("Agosto"),
                  QStringLiteral("Septiembre"), QStringLiteral("Octubre"), QStringLiteral("Noviembre"),
                  QStringLiteral("Diciembre")})
{
    // Gives Lvars its full length from the start, since the writer and the script export run over
    // as many variables as it holds.
    ResetVariables();
}

// Both lists own what they point to, so an event or layout pointer taken from them is no longer
// valid after the calendar is destroyed or the list is cleared.
TbaseCalendar::~TbaseCalendar()
{
    ClearLineas();
    ClearEvents();
}

void TbaseCalendar::ClearLineas()
{
    qDeleteAll(Lineas);
    Lineas.clear();
}

void TbaseCalendar::ClearEvents()
{
    qDeleteAll(LEvents);
    LEvents.clear();
}

void TbaseCalendar::ResetVariables()
{
    // Cleared first because resize alone would keep the old texts.
    Lvars.clear();
    Lvars.resize(NumVariables); // null texts, made in one allocation
}

TEventCal *TbaseCalendar::findevent(qint32 dia) const
{
    for (TEventCal *e : LEvents)
        if (e->dia == dia)
            return e;
    return nullptr;
}

// Static and given the list, so that it serves both the calendar's own Lineas and the layouts
// Fgencalendar returns. Null when the day has none.
TDiaRenderInfo *TbaseCalendar::finddia(qint32 dia, const QList<TDiaRenderInfo *> &L)
{
    for (TDiaRenderInfo *r : L)
        if (r->dia == dia)
            return r;
    return nullptr;
}

TDiaRenderInfo *TbaseCalendar::adddia(qint32 dia, QList<TDiaRenderInfo *> &L)
{
    // Of two layouts for one day the later would stay hidden, since finddia returns the first
    // match; callers therefore look the day up first.
    if (finddia(dia, L))
        throw Exception(QStringLiteral("Adddia duplicate"));
    auto *r = new TDiaRenderInfo(dia);
    L.append(r);
    return r;
}

// The returned event still belongs to the calendar. Texts that are not empty become plain single
// lines in Lineas, replacing a layout loaded earlier for that day.
TEventCal *TbaseCalendar::addevent(qint32 dia, const QString &text, const QString &santo, const QString &festivo,
                                   const QString &icocolec, const QString &icofilename, const QString &filename,
                                   bool holiday, bool forcenotes)
{
    return addEvent(*this, dia, text, santo, festivo, icocolec, icofilename, filename, holiday, forcenotes, true);
}

// Deletes the event, so pointers to it end here; false when the day has none. A layout of that day
// in Lineas is not touched, but the writer goes by events and does not write it.
bool TbaseCalendar::removeevent(qint32 dia)
{
    TEventCal *ev = findevent(dia);
    if (!ev)
        return false;
    LEvents.removeOne(ev);
    delete ev;
    return true;
}

// ----------------------------------------------------------------- writing

void TbaseCalendar::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    TBaseshape::savetonode(n, OnExternalsave, currentuserid);
    // The base class part is outside the try, so its exceptions pass unchanged. A std::exception
    // from the calendar's part leaves as an Exception with the text exceptionMessage gives for it;
    // the element may then be partly written.
    try {
        writeCalendar(n.appendChild(ClassName()));
    } catch (const std::exception &e) {
        throw Exception(exceptionMessage(e));
    }
}

void TbaseCalendar::writeCalendar(XmlNode e) const
{
    for (const Attr &a : kAttrs)
        writeAttr(*this, e, a);

    // The day layouts as the live calendar lays them out now, else the stored ones.
    QList<TDiaRenderInfo *> generated;
    if (Fgencalendar)
        generated = Fgencalendar(true);
    // The callback's layouts belong to this method once returned. The guard deletes them on return
    // and also when a writer call throws. It holds a reference to generated, so it must be
    // declared after that list, to be destroyed before it.
    struct Free
    {
        QList<TDiaRenderInfo *> &l;
        ~Free() { qDeleteAll(l); }
    } freeGenerated{generated};
    // The callback's presence decides, not its result: if it returns no layouts, the stored ones
    // in Lineas are not used and each event gets an empty "render".
    const QList<TDiaRenderInfo *> &layouts = Fgencalendar ? generated : Lineas;

    XmlNode events = e.appendChild("calevents");
    for (const TEventCal *ev : LEvents) {
        XmlNode c = events.appendChild("calevent");
        addInt(c, "day", ev->dia);
        appendCDataChild(c, "text", PercentEncode(ev->text));
        appendCDataChild(c, "santo", PercentEncode(ev->santo));
        appendCDataChild(c, "festivo", PercentEncode(ev->festivo));
        addText(c, "id", ev->id);
        addText(c, "filename", ev->filename);
        XmlNode ico = c.appendChild("ico");
        addText(ico, "colec", ev->ico->colec);
        addText(ico, "filename", ev->ico->filename);
        ev->FCrop->savetonode(c.appendChild("CropData"));
        addBool(c, "holiday", ev->holiday);
        addBool(c, "forcenotes", ev->forcenotes);

        // Used for a day without a layout, so that each "calevent" gets a "render" with all three
        // children. On loading, that makes singleLines false.
        const TDiaRenderInfo empty(ev->dia);
        const TDiaRenderInfo *r = finddia(ev->dia, layouts);
        if (!r)
            r = &empty;
        XmlNode render = c.appendChild("render");
        writeLinea(render, "text", *r->text);
        writeLinea(render, "santo", *r->santo);
        writeLinea(render, "festivo", *r->festivo);
    }

    // Each entry is written with its index, empty ones too, so the reader does not depend on their
    // order.
    XmlNode vars = e.appendChild("variables");
    for (int i = 0; i < Lvars.size(); ++i) {
        XmlNode v = vars.appendChild("var");
        addInt(v, "index", i);
        addText(v, "value", PercentEncode(Lvars.at(i)));
    }
}

// ----------------------------------------------------------------- reading

void TbaseCalendar::readAttributes(const XmlNode &e)
{
    // One pass over the element takes each known value (the first of a name,
    // as a look-up finds it); they are then read in the reader's order.
    // "currentday" is read but never written.
    const char *values[kAttrCount] = {};
    // The pointers are used after the walk has ended, so forEachAttribute must hand out text that
    // outlives the callback.
    const char *currentday = nullptr;
    size_t next = 0;
    e.forEachAttribute([&](const char *name, const char *value) {
        const size_t i = attrIndex(name, next);
        if (i == kAttrCount) {
            if (!currentday && sameAttrName("currentday", name))
                currentday = value;
            return;
        }
        if (!values[i])
            values[i] = value;
        // An unknown name returns above without moving next, so an extra attribute in between does
        // not spoil the guess for the one after it.
        next = i + 1;
    });
    // Set ahead of the strict reads, so it is taken even when one of them stops the load; -1 when
    // missing or unreadable.
    fcurrentday = utf8ToIntDefault(currentday, -1);
    // A strict failure leaves the rows before it already set: a bad "dicid" comes after the fonts
    // and before the percentages.
    for (const size_t i : readOrder())
        readAttr(*this, values[i], kAttrs[i]);
}

void TbaseCalendar::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                                 const WebConstantList *LConstants, const QString &basetemplateid)
{
    TBaseshape::loadfromnode(n, OnExternalLoad, LConstants, basetemplateid);
    const XmlNode e = ownNode(n);
    // Throws for an unreadable strict value. The old events and layouts are then still in place,
    // since they are cleared only afterwards, while the base class part has already been loaded
    // from the new node.
    readAttributes(e);

    ClearLineas();
    ClearEvents();
    if (const XmlNode events = e.firstChild("calevents")) {
        for (XmlNode c = events.firstChild("calevent"); c; c = c.nextSibling("calevent")) {
            const EventChildren child(c);
            const EventAttributes a(c);
            const XmlNode ico = child["ico"];
            // A stored layout of all three texts replaces the single lines
            // a new event gets, so they are not made.
            const XmlNode stored = child["render"];
            std::optional<RenderChildren> layout;
            if (stored)
                layout.emplace(stored);
            // !stored comes first because layout is empty without a "render". If only "text" is
            // stored, single lines are made for all three and readLinea then replaces the first,
            // so santo and festivo keep theirs.
            const bool singleLines =
                !stored || !(*layout)["text"] || !(*layout)["santo"] || !(*layout)["festivo"];
            // An event without a readable day goes to day 0. Elements that repeat a day end up in
            // one event with the later values.
            TEventCal *ev = addEvent(*this, intValue(a["day"], 0), decodedChild(child["text"]),
                                     decodedChild(child["santo"]), decodedChild(child["festivo"]),
                                     ico ? percentDecodeOrRaw(ico.attribute("colec")) : QString(),
                                     ico ? percentDecodeOrRaw(ico.attribute("filename")) : QString(),
                                     textValue(a["filename"]), boolValue(a["holiday"], false),
                                     boolValue(a["forcenotes"], false), singleLines, a["id"]);
            if (const XmlNode crop = child["CropData"])
                ev->FCrop->loadfromnode(crop);
            if (stored) {
                // addEvent makes no layout for an event without texts, such as one with only a
                // filename; a stored "render" still gets one here.
                TDiaRenderInfo *r = finddia(ev->dia, Lineas);
                if (!r)
                    r = adddia(ev->dia, Lineas);
                readLinea((*layout)["text"], *r->text);
                readLinea((*layout)["santo"], *r->santo);
                readLinea((*layout)["festivo"], *r->festivo);
            }
        }
    }

    // The stored variables come back; an index outside the list is ignored.
    ResetVariables();
    if (const XmlNode vars = e.firstChild("variables")) {
        for (XmlNode v = vars.firstChild("var"); v; v = v.nextSibling("var")) {
            // A missing index reads as -1 and is dropped by the range check; of two entries with
            // the same index the later wins.
            const int i = getInt(v, "index", -1);
            if (i >= 0 && i < NumVariables)
                Lvars[i] = decodedValue(v, "value");
        }
    }
}

// ------------------------------------------------------------ script export

QString TbaseCalendar::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    // Month first, then year. The script names the object obj, which the statements from
    // customjavascriptprops rely on.
    return QStringLiteral("var obj=page.newdtpcalendar(") + QString::number(fmes) + QLatin1Char(',') +
           QString::number(fany) + QStringLiteral(");");
}

// Builds the script that fills obj: the table's settings, then each event, then the variables, and
// the base class statements last. Event texts, file names and variables are percent-encoded, while
// the settings' texts go through text() alone.
QString TbaseCalendar::customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                             const QString &colecimagebaseurl) const
{
    using namespace jsexport;
    QString out;
    for (const Attr &a : kAttrs) {
        const QString name = QLatin1String(a.name);
        if (name == QLatin1String("diclang"))
            continue; // goes with the dictionary's id
        if (name == QLatin1String("dicid")) {
            out += call(QStringLiteral("obj.setdic"), {QString::number(fdicid), text(fdiclang)});
            continue;
        }
        // The setter is the attribute name after "obj.set", so "gridW" gives obj.setgridW and
        // renaming a row changes both the file and the script. The two header colours are spelt
        // differently in the script.
        QString setter = QStringLiteral("obj.set") + name;
        if (name == QLatin1String("headercolor_month"))
            setter = QStringLiteral("obj.setheadercolorMonth");
        else if (name == QLatin1String("headercolor_year"))
            setter = QStringLiteral("obj.setheadercolorYear");
        QString value;
        switch (a.form) {
        case Form::Int:
            value = QString::number(this->*std::get<qint32 C::*>(a.field));
            break;
        case Form::Text:
            value = text(this->*std::get<QString C::*>(a.field));
            break;
        case Form::Bool:
            value = flag(this->*std::get<bool C::*>(a.field));
            break;
        // Both forms go out as HTML colour text, whereas the file holds Color32 as a plain number.
        case Form::Color32:
        case Form::Color24:
            value = text(ColorToHtml(this->*std::get<quint32 C::*>(a.field)));
            break;
        }
        out += call(setter, {value});
    }
    for (const TEventCal *ev : LEvents) {
        // ico and ev are declared anew for each event, which var allows, and the statements that
        // follow refer to them. The call passes festivo before santo, the reverse of addevent in
        // this class.
        out += QStringLiteral("var ico=new Object();") +
               assign(QStringLiteral("ico.filename"), text(PercentEncode(ev->ico->filename))) +
               assign(QStringLiteral("ico.colec"), text(PercentEncode(ev->ico->colec))) + QStringLiteral("var ev=") +
               call(QStringLiteral("obj.addevent"),
                    {QString::number(ev->dia), text(PercentEncode(ev->text)), text(PercentEncode(ev->festivo)),
                     text(PercentEncode(ev->santo)), QStringLiteral("ico"), text(PercentEncode(ev->filename)),
                     flag(ev->holiday), flag(ev->forcenotes), flag(false)});
        // The crop and the load are sent only for an event with a filename. Both follow
        // obj.addevent, as ev is its result and the load names the same day.
        if (!ev->filename.isEmpty()) {
            const Tbasecrop &c = *ev->FCrop;
            out +=
                call(QStringLiteral("ev.setcrop"), {number(c.x), number(c.y), number(c.w), number(c.h),
                                                    number(static_cast<float>(c.angle)), flag(c.flip), flag(c.flop)}) +
                QStringLiteral("var imainfo=new Object();") +
                assign(QStringLiteral("imainfo.origin"), QString::number(ro_user)) +
                assign(QStringLiteral("imainfo.colec"), text(QString())) +
                assign(QStringLiteral("imainfo.name"), text(PercentEncode(ev->filename))) +
                QStringLiteral("imainfo.imaw=1;imainfo.imah=1;") +
                call(QStringLiteral("obj.load"), {text(imagebaseurl + ev->filename), text(PercentEncode(ev->filename)),
                                                  QStringLiteral("imainfo"), QString::number(ev->dia)});
        }
    }
    // Sent for each index from 0 up, empty texts included.
    for (int i = 0; i < Lvars.size(); ++i)
        out += call(QStringLiteral("obj.setvariable"), {QString::number(i), text(PercentEncode(Lvars.at(i)))});
    return out + TBaseshape::customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
}
