/*
 * Stores and restores a page: its attributes, size, margins, separation colour, five fixed objects
 * and a list of freely placed shapes, with optional saved states. The fixed objects sit in their
 * own slots and the others in LShapes; saving puts them all in "formes", and loading sorts them
 * out again by kind name. A state is a copy of the page's own XML, made by addstate through
 * savetonode. The page owns its shapes and states, so pointers given out by the find methods last
 * only until the lists are cleared or reloaded. It can also be resized or exported as a script
 * that rebuilds it in the browser.
 */
#include "ubasepage.h"

#include "exceptions.h"
#include "jsexport.h"
#include "modelxml.h"
#include "ustrutils.h"

#include <cstring>

using namespace modelxml;

namespace {

// What the page reader takes from "pag", in the written order.
constexpr std::string_view kPageAttributeNames[] = {"id",   "basetemplateid", "modificable", "nonewobjects",
                                                    "name", "lang",           "classe"};
using PageAttributes = XmlAttributeSlots<kPageAttributeNames>;
// "states" follows the objects: it is looked for once they are read, when
// it lies next in memory.
constexpr std::string_view kPageChildNames[] = {"size", "view", "sepcolor", "margins", "formes"};
using PageChildren = XmlChildSlots<kPageChildNames>;

// A fixed object made through the factory, so a kind registered under the
// same name takes its place.
template<class T>
std::unique_ptr<T> makeFixed()
{
    // The factory is asked by name, so the object may be of a registered class derived from T. The
    // cast checks that it really is a T before it goes into a typed slot.
    std::unique_ptr<TBaseshape> s = TBaseshape::CreateFromString(T::StaticClassName());
    auto *t = dynamic_cast<T *>(s.get());
    // Ownership is still with s here, so an object of the wrong kind is freed when the exception
    // leaves.
    if (!t)
        throw Exception(QStringLiteral("class not found:") + asciiUpperCase(T::StaticClassName()));
    // Both pointers refer to the same object; s must let go before the result takes over, or it
    // would be deleted twice.
    s.release();
    return std::unique_ptr<T>(t);
}

} // namespace

// A new state has a fresh id and an empty document; addstate or loadfromnode then fills the
// document.
TBasestate::TBasestate() : id(NewGuidString()), x(std::make_unique<XmlDocument>()) {}

TBasePage::TBasePage(TObject *pare)
    : sepcolor(std::make_unique<TSeparationColor>())
    , vista(std::make_unique<TVistaData>())
    , id(NewGuidString())
    , data(pare)
{
    // A new page starts as its own base template; loading replaces this with the stored or the
    // forced id.
    basetemplateid = id;
    createFixedShapes();
}

// Only empty slots are filled, so existing fixed objects and their contents are left alone. If one
// kind cannot be made, makeFixed throws and the slots after it are not reached.
void TBasePage::createFixedShapes()
{
    if (!FLlomXmlData)
        FLlomXmlData = makeFixed<TBasellom>();
    if (!FBackGroundXmlDataL)
        FBackGroundXmlDataL = makeFixed<TBaseBackground>();
    if (!FBackGroundXmlDataR)
        FBackGroundXmlDataR = makeFixed<TBaseBackground>();
    if (!FBackGroundXmlDataVector)
        FBackGroundXmlDataVector = makeFixed<TBaseVector>();
    if (!FBackGroundXmlDataVectorColorSep)
        FBackGroundXmlDataVectorColorSep = makeFixed<TBaseVectorColorSep>();
}

TBasePage::~TBasePage()
{
    vista.reset();
    sepcolor.reset();
    FBackGroundXmlDataL.reset();
    FBackGroundXmlDataR.reset();
    FBackGroundXmlDataVector.reset();
    FBackGroundXmlDataVectorColorSep.reset();
    FLlomXmlData.reset();
    // States and shapes are held as plain pointers and have to be deleted by hand, unlike the
    // members above, which would free themselves.
    ClearLStates();
    ClearLShapes();
}

