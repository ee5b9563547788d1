/*
 * Drives the panel that edits one text of a page. Binding a text with settext fills the controls
 * from it; from then on each control's handler writes to the bound text, Fmemo, through guarded,
 * which hands the page and the undo bracket to the common panel runner. Runs of typing or colour
 * picks go through burst, while number boxes and the size box keep one bracket open from focus in
 * to focus out. Flags such as m_memoHandlers, m_fontHandler and m_sizeHandler are lowered while
 * code fills a control, so that loading is not taken for an edit. Spell check results select a
 * word and offer replacements.
 */
#include "uwndtextprops.h"

#include "ui_uwndtextprops.h"

#include "numberbox.h"
#include "panelsupport.h"
#include "rounding.h"
#include "uspellcheckresource.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtpeffect.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "uprojdata.h"
#include "upospanel.h"
#include "usession.h"
#include "ustrutils.h"
#include "uwebfont.h"
#include "uwebproduct.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The 29 characters beyond ASCII that the print's fonts hold.
constexpr char16_t kExtraChars[] = {0x00A1, 0x00AA, 0x00B7, 0x00BA, 0x00BF, 0x00C0, 0x00C1, 0x00C7, 0x00C8, 0x00C9,
                                    0x00CD, 0x00CF, 0x00D1, 0x00D2, 0x00D3, 0x00DA, 0x00DC, 0x00E0, 0x00E1, 0x00E7,
                                    0x00E8, 0x00E9, 0x00ED, 0x00EF, 0x00F1, 0x00F2, 0x00F3, 0x00FA, 0x00FC};

// The size written whole when it is whole, else with two decimals.
QString sizeText(float v, bool whole)
{
    // With whole true, 12 gives "12"; otherwise the number keeps two decimals. The caller decides
    // what counts as whole, so a rounded value can be shown when whole is passed for a size that
    // is only nearly so.
    return whole ? QString::number(roundHalfEven(v)) : formatTwoDecimals(v);
}

// An offset of the text with CR LF line breaks as a position of the memo
// control, whose line breaks are one character.
int controlPosition(const QString &crlfText, int p)
{
    // Takes one off for each complete CR LF before p. In "ab\r\ncd" the c is at offset 4, with one
    // pair before it, so its position in the control is 3.
    return p - int(crlfText.left(p).count(QStringLiteral("\r\n")));
}

// The reverse of controlPosition: adds one for each line break before p. In "ab\ncd" the c is at
// 3, and at 4 in the text with CR LF breaks.
int crlfPosition(const QString &plainText, int p)
{
    return p + int(plainText.left(p).count(QLatin1Char('\n')));
}

} // namespace

// The widgets must exist before FormCreate runs, as it fills and connects them through ui.
TWNDTextProps::TWNDTextProps(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDTextProps>())
{
    ui->setupUi(this);
    FormCreate();
}

// FormDestroy runs here, in the destructor's body, while ui and the other members are still alive.
TWNDTextProps::~TWNDTextProps()
{
    FormDestroy();
}

// Order matters here: the memo's menu is built before connectControls, which looks its actions up
// by name, and the panel registers itself as ready only once everything is in place.
void TWNDTextProps::FormCreate()
{
    lay = ui->LTextProps;
    m_root = ui->LTextProps;
    // Kept in ascending order: fillSizeList puts a smaller minimum in front, and CBFontSizeChange
    // reads the first and last entries of the box as the limits of a size.
    Lpredefsizes = {QStringLiteral("6"),   QStringLiteral("8"),   QStringLiteral("10"),  QStringLiteral("12"),
                    QStringLiteral("14"),  QStringLiteral("16"),  QStringLiteral("18"),  QStringLiteral("22"),
                    QStringLiteral("25"),  QStringLiteral("28"),  QStringLiteral("32"),  QStringLiteral("36"),
                    QStringLiteral("38"),  QStringLiteral("40"),  QStringLiteral("42"),  QStringLiteral("46"),
                    QStringLiteral("48"),  QStringLiteral("50"),  QStringLiteral("60"),  QStringLiteral("70"),
                    QStringLiteral("80"),  QStringLiteral("90"),  QStringLiteral("100"), QStringLiteral("120"),
                    QStringLiteral("140"), QStringLiteral("160"), QStringLiteral("180"), QStringLiteral("200"),
                    QStringLiteral("220"), QStringLiteral("240"), QStringLiteral("250")};
    ui->CBFontSize->addItems(Lpredefsizes);
    // A typed size is taken as typed, never completed from the list.
    ui->CBFontSize->setCompleter(nullptr);
    // No size is chosen until a text is bound.
    ui->CBFontSize->setCurrentIndex(-1);
    // The memo's normal selection colour, put back after a misspelt word was marked in red.
    Forigselectionfill = ui->MText->palette().color(QPalette::Highlight);
    FCurrentSpellcheck = std::make_unique<Tspellcheckerresource>();
    // Created without a parent, so FormDestroy deletes it. Its content, not the panel itself, is
    // placed in the expander's layout below.
    frmpos = new TWNDPosPanel;
    auto *expLayout = new QVBoxLayout(ui->ExpPos);
    expLayout->setContentsMargins(0, 0, 0, 0);
    expLayout->addWidget(frmpos->LColor());
    // Both timers repeat by nature; their handlers stop them at the first timeout, so each start
    // gives one shot.
    TUpdateText = new QTimer(this);
    TUpdateText->setInterval(1000);
    TSpellCheck = new QTimer(this);
    TSpellCheck->setInterval(2000);
    connect(TUpdateText, &QTimer::timeout, this, &TWNDTextProps::TUpdateTextTimer);
    connect(TSpellCheck, &QTimer::timeout, this, &TWNDTextProps::TSpellCheckTimer);
    // The border line is 0 to 10 thick in whole steps; 0 stands for no border line.
    ui->TBFiletSize->SetRange(0, 10);
    ui->TBFiletSize->SetDecimalDigits(0);
    ui->TBFiletSize->SetValue(1);
    ui->PSugestions->hide();
    // Nothing can be typed while no text is bound; settext lifts this.
    ui->MText->setReadOnly(true);
    // The memo's own menu: its actions carry the names its translation
    // looks for.
    m_memoMenu = new QMenu(ui->MText);
    // The first of each pair is the object name, which connectControls and TranslateMemoMenu
    // search for; the second is the caption until the menu is translated. Renaming an action here
    // means renaming it in both places.
    const std::pair<const char *, const char *> actions[] = {
        {"cut", "Cut"}, {"paste", "Paste"}, {"copy", "Copy"}, {"delete", "Delete"}, {"selectall", "Select all"}};
    for (const auto &[name, text] : actions) {
        QAction *a = m_memoMenu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
    }
    connectControls();
    bindHints();
    // A font the box shows by its name reads as the listed ones do.
    QPalette fontBoxColours = ui->CBFontName->palette();
    fontBoxColours.setColor(QPalette::PlaceholderText, fontBoxColours.color(QPalette::ButtonText));
    ui->CBFontName->setPalette(fontBoxColours);
    if (!TSession::InstanceIsNull()) {
        TSession *s = TSession::instance();
        // Font names and sizes are data, so the session's translation must leave these two boxes
        // as they are.
        s->AddTranslateFMXObjectExclusion(ui->CBFontName);
        s->AddTranslateFMXObjectExclusion(ui->CBFontSize);
        // The guarded pointer turns a result that arrives after the panel is gone into nothing,
        // instead of a call on a freed object.
        s->SetOnSpellCheck([p = QPointer(this)](TObject *sender) {
            if (p)
                p->OnSpellCheckResult(sender);
        });
    }
    RegisterReadyForm(this);
}

