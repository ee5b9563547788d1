/*
 * Turns the multilingual texts of a catalogue reply into word lists and picks one of them for
 * display. readWebWords fills a list while a record is being read; webWordFor asks the callback at
 * each call, so a change of language shows without reading again.
 */
#include "uwebbase.h"

#include "ustrutils.h"

#include <array>
#include <string>

QString webWordFor(const WebWordList &words, const TOnGetCurrentLang &lang)
{
    return TWebWord::GetWord(words, lang ? lang() : QString());
}

namespace {

// The language of a text, by the name of its element: the few names a
// catalogue uses ("ES", "EN", ...) are made once and shared.
QString languageName(const char *utf8)
{
    // Per thread, so no lock is needed. The slots are reused in turn: the ninth new name lands in
    // slot 8 % 8 = 0 and replaces the oldest.
    thread_local std::array<std::pair<std::string, QString>, 8> recent;
    thread_local size_t next = 0;
    for (const auto &[name, text] : recent)
        if (!text.isNull() && name == utf8)
            return text;
    auto &slot = recent[next++ % recent.size()];
    slot = {utf8, QString::fromUtf8(utf8)};
    return slot.second;
}

} // namespace

WebWordList readWebWords(const XmlNode &parent, const char *element)
{
    WebWordList words;
    const XmlNode texts = parent.firstChild(element);
    if (texts.isNull())
        return words;
    qsizetype count = 0;
    for (pugi::xml_node w = texts.raw().first_child(); w; w = w.next_sibling())
        count += w.type() == pugi::node_element;
    words.reserve(count);
    for (pugi::xml_node w = texts.raw().first_child(); w; w = w.next_sibling())
        if (w.type() == pugi::node_element)
            words.append(TWebWord(languageName(w.name()), percentDecodeUtf8Text(w.attribute("value").value())));
    return words;
}

void TWebBase::assign(const TWebBase &source)
{
    name = source.name;
}
