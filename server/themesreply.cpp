// The store's themes: main themes, their themes with colour overrides,
// palette, variables and the ids of the cover's and body's artwork, read from
// the server's "GetThemes" reply. A reply that fails anywhere returns nothing.
#include "serverrequests.h"
#include "uhttputil.h"

#include "exceptions.h"
#include "ustrutils.h"
#include "uwebtheme.h"
#include "xmldom.h"

namespace themesreply {

using serverrequests::enc;

// Turns the theme reply into a tree of main themes, themes, and their cover and body parts.
// GetThemes fetches and parses the text, then readMainTheme builds each main theme and calls
// readTheme for its children, which in turn fill overrides, constants, cover and body. This struct
// travels down the tree with the base address and the callbacks, so that each level can attach
// resources for its pictures. Names must be read before those resources are made, as their URLs
// contain them. Everything is owned from the top, so an exception at any depth frees what was
// built.
struct ThemeJobs
{
    QString base;
    bool injng = false;
    // The callbacks are references to the arguments of GetThemes, not copies. A ThemeJobs must
    // therefore not be kept beyond that call.
    const TWebresourceEndevent &mainIco;
    const TWebresourceEndevent &mainImage;
    const TWebresourceEndevent &ico;
    const TWebresourceEndevent &image;
    const TWebresourceEndevent &voidIma;
    const TWebresourceEndevent &background;