// The timers stop first so that no timeout reaches a panel half taken apart. m_root is checked
// because the root may sit in another window, which may already have deleted it.
void TWNDTextProps::FormDestroy()
{
    TUpdateText->stop();
    TSpellCheck->stop();
    // The font box may still hold indices into this list; fontItem checks them against its size
    // and then returns null.
    m_fontItems.clear();
    delete frmpos;
    frmpos = nullptr;
    // A root docked elsewhere goes with the panel, unless its window took
    // it along already.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

// Wires each control to its handler once. Handlers that must keep quiet while code fills their
// control test a flag first.
void TWNDTextProps::connectControls()
{
    ui->MText->installEventFilter(this);
    // Reacts to every change of the memo's text, typed, pasted or inserted by code, unless
    // m_memoHandlers is down.
    connect(ui->MText, &QPlainTextEdit::textChanged, this, [this] {
        if (m_memoHandlers)
            MTextChangeTracking();
    });
    connect(ui->MText, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_memoMenu->popup(ui->MText->mapToGlobal(at)); });
    connect(m_memoMenu->findChild<QAction *>(QStringLiteral("cut")), &QAction::triggered, ui->MText,
            &QPlainTextEdit::cut);
    connect(m_memoMenu->findChild<QAction *>(QStringLiteral("copy")), &QAction::triggered, ui->MText,
            &QPlainTextEdit::copy);
    connect(m_memoMenu->findChild<QAction *>(QStringLiteral("paste")), &QAction::triggered, ui->MText,
            &QPlainTextEdit::paste);
    connect(m_memoMenu->findChild<QAction *>(QStringLiteral("delete")), &QAction::triggered, ui->MText,
            [this] { ui->MText->textCursor().removeSelectedText(); });
    connect(m_memoMenu->findChild<QAction *>(QStringLiteral("selectall")), &QAction::triggered, ui->MText,
            &QPlainTextEdit::selectAll);

    // This signal also comes when code changes the index, hence the flag. The true passed on marks
    // a choice of the user, which resets the styles of the text.
    connect(ui->CBFontName, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_fontHandler)
            CBFontNameChange(true);
    });
    // eventFilter compares against these two pointers rather than asking ui, because events still
    // arrive while the box is being destroyed.
    m_fontSizeBox = ui->CBFontSize;
    m_fontSizeField = ui->CBFontSize->lineEdit();
    ui->CBFontSize->installEventFilter(this);
    ui->CBFontSize->lineEdit()->installEventFilter(this);
    // activated comes for a choice made in the list by the user, not for an index set by code;
    // typed sizes are applied by Enter or on leaving the box.
    connect(ui->CBFontSize, &QComboBox::activated, this, [this](int) {
        if (m_sizeHandler)
            CBFontSizeChange();
    });

    // Adapts a plain method of the panel to the OnClick of a button, dropping the sender.
    const auto on = [this](TBitmapSpeedButton *b, void (TWNDTextProps::*handler)()) {
        b->OnClick = [this, handler](TObject *) { (this->*handler)(); };
    };
    on(ui->BBold, &TWNDTextProps::BBoldClick);
    on(ui->BItalic, &TWNDTextProps::BItalicClick);
    on(ui->BUnderline, &TWNDTextProps::BUnderlineClick);
    on(ui->CBAutosize, &TWNDTextProps::CBAutosizeClick);
    on(ui->CBWordWrap, &TWNDTextProps::CBWordWrapClick);
    on(ui->BBringtoFront, &TWNDTextProps::BBringtoFrontClick);
    on(ui->BSendToBack, &TWNDTextProps::BSendToBackClick);
    on(ui->BShadow, &TWNDTextProps::BShadowClick);
    on(ui->Rcolor, &TWNDTextProps::RcolorClick);
    on(ui->RBackColor, &TWNDTextProps::RBackColorClick);
    on(ui->BFilet, &TWNDTextProps::BFiletClick);
    on(ui->RBackColorClear, &TWNDTextProps::RBackColorClearClick);
    on(ui->BFiletActive, &TWNDTextProps::BFiletActiveClick);
    on(ui->BFiletDeactive, &TWNDTextProps::BFiletDeactiveClick);
    on(ui->BAddfilet, &TWNDTextProps::BAddfiletClick);
    on(ui->BDecFilet, &TWNDTextProps::BDecFiletClick);
    on(ui->BFiletMultiApply, &TWNDTextProps::BFiletMultiApplyClick);
    on(ui->BFiletMultiApply2, &TWNDTextProps::BFiletMultiApply2Click);
    on(ui->Bpredef, &TWNDTextProps::BpredefClick);
    on(ui->Button2, &TWNDTextProps::Button2Click);
    on(ui->BCloseSuggestions, &TWNDTextProps::BCloseSuggestionsClick);
    ui->BShowPospanel->OnClick = [this](TObject *) {
        if (FOnNeedShowPosition)
            FOnNeedShowPosition(this);
    };
    // The numbers are the alignment codes of the text: 0 centre, 1 left or top, 2 right or bottom,
    // 3 justified. settext reads them back with the same meaning, so both places must change
    // together.
    const std::pair<TBitmapSpeedButton *, int> horz[] = {
        {ui->BAlignLeft, 1}, {ui->BAlignHCenter, 0}, {ui->BAlignRight, 2}, {ui->BAlignJustified, 3}};
    for (const auto &[b, a] : horz)
        b->OnClick = [this, b = b, a = a](TObject *) { HorzAlignClick(b, a); };
    const std::pair<TBitmapSpeedButton *, int> vert[] = {{ui->BAligntop, 1}, {ui->BAlignVCenter, 0}, {ui->BAlignBottom, 2}};
    for (const auto &[b, a] : vert)
        b->OnClick = [this, b = b, a = a](TObject *) { VertAlignClick(b, a); };
    // Turning left is stored as 270 degrees and right as 90.
    const std::pair<TBitmapSpeedButton *, int> turns[] = {{ui->BRotateL, 270}, {ui->BRotateR, 90}, {ui->BRotateN, 0}};
    for (const auto &[b, r] : turns)
        b->OnClick = [this, b = b, r = r](TObject *) { RotateClick(b, r); };
    connect(ui->LBSugestions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { LBSugestionsClick(item->text()); });

    // The border size box uses the same enter, exit and key handlers that the colour window gets
    // for its own boxes; ApplyBoxValue tells them apart.
    NumberBox *box = ui->TBFiletSize;
    box->OnEnter = [this](TObject *b) { EnterTextBox(static_cast<NumberBox *>(b)); };
    box->OnExit = [this](TObject *b) { ExitTextBox(static_cast<NumberBox *>(b)); };
    box->OnKeyUp = [this](TObject *b, quint16 &Key, QChar &, Qt::KeyboardModifiers) {
        KeyUpTextBox(Key, static_cast<NumberBox *>(b));
    };
}

void TWNDTextProps::bindHints()
{
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->Bpredef, "Predeterminar el aspecto para los nuevos textos"},
        {ui->BBold, "Negrita"},
        {ui->BItalic, "Cursiva"},
        {ui->BUnderline, "Subrayado"},
        {ui->BAlignLeft, "Alineación a la izquierda"},
        {ui->BAlignHCenter, "Alineación centro"},
        {ui->BAlignRight, "Alineación a la derecha"},
        {ui->BAlignJustified, "Texto justificado"},
        {ui->BAligntop, "Superior"},
        {ui->BAlignVCenter, "Centro"},
        {ui->BAlignBottom, "Inferior"},
        {ui->CBAutosize, "Tamaño automático"},
        {ui->CBWordWrap, "Salto de linea automático"},
        {ui->BBringtoFront, "Mueve el texto seleccionado al frente de la página"},
        {ui->BSendToBack, "Mueve el texto al fondo de la página"},
        {ui->BRotateL, "Texto rotado a la izquierda"},
        {ui->BRotateR, "Texto rotado a la derecha"},
        {ui->BRotateN, "Texto sin rotar"},
        {ui->Rcolor, "Color"},
        {ui->BShadow, "Sombra"},
        {ui->RBackColor, "Color del relleno"},
        {ui->RBackColorClear, "Quitar el relleno"},
        {ui->BFiletActive, "Activar el filete"},
        {ui->BFiletDeactive, "Eliminar el filete"},
        {ui->BFilet, "Modificar el color del filete"},
        {ui->BDecFilet, "Reducir el grosor del perfil"},
        {ui->BAddfilet, "Aumentar el grosor del perfil"},
    };
    // The texts hold accented letters, so they are read as UTF-8.
    for (const auto &[b, text] : hints)
        bindHint(b, QString::fromUtf8(text));
}

// ------------------------------------------------------------------ controls

QFrame *TWNDTextProps::LTextProps() const
{
    return ui->LTextProps;
}

// Searches the panel's root first because it may be docked in another window and then is no longer
// below this object. findChild does not return the object it starts from, hence the separate test
// of the root's own name.
QWidget *TWNDTextProps::control(const QString &name) const
{
    if (ui->LTextProps->objectName() == name)
        return ui->LTextProps;
    if (auto *w = ui->LTextProps->findChild<QWidget *>(name))
        return w;
    return findChild<QWidget *>(name);
}

// Null when there is no such control or when it is not a speed button.
TBitmapSpeedButton *TWNDTextProps::button(const QString &name) const
{
    return qobject_cast<TBitmapSpeedButton *>(control(name));
}

QPlainTextEdit *TWNDTextProps::MText() const
{
    return ui->MText;
}
QComboBox *TWNDTextProps::CBFontName() const
{
    return ui->CBFontName;
}
QComboBox *TWNDTextProps::CBFontSize() const
{
    return ui->CBFontSize;
}
NumberBox *TWNDTextProps::TBFiletSize() const
{
    return ui->TBFiletSize;
}
QListWidget *TWNDTextProps::LBSugestions() const
{
    return ui->LBSugestions;
}
QFrame *TWNDTextProps::PSugestions() const
{
    return ui->PSugestions;
}
QMenu *TWNDTextProps::memoMenu() const
{
    return m_memoMenu;
}

// The item's data, not its row, is the index into m_fontItems. Null for no selection (-1), a row
// out of range or an index the list no longer holds.
const TWebFont *TWNDTextProps::fontItem(int i) const
{
    if (i < 0 || i >= ui->CBFontName->count())
        return nullptr;
    const int k = ui->CBFontName->itemData(i).toInt();
    return k >= 0 && k < int(m_fontItems.size()) ? m_fontItems[size_t(k)].get() : nullptr;
}

