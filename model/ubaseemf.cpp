/*
 * Stores template pages and their items as XML and works out item geometry from corner points. A
 * page writes its own sizes first, then has its picture and text items append themselves under two
 * list elements; loading walks the same tree and creates the items. Text and picture items keep
 * three corners in the XML, and getbounds derives the fourth from the sides and the angle. The box
 * getters go through getbounds, while the extent methods read the stored corners directly. Loading
 * appends to the page's lists, so a page that is to be reloaded must have its images and texts
 * cleared first.
 */
#include "ubaseemf.h"

#include "modelxml.h"
#include "regional.h"
#include "ustrutils.h"
#include "uxmlutils.h"

#include <algorithm>
#include <cmath>

using namespace modelxml;

namespace {

// Pi / 180, since std::sin takes radians and item angles are kept in degrees.
const double kDegToRad = 0.017453292519943295;
// Stored in x4 and y4 after a text or picture item is loaded, until getbounds puts the derived
// corner there. The extent methods look at three corners for these items, so the marker cannot
// stretch the extent.
const float kNotDerived = -1000.0f;

double distance(float ax, float ay, float bx, float by)
{
    // Widened before subtracting, so the difference is not rounded to float.
    const double dx = double(bx) - double(ax);
    const double dy = double(by) - double(ay);
    const double sq = dx * dx + dy * dy;
    // The comparison is also false for NaN, so an undefined length comes out as 0 and not as NaN.
    return sq > 0 ? std::sqrt(sq) : 0.0;
}

// Page sizes carry exactly two decimals.
void setPageSize(XmlNode n, const char *name, float v)
{
    // QString::number always writes a point, whatever the locale, so the replacement below has one
    // known character to look for: 210 becomes 210.00 and then takes the mark from decimalMark().
    QString s = QString::number(double(v), 'f', 2);
    s.replace(QLatin1Char('.'), decimalMark());
    addText(n, name, s);
}

// Writes the three corners that the item kinds have in common; the rectangle adds its fourth
// itself.
void setCorners(XmlNode n, const TEMFObject &o)
{
    addFloat(n, "x1", o.x1);
    addFloat(n, "y1", o.y1);
    addFloat(n, "x2", o.x2);
    addFloat(n, "y2", o.y2);
    addFloat(n, "x3", o.x3);
    addFloat(n, "y3", o.y3);
}

// Counterpart of setCorners. It leaves x4 and y4 alone, so each caller has to set them.
void readCorners(const XmlNode &n, TEMFObject &o)
{
    o.x1 = getFloat(n, "x1", 0);
    o.y1 = getFloat(n, "y1", 0);
    o.x2 = getFloat(n, "x2", 0);
    o.y2 = getFloat(n, "y2", 0);
    o.x3 = getFloat(n, "x3", 0);
    o.y3 = getFloat(n, "y3", 0);
}

// Items of one kind under the page's list element, appended one by one so a
// failing item leaves the ones before it in the page.
template<class T>
void readItems(const XmlNode &list, const char *itemName, QList<T *> &items)
{
    QList<XmlNode> nodes;
    SelectNodesToList(list, QString::fromLatin1(itemName), nodes);
    for (const XmlNode &node : nodes) {
        auto *item = new T;
        // Appended before loading: if loadfromnode throws, the list already owns the item and the
        // page will free it.
        items.append(item);
        item->loadfromnode(node);
    }
}

} // namespace

// ---------------------------------------------------------------- geometry

void TEMFObject::getbounds(float &x, float &y, float &w, float &h, float &a)
{
    // The side from corner 1 to corner 2 is the width, so it stays the same however the item is
    // turned.
    w = float(distance(x1, y1, x2, y2));
    if (dynamic_cast<const TEMFrec *>(this)) {
        // A rectangle may list its last two corners in either order. One of them is the neighbour
        // of corner 1 and the other lies across the diagonal, which is longer, so the smaller
        // distance is the side.
        h = float(std::min(distance(x1, y1, x3, y3), distance(x1, y1, x4, y4)));
    } else {
        h = float(distance(x1, y1, x3, y3));
        const float r = float(angle * kDegToRad);
        // Needs w and h from above. With corners (0,0), (0,4), (-2,0) and angle 90, w is 4, h is 2
        // and the sine is 1, which gives the fourth corner (-2,4).
        const double s = std::sin(double(r));
        x4 = float(x2 - h * s);
        y4 = float(y3 + w * s);
    }
    const double minx = std::min({x1, x2, x3, x4});
    const double maxx = std::max({x1, x2, x3, x4});
    const double miny = std::min({y1, y2, y3, y4});
    const double maxy = std::max({y1, y2, y3, y4});
    // Rotation about the centre leaves the centre in place, so the middle of the corners' extent
    // is also the middle of the unrotated box. In the 90 degree example it is (-1,2), and the 4 x
    // 2 box starts at (-3,1).
    const double cx = minx + (maxx - minx) / 2;
    const double cy = miny + (maxy - miny) / 2;
    x = float(cx - w / 2.0);
    y = float(cy - h / 2.0);
    a = angle;
}