    // The owner is the theme or main theme that will hold the resource. Its address must not
    // change afterwards, which holds here because both kinds live on the heap.
    WebResourcePtr job(const QString &url, const TWebresourceEndevent &done, TObject *owner) const
    {
        return std::make_shared<TWebResource>(url, done, owner, QString());
    }
    // Used for main themes and themes alike. The flag is sent as -1 for true and 0 for false:
    // image "a.jpg" with injng set gives base/GetThemeImage?IMAGE=a.jpg&ACCEPTJNG=-1.
    QString imageUrl(const QString &image) const
    {
        return base + QStringLiteral("/GetThemeImage?IMAGE=") + enc(image) + QStringLiteral("&ACCEPTJNG=") +
               (injng ? QStringLiteral("-1") : QStringLiteral("0"));
    }
};

// For names, texts and file names, which arrive percent-encoded. Ids and the predef attributes are
// read without it.
QString decodedAttr(const XmlNode &n, const char *name)
{
    return PercentDecode(n.attribute(name));
}

// A container a present part must hold, named by its path when missing.
XmlNode part(const XmlNode &parent, const char *path, const char *name)
{
    // The path is used in the message alone and must end in a slash: "cos/templates/" with
    // "simples" gives "theme:cos/templates/simples=nil". The search looks at the direct parent.
    const XmlNode n = parent.firstChild(name);
    if (n.isNull())
        throw Exception(QStringLiteral("theme:") + QLatin1String(path) + QLatin1String(name) + QStringLiteral("=nil"));
    return n;
}

// The ids of a container's children of that name, in order.
template<class Add>
void eachId(const XmlNode &container, const char *child, Add add)
{
    // Children with another tag are skipped, and an empty container calls add not once.
    for (const XmlNode &c : container.children(child))
        add(c.attribute("id"));
}

void readOverrides(const XmlNode &n, TThemePart &tapa, TThemePart &cos)
{
    // Strict, in the reply's order: a missing or malformed value fails the call.
    tapa.override_bck_color = StrToBool(n.attribute("tapa_override_bck_color"));
    // The value is read even when its flag is false, so a reply has to carry a valid number for an
    // override that is switched off. The same holds for the pairs below.
    tapa.override_bck_color_value = StrToInt(n.attribute("tapa_override_bck_color_value"));
    cos.override_bck_color = StrToBool(n.attribute("cos_override_bck_color"));
    cos.override_bck_color_value = StrToInt(n.attribute("cos_override_bck_color_value"));
    tapa.force_filet = StrToBool(n.attribute("tapa_force_filet"));
    cos.force_filet = StrToBool(n.attribute("cos_force_filet"));
    tapa.force_filet_value = StrToInt(n.attribute("tapa_force_filet_value"));
    cos.force_filet_value = StrToInt(n.attribute("cos_force_filet_value"));
    tapa.override_filet_color = StrToBool(n.attribute("tapa_override_filet_color"));
    tapa.override_filet_color_value = StrToInt(n.attribute("tapa_override_filet_color_value"));
    cos.override_filet_color = StrToBool(n.attribute("cos_override_filet_color"));
    cos.override_filet_color_value = StrToInt(n.attribute("cos_override_filet_color_value"));
    tapa.override_text_color = StrToBool(n.attribute("tapa_override_text_color"));
    tapa.override_text_color_value = StrToInt(n.attribute("tapa_override_text_color_value"));
    cos.override_text_color = StrToBool(n.attribute("cos_override_text_color"));
    cos.override_text_color_value = StrToInt(n.attribute("cos_override_text_color_value"));
}

void readConstants(const XmlNode &constants, TWebTheme &t)
{
    // Every child element counts as a constant, whatever its tag.
    for (const XmlNode &c : constants.childElements()) {
        const int type = StrToInt(c.attribute("type"));
        // Checked before the cast below, since a number outside the enum would otherwise be stored
        // as a type that no case handles. Both ends of the range are allowed.
        if (type < wc_ima || type > wc_fixed)
            throw Exception(QStringLiteral("constant type=") + QString::number(type));
        // A missing or unreadable maxchar becomes 0, whereas a bad type has already failed the
        // call.
        t.LConstants.append(new TWebConstant(decodedAttr(c, "key"), decodedAttr(c, "value"), decodedAttr(c, "desc"),
                                             StrToIntDefault(c.attribute("maxchar"), 0), static_cast<TWC_Type>(type)));
    }
}

void readCover(const XmlNode &tapaNode, TThemePart &tapa)
{
    // All five containers are looked up before the cover is changed. Each may be empty, but a
    // missing one fails the whole reply, for instance with "theme:tapa/masks=nil".
    const XmlNode backgrounds = part(tapaNode, "tapa/", "backgrounds");
    const XmlNode cliparts = part(tapaNode, "tapa/", "cliparts");
    const XmlNode masks = part(tapaNode, "tapa/", "masks");
    const XmlNode frames = part(tapaNode, "tapa/", "frames");
    const XmlNode templates = part(tapaNode, "tapa/", "templates");
    // The cover is one spread: its backgrounds and templates are double pages.
    tapa.backgroundsdobles_predef = backgrounds.attribute("predef");
    // The true marks a double page, matching the double predef field set just above; the cover's
    // single-page fields are left alone.
    eachId(backgrounds, "background", [&](const QString &id) { tapa.AddBackground(id, true); });
    tapa.cliparts_predef = cliparts.attribute("predef");
    eachId(cliparts, "clipart", [&](const QString &id) { tapa.AddClipart(id); });
    tapa.masks_predef = masks.attribute("predef");
    eachId(masks, "mask", [&](const QString &id) { tapa.AddMask(id); });
    tapa.frames_predef = frames.attribute("predef");
    eachId(frames, "frame", [&](const QString &id) { tapa.AddFrame(id); });
    tapa.templatesdobles_predef = templates.attribute("predef");
    eachId(templates, "template", [&](const QString &id) { tapa.AddTemplate(id, true); });
}

void readBody(const XmlNode &cosNode, TThemePart &cos)
{
    // Single templates are the one thing a body must have, so they are read before the doubles are
    // looked for.
    const XmlNode templates = part(cosNode, "cos/", "templates");
    const XmlNode simples = part(templates, "cos/templates/", "simples");
    cos.templatessimples_predef = simples.attribute("predef");
    eachId(simples, "template", [&](const QString &id) { cos.AddTemplate(id, false); });
    // Without double templates the body has no doubles and no artwork.
    const XmlNode dobles = templates.firstChild("dobles");
    // Leaves the body with its single templates and ends without an error, even if artwork
    // containers are present.
    if (dobles.isNull())
        return;
    // From here on the rule is strict: once a dobles element exists, even an empty one, the
    // backgrounds of both kinds, cliparts, masks and frames must be there too.
    const XmlNode backgrounds = part(cosNode, "cos/", "backgrounds");
    const XmlNode bckSimples = part(backgrounds, "cos/backgrounds/", "simples");
    const XmlNode bckDobles = part(backgrounds, "cos/backgrounds/", "dobles");
    const XmlNode cliparts = part(cosNode, "cos/", "cliparts");
    const XmlNode masks = part(cosNode, "cos/", "masks");
    const XmlNode frames = part(cosNode, "cos/", "frames");
    cos.templatesdobles_predef = dobles.attribute("predef");
    eachId(dobles, "template", [&](const QString &id) { cos.AddTemplate(id, true); });
    // Single and double backgrounds go through the same AddBackground; the flag tells them apart,
    // and each kind has its own predef.
    cos.backgroundsimples_predef = bckSimples.attribute("predef");
    eachId(bckSimples, "background", [&](const QString &id) { cos.AddBackground(id, false); });
    cos.backgroundsdobles_predef = bckDobles.attribute("predef");
    eachId(bckDobles, "background", [&](const QString &id) { cos.AddBackground(id, true); });
    cos.cliparts_predef = cliparts.attribute("predef");
    eachId(cliparts, "clipart", [&](const QString &id) { cos.AddClipart(id); });
    cos.masks_predef = masks.attribute("predef");
    eachId(masks, "mask", [&](const QString &id) { cos.AddMask(id); });
    cos.frames_predef = frames.attribute("predef");
    eachId(frames, "frame", [&](const QString &id) { cos.AddFrame(id); });
}

// Fills a theme that its main theme already owns, so it can throw at any step without freeing
// anything itself.
void readTheme(const XmlNode &n, TWebTheme &t, const ThemeJobs &jobs)
{
    t.internalname = decodedAttr(n, "internalname");
    t.id = n.attribute("id");
    t.url = decodedAttr(n, "url");
    t.image = decodedAttr(n, "image");
    t.ico = decodedAttr(n, "ico");
    t.code = decodedAttr(n, "code");
    t.voidima = decodedAttr(n, "voidima");
    t.background = decodedAttr(n, "editor_background");
    // Dereferences both parts, so a TWebTheme must have them as soon as it is constructed.
    readOverrides(n, *t.tapa, *t.cos);
    // The palette is optional, and without one the theme counts as not fixed. When it is there,
    // its fixed attribute must be a valid boolean or the call fails.
    if (const XmlNode palette = n.firstChild("palette"); !palette.isNull()) {
        t.fixedpalete = StrToBool(palette.attribute("fixed"));
        t.fixedpaletestr = decodedAttr(palette, "colors");
    } else {
        t.fixedpalete = false;
        t.fixedpaletestr.clear();
    }
    // Lenient, unlike the overrides: a reply without this attribute gives false.
    t.lineal = StrToBoolDefault(n.attribute("linealtemplates"), false);
    if (const XmlNode constants = n.firstChild("constants"); !constants.isNull())
        readConstants(constants, t);
    t.Lname = readWebWords(n, "name");
    t.Ldesc = readWebWords(n, "desc");

    // These four resources come after the names above, because each URL is built from one of them.
    // Made earlier, it would ask for an empty name.
    t.ico_stream = jobs.job(TBaseHttpUtil::GetTemaicourl(jobs.base, t.ico), jobs.ico, &t);
    t.image_stream = jobs.job(jobs.imageUrl(t.image), jobs.image, &t);
    // The name was decoded when it was read and is encoded anew here, so the URL carries it
    // encoded once and not twice.
    t.voidima_stream =
        jobs.job(jobs.base + QStringLiteral("/GetThemeVoidIma?VOIDIMA=") + enc(t.voidima), jobs.voidIma, &t);
    t.background_stream = jobs.job(
        jobs.base + QStringLiteral("/GetThemeEditorBackground?BACKGROUND=") + enc(t.background), jobs.background, &t);

    // A theme may lack a cover or a body; the part then keeps its constructed state plus the
    // overrides read above. The strict container checks apply just to a part that is present.
    if (const XmlNode tapa = n.firstChild("tapa"); !tapa.isNull())
        readCover(tapa, *t.tapa);
    if (const XmlNode cos = n.firstChild("cos"); !cos.isNull())
        readBody(cos, *t.cos);
}

std::unique_ptr<TWebMainTheme> readMainTheme(const XmlNode &n, const ThemeJobs &jobs, const TOnGetCurrentLang &lang)
{
    auto m = std::make_unique<TWebMainTheme>(lang);
    m->internalname = decodedAttr(n, "internalname");
    m->url = decodedAttr(n, "url");
    m->id = n.attribute("id");
    m->Lname = readWebWords(n, "name");
    m->Ldesc = readWebWords(n, "desc");
    m->image = decodedAttr(n, "image");
    m->ico = decodedAttr(n, "ico");
    m->code = decodedAttr(n, "code");
    // The owner is the object itself, not the unique_ptr, so the pointer stays good when the main
    // theme is returned and moved into the result.
    m->ico_stream = jobs.job(TBaseHttpUtil::GetTemaicourl(jobs.base, m->ico), jobs.mainIco, m.get());
    m->image_stream = jobs.job(jobs.imageUrl(m->image), jobs.mainImage, m.get());
    for (const XmlNode &tn : n.children("theme")) {
        auto *t = new TWebTheme;
        // A plain pointer back to the owner, valid as long as the main theme lives.
        t->pare = m.get();
        // Owned by its main theme at once, so a failure below frees it too.
        m->L.append(t);
        readTheme(tn, *t, jobs);
    }
    return m;
}

} // namespace themesreply

