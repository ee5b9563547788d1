#include "uwebbase.h"

#include "ustrutils.h"

QString webWordFor(const WebWordList &words, const TOnGetCurrentLang &lang)
{
    return TWebWord::GetWord(words, lang ? lang() : QString());
}

WebWordList readWebWords(const XmlNode &parent, const char *element)
{
    WebWordList words;
    const XmlNode texts = parent.firstChild(element);
    if (texts.isNull())
        return words;
    for (const XmlNode &w : texts.childElements())
        words.append(TWebWord(w.name(), percentDecodeUtf8Text(w.raw().attribute("value").value())));
    return words;
}

void TWebBase::assign(const TWebBase &source)
{
    name = source.name;
}
