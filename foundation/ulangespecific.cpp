/*
 * Keeps translations grouped by field name and then by language, in memory and in a local XML
 * file. Plain text goes in through Update and comes out through Get; between the two, and in the
 * file, it stays percent-encoded. Load or loadfromxml fills the list and Update edits it, but the
 * file changes only when Confirma writes a field back.
 */
#include "ulangespecific.h"

#include "ustrutils.h"

#include <QFileInfo>

#include <memory>

TlangField::~TlangField()
{
    Clear();
}

void TlangField::Clear()
{
    qDeleteAll(LValues);
    LValues.clear();
}

void TlangField::Update(const QString &lang, const QString &value)
{
    TTextLang *pair = nullptr;
    for (TTextLang *t : LValues) {
        if (t->lang == lang) {
            pair = t;
            break;
        }
    }
    if (!pair) {
        pair = new TTextLang(lang, QString());
        LValues.append(pair);
    }
    pair->value = PercentEncode(value);
}

// Copies the pairs but not the name, which the caller gives to the constructor.
void TlangField::assign(const TlangField &s)
{
    if (&s == this)
        return;
    Clear();
    // The values are copied as stored, because Update would encode them a second time.
    for (const TTextLang *t : s.LValues)
        LValues.append(new TTextLang(t->lang, t->value));
}

TLangEspecific::TLangEspecific(const QString &filename) : ffilename(filename) {}

TLangEspecific::~TLangEspecific()
{
    clear();
}

void TLangEspecific::clear()
{
    qDeleteAll(Ltexts);
    Ltexts.clear();
}

// ffilename is not copied, so the target keeps its own file for Load and Confirma.
void TLangEspecific::assign(const TLangEspecific &s)
{
    if (&s == this)
        return;
    clear();
    for (const TlangField *f : s.Ltexts) {
        auto copy = new TlangField(f->name);
        copy->assign(*f);
        Ltexts.append(copy);
    }
}

void TLangEspecific::loadfromxml(const XmlNode &npare)
{
    clear();
    for (const XmlNode &f : npare.childElements()) {
        // The unique_ptr frees a half-read field when PercentDecode throws; the list owns it only
        // after release.
        auto field = std::make_unique<TlangField>(f.name());
        for (const XmlNode &g : f.childElements())
            field->Update(g.name(), PercentDecode(g.text()));
        Ltexts.append(field.release());
    }
}

QString TLangEspecific::Get(const QString &field, const QString &lang) const
{
    for (const TlangField *f : Ltexts) {
        if (f->name != field)
            continue;
        for (const TTextLang *t : f->LValues)
            if (t->lang == lang)
                return PercentDecode(t->value);
        // The first field of that name decides, even when it lacks the language; later duplicates
        // are not searched.
        return QString();
    }
    return QString();
}

void TLangEspecific::Update(const QString &field, const QString &lang, const QString &value)
{
    TlangField *target = nullptr;
    for (TlangField *f : Ltexts) {
        if (f->name == field) {
            target = f;
            break;
        }
    }
    if (!target) {
        target = new TlangField(field);
        Ltexts.append(target);
    }
    target->Update(lang, value);
}

void TLangEspecific::Load()
{
    // Without a file the fields already in memory stay, since only loadfromxml clears them.
    if (!QFileInfo::exists(ffilename))
        return;
    XmlDocument doc;
    doc.load(ffilename);
    loadfromxml(doc.documentElement());
}

void TLangEspecific::Confirma(const QString &nom)
{
    XmlDocument doc;
    // Starting from the existing document keeps the elements of the other fields.
    if (QFileInfo::exists(ffilename))
        doc.load(ffilename);
    else
        doc.createDocumentElement("specific");
    XmlNode root = doc.documentElement();
    XmlNode element = root.firstChild(nom);
    // Emptying the element drops languages that are no longer in memory. A nom that is not in
    // Ltexts therefore ends as an empty element.
    if (element)
        element.removeChildren();
    else
        element = root.appendChild(nom);
    for (const TlangField *f : Ltexts) {
        if (f->name != nom)
            continue;
        for (const TTextLang *t : f->LValues)
            element.appendChild(t->lang).setText(t->value);
        break;
    }
    doc.save(ffilename);
}