std::vector<std::unique_ptr<TWebMainTheme>>
TBaseHttpUtil::GetThemes(const QString &storeid, const TWebresourceEndevent &OnMainIcoGetted,
                         const TWebresourceEndevent &OnMainImageGetted, const TWebresourceEndevent &OnIcoGetted,
                         const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnVoidImaGetted,
                         const TWebresourceEndevent &OnBackGroundGetted, bool injng)
{
    // Read once and handed down, so the request and all the picture URLs below share the same base
    // address.
    const QString base = getBASE_URL();
    const QByteArray ms = GetCached(base + QStringLiteral("/GetThemes?STORE=") + serverrequests::enc(storeid), true,
                                    true, true, DbCacheSwitch());
    // Unlike the font list, an empty reply is an error here. The message differs from that of a
    // reply without a root, so the two can be told apart.
    if (ms.isEmpty())
        throw Exception(QStringLiteral("ms.size=0"));
    XmlDocument doc;
    doc.parseRootOptional(ms);
    const XmlNode root = doc.documentElement();
    if (root.isNull())
        throw Exception(QStringLiteral("doc.root=nil"));

    // Filled by position. The six callbacks have the same type, so swapping two would still
    // compile and send pictures to the wrong handler; keep this order equal to that of the fields.
    const themesreply::ThemeJobs jobs{base,        injng,         OnMainIcoGetted, OnMainImageGetted,
                                      OnIcoGetted, OnImageGetted, OnVoidImaGetted, OnBackGroundGetted};
    // Main themes gather in a local vector, so an exception on the third destroys the first two as
    // well. A root with no maintheme children gives an empty result without an error.
    std::vector<std::unique_ptr<TWebMainTheme>> result;
    for (const XmlNode &n : root.children("maintheme"))
        result.push_back(themesreply::readMainTheme(n, jobs, ongetcurrentlang));
    return result;
}

std::unique_ptr<TThreadObjectList<TWebMainTheme>>
TBaseHttpUtil::GetThemes2(const QString &storeid, const TWebresourceEndevent &OnMainIcoGetted,
                          const TWebresourceEndevent &OnMainImageGetted, const TWebresourceEndevent &OnIcoGetted,
                          const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnVoidImaGetted,
                          const TWebresourceEndevent &OnBackGroundGetted, bool injng)
{
    // The list is made after GetThemes has returned in full, so a failed reply throws and no
    // partly filled thread list exists.
    return serverrequests::threadListOf(GetThemes(storeid, OnMainIcoGetted, OnMainImageGetted, OnIcoGetted,
                                                  OnImageGetted, OnVoidImaGetted, OnBackGroundGetted, injng));
}