float TEMFObject::getx()
{
    // Every getter repeats the whole calculation and, for texts and pictures, rewrites x4 and y4,
    // so none of them is const. Call getbounds once when several values are needed.
    float x, y, w, h, a;
    getbounds(x, y, w, h, a);
    return x;
}

float TEMFObject::gety()
{
    float x, y, w, h, a;
    getbounds(x, y, w, h, a);
    return y;
}

float TEMFObject::getw()
{
    float x, y, w, h, a;
    getbounds(x, y, w, h, a);
    return w;
}

float TEMFObject::geth()
{
    float x, y, w, h, a;
    getbounds(x, y, w, h, a);
    return h;
}

float TEMFObject::geta()
{
    float x, y, w, h, a;
    getbounds(x, y, w, h, a);
    return a;
}

float TEMFObject::MostLeft() const
{
    // extentCorners() cuts the array short, so corner 4 must stay last in it.
    const float xs[] = {x1, x2, x3, x4};
    return *std::min_element(xs, xs + extentCorners());
}

float TEMFObject::Mostright() const
{
    const float xs[] = {x1, x2, x3, x4};
    return *std::max_element(xs, xs + extentCorners());
}

float TEMFObject::Mosttop() const
{
    const float ys[] = {y1, y2, y3, y4};
    return *std::min_element(ys, ys + extentCorners());
}

float TEMFObject::Mostbottom() const
{
    const float ys[] = {y1, y2, y3, y4};
    return *std::max_element(ys, ys + extentCorners());
}

// ------------------------------------------------------------------- items

void TEMFrec::savetonode(XmlNode n) const
{
    // Saving adds a new child to n, whereas loading expects that child itself.
    XmlNode e = n.appendChild("ima");
    addBool(e, "enabled", enabled);
    addBool(e, "editable", editable);
    addText(e, "id", id);
    // A rectangle's fourth corner is stored and not derived, so it has to be written along with
    // the other three.
    setCorners(e, *this);
    addFloat(e, "x4", x4);
    addFloat(e, "y4", y4);
    addFloat(e, "a", angle);
}

void TEMFrec::loadfromnode(const XmlNode &n)
{
    enabled = getBoolStrict(n, "enabled");
    editable = getBoolStrict(n, "editable");
    id = n.attribute("id");
    readCorners(n, *this);
    x4 = getFloat(n, "x4", 0);
    y4 = getFloat(n, "y4", 0);
    angle = getFloat(n, "a", 0);
}

void TEMFText::savetonode(XmlNode n) const
{
    XmlNode e = n.appendChild("txt_resource");
    addText(e, "elemid", id);
    addBool(e, "enabled", enabled);
    addBool(e, "editable", editable);
    addText(e, "name", nom);
    addText(e, "align", align);
    addText(e, "valign", valign);
    addFloat(e, "fontsize", fontsize);
    addText(e, "fontname", fontname);
    addInt(e, "fontcolor", fontcolor);
    addBool(e, "bold", bold);
    addBool(e, "italic", italic);
    addBool(e, "underline", underline);
    addText(e, "value", value);
    setCorners(e, *this);
    addFloat(e, "a", angle);
}

void TEMFText::loadfromnode(const XmlNode &n)
{
    // A strict read comes first, so a malformed size raises before any field has changed.
    fontsize = getFloatStrict(n, "fontsize");
    fontname = n.attribute("fontname");
    // Written unsigned with its alpha byte, which a 32-bit reader would
    // refuse: the low 32 bits of the number are the colour.
    fontcolor = quint32(StrToInt64Default(n.attribute("fontcolor"), 0)) | 0xFF000000u;
    value = n.attribute("value");
    id = n.attribute("elemid");
    nom = n.attribute("name");
    align = n.attribute("align", QStringLiteral("L"));
    valign = n.attribute("valign", QStringLiteral("T"));
    enabled = getBoolStrict(n, "enabled");
    editable = getBoolStrict(n, "editable");
    bold = getBoolStrict(n, "bold");
    italic = getBoolStrict(n, "italic");
    underline = getBoolStrict(n, "underline");
    readCorners(n, *this);
    // Without the attribute the angle keeps its current value, unlike in the other two item kinds,
    // where it falls back to 0.
    if (n.hasAttribute("a"))
        angle = getFloat(n, "a", 0);
    x4 = kNotDerived;
    y4 = kNotDerived;
}

