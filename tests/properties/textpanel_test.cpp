// The text panel: what typing may hold, the typing burst and its undo, the
// size box, fonts and styles, alignment, rotation, the spine text, the
// border copies, the predefined look and the spell-check suggestions.
#include "panelscenes.h"

#include "hookguards.h"
#include "udtpeffect.h"
#include "udtpllom.h"
#include "uspellcheckresource.h"
#include "usession.h"
#include "uwebfont.h"
#include "uwebproduct.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

using namespace panelscenes;

namespace {

TWNDTextProps *textPanel(TWNDMaquetador *d)
{
    return d->WNDTextProps;
}

// The size box's field, where the customer types.
QLineEdit *sizeField(TWNDTextProps *p)
{
    return p->CBFontSize()->lineEdit();
}

} // namespace

TEST(TextPanelFilter, WhatATextMayHold)
{
    struct Case
    {
        char16_t in;
        bool accepted;
        char16_t out;
    } cases[] = {
        {u'a', true, u'a'},       {0x2019, true, u'\''},  {0x201C, true, u'"'},     {0x201D, true, u'"'},
        {0x20AC, false, 0x20AC},  {0x00E4, false, 0x00E4}, {0x00F1, true, 0x00F1},   {0x00D1, true, 0x00D1},
        {0x0100, false, 0x0100},  {u'\r', true, u'\r'},   {u'\n', true, u'\n'},     {u'\t', false, u'\t'},
        {0x00BF, true, 0x00BF},   {0x007F, true, 0x007F}, {0x0080, false, 0x0080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.in));
        QChar ch(c.in);
        EXPECT_EQ(TWNDTextProps::FilterTextChar(ch), c.accepted);
        EXPECT_EQ(ch.unicode(), c.out);
    }
    EXPECT_EQ(TWNDTextProps::FilterMemoText(QString::fromUtf16(u"“Año” 5€ ä\r\nñ")), QString::fromUtf16(u"\"Año\" 5 \r\nñ"));
}

TEST(TextPanelFilter, WordsKeepTheirOffsetsThroughPunctuationAndLineBreaks)
{
    const QString text = QString::fromUtf16(u"¿Hola, mundo?\r\nVale. Sí");
    const QList<Tmemoword> words = TWNDTextProps::memoWordsOf(text, 0);
    QStringList found;
    for (const Tmemoword &w : words) {
        if (w.str.isEmpty())
            continue;
        found << w.str + QLatin1Char('@') + QString::number(w.p);
        EXPECT_EQ(text.mid(w.p, w.str.size()), w.str);
    }
    EXPECT_EQ(found, QStringList({"Hola@1", "mundo@7", "Vale@15", QString::fromUtf16(u"Sí@21")}));
    // From an offset on, the offsets still count from the start.
    const QList<Tmemoword> rest = TWNDTextProps::memoWordsOf(text, 15);
    ASSERT_FALSE(rest.isEmpty());
    EXPECT_EQ(rest.first().p, 15);
    EXPECT_EQ(rest.first().str, "Vale");
}

// Typing into the memo: a burst is one undo step and is undone at once;
// refused characters are dropped and typographic quotes become plain ones.
TEST(TextPanel, ATypingBurstIsOneUndoStep)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    ASSERT_EQ(p->Fmemo, caption);
    const QString original = caption->Text();
    const int before = undos(d);
    click(p->MText());
    QTest::keyClick(p->MText()->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    typeText(p->MText(), QString::fromUtf16(u"“Adiós” 5€ ä"));
    EXPECT_EQ(caption->Text(), QString::fromUtf16(u"\"Adiós\" 5 "));
    EXPECT_EQ(undos(d), before + 1);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "typed");
    undo(d);
    // The undo rebuilt the page's objects: the caption is a new one.
    EXPECT_EQ(shape<TDtpMemo>(d->doc.get(), "CAPTION")->Text(), original);
}

// A pasted text: a final line break is not stored, though the memo keeps
// it; a very long text and one of refused characters only.
TEST(TextPanel, PastedTexts)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    click(p->MText());
    QWindow *w = p->MText()->window()->windowHandle();
    const auto paste = [&](const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    paste("Uno\r\n");
    EXPECT_EQ(caption->Text(), "Uno");
    EXPECT_TRUE(p->MText()->toPlainText().endsWith("\n"));
    paste(QString(100000, QLatin1Char('x')) + QString::fromUtf16(u"€"));
    EXPECT_EQ(caption->Text(), QString(100000, QLatin1Char('x')));
    const QString kept = caption->Text();
    paste(QString::fromUtf16(u"€€ĀĀ"));
    EXPECT_TRUE(caption->Text().isEmpty() || caption->Text() == kept);
    EXPECT_FALSE(p->MText()->toPlainText().contains(QChar(0x20AC)));
}