QList<TBaseshape *> TBasePage::fixedShapes() const
{
    // The order matters to the stored page: savetonode writes in this order, and the loader tells
    // the left background from the right one only by which comes first. Empty slots are left out,
    // so after clear() the list is empty.
    QList<TBaseshape *> out;
    for (TBaseshape *s :
         {static_cast<TBaseshape *>(FBackGroundXmlDataL.get()), static_cast<TBaseshape *>(FBackGroundXmlDataR.get()),
          static_cast<TBaseshape *>(FBackGroundXmlDataVector.get()),
          static_cast<TBaseshape *>(FBackGroundXmlDataVectorColorSep.get()),
          static_cast<TBaseshape *>(FLlomXmlData.get())})
        if (s)
            out.append(s);
    return out;
}

// ----------------------------------------------------------------- writing

XmlNode TBasePage::savetonode(XmlNode n, bool savestates, const TOnExternalSave &OnExternalSave,
                              const QString &currentuserid) const
{
    XmlNode p = n.appendChild("pag");
    addText(p, "id", id);
    addText(p, "basetemplateid", basetemplateid);
    addBool(p, "modificable", modificable);
    addBool(p, "nonewobjects", nonewobjects);
    addText(p, "name", PercentEncode(name));
    addText(p, "lang", lang);
    // The cover flag has no attribute of its own; it is carried by the class name, which
    // loadfromnode compares with "TDoubleTapa".
    addText(p, "classe", Fistapa ? QStringLiteral("TDoubleTapa") : QStringLiteral("TDoublePage"));

    XmlNode size = p.appendChild("size");
    addFloat(size, "width", FDocWidth);
    addFloat(size, "height", FDocHeight);

    XmlNode view = p.appendChild("view");
    addText(view, "compid", vista->compid);
    addText(view, "viewid", vista->vistaid);

    XmlNode sep = p.appendChild("sepcolor");
    addText(sep, "name", PercentEncode(sepcolor->nom));
    addText(sep, "filename", PercentEncode(sepcolor->filename));
    addInt(sep, "c", sepcolor->c);
    addInt(sep, "m", sepcolor->m);
    addInt(sep, "y", sepcolor->y);
    addInt(sep, "k", sepcolor->k);

    XmlNode margins = p.appendChild("margins");
    addFloat(margins, "left", FMarginLeft);
    addFloat(margins, "right", FMarginright);
    addFloat(margins, "top", FMarginTop);
    addFloat(margins, "bottom", FMarginbottom);
    addFloat(margins, "extra", FmarginExtra);

    XmlNode formes = p.appendChild("formes");
    // Each object gets its own "elem". The fixed ones come before the free shapes, and the free
    // shapes follow in list order, which loading keeps.
    for (const TBaseshape *s : fixedShapes())
        s->savetonode(formes.appendChild("elem"), OnExternalSave, currentuserid);
    for (const TBaseshape *s : LShapes) {
        try {
            s->savetonode(formes.appendChild("elem"), OnExternalSave, currentuserid);
        } catch (const std::exception &e) {
            // Puts the class name in front of the message, since the error alone would not tell
            // which shape failed to save.
            throw Exception(s->ClassName() + QStringLiteral(".savetonode:") + exceptionMessage(e));
        }
    }

    if (savestates) {
        XmlNode states = p.appendChild("states");
        addText(states, "currentid", currentstateid);
        for (const TBasestate *st : LStates) {
            XmlNode e = states.appendChild("state");
            // The snapshot is copied in as the state's first child element, which is where the
            // loader looks for it. A state whose document is empty is written with its id alone.
            if (st->x) {
                if (const XmlNode root = st->x->documentElement())
                    e.appendCopy(root);
            }
            addText(e, "id", st->id);
        }
    }
    return p;
}

// ----------------------------------------------------------------- reading

