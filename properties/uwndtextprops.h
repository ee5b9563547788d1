#pragma once

#include "paletteevents.h"
#include "panelsupport.h"
#include "udtpshape.h"
#include "ubookform.h"
#include "udtptypes.h"
#include "udtpundo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class NumberBox;
class QComboBox;
class QFrame;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpMemo;
class TDtpPage;
class Tspellcheckerresource;
class TWebFont;
class TWNDPosPanel;

namespace Ui {
class WNDTextProps;
}

// One word of the memo: its first character's offset in the memo's text
// (line breaks written CR LF) and the word.
class Tmemoword : public TObject
{
public:
    Tmemoword(int p = 0, const QString &str = QString()) : p(p), str(str) {}
    int p = 0;
    QString str;
};

// The side panel of the selected text box or spine text: the text itself,
// font, size, styles, alignment, wrapping and automatic size, rotation,
// stacking, the colours, the shadow and the border line. Typing is
// filtered to the characters the print supports, and a burst of typing or
// colour picking is one undo step. The designer docks the root
// LTextProps and answers the events.
class TWNDTextProps : public TToolForm
{
    Q_OBJECT
public:
    explicit TWNDTextProps(QWidget *parent = nullptr);
    ~TWNDTextProps() override;

    // --- operations the designer calls -------------------------------------------------------
    // The fonts offered; the list is not owned.
    void SetFonts(const QList<TWebFont *> &L);
    // Translates the panel and hides the spell-check language.
    void Init();
    // Binds the panel to a text, or unbinds it with null.
    void settext(TDtpMemo *s);
    // The memo control takes the focus with the object's text.
    void SetDefFocus();

    // --- what typing may hold ------------------------------------------------------------------
    // Whether c may stand in a text; typographic quotes become ASCII first.
    static bool FilterTextChar(QChar &c);
    // text without the refused characters.
    static QString FilterMemoText(const QString &text);
    // The words of text from offset on (a word ends at a blank; line breaks
    // and punctuation count as blanks), with their offsets in text.
    static QList<Tmemoword> memoWordsOf(const QString &text, int offset);

    // --- handlers ---------------------------------------------------------------------------------------
    void MTextChangeTracking();
    void CBFontNameChange(bool user);
    bool HasFontVariant(const QString &name, bool bold, bool italic) const;
    void BBoldClick();
    void BItalicClick();
    void BUnderlineClick();
    void CBFontSizeChange();
    void CBFontSizeKeyUp(int key);
    void CBFontSizeEnter();
    void CBFontSizeExit();
    void CBAutosizeClick();
    void CBWordWrapClick();
    void HorzAlignClick(TBitmapSpeedButton *b, int align);
    void VertAlignClick(TBitmapSpeedButton *b, int align);
    void RotateClick(TBitmapSpeedButton *b, int rotation);
    void BBringtoFrontClick();
    void BSendToBackClick();
    void BShadowClick();
    void RcolorClick();
    void RBackColorClick();
    void BFiletClick();
    void TextColorChange(quint32 v);
    void FillColorChange(quint32 v);
    void FillAlphaChange(int v);
    void FiletColorChange(quint32 v);
    // The colour window opens (the page's history is marked) and is
    // cancelled: what it put back ends the burst.
    void ColorWindowOpens();
    void ColorWindowCanceled();
    void RBackColorClearClick();
    void BFiletActiveClick();
    void BFiletDeactiveClick();
    void BAddfiletClick();
    void BDecFiletClick();
    void EnterTextBox(NumberBox *SB);
    void ExitTextBox(NumberBox *SB);
    void KeyUpTextBox(quint16 &Key, NumberBox *SB);
    void StepTextBox(NumberBox *SB, float d);
    void ApplyBoxValue(NumberBox *SB, float x, bool confirm);
    void BFiletMultiApplyClick();
    void BFiletMultiApply2Click();
    // Every text box of page but source takes source's border (or loses
    // its own), under one undo bracket of the page.
    void ApplyFiletToAllTexts(TDtpPage *page, TDtpMemo *source);
    void BpredefClick();
    void OnSpellCheckResult(TObject *Sender);
    void SplitMemoWords();
    void LBSugestionsClick(const QString &suggestion);
    void Button2Click();
    void BCloseSuggestionsClick();
    void TUpdateTextTimer();
    void TSpellCheckTimer();

