#pragma once

#include "tobject.h"
#include "ulangespecific.h"

#include <QList>
#include <QString>

#include <memory>

// The translation table of interface texts that the server sends.

// One phrase in one language.
class TLangpair : public TObject
{
public:
    TLangpair(const QString &lang, const QString &valor) : lang(lang), valor(valor) {}

    QString lang;
    QString valor;
};

// One phrase in every language it has.
class TLangText : public TObject
{
public:
    TLangText() = default;
    TLangText(const TLangText &) = delete;
    TLangText &operator=(const TLangText &) = delete;
    ~TLangText() override;

    // Frees every pair and empties L.
    void ClearLP();
    void add(const QString &lang, const QString &valor);
    void assign(const TLangText &s);
    // txt2 starts as txt. For each pair p with valor txt and language lang1
    // (any language but "*" when lang1 is "*"), the pairs in lang2 are
    // visited: the first with a text sets txt2 and ends the search. True when
    // such a phrase has any pair in lang2, even an empty one. Exact comparisons.
    bool FindText(const QString &lang1, const QString &txt, const QString &lang2, QString &txt2) const;

    QList<TLangpair *> L; // owned
};

class TLangData : public TObject
{
public:
    TLangData();
    TLangData(const TLangData &) = delete;
    TLangData &operator=(const TLangData &) = delete;
    ~TLangData() override;

    // Frees every phrase and empties L.
    void Clear();
    // Appends a phrase; the table owns it from now on.
    void add(TLangText *lt);
    // Deep copy of the phrases of s and of its especific.
    void assign(const TLangData &s);

    QList<TLangText *> L; // owned
    std::unique_ptr<TLangEspecific> especific;
};