void TBasePage::loadfromnode(const XmlNode &n, bool assignllomdata, bool loadstates, TPagePart pos, bool assignid,
                             const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                             const QString &forcebasetemplateid, bool modifnonewobjects)
{
    // Checked before anything on the page is changed, so this failure leaves the old contents as
    // they were.
    if (isUnnamed(n))
        throw Exception(QStringLiteral("basepage.load()>nodename=\"\" encountered!"));
    const PageChildren child(n);

    // A page without this child gets empty ids, so nothing from an earlier load lingers. The
    // separation colour and the margins are reset in the same way below.
    if (const XmlNode view = child["view"]) {
        vista->compid = view.attribute("compid");
        vista->vistaid = view.attribute("viewid");
    } else {
        vista->compid.clear();
        vista->vistaid.clear();
    }

    if (const XmlNode sep = child["sepcolor"]) {
        sepcolor->filename = percentDecodeOrRaw(sep.attribute("filename"));
        sepcolor->nom = PercentDecode(sep.attribute("name"));
        sepcolor->c = StrToInt(sep.attribute("c"));
        sepcolor->m = StrToInt(sep.attribute("m"));
        sepcolor->y = StrToInt(sep.attribute("y"));
        sepcolor->k = StrToInt(sep.attribute("k"));
    } else {
        sepcolor->filename.clear();
        sepcolor->nom.clear();
        sepcolor->c = sepcolor->m = sepcolor->y = sepcolor->k = 0;
    }

    // Loading replaces the free shapes, but the fixed objects live on and are loaded over, so
    // their effects have to be emptied separately. When the spine text is not to be assigned, its
    // effects stay along with the rest of it.
    ClearLShapes();
    for (TBaseshape *s : fixedShapes())
        if (assignllomdata || s != FLlomXmlData.get())
            s->ClearLEffects();

    const PageAttributes a(n);
    // The page keeps its present id unless the caller asks for the stored one and that one is not
    // empty.
    if (const char *storedId = a["id"]; assignid && storedId && *storedId)
        assignUtf8(id, storedId);
    const char *storedBase = a["basetemplateid"];
    // The stored template id wins; the forced one is used only when it is missing or empty. It
    // must be settled before the shapes are read, because each of them receives it.
    basetemplateid = storedBase && *storedBase ? QString::fromUtf8(storedBase) : forcebasetemplateid;
    // From here on, a missing attribute leaves the field as it was instead of resetting it.
    if (const char *v = a["modificable"])
        modificable = boolValue(v, false);
    // The caller can protect its own setting by passing modifnonewobjects as false, even when the
    // attribute is present.
    if (const char *v = a["nonewobjects"]; modifnonewobjects && v)
        nonewobjects = boolValue(v, false);
    if (const char *v = a["name"])
        name = PercentDecode(QString::fromUtf8(v));
    if (const char *v = a["lang"])
        lang = QString::fromUtf8(v);
    if (const char *v = a["classe"]; v && std::strcmp(v, "TDoubleTapa") == 0)
        Fistapa = true;

    const XmlNode size = child["size"];
    // Size and "formes" are the two children a page cannot do without; the others have defaults.
    if (!size)
        throw Exception(QStringLiteral("basepage.load()>size not found"));
    FDocWidth = getFloat(size, "width", 0);
    FDocHeight = getFloat(size, "height", 0);

    if (const XmlNode margins = child["margins"]) {
        FMarginLeft = getFloat(margins, "left", 0);
        FMarginright = getFloat(margins, "right", 0);
        FMarginTop = getFloat(margins, "top", 0);
        FMarginbottom = getFloat(margins, "bottom", 0);
        FmarginExtra = getFloat(margins, "extra", 0);
    } else {
        FMarginLeft = FMarginright = FMarginTop = FMarginbottom = FmarginExtra = 0;
    }

    const XmlNode formes = child["formes"];
    if (!formes)
        throw Exception(QStringLiteral("basepage.load()>formes not found"));

    // A fixed object missing after clear() comes back through the factory.
    auto fixed = [](auto &slot) -> TBaseshape * {
        using T = typename std::decay_t<decltype(slot)>::element_type;
        // The slot's own type selects what is made, so one lambda serves all the fixed objects. An
        // object already there is reused and loaded over.
        if (!slot)
            slot = makeFixed<T>();
        return slot.get();
    };

    // Counted anew for each load and shared by all calls of readElem, because a background element
    // is told apart by its position among the backgrounds.
    int backgrounds = 0;
    const auto readElem = [&](const XmlNode &e) {
        // The kind's bytes compared in place: the fixed kinds' names are
        // ASCII, which no other bytes match.
        const char *claseBytes = e.attributeUtf8("clase");
        const auto isKind = [claseBytes](const QString &name) {
            return claseBytes && name == QLatin1String(claseBytes);
        };
        TBaseshape *target = nullptr;
        // Stays empty for the fixed kinds, whose objects belong to their slots; for a free shape
        // it holds ownership until loading has succeeded.
        std::unique_ptr<TBaseshape> created;
        if (isKind(TBasellom::StaticClassName())) {
            // The element is skipped whole, so the page keeps the spine text it already had.
            if (!assignllomdata)
                return;
            target = fixed(FLlomXmlData);
        } else if (isKind(TBaseVector::StaticClassName())) {
            target = fixed(FBackGroundXmlDataVector);
        } else if (isKind(TBaseVectorColorSep::StaticClassName())) {
            target = fixed(FBackGroundXmlDataVectorColorSep);
        } else if (isKind(TBaseBackground::StaticClassName())) {
            ++backgrounds;
            // With pp_both the first background goes left, the second goes right and a third is an
            // error. For a single side the first one goes into the slot that pos names and later
            // ones are ignored; with pp_right, the first background of the source thus ends up on
            // the right.
            if (pos == pp_both) {
                if (backgrounds > 2)
                    throw Exception(QStringLiteral("contbck>1"));
                target = backgrounds == 1 ? fixed(FBackGroundXmlDataL) : fixed(FBackGroundXmlDataR);
            } else if (backgrounds > 1) {
                return;
            } else {
                target = pos == pp_left ? fixed(FBackGroundXmlDataL) : fixed(FBackGroundXmlDataR);
            }
        } else {
            // Any other kind is a free shape made by name through the factory, so new kinds need
            // no branch here.
            created = TBaseshape::CreateFromString(QString::fromUtf8(claseBytes));
            target = created.get();
        }
        try {
            target->loadfromnode(e, OnExternalLoad, LConstants, basetemplateid);
        } catch (const std::exception &ex) {
            // Adds the class name so that the message tells which object failed; the exception
            // ends the load of the page.
            throw Exception(target->ClassName() + QLatin1Char(':') + exceptionMessage(ex));
        }
        // Only a fully loaded shape joins the page. If loading throws, created deletes it and
        // LShapes never sees it.
        if (created)
            LShapes.append(created.release());
    };
    if (OnExternalLoad) {
        // The hook may change the element it is handed: the elements to read
        // are the ones there before the first is read.
        for (const XmlNode &e : formes.children("elem"))
            readElem(e);
    } else {
        // Nothing changes the tree while it is read. Each element is found
        // when the last one is done: its record and name lie just after
        // the last one's in memory, where a walk over them all first would
        // wait for memory at every element.
        for (XmlNode e = formes.firstChild("elem"); e; e = e.nextSibling("elem"))
            readElem(e);
    }

    // Without loadstates the states in memory are left untouched. With it the old ones are dropped
    // even if the page has no "states" element, though currentstateid then keeps its value.
    if (loadstates) {
        ClearLStates();
        if (const XmlNode states = n.firstChild("states")) {
            currentstateid = states.attribute("currentid");
            for (const XmlNode &s : states.children("state")) {
                auto st = std::make_unique<TBasestate>();
                // Replaces the fresh id given by the constructor, so that a state can still be
                // found by its stored id.
                st->id = s.attribute("id");
                // The snapshot is copied into the state's own document, so it does not depend on
                // the tree being read.
                if (const XmlNode snapshot = s.firstChildElement())
                    st->x->node().appendCopy(snapshot);
                LStates.append(st.release());
            }
        }
    }
}

