#pragma once

#include "tobject.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaseshape.h"
#include "udtptypes.h"
#include "uwebconstant.h"
#include "xmldom.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>

class TEMFObject;
class TEmfPage;

// Where the template conversion places an object made from a template item:
// gets the item, the part of the page, the two size differences and the
// template page's size; returns a horizontal offset and a width increase.
using TOncalcShapePosEvent = std::function<void(TEMFObject *item, TPagePart pos, float difw, float difh, float pagew,
                                                float pageh, float &offsetx, float &incw)>;
// The pixel size of a template picture; obj is the tag given to the conversion.
using TOnfinddimima = std::function<void(const QString &filename, TObject *obj, qint32 &w, qint32 &h)>;

// Which part of a page may be edited.
enum TPageEditable : int { pe_all, pe_left, pe_right };

// The colour separation of a page.
class TSeparationColor : public TObject
{
public:
    QString filename;
    QString nom;
    qint32 c = 0;
    qint32 m = 0;
    qint32 y = 0;
    qint32 k = 0;
};

// A reference to a view of the product in the catalogue.
class TVistaData : public TObject
{
public:
    QString compid;
    QString vistaid;
};

// A saved state of a page: an XML snapshot with an identifier.
class TBasestate : public TObject
{
public:
    TBasestate();

    TObject *tagobject = nullptr;
    QString id;
    std::unique_ptr<XmlDocument> x;
    QString tagstring;
};

// The persistent model of one page: its identity, size and margins, five
// fixed objects (two background halves, the vector layer, the
// colour-separation layer and the spine text) and its other objects. Reads
// and writes the "pag" element shared by project files, templates, undo
// snapshots and the clipboard.
class TBasePage : public TObject
{
public:
    explicit TBasePage(TObject *pare = nullptr);
    TBasePage(const TBasePage &) = delete;
    TBasePage &operator=(const TBasePage &) = delete;
    ~TBasePage() override;

    void loadfromnode(const XmlNode &n, bool assignllomdata, bool loadstates, TPagePart pos, bool assignid,
                      const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &forcebasetemplateid, bool modifnonewobjects);
    // Adds a "pag" element under n, writes the page into it and returns it.
    XmlNode savetonode(XmlNode n, bool savestates, const TOnExternalSave &OnExternalSave,
                       const QString &currentuserid) const;

    TBaseshape *findshapebyid(const QString &id) const;
    TBaseshape *findshapebyname(const QString &nom) const;
    // Objects whose class is exactly the given one (derived classes do not
    // count); only LShapes is searched, never the fixed objects.
    TBaseshape *findshapebytype(const std::type_info &c) const;
    void findshapesbytype(const std::type_info &c, QList<TBaseshape *> &L) const;
    int numshapesbytype(const std::type_info &c) const;
    int NumTipus(const std::type_info &classtype) const { return numshapesbytype(classtype); }
    template<class T>
    T *findshapebytype() const
    {
        return static_cast<T *>(findshapebytype(typeid(T)));
    }
    template<class T>
    int numshapesbytype() const
    {
        return numshapesbytype(typeid(T));
    }

    TBasestate *findstatebyid(const QString &id) const;
    TBasestate *addstate();
    void ClearLShapes();
    void ClearLStates();
    // Empties LShapes and frees the five fixed objects.
    void clear();
    void resize(float x, float y);

    QString tojavascript(const QString &imagebaseurl, const QString &templateimagebaseurl,
                         const QString &colecimagebaseurl, bool blockedobjects, bool nullselect) const;

    // Turns a page of the older template description into page objects:
    // takes its size and margins, fills the vector layer and the left
    // background, and appends images, cliparts, calendars, tables,
    // rectangles and then text boxes for its enabled items. The events may
    // be empty; obj is handed to finddimsima.
    void emftemplatetonative(TEmfPage &ti2, TPagePart pos, float difw, float difh,
                             const TOncalcShapePosEvent &calcposevent, const TOnfinddimima &finddimsima, TObject *obj);

    std::unique_ptr<TSeparationColor> sepcolor;
    std::unique_ptr<TVistaData> vista;
    QString basetemplateid;
    QString id;
    bool modificable = true;
    bool nonewobjects = false;
    QString name;
    QString lang;
    QString currentstateid;
    TObject *data = nullptr; // the editable page or the template; not owned
    TPageEditable Feditable = pe_all;
    bool Fistapa = false;
    QList<TBaseshape *> LShapes; // freed by the page
    QList<TBasestate *> LStates; // freed by the page
    std::unique_ptr<TBaseVector> FBackGroundXmlDataVector;
    std::unique_ptr<TBaseVectorColorSep> FBackGroundXmlDataVectorColorSep;
    std::unique_ptr<TBaseBackground> FBackGroundXmlDataL;
    std::unique_ptr<TBaseBackground> FBackGroundXmlDataR;
    std::unique_ptr<TBasellom> FLlomXmlData; // the spine text
    float FDocWidth = 0;
    float FDocHeight = 0;
    float FMarginLeft = 0;
    float FMarginright = 0;
    float FMarginTop = 0;
    float FMarginbottom = 0;
    float FmarginExtra = 0;
    qint32 tag_int = 0;

private:
    // Makes the fixed objects that are missing (all of them for a new page).
    void createFixedShapes();
    // The five fixed objects in the order the page writes them.
    QList<TBaseshape *> fixedShapes() const;
};