// The text as the bound object stores it: the control breaks lines with one character, the object
// with CR LF. Offsets in this text need controlPosition before they are used on the control.
QString TWNDTextProps::memoText() const
{
    QString t = ui->MText->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

// Also false while no text is bound, as the cast of a null pointer gives null.
bool TWNDTextProps::isSpine() const
{
    return dynamic_cast<TDtpLlom *>(Fmemo.get()) != nullptr;
}

// ------------------------------------------------------------------ fonts

void TWNDTextProps::SetFonts(const QList<TWebFont *> &L)
{
    // 1.
    panelLog(QStringLiteral("wndtextprops.setfonts"), false);
    // 2.
    Tprodfonts info;
    // Without a session or a product, info keeps its default values and the filter below works
    // with those.
    if (!TSession::InstanceIsNull() && TSession::instance()->prod)
        info = TSession::instance()->prod->fontinfo;
    // The product lists fonts by id, while the box shows names; the ids are turned into names
    // here, so one permitted variant lets in every variant of that name.
    QStringList allowed;
    for (const QString &id : info.LFonts)
        for (const TWebFont *f : L)
            if (f->id == id)
                allowed << f->name;
    // 3.
    LFonts = L;
    // The stable sort keeps variants of one name next to each other and in the order received. The
    // first one not skipped makes the entry and the later ones merge into it.
    std::stable_sort(LFonts.begin(), LFonts.end(),
                     [](const TWebFont *a, const TWebFont *b) { return QString::localeAwareCompare(a->name, b->name) < 0; });
    // Clearing and refilling the box changes its index, which must not set a font on the bound
    // text.
    m_fontHandler = false;
    ui->CBFontName->clear();
    m_fontItems.clear();
    // 4.
    for (const TWebFont *f : std::as_const(LFonts)) {
        // With info.all off, names the product does not permit are skipped; with it on, fonts not
        // marked as default are skipped.
        if (!info.all ? !allowed.contains(f->name) : !f->default_)
            continue;
        const int at = ui->CBFontName->findText(f->name, Qt::MatchExactly);
        // One entry per name, offering the styles of its variants together: a regular variant
        // followed by a bold one leaves a single entry with bold true.
        if (at >= 0) {
            TWebFont *merged = m_fontItems[size_t(ui->CBFontName->itemData(at).toInt())].get();
            merged->bold = merged->bold || f->bold;
            merged->italic = merged->italic || f->italic;
            continue;
        }
        // Tested after the merge, so a deprecated variant can still add its styles to an entry
        // already there but never makes an entry itself.
        if (f->_deprecated)
            continue;
        // A copy, because merging changes bold and italic and the fonts in LFonts must keep their
        // own values for HasFontVariant.
        auto copy = std::make_unique<TWebFont>();
        copy->assign(*f);
        // The index is the size before the push, that is, the place the copy takes on the next
        // line. The two lists must grow together.
        ui->CBFontName->addItem(f->name, int(m_fontItems.size()));
        m_fontItems.push_back(std::move(copy));
    }
    ui->CBFontName->setCurrentIndex(-1);
    ui->CBFontName->setPlaceholderText(QString());
    m_fontHandler = true;
}

// Whether the name can be drawn in exactly this style. A system font counts for any style; other
// fonts need a variant with the same bold and italic.
bool TWNDTextProps::HasFontVariant(const QString &name, bool bold, bool italic) const
{
    for (const TWebFont *f : LFonts)
        if (f->name == name && (f->system || (f->bold == bold && f->italic == italic)))
            return true;
    return false;
}

// Brings the style buttons and the text in line with the font in the box. With user true a font
// was picked and the text takes it; with false a text was just bound and its font name is left
// alone, though step 3 may still change its style.
void TWNDTextProps::CBFontNameChange(bool user)
{
    const TWebFont *rec = fontItem(ui->CBFontName->currentIndex());
    if (!rec)
        return;
    guarded(QStringLiteral("textprops.font"), [&] {
        // 1.
        if (user && Fmemo) {
            // A new font starts regular, since the style of the old one may not exist in it. Step
            // 3 then adds back what the new font cannot do without.
            Fmemo->setFontName(rec->name);
            Fmemo->setBold(false);
            Fmemo->setItalic(false);
            for (TBitmapSpeedButton *b : {ui->BBold, ui->BItalic}) {
                b->SetEnabled(true);
                b->SetIsPressed(false);
            }
        }
        // 2.
        const std::tuple<TBitmapSpeedButton *, bool, void (TWNDTextProps::*)()> styles[] = {
            {ui->BBold, rec->bold, &TWNDTextProps::BBoldClick},
            {ui->BItalic, rec->italic, &TWNDTextProps::BItalicClick},
            {ui->BUnderline, rec->underline, &TWNDTextProps::BUnderlineClick}};
        // A style the font does not offer is released through its own click handler, so that the
        // text loses it too and not just the button.
        for (const auto &[b, offered, click] : styles) {
            if (offered) {
                b->SetEnabled(true);
                continue;
            }
            if (b->IsPressed()) {
                b->SetIsPressed(false);
                (this->*click)();
            }
            b->SetEnabled(false);
        }
        if (!Fmemo)
            return;
        // 3.
        const QString name = Fmemo->FontName();
        // Each of the four corrections below runs only while the text's style still has no
        // variant. For a font held only as bold italic and a regular text, the first sets bold,
        // which is not enough, the third sets italic, and then the variant is found. The button of
        // a forced style is disabled.
        const auto current = [&] { return HasFontVariant(name, Fmemo->Bold(), Fmemo->Italic()); };
        if (!current() && rec->bold && !Fmemo->Bold()) {
            ui->BBold->SetIsPressed(true);
            Fmemo->setBold(true);
            ui->BBold->SetEnabled(false);
        }
        if (!current() && !rec->italic && Fmemo->Italic()) {
            ui->BItalic->SetIsPressed(false);
            Fmemo->setItalic(false);
            ui->BItalic->SetEnabled(false);
        }
        if (!current() && rec->italic && !Fmemo->Italic()) {
            ui->BItalic->SetIsPressed(true);
            Fmemo->setItalic(true);
            ui->BItalic->SetEnabled(false);
        }
        if (!current() && !rec->bold && Fmemo->Bold()) {
            ui->BBold->SetIsPressed(false);
            Fmemo->setBold(false);
            ui->BBold->SetEnabled(false);
        }
        // 4.
        const auto missing = [&](bool b, bool i) { return !HasFontVariant(name, b, i); };
        const bool bold = Fmemo->Bold(), italic = Fmemo->Italic();
        // This step only switches buttons off. What step 2 enabled stays enabled unless a
        // neighbouring style turns out to be missing; a regular text reaches none of the branches.
        const auto disable = [&](bool b, bool i) {
            if (b)
                ui->BBold->SetEnabled(false);
            if (i)
                ui->BItalic->SetEnabled(false);
        };
        if (bold && italic) {
            if (missing(false, false))
                disable(true, true);
            else if (missing(false, true))
                disable(true, false);
            else if (missing(true, false))
                disable(false, true);
        } else if (bold) {
            if (missing(false, true))
                disable(true, false);
            else if (missing(false, false) || missing(true, true))
                disable(true, true);
        } else if (italic) {
            if (missing(true, false))
                disable(false, true);
            else if (missing(false, false) || missing(true, true))
                disable(true, true);
        }
    });
}

void TWNDTextProps::BBoldClick()
{
    if (!Fmemo)
        return;
    guarded(QStringLiteral("textprops.bold"), [&] {
        // Both buttons pressed need a variant that is bold and italic at once. Without one the
        // style clicked last wins: italic is released, on the button and on the text, before bold
        // is set.
        if (ui->BBold->IsPressed() && ui->BItalic->IsPressed()) {
            bool both = false;
            for (const TWebFont *f : LFonts)
                both = both || (f->name == Fmemo->FontName() && f->bold && f->italic);
            if (!both) {
                ui->BItalic->SetIsPressed(false);
                Fmemo->setItalic(false);
            }
        }
        Fmemo->setBold(ui->BBold->IsPressed());
    });
}

void TWNDTextProps::BItalicClick()
{
    if (!Fmemo)
        return;
    guarded(QStringLiteral("textprops.italic"), [&] {
        // The same rule seen from the other side: here italic was clicked last, so bold gives way.
        if (ui->BBold->IsPressed() && ui->BItalic->IsPressed()) {
            bool both = false;
            for (const TWebFont *f : LFonts)
                both = both || (f->name == Fmemo->FontName() && f->bold && f->italic);
            if (!both) {
                ui->BBold->SetIsPressed(false);
                Fmemo->setBold(false);
            }
        }
        Fmemo->setItalic(ui->BItalic->IsPressed());
    });
}

void TWNDTextProps::BUnderlineClick()
{
    if (Fmemo)
        guarded(QStringLiteral("textprops.underline"), [&] { Fmemo->setUnderline(ui->BUnderline->IsPressed()); });
}

// ------------------------------------------------------------------ font size

void TWNDTextProps::fillSizeList()
{
    // Needs a bound text, as it reads the minimum size from its data. The flag keeps the refill
    // from counting as a size choice.
    m_sizeHandler = false;
    QStringList L;
    const float min = Fmemo->getxmlData()->ffontminsize;
    if (min > 0) {
        // Drops the sizes below the minimum and puts the minimum in front if it is not there. A
        // minimum of 15 gives 15, 16, 18 and so on; 12 just starts the list at 12; 300 leaves 300
        // alone. The list is never empty, which CBFontSizeChange relies on for its limits.
        for (const QString &s : Lpredefsizes)
            if (s.toFloat() >= min)
                L << s;
        const QString rounded = QString::number(roundHalfEven(min));
        if (L.isEmpty())
            L << rounded;
        else if (L.first() != rounded)
            L.prepend(rounded);
    } else {
        L = Lpredefsizes;
    }
    // The text of the box is saved and written back, because clearing and refilling the list would
    // replace it.
    const QString text = ui->CBFontSize->currentText();
    ui->CBFontSize->clear();
    ui->CBFontSize->addItems(L);
    ui->CBFontSize->setCurrentIndex(-1);
    ui->CBFontSize->setEditText(text);
    m_sizeHandler = true;
}

// Writes the box without applying the size to the text, and leaves the cursor at the end.
void TWNDTextProps::writeSizeBox(const QString &text)
{
    m_sizeHandler = false;
    ui->CBFontSize->setEditText(text);
    ui->CBFontSize->lineEdit()->setCursorPosition(int(text.size()));
    m_sizeHandler = true;
}

void TWNDTextProps::showSizeInUse()
{
    if (!Fmemo)
        return;
    // With automatic size the box shows the size the text really got, written whole when it equals
    // the rounded nominal size; otherwise it shows the nominal size, whole when it has no
    // fraction. A nominal 12 is shown as 12, while 12.5 keeps two decimals.
    const TDtpMemo *s = Fmemo;
    if (s->Fontautosize())
        writeSizeBox(sizeText(s->currentfontsize(), s->currentfontsize() == roundHalfEven(s->FontSize())));
    else
        writeSizeBox(sizeText(s->FontSize(), s->FontSize() == std::floor(s->FontSize())));
}

// Applies the size in the box, held within the first and last entries of its list. With a list
// from 6 to 250, a typed 3 becomes 6 and 300 becomes 250, and the box is rewritten to match.
void TWNDTextProps::CBFontSizeChange()
{
    if (!Fmemo || ui->CBFontSize->count() == 0)
        return;
    guarded(QStringLiteral("textprops.size"), [&] {
        // Text that is not a number falls back to the size the text has, so nothing changes.
        float value = StrToFloatDefault(ui->CBFontSize->currentText(), Fmemo->FontSize());
        const float lowest = ui->CBFontSize->itemText(0).toFloat();
        const float highest = ui->CBFontSize->itemText(ui->CBFontSize->count() - 1).toFloat();
        // A value that is not finite fails ordinary comparisons or would become the highest size,
        // so it is sent to the lowest one first.
        if (!std::isfinite(value) || value < lowest) {
            value = lowest;
            m_sizeHandler = false;
            ui->CBFontSize->setCurrentIndex(0);
            m_sizeHandler = true;
            writeSizeBox(formatTwoDecimals(value));
        } else if (value > highest) {
            value = highest;
            m_sizeHandler = false;
            ui->CBFontSize->setCurrentIndex(ui->CBFontSize->count() - 1);
            m_sizeHandler = true;
            writeSizeBox(formatTwoDecimals(value));
        }
        // The box picks the entry of its list that equals the size typed
        // when the focus leaves it, after its edit has ended: the size the
        // text has already is no new step.
        if (value != Fmemo->FontSize())
            Fmemo->setFontSize(value);
    });
}

// Returns true to swallow the key. Of the printable characters, digits pass, and comma and point
// pass while the box does not hold that same character yet; the rest is refused. Keys with Ctrl or
// Alt skip this first test and are judged by the switch.
bool TWNDTextProps::CBFontSizeKeyDown(QKeyEvent *e)
{
    const QString t = e->text();
    if (!t.isEmpty() && t.at(0) >= QLatin1Char(' ') && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = t.at(0);
        if (c.isDigit())
            return false;
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            return ui->CBFontSize->currentText().contains(c);
        return true;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    // Tab leaves the box, which applies the size typed as one step.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter applies the size typed.
        CBFontSizeChange();
        return true;
    default:
        // The shortcuts of the edit field keep working.
        return !(e->modifiers() & Qt::ControlModifier);
    }
}

// Works on key release, when the box has already handled the press itself.
void TWNDTextProps::CBFontSizeKeyUp(int key)
{
    if (!Fmemo)
        return;
    if (key == Qt::Key_Escape) {
        // Escape shows the size in use again, but not one below the minimum: a text of 8 with a
        // minimum of 10 shows 10.
        const float v = Fmemo->Fontautosize() ? Fmemo->currentfontsize()
                                              : std::max(Fmemo->FontSize(), Fmemo->getxmlData()->ffontminsize);
        writeSizeBox(formatTwoDecimals(v));
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Stepping through the sizes with the arrows may leave the field selected; the cursor goes
        // to the end so that the next digit adds to the size instead of replacing it.
        QLineEdit *edit = ui->CBFontSize->lineEdit();
        edit->deselect();
        edit->setCursorPosition(int(edit->text().size()));
    }
}

// Opens the undo bracket for the whole visit to the box. m_sizeEditing keeps a second focus in,
// such as the one after the list closes, from opening another bracket over the first.
void TWNDTextProps::CBFontSizeEnter()
{
    if (!Fmemo || m_sizeEditing)
        return;
    m_sizeEditing = true;
    openBoxBracket(Fmemo->page(), currentundo);
    initialvalue = StrToFloatDefault(ui->CBFontSize->currentText(), Fmemo->FontSize());
}

// Closes the bracket in one of two ways: a changed size is applied and confirmed as one step, an
// unchanged one cancels the bracket. The size must be applied before confirming, or it would fall
// outside the step.
void TWNDTextProps::CBFontSizeExit()
{
    if (!Fmemo || !m_sizeEditing)
        return;
    m_sizeEditing = false;
    const float value = StrToFloatDefault(ui->CBFontSize->currentText(), Fmemo->FontSize());
    if (value != initialvalue) {
        CBFontSizeChange();
        confirmBoxBracket(currentundo);
    } else {
        cancelBoxBracket(currentundo);
    }
}

// ------------------------------------------------------------------ automatic size, wrapping, alignment, rotation

void TWNDTextProps::sizingClick(const QString &tag, const std::function<void()> &change)
{
    // Shared by the automatic size and word wrap buttons. Each may change two properties of the
    // text, and the scope joins them into one step of the page.
    if (!Fmemo)
        return;
    guarded(tag, [&] {
        // Optional because a text without a page has no history to write to; the change itself is
        // made either way.
        std::optional<TPageChangeScope> step;
        if (TDtpPage *page = Fmemo->page())
            step.emplace(page, TPageChangeScope::Unconfirmed::keep);
        change();
        if (step)
            step->confirm();
        // Both changes can alter the size in use, so the box is rewritten after them.
        showSizeInUse();
    });
}

// Automatic size and word wrap exclude each other: turning one on turns the other off. The size
// box is locked while the size is automatic.
void TWNDTextProps::CBAutosizeClick()
{
    sizingClick(QStringLiteral("textprops.autosize"), [this] {
        const bool on = ui->CBAutosize->IsPressed();
        Fmemo->setFontautosize(on);
        ui->CBFontSize->setEnabled(!on);
        if (on) {
            ui->CBWordWrap->SetIsPressed(false);
            if (Fmemo->WordWrap())
                Fmemo->setWordWrap(false);
        }
    });
}

// Turning the wrap on releases automatic size and unlocks the size box. Turning it off does not
// bring automatic size back.
void TWNDTextProps::CBWordWrapClick()
{
    sizingClick(QStringLiteral("textprops.wordwrap"), [this] {
        const bool on = ui->CBWordWrap->IsPressed();
        Fmemo->setWordWrap(on);
        if (on && ui->CBAutosize->IsPressed()) {
            ui->CBAutosize->SetIsPressed(false);
            Fmemo->setFontautosize(false);
            ui->CBFontSize->setEnabled(true);
        }
    });
}

// Makes a group of buttons behave like radio buttons; a button that is not in the group releases
// them all.
void TWNDTextProps::pressOnly(const QList<TBitmapSpeedButton *> &group, TBitmapSpeedButton *b)
{
    for (TBitmapSpeedButton *g : group)
        g->SetIsPressed(g == b);
}

void TWNDTextProps::HorzAlignClick(TBitmapSpeedButton *b, int align)
{
    pressOnly({ui->BAlignLeft, ui->BAlignHCenter, ui->BAlignRight, ui->BAlignJustified}, b);
    if (Fmemo)
        guarded(QStringLiteral("textprops.align"), [&] { Fmemo->SetHorzAlign(align); });
}

void TWNDTextProps::VertAlignClick(TBitmapSpeedButton *b, int align)
{
    pressOnly({ui->BAligntop, ui->BAlignVCenter, ui->BAlignBottom}, b);
    if (Fmemo)
        guarded(QStringLiteral("textprops.valign"), [&] { Fmemo->SetVertAlign(align); });
}

// Sets the rotation and, when the text goes between lying and standing, swaps the box's width and
// height.
void TWNDTextProps::RotateClick(TBitmapSpeedButton *b, int rotation)
{
    pressOnly({ui->BRotateL, ui->BRotateR, ui->BRotateN}, b);
    if (!Fmemo)
        return;
    guarded(QStringLiteral("textprops.rotation"), [&] {
        const int old = Fmemo->Rotation();
        Fmemo->setRotation(rotation);
        // From 0 to 90 the box is swapped, and from 90 back to 0 as well; from 90 to 270 it keeps
        // its shape because the text stands in both.
        const bool oldStraight = old == 0 || old == 180;
        const bool turns = (oldStraight && (rotation == 90 || rotation == 270)) ||
                           ((old == 90 || old == 270) && rotation == 0);
        if (!turns)
            return;
        // The box turns about its centre.
        const float w = Fmemo->DocWidth(), h = Fmemo->DocHeight();
        // A box at 10, 20 of 100 by 40 moves to 40, -10 and becomes 40 by 100; its centre is 60,
        // 40 before and after.
        Fmemo->setdocbounds(Fmemo->DocLeft() + (w - h) / 2, Fmemo->DocTop() + (h - w) / 2, h, w, Fmemo->DocAngle(),
                            true);
    });
}

// ------------------------------------------------------------------ stacking and shadow

void TWNDTextProps::BBringtoFrontClick()
{
    // Stacking works on the document's current page. doc is set by settext and is null for a text
    // that is on no page.
    TDtpPage *p = Fmemo && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("textprops.tofront"), [&] {
        p->MoveShapeToFront(Fmemo);
        p->refresh();
    });
}

