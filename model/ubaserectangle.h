#pragma once

#include "ubaseshape.h"

#include <QList>

// A named colour of a rectangle's palette.
class Tbasecolor : public TObject
{
public:
    Tbasecolor(); // a fresh identifier

    void Assign(const Tbasecolor &c);
    // Adds a "Tbasecolor" element under ncolor. Raises "e" (after writing)
    // when id is empty.
    void savetonode(XmlNode ncolor) const;
    // Reads the "Tbasecolor" element ncolor itself. Raises "e" when the
    // identifier ends up empty.
    void loadfromxml(const XmlNode &ncolor);

    quint32 value = 0;
    QString name;
    QString id;
};

// The persistent model of a solid rectangle with an optional palette.
class TbaseRectangle : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseRectangle)
    using TBaseshape::TBaseshape;
    ~TbaseRectangle() override;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    void ClearColors();

    bool paletelimited = false;
    QList<Tbasecolor *> lcolors; // owned
    qint32 ftrama1 = 0;
    qint32 ftrama2 = 1;
    qint32 ftranspmmH = 0;
    qint32 ftranspmmV = 0;
    quint32 fcolor = 0;
    quint32 fcolor2 = 0;
};