// The size box: a minimum of 13 opens the list; a size below it shows the
// minimum with two decimals and the machine's decimal mark; one above the
// list's end is held there; one in between stays as typed; text that is no
// number keeps the size.
TEST(TextPanel, TheSizeBoxHoldsSizesToItsList)
{
    DecimalMarkGuard mark(QLatin1Char(','));
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *minsize = shape<TDtpMemo>(d->doc.get(), "MINSIZE");
    select(d, minsize);
    ASSERT_GT(p->CBFontSize()->count(), 1);
    EXPECT_EQ(p->CBFontSize()->itemText(0), "13");
    EXPECT_EQ(p->CBFontSize()->itemText(1), "14");
    struct Case
    {
        const char *typed;
        float size;
        const char *shown;
    } cases[] = {
        // Only digits and one decimal mark can be typed.
        {"5", 13, "13,00"}, {"300", 250, "250,00"}, {"abc", 250, "250,00"}, {"1e9", 19, "19"}, {"11,5", 13, "13,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(sizeField(p), c.typed);
        key(sizeField(p), Qt::Key_Tab);
        leave(d);
        EXPECT_FLOAT_EQ(minsize->FontSize(), c.size);
        if (c.shown)
            EXPECT_EQ(sizeField(p)->text(), c.shown);
    }
    // Without a minimum, sizes between the entries stay as typed.
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    typeInto(sizeField(p), "11.5");
    leave(d);
    EXPECT_FLOAT_EQ(caption->FontSize(), 11.5);
    WindowTestEnvironment::screenshot(p->LTextProps(), "size");
}

// A size typed into the size box is one undo step however the customer
// confirms it, with Return or by leaving with Tab, whether the size is one
// of the box's list (which the box itself picks when the focus leaves it)
// or lies between them, and the step takes the size back at once.
TEST(TextPanel, ASizeTypedIsOneUndoStepWithReturnOrTab)
{
    const struct
    {
        const char *name;
        Qt::Key confirm;
        const char *typed;
    } rows[] = {{"Return", Qt::Key_Return, "31"}, {"Enter", Qt::Key_Enter, "31"}, {"Tab", Qt::Key_Tab, "31"},
                {"Return, a size of the list", Qt::Key_Return, "40"},
                {"Tab, a size of the list", Qt::Key_Tab, "40"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        DesignerEnvironment env;
        TWNDMaquetador *d = openPanels(env);
        TWNDTextProps *p = textPanel(d);
        auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
        select(d, caption);
        const float size = caption->FontSize();
        const float typed = QString::fromLatin1(r.typed).toFloat();
        ASSERT_NE(size, typed);
        const int before = undos(d);
        typeInto(sizeField(p), r.typed);
        key(sizeField(p), r.confirm);
        leave(d);
        EXPECT_FLOAT_EQ(caption->FontSize(), typed);
        EXPECT_EQ(caption->page()->changing(), 0);
        EXPECT_EQ(undos(d), before + 1);
        // One click on the undo button gives the size back.
        click(d->button(QStringLiteral("BUndo")));
        auto *again = shape<TDtpMemo>(d->doc.get(), "CAPTION");
        ASSERT_TRUE(again);
        EXPECT_FLOAT_EQ(again->FontSize(), size);
        EXPECT_EQ(undos(d), before);
    }
}

// Tab confirms a size typed as the customer expects: the focus goes on,
// the text on the page is drawn at once at the new size, and the new step
// leaves nothing to redo.
TEST(TextPanel, TabMovesOnAndTheTextIsDrawnAtOnceAtTheNewSize)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    // A step undone: Redo is offered.
    click(p->button("BAlignRight"));
    click(d->button(QStringLiteral("BUndo")));
    caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    TBitmapSpeedButton *redo = d->button(QStringLiteral("BRedo"));
    ASSERT_TRUE(redo->Enabled());
    ASSERT_NE(caption->FontSize(), 40);
    const QImage drawn = caption->PaintBoxBm();
    const int before = undos(d);

    typeInto(sizeField(p), "40");
    ASSERT_TRUE(sizeField(p)->hasFocus());
    key(sizeField(p), Qt::Key_Tab);
    EXPECT_FALSE(sizeField(p)->hasFocus()) << "Tab moves the focus on";
    EXPECT_EQ(sizeField(p)->text(), "40");
    EXPECT_FLOAT_EQ(caption->FontSize(), 40);
    EXPECT_NE(caption->PaintBoxBm(), drawn) << "the text is drawn at the new size at once";
    EXPECT_GT(caption->PaintBoxBm().height(), 0);
    EXPECT_EQ(caption->page()->changing(), 0);
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_FALSE(redo->Enabled()) << "nothing to redo after a new step";
    WindowTestEnvironment::screenshot(wndscreencontroller(), "tabbed");
}

// The size box keeps the focus while the customer adds a text from the
// tool bar (the tool takes no focus): the box's edit ends with the text it
// was opened for, so the new text and its changes are undone one step
// each, the project counts as changed, and a size typed goes to the
// caption.
TEST(TextPanel, AnOpenSizeBoxEditEndsWhenAnotherTextIsBound)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a size typed" : "the box only entered");
        DesignerEnvironment env;
        env.product()->AddTextVisible = true;
        TWNDMaquetador *d = openPanels(env);
        TWNDTextProps *p = textPanel(d);
        auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
        select(d, caption);
        TDtpPage *page = caption->page();
        const float size = caption->FontSize();
        const qsizetype shapesBefore = page->GetDtpShapes().size();
        const int before = undos(d);
        d->doc->setModified(false);
        if (typed)
            typeInto(sizeField(p), "31");
        else
            click(sizeField(p));
        ASSERT_TRUE(sizeField(p)->hasFocus());
        TBitmapSpeedButton *add = d->button(QStringLiteral("BTextAdd"));
        ASSERT_TRUE(add->isVisible());
        click(add);
        ASSERT_NE(p->Fmemo.get(), caption);
        auto *added = p->Fmemo.get();
        ASSERT_TRUE(added);
        EXPECT_EQ(page->changing(), 0);
        EXPECT_FLOAT_EQ(caption->FontSize(), typed ? 31 : size);
        EXPECT_TRUE(d->doc->modified());
        const int afterAdd = undos(d);
        // A size typed goes to the caption inside the step that was open
        // when the text was added: both are that one step.
        EXPECT_EQ(afterAdd, before + 1);
        EXPECT_EQ(page->GetDtpShapes().count(added), 1);
        // A change of the new text is a step of its own.
        click(p->button("BAlignRight"));
        EXPECT_EQ(added->HorzAlign(), 2);
        EXPECT_EQ(undos(d), afterAdd + 1);
        EXPECT_EQ(page->changing(), 0);
        // Undone: the alignment, then the text itself.
        undo(d);
        ASSERT_TRUE(shape<TDtpMemo>(d->doc.get(), "CAPTION"));
        undo(d);
        EXPECT_EQ(page->GetDtpShapes().size(), shapesBefore) << "the added text is undone";
        EXPECT_FLOAT_EQ(shape<TDtpMemo>(d->doc.get(), "CAPTION")->FontSize(), size);
    }
}

