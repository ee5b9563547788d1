/*
 * Tests the translated texts at three levels. TLangText holds the language and value pairs of one
 * phrase, TLangData holds a list of phrases together with named texts, and TLangEspecific reads
 * and writes those named texts as XML. Values stand percent-encoded in the XML and in memory, and
 * Get decodes them. Confirma writes one name at a time to the file, and a second object loads that
 * file to show what was really stored.
 */
#include "exceptions.h"
#include "testsupport.h"
#include "ulangtext.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using testsupport::readFile;
using testsupport::writeFile;

// FindText looks for the phrase under lang1 and answers its value under lang2. It is true once
// both are there, even if the second is empty, and then the phrase itself is the result. The "*"
// stands for any language in the search, but a pair stored under "*" is not found by it.
TEST(LangText, FindText)
{
    const struct
    {
        std::vector<std::pair<const char *, const char *>> pairs;
        const char *lang1, *lang2;
        bool found;
        const char *result;
    } cases[] = {
        {{{"es", "Guardar"}, {"en", "Save"}}, "es", "en", true, "Save"},
        {{{"es", "Guardar"}, {"en", ""}}, "es", "en", true, "Guardar"}, // an empty pair still counts
        {{{"es", "Guardar"}, {"fr", "Enregistrer"}}, "es", "en", false, "Guardar"},
        {{{"ca", "Guardar"}, {"en", "Save"}}, "*", "en", true, "Save"}, // any language holds it
        {{{"*", "Guardar"}, {"en", "Save"}}, "*", "en", false, "Guardar"},
        {{{"ca", "Guardar"}, {"en", "Save"}}, "es", "en", false, "Guardar"},
        {{{"es", "guardar"}, {"en", "Save"}}, "es", "en", false, "Guardar"}, // case-sensitive
        {{{"es", "Guardar"}, {"EN", "Save"}}, "es", "en", false, "Guardar"},
        {{{"es", "Guardar"}, {"en", ""}, {"en", "Save again"}}, "es", "en", true, "Save again"},
        {{{"es", "Guardar"}, {"es", "Guardar"}, {"en", "Save"}}, "es", "es", true, "Guardar"},
    };
    for (const auto &c : cases) {
        TLangText text;
        for (const auto &[lang, valor] : c.pairs)
            text.add(lang, QString::fromUtf8(valor));
        // Shows that the output is written in the failing cases too: it then holds the phrase that
        // was looked for.
        QString out = "untouched";
        EXPECT_EQ(text.FindText(c.lang1, "Guardar", c.lang2, out), c.found) << c.lang1 << " " << c.result;
        EXPECT_EQ(out, QString::fromUtf8(c.result));
    }
}

TEST(LangText, AssignCopiesDeeply)
{
    auto source = std::make_unique<TLangData>();
    auto phrase = new TLangText;
    phrase->add("es", "Abrir");
    phrase->add("en", "Open");
    source->add(phrase);
    source->especific->Update("desc", "es", QString::fromUtf8("Tamaño"));

    TLangData copy;
    // The two empty phrases must be gone after assign, which replaces the list and does not add to
    // it.
    copy.add(new TLangText);
    copy.add(new TLangText);
    copy.assign(*source);
    source.reset();

    ASSERT_EQ(copy.L.size(), 1);
    QString out;
    EXPECT_TRUE(copy.L.first()->FindText("es", "Abrir", "en", out));
    EXPECT_EQ(out, "Open");
    EXPECT_EQ(copy.especific->Get("desc", "es"), QString::fromUtf8("Tamaño"));
}

TEST(LangEspecific, LoadGetAndConfirm)
{
    XmlDocument doc;
    doc.parse("<specific><desc><es>Caf%C3%A9</es><en>Coffee</en></desc>"
              "<desc><es>second</es><fr>deuxi%C3%A8me</fr></desc><title><es>T%C3%ADtulo</es></title></specific>");
    QTemporaryDir dir;
    const QString file = dir.filePath("lang/specific.xml");
    TLangEspecific e(file);
    // Loading replaces the whole content, so this entry must have vanished afterwards.
    e.Update("stale", "es", "gone");
    e.loadfromxml(doc.documentElement());
    // The second "desc" is kept as an entry of its own, which makes three, although Get looks no
    // further than the first.
    ASSERT_EQ(e.Ltexts.size(), 3);
    EXPECT_EQ(e.Get("stale", "es"), "");
    EXPECT_EQ(e.Get("desc", "es"), QString::fromUtf8("Café"));
    EXPECT_EQ(e.Ltexts.first()->LValues.first()->value, "Caf%C3%A9"); // kept encoded
    EXPECT_EQ(e.Get("desc", "fr"), "");                               // only the first "desc" counts
    EXPECT_EQ(e.Get("Desc", "es"), "");

    // The file and its folder "lang" do not exist yet; the first Confirma has to create them, and
    // the second adds to the same file.
    e.Confirma("desc");
    e.Confirma("title");
    e.Update("title", "es", "Nuevo");
    e.Confirma("title"); // replaces the element's children
    TLangEspecific reread(file);
    reread.Load();
    // Only confirmed names reach the file, and the second "desc" element is not written. The title
    // holds one value, as its earlier content was replaced.
    ASSERT_EQ(reread.Ltexts.size(), 2);
    EXPECT_EQ(reread.Get("desc", "es"), QString::fromUtf8("Café"));
    EXPECT_EQ(reread.Get("desc", "en"), "Coffee");
    EXPECT_EQ(reread.Get("title", "es"), "Nuevo");
    EXPECT_EQ(reread.Ltexts.at(1)->LValues.size(), 1);
    EXPECT_TRUE(readFile(file).contains("<es>Caf%C3%A9</es>"));

    TLangEspecific none(dir.filePath("missing.xml"));
    none.Update("keep", "es", "x");
    none.Load(); // nothing changes without a file
    EXPECT_EQ(none.Get("keep", "es"), "x");
}

TEST(LangEspecific, BadInputFailsAndKeepsWhatWasThere)
{
    XmlDocument doc;
    doc.parse("<specific><a><es>ok</es></a><b><es>bad%G1</es></b><c><es>never</es></c></specific>");
    TLangEspecific e(QString{});
    // "%G1" is not a valid escape. Loading stops there: "a" was already taken, while "b" and "c"
    // are left out.
    EXPECT_THROW(e.loadfromxml(doc.documentElement()), EConvertError);
    ASSERT_EQ(e.Ltexts.size(), 1);
    EXPECT_EQ(e.Get("a", "es"), "ok");

    QTemporaryDir dir;
    const QString file = dir.filePath("broken.xml");
    writeFile(file, "<specific><a>");
    TLangEspecific broken(file);
    EXPECT_THROW(broken.Load(), EXmlError);
    broken.Update("a", "es", "x");
    // Confirma has to read the existing file before it can change one element, so a file that does
    // not parse makes it fail before anything is written.
    EXPECT_THROW(broken.Confirma("a"), EXmlError);
    EXPECT_EQ(readFile(file), "<specific><a>");
}
