// Calendar data besides the catalogue: the dictionaries of day and month
// names, the icon collection with its zip of icon files, the holiday and
// saints' calendars, and the customer's own event lists kept on the server.
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "exceptions.h"
#include "safepath.h"
#include "ustrutils.h"
#include "uwebcalendar.h"
#include "uwebcalico.h"
#include "uxmlutils.h"
#include "xmldom.h"
#include "ziparchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>

namespace {

using serverrequests::enc;

// A reply that must hold a document: "ms.size=0" when empty,
// "doc.root=nil" when it has no root element.
XmlNode calendarReplyRoot(XmlDocument &doc, const QByteArray &ms)
{
    if (ms.isEmpty())
        throw Exception(QStringLiteral("ms.size=0"));
    // This parse may leave the document without a root, which is why the root is tested for null
    // before it is handed on.
    doc.parseRootOptional(ms);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("doc.root=nil"));
    // doc belongs to the caller, so it is still there while the caller walks the returned node.
    return root;
}

// Looks up a child that the format demands. The error names parent and child: a caldic element
// without its ES child throws "caldic:ES=nil".
XmlNode requiredCalendarChild(const XmlNode &parent, const char *name)
{
    const XmlNode n = parent.firstChild(name);
    if (n.isNull())
        throw Exception(parent.name() + QLatin1Char(':') + QLatin1String(name) + QStringLiteral("=nil"));
    return n;
}

// One language of a dictionary: its text is itself a document with the
// names of the seven days and the twelve months.
void readDicText(const QString &text, TWebCalDicText &out)
{
    XmlDocument doc;
    doc.parse(text.toUtf8());
    const XmlNode root = doc.documentElement();
    const XmlNode disabled = root.firstChild("disabled");
    // A missing element and an unreadable value both count as not disabled.
    out.disabled = disabled.isNull() ? false : StrToBoolDefault(disabled.text(), false);
    // The array of field addresses lets one loop fill separately named fields: i = 0 reads element
    // d1 into dia1, i = 6 reads d7 into dia7. The order of the array is therefore the mapping.
    QString *days[] = {&out.dia1, &out.dia2, &out.dia3, &out.dia4, &out.dia5, &out.dia6, &out.dia7};
    for (int i = 0; i < 7; ++i)
        *days[i] = PercentDecode(requiredCalendarChild(root, ("d" + std::to_string(i + 1)).c_str()).text());
    QString *months[] = {&out.mes1, &out.mes2, &out.mes3, &out.mes4,  &out.mes5,  &out.mes6,
                         &out.mes7, &out.mes8, &out.mes9, &out.mes10, &out.mes11, &out.mes12};
    // Same scheme for m1 to m12. A missing month throws with out partly filled; the caller still
    // holds the dictionary in a unique_ptr then, so it is freed and never returned.
    for (int i = 0; i < 12; ++i)
        *months[i] = PercentDecode(requiredCalendarChild(root, ("m" + std::to_string(i + 1)).c_str()).text());
}

// Reads one feast from its own element under esp. The element must exist, and active is read
// without a fallback value, unlike the flags of the calendar itself.
void readFeast(const XmlNode &esp, const char *name, TWebCalendarEspecialDay &out)
{
    const XmlNode n = requiredCalendarChild(esp, name);
    out.active = StrToBool(n.attribute("active"));
    out.text = PercentDecode(n.attribute("text"));
}

// Hands the items over to a caller that frees them.
template<class T>
QList<T *> releaseAll(std::vector<std::unique_ptr<T>> &items)
{
    QList<T *> out;
    // Reserving first means the appends below need no allocation, so nothing can fail between an
    // item's release and its place in the list.
    out.reserve(qsizetype(items.size()));
    for (auto &item : items)
        out.append(item.release());
    return out;
}

// Takes over the raw pointers of a list made by releaseAll: each gets its one shared_ptr here, so
// the caller must neither delete the items nor wrap them a second time.
template<class T>
std::unique_ptr<TThreadObjectList<T>> toThreadList(const QList<T *> &items)
{
    auto list = std::make_unique<TThreadObjectList<T>>(false);
    for (T *item : items)
        list->Add(std::shared_ptr<T>(item));
    return list;
}

// Moves a file over target in one step.
void moveIconOver(const QString &from, const QString &target)
{
    // With an error code the rename reports failure without a filesystem exception, and it is
    // rethrown below as EFileError with both paths. A rename cannot cross file systems, so from
    // has to lie on the same one as target.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData(), ec);
    if (ec)
        throw EFileError(QStringLiteral("Cannot move \"%1\" to \"%2\". %3")
                             .arg(from, target, QString::fromLocal8Bit(ec.message().c_str())));
}

} // namespace

