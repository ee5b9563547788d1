#pragma once

#include <QList>
#include <QString>

// One text of a multilingual catalogue name or description.
class TWebWord
{
public:
    TWebWord() = default;
    TWebWord(const QString &lang, const QString &value) : lang(lang), value(value) {}

    // The text for a language: the first pair whose language matches (ASCII
    // letter case ignored) when its text is not empty; otherwise the list's
    // first text; empty for an empty list.
    static QString GetWord(const QList<TWebWord> &list, const QString &lang);

    QString lang;  // the language code as the reply names it ("ES", "EN")
    QString value; // the decoded text
};

using WebWordList = QList<TWebWord>;
