// Translation of texts and of window trees, language data, spell-check
// requests and the support chat.
#include "labserver_fixture.h"
#include "sessiontest.h"

#include "umsgchat.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

// Our plain text item: a label of its own class, whose source text is kept
// apart from the labels'.
class TText : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
};

namespace {

using testsupport::LabServerWithFiles;

TLangText *phrase(std::initializer_list<std::pair<QString, QString>> pairs)
{
    auto *t = new TLangText;
    for (const auto &[lang, text] : pairs)
        t->add(lang, text);
    return t;
}

// The server's texts: Spanish sources with English and French translations.
const QByteArray kLangs = "<langs><general>"
                          "<text ES=\"Guardar\" EN=\"Save\" FR=\"Enregistrer\"/>"
                          "<text ES=\"Hola\" EN=\"Hello\" FR=\"Bonjour\"/>"
                          "<text ES=\"Marco\" EN=\"Frame\" FR=\"Cadre\"/>"
                          "</general><specific><boton><EN>Big%20button</EN></boton></specific></langs>";

class Translation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server =
            new LabServerWithFiles({{"GetLangs.xml", kLangs},
                                    {"SetChatText.txt", "0"},
                                    {"GetChatText.xml", "<c online=\"0\"><msg text=\"hi\" userid=\"ADMIN\"/></c>"}});
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        SessionEnvironment::useServer(server->baseUrl());
        s = TSession::instance();
        s->OnTranslationNotfound = [this](const QString &w) { notFound << w; };
    }
    void TearDown() override { s->OnTranslationNotfound = nullptr; }

    static inline LabServerWithFiles *server = nullptr;
    SessionEnvironment env;
    TSession *s = nullptr;
    QStringList notFound;
};