// Alignment, rotation about the centre, automatic size against wrapping.
TEST(TextPanel, AlignmentRotationAndAutomaticSize)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    click(p->button("BAlignRight"));
    EXPECT_EQ(caption->HorzAlign(), 2);
    EXPECT_TRUE(p->button("BAlignRight")->IsPressed());
    EXPECT_FALSE(p->button("BAlignLeft")->IsPressed());
    click(p->button("BAlignBottom"));
    EXPECT_EQ(caption->VertAlign(), 2);
    caption->setdocbounds(10, 10, 100, 20, 0, true);
    click(p->button("BRotateL"));
    EXPECT_EQ(caption->Rotation(), 270);
    EXPECT_NEAR(caption->DocLeft(), 50, 0.01);
    EXPECT_NEAR(caption->DocTop(), -30, 0.01);
    EXPECT_NEAR(caption->DocWidth(), 20, 0.01);
    EXPECT_NEAR(caption->DocHeight(), 100, 0.01);
    click(p->button("BRotateR"));
    EXPECT_EQ(caption->Rotation(), 90);
    EXPECT_NEAR(caption->DocWidth(), 20, 0.01);
    click(p->button("BRotateN"));
    EXPECT_EQ(caption->Rotation(), 0);
    EXPECT_NEAR(caption->DocWidth(), 100, 0.01);
    click(p->button("CBWordWrap"));
    EXPECT_TRUE(caption->WordWrap());
    click(p->button("CBAutosize"));
    EXPECT_TRUE(caption->Fontautosize());
    EXPECT_FALSE(caption->WordWrap());
    EXPECT_FALSE(p->CBFontSize()->isEnabled());
    click(p->button("CBWordWrap"));
    EXPECT_TRUE(caption->WordWrap());
    EXPECT_FALSE(caption->Fontautosize());
    EXPECT_TRUE(p->CBFontSize()->isEnabled());
    WindowTestEnvironment::screenshot(wndscreencontroller(), "text");
}

