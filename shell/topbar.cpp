// The top bar's link buttons, their hints and the docked support chat.
#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "servercallscope.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwndmain.h"
#include "uwndxat.h"
#include "windowregistry.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <functional>

namespace {

void openLink(const QString &address)
{
    if (!address.isEmpty())
        ShellOpen(address);
}

// Smallest font the bar's texts shrink to before they are cut.
constexpr int MinTopBarPixelSize = 11;

// Keeps a text of the top bar readable whole inside its box, without scroll
// bars, at any size of the window: it wraps, shrinks its font down to
// MinTopBarPixelSize, and past that shows the text cut with an ellipsis and
// the whole text as its tooltip.
// The largest n in [low, high] for which ok(n) holds, given that ok holds
// for every n below one for which it holds; low when it holds for none.
int largestFitting(int low, int high, const std::function<bool(int)> &ok)
{
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (ok(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

class TopBarTextFitter : public QObject
{
public:
    explicit TopBarTextFitter(QWidget *text) : QObject(text), m_text(text)
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(text)) {
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            connect(memo, &QPlainTextEdit::textChanged, this, [this] { textSet(); });
        }
        if (auto *label = qobject_cast<QLabel *>(text))
            label->setWordWrap(true);
        text->installEventFilter(this);
        textSet();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::FontChange && !m_fitting)
            m_basePixels = 0;
        // What Twndscreencontroller::SetDesc last showed holds only until
        // the text is fitted anew.
        if ((e->type() == QEvent::FontChange && !m_fitting) || e->type() == QEvent::Resize ||
            e->type() == QEvent::Show)
            m_text->setProperty("topBarDescShown", QVariant());
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::FontChange)
            fit();
        // A label's new text shows at its next paint: fitted once that is over.
        if (e->type() == QEvent::Paint && !m_fitting && qobject_cast<QLabel *>(m_text) && shown() != m_lastShown)
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        return false;
    }

private:
    // The plain text layout counts a line a few pixels wider than its text
    // (room for the caret): a line wrapped within those pixels of the box's
    // edge gives the box a sideways scroll range, though no letter is
    // hidden. Lines wrapped with room for a line-end mark never end there.
    static void wrapShortOfTheEdge(QPlainTextEdit *memo)
    {
        QTextOption option = memo->document()->defaultTextOption();
        if (!option.flags().testFlag(QTextOption::AddSpaceForLineAndParagraphSeparators)) {
            option.setFlags(option.flags() | QTextOption::AddSpaceForLineAndParagraphSeparators);
            memo->document()->setDefaultTextOption(option);
        }
    }

