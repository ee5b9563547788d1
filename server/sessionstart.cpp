// The session with the laboratory: its start (who works, the store's
// configuration, colours, logos and slides, the one-off actions) and its end
// (the session log, scrambled).
#include "serverrequests.h"
#include "uhttputil.h"

#include "ansicodepage.h"
#include "buildsettings.h"
#include "exceptions.h"
#include "uEncrypt.h"
#include "uappdata.h"
#include "usettings.h"
#include "ustrutils.h"
#include "xmldom.h"

#include <QBuffer>

#include <array>

namespace sessionreply {

using serverrequests::enc;

// The session addresses write PROF this way: -1 for true, 0 for false.
QString flag(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The low byte of an attribute read as an integer, 0 when missing.
quint8 colourByte(const XmlNode &node, const char *name)
{
    // Text that is no number also gives 0. Larger values are cut to their low eight bits, not
    // limited to 255: 300 becomes 44, and -1 becomes 255.
    return static_cast<quint8>(StrToIntDefault(node.attribute(name), 0) & 0xFF);
}

// Joins the prefix with _r, _g and _b, so "tv" reads the attributes tv_r, tv_g and tv_b.
void readRgb(const XmlNode &node, const char *prefix, RgbBytes &out)
{
    const QByteArray p(prefix);
    out.r = colourByte(node, (p + "_r").constData());
    out.g = colourByte(node, (p + "_g").constData());
    out.b = colourByte(node, (p + "_b").constData());
}

// Replaces the colours as a set: an attribute missing from the element sets its component to 0 and
// does not keep the earlier colour. A reply that means to change one colour therefore has to carry
// the others too.
void readColours(const XmlNode &c, TGenconfig &g)
{
    g.fullstrokebuttons = StrToBoolDefault(c.attribute("full_stroke_buttons"), false);
    readRgb(c, "but_idle_bck", g.but_idle_bck);
    readRgb(c, "but_over_bck", g.but_over_bck);
    readRgb(c, "but_pressed_bck", g.but_pressed_bck);
    readRgb(c, "but_disabled_bck", g.but_disabled_bck);
    readRgb(c, "but_idle_filet", g.but_idle_filet);
    readRgb(c, "but_over_filet", g.but_over_filet);
    readRgb(c, "but_pressed_filet", g.but_pressed_filet);
    readRgb(c, "but_disabled_filet", g.but_disabled_filet);
    readRgb(c, "tv", g.tvcolor);
    readRgb(c, "tv2", g.tv2color);
    readRgb(c, "sb", g.trackbarcolor);
    readRgb(c, "sb2", g.trackbar2color);
    readRgb(c, "used", g.usedcolor);
    readRgb(c, "uploaded", g.uploadedcolor);
    g.stroke_circle = StrToBoolDefault(c.attribute("stroke_circle"), false);
    readRgb(c, "bck", g.bckcolor);
    // This colour has a fourth component, w, which readRgb doesn't know, so its parts are read one
    // by one.
    g.linecolor.r = colourByte(c, "line_r");
    g.linecolor.g = colourByte(c, "line_g");
    g.linecolor.b = colourByte(c, "line_b");
    g.linecolor.w = colourByte(c, "line_w");
    readRgb(c, "degrad1", g.degrad1color);
    readRgb(c, "degrad2", g.degrad2color);
    readRgb(c, "thumbselect", g.thumbselectcolor);
    readRgb(c, "thumbunselect", g.thumbunselectcolor);
    readRgb(c, "thumbselectbck", g.thumbselectbckcolor);
    readRgb(c, "thumbunselectbck", g.thumbunselectbckcolor);
    // Unlike the colour bytes, this number is stored without being cut to eight bits.
    g.thumbcolorw = StrToIntDefault(c.attribute("thumbfilet"), 0);
}

// The attribute "value" of a child element, when the element is there.
void valueOf(const XmlNode &config, const char *element, QString &field)
{
    // A missing element keeps what the field held, which is the configuration before this start.
    // An element that is there replaces it, even with an empty value.
    const XmlNode n = config.firstChild(element);
    if (!n.isNull())
        field = n.attribute("value");
}

// The twelve help addresses; every child must be there.
void readHelp(const XmlNode &help, THelpUrldata &h)
{
    // Pairs each child's name with the member it fills, so "imahelp" goes to ima. A new address
    // needs its line here and the array's size raised.
    const std::array<std::pair<const char *, QString THelpUrldata::*>, 12> fields = {{
        {"imahelp", &THelpUrldata::ima},
        {"texthelp", &THelpUrldata::text},
        {"cliparthelp", &THelpUrldata::clipart},
        {"calendarhelp", &THelpUrldata::calendar},
        {"rectanglehelp", &THelpUrldata::rectangle},
        {"myimashelp", &THelpUrldata::myimas},
        {"bckshelp", &THelpUrldata::bcks},
        {"maskshelp", &THelpUrldata::masks},
        {"frameshelp", &THelpUrldata::frames},
        {"templateshelp", &THelpUrldata::templates},
        {"pageshelp", &THelpUrldata::pages},
        {"clipartshelp", &THelpUrldata::cliparts},
    }};
    for (const auto &[name, field] : fields) {
        const XmlNode n = help.firstChild(name);
        // The exception leaves InitSession before its commit, so one absent help address rejects
        // the whole start.
        if (n.isNull())
            throw Exception(QStringLiteral("InitSession:help/") + QLatin1String(name) + QStringLiteral("=nil"));
        h.*field = PercentDecode(n.text());
    }
}

// What the session start changes, read whole before anything is committed.
struct SessionReply
{
    QString sessionid;
    bool newversion = false;
    QString currentversion;
    // Left empty while newversion is true, it makes InitSession build a download address of its
    // own.
    QString newversionurl;
    // Stays false when the reply has no user element.
    bool isadmin = false;
    TSessionActions actions;
    std::array<QString, 5> registerUrls; // the installation's current values
};

// Pointers into c, valid as long as c lives. Their order is that of registerUrls and of the names
// url to url5 in readConfig; the index is all that links the three, so they must change together.
std::array<QString *, 5> registerFields(BookConfigValues &c)
{
    return {&c.REGISTER_URL, &c.REGISTER_URL2, &c.REGISTER_URL3, &c.REGISTER_URL4, &c.REGISTER_URL5};
}

// Fills the copy g and the reply r from the config element. The conversions whose names end in
// Default fall back to the given value, while plain StrToInt and StrToBool have no fallback for
// their attributes. Settings come in two kinds: some keep the copy's value when their element is
// missing, others return to the installation's value.
void readConfig(const XmlNode &config, TGenconfig &g, SessionReply &r)
{
    const BookConfigValues &install = bookConfig();
    g.permanentGallery = StrToBoolDefault(config.attribute("permanentgallery"), true);
    g.showguias = StrToBool(config.attribute("showguias"));
    g.autocrop = StrToBool(config.attribute("autocrop"));

    // Without this element the upload and download settings stay as they were; with it, all six
    // are set again.
    if (const XmlNode d = config.firstChild("data"); !d.isNull()) {
        g.data->uploadsize = StrToInt(d.attribute("uploadsize"));
        g.data->uploadsize2 = StrToIntDefault(d.attribute("uploadsize2"), 29);
        g.data->uploadresizequality = StrToInt(d.attribute("uploadquality"));
        g.data->uploadresizeformat = d.attribute("uploadformat");
        // The comparison is exact: "JNG" switches it on, while "jng" or a missing attribute
        // switches it off.
        g.data->downloadinjng = d.attribute("downloadformat") == QLatin1String("JNG");
        g.data->imasperpage = StrToInt(d.attribute("imasperpage"));
    }
    valueOf(config, "style", g.style);
    valueOf(config, "logo", g.logo);
    valueOf(config, "logo_alt", g.logo_alt);
    valueOf(config, "logomini", g.logomini);
    valueOf(config, "logojobnum", g.logojobnum);
    valueOf(config, "logo_info", g.logoinfo);
    valueOf(config, "app_logo", g.applogo);
    if (const XmlNode f = config.firstChild("app_fonts"); !f.isNull()) {
        g.guifont = f.attribute("gui");
        g.guifontbold = StrToBoolDefault(f.attribute("guibold"), false);
    }
    if (const XmlNode reg = config.firstChild("register"); !reg.isNull()) {
        static const char *const names[5] = {"url", "url2", "url3", "url4", "url5"};
        // registerUrls already holds the installation's addresses, so an absent or empty child
        // changes nothing. A reply with only url3 replaces index 2, and the other four are later
        // written back as they were.
        for (int i = 0; i < 5; ++i) {
            const XmlNode u = reg.firstChild(names[i]);
            const QString content = u.isNull() ? QString() : u.firstChild().text();
            if (!content.isEmpty())
                r.registerUrls[size_t(i)] = PercentDecode(content);
        }
    }
    valueOf(config, "app_res", g.app_res);
    if (const XmlNode c = config.firstChild("app_colors"); !c.isNull())
        readColours(c, g);

    // Three cases: no element gives the installation's value, a readable value wins over it, and
    // an unreadable one falls back to the installation again. An earlier session's setting does
    // not carry over. The switches vatnoshow and pricedesglosenoshow and the number savereminder
    // follow the same pattern.
    const XmlNode back = config.firstChild("backisclose");
    g.backisclose =
        back.isNull() ? install.BACKISCLOSE : StrToBoolDefault(back.attribute("value"), install.BACKISCLOSE);
    const XmlNode vat = config.firstChild("vatnoshow");
    g.vatnoshow = vat.isNull() ? install.VATNOSHOW : StrToBoolDefault(vat.attribute("value"), install.VATNOSHOW);
    if (const XmlNode help = config.firstChild("help"); !help.isNull())
        readHelp(help, *g.helpurl);
    const XmlNode des = config.firstChild("pricedesglosenoshow");
    g.pricedesglosenoshow =
        des.isNull() ? install.DESNOSHOW : StrToBoolDefault(des.attribute("value"), install.DESNOSHOW);
    const XmlNode rem = config.firstChild("save_reminder");
    g.savereminder =
        rem.isNull() ? install.SAVEREMINDER : StrToIntDefault(rem.attribute("value"), install.SAVEREMINDER);
    // Without the element the extra quality is off, whatever the installation says.
    const XmlNode extraq = config.firstChild("extraq");
    // The installation's value counts only when the element is there but its value can't be read.
    g.extraq = extraq.isNull() ? false : StrToBoolDefault(extraq.attribute("value"), install.EXTRAQ);

    // The slides of an earlier start never outlive a reply without them.
    g.backgrounds->clearmainbacks();
    g.backgrounds->maquetador.clear();
    if (const XmlNode b = config.firstChild("backgrounds"); !b.isNull()) {
        // The slide time is set only together with a backgrounds element; without one the earlier
        // time stays, though the slides are gone.
        g.backgrounds->main_slide_time = StrToIntDefault(b.attribute("main_slide_time"), 3);
        for (const XmlNode &slide : b.children("main_background"))
            g.backgrounds->main.append(new TMainBackground(slide.attribute("dir"), slide.attribute("value")));
        g.backgrounds->maquetador = b.attribute("editor");
    }

    // The rights and the one-off actions belong to the user, so both stay at their defaults unless
    // this element is present, and the actions also need their own child.
    if (const XmlNode user = config.firstChild("user"); !user.isNull()) {
        r.isadmin = StrToBool(user.attribute("isadmin"));
        if (const XmlNode a = user.firstChild("actions"); !a.isNull()) {
            r.actions.emptycache = StrToBool(a.attribute("emptycache"));
            r.actions.betatester = StrToBoolDefault(a.attribute("betatester"), false);
            r.actions.sendlog = StrToBool(a.attribute("sendlog"));
            r.actions.capture = StrToBoolDefault(a.attribute("capture"), false);
            r.actions.msg = PercentDecode(a.firstChild("msg").text());
        }
    }
}

} // namespace sessionreply

// Runs in four steps: build the address, fetch and parse the reply, read it into local copies,
// then hand the copies over. genconfig is input as well as output, since its present content is
// the base for whatever the reply leaves out. New reply values should be read before the hand-over
// begins.
void TBaseHttpUtil::InitSession(const QString &userid, const QString &username, const QString &usergender,
                                TDateTime userbirthdate, const QString &storeid, const QString &substoreid,
                                const QString &distribid, bool prof, const QString &version, const QString &os,
                                qint32 tipus, QString &sessionid, bool &newversion, QString &newversionurl,
                                QString &currentversion, TGenconfig &genconfig, TSessionActions &actions, bool &isadmin,
                                const QString &ip)
{
    using namespace sessionreply;
    // Cleared before the first step that can fail, so a start that throws doesn't leave
    // administrator rights from an earlier one. The other outputs keep their old values in that
    // case.
    isadmin = false;
    const QString downloadid = bookConfig().DOWNLOADID;
    const QString base = getBASE_URL();
    // The birth date travels as a number with a dot, whatever the system's decimal sign. Single
    // precision holds whole days exactly, but around day 30000 its steps are 1/512 of a day,
    // nearly three minutes, so a time of day would be rounded.
    QString url = base + QStringLiteral("/InitSession?STORE=") + enc(storeid) + QStringLiteral("&SUBSTORE=") +
                  enc(substoreid) + QStringLiteral("&USERID=") + enc(userid) + QStringLiteral("&USERNAME=") +
                  enc(username) + QStringLiteral("&USERGENDER=") + enc(usergender) + QStringLiteral("&USERBIRTHDATE=") +
                  FloatToStrDot(static_cast<float>(userbirthdate)) + QStringLiteral("&OS=") + enc(os) +
                  QStringLiteral("&VERSION=") + enc(version) + QStringLiteral("&TYPE=") + QString::number(tipus) +
                  QStringLiteral("&PROF=") + flag(prof) + QStringLiteral("&DISTRIB=") + enc(distribid) +
                  QStringLiteral("&DOWNLOADID=") + enc(downloadid);
    // The IP parameter is left out altogether when the caller has no address to give.
    if (!ip.isEmpty())
        url += QStringLiteral("&IP=") + enc(ip);

    const QByteArray ms = GetCached(url, false, false, true, false);
    XmlDocument doc;
    doc.parse(ms);
    const XmlNode data = doc.documentElement().firstChild("data");
    if (data.isNull())
        throw Exception(QStringLiteral("InitSession:data=nil"));

    // Everything lands in copies first: a reply that fails half-way leaves
    // the program on the configuration it had.
    SessionReply r;
    BookConfigValues &install = bookConfig();
    // These point into the live installation values. They are read now and written only at the
    // end, through the same pointers.
    const auto registers = registerFields(install);
    for (size_t i = 0; i < registers.size(); ++i)
        r.registerUrls[i] = *registers[i];
    TGenconfig g;
    // Starting from the caller's configuration is what lets absent elements keep their settings.
    // With no config element at all, the assignment below gives genconfig its own values back.
    g.assign(genconfig);

    r.sessionid = data.attribute("id");
    r.newversion = StrToBool(data.attribute("newversion"));
    r.currentversion = data.attribute("currentversion");
    r.newversionurl = PercentDecode(data.attribute("newversionurl"));
    if (const XmlNode config = data.firstChild("config"); !config.isNull())
        readConfig(config, g, r);

    // An address sent by the server wins; this one is built only for a new version that came
    // without one. It repeats the store, sub-store, distributor and download identifiers of the
    // request and carries a fresh GUID on each call.
    if (r.newversion && r.newversionurl.isEmpty())
        r.newversionurl = base + QStringLiteral("/GetApp?TYPE=") + QString::number(tipus) + QStringLiteral("&ID=") +
                          NewGuidString() + QStringLiteral("&DISTRIB=") + enc(distribid) + QStringLiteral("&PROF=") +
                          flag(prof) + QStringLiteral("&STORE=") + enc(storeid) + QStringLiteral("&SUBSTORE=") +
                          enc(substoreid) + QStringLiteral("&UPDATE=1&DOWNLOADID=") + enc(downloadid);

    // The reply has been read in full here, and the outputs change from this line on. Anything
    // that can reject the reply has to stay above it.
    genconfig.assign(g);
    for (size_t i = 0; i < registers.size(); ++i)
        *registers[i] = r.registerUrls[i];
    sessionid = r.sessionid;
    newversion = r.newversion;
    newversionurl = r.newversionurl;
    currentversion = r.currentversion;
    actions = r.actions;
    isadmin = r.isadmin;
}

// Ends the session with one request: a PUT with the log as its body when there is one, otherwise a
// GET that says LOG=FALSE. Either way a status other than 200 throws.
void TBaseHttpUtil::DeInitSession(const QString &sessionid, const QString &log)
{
    using serverrequests::enc;
    auto hc = CreateHttpClient(IsHttpsUrl(getBASE_URL()));
    // Both requests need somewhere to put the answer; its content is not read, since the status
    // alone decides.
    QBuffer reply;
    reply.open(QIODevice::ReadWrite);
    THttpClient::TResponse r;
    if (!log.isEmpty()) {
        // The log leaves the machine: no request key or login value in it,
        // whichever way a line reached it.
        QBuffer body;
        // The text is redacted while its names can still be recognised, and scrambled afterwards.
        // toLatin1 turns the scrambled string back into bytes for the body.
        body.setData(ScrambleText(toAnsi(redactSecrets(log)), PHOTOBOOK_SESSION_LOG_KEY).toLatin1());
        body.open(QIODevice::ReadOnly);
        r = hc->Put(getBASE_URL() + QStringLiteral("/DeInitSession?LOG=TRUE&SESSIONID=") + enc(sessionid), &body,
                    &reply);
    } else {
        r = hc->Get(getBASE_URL() + QStringLiteral("/DeInitSession?LOG=FALSE&SESSIONID=") + enc(sessionid), &reply);
    }
    if (r.status != 200)
        throw Exception(QStringLiteral("server response=") + QString::number(r.status));
}
