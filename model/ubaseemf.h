#pragma once

#include "tobject.h"
#include "xmldom.h"

#include <QList>
#include <QString>

#include <memory>

// The older template page description: a page size with margins and two flat
// lists of places, pictures and texts, each given by corner points and an
// angle. The page model turns such a page into page objects
// (TBasePage::emftemplatetonative).

// An item of a template page: its corners and angle.
class TEMFObject : public TObject
{
public:
    TEMFObject() = default;
    TEMFObject(const TEMFObject &) = delete;
    TEMFObject &operator=(const TEMFObject &) = delete;

    virtual void savetonode(XmlNode n) const = 0;
    virtual void loadfromnode(const XmlNode &n) = 0;

    // The unrotated box of size w x h centred on the item's corners, with
    // its angle: the form page objects keep. Text and picture items derive
    // their fourth corner here and store it.
    void getbounds(float &x, float &y, float &w, float &h, float &a);
    float getx();
    float gety();
    float getw();
    float geth();
    float geta();

    // The extent of the item along the page axes.
    float MostLeft() const;
    float Mostright() const;
    float Mosttop() const;
    float Mostbottom() const;
    float width() const { return Mostright() - MostLeft(); }
    float height() const { return Mostbottom() - Mosttop(); }

    QString nom;
    bool enabled = true;
    bool editable = true;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    float x3 = 0;
    float y3 = 0;
    float x4 = 0;
    float y4 = 0;
    float angle = 0;

protected:
    // How many corners count for the extent: all four for a rectangle, the
    // first three for text and picture items.
    virtual int extentCorners() const { return 3; }
};

// A rectangle given by its four corners ("ima" element).
class TEMFrec : public TEMFObject
{
public:
    void savetonode(XmlNode n) const override;
    // Reads the "ima" element n itself.
    void loadfromnode(const XmlNode &n) override;

    QString id;

protected:
    int extentCorners() const override { return 4; }
};

// A place for a text ("txt_resource" element).
class TEMFText : public TEMFObject
{
public:
    void savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;

    float fontsize = 0;
    QString fontname;
    quint32 fontcolor = 0;
    QString value;
    QString id;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString align = QStringLiteral("L");  // "L", "C", "R" or "J"
    QString valign = QStringLiteral("T"); // "T", "C" or "B"
};

// A place for a picture ("ima_resource" element).
class TEMFImage : public TEMFObject
{
public:
    void savetonode(XmlNode n) const override;
    void loadfromnode(const XmlNode &n) override;

    QString emfid;  // the item's own tag
    QString id;     // the picture
    QString linkid; // the tag of the picture item it belongs to
    bool grayscale = false;
    bool cuadrat = false;
    bool mirall_horz = false;
    bool mirall_vert = false;
    bool rotated_right = false;
    bool rotated_left = false;
    QString tipus; // "IMAGE", "MASK", "FRAME", "VEC", ...
    qint32 color = 0;
};

// One template page; owns its items.
class TEmfPage : public TObject
{
public:
    TEmfPage() = default;
    TEmfPage(const TEmfPage &) = delete;
    TEmfPage &operator=(const TEmfPage &) = delete;
    ~TEmfPage() override;

    void ClearImages();
    void ClearTexts();

    // Picture items followed by text items.
    int numitems() const { return LImages.size() + LTexts.size(); }
    TEMFObject *getitem(int i) const;
    // Takes the item out of its list without freeing it.
    void Delete(int i);
    // Enabled items that are a T or derive from it.
    template<class T>
    int count() const
    {
        int c = 0;
        for (int i = 0; i < numitems(); ++i) {
            const TEMFObject *o = getitem(i);
            if (o->enabled && dynamic_cast<const T *>(o))
                ++c;
        }
        return c;
    }

    // Appends a "page" element to n.
    void savetonode(XmlNode n) const;
    // Reads the "page" element n itself, appending its items to the lists.
    // Raises "n=nil" when "Images" or "Texts" is missing, and a conversion
    // error on a malformed strict value; the items read before stay.
    void loadfromnode(const XmlNode &n);

    bool fixedpos = false;
    float width = 0;
    float height = 0;
    float marginleft = 0;
    float marginright = 0;
    float margintop = 0;
    float marginbottom = 0;
    QString id;
    bool enabled = true;
    QList<TEMFImage *> LImages;            // owned
    QList<TEMFText *> LTexts;              // owned
    std::unique_ptr<TObject> image_stream; // the download job of the page's picture
    TObject *colec = nullptr;              // the template the page belongs to; not owned
    QString tag_string;
    QString tag_string2;
    qint32 tag_int = 0;
};