    QString shown() const
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text))
            return memo->toPlainText();
        return static_cast<QLabel *>(m_text)->text();
    }

    void show(const QString &text)
    {
        const bool was = m_fitting;
        m_fitting = true;
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text)) {
            if (memo->toPlainText() != text)
                memo->setPlainText(text);
        } else {
            static_cast<QLabel *>(m_text)->setText(text);
        }
        m_lastShown = text;
        m_fitting = was;
    }

    // A text set by its step: the one to show whole.
    void textSet()
    {
        if (m_fitting)
            return;
        m_whole = shown();
        m_basePixels = 0;
        m_text->setProperty("topBarDescShown", QVariant());
        // An empty box of the bar is no white box under its texts.
        if (qobject_cast<QPlainTextEdit *>(m_text))
            m_text->setVisible(!m_whole.isEmpty());
        fit();
    }

    // The box the text is laid out in.
    QRect box() const
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text)) {
            const int m = int(memo->document()->documentMargin());
            // The plain text layout keeps a few pixels of its own beside the margin.
            // The memo's own rectangle: its viewport follows only after the
            // resize this fitter sees first.
            return memo->contentsRect().adjusted(m + 2, m, -m - 2, -m);
        }
        return static_cast<QLabel *>(m_text)->contentsRect();
    }

    // Whether the text fits, counted in whole lines of the font's line
    // spacing, as the memo lays them out, with a few pixels to spare.
    bool fits(const QFont &font, const QString &text) const
    {
        const QFontMetrics fm(font);
        // The memo wraps short of its edge by a line-end mark's width.
        const int mark = qobject_cast<QPlainTextEdit *>(m_text) ? fm.horizontalAdvance(QChar(0x21B5)) : 0;
        const QRect b = box().adjusted(0, 0, -4 - mark, 0);
        const QRect need = fm.boundingRect(QRect(0, 0, b.width(), 100000), Qt::TextWordWrap, text);
        const int lines = std::max(1, (need.height() + fm.height() - 1) / fm.height());
        // The memo shows only whole lines, and half a line more keeps its
        // own layout's rounding from scrolling.
        // A heading may ask for fewer lines than its box holds.
        const int most = m_text->property("topBarMaxLines").toInt();
        if (most > 0 && lines > most)
            return false;
        return need.width() <= b.width() && lines * fm.lineSpacing() + fm.lineSpacing() / 2 <= b.height();
    }

    void fit()
    {
        if (m_fitting || box().width() <= 0 || box().height() <= 0)
            return;
        // A label tells no one of a new text: one that is not what was last
        // shown here was set by its step, and is the one to show whole.
        if (qobject_cast<QLabel *>(m_text) && shown() != m_lastShown)
            m_whole = shown();
        m_fitting = true;
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text))
            wrapShortOfTheEdge(memo);
        QFont font = m_text->font();
        if (m_basePixels == 0)
            m_basePixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        // The largest size from the base down that fits, else the smallest.
        // A smaller font never needs more room, so the sizes are halved
        // rather than tried one by one: each size tried lays the text out
        // with a font of its own.
        const int px = largestFitting(MinTopBarPixelSize, std::max(m_basePixels, MinTopBarPixelSize), [&](int size) {
            font.setPixelSize(size);
            return fits(font, m_whole);
        });
        font.setPixelSize(px);
        m_text->setFont(font);
        QString text = m_whole;
        if (!fits(font, text)) {
            // Cut word by word (then letter by letter) until it fits with its
            // ellipsis: the longest of those cuts that fits.
            const QChar ellipsis(0x2026);
            QStringList cuts{text};
            while (!cuts.last().isEmpty()) {
                const QString cut = cuts.last();
                const int space = int(cut.lastIndexOf(QLatin1Char(' ')));
                cuts.append(space > 0 && cut.size() - space < 20 ? cut.left(space).trimmed() : cut.chopped(1));
            }
            // cuts run from the longest to the empty one, which always stands.
            const int shortest = int(cuts.size()) - 1;
            const int kept = shortest - largestFitting(0, shortest, [&](int fromEnd) {
                                 return fromEnd == 0 || fits(font, cuts[shortest - fromEnd] + ellipsis);
                             });
            text = cuts.value(kept) + ellipsis;
        }
        m_fitting = false;
        show(text);
        // The memo's own layout has the last word: cut further while it would scroll.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text)) {
            const QChar ellipsis(0x2026);
            while (memo->verticalScrollBar()->maximum() > 0 && text.size() > 1) {
                if (text.endsWith(ellipsis))
                    text.chop(1);
                const int space = int(text.lastIndexOf(QLatin1Char(' ')));
                text = (space > 0 && text.size() - space < 20 ? text.left(space).trimmed() : text.chopped(1)) + ellipsis;
                show(text);
            }
        }
        m_text->setToolTip(text == m_whole ? QString() : m_whole);
    }

    QWidget *m_text;
    QString m_whole;
    QString m_lastShown;
    int m_basePixels = 0;
    bool m_fitting = false;
};

} // namespace

void fitTopBarTexts(QWidget *bar)
{
    for (QWidget *w : bar->findChildren<QWidget *>()) {
        auto *label = qobject_cast<QLabel *>(w);
        if (!qobject_cast<QPlainTextEdit *>(w) && !(label && label->pixmap().isNull()))
            continue;
        if (!w->property("topBarFitted").toBool()) {
            w->setProperty("topBarFitted", true);
            new TopBarTextFitter(w);
        }
    }
}

