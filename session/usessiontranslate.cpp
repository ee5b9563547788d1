// Translation of texts and of user-interface trees, language data, spell-check
// requests and the support chat.
#include "usession.h"

#include "uhttputil.h"
#include "umsgchat.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>

namespace {

// The controls whose caption is translated, in the order they are tested
// (the first that fits decides), by class name anywhere in the object's
// class chain. keeping names the dynamic property where the control keeps its
// source text, so that a second translation starts again from it.
//
// TText is our plain text item: a class of that name (a QLabel promoted in
// the forms) that keeps its source text in "TagString". It is tested before
// QLabel so that a TText derived from it is taken for what it is.
//
// Group boxes are our expanders. Their children are translated as well,
// unlike those of the other kinds: a group box holds a part of a window's
// controls, whose texts would otherwise stay in the source language.
struct TCaptionKind
{
    const char *className;
    const char *property;
    const char *keeping;
    bool visitChildren;
};

constexpr TCaptionKind kCaptionKinds[] = {
    {"QRadioButton", "text", "HelpKeyword", false},
    {"QCheckBox", "text", "HelpKeyword", false},
    {"QGroupBox", "title", "HelpKeyword", true},
    {"TBitmapSpeedButton", "text", "HelpKeyword", false},
    {"TBitmapSpeedButtonEx", "text", "HelpKeyword", false},
    {"TText", "text", "TagString", false},
    {"QLabel", "text", "HelpKeyword", false},
    {"QAbstractButton", "text", "HelpKeyword", false},
};

bool inheritsClass(const QMetaObject *mo, const char *name)
{
    for (; mo; mo = mo->superClass())
        if (qstrcmp(mo->className(), name) == 0)
            return true;
    return false;
}

const TCaptionKind *captionKind(const QObject *o)
{
    for (const TCaptionKind &k : kCaptionKinds)
        if (inheritsClass(o->metaObject(), k.className))
            return &k;
    return nullptr;
}

} // namespace

QString TSession::Translate(const QString &txt)
{
    if (txt.isEmpty())
        return txt;
    for (const TLangText *phrase : LLangs->L) {
        QString result;
        if (phrase->FindText(QStringLiteral("*"), txt, FCurrentlang, result))
            return result;
    }
    if (OnTranslationNotfound)
        OnTranslationNotfound(txt);
    return txt;
}

QString TSession::classTranslate(const QString &txt)
{
    return InstanceIsNull() ? txt : instance()->Translate(txt);
}

QString TSession::TranslateEspecificText(const QString &code)
{
    return LLangs->especific->Get(code, FCurrentlang);
}

void TSession::GetLang(const QString &lang)
{
    std::unique_ptr<TLangData> data = THttpUtil::instance()->GetLangs(lang);
    LLangs = std::move(data);
    FCurrentlang = lang;
}

void TSession::AssignToLang(TLangData &L)
{
    L.assign(*LLangs);
}

void TSession::AssignLang(const TLangData &L)
{
    LLangs->assign(L);
}

void TSession::AddWord(const QString &lang, const QString &word)
{
    auto phrase = std::make_unique<TLangText>();
    phrase->add(lang, word);
    LLangs->add(phrase.release());
}

void TSession::TranslateFMXObject(QObject *c, bool)
{
    auto excluded = [this](const QObject *o) {
        return std::any_of(LTranslationsExclusion.begin(), LTranslationsExclusion.end(),
                           [o](const QPointer<QObject> &p) { return p.data() == o; });
    };
    if (!c || excluded(c))
        return;
    for (QObject *child : c->children()) {
        if (excluded(child))
            continue;
        const TCaptionKind *kind = captionKind(child);
        if (kind) {
            QString source = child->property(kind->keeping).toString();
            if (source.isEmpty()) {
                source = child->property(kind->property).toString();
                child->setProperty(kind->keeping, source);
            }
            child->setProperty(kind->property, Translate(source));
        }
        if (!kind || kind->visitChildren)
            TranslateFMXObject(child);
    }
}

void TSession::AddTranslateFMXObjectExclusion(QObject *c)
{
    LTranslationsExclusion.removeAll(QPointer<QObject>());
    for (const QPointer<QObject> &p : LTranslationsExclusion)
        if (p.data() == c)
            return;
    LTranslationsExclusion.append(c);
}

void TSession::SetOnSpellCheck(TSpellCheckEvent event)
{
    spellcheckevent = std::move(event);
}

void TSession::SpellCheck(const QString &id, const QString &Text)
{
    if (!spellchecker)
        return;
    TThreadObjectList<Tspellcheckerresource>::Locker lock(spellchecker->LPending);
    for (const auto &job : spellchecker->LPending)
        if (job->id == id) {
            job->text = Text;
            return;
        }
    auto job = std::make_shared<Tspellcheckerresource>();
    job->text = Text;
    job->id = id;
    job->fOnchecked = spellcheckevent;
    spellchecker->LPending.Add(job);
}

bool TSession::SetChatText(const QString &sessionid, const QString &Text, const QString &userid, const QString &toid)
{
    try {
        QString reply;
        return THttpUtil::instance()->SetChatText(sessionid, Text, userid, toid, storeid, reply) &&
               reply == QLatin1String("0");
    } catch (const std::exception &) {
        return false;
    }
}

bool TSession::GetChatText(const QString &sessionid, const QString &fromid, const QString &userid, QList<TMsgChat *> &L,
                           bool &isfromonline)
{
    try {
        return THttpUtil::instance()->GetChatText(sessionid, fromid, userid, storeid, L, isfromonline);
    } catch (const std::exception &) {
        return false;
    }
}