// ------------------------------------------------------------ operations

TBaseshape *TBasePage::findshapebyid(const QString &id) const
{
    // Looks through the free shapes only, so a fixed object is not found by its id. The first
    // match is returned, and null when there is none.
    for (TBaseshape *s : LShapes)
        if (s->id == id)
            return s;
    return nullptr;
}

// Should several shapes share a name, the one earliest in the list is returned.
TBaseshape *TBasePage::findshapebyname(const QString &nom) const
{
    for (TBaseshape *s : LShapes)
        if (s->name == nom)
            return s;
    return nullptr;
}

// Compares the exact run-time class: asking for TbaseMemo does not find an object of a class
// derived from it. The two methods below match in the same way.
TBaseshape *TBasePage::findshapebytype(const std::type_info &c) const
{
    for (TBaseshape *s : LShapes)
        if (typeid(*s) == c)
            return s;
    return nullptr;
}

// Empties L before searching, so earlier results are lost. The pointers put in it still belong to
// the page and must not be deleted by the caller.
void TBasePage::findshapesbytype(const std::type_info &c, QList<TBaseshape *> &L) const
{
    L.clear();
    for (TBaseshape *s : LShapes)
        if (typeid(*s) == c)
            L.append(s);
}

int TBasePage::numshapesbytype(const std::type_info &c) const
{
    int count = 0;
    for (TBaseshape *s : LShapes)
        if (typeid(*s) == c)
            ++count;
    return count;
}

