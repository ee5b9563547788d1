/*
 * Stores phrases with their translations and finds the wording of a phrase in another language.
 * TLangData owns the TLangText objects, each of which owns its language pairs, so clearing or
 * destroying the outer object frees everything below it. Both assign methods build new objects and
 * share none with the source.
 */
#include "ulangtext.h"

TLangText::~TLangText()
{
    ClearLP();
}

void TLangText::ClearLP()
{
    qDeleteAll(L);
    L.clear();
}

void TLangText::add(const QString &lang, const QString &valor)
{
    L.append(new TLangpair(lang, valor));
}

void TLangText::assign(const TLangText &s)
{
    if (&s == this)
        return;
    ClearLP();
    for (const TLangpair *p : s.L)
        add(p->lang, p->valor);
}

bool TLangText::FindText(const QString &lang1, const QString &txt, const QString &lang2, QString &txt2) const
{
    // With the pairs en "Open", es "" and es "Abrir", looking up "Open" from en to es skips the
    // empty pair and gives "Abrir". Without the last pair the result is true and txt2 stays
    // "Open".
    txt2 = txt;
    bool found = false;
    const bool anyLang = lang1 == QLatin1String("*");
    for (const TLangpair *p : L) {
        const bool langMatches = anyLang ? p->lang != QLatin1String("*") : p->lang == lang1;
        if (p->valor != txt || !langMatches)
            continue;
        for (const TLangpair *q : L) {
            if (q->lang != lang2)
                continue;
            found = true;
            if (!q->valor.isEmpty()) {
                txt2 = q->valor;
                return true;
            }
        }
    }
    return found;
}

TLangData::TLangData() : especific(std::make_unique<TLangEspecific>(QString())) {}

TLangData::~TLangData()
{
    Clear();
}

void TLangData::Clear()
{
    qDeleteAll(L);
    L.clear();
}

void TLangData::add(TLangText *lt)
{
    L.append(lt);
}

void TLangData::assign(const TLangData &s)
{
    if (&s == this)
        return;
    Clear();
    for (const TLangText *t : s.L) {
        auto copy = new TLangText;
        copy->assign(*t);
        L.append(copy);
    }
    especific->assign(*s.especific);
}
