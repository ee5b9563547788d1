#pragma once

#include "ubasememo.h"
#include "ubaseshape.h"
#include "udtptypes.h"

#include <QList>
#include <QString>

#include <memory>

// One cell of a table: a small text box of its own.
class TColumnTable : public TObject
{
public:
    explicit TColumnTable(float width);
    TColumnTable(const TColumnTable &) = delete;
    TColumnTable &operator=(const TColumnTable &) = delete;
    ~TColumnTable() override;

    // Frees the layout columns and empties the list.
    void ClearLineas();

    QList<TColumn *> Lineas; // last layout of the text; freed by the cell
    float width = 0;
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    qint32 fontsize = 9;
    QString fontname = QStringLiteral("Arial");
    bool fontautosize = false;
    bool wordwrap = true;
    qint32 interlinea = 10;
    bool drawdots = false;
    quint32 fontcolor = 0;
    qint32 halign = 0;
    qint32 valign = 0;
    float realfontsize = 0;
    float realmarginx = 0;
    float realmarginy = 0;
    TResOrigin origin = ro_template;
    std::unique_ptr<TImaDBData> DDBdata;
    QString tipus;
    qint32 iscolumn = 1;
};

// One row of a table; owns its cells.
class TRowTable : public TObject
{
public:
    explicit TRowTable(float height);
    TRowTable(const TRowTable &) = delete;
    TRowTable &operator=(const TRowTable &) = delete;
    ~TRowTable() override;

    void ClearColumns();
    // Index outside the list: Exception "List index out of bounds (<i>)".
    TColumnTable *getcolumn(int i) const;
    int columnscount() const { return fcolumns.size(); }
    // The row takes ownership of ct.
    void addcolumn(TColumnTable *ct);
    TColumnTable *newcolumn(float width);

    float height = 0;
    QList<TColumnTable *> fcolumns;      // owned, left to right
    TColumnTable *fcurrentcol = nullptr; // set only by reading
};

// The persistent model of a table: rows of cells. Nothing edits it; pages
// that carry one are read and written with its data.
class TbaseTable : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseTable)
    using TBaseshape::TBaseshape;
    ~TbaseTable() override;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    // Replaces every row and cell. A text that is not valid percent-encoding
    // fails the read part way.
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    void ClearRows();
    // Index outside the list: Exception "List index out of bounds (<i>)".
    TRowTable *getrow(int i) const;
    int rowscount() const { return frows.size(); }
    TRowTable *newrow(float height);
    TRowTable *currentrow() const { return fcurrentrow; }

    bool center = false;
    bool dots = false;

private:
    QList<TRowTable *> frows;
    TRowTable *fcurrentrow = nullptr; // set only by reading
};