TBasestate *TBasePage::findstatebyid(const QString &id) const
{
    for (TBasestate *s : LStates)
        if (s->id == id)
            return s;
    return nullptr;
}

// Records the page as it is now and keeps the state on the page, which owns it; the returned
// pointer is for use, not for deletion. The current state id is not changed.
TBasestate *TBasePage::addstate()
{
    auto st = std::make_unique<TBasestate>();
    // States are left out of the snapshot, or each new one would contain copies of all the earlier
    // ones. If writing throws, the unfinished state is freed and the list stays as it was.
    savetonode(st->x->node(), false, nullptr, QString());
    // The list gets the pointer while st still owns it, and ownership is given up only on return,
    // so a failing append leaks nothing.
    LStates.append(st.get());
    return st.release();
}

void TBasePage::ClearLShapes()
{
    qDeleteAll(LShapes);
    LShapes.clear();
}

void TBasePage::ClearLStates()
{
    qDeleteAll(LStates);
    LStates.clear();
}

// Drops the free shapes and leaves the fixed slots null, while states, size and ids stay. Code
// using a slot afterwards must expect null until createFixedShapes or a load fills it.
void TBasePage::clear()
{
    ClearLShapes();
    FBackGroundXmlDataL.reset();
    FBackGroundXmlDataR.reset();
    FBackGroundXmlDataVector.reset();
    FBackGroundXmlDataVectorColorSep.reset();
    FLlomXmlData.reset();
}

