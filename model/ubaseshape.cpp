/*
 * Implements what the kinds of page object share: a factory that makes models from stored class
 * names, the reading and writing of the common XML, and the script export. A loader calls
 * CreateFromString with the stored name and then loadfromnode on the result; a derived kind
 * extends the load and save by calling the base method and handling its own child element. The
 * factory keeps one locked registry for the process and a small cache in each thread, tied
 * together by a registration counter. A process-wide user mode flag influences external saves and
 * the exported script.
 */
#include "ubaseshape.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

#include <QHash>

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>

using namespace modelxml;

namespace {

// Shared by the whole process and atomic, since threads may read it while another sets it.
std::atomic<bool> g_userMode{false};

// Look-ups take the mutex shared and insertions take it exclusively, so threads can create objects
// in parallel.
struct ShapeRegistry
{
    std::shared_mutex mutex;
    QHash<QString, ShapeCreator> creators; // by upper-cased name
};

ShapeRegistry &registry()
{
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed registry.
    static ShapeRegistry r;
    return r;
}

// Bumped by every registration, so that the threads' caches start again.
std::atomic<quint64> g_registrations{0};

void insertCreator(const QString &name, ShapeCreator creator)
{
    ShapeRegistry &r = registry();
    std::unique_lock lock(r.mutex);
    r.creators.insert(asciiUpperCase(name), std::move(creator));
    // Counted only once the new creator is in place. Were it counted before the lock was taken, a
    // thread could see the new number, fetch the old creator and keep it as current.
    g_registrations.fetch_add(1, std::memory_order_release);
}

// The creators a thread found last, by the exact name asked for: a project's
// read asks for a handful of names thousands of times, and the registry's
// look-up upper-cases the name and takes the lock each time.
struct CreatorCache
{
    static constexpr int kSize = 16;
    // Differs from the counter's starting value of 0, so a thread's first look-up sets up its
    // cache.
    quint64 registrations = ~quint64(0);
    int used = 0;
    QString names[kSize];
    ShapeCreator creators[kSize];
};
// Belonging to one thread, the cache needs no lock when a name is found in it.
thread_local CreatorCache t_creators;

void ensureModelKinds()
{
    static std::once_flag once;
    // Calls insertCreator directly: RegisterClass would come back here and wait on the same
    // once_flag for ever.
    std::call_once(once, [] {
        for (const ShapeKind &k : modelShapeKinds())
            insertCreator(k.name, k.create);
    });
}

// The attributes of "elem" in the order they are written.
constexpr std::string_view kShapeAttributeNames[] = {"clase",
                                                     "id",
                                                     "name",
                                                     "perm",
                                                     "nomove",
                                                     "copyable",
                                                     "clickable",
                                                     "propsalwaysvisible",
                                                     "visible",
                                                     "editable",
                                                     "editableuser",
                                                     "nomodifnoprint",
                                                     "externalsave",
                                                     "blocked",
                                                     "noshadowmodif",
                                                     "nofiletemodif",
                                                     "width",
                                                     "height",
                                                     "x",
                                                     "y",
                                                     "angle",
                                                     "fromtemplate"};
using ShapeAttributes = XmlAttributeSlots<kShapeAttributeNames>;

} // namespace

// The fresh identifier lasts until a load finds a stored one that is not empty.
TBaseshape::TBaseshape(TObject *pare) : id(NewGuidString()), data(pare) {}

TBaseshape::~TBaseshape()
{
    ClearLEffects();
}

void TBaseshape::ClearLEffects()
{
    // qDeleteAll frees the effects but leaves their pointers in the list, hence the clear after
    // it.
    qDeleteAll(LEffects);
    LEffects.clear();
}

void TBaseshape::RegisterClass(const QString &name, ShapeCreator creator)
{
    // The model's own kinds go in first; otherwise their later insertion would overwrite a
    // replacement registered here under the same name.
    ensureModelKinds();
    insertCreator(name, std::move(creator));
}

bool TBaseshape::IsClassRegistered(const QString &name)
{
    ensureModelKinds();
    ShapeRegistry &r = registry();
    std::shared_lock lock(r.mutex);
    return r.creators.contains(asciiUpperCase(name));
}

std::unique_ptr<TBaseshape> TBaseshape::CreateFromString(const QString &s)
{
    ensureModelKinds();
    CreatorCache &cache = t_creators;
    // Read before the registry is searched. If a registration slips in between, the entry is
    // cached under the older number, say 40 while the counter is at 41, and the next call discards
    // it.
    const quint64 registrations = g_registrations.load(std::memory_order_acquire);
    if (cache.registrations != registrations) {
        cache.registrations = registrations;
        cache.used = 0;
    }
    // Compares the exact spelling, so two spellings of one class that differ in letter case take
    // two cache slots.
    for (int i = 0; i < cache.used; ++i)
        if (cache.names[i] == s)
            return std::unique_ptr<TBaseshape>(cache.creators[i](nullptr));
    const QString upper = asciiUpperCase(s);
    ShapeCreator creator;
    {
        // The creator is copied out under the lock and run after its release, so a slow
        // constructor does not hold up registrations.
        ShapeRegistry &r = registry();
        std::shared_lock lock(r.mutex);
        creator = r.creators.value(upper);
    }
    // An unknown name is not cached; a later request searches the registry again.
    if (!creator)
        throw Exception(QStringLiteral("class not found:") + upper);
    // Nothing is evicted: once 16 names are held, a 17th is looked up in the registry each time
    // until a registration empties the cache.
    if (cache.used < CreatorCache::kSize) {
        cache.names[cache.used] = s;
        cache.creators[cache.used] = creator;
        ++cache.used;
    }
    return std::unique_ptr<TBaseshape>(creator(nullptr));
}