// Automatic size and wrapping exclude each other: a click on either is one
// undo step, also when it releases the other, and the size box then shows
// the size the text is drawn at, as it does when the text is chosen.
TEST(TextPanel, WrappingAndAutomaticSizeAreOneStepAndTheBoxShowsTheSizeInUse)
{
    DecimalMarkGuard mark(QLatin1Char(','));
    DesignerEnvironment env;
    // TEXT2 sizes itself to its box: its short text is drawn large.
    TWNDMaquetador *d = openPanels(env, 0, [](QByteArray &text) {
        const qsizetype at = text.indexOf("id=\"TEXT2\"");
        ASSERT_GE(at, 0);
        const qsizetype autosize = text.indexOf("autosize=\"0\"", at);
        ASSERT_GE(autosize, 0);
        text.replace(autosize, 12, "autosize=\"-1\"");
    });
    TWNDTextProps *p = textPanel(d);
    const auto text2 = [d] { return shape<TDtpMemo>(d->doc.get(), "TEXT2"); };
    const auto boxShows = [p](float size) {
        const QString shown = p->CBFontSize()->currentText();
        if (size == std::floor(size))
            EXPECT_EQ(shown, QString::number(int(size)));
        else
            EXPECT_EQ(shown, formatTwoDecimals(size));
    };
    select(d, text2());
    const float nominal = text2()->FontSize();
    const float large = text2()->currentfontsize();
    ASSERT_TRUE(text2()->Fontautosize());
    ASSERT_GT(large, nominal + 10);
    boxShows(large);
    EXPECT_FALSE(p->CBFontSize()->isEnabled());
    const int before = undos(d);

    // Wrapping ends the automatic size: the text is drawn at its own size,
    // which the box shows.
    click(p->button("CBWordWrap"));
    EXPECT_TRUE(text2()->WordWrap());
    EXPECT_FALSE(text2()->Fontautosize());
    EXPECT_FLOAT_EQ(text2()->currentfontsize(), nominal);
    boxShows(nominal);
    EXPECT_TRUE(p->CBFontSize()->isEnabled());
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_EQ(text2()->page()->changing(), 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "wrapped");

    // One undo gives the automatic size back, drawn large again.
    click(d->button(QStringLiteral("BUndo")));
    ASSERT_TRUE(text2());
    EXPECT_TRUE(text2()->Fontautosize());
    EXPECT_FALSE(text2()->WordWrap());
    EXPECT_EQ(undos(d), before);
    ASSERT_EQ(p->Fmemo.get(), text2());
    boxShows(large);

    // The automatic size switched off and on again, wrapped in between:
    // one step a click, and the box follows.
    click(p->button("CBAutosize"));
    EXPECT_FALSE(text2()->Fontautosize());
    boxShows(nominal);
    EXPECT_EQ(undos(d), before + 1);
    click(p->button("CBWordWrap"));
    EXPECT_TRUE(text2()->WordWrap());
    EXPECT_EQ(undos(d), before + 2);
    click(p->button("CBAutosize"));
    EXPECT_TRUE(text2()->Fontautosize());
    EXPECT_FALSE(text2()->WordWrap());
    EXPECT_FLOAT_EQ(text2()->currentfontsize(), large);
    boxShows(large);
    EXPECT_FALSE(p->CBFontSize()->isEnabled());
    EXPECT_EQ(undos(d), before + 3);
    EXPECT_EQ(text2()->page()->changing(), 0);
    WindowTestEnvironment::screenshot(wndscreencontroller(), "sized");
}

