#pragma once

#include "ubaseshape.h"
#include "udtptypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One laid-out line of text, with an optional line path kept from stored pages.
class TRow : public TObject
{
public:
    TRow(const QString &linea, bool intro, const QString &path, float pd_dpi, float pd_w, float pd_h)
        : txt(linea), pd(path), pd_w(pd_w), pd_h(pd_h), pd_dpi(pd_dpi), intro(intro)
    {
    }

    QString txt;
    QString pd; // empty when the line has no path
    float pd_w = 0;
    float pd_h = 0;
    float pd_dpi = 0;
    bool intro = false; // the last line of a paragraph
};

// One column of laid-out lines; owns its rows.
class TColumn : public TObject
{
public:
    TColumn() = default;
    TColumn(const TColumn &) = delete;
    TColumn &operator=(const TColumn &) = delete;
    ~TColumn() override { clearrows(); }

    void clearrows()
    {
        qDeleteAll(L);
        L.clear();
    }

    QList<TRow *> L;
    float cheight = 0;  // height of the column's text relative to the box
    float dummyval = 0; // the layout keeps the column's top y (pixels) here; not stored
};

// Frees every column of the list and empties it.
void ClearColumns(QList<TColumn *> &columns);

// The text layout of the editing layer: lays text out and reports the font
// size and margins it used. The caller owns the returned columns.
using TCropTextEvent = std::function<QList<TColumn *>(const QString &text, float &realfontsize, float &realmarginx,
                                                      float &realmarginy, bool onlychecktext)>;

// The persistent model of a text box. Does no layout itself: the stored page
// records the layout that croptext gives while the object is written.
class TbaseMemo : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseMemo)
    explicit TbaseMemo(TObject *pare = nullptr);
    ~TbaseMemo() override;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    // Rebuilds the text and its rich form from the variable text with the
    // theme's text constants. False when the list holds no text constant.
    static bool Applyconstants(TbaseMemo *s, const WebConstantList *LConstants);

    // The layout callback; null in a model read from a file.
    const TCropTextEvent &croptext() const { return Fcroptext; }
    void setcroptext(TCropTextEvent e) { Fcroptext = std::move(e); }

    bool zeromargin = false;
    float realfontsize = 0;
    float realmarginx = 0;
    float realmarginy = 0;
    float ffontminsize = 0;
    bool ffontslimited = false;
    bool fnocolormodif = false;
    TResOrigin origin = ro_template;
    InPlace<TImaDBData> DDBdata;
    QString fhtmltext;
    QString fvartext;
    QStringList FFontList;
    QList<TColumn *> Lineas; // freed by the object
    bool ffontautosize = false;
    qint32 ffontautosize_percent = 100;
    float finterlinea = 0;
    QString ftext;
    QString forigtext;
    bool fautomargin = true;
    float ffontsize = 0;
    QString Fprojorigin;
    qint32 fcase = 0;
    QString ffontname;
    quint32 ffontcolor = 0;
    quint32 FBackgroundcolor = 0;
    qint32 FBackgroundAlpha = 0;
    bool fbold = false;
    bool fitalic = false;
    bool funderline = false;
    qint32 fcolumns = 1;
    qint32 FRotation = 0;
    qint32 FVertTextAlign = 1; // 0 centre, 1 top, 2 bottom
    qint32 FHorzTextAlign = 1; // 0 centre, 1 left, 2 right, 3 justified
    bool FWordWrap = false;
    bool FOnlyModifText = false;
    bool Fremovenulllines = false;

private:
    TCropTextEvent Fcroptext;
};

// The spine text of a cover.
class TBasellom : public TbaseMemo
{
public:
    MODEL_CLASS_NAME(TBasellom)
    explicit TBasellom(TObject *pare = nullptr);

    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    // The extra left and right margins of the spine text, millimetres.
    static float getextraMargeL() { return 35.0f; }
    static float getextraMargeR() { return 35.0f; }
};

namespace ubasememo {
// Writes the laid-out columns under parent: one element named columnName
// per column, one "line" per row; with paths, each line also gets its
// "line_path", with the path's size unless pathSize is false.
void writeColumns(XmlNode parent, const QList<TColumn *> &columns, bool withPaths, const char *columnName = "column",
                  bool pathSize = true);
// Appends the columns stored under parent to columns.
void readColumns(const XmlNode &parent, QList<TColumn *> &columns, bool withPaths, const char *columnName = "column");
} // namespace ubasememo