void TWNDTextProps::BSendToBackClick()
{
    TDtpPage *p = Fmemo && doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    guarded(QStringLiteral("textprops.toback"), [&] {
        p->MoveShapeToBack(Fmemo);
        p->refresh();
    });
}

void TWNDTextProps::BShadowClick()
{
    if (!Fmemo)
        return;
    guarded(QStringLiteral("textprops.shadow"), [&] {
        // The button's state is the goal and the effect is changed only when it differs, so a
        // shadow is neither added twice nor removed when absent.
        const bool has = Fmemo->FindDtpEffect<TOmbraEffect>() != nullptr;
        if (ui->BShadow->IsPressed() && !has)
            Fmemo->AddDtpEffect<TOmbraEffect>();
        else if (!ui->BShadow->IsPressed() && has)
            Fmemo->RemoveDtpEffect(effectClass<TOmbraEffect>());
        Fmemo->Refresh();
    });
}

// ------------------------------------------------------------------ colours

void TWNDTextProps::burst(const std::function<void()> &undoable, const std::function<void()> &silent)
{
    // Hands over two forms of the same change: one that makes an undo step and one that writes
    // silently, for the later edits of a run. TUpdateText times the run; stopping it, as settext
    // and ColorWindowCanceled do, ends the run.
    m_editRun.edit(Fmemo ? Fmemo->page() : nullptr, TUpdateText, undoable, silent);
}