// The spine text turns no way, stacks nowhere, sizes itself and takes no
// line breaks.
TEST(TextPanel, TheSpineTextsRestrictions)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    TDtpPage *cover = d->doc->GetPage(0);
    auto *spine = dynamic_cast<TDtpLlom *>(cover->llom());
    ASSERT_TRUE(spine);
    d->MoveToPage(cover);
    d->PageIndexChanged();
    cover->setCurrentShape(spine);
    QCoreApplication::processEvents();
    ASSERT_EQ(p->Fmemo, spine);
    for (const char *b : {"BRotateL", "BRotateR", "BRotateN", "BBringtoFront", "BSendToBack", "CBAutosize",
                          "CBWordWrap", "RBackColor", "BFiletMultiApply", "BFiletMultiApply2"}) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(p->button(b)->Enabled());
    }
    const QString before = spine->Text();
    click(p->MText());
    key(p->MText(), Qt::Key_End);
    key(p->MText(), Qt::Key_Return);
    EXPECT_EQ(spine->Text(), before);
    EXPECT_FALSE(p->MText()->toPlainText().contains('\n'));
    WindowTestEnvironment::screenshot(p->LTextProps(), "spine");
}

// The border of one text copied to the others of its page, and after the
// confirmation to every text of the document; the predefined look.
TEST(TextPanel, BorderCopiesAndThePredefinedLook)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *text1 = shape<TDtpMemo>(d->doc.get(), "TEXT1");
    select(d, text1);
    ASSERT_TRUE(text1->FindDtpEffect<TFiletEffect>());
    EXPECT_TRUE(p->TBFiletSize()->isEnabled());
    click(p->button("BFiletMultiApply"));
    for (const char *id : {"TEXT2", "TEXT3"})
        EXPECT_TRUE(shape<TDtpMemo>(d->doc.get(), id)->FindDtpEffect<TFiletEffect>()) << id;
    EXPECT_FALSE(shape<TDtpMemo>(d->doc.get(), "CAPTION")->FindDtpEffect<TFiletEffect>());
    int asked = 0;
    p->FOnRequestConfirm = [&asked](const QString &text, TNotifyEvent ok) {
        ++asked;
        EXPECT_EQ(text, "Esta acción no se puede deshacer. ¿Quieres continuar?");
        ok(nullptr);
    };
    click(p->button("BFiletMultiApply2"));
    EXPECT_EQ(asked, 1);
    for (const char *id : {"CAPTION", "COVERTITLE", "MINSIZE"})
        EXPECT_TRUE(shape<TDtpMemo>(d->doc.get(), id)->FindDtpEffect<TFiletEffect>()) << id;
    EXPECT_FALSE(d->doc->GetPage(0)->llom()->FindDtpEffect<TFiletEffect>());
    // Typed width 0 removes the border, one undo step.
    const int before = undos(d);
    typeInto(p->TBFiletSize(), "0");
    key(p->TBFiletSize(), Qt::Key_Return);
    leave(d);
    EXPECT_FALSE(text1->FindDtpEffect<TFiletEffect>());
    EXPECT_EQ(undos(d), before + 1);
    // The look new texts take.
    click(p->button("BBold"));
    click(p->button("Bpredef"));
    const Tprojfontdata &look = *TSession::instance()->currentproj->fontdata;
    EXPECT_TRUE(look.setted);
    EXPECT_EQ(look.fontname, text1->FontName());
    EXPECT_FLOAT_EQ(look.fontsize, text1->FontSize());
    EXPECT_EQ(look.bold, text1->Bold());
}

// A spell-check result for the bound text selects its first misspelt
// word and lists the suggestions; "Siguiente" goes to the next one and a
// suggestion clicked replaces the word.
TEST(TextPanel, ASpellCheckResultSelectsTheFirstMisspeltWord)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    caption->setText(QStringLiteral("Ola, mundo. Ola otra bez"));
    p->settext(caption);
    Tspellcheckerresource job;
    job.id = caption->id();
    for (const auto &[word, sugs] : {std::pair<QString, QStringList>{"Ola", {"Hola", "Ole"}}, {"bez", {"vez"}}}) {
        auto *w = new TSword;
        w->word = word;
        w->Lsugs = sugs;
        job.LWords.append(w);
    }
    // Another object's result is not for this panel.
    Tspellcheckerresource other;
    other.id = "OTHER";
    p->OnSpellCheckResult(&other);
    EXPECT_TRUE(p->PSugestions()->isHidden());
    p->OnSpellCheckResult(&job);
    ASSERT_FALSE(p->PSugestions()->isHidden());
    EXPECT_EQ(p->MText()->textCursor().selectedText(), "Ola");
    EXPECT_EQ(p->MText()->textCursor().selectionStart(), 0);
    ASSERT_EQ(p->LBSugestions()->count(), 2);
    EXPECT_EQ(p->LBSugestions()->item(0)->text(), "Hola");
    WindowTestEnvironment::screenshot(p->LTextProps(), "suggestions");
    p->Button2Click();
    EXPECT_EQ(p->MText()->textCursor().selectionStart(), 12);
    p->Button2Click();
    EXPECT_EQ(p->MText()->textCursor().selectedText(), "bez");
    p->LBSugestionsClick("vez");
    EXPECT_EQ(caption->Text(), "Ola, mundo. Ola otra vez");
    p->BCloseSuggestionsClick();
    EXPECT_TRUE(p->PSugestions()->isHidden());
}