// Scales each axis by its own ratio. Going from 200 by 100 to 400 by 150 gives rx 2 and ry 1.5, so
// a shape at left 10, top 20, 50 wide and 30 high moves to 20, 30 and becomes 100 by 45. The page
// margins are not scaled.
void TBasePage::resize(float x, float y)
{
    if (x == FDocWidth && y == FDocHeight)
        return;
    // A zero target is ignored, as it would flatten every shape and leave no ratio to scale back
    // by.
    if (x == 0.0f || y == 0.0f)
        return;
    // A page without a size has no ratio to scale by.
    if (FDocWidth != 0.0f && FDocHeight != 0.0f) {
        const float rx = x / FDocWidth;
        const float ry = y / FDocHeight;
        // A copy of the pointer list, so adding the fixed objects does not put them in LShapes;
        // the objects themselves are shared and really are changed.
        QList<TBaseshape *> all = LShapes;
        all += fixedShapes();
        for (TBaseshape *s : all) {
            s->FDocLeft = s->FDocLeft * rx;
            s->FDocWidth = s->FDocWidth * rx;
            s->FDocTop = s->FDocTop * ry;
            s->FDocHeight = s->FDocHeight * ry;
        }
    }
    // Set last, since the ratios need the old size. A page that had none just takes the new size
    // and its shapes stay where they are.
    FDocWidth = x;
    FDocHeight = y;
}

QString TBasePage::tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                const QString &colecimagebaseurl, bool /*blockedobjects*/, bool nullselect) const
{
    using namespace jsexport;
    // The script raises the loading flag, clears the browser's page and sets the page's properties
    // before any object is added; the flag is lowered again at the end.
    QString out =
        QStringLiteral("loading=true;clearfontprecalcs();") + assign(QStringLiteral("page.istapa"), flag(Fistapa)) +
        QStringLiteral("page.clear();") + assign(QStringLiteral("page.vista.compid"), text(vista->compid)) +
        assign(QStringLiteral("page.vista.vistaid"), text(vista->vistaid)) +
        assign(QStringLiteral("page.basetemplateid"), text(basetemplateid)) +
        call(QStringLiteral("page.setid"), {text(id)}) +
        call(QStringLiteral("page.setModificable"), {flag(modificable)}) +
        call(QStringLiteral("page.setNoNewObjects"), {flag(nonewobjects)}) +
        call(QStringLiteral("page.setname"), {text(name)}) + call(QStringLiteral("page.setlang"), {text(lang)}) +
        call(QStringLiteral("page.setsize"), {number(FDocWidth), number(FDocHeight)}) +
        call(QStringLiteral("page.setmargins"), {number(FMarginLeft), number(FMarginright), number(FMarginTop),
                                                 number(FMarginbottom), number(FmarginExtra)}) +
        QStringLiteral("var o=new Object();") +
        assign(QStringLiteral("o.filename"), text(PercentEncode(sepcolor->filename))) +
        assign(QStringLiteral("o.name"), text(PercentEncode(sepcolor->nom))) +
        assign(QStringLiteral("o.c"), QString::number(sepcolor->c)) +
        assign(QStringLiteral("o.m"), QString::number(sepcolor->m)) +
        assign(QStringLiteral("o.y"), QString::number(sepcolor->y)) +
        assign(QStringLiteral("o.k"), QString::number(sepcolor->k)) + QStringLiteral("page.setsepcolordata(o);");
    // Passes over an empty slot, so a page can be exported after clear().
    auto exportShape = [&](const TBaseshape *s) {
        if (s)
            out += s->tojavascript(imagebaseurl, templateimagebaseurl, colecimagebaseurl);
    };
    // The backgrounds and the vector go out before the free shapes, and the colour separation
    // vector after them, so the script adds them in that order.
    exportShape(FBackGroundXmlDataL.get());
    exportShape(FBackGroundXmlDataR.get());
    exportShape(FBackGroundXmlDataVector.get());
    for (const TBaseshape *s : LShapes)
        exportShape(s);
    exportShape(FBackGroundXmlDataVectorColorSep.get());
    // Drawing is requested once, after the last object has been added.
    out += QStringLiteral("loading=false;stagedraw();");
    // Placed after the objects so that it clears any selection made while they were being added.
    if (nullselect)
        out += QStringLiteral("page.setselectedshape(null);");
    return out;
}