void TBaseshape::SetUserMode(bool b)
{
    g_userMode = b;
}

bool TBaseshape::UserMode()
{
    return g_userMode;
}

// An empty editableuser leaves the object open to any user, while a filled one must equal
// currentuserid exactly. The editable flag overrules both when it is off.
bool TBaseshape::GetTrueEditable(const QString &currentuserid) const
{
    if (!editable)
        return false;
    if (editableuser.isEmpty())
        return true;
    return currentuserid == editableuser;
}

XmlNode TBaseshape::ownNode(const XmlNode &n)
{
    // The attribute value is itself the name of the child: a "clase" of TbaseRectangle leads to
    // the child element TbaseRectangle.
    const char *clase = n.attributeUtf8("clase");
    const XmlNode own = n.firstChild(clase ? clase : "");
    if (!own)
        throw Exception(QStringLiteral("n2=nil for \"%1\"").arg(QString::fromUtf8(clase)));
    return own;
}

void TBaseshape::savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const
{
    addText(n, "clase", ClassName());
    addText(n, "id", id);
    // Percent-encoded here and decoded again in loadfromnode, whereas id and editableuser are
    // stored as they are.
    addText(n, "name", PercentEncode(name));
    addBool(n, "perm", perm);
    addBool(n, "nomove", nomove);
    addBool(n, "copyable", copyable);
    addBool(n, "clickable", clickable);
    addBool(n, "propsalwaysvisible", PropsAlwaysVisible);
    addBool(n, "visible", visible);
    addBool(n, "editable", editable);
    addText(n, "editableuser", editableuser);
    addBool(n, "nomodifnoprint", nomodifnoprint);
    addBool(n, "externalsave", fexternalsave);
    addBool(n, "blocked", fblocked);
    addBool(n, "noshadowmodif", fnoshadowmodif);
    addBool(n, "nofiletemodif", fnofiletemodif);
    addFloat(n, "width", FDocWidth);
    addFloat(n, "height", FDocHeight);
    addFloat(n, "x", FDocLeft);
    addFloat(n, "y", FDocTop);
    addFloat(n, "angle", FDocAngle);
    addBool(n, "fromtemplate", fisfromtemplate);

    // Added even when there are no effects, so the element has the same outline for each object.
    XmlNode effects = n.appendChild("Effects");
    for (const Tbaseffect *e : LEffects)
        e->savetonode(effects);

    XmlNode scripts = n.appendChild("scripts");
    appendCDataChild(scripts, "moved", PercentEncode(fscripts->moved));
    appendCDataChild(scripts, "deleted", PercentEncode(fscripts->deleted));

    // In user mode the event is raised only for an object this user may edit: with editableuser
    // "7" and currentuserid "8" it is skipped, though the attributes are still written. Outside
    // user mode that test does not matter. TbaseRectangle adds its own child after this call, so
    // the handler sees the element without it.
    if (fexternalsave && OnExternalsave && (GetTrueEditable(currentuserid) || !UserMode()))
        OnExternalsave(n, id);
}

