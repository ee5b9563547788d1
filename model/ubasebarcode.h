#pragma once

#include "ubaseshape.h"

// The persistent model of a QR barcode.
class Tbasebarcode : public TBaseshape
{
public:
    MODEL_CLASS_NAME(Tbasebarcode)
    using TBaseshape::TBaseshape;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    QString ftext;     // what the code encodes
    QString forigtext; // the text as the template gave it
};
