/*
 * Keeps a text's misspelt words as owned objects, deep-copies them from job to job and passes the
 * job to its callback.
 */
#include "uspellcheckresource.h"

void TSword::assign(const TSword &source)
{
    word = source.word;
    Lsugs = source.Lsugs;
}

Tspellcheckerresource::~Tspellcheckerresource()
{
    clearwords();
}

void Tspellcheckerresource::clearwords()
{
    qDeleteAll(LWords);
    LWords.clear();
}

void Tspellcheckerresource::Assign(const Tspellcheckerresource &source)
{
    // Without this check, assigning a job to itself would free its words in clearwords() before
    // copying them.
    if (&source == this)
        return;
    id = source.id;
    text = source.text;
    clearwords();
    for (const TSword *w : source.LWords) {
        auto *copy = new TSword;
        copy->assign(*w);
        LWords.append(copy);
    }
}

void Tspellcheckerresource::Analize(const QByteArray &) {}

void Tspellcheckerresource::Finalize()
{
    if (fOnchecked)
        fOnchecked(this);
}