void TBaseshape::loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                              const WebConstantList *LConstants, const QString &basetemplateid)
{
    if (isUnnamed(n))
        throw Exception(QStringLiteral("baseshape.load()>nodename=\"\" encountered!"));

    // The flag and the id are read ahead of the rest because the external load event depends on
    // both. A missing or empty attribute leaves their present values, unlike the fields further
    // down, which fall back to fixed defaults. They are not read again after the event, so a
    // handler's change to these two attributes does not reach the object.
    std::optional<ShapeAttributes> a(std::in_place, n);
    const char *externalsave = (*a)["externalsave"];
    if (externalsave && *externalsave)
        fexternalsave = utf8ToBoolDefault(externalsave, false);
    if (const char *storedId = (*a)["id"]; storedId && *storedId)
        assignUtf8(id, storedId);
    if (fexternalsave && OnExternalLoad) {
        OnExternalLoad(n, id, basetemplateid);
        // The event may have changed the element.
        a.emplace(n);
    }

    // Makes a repeated load replace the effects instead of adding to them.
    ClearLEffects();

    name = decodedValue((*a)["name"]);
    perm = boolValue((*a)["perm"], false);
    nomove = boolValue((*a)["nomove"], false);
    // The fallback values here match the field initialisers in the class, so an absent attribute
    // gives the same result as a new object.
    copyable = boolValue((*a)["copyable"], true);
    clickable = boolValue((*a)["clickable"], true);
    PropsAlwaysVisible = boolValue((*a)["propsalwaysvisible"], false);
    visible = boolValue((*a)["visible"], true);
    editable = boolValue((*a)["editable"], true);
    editableuser = textValue((*a)["editableuser"]);
    nomodifnoprint = boolValue((*a)["nomodifnoprint"], false);
    fblocked = boolValue((*a)["blocked"], false);
    fnoshadowmodif = boolValue((*a)["noshadowmodif"], false);
    fnofiletemodif = boolValue((*a)["nofiletemodif"], false);
    FDocWidth = floatValue((*a)["width"], 0);
    FDocHeight = floatValue((*a)["height"], 0);
    FDocLeft = floatValue((*a)["x"], 0);
    FDocTop = floatValue((*a)["y"], 0);
    FDocAngle = floatValue((*a)["angle"], 0);
    fisfromtemplate = boolValue((*a)["fromtemplate"], false);

    if (const XmlNode effects = n.firstChild("Effects")) {
        for (XmlNode e = effects.firstChild("effect"); e; e = e.nextSibling("effect")) {
            std::unique_ptr<Tbaseffect> ef = Tbaseffect::createfromstring(e.attribute("class"));
            // A skipped effect is not kept in any form, so it disappears from the element at the
            // next save.
            if (!ef)
                continue; // a kind this program does not know
            // The smart pointer still owns the effect here, so an exception during its load does
            // not leak it.
            ef->loadfromnode(e);
            LEffects.append(ef.release());
        }
    }

    if (const XmlNode scripts = n.firstChild("scripts")) {
        // When "scripts" exists but lacks one of its two children, that text keeps its earlier
        // value; both are cleared only when the whole element is absent.
        if (const XmlNode moved = scripts.firstChild("moved"))
            fscripts->moved = decodedText(moved);
        if (const XmlNode deleted = scripts.firstChild("deleted"))
            fscripts->deleted = decodedText(deleted);
    } else {
        fscripts->moved.clear();
        fscripts->deleted.clear();
    }
}

// Reached only by a kind that does not override it, in which case tojavascript fails as a whole.
QString TBaseshape::createjavascriptclass(const QString &, const QString &, const QString &) const
{
    throw EAbstractError();
}

QString TBaseshape::customjavascriptprops(const QString &, const QString &, const QString &) const
{
    using namespace jsexport;
    // Read once, so that both calls that pass the mode agree even if another thread switches it
    // meanwhile.
    const bool userMode = UserMode();
    // These calls work on the script variable obj, which the text from createjavascriptclass has
    // to declare first. The scripts are held decoded in memory and are percent-encoded again for
    // the export.
    return call(QStringLiteral("obj.setpos"), {number(FDocLeft), number(FDocTop)}) +
           call(QStringLiteral("obj.setsize"), {number(FDocWidth), number(FDocHeight)}) +
           call(QStringLiteral("obj.setangle"), {number(FDocAngle)}) + call(QStringLiteral("obj.setid"), {text(id)}) +
           call(QStringLiteral("obj.setname"), {text(name)}) + call(QStringLiteral("obj.setperm"), {flag(perm)}) +
           call(QStringLiteral("obj.setnomove"), {flag(nomove)}) +
           call(QStringLiteral("obj.setcopyable"), {flag(copyable)}) +
           call(QStringLiteral("obj.setclickable"), {flag(clickable)}) +
           call(QStringLiteral("obj.setpropsalwaysvisible"), {flag(PropsAlwaysVisible)}) +
           call(QStringLiteral("obj.setvisible"), {flag(visible)}) +
           call(QStringLiteral("obj.seteditableuser"), {text(editableuser), flag(userMode)}) +
           call(QStringLiteral("obj.seteditable"), {flag(editable), flag(userMode)}) +
           call(QStringLiteral("obj.setnomodifnoprint"), {flag(nomodifnoprint)}) +
           call(QStringLiteral("obj.setexternalsave"), {flag(fexternalsave)}) +
           call(QStringLiteral("obj.block"), {flag(fblocked)}) +
           call(QStringLiteral("obj.setNoShadowModif"), {flag(fnoshadowmodif)}) +
           call(QStringLiteral("obj.setNoFileteModif"), {flag(fnofiletemodif)}) +
           call(QStringLiteral("obj.setscript"),
                {text(QStringLiteral("MOVED")), text(PercentEncode(fscripts->moved))}) +
           call(QStringLiteral("obj.setscript"),
                {text(QStringLiteral("DELETED")), text(PercentEncode(fscripts->deleted))});
}

QString TBaseshape::tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                 const QString &colecimagebaseurl) const
{
    // The order matters to the script: the statement that creates the object comes first, then its
    // properties, then its effects in list order. Both methods are virtual, so a derived kind
    // supplies its own text here.
    QString out = createjavascriptclass(imagebaseurl, templateimagebaseurl, colecimagebaseurl) +
                  customjavascriptprops(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
    for (const Tbaseffect *e : LEffects)
        out += e->tojavascript(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
    return out;
}