// Fetches the dictionaries and parses them in two levels: the reply lists them, and each
// language's text is a further document for readDicText. The caller owns the returned objects.
QList<TWebCalDic *> TBaseHttpUtil::GetCalendarsDics(const QString &storeid)
{
    const QByteArray ms =
        GetCached(getBASE_URL() + QStringLiteral("/GetCalendarsDics?STORE=") + enc(storeid), true, true, true,
                  DbCacheSwitch());
    XmlDocument doc;
    const XmlNode root = calendarReplyRoot(doc, ms);
    // The items stay in unique_ptrs until the whole reply is read, so an exception at a later
    // dictionary frees the earlier ones.
    std::vector<std::unique_ptr<TWebCalDic>> dics;
    for (const XmlNode &c : root.children("caldic")) {
        auto dic = std::make_unique<TWebCalDic>();
        dic->name = PercentDecode(c.attribute("name"));
        dic->id = StrToInt(c.attribute("id"));
        for (const char *lang : {"ES", "EN", "CA", "EU", "IT", "PT", "DE", "FR", "GA"}) {
            const XmlNode n = c.firstChild(lang);
            // Irish came last and is optional; every other language is required.
            if (n.isNull() && qstrcmp(lang, "GA") == 0)
                continue;
            const QString text = PercentDecode(requiredCalendarChild(c, lang).text());
            // A language element with empty text is accepted and leaves that language's names as
            // they were constructed.
            if (!text.isEmpty())
                readDicText(text, *dic->langs.Getfromstring(QLatin1String(lang)));
        }
        dics.push_back(std::move(dic));
    }
    return releaseAll(dics);
}

QList<TwebCalIco *> TBaseHttpUtil::GetCalendarsCliparts(const QString &storeid, QString &colec)
{
    const QByteArray ms =
        GetCached(getBASE_URL() + QStringLiteral("/GetCalendarsCliparts?STORE=") + enc(storeid), true, true, true,
                  DbCacheSwitch());
    XmlDocument doc;
    const XmlNode root = calendarReplyRoot(doc, ms);
    // The collection's identifier comes back through colec, beside the list. It is written only
    // after the reply proved to have a root.
    colec = root.attribute("icos");
    QList<XmlNode> nodes;
    SelectNodesToList(root, QStringLiteral("ico"), nodes);
    std::vector<std::unique_ptr<TwebCalIco>> icons;
    for (const XmlNode &n : nodes) {
        auto ico = std::make_unique<TwebCalIco>();
        ico->filename = n.attribute("filename");
        icons.push_back(std::move(ico));
    }
    return releaseAll(icons);
}

void TBaseHttpUtil::GetCalendarsClipartsZip(const QString &icocolecid, const QString &dir, bool low)
{
    const QByteArray ms = GetCached(getBASE_URL() + QStringLiteral("/GetCalendarsClipartsZIP?ICOCOLEC=") +
                                        enc(icocolecid) + QStringLiteral("&LOW=") + BoolToStr(low),
                                    true, false, false, DbCacheSwitch());
    // Tested before any folder is created, so an empty reply leaves the disk alone.
    if (ms.isEmpty())
        throw Exception(QStringLiteral("ms.size=0"));

    // Unpacked from memory beside dir first (the collection's name never
    // becomes a file name), every entry under its bare name; the icons move
    // into dir only once the whole archive came out, so a bad archive
    // leaves dir, and the icons already in it, as they were.
    const QString target = QDir::cleanPath(dir);
    // cleanPath has dropped a trailing slash, without which this would give the folder itself:
    // "/a/icons/" becomes "/a/icons", and its parent is "/a".
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(parent));
    // The work folder stands in the same parent as dir so that the icons can be renamed into
    // place. It is deleted with whatever is left in it when work goes out of scope, also after an
    // exception.
    QTemporaryDir work(IncludeTrailingPathDelimiter(parent) + QStringLiteral(".icons-XXXXXX"));
    if (!work.isValid())
        throw EFileError(QStringLiteral("Cannot create a folder in \"%1\"").arg(parent));
    const QStringList files = ExtractZipArchiveData(ms, work.path());
    if (!QDir().mkpath(target))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(target));
    // The icons move one at a time: an error stops the loop, and those already moved stay in dir.
    for (const QString &file : files)
        moveIconOver(file, safeJoin(target, QFileInfo(file).fileName()));
}