// The memo's context menu is translated by its action names.
TEST(TextPanel, TheMemoMenuActionsAreNamed)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    select(d, shape<TDtpMemo>(d->doc.get(), "CAPTION"));
    ASSERT_TRUE(p->memoMenu());
    QStringList names;
    for (QAction *a : p->memoMenu()->actions())
        if (!a->objectName().isEmpty())
            names << a->objectName() + "=" + a->text();
    for (const char *n : {"cut", "paste", "copy", "delete", "selectall"})
        EXPECT_TRUE(names.filter(QString(n) + "=").size() == 1) << n << " in " << names.join(",").toStdString();
}

namespace {

struct FontSpec
{
    const char *id, *name;
    bool bold, italic, isDefault, deprecated, system;
};

std::vector<std::unique_ptr<TWebFont>> makeFonts(std::initializer_list<FontSpec> specs)
{
    std::vector<std::unique_ptr<TWebFont>> out;
    for (const FontSpec &s : specs) {
        auto f = std::make_unique<TWebFont>();
        f->id = s.id;
        f->name = s.name;
        f->bold = s.bold;
        f->italic = s.italic;
        f->default_ = s.isDefault;
        f->_deprecated = s.deprecated;
        f->system = s.system;
        out.push_back(std::move(f));
    }
    return out;
}

QList<TWebFont *> listOf(const std::vector<std::unique_ptr<TWebFont>> &v)
{
    QList<TWebFont *> l;
    for (const auto &f : v)
        l.append(f.get());
    return l;
}

QStringList items(QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

} // namespace

// The font list: the product's allowed fonts or the store's defaults, the
// variants of a family merged into one item, deprecated families left out.
TEST(TextPanel, TheFontListFollowsTheProduct)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    const auto fonts = makeFonts({
        {"a1", "Alfa", false, false, true, false, false},
        {"a2", "Alfa", true, false, true, false, false},
        {"a3", "Alfa", false, true, true, false, false},
        {"b1", "Beta", false, false, true, true, false},
        {"c1", "Gamma", false, false, false, false, false},
        {"d1", "Delta", false, false, true, false, false},
    });
    Tprodfonts &info = TSession::instance()->prod->fontinfo;
    const Tprodfonts saved = info;
    info.all = true;
    info.LFonts.clear();
    p->SetFonts(listOf(fonts));
    EXPECT_EQ(items(p->CBFontName()), QStringList({"Alfa", "Delta"}));
    ASSERT_TRUE(p->fontItem(0));
    EXPECT_TRUE(p->fontItem(0)->bold);
    EXPECT_TRUE(p->fontItem(0)->italic);
    info.all = false;
    info.LFonts = QStringList({"a1", "c1", "b1"});
    p->SetFonts(listOf(fonts));
    EXPECT_EQ(items(p->CBFontName()), QStringList({"Alfa", "Gamma"}));
    EXPECT_TRUE(p->fontItem(0)->bold);
    info = saved;
}

