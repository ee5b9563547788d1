/*
 * Saves a fixed choice of configuration values to one section of an ini file and reads them back.
 * One table pairs each key with the kind of its value and a function that finds the field, and the
 * writer, the reader and the key list all walk it, so keys and order cannot drift apart. Style and
 * main background stand outside the table and are handled by hand at the head of each of the
 * three. They also differ on reading: a missing style or background ends up empty, while a missing
 * table key leaves its field as it was.
 */
#include "lastvalues.h"

#include "ReadOnlyIniFiles.h"
#include "iniwriter.h"
#include "uappdata.h"
#include "usettings.h"

#include <functional>
#include <vector>

namespace {

// One key of the file and the value it stands for. The accessor answers
// the field in the configuration or the installation's settings.
struct LastValue
{
    // The kind decides what the untyped field pointer is cast to: Text is a QString, Flag a bool,
    // Byte a quint8 and Number an int. The compiler cannot check this against the accessor, so a
    // wrong pair in the table would read or overwrite foreign memory.
    enum Kind { Text, Flag, Byte, Number };
    QString key;
    Kind kind;
    // Takes both objects and answers a pointer into one of them. The field is looked up anew at
    // each use, so the table holds no addresses and serves any pair of objects.
    std::function<void *(TGenconfig &, BookConfigValues &)> field;
};

// Makes the accessor for a direct member of TGenconfig. T is lost in the void pointer, so the
// entry's kind has to be chosen to match it.
template<class T>
std::function<void *(TGenconfig &, BookConfigValues &)> genField(T TGenconfig::*m)
{
    return [m](TGenconfig &g, BookConfigValues &) -> void * { return &(g.*m); };
}

// Adds three Byte entries for one colour: the prefix "APP_TV_COLOR" gives "APP_TV_COLOR_R",
// "APP_TV_COLOR_G" and "APP_TV_COLOR_B", in that order.
void addRgb(std::vector<LastValue> &t, const QString &prefix, RgbBytes TGenconfig::*m)
{
    const std::pair<const char *, quint8 RgbBytes::*> parts[] = {
        {"_R", &RgbBytes::r}, {"_G", &RgbBytes::g}, {"_B", &RgbBytes::b}};
    // The lambda copies part under its own name because a structured binding cannot be captured
    // directly before C++20. Both member pointers are held by value, so the accessor outlives this
    // call.
    for (const auto &[suffix, part] : parts)
        t.push_back({prefix + QLatin1String(suffix), LastValue::Byte,
                     [m, part = part](TGenconfig &g, BookConfigValues &) -> void * { return &((g.*m).*part); }});
}

// For fields behind the data pointer. It is followed only when the accessor runs, so data must be
// set before values are read or written, not when the table is built.
template<class T>
std::function<void *(TGenconfig &, BookConfigValues &)> dataField(T TConfigData::*m)
{
    return [m](TGenconfig &g, BookConfigValues &) -> void * { return &((*g.data).*m); };
}

// The same through helpurl, which must also be set by then.
std::function<void *(TGenconfig &, BookConfigValues &)> helpField(QString THelpUrldata::*m)
{
    return [m](TGenconfig &g, BookConfigValues &) -> void * { return &((*g.helpurl).*m); };
}

// The one helper whose accessor uses the installation's settings and ignores the configuration.
std::function<void *(TGenconfig &, BookConfigValues &)> installField(QString BookConfigValues::*m)
{
    return [m](TGenconfig &, BookConfigValues &c) -> void * { return &(c.*m); };
}

// Every key after "STYLE", "BCK_MAIN_DIR" and "BCK_MAIN", in file order.
const std::vector<LastValue> &lastValueTable()
{
    // Built on the first call and constant from then on; the language makes this initialisation
    // safe between threads. The order of the push_back calls is the order of the keys in
    // lastValuesKeys and in the entries written.
    static const std::vector<LastValue> table = [] {
        std::vector<LastValue> t;
        using G = TGenconfig;
        t.push_back({QStringLiteral("LOGO"), LastValue::Text, genField(&G::logo)});
        t.push_back({QStringLiteral("LOGO_ALT"), LastValue::Text, genField(&G::logo_alt)});
        t.push_back({QStringLiteral("LOGOMINI"), LastValue::Text, genField(&G::logomini)});
        t.push_back({QStringLiteral("LOGOJOBNUM"), LastValue::Text, genField(&G::logojobnum)});
        t.push_back({QStringLiteral("LOGO_INFO"), LastValue::Text, genField(&G::logoinfo)});
        t.push_back({QStringLiteral("APP_LOGO"), LastValue::Text, genField(&G::applogo)});
        t.push_back({QStringLiteral("APP_GUI_FONT"), LastValue::Text, genField(&G::guifont)});
        t.push_back({QStringLiteral("APP_GUI_FONT_BOLD"), LastValue::Flag, genField(&G::guifontbold)});
        t.push_back({QStringLiteral("APP_FULLSTROKE_BUTTONS"), LastValue::Flag, genField(&G::fullstrokebuttons)});
        addRgb(t, QStringLiteral("APP_BUTTONS_IDLE_BCK"), &G::but_idle_bck);
        addRgb(t, QStringLiteral("APP_BUTTONS_OVER_BCK"), &G::but_over_bck);
        addRgb(t, QStringLiteral("APP_BUTTONS_PRESSED_BCK"), &G::but_pressed_bck);
        addRgb(t, QStringLiteral("APP_BUTTONS_DISABLED_BCK"), &G::but_disabled_bck);
        addRgb(t, QStringLiteral("APP_BUTTONS_IDLE_FILET"), &G::but_idle_filet);
        addRgb(t, QStringLiteral("APP_BUTTONS_OVER_FILET"), &G::but_over_filet);
        addRgb(t, QStringLiteral("APP_BUTTONS_PRESSED_FILET"), &G::but_pressed_filet);
        addRgb(t, QStringLiteral("APP_BUTTONS_DISABLED_FILET"), &G::but_disabled_filet);
        addRgb(t, QStringLiteral("APP_TV_COLOR"), &G::tvcolor);
        addRgb(t, QStringLiteral("APP_TV2_COLOR"), &G::tv2color);
        addRgb(t, QStringLiteral("APP_SB_COLOR"), &G::trackbarcolor);
        addRgb(t, QStringLiteral("APP_SB2_COLOR"), &G::trackbar2color);
        t.push_back({QStringLiteral("APP_RES"), LastValue::Text, genField(&G::app_res)});
        addRgb(t, QStringLiteral("APP_USED_COLOR"), &G::usedcolor);
        addRgb(t, QStringLiteral("APP_UPLOADED_COLOR"), &G::uploadedcolor);
        t.push_back({QStringLiteral("APP_STROKE_CIRCLE"), LastValue::Flag, genField(&G::stroke_circle)});
        addRgb(t, QStringLiteral("APP_BCK_COLOR"), &G::bckcolor);
        // This colour has a fourth part, W, and a type of its own, so addRgb cannot take it; its
        // entries are made the same way.
        const std::pair<const char *, quint8 Tlinecolor::*> line[] = {
            {"APP_LINE_COLOR_R", &Tlinecolor::r},
            {"APP_LINE_COLOR_G", &Tlinecolor::g},
            {"APP_LINE_COLOR_B", &Tlinecolor::b},
            {"APP_LINE_COLOR_W", &Tlinecolor::w}};
        for (const auto &[key, part] : line)
            t.push_back({QLatin1String(key), LastValue::Byte,
                         [part = part](TGenconfig &g, BookConfigValues &) -> void * { return &(g.linecolor.*part); }});
        addRgb(t, QStringLiteral("APP_DEGRAD1_COLOR"), &G::degrad1color);
        addRgb(t, QStringLiteral("APP_DEGRAD2_COLOR"), &G::degrad2color);
        addRgb(t, QStringLiteral("APP_THUMBSELECT_COLOR"), &G::thumbselectcolor);
        addRgb(t, QStringLiteral("APP_THUMBUNSELECT_COLOR"), &G::thumbunselectcolor);
        addRgb(t, QStringLiteral("APP_THUMBSELECTBCK_COLOR"), &G::thumbselectbckcolor);
        addRgb(t, QStringLiteral("APP_THUMBUNSELECTBCK_COLOR"), &G::thumbunselectbckcolor);
        t.push_back({QStringLiteral("APP_THUMBW"), LastValue::Number, genField(&G::thumbcolorw)});
        // Goes through the backgrounds pointer, which therefore has to be set, as it does for the
        // main background.
        t.push_back({QStringLiteral("BCK_EDITOR"), LastValue::Text, [](TGenconfig &g, BookConfigValues &) -> void * {
                         return &g.backgrounds->maquetador;
                     }});
        t.push_back({QStringLiteral("SHOW_GUIDES"), LastValue::Flag, genField(&G::showguias)});
        t.push_back({QStringLiteral("PERMANENT_GALLERY"), LastValue::Flag, genField(&G::permanentGallery)});
        t.push_back({QStringLiteral("AUTOCROP"), LastValue::Flag, genField(&G::autocrop)});
        t.push_back({QStringLiteral("UPLOAD_SIZE"), LastValue::Number, dataField(&TConfigData::uploadsize)});
        t.push_back({QStringLiteral("UPLOAD_SIZE2"), LastValue::Number, dataField(&TConfigData::uploadsize2)});
        t.push_back({QStringLiteral("UPLOAD_RESIZE_QUALITY"), LastValue::Number,
                     dataField(&TConfigData::uploadresizequality)});
        t.push_back({QStringLiteral("UPLOAD_RESIZE_FORMAT"), LastValue::Text,
                     dataField(&TConfigData::uploadresizeformat)});
        t.push_back({QStringLiteral("IPP"), LastValue::Number, dataField(&TConfigData::imasperpage)});
        t.push_back({QStringLiteral("JNGENABLED"), LastValue::Flag, dataField(&TConfigData::downloadinjng)});
        t.push_back({QStringLiteral("VATNOSHOW"), LastValue::Flag, genField(&G::vatnoshow)});
        t.push_back({QStringLiteral("DESNOSHOW"), LastValue::Flag, genField(&G::pricedesglosenoshow)});
        // "CLIPARTURL" and "CLIPARTSURL" differ by one letter and belong to different fields,
        // clipart and cliparts.
        const std::pair<const char *, QString THelpUrldata::*> help[] = {
            {"IMAURL", &THelpUrldata::ima},           {"TEXTURL", &THelpUrldata::text},
            {"CLIPARTURL", &THelpUrldata::clipart},   {"CALENDARURL", &THelpUrldata::calendar},
            {"RECTANGLEURL", &THelpUrldata::rectangle}, {"MYIMASURL", &THelpUrldata::myimas},
            {"BCKSURL", &THelpUrldata::bcks},         {"MASKSURL", &THelpUrldata::masks},
            {"FRAMESURL", &THelpUrldata::frames},     {"TEMPLATESURL", &THelpUrldata::templates},
            {"PAGESURL", &THelpUrldata::pages},       {"CLIPARTSURL", &THelpUrldata::cliparts}};
        for (const auto &[key, m] : help)
            t.push_back({QLatin1String(key), LastValue::Text, helpField(m)});
        using C = BookConfigValues;
        t.push_back({QStringLiteral("REGISTER_URL"), LastValue::Text, installField(&C::REGISTER_URL)});
        t.push_back({QStringLiteral("REGISTER_URL2"), LastValue::Text, installField(&C::REGISTER_URL2)});
        t.push_back({QStringLiteral("REGISTER_URL3"), LastValue::Text, installField(&C::REGISTER_URL3)});
        t.push_back({QStringLiteral("REGISTER_URL4"), LastValue::Text, installField(&C::REGISTER_URL4)});
        t.push_back({QStringLiteral("REGISTER_URL5"), LastValue::Text, installField(&C::REGISTER_URL5)});
        return t;
    }();
    return table;
}

// Gives the text that readLastValue turns back into the same value: "1" or "0" for a flag, decimal
// digits for a byte or a number. field must be what v's own accessor answered.
QString lastValueText(const LastValue &v, void *field)
{
    switch (v.kind) {
    case LastValue::Text:
        return *static_cast<QString *>(field);
    case LastValue::Flag:
        return *static_cast<bool *>(field) ? QStringLiteral("1") : QStringLiteral("0");
    case LastValue::Byte:
        return QString::number(*static_cast<quint8 *>(field));
    case LastValue::Number:
        return QString::number(*static_cast<int *>(field));
    }
    // Reached only if kind holds none of the four values.
    return QString();
}

// Passes the field's present value as the default, so a key the file lacks changes nothing. The
// caller's objects should thus hold sensible values beforehand.
void readLastValue(const TCustomReadOnlyIniFile &ini, const QString &section, const LastValue &v, void *field)
{
    switch (v.kind) {
    case LastValue::Text: {
        auto *s = static_cast<QString *>(field);
        *s = ini.ReadString(section, v.key, *s);
        break;
    }
    case LastValue::Flag: {
        auto *b = static_cast<bool *>(field);
        *b = ini.ReadBool(section, v.key, *b);
        break;
    }
    // Only the low eight bits are kept, so a number out of range wraps around instead of stopping
    // at the limit: 300 becomes 44 and -1 becomes 255.
    case LastValue::Byte: {
        auto *c = static_cast<quint8 *>(field);
        *c = static_cast<quint8>(ini.ReadInteger(section, v.key, *c) & 0xFF);
        break;
    }
    case LastValue::Number: {
        auto *n = static_cast<int *>(field);
        *n = ini.ReadInteger(section, v.key, *n);
        break;
    }
    }
}

} // namespace