// Writes text, size, both colours and the fill's alpha in one call. The three cached fields must
// therefore match the text: settext loads them, and the colour handlers update theirs before
// calling burst.
void TWNDTextProps::silentProps()
{
    Fmemo->SetTextsProps_NoEventsCall(Fmemo->Text(), Fmemo->FontSize(), _color, _bckcolor, _alpha);
}

// Opens the colour window for the letters, which have no alpha, hence the null handler and the 0.
// The history mark is taken first so that cancelling can return to it.
void TWNDTextProps::RcolorClick()
{
    if (!Fmemo || !FOnNeedShowColorPalette)
        return;
    ColorWindowOpens();
    FOnNeedShowColorPalette(
        false, [this](quint32 v) { TextColorChange(v); }, nullptr, [this](NumberBox *b) { EnterTextBox(b); },
        [this](NumberBox *b) { ExitTextBox(b); }, [this](quint16 &k, NumberBox *b) { KeyUpTextBox(k, b); },
        [this](NumberBox *b, float x, bool c) { ApplyBoxValue(b, x, c); },
        [this](NumberBox *b, float d) { StepTextBox(b, d); }, Fmemo->FontColor(), 0, [](TObject *) {},
        [this](TObject *) { ColorWindowCanceled(); }, false);
}

// The fill has a colour and an alpha, so the window gets a handler for each; its alpha box comes
// back through ApplyBoxValue.
void TWNDTextProps::RBackColorClick()
{
    if (!Fmemo || !FOnNeedShowColorPalette)
        return;
    ColorWindowOpens();
    FOnNeedShowColorPalette(
        true, [this](quint32 v) { FillColorChange(v); }, [this](int a) { FillAlphaChange(a); },
        [this](NumberBox *b) { EnterTextBox(b); }, [this](NumberBox *b) { ExitTextBox(b); },
        [this](quint16 &k, NumberBox *b) { KeyUpTextBox(k, b); },
        [this](NumberBox *b, float x, bool c) { ApplyBoxValue(b, x, c); },
        [this](NumberBox *b, float d) { StepTextBox(b, d); }, Fmemo->BackGroundColor(), Fmemo->BackGroundAlpha(),
        [](TObject *) {}, [this](TObject *) { ColorWindowCanceled(); }, true);
}

void TWNDTextProps::BFiletClick()
{
    if (!Fmemo || !FOnNeedShowColorPalette)
        return;
    // Without a border line the window starts from the colour last used for one.
    const TFiletEffect *f = Fmemo->FindDtpEffect<TFiletEffect>();
    ColorWindowOpens();
    FOnNeedShowColorPalette(
        false, [this](quint32 v) { FiletColorChange(v); }, nullptr, [this](NumberBox *b) { EnterTextBox(b); },
        [this](NumberBox *b) { ExitTextBox(b); }, [this](quint16 &k, NumberBox *b) { KeyUpTextBox(k, b); },
        [this](NumberBox *b, float x, bool c) { ApplyBoxValue(b, x, c); },
        [this](NumberBox *b, float d) { StepTextBox(b, d); }, f ? f->color() : _filetcolor, 0, [](TObject *) {},
        [this](TObject *) { ColorWindowCanceled(); }, false);
}

// Remembers where the page's history stands, for ColorWindowCanceled. A text without a page gets
// an empty mark, which is never used.
void TWNDTextProps::ColorWindowOpens()
{
    m_colourMark = Fmemo->page() ? Fmemo->page()->historyMark() : PageHistoryMark();
}

void TWNDTextProps::ColorWindowCanceled()
{
    // The window has put the colours back, partly without steps of their
    // own (a burst of picks, a fill made opaque on opening): the burst ends
    // there, and a page as it was when the window opened keeps no step of
    // it and leaves the project as modified as it was.
    TUpdateText->stop();
    if (Fmemo && Fmemo->page())
        guarded(QStringLiteral("textprops.colorcancel"), [&] { Fmemo->page()->backToMark(m_colourMark); });
}

void TWNDTextProps::TextColorChange(quint32 v)
{
    if (!Fmemo)
        return;
    // Stored before burst because silentProps reads the field, not v.
    _color = v;
    guarded(QStringLiteral("textprops.color"),
                    [&] { burst([&] { Fmemo->setFontColor(v); }, [&] { silentProps(); }); });
}

void TWNDTextProps::FillColorChange(quint32 v)
{
    if (!Fmemo)
        return;
    _bckcolor = v;
    guarded(QStringLiteral("textprops.fillcolor"),
                    [&] { burst([&] { Fmemo->setBackGroundColor(v); }, [&] { silentProps(); }); });
}

void TWNDTextProps::FillAlphaChange(int v)
{
    if (!Fmemo)
        return;
    _alpha = v;
    guarded(QStringLiteral("textprops.fillalpha"),
                    [&] { burst([&] { Fmemo->setBackGroundAlpha(v); }, [&] { silentProps(); }); });
    // Clearing the fill makes sense only while it can be seen, so the button follows the alpha.
    ui->RBackColorClear->SetEnabled(v != 0);
}

void TWNDTextProps::FiletColorChange(quint32 v)
{
    if (!Fmemo)
        return;
    // Kept even when the text has no border line, so that the colour window opens with it later.
    _filetcolor = v;
    TFiletEffect *f = Fmemo->FindDtpEffect<TFiletEffect>();
    if (!f)
        return;
    guarded(QStringLiteral("textprops.filetcolor"), [&] {
        burst(
            [&] {
                f->setColor(v);
                Fmemo->Refresh();
            },
            [&] { f->SetProps_NoEventsCall(v); });
    });
}

void TWNDTextProps::RBackColorClearClick()
{
    if (!Fmemo)
        return;
    _alpha = 0;
    guarded(QStringLiteral("textprops.fillclear"), [&] { Fmemo->setBackGroundAlpha(0); });
    ui->RBackColorClear->SetEnabled(false);
}

// ------------------------------------------------------------------ border line

void TWNDTextProps::ShowFiletState(bool mayactivate)
{
    // Sets the border controls for a text with or without a border line. Without one the box shows
    // 0, and only the activate button can be available, if mayactivate allows it.
    const bool has = Fmemo && Fmemo->FindDtpEffect<TFiletEffect>();
    for (TBitmapSpeedButton *b : {ui->BFilet, ui->BFiletDeactive, ui->BDecFilet, ui->BAddfilet})
        b->SetEnabled(has);
    ui->TBFiletSize->setEnabled(has);
    if (!has)
        ui->TBFiletSize->SetValue(0);
    ui->BFiletActive->SetEnabled(!has && mayactivate);
}

// A spine text cannot have a border line activated, nor spread its border to other texts.
void TWNDTextProps::UpdateFiletSection()
{
    ui->BFiletMultiApply->SetEnabled(!isSpine());
    ui->BFiletMultiApply2->SetEnabled(!isSpine());
    ShowFiletState(!isSpine());
}

// Starts the edit of a number box. FCurrentSB tells which box has the open bracket, and
// initialvalue is what the exit compares with; both are shared by all the number boxes, so just
// one edit is open at a time.
void TWNDTextProps::EnterTextBox(NumberBox *SB)
{
    if (!Fmemo)
        return;
    FCurrentSB = SB;
    openBoxBracket(Fmemo->page(), currentundo);
    initialvalue = float(SB->Value());
}

void TWNDTextProps::ExitTextBox(NumberBox *SB)
{
    // A box whose edit was closed already (the binding changed while it
    // kept the focus) has nothing left to write.
    if (!Fmemo || SB != FCurrentSB)
        return;
    // Cleared before the value is written, so that another exit of the same box finds the edit
    // closed.
    FCurrentSB = nullptr;
    // The box still holding the focus has not taken its text yet.
    SB->SetValue(SB->textValue());
    // A changed value is applied and confirmed as one step. After Enter the value equals
    // initialvalue again, so leaving the box then adds no step.
    if (float(SB->Value()) != initialvalue)
        ApplyBoxValue(SB, float(SB->Value()), true);
    else
        cancelBoxBracket(currentundo);
}

