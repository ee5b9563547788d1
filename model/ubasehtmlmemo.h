#pragma once

#include "ubaseshape.h"

#include <QList>
#include <QString>

#include <memory>

// Which properties of a rich text the user may not change.
class TbaseHtmlMemoFixeds : public TObject
{
public:
    bool name = false;
    bool color = false;
    bool size = false;
    bool style = false;
    bool align = false;
};

// One recorded step of drawing a rich text; writes itself into an "action"
// element as child elements holding the values as text.
class TRenderAction : public TObject
{
public:
    virtual void savetonode(XmlNode n) const = 0;
};

// Switches the font for the drawn texts that follow.
class TRenderActionSetFont : public TRenderAction
{
public:
    void savetonode(XmlNode n) const override;

    QString fontname;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    float size = 0;
    QString color; // kept as given
    QString align; // kept as given
};

// Draws a text at a position. The text is stored percent-encoded once and
// read with a second decoding where that succeeds.
class TRenderActionDrawText : public TRenderAction
{
public:
    void savetonode(XmlNode n) const override;

    QString text;
    float x = 0;
    float y = 0;
    float w = 0;
};

// The persistent model of a text kept in a rich ("html") form together with
// the render actions recorded for it. Nothing edits it; pages that carry one
// are read and written with its data.
class TbaseHtmlMemo : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseHtmlMemo)
    explicit TbaseHtmlMemo(TObject *pare = nullptr);
    ~TbaseHtmlMemo() override;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    // Replaces the actions; "html" and "fixeds" keep their values when their
    // elements are missing. A flag that is not a boolean, or a text that is
    // not valid percent-encoding as stored, fails the read part way.
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    void ClearActions();

    std::unique_ptr<TbaseHtmlMemoFixeds> fixeds;
    qint32 fcolumns = 1;
    bool fjustify = false;
    float fontsize = 12.0f;
    QString fontname = QStringLiteral("Arial");
    QList<TRenderAction *> LActions; // owned, in drawing order
    QString fhtmltext;
};