    // --- controls -------------------------------------------------------------------------------------
    QFrame *LTextProps() const;
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    QPlainTextEdit *MText() const;
    QComboBox *CBFontName() const;
    QComboBox *CBFontSize() const;
    NumberBox *TBFiletSize() const;
    QListWidget *LBSugestions() const;
    QFrame *PSugestions() const;
    QMenu *memoMenu() const;
    // The memo control's text with its line breaks written CR LF.
    QString memoText() const;
    // The merged record of the font combo's item i; null outside.
    const TWebFont *fontItem(int i) const;

    QTimer *TUpdateText = nullptr;
    QTimer *TSpellCheck = nullptr;

    // --- events (fired only when set) -------------------------------------------------------------------
    TNotifyEvent FOnNeedShowPosition;
    TOnRequestConfirm FOnRequestConfirm;
    TNotifyEvent FOnContainerSizeChange;
    TNotifyEvent FOnDeleteShapeRequired;
    TOnNeedColorPalette FOnNeedShowColorPalette;

    // --- fields ------------------------------------------------------------------------------------------
    QStringList Lpredefsizes;
    QList<TWebFont *> LFonts; // not owned
    std::unique_ptr<Tspellcheckerresource> FCurrentSpellcheck;
    int FcurrentOffset = 0;
    quint32 _color = 0;
    quint32 _bckcolor = 0;
    quint32 _filetcolor = 0;
    int _alpha = 0;
    NumberBox *FCurrentSB = nullptr;
    float initialvalue = 0;
    BoxBracket currentundo;
    // The page as the colour window found it when it opened.
    PageHistoryMark m_colourMark;
    TdtpDocument *doc = nullptr;
    ShapePointer<TDtpMemo> Fmemo; // weak: null once the object is freed
    TWNDPosPanel *frmpos = nullptr;
    bool finitialized = false;
    QColor Forigselectionfill;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // A handler's work: an error closes the brackets left open on the
    // object's page (or page) and is shown.
    void guarded(const QString &tag, const std::function<void()> &handler, TDtpPage *page = nullptr,
                 BoxBracket *undo = nullptr);
    void FormCreate();
    void FormDestroy();
    void connectControls();
    void bindHints();
    void TranslateMemoMenu();
    void UpdateFiletSection();
    void ShowFiletState(bool mayactivate);
    // Keeps a key the memo may not take out of it; true when swallowed.
    bool MTextKeyDown(QKeyEvent *e);
    bool CBFontSizeKeyDown(QKeyEvent *e);
    void setMemoText(const QString &text);
    QString shownText() const;
    void setSelectionColour(const QColor &c);
    void selectMemoRange(int start, int length);
    void fillSizeList();
    void writeSizeBox(const QString &text);
    // The box shows the size the text is drawn at: the size in use under
    // automatic size, else its own.
    void showSizeInUse();
    // One click on automatic size or wrapping: one undo step, also when
    // it releases the other, and the box follows.
    void sizingClick(const QString &tag, const std::function<void()> &change);
    bool isSpine() const;
    void pressOnly(const QList<TBitmapSpeedButton *> &group, TBitmapSpeedButton *b);
    // A colour or text edit of a burst: the first through the undoable
    // setter, the rest within the timer's interval without events.
    void burst(const std::function<void()> &undoable, const std::function<void()> &silent);
    EditRun m_editRun;
    void silentProps();
    void setSectionHeights();

    // The root, which the designer docks in its own window.
    QPointer<QFrame> m_root;
    // The size box and its field as watched objects: the filter tells them
    // by identity, never through the box, which may be half freed.
    QPointer<QObject> m_fontSizeBox;
    QPointer<QObject> m_fontSizeField;
    std::unique_ptr<Ui::WNDTextProps> ui;
    std::vector<std::unique_ptr<TWebFont>> m_fontItems; // the combo's merged records
    QMenu *m_memoMenu = nullptr;
    bool m_memoHandlers = false;
    bool m_sizeHandler = true;
    bool m_fontHandler = true;
    bool m_sizeEditing = false;
};