TEST_F(Translation, SingleTexts)
{
    s->LLangs->add(phrase({{"ES", "Guardar"}, {"EN", "Save"}}));
    s->LLangs->add(phrase({{"ES", "Vacío"}, {"EN", ""}}));
    s->LLangs->add(phrase({{"ES", "Solo"}}));
    s->LLangs->add(phrase({{"ES", "Solo"}, {"EN", "Alone"}}));

    EXPECT_EQ(s->Translate(""), "");
    EXPECT_TRUE(notFound.isEmpty());
    EXPECT_EQ(s->Translate("Guardar"), "Guardar"); // the current language is ES

    s->AssignLang(*s->LLangs); // a copy of itself changes nothing
    TLangData copy;
    s->AssignToLang(copy);
    EXPECT_EQ(copy.L.size(), 4);

    // Switch to English through the server's texts of the same phrases.
    s->GetLang("EN");
    EXPECT_EQ(s->Currentlang(), "EN");
    s->AssignLang(copy);
    const struct
    {
        QString in, out;
        bool reported;
    } cases[] = {
        {"Guardar", "Save", false},   {"Save", "Save", false}, {"Vacío", "Vacío", false}, // decides with an empty text
        {"Solo", "Alone", false}, // the first phrase has no EN pair and does not decide
        {"guardar", "guardar", true},
    };
    for (const auto &c : cases) {
        notFound.clear();
        EXPECT_EQ(s->Translate(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(!notFound.isEmpty(), c.reported);
    }

    // A missing text added as a phrase of its own is found afterwards.
    s->AddWord("EN", "Nuevo");
    notFound.clear();
    EXPECT_EQ(s->Translate("Nuevo"), "Nuevo");
    EXPECT_TRUE(notFound.isEmpty());
    EXPECT_EQ(TSession::classTranslate("Guardar"), "Save");
}

TEST_F(Translation, ServerTextsAndTheirErrors)
{
    s->GetLang("FR");
    EXPECT_EQ(s->Translate("Guardar"), "Enregistrer");
    s->GetLang("EN");
    EXPECT_EQ(s->TranslateEspecificText("boton"), "Big button");
    EXPECT_EQ(s->TranslateEspecificText("none"), "");

    // A failed request leaves the language and the texts as they were.
    server->addRule({{"action", "GetLangs"}, {"status", 500}, {"times", 0}});
    THttpUtil::instance()->SetCacheDir(QString());
    EXPECT_NE(errorOf([&] { s->GetLang("DE"); }), "<no error>");
    EXPECT_EQ(s->Currentlang(), "EN");
    EXPECT_EQ(s->Translate("Hola"), "Hello");
    server->reset();
}

// Captions of buttons and labels are translated from the source text kept
// with them; group boxes' titles too, and their contents (a group box holds
// part of a window's controls); edits are left alone; excluded objects and
// everything below them keep their texts.
TEST_F(Translation, WindowTrees)
{
    s->GetLang("EN");
    QWidget window;
    auto *save = new QPushButton("Guardar", &window);
    auto *hello = new QLabel("Hola", &window);
    auto *edit = new QLineEdit("Hola", &window);
    auto *box = new QGroupBox("Marco", &window);
    auto *inBox = new QCheckBox("Hola", box);
    auto *excludedPanel = new QWidget(&window);
    auto *hidden = new QLabel("Hola", excludedPanel);
    auto *panel = new QWidget(&window);
    auto *deep = new QRadioButton("Guardar", panel);
    auto *excludedLabel = new QLabel("Guardar", panel);
    s->AddTranslateFMXObjectExclusion(excludedPanel);
    s->AddTranslateFMXObjectExclusion(excludedLabel);
    s->AddTranslateFMXObjectExclusion(excludedLabel);
    EXPECT_EQ(s->LTranslationsExclusion.size(), 2);
    window.setWindowTitle("Hola");

    s->TranslateFMXObject(&window, false);
    EXPECT_EQ(save->text(), "Save");
    EXPECT_EQ(hello->text(), "Hello");
    EXPECT_EQ(edit->text(), "Hola");
    EXPECT_EQ(box->title(), "Frame");
    EXPECT_EQ(inBox->text(), "Hello");
    EXPECT_EQ(hidden->text(), "Hola");
    EXPECT_EQ(deep->text(), "Save");
    EXPECT_EQ(excludedLabel->text(), "Guardar");
    EXPECT_EQ(window.windowTitle(), "Hola"); // the object itself is not translated

    // Again in another language: from the source texts, not the English.
    s->GetLang("FR");
    s->TranslateFMXObject(&window, false);
    EXPECT_EQ(save->text(), "Enregistrer");
    EXPECT_EQ(box->title(), "Cadre");
    EXPECT_EQ(inBox->text(), "Bonjour");

    // An excluded object itself is left whole; freed exclusions are dropped.
    s->TranslateFMXObject(excludedPanel, false);
    EXPECT_EQ(hidden->text(), "Hola");
    delete excludedPanel;
    s->AddTranslateFMXObjectExclusion(save);
    EXPECT_EQ(s->LTranslationsExclusion.size(), 2);
}

// Plain text items are translated and keep their source text in
// "TagString"; the children of a translated control are left alone.
TEST_F(Translation, PlainTextItemsAndChildrenOfCaptions)
{
    s->GetLang("EN");
    QWidget window;
    auto *text = new TText("Hola", &window);
    auto *label = new QLabel("Hola", &window);
    auto *button = new QPushButton("Guardar", &window);
    auto *inButton = new QLabel("Hola", button);
    s->TranslateFMXObject(&window, false);
    EXPECT_EQ(text->text(), "Hello");
    EXPECT_EQ(text->property("TagString").toString(), "Hola");
    EXPECT_FALSE(text->property("HelpKeyword").isValid());
    EXPECT_EQ(label->property("HelpKeyword").toString(), "Hola");
    EXPECT_EQ(button->text(), "Save");
    EXPECT_EQ(inButton->text(), "Hola");

    s->GetLang("FR");
    s->TranslateFMXObject(&window, false);
    EXPECT_EQ(text->text(), "Bonjour");
}

TEST_F(Translation, SpellCheckRequestsMerge)
{
    int checked = 0;
    s->SetOnSpellCheck([&](TObject *) { ++checked; });
    s->SpellCheck("memo1", "Hola mundo");
    s->SpellCheck("memo2", "Otro");
    s->SpellCheck("memo1", "Hola mundo cruel");
    auto &q = s->spellchecker->LPending;
    ASSERT_EQ(q.Count(), 2);
    EXPECT_EQ(q[0]->id, "memo1");
    EXPECT_EQ(q[0]->text, "Hola mundo cruel");
    EXPECT_EQ(q[1]->text, "Otro");
    q[1]->Finalize();
    EXPECT_EQ(checked, 1);
}

TEST_F(Translation, Chat)
{
    s->storeid = "ST";
    EXPECT_TRUE(s->SetChatText("S1", "¿Qué tal? a&b", "U1", "ADMIN"));
    const QString query = server->requests("SetChatText").last().toObject().value("query").toString();
    EXPECT_EQ(query, "SESSIONID=S1&TEXT=%C2%BFQu%C3%A9%20tal%3F%20a%26b&USERID=U1&TOID=ADMIN&STORE=ST");

    QList<TMsgChat *> L;
    bool online = true;
    EXPECT_TRUE(s->GetChatText("S1", "ADMIN", "U1", L, online));
    EXPECT_FALSE(online);
    ASSERT_EQ(L.size(), 1);
    EXPECT_EQ(L[0]->text, "hi");
    qDeleteAll(L);
    L.clear();

    // Any reply but "0", an empty one included, is a failure; so is an error.
    for (const QByteArray &reply : {QByteArray("1"), QByteArray("")}) {
        server->setFile("SetChatText.txt", reply);
        EXPECT_FALSE(s->SetChatText("S1", "x", "U1", "ADMIN"));
    }
    server->setFile("SetChatText.txt", "0");
    server->addRule({{"action", "*"}, {"status", 500}, {"times", 0}});
    EXPECT_FALSE(s->SetChatText("S1", "x", "U1", "ADMIN"));
    EXPECT_FALSE(s->GetChatText("S1", "ADMIN", "U1", L, online));
    server->reset();
}

TEST(TranslationWithoutSession, ClassTranslateAnswersTheText)
{
    ASSERT_TRUE(TSession::InstanceIsNull());
    EXPECT_EQ(TSession::classTranslate("Guardar"), "Guardar");
}

} // namespace

#include "translate_test.moc"
