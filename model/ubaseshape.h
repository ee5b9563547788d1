#pragma once

#include "inplace.h"
#include "tobject.h"
#include "ubaseffect.h"
#include "uwebconstant.h"
#include "xmldom.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>

class TBaseshape;

// The document's theme variables, handed to the readers of the kinds that
// replace placeholders; null when no list is given.
using WebConstantList = QList<TWebConstant *>;

// Called with the object's element and id while it is written (when the
// object asks for an external save) and read.
using TOnExternalSave = std::function<void(XmlNode n, const QString &id)>;
using TOnExternalLoad = std::function<void(XmlNode n, const QString &id, const QString &basetemplateid)>;

// Makes an empty model of one kind; pare becomes its data.
using ShapeCreator = std::function<TBaseshape *(TObject *pare)>;

// One entry of the shape factory.
struct ShapeKind
{
    QString name;
    ShapeCreator create;

    template<class T>
    static ShapeKind of()
    {
        return {T::StaticClassName(), [](TObject *pare) -> TBaseshape * { return new T(pare); }};
    }
};

// The model's own kinds, which the factory knows from its first use. A kind
// of this library is added by one line in shapekinds.cpp.
QList<ShapeKind> modelShapeKinds();

// The two script texts of an object. Stored and handed back unchanged; the
// program never runs them.
class TScripts : public TObject
{
public:
    QString moved;
    QString deleted;
};

// The persistent model of one object on a page: what every kind shares, and
// the common part of its "elem" element. Each kind writes its own data into
// one child of "elem" named by its class name.
class TBaseshape : public TObject
{
public:
    explicit TBaseshape(TObject *pare = nullptr);
    TBaseshape(const TBaseshape &) = delete;
    TBaseshape &operator=(const TBaseshape &) = delete;
    ~TBaseshape() override;

    static QString StaticClassName() { return QStringLiteral("TBaseshape"); }
    // The stored class name, with its exact letters.
    virtual QString ClassName() const { return StaticClassName(); }

    // n is the "elem" element the caller has just added for the object: the
    // attributes are appended to it, so it carries none yet.
    virtual void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const;
    // LConstants may be null (no constant list given).
    virtual void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad,
                              const WebConstantList *LConstants, const QString &basetemplateid);
    // Abstract here: raises EAbstractError.
    virtual QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const;
    virtual QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                          const QString &colecimagebaseurl) const;
    QString tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                         const QString &colecimagebaseurl) const;

    // --- class factory ------------------------------------------------------
    // A new, empty model of the kind whose class name equals s regardless of
    // letter case; Exception "class not found:" + upper-cased s otherwise.
    static std::unique_ptr<TBaseshape> CreateFromString(const QString &s);
    // Adds a kind to the factory, after the model's own kinds (see
    // modelShapeKinds); a registration under a known name replaces it.
    static void RegisterClass(const QString &name, ShapeCreator creator);
    template<class T>
    static void RegisterClass()
    {
        const ShapeKind k = ShapeKind::of<T>();
        RegisterClass(k.name, k.create);
    }
    static bool IsClassRegistered(const QString &name);

    static void SetUserMode(bool b);
    static bool UserMode();

    bool GetTrueEditable(const QString &currentuserid) const;

    // The first effect that is a T or derives from it.
    template<class T>
    T *FindEffect() const
    {
        for (Tbaseffect *e : LEffects)
            if (auto *t = dynamic_cast<T *>(e))
                return t;
        return nullptr;
    }
    template<class T>
    bool HasEffect() const
    {
        return FindEffect<T>() != nullptr;
    }
    void ClearLEffects();

    InPlace<TScripts> fscripts;
    bool fblocked = false;
    bool fnoshadowmodif = false;
    bool fnofiletemodif = false;
    bool fexternalsave = false;
    QString name;
    QString id;
    bool visible = true;
    bool clickable = true;
    bool copyable = true;
    bool perm = false;
    bool nomove = false;
    bool PropsAlwaysVisible = false;
    bool editable = true;
    QString editableuser;
    bool nomodifnoprint = false;
    QString tagstring;
    TObject *tagobject = nullptr;
    double tagfloat = 0;
    bool fisfromtemplate = false;
    float FDocLeft = 0;
    float FDocTop = 0;
    float FDocWidth = 0;
    float FDocHeight = 0;
    float FDocAngle = 0;
    TObject *data = nullptr;      // the editable object; not owned
    QList<Tbaseffect *> LEffects; // freed by the object

    // The kind's own child of n, found by n's "clase" attribute; raises
    // "n2=nil for "<clase>"" when it is missing.
    static XmlNode ownNode(const XmlNode &n);
};

// Exact class test (a derived class does not count).
template<class T>
bool isExactly(const TObject *o)
{
    return o && typeid(*o) == typeid(T);
}