QStringList lastValuesKeys()
{
    // These three come first, as in writeLastValues; a key added outside the table has to be added
    // in both places and in readLastValues.
    QStringList keys = {QStringLiteral("STYLE"), QStringLiteral("BCK_MAIN_DIR"), QStringLiteral("BCK_MAIN")};
    for (const LastValue &v : lastValueTable())
        keys << v.key;
    return keys;
}

void writeLastValues(const QString &file, const TGenconfig &g, const BookConfigValues &install)
{
    // The accessors hand out fields for both directions; here they are only read.
    auto &cfg = const_cast<TGenconfig &>(g);
    auto &inst = const_cast<BookConfigValues &>(install);
    // Only the first main background is saved, so of a list of several one comes back. An empty
    // list writes an empty folder and name, which readLastValues takes as no background.
    const TMainBackground *first = g.backgrounds->main.isEmpty() ? nullptr : g.backgrounds->main.first();
    QList<IniEntry> entries = {{QStringLiteral("STYLE"), g.style},
                               {QStringLiteral("BCK_MAIN_DIR"), first ? first->dir : QString()},
                               {QStringLiteral("BCK_MAIN"), first ? first->filename : QString()}};
    for (const LastValue &v : lastValueTable())
        entries.append({v.key, lastValueText(v, v.field(cfg, inst))});
    writeIniValues(file, QLatin1String(kLastValuesSection), entries);
}

void readLastValues(const TCustomReadOnlyIniFile &ini, TGenconfig &g, BookConfigValues &install)
{
    const QString section = QLatin1String(kLastValuesSection);
    g.style = ini.ReadString(section, QStringLiteral("STYLE"), QString());
    // The old list is dropped before the name is known, so afterwards it holds the file's one
    // background or nothing.
    g.backgrounds->clearmainbacks();
    const QString dir = ini.ReadString(section, QStringLiteral("BCK_MAIN_DIR"), QString());
    const QString name = ini.ReadString(section, QStringLiteral("BCK_MAIN"), QString());
    // The name alone decides: a folder without a name adds nothing, while a name without a folder
    // is added with an empty folder.
    if (!name.isEmpty())
        g.backgrounds->main.append(new TMainBackground(dir, name));
    // Each accessor answers a pointer into g or install, so the values land directly in the
    // caller's objects.
    for (const LastValue &v : lastValueTable())
        readLastValue(ini, section, v, v.field(g, install));
}