// Key 13 is Enter, which applies and confirms what is typed while the box keeps the focus. Key 27
// is Escape, which shows the value from entering the box or from the last Enter.
void TWNDTextProps::KeyUpTextBox(quint16 &Key, NumberBox *SB)
{
    if (Key == 13)
        ApplyBoxValue(SB, float(SB->textValue()), true);
    else if (Key == 27)
        SB->SetValue(initialvalue);
}

// Reads the value back from the box after setting it, so that the text gets the value the box
// really holds. It is applied without confirming, as the step does not end an edit.
void TWNDTextProps::StepTextBox(NumberBox *SB, float d)
{
    SB->SetValue(SB->Value() + d);
    ApplyBoxValue(SB, float(SB->Value()), false);
}

// Writes a box's value to the text: the border line's size, or the fill's alpha for any other box.
// With confirm it also closes the undo bracket.
void TWNDTextProps::ApplyBoxValue(NumberBox *SB, float x, bool confirm)
{
    if (!Fmemo)
        return;
    TDtpMemo *m = Fmemo;
    TDtpPage *page = m->page();
    guarded(
        QStringLiteral("textprops.filet"),
        [&] {
            if (SB == ui->TBFiletSize) {
                // The size decides whether the border line exists. A size of 3 on a text without
                // one adds the effect and then sizes it to 3; 0 removes it, so the search further
                // down finds nothing to size.
                if (x > 0) {
                    TFiletEffect *f = m->FindDtpEffect<TFiletEffect>();
                    if (!f)
                        f = m->AddDtpEffect<TFiletEffect>();
                    _filetcolor = f->color();
                } else if (m->FindDtpEffect<TFiletEffect>()) {
                    m->RemoveDtpEffect(effectClass<TFiletEffect>());
                }
                const bool on = x > 0;
                for (TBitmapSpeedButton *b : {ui->BFilet, ui->BDecFilet, ui->BAddfilet, ui->BFiletDeactive})
                    b->SetEnabled(on);
                ui->TBFiletSize->setEnabled(on);
                ui->BFiletActive->SetEnabled(!on);
                if (TFiletEffect *f = m->FindDtpEffect<TFiletEffect>()) {
                    f->setSize(x);
                    m->Refresh();
                }
            } else {
                // The colour window's alpha box.
                m->setBackGroundAlpha(int(roundHalfEven(SB->Value())));
            }
            if (confirm) {
                confirmBoxBracket(currentundo);
                // The confirmed value becomes the new starting point, so a later exit or Escape
                // refers to it.
                initialvalue = float(SB->Value());
            }
        },
        page, &currentundo);
}

// Sets the box first and then applies the same value, as the box is not expected to report a value
// set by code.
void TWNDTextProps::BFiletActiveClick()
{
    ui->TBFiletSize->SetValue(1);
    ApplyBoxValue(ui->TBFiletSize, 1, false);
}

void TWNDTextProps::BFiletDeactiveClick()
{
    ui->TBFiletSize->SetValue(0);
    ApplyBoxValue(ui->TBFiletSize, 0, false);
}

void TWNDTextProps::BAddfiletClick()
{
    StepTextBox(ui->TBFiletSize, 1);
}

// Stops at 1: the minus button thins the border line but never removes it, which is left to the
// deactivate button or a typed 0.
void TWNDTextProps::BDecFiletClick()
{
    if (ui->TBFiletSize->Value() > 1)
        StepTextBox(ui->TBFiletSize, -1);
}

// Makes the border line of every other plain text on the page like that of source. A source
// without one removes theirs.
void TWNDTextProps::ApplyFiletToAllTexts(TDtpPage *page, TDtpMemo *source)
{
    if (!page || !source)
        return;
    // One step of the page however the copy ends.
    TPageChangeScope change(page, TPageChangeScope::Unconfirmed::keep);
    const TFiletEffect *filet = source->FindDtpEffect<TFiletEffect>();
    for (TDtpShape *s : page->GetDtpShapes()) {
        // Exact class only: texts of a derived class are left as they are.
        if (!isExactly<TDtpMemo>(s) || s == source)
            continue;
        auto *m = static_cast<TDtpMemo *>(s);
        if (filet) {
            TFiletEffect *f = m->FindDtpEffect<TFiletEffect>();
            if (!f)
                f = m->AddDtpEffect<TFiletEffect>();
            f->setColor(filet->color());
            f->setSize(filet->size());
            m->Refresh();
        } else if (m->FindDtpEffect<TFiletEffect>()) {
            m->RemoveDtpEffect(effectClass<TFiletEffect>());
        }
    }
    change.confirm();
}

void TWNDTextProps::BFiletMultiApplyClick()
{
    if (Fmemo)
        guarded(QStringLiteral("textprops.filetpage"), [&] { ApplyFiletToAllTexts(Fmemo->page(), Fmemo); });
}

// Asks first, and works only when the user agrees, which may be much later than the click.
void TWNDTextProps::BFiletMultiApply2Click()
{
    if (!Fmemo || !FOnRequestConfirm)
        return;
    FOnRequestConfirm(panelTranslate(QStringLiteral("Esta acción no se puede deshacer. ¿Quieres continuar?")),
                      [p = QPointer(this)](TObject *) {
                          // The panel may have been closed, or another text or none bound, while
                          // the question was open. The text bound at the time of the answer is the
                          // one copied.
                          if (!p || !p->Fmemo || !p->doc)
                              return;
                          TdtpDocument *d = p->doc;
                          p->guarded(QStringLiteral("textprops.filetdocument"), [&] {
                              for (int i = 0; i < d->PageCount(); ++i)
                                  p->ApplyFiletToAllTexts(d->GetPage(i), p->Fmemo);
                          });
                          // The history held snapshots of other pages, which an
                          // undo would lay onto the page shown.
                          d->ClearUndos();
                          d->ClearRedos();
                      });
}

// ------------------------------------------------------------------ predefined look

void TWNDTextProps::BpredefClick()
{
    // Stores the look of the bound text in the open project, as the default for new texts; without
    // a session or project there is nowhere to keep it.
    if (!Fmemo || TSession::InstanceIsNull() || !TSession::instance()->currentproj)
        return;
    // A reference, so that creating the data fills the project's own pointer.
    std::unique_ptr<Tprojfontdata> &fd = TSession::instance()->currentproj->fontdata;
    if (!fd)
        fd = std::make_unique<Tprojfontdata>();
    fd->fontname = Fmemo->FontName();
    fd->fontsize = Fmemo->FontSize();
    fd->bold = Fmemo->Bold();
    fd->italic = Fmemo->Italic();
    fd->underline = Fmemo->Underline();
    fd->autosize = Fmemo->Fontautosize();
    fd->setted = true;
}

// ------------------------------------------------------------------ typing

bool TWNDTextProps::FilterTextChar(QChar &c)
{
    // Changes c in place: a curly apostrophe becomes a straight one and curly double quotes become
    // straight ones. Then it tells whether the print's fonts hold the result.
    if (c == QChar(0x2019))
        c = QLatin1Char('\'');
    else if (c == QChar(0x201C) || c == QChar(0x201D))
        c = QLatin1Char('"');
    const char16_t u = c.unicode();
    // ASCII from the space up, plus the two line break characters. A tab or a vertical tab does
    // not pass, which is why MTextChangeTracking turns vertical tabs into line breaks before
    // filtering.
    if ((u >= 0x20 && u <= 0x7F) || u == 0x0A || u == 0x0D)
        return true;
    return std::find(std::begin(kExtraChars), std::end(kExtraChars), u) != std::end(kExtraChars);
}

// Drops the characters that cannot be printed and straightens quotes; the ñ in “Año” € stays, the
// quotes become straight and the euro sign goes.
QString TWNDTextProps::FilterMemoText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (FilterTextChar(c))
            out.append(c);
    return out;
}

// Splits the text from offset on into words with their places in the full text. Separators are
// replaced by as many spaces as they had characters, so the offsets stay true. "Hi, you" gives Hi
// at 0, an empty word at 3 and you at 4.
QList<Tmemoword> TWNDTextProps::memoWordsOf(const QString &text, int offset)
{
    QString t = text.mid(offset);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    for (const QChar c : {QChar(u'.'), QChar(u','), QChar(u';'), QChar(u'?'), QChar(0x00BF), QChar(u'!'), QChar(0x00A1)})
        t.replace(c, QLatin1Char(' '));
    QList<Tmemoword> words;
    int start = 0;
    for (int i = 0; i < t.size(); ++i)
        if (t.at(i) == QLatin1Char(' ')) {
            words.append(Tmemoword(offset + start, t.mid(start, i - start)));
            start = i + 1;
        }
    // The last word has no space after it to close it.
    if (start < t.size())
        words.append(Tmemoword(offset + start, t.mid(start)));
    return words;
}

// Returns true when the key has been dealt with or refused, and the memo must not see it.
bool TWNDTextProps::MTextKeyDown(QKeyEvent *e)
{
    if (!Fmemo)
        return false;
    // A spine text has a single line, so Enter is refused.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isSpine())
        return true;
    const QString t = e->text();
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar typed = t.at(0);
    // Editing keys (backspace, tab, escape) carry control characters.
    if (typed.unicode() < 0x20 && typed != QLatin1Char('\r') && typed != QLatin1Char('\n'))
        return typed == QLatin1Char('\t');
    QChar c = typed;
    if (!FilterTextChar(c))
        return true;
    // The text's data can force a case: 1 is upper, 2 is lower.
    const qint32 fcase = Fmemo->getxmlData()->fcase;
    if (fcase == 1)
        c = c.toUpper();
    else if (fcase == 2)
        c = c.toLower();
    // A character that stays as typed is left to the memo. One that was changed, such as a turned
    // into A or a curly quote into a straight one, is inserted here and the key is swallowed, or
    // both would appear.
    if (c == typed)
        return false;
    ui->MText->insertPlainText(QString(c));
    return true;
}

