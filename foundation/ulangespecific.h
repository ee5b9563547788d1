#pragma once

#include "tobject.h"
#include "xmldom.h"

#include <QList>
#include <QString>

// Per-field translations of named texts, asked for by field name and language.

// One translation; value is kept percent-encoded.
class TTextLang : public TObject
{
public:
    TTextLang(const QString &lang, const QString &value) : lang(lang), value(value) {}

    QString lang;
    QString value;
};

class TlangField : public TObject
{
public:
    explicit TlangField(const QString &name) : name(name) {}
    TlangField(const TlangField &) = delete;
    TlangField &operator=(const TlangField &) = delete;
    ~TlangField() override;

    // Frees every pair and empties LValues.
    void Clear();
    // Sets the translation in lang (the first pair of that language, appended
    // when missing); value is plain and stored percent-encoded.
    void Update(const QString &lang, const QString &value);
    void assign(const TlangField &s);

    QString name;
    QList<TTextLang *> LValues; // owned
};

class TLangEspecific : public TObject
{
public:
    explicit TLangEspecific(const QString &filename);
    TLangEspecific(const TLangEspecific &) = delete;
    TLangEspecific &operator=(const TLangEspecific &) = delete;
    ~TLangEspecific() override;

    // Frees every field and empties the list.
    void clear();
    void assign(const TLangEspecific &s);
    // Replaces the fields with the children of npare: one element per field,
    // named by the field, holding one element per language whose text is the
    // percent-encoded translation. A text that is not valid percent-encoding
    // throws EConvertError; the fields read before stay.
    void loadfromxml(const XmlNode &npare);
    // The plain translation from the first field of that name, or empty.
    QString Get(const QString &field, const QString &lang) const;
    // Sets a translation in the first field of that name (appended when missing).
    void Update(const QString &field, const QString &lang, const QString &value);
    // loadfromxml of the local file's root when the file exists.
    void Load();
    // Writes the field nom into the local file (root "specific"), replacing its
    // element; the file is replaced atomically and stays as it was on failure.
    void Confirma(const QString &nom);

    QList<TlangField *> Ltexts; // owned
    QString ffilename;          // the local file of per-field translations
};