QList<TWebCalendar *> TBaseHttpUtil::GetCalendars(const QString &store, const QString &userid)
{
    const QByteArray ms = GetCached(getBASE_URL() + QStringLiteral("/GetCalendars?STORE=") + enc(store) +
                                        QStringLiteral("&USERID=") + enc(userid),
                                    true, true, true, DbCacheSwitch());
    // Unlike the other lists, this reply does not go through calendarReplyRoot, so this method
    // raises no error of its own for an empty reply or a missing root.
    XmlDocument doc;
    doc.parseRootOptional(ms);
    QList<XmlNode> nodes;
    SelectNodesToList(doc.documentElement(), QStringLiteral("calendar"), nodes);
    std::vector<std::unique_ptr<TWebCalendar>> calendars;
    for (const XmlNode &c : nodes) {
        // Stored in the vector before it is filled, so the calendar is already owned if reading a
        // feast throws.
        calendars.push_back(std::make_unique<TWebCalendar>());
        TWebCalendar *cal = calendars.back().get();
        cal->santoral = StrToBoolDefault(c.attribute("santoral"), false);
        cal->name = PercentDecode(c.attribute("name"));
        cal->ispublic = StrToBoolDefault(c.attribute("public"), false);
        cal->id = c.attribute("id");
        cal->visible = StrToBoolDefault(c.attribute("visible"), false);
        cal->linked = StrToBoolDefault(c.attribute("linked"), false);
        cal->linkedto = c.attribute("linkedto");
        const XmlNode esp = c.firstChild("esp");
        // The feasts are optional as a group only: once esp is present, all four must be there or
        // readFeast throws.
        if (!esp.isNull()) {
            readFeast(esp, "esp_juevessanto", cal->esp.juevessanto);
            readFeast(esp, "esp_viernessanto", cal->esp.viernessanto);
            readFeast(esp, "esp_lunespascua", cal->esp.lunespascua);
            readFeast(esp, "esp_segundapascua", cal->esp.segundapascua);
        }
        QList<XmlNode> locations;
        SelectNodesToList(c.firstChild("xml"), QStringLiteral("location"), locations);
        for (const XmlNode &l : locations) {
            TWebCalendarLocation *loc = cal->addlocation(PercentDecode(l.attribute("name")));
            for (const XmlNode &d : l.children("date")) {
                // The day as the server's 32-bit real, widened.
                const double day = StrToFloatDefault(d.attribute("value"), 0);
                // A date whose value cannot be read is still added, with day 0.
                TCalendarDate *date = loc->adddate(PercentDecode(d.attribute("name")), day);
                date->allyears = StrToBoolDefault(d.attribute("allyears"), false);
                date->holiday = StrToBoolDefault(d.attribute("holiday"), false);
            }
        }
    }
    return releaseAll(calendars);
}

bool TBaseHttpUtil::SetCalendars(const QString &store, const QString &userid, const QString &strin)
{
    // The event list travels in the ANSI code page, and the reply is read back the same way.
    const QByteArray reply = PutCached(getBASE_URL() + QStringLiteral("/SetCalendars?STORE=") + enc(store) +
                                           QStringLiteral("&USERID=") + enc(userid),
                                       toAnsi(strin));
    // Only the exact text "ok" counts as success; any other reply gives false without an
    // exception.
    return fromAnsi(reply) == QLatin1String("ok");
}

std::unique_ptr<TThreadObjectList<TWebCalDic>> TBaseHttpUtil::GetCalendarsDics2(const QString &storeid)
{
    return toThreadList(GetCalendarsDics(storeid));
}

std::unique_ptr<TThreadObjectList<TwebCalIco>> TBaseHttpUtil::GetCalendarsCliparts2(const QString &storeid,
                                                                                     QString &colec)
{
    // colec is filled by the inner call, as a plain side result; only the icons are wrapped.
    return toThreadList(GetCalendarsCliparts(storeid, colec));
}

std::unique_ptr<TThreadObjectList<TWebCalendar>> TBaseHttpUtil::GetCalendars2(const QString &store,
                                                                              const QString &userid)
{
    return toThreadList(GetCalendars(store, userid));
}

QString TBaseHttpUtil::getcalicourl(const QString &url, const QString &colec, const QString &ico)
{
    // Only builds the address and requests nothing. With colec "5" and ico "sun" the result is url
    // followed by "/GetCalendarsClipArtItem?ICOCOLEC=5&ICO=sun"; url itself is taken as given,
    // without enc.
    return url + QStringLiteral("/GetCalendarsClipArtItem?ICOCOLEC=") + enc(colec) + QStringLiteral("&ICO=") +
           enc(ico);
}