// The stored text as the memo shows it: vertical tabs become line breaks and a forced case is
// applied to the copy, not to the object. Needs a bound text.
QString TWNDTextProps::shownText() const
{
    QString t = Fmemo->Text();
    t.replace(QChar(0x000B), QLatin1Char('\n'));
    const qint32 fcase = Fmemo->getxmlData()->fcase;
    if (fcase == 1)
        t = t.toUpper();
    else if (fcase == 2)
        t = t.toLower();
    return t;
}

// Replaces the memo's text without starting an edit. The former state of the flag is put back
// rather than set to true, so the call can be nested in code that has it lowered.
void TWNDTextProps::setMemoText(const QString &text)
{
    const bool handlers = std::exchange(m_memoHandlers, false);
    ui->MText->setPlainText(text);
    m_memoHandlers = handlers;
}

void TWNDTextProps::setSelectionColour(const QColor &c)
{
    // A palette change makes the memo lay its text out again: only a new
    // colour is set.
    if (ui->MText->palette().color(QPalette::Active, QPalette::Highlight) == c &&
        ui->MText->palette().color(QPalette::Inactive, QPalette::Highlight) == c)
        return;
    QPalette pal = ui->MText->palette();
    pal.setColor(QPalette::Active, QPalette::Highlight, c);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, c);
    ui->MText->setPalette(pal);
}

// Carries a change of the memo to the bound text: clean the text, write it back to the memo if
// cleaning changed it, then store it if it differs.
void TWNDTextProps::MTextChangeTracking()
{
    if (!Fmemo)
        return;
    // 1.
    setSelectionColour(Forigselectionfill);
    if (ui->PSugestions->isHidden()) {
        // Each change restarts the wait while no suggestions are shown.
        TSpellCheck->stop();
        TSpellCheck->start();
    }
    // 2.
    QString t = memoText();
    // One line break at the end is not stored: "ab" with a break after it is kept as "ab". A text
    // that is just one break is left alone.
    if (t.size() > 2 && t.endsWith(QStringLiteral("\r\n")))
        t.chop(2);
    t.replace(QChar(0x000B), QLatin1Char('\n'));
    const QString filtered = FilterMemoText(t);
    if (filtered != t) {
        // Replacing the text loses the cursor. It goes back to where it was, or to the end if the
        // cleaned text is shorter, as a position past the end is not valid.
        const int at = ui->MText->textCursor().position();
        setMemoText(filtered);
        QTextCursor cur = ui->MText->textCursor();
        cur.setPosition(std::min(at, int(ui->MText->toPlainText().size())));
        ui->MText->setTextCursor(cur);
    }
    // Nothing that the object holds already is written again.
    if (filtered == Fmemo->Text())
        return;
    // 3.
    TDtpMemo *m = Fmemo;
    // The first edit of a run makes the undo step and the rest are written silently, so that
    // typing a word does not fill the history letter by letter.
    guarded(QStringLiteral("textprops.text"), [&] {
        burst([&] { m->setText(filtered); },
              [&] { m->SetTextsProps_NoEventsCall(filtered, m->FontSize(), m->FontColor(), _bckcolor, _alpha); });
    });
}

// Stopping the timer ends the run of edits; the next one starts a run with its own step.
void TWNDTextProps::TUpdateTextTimer()
{
    TUpdateText->stop();
}

void TWNDTextProps::TSpellCheckTimer()
{
    TSpellCheck->stop();
}

// ------------------------------------------------------------------ spell check

void TWNDTextProps::selectMemoRange(int start, int length)
{
    // Takes offsets of the text with CR LF breaks. The first move sets the anchor and the second
    // extends the selection to the end of the word.
    const QString t = memoText();
    QTextCursor cur = ui->MText->textCursor();
    cur.setPosition(controlPosition(t, start));
    cur.setPosition(controlPosition(t, start + length), QTextCursor::KeepAnchor);
    ui->MText->setTextCursor(cur);
}

void TWNDTextProps::OnSpellCheckResult(TObject *Sender)
{
    // Results are dropped while suggestions are on show, when no text is bound, or when the job
    // was for another text, as the user may have moved on in the meantime.
    auto *job = dynamic_cast<Tspellcheckerresource *>(Sender);
    if (!job || !ui->PSugestions->isHidden() || !Fmemo || job->id != Fmemo->id())
        return;
    // The result is copied, since the next words are looked up in it long after this call. The
    // search then starts from the beginning of the text.
    FCurrentSpellcheck->Assign(*job);
    FcurrentOffset = 0;
    SplitMemoWords();
}

// Finds the first word from FcurrentOffset on that the result lists, selects it in red and fills
// the suggestions. A word without suggestions is marked but does not open the list; when no word
// matches, nothing changes.
void TWNDTextProps::SplitMemoWords()
{
    const QList<Tmemoword> words = memoWordsOf(memoText(), FcurrentOffset);
    for (const Tmemoword &w : words)
        for (const TSword *sw : FCurrentSpellcheck->LWords) {
            if (sw->word != w.str)
                continue;
            selectMemoRange(w.p, int(w.str.size()));
            setSelectionColour(QColor::fromRgba(0x3FFF0000));
            ui->LBSugestions->clear();
            ui->LBSugestions->addItems(sw->Lsugs);
            if (!sw->Lsugs.isEmpty())
                ui->PSugestions->show();
            return;
        }
}

// Replaces the selected word by the suggestion.
void TWNDTextProps::LBSugestionsClick(const QString &suggestion)
{
    // Removing and inserting would count as two changes, the first with the word missing; the
    // handler is held back and called once at the end.
    const bool handlers = std::exchange(m_memoHandlers, false);
    QTextCursor cur = ui->MText->textCursor();
    cur.removeSelectedText();
    const int at = cur.position();
    cur.insertText(suggestion);
    // Selects the new word, so that another suggestion can replace it and Button2Click continues
    // from its end.
    cur.setPosition(at);
    cur.setPosition(at + int(suggestion.size()), QTextCursor::KeepAnchor);
    ui->MText->setTextCursor(cur);
    m_memoHandlers = handlers;
    // The word chosen is an edit of the text like any other.
    if (m_memoHandlers)
        MTextChangeTracking();
    // MTextChangeTracking has put the normal selection colour back, so the mark is set again after
    // it.
    setSelectionColour(QColor::fromRgba(0x3FFF0000));
}

// Goes on to the next listed word after the selection. The cursor's position is turned into an
// offset with CR LF breaks because the words are split from that form of the text.
void TWNDTextProps::Button2Click()
{
    const QTextCursor cur = ui->MText->textCursor();
    FcurrentOffset = crlfPosition(ui->MText->toPlainText(), cur.selectionEnd());
    SplitMemoWords();
}

// Closes the suggestions and starts the spell check wait again, which does not run while they are
// open.
void TWNDTextProps::BCloseSuggestionsClick()
{
    setSelectionColour(Forigselectionfill);
    ui->PSugestions->hide();
    TSpellCheck->stop();
    TSpellCheck->start();
}

// ------------------------------------------------------------------ binding

void TWNDTextProps::Init()
{
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LTextProps);
    ui->LSpellLang->hide();
    ui->CBSpellLang->hide();
}

// Translates the memo's menu once, at the first binding; finitialized makes later calls return at
// once.
void TWNDTextProps::TranslateMemoMenu()
{
    if (finitialized)
        return;
    const std::pair<const char *, const char *> texts[] = {
        {"cut", "Cortar"}, {"paste", "Pegar"}, {"copy", "Copiar"}, {"delete", "Borrar"}, {"selectall", "Seleccionar todo"}};
    for (const auto &[name, text] : texts)
        if (QAction *a = m_memoMenu->findChild<QAction *>(QString::fromLatin1(name)))
            a->setText(panelTranslate(QString::fromUtf8(text)));
    finitialized = true;
}