void TEMFImage::savetonode(XmlNode n) const
{
    XmlNode e = n.appendChild("ima_resource");
    addText(e, "elemid", id);
    addText(e, "linkid", linkid);
    addText(e, "emfid", emfid);
    addText(e, "name", nom);
    addBool(e, "enabled", enabled);
    addBool(e, "editable", editable);
    addBool(e, "mirror_horz", mirall_horz);
    addBool(e, "mirror_vert", mirall_vert);
    addBool(e, "rotated_left", rotated_left);
    addBool(e, "rotated_right", rotated_right);
    setCorners(e, *this);
    addFloat(e, "a", angle);
    addBool(e, "grayscale", grayscale);
    addBool(e, "square", cuadrat);
    addInt(e, "color", color);
    addText(e, "tipus", tipus);
}

void TEMFImage::loadfromnode(const XmlNode &n)
{
    grayscale = getBool(n, "grayscale", false);
    cuadrat = getBool(n, "square", false);
    color = getInt(n, "color", 0);
    enabled = getBoolStrict(n, "enabled");
    editable = getBoolStrict(n, "editable");
    // The mirror and rotation flags are optional and keep their current value when absent. When
    // present they are read strictly.
    if (n.hasAttribute("mirror_horz"))
        mirall_horz = getBoolStrict(n, "mirror_horz");
    if (n.hasAttribute("mirror_vert"))
        mirall_vert = getBoolStrict(n, "mirror_vert");
    if (n.hasAttribute("rotated_left"))
        rotated_left = getBoolStrict(n, "rotated_left");
    if (n.hasAttribute("rotated_right"))
        rotated_right = getBoolStrict(n, "rotated_right");
    nom = n.attribute("name");
    tipus = n.attribute("tipus");
    id = n.attribute("elemid");
    linkid = n.attribute("linkid");
    emfid = n.attribute("emfid");
    readCorners(n, *this);
    angle = getFloat(n, "a", 0);
    x4 = kNotDerived;
    y4 = kNotDerived;
}

// -------------------------------------------------------------------- page

TEmfPage::~TEmfPage()
{
    // The lists hold plain pointers, so the items must be freed here. image_stream frees itself
    // and colec is not owned.
    ClearImages();
    ClearTexts();
}

void TEmfPage::ClearImages()
{
    // Frees the items but leaves their pointers in the list, hence the clear that follows.
    qDeleteAll(LImages);
    LImages.clear();
}

void TEmfPage::ClearTexts()
{
    qDeleteAll(LTexts);
    LTexts.clear();
}

TEMFObject *TEmfPage::getitem(int i) const
{
    // One index runs over both lists: with 2 images and 3 texts, index 3 is the second text. The
    // index must lie between 0 and numitems() - 1.
    if (i < LImages.size())
        return LImages.at(i);
    return LTexts.at(i - LImages.size());
}

void TEmfPage::Delete(int i)
{
    // The caller must already hold the pointer, from getitem for example, and owns the item
    // afterwards. Later items move down by one index.
    if (i < LImages.size())
        LImages.removeAt(i);
    else
        LTexts.removeAt(i - LImages.size());
}

void TEmfPage::savetonode(XmlNode n) const
{
    XmlNode p = n.appendChild("page");
    setPageSize(p, "width", width);
    setPageSize(p, "height", height);
    setPageSize(p, "marginleft", marginleft);
    setPageSize(p, "margintop", margintop);
    setPageSize(p, "marginright", marginright);
    setPageSize(p, "marginbottom", marginbottom);
    addText(p, "id", id);
    addBool(p, "enabled", enabled);
    addBool(p, "fixedpos", fixedpos);
    // Both list elements are written even when empty, because loading raises an error if either is
    // missing.
    XmlNode images = p.appendChild("Images");
    for (const TEMFImage *i : LImages)
        i->savetonode(images);
    XmlNode texts = p.appendChild("Texts");
    for (const TEMFText *t : LTexts)
        t->savetonode(texts);
}

void TEmfPage::loadfromnode(const XmlNode &n)
{
    width = getFloat(n, "width", 0);
    height = getFloat(n, "height", 0);
    marginleft = getFloat(n, "marginleft", 0);
    marginright = getFloat(n, "marginright", 0);
    margintop = getFloat(n, "margintop", 0);
    marginbottom = getFloat(n, "marginbottom", 0);
    id = n.attribute("id");
    // A page without these two flags keeps the values it already has.
    if (n.hasAttribute("enabled"))
        enabled = getBool(n, "enabled", false);
    if (n.hasAttribute("fixedpos"))
        fixedpos = getBool(n, "fixedpos", false);
    // Images come first, so they remain in the page if reading the texts fails.
    readItems(n.firstChild("Images"), "ima_resource", LImages);
    readItems(n.firstChild("Texts"), "txt_resource", LTexts);
}