// The font box names the selected text's font as the customer reads it:
// a font of the box's list is chosen there; one the list does not hold (the
// store's fonts that are not offered, a font the store does not list) shows
// by its name, and choosing from the list still works afterwards.
TEST(TextPanel, TheFontBoxShowsTheSelectedTextsFont)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    const auto fonts = makeFonts({
        {"f1", "Liberation Sans", false, false, true, false, false},
        {"f2", "Arial", false, false, false, false, false},
        {"f3", "Alfa", false, false, true, false, false},
    });
    Tprodfonts &info = TSession::instance()->prod->fontinfo;
    const Tprodfonts saved = info;
    info.all = true;
    info.LFonts.clear();
    p->SetFonts(listOf(fonts));
    ASSERT_EQ(items(p->CBFontName()), QStringList({"Alfa", "Liberation Sans"}));
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    auto *other = shape<TDtpMemo>(d->doc.get(), "MINSIZE");
    ASSERT_TRUE(caption && other);
    QComboBox *box = p->CBFontName();
    // What the box shows: its item, or the name it stands in for.
    const auto shownName = [box] { return box->currentIndex() >= 0 ? box->currentText() : box->placeholderText(); };
    // Whether the box draws a text at all (dark pixels left of its arrow).
    const auto inked = [box] {
        const QImage shot = box->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 4; x < shot.width() - 24; ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    };
    const struct
    {
        const char *font;
        int index; // -1: not in the list
    } cases[] = {{"Liberation Sans", 1}, {"Arial", -1}, {"Zeta Grotesk", -1}, {"Alfa", 0}};
    for (const auto &c : cases) {
        caption->setFontName(QString::fromLatin1(c.font));
        select(d, other);
        select(d, caption);
        ASSERT_EQ(p->Fmemo, caption) << c.font;
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->currentIndex(), c.index) << c.font;
        EXPECT_EQ(shownName(), QString::fromLatin1(c.font));
        EXPECT_GT(inked(), 20) << c.font << ": the box shows a name";
        WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("font-") + QLatin1String(c.font));
    }
    // A font shown by its name is left by choosing one of the list.
    caption->setFontName(QStringLiteral("Arial"));
    select(d, other);
    select(d, caption);
    box->setCurrentIndex(box->findText(QStringLiteral("Liberation Sans")));
    QCoreApplication::processEvents();
    EXPECT_EQ(caption->FontName(), "Liberation Sans");
    EXPECT_EQ(shownName(), "Liberation Sans");
    info = saved;
}

// A family without the current style combination: the text takes one that
// exists and the toggles that would lead to a missing one are disabled.
TEST(TextPanel, StylesFollowTheVariantsAFamilyHas)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDTextProps *p = textPanel(d);
    const auto fonts = makeFonts({
        {"e1", "Negra", true, false, true, false, false},
        {"f1", "Recta", false, false, true, false, false},
        {"f2", "Recta", true, false, true, false, false},
        {"g1", "Completa", false, false, true, false, false},
        {"g2", "Completa", true, false, true, false, false},
        {"g3", "Completa", false, true, true, false, false},
        {"g4", "Completa", true, true, true, false, false},
        {"h1", "Sistema", false, false, true, false, true},
    });
    Tprodfonts &info = TSession::instance()->prod->fontinfo;
    const Tprodfonts saved = info;
    info.all = true;
    p->SetFonts(listOf(fonts));
    auto *caption = shape<TDtpMemo>(d->doc.get(), "CAPTION");
    select(d, caption);
    const auto choose = [&](const char *name) {
        p->CBFontName()->setCurrentIndex(p->CBFontName()->findText(name));
        QCoreApplication::processEvents();
    };
    // Only a bold cut: the text turns bold and bold cannot be released.
    choose("Negra");
    EXPECT_EQ(caption->FontName(), "Negra");
    EXPECT_TRUE(caption->Bold());
    EXPECT_TRUE(p->button("BBold")->IsPressed());
    EXPECT_FALSE(p->button("BBold")->Enabled());
    EXPECT_FALSE(p->button("BItalic")->Enabled());
    // Every cut: both toggles free; bold and italic together.
    choose("Completa");
    EXPECT_FALSE(caption->Bold());
    EXPECT_TRUE(p->button("BBold")->Enabled());
    EXPECT_TRUE(p->button("BItalic")->Enabled());
    click(p->button("BItalic"));
    click(p->button("BBold"));
    EXPECT_TRUE(caption->Bold());
    EXPECT_TRUE(caption->Italic());
    // No italic cut: italic is released and disabled.
    choose("Recta");
    EXPECT_FALSE(caption->Italic());
    EXPECT_FALSE(p->button("BItalic")->Enabled());
    EXPECT_TRUE(p->button("BBold")->Enabled());
    // A system font has every variant.
    EXPECT_TRUE(p->HasFontVariant("Sistema", true, true));
    EXPECT_FALSE(p->HasFontVariant("Recta", true, true));
    info = saved;
}