// Shows or folds each section by its height, from what the text's data allow to change. Folded
// sections have height 0 and stay in the layout.
void TWNDTextProps::setSectionHeights()
{
    const TbaseMemo *model = Fmemo->getxmlData();
    // 6.
    ui->LFilet->setFixedHeight(model->fnofiletemodif ? 0 : 147);
    ui->BShadow->SetEnabled(!model->fnoshadowmodif);
    ui->Rcolor->SetEnabled(!model->fnocolormodif);
    // Shadow and text colour share a section, which folds only when neither can be changed.
    ui->LShadowAndColor->setFixedHeight(ui->BShadow->Enabled() || ui->Rcolor->Enabled() ? 66 : 0);
    ui->LbackColor->setFixedHeight(model->fnocolormodif ? 0 : 66);
    // 9.
    TDtpPage *page = Fmemo->page();
    // Stacking, position and rotation need a page that accepts objects and may be modified, and a
    // text that is editable and may move.
    const bool movable = page && page->AcceptNewObjects() && model->editable && page->Modificable() &&
                         Fmemo->AllowMovement().testFlag(am_move);
    for (QWidget *w : {static_cast<QWidget *>(ui->LBringToFront), static_cast<QWidget *>(ui->Lpos),
                       static_cast<QWidget *>(ui->LRotation)})
        w->setFixedHeight(movable ? 22 : 0);
    for (QWidget *w : {ui->LBringToFront2, ui->Lpos2, ui->LRotation2})
        w->setFixedHeight(movable ? 37 : 0);
    // A text of which only the words may change shows its memo alone.
    const bool onlyText = model->FOnlyModifText;
    for (QWidget *w : {ui->LFontSection, ui->LStyles, ui->LAlign, ui->LVAlign, ui->LWrap})
        w->setFixedHeight(onlyText ? 0 : (w == ui->LFontSection ? 96 : 59));
    // Comes after the other heights because it overrides them.
    if (onlyText)
        for (QWidget *w : {static_cast<QWidget *>(ui->LBringToFront), static_cast<QWidget *>(ui->Lpos),
                           static_cast<QWidget *>(ui->LRotation), ui->LBringToFront2, ui->Lpos2, ui->LRotation2,
                           static_cast<QWidget *>(ui->LbackColor), static_cast<QWidget *>(ui->LShadowAndColor),
                           static_cast<QWidget *>(ui->LFilet)})
            w->setFixedHeight(0);
    // A fixed height is also the maximum height, so the values set above can be read back here.
    // With the three folding sections open this gives 66 + 66 + 147 + 762 = 1041.
    ui->LTextProps->setFixedHeight(onlyText ? ui->LMemoArea->maximumHeight()
                                            : ui->LbackColor->maximumHeight() + ui->LShadowAndColor->maximumHeight() +
                                                  ui->LFilet->maximumHeight() + 762);
    ui->LTextProps->layout()->activate();
}

// Binds the panel to s, or to nothing when s is null. The order counts: open edits are closed
// while the old text is still in Fmemo, and the controls are filled after the new one has replaced
// it.
void TWNDTextProps::settext(TDtpMemo *s)
{
    // 1.
    TranslateMemoMenu();
    // 2.
    // A box edit still open belongs to the text bound so far: its value
    // goes to that text and its undo bracket closes, also when another
    // text takes its place while the box keeps the focus (the tools that
    // add a text take no focus); left open, it would swallow every later
    // change of its page.
    if (Fmemo) {
        // The old text must stop reporting its size, or it would go on moving the position panel's
        // numbers.
        Fmemo->OnSizeChange = nullptr;
        if (FCurrentSB)
            ExitTextBox(FCurrentSB);
        if (m_sizeEditing)
            CBFontSizeExit();
    }
    // 3.
    Fmemo = s;
    ui->MText->setReadOnly(!s);
    frmpos->setshape(s);
    // A run of typing ends with the text it belonged to, so the first edit of the new text gets
    // its own step.
    TUpdateText->stop();
    TSpellCheck->stop();
    m_sizeEditing = false;
    // 4.
    if (!s) {
        // Stays down until the next text is loaded. Emptying the memo is not an edit.
        m_memoHandlers = false;
        ui->MText->clearFocus();
        ui->CBFontSize->clearFocus();
        ui->MText->clear();
        return;
    }
    // 5.
    fillSizeList();
    // 6. and 9.
    setSectionHeights();
    // 7.
    if (const TFiletEffect *f = s->FindDtpEffect<TFiletEffect>()) {
        ui->TBFiletSize->SetValue(f->size());
        _filetcolor = f->color();
    } else {
        ui->TBFiletSize->SetValue(0);
    }
    // 8.
    const bool spine = isSpine();
    for (TBitmapSpeedButton *b : {ui->BBringtoFront, ui->BSendToBack, ui->BRotateL, ui->BRotateR, ui->BRotateN})
        b->SetEnabled(!spine);
    // A text at 180 degrees has no button of its own and shows as not rotated.
    pressOnly({ui->BRotateL, ui->BRotateR, ui->BRotateN},
              s->Rotation() == 90 ? ui->BRotateR : s->Rotation() == 270 ? ui->BRotateL : ui->BRotateN);
    // 10.
    UpdateFiletSection();
    // 11.
    doc = s->page() ? s->page()->parent : nullptr;
    ui->BShadow->SetIsPressed(s->FindDtpEffect<TOmbraEffect>() != nullptr);
    // 12.
    const int h = s->HorzAlign(), v = s->VertAlign();
    // Uses the codes assigned in connectControls; any other number shows as centred.
    pressOnly({ui->BAlignLeft, ui->BAlignHCenter, ui->BAlignRight, ui->BAlignJustified},
              h == 1 ? ui->BAlignLeft : h == 2 ? ui->BAlignRight : h == 3 ? ui->BAlignJustified : ui->BAlignHCenter);
    pressOnly({ui->BAligntop, ui->BAlignVCenter, ui->BAlignBottom},
              v == 1 ? ui->BAligntop : v == 2 ? ui->BAlignBottom : ui->BAlignVCenter);
    // 13.
    m_memoHandlers = false;
    // Loaded with the handler down, so that showing a text, perhaps in a forced case, does not
    // write it back.
    ui->MText->setPlainText(shownText());
    m_memoHandlers = true;
    // 14.
    showSizeInUse();
    // 15.
    for (TBitmapSpeedButton *b : {ui->CBAutosize, ui->CBWordWrap, ui->RBackColor})
        b->SetEnabled(!spine);
    ui->CBAutosize->SetIsPressed(s->Fontautosize());
    ui->CBWordWrap->SetIsPressed(s->WordWrap());
    ui->CBFontSize->setEnabled(!s->Fontautosize());
    ui->BBold->SetIsPressed(s->Bold());
    ui->BItalic->SetIsPressed(s->Italic());
    ui->BUnderline->SetIsPressed(s->Underline());
    // 16.
    auto *model = qobject_cast<QStandardItemModel *>(ui->CBFontName->model());
    const TbaseMemo *m = s->getxmlData();
    // When the text limits its fonts, the others stay in the list but cannot be chosen.
    for (int i = 0; model && i < ui->CBFontName->count(); ++i)
        if (QStandardItem *item = model->item(i))
            item->setEnabled(!m->ffontslimited || m->FFontList.contains(ui->CBFontName->itemText(i)));
    // Selecting the text's own font must not run as a choice of the user, which would reset its
    // styles; the call after it passes false for the same reason.
    m_fontHandler = false;
    ui->CBFontName->setCurrentIndex(ui->CBFontName->findText(s->FontName(), Qt::MatchExactly));
    // A font the store does not list still names itself in the box.
    ui->CBFontName->setPlaceholderText(s->FontName());
    m_fontHandler = true;
    CBFontNameChange(false);
    // 17.
    _color = s->FontColor();
    // The cached colours are reloaded at each binding; left from the text before, they would be
    // written to this one by the first silent change.
    _bckcolor = s->BackGroundColor();
    _alpha = s->BackGroundAlpha();
    ui->RBackColorClear->SetEnabled(_alpha != 0);
    // 18.
    s->OnSizeChange = [p = QPointer(this)](TDtpShape *shape) {
        if (p)
            p->frmpos->SetPos(shape);
    };
    SetDefFocus();
}

// Puts the focus in the memo, ready for typing. Does nothing while the memo is hidden.
void TWNDTextProps::SetDefFocus()
{
    if (!Fmemo || !ui->MText->isVisible())
        return;
    ui->MText->setFocus();
    setMemoText(shownText());
    // A default text is selected whole so that the first key replaces it; in any other the cursor
    // goes to the end.
    if (Fmemo->GetisDeftext()) {
        ui->MText->selectAll();
    } else {
        QTextCursor cur = ui->MText->textCursor();
        cur.movePosition(QTextCursor::End);
        ui->MText->setTextCursor(cur);
    }
}

// ------------------------------------------------------------------ events of the controls

bool TWNDTextProps::eventFilter(QObject *o, QEvent *e)
{
    // Keys of the memo go to MTextKeyDown, whose true stops them here.
    if (o == ui->MText && e->type() == QEvent::KeyPress)
        return MTextKeyDown(static_cast<QKeyEvent *>(e));
    if (o && (o == m_fontSizeField || o == m_fontSizeBox)) {
        // A box being freed with the window holding it is a plain widget by
        // now, its own part gone: its last events are none of the panel's.
        if (!qobject_cast<QComboBox *>(m_fontSizeBox.data()))
            return TToolForm::eventFilter(o, e);
        // The combo hands its keys to its field without the field's
        // filters, so both are watched; a key reaches one of them.
        switch (e->type()) {
        case QEvent::KeyPress:
            if (CBFontSizeKeyDown(static_cast<QKeyEvent *>(e)))
                return true;
            break;
        case QEvent::KeyRelease:
            CBFontSizeKeyUp(static_cast<QKeyEvent *>(e)->key());
            break;
        case QEvent::FocusIn:
            // Focus is followed on the box alone; its field is watched too, and counting both
            // would handle one visit twice.
            if (o == m_fontSizeBox)
                CBFontSizeEnter();
            break;
        case QEvent::FocusOut:
            // The open list takes the focus for a moment only.
            if (o == m_fontSizeBox && static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason)
                CBFontSizeExit();
            break;
        default:
            break;
        }
    }
    return TToolForm::eventFilter(o, e);
}

// The common way for handlers to run. Without a page or bracket of their own they get the bound
// text's page, if there is one, and the shared currentundo.
void TWNDTextProps::guarded(const QString &tag, const std::function<void()> &handler, TDtpPage *page, BoxBracket *undo)
{
    runPanelHandler(tag, handler, page ? page : (Fmemo ? Fmemo->page() : nullptr), undo ? undo : &currentundo);
}