void Twndscreencontroller::setupTopBar()
{
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->BMail, "Contacto"},
        {ui->Btarifa, "Tarifa"},
        {ui->Bpedidos, "Mi cuenta / Mis pedidos"},
        {ui->BXat, "Chat"},
        {ui->BFaq, "Preguntas frecuentes"},
        {ui->Blogin, "Iniciar la sesión / Registro de usuario"},
    };
    for (const auto &[button, text] : hints) {
        const QString hint = QString::fromUtf8(text);
        TBitmapSpeedButton *b = button;
        b->OnMouseEnter = [this, b, hint](TObject *) { showhint(TSession::classTranslate(hint), b); };
        b->OnMouseLeave = [this](TObject *) { hidehint(); };
    }
    ui->BMail->OnClick = [this](TObject *) { BMailClick(); };
    ui->BFaq->OnClick = [this](TObject *) { BFaqClick(); };
    ui->Bpedidos->OnClick = [this](TObject *) { BpedidosClick(); };
    ui->Btarifa->OnClick = [this](TObject *) { BtarifaClick(); };
    ui->BXat->OnClick = [this](TObject *) { BXatClick(); };
    ui->Blogin->OnClick = [this](TObject *) { BloginClick(); };
    ui->BHelpUrl->OnClick = [this](TObject *s) { BHelpUrlClick(s); };
    ui->BPriceUrl->OnClick = [this](TObject *s) { BPriceUrlClick(s); };
    ui->BWebOk->OnClick = [this](TObject *) { BWebOkClick(); };
    ui->Ilogoinfo->hide();
    // Captions beside their pictures.
    for (TBitmapSpeedButton *b : {ui->BHelpUrl, ui->BPriceUrl, ui->Blogin, ui->Bok, ui->Pmessagepath, ui->BWebOk, ui->BDemo})
        b->SetTextAlign(TTextAlign::Leading);
}

void Twndscreencontroller::BMailClick()
{
    openLink(bookConfig().REGISTER_URL5);
}

void Twndscreencontroller::BFaqClick()
{
    openLink(bookConfig().REGISTER_URL4);
}

void Twndscreencontroller::BpedidosClick()
{
    openLink(bookConfig().REGISTER_URL3);
}

void Twndscreencontroller::BtarifaClick()
{
    const QString url2 = bookConfig().REGISTER_URL2;
    if (url2.isEmpty() || TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    const QString product = s->prod ? s->prod->code : QString();
    const QString xmldata = s->magento ? s->magento->xmldata : QString();
    ShellOpen(TBaseHttpUtil::GetLaunchurl_URl(THttpUtil::instance()->getBASE_URL(), url2, xmldata, s->storeid,
                                              s->substoreid, product));
}

void Twndscreencontroller::BXatClick()
{
    auto *chat = programWindowAs<TWNDXat>(QStringLiteral("TWNDXat"));
    if (!chat)
        return;
    QWidget *lo = chat->LO();
    // Docked along the right edge, 300 wide, below the top bar.
    if (lo->parentWidget() != this)
        lo->setParent(this);
    lo->setVisible(!lo->isVisible());
    lo->raise();
    // In the language chosen meanwhile: the language buttons translate only
    // what the main window holds at that moment.
    if (lo->isVisible() && !TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(lo);
    ScaleRootLResize();
    chat->FOnQueryinit = [lo](TObject *) { lo->setVisible(!lo->isVisible()); };
    chat->FOnQueryDeinit = [chat, lo](TObject *) {
        chat->DeInit();
        lo->hide();
    };
    if (lo->isVisible())
        chat->Init();
    else
        chat->DeInit();
}

void Twndscreencontroller::BloginClick()
{
    if (TSession::InstanceIsNull() || TSession::instance()->userid.isEmpty())
        return;
    // The start screen's login panel.
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    if (start)
        start->ShowLoginPanel();
}
