#include "layoutcheck.h"

#include "ubitmapspeedbutton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace {

// One shown widget, in the order the window paints them.
struct Shown
{
    QWidget *w = nullptr;
    QRect rect;      // in the window's coordinates
    QRect clip;      // what its ancestors leave of it
    bool scrolled = false; // inside a scroll area's viewport
    bool preview = false;  // part of a hover preview
    int order = 0;
    int last = 0; // the order of its last descendant
};

// Pixels of rounding that a fit may be off by.
constexpr int Slack = 1;

QString nameOf(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    // The owner of a button's part names it.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const TBitmapSpeedButton *>(p)) {
            name = (p->objectName().isEmpty() ? QStringLiteral("button") : p->objectName()) + QLatin1Char('.') + name;
            break;
        }
    if (const QWidget *p = w->parentWidget(); p && !p->objectName().isEmpty() &&
                                              !qobject_cast<const TBitmapSpeedButton *>(p))
        name += QStringLiteral(" (in ") + p->objectName() + QLatin1Char(')');
    return name;
}

QString quoted(const QString &text)
{
    QString t = text.simplified();
    if (t.size() > 60)
        t = t.left(57) + QStringLiteral("...");
    return QLatin1Char('"') + t + QLatin1Char('"');
}

bool elided(const QString &text)
{
    return text.contains(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
}

// An elided text is read whole from the tooltip.
bool elidedWithTooltip(const QString &shown, const QString &tooltip)
{
    if (tooltip.isEmpty() || !elided(shown))
        return false;
    QString head = shown;
    head.remove(QChar(0x2026));
    while (head.endsWith(QLatin1Char('.')))
        head.chop(1);
    return tooltip.startsWith(head.trimmed());
}

// Qt's own file dialog shortens a long folder path in its "Look in" box by
// design, keeping its ends; the whole path is in the box's list.
bool isFileDialogFolderBox(const QComboBox *box)
{
    return box->objectName() == QLatin1String("lookInCombo") && qobject_cast<const QFileDialog *>(box->window());
}

bool isPlain(const QLabel *l)
{
    return l->textFormat() == Qt::PlainText ||
           (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text()));
}

// The label's text box: its contents less margin and indent.
QRect labelBox(const QLabel *l)
{
    const int m = l->margin();
    QRect box = l->contentsRect().adjusted(m, m, -m, -m);
    if (l->indent() > 0) {
        if (l->alignment() & Qt::AlignLeft)
            box.setLeft(box.left() + l->indent());
        if (l->alignment() & Qt::AlignRight)
            box.setRight(box.right() - l->indent());
    }
    return box;
}

// Where a label's text is painted, in its own coordinates, and whether it
// fits its box.
QRect labelText(const QLabel *l, bool &fits)
{
    const QRect box = labelBox(l);
    if (isPlain(l)) {
        // A label with a buddy draws its "&" as the mnemonic's underline.
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0) |
                          (l->buddy() ? Qt::TextShowMnemonic : 0);
        const QRect need = QFontMetrics(l->font()).boundingRect(box, flags, l->text());
        fits = need.width() <= box.width() + Slack && need.height() <= box.height() + Slack;
        return need.intersected(l->rect()).isEmpty() ? box : need;
    }
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(l->font());
    doc.setHtml(l->text());
    if (l->wordWrap())
        doc.setTextWidth(box.width());
    const QSizeF size = doc.size();
    fits = (l->wordWrap() || doc.idealWidth() <= box.width() + Slack) && size.height() <= box.height() + Slack;
    return box;
}

bool isIcon(const QLabel *l)
{
    const QPixmap pm = l->pixmap();
    return !pm.isNull() && l->text().isEmpty() && l->width() <= 64 && l->height() <= 64;
}

TBitmapSpeedButton *buttonOf(const QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *b = qobject_cast<TBitmapSpeedButton *>(p))
            return b;
    return nullptr;
}

class Checker
{
public:
    explicit Checker(QWidget *window) : m_window(window) { collect(window, window->rect(), false, false); }

    QStringList run()
    {
        for (const Shown &s : m_shown) {
            checkText(s);
            checkButtonShowsSomething(s);
        }
        checkCovers();
        m_faults.removeDuplicates();
        return m_faults;
    }

private:
    void collect(QWidget *w, const QRect &clip, bool scrolled, bool preview)
    {
        for (QObject *o : w->children()) {
            auto *c = qobject_cast<QWidget *>(o);
            // Hints lie over the window for a moment by design.
            if (!c || c->isWindow() || !c->isVisible() || c->property("transientHint").toBool())
                continue;
            Shown s;
            s.w = c;
            s.rect = QRect(c->mapTo(m_window, QPoint(0, 0)), c->size());
            s.clip = clip.intersected(s.rect);
            s.scrolled = scrolled;
            s.preview = preview || c->property("hoverPreview").toBool();
            s.order = int(m_shown.size());
            const size_t at = m_shown.size();
            m_shown.push_back(s);
            if (!s.clip.isEmpty()) {
                const auto *area = qobject_cast<QAbstractScrollArea *>(c);
                const bool viewport = area != nullptr;
                collect(c, s.clip, scrolled || viewport, s.preview);
            }
            m_shown[at].last = int(m_shown.size()) - 1;
        }
    }

    void fault(const QWidget *w, const QString &what) { m_faults << nameOf(w) + QStringLiteral(": ") + what; }

    // The shown text rectangle of a text control, in window coordinates;
    // empty for others. Notes whether the text fits its box.
    QRect textRect(const Shown &s, bool *fits = nullptr, QString *shownText = nullptr) const
    {
        bool ok = true;
        QRect r;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(s.w)) {
            if (!l->text().isEmpty()) {
                r = labelText(l, ok);
                text = l->text();
            }
        } else if (auto *c = qobject_cast<ButtonCaption *>(s.w)) {
            if (!c->text.isEmpty()) {
                r = c->paintedTextRect().toAlignedRect();
                ok = c->showsWhole();
                text = c->shownText();
                if (!ok && text == c->text)
                    text += QStringLiteral(" (cut)");
            }
        } else if (auto *b = qobject_cast<QAbstractButton *>(s.w)) {
            if (!b->text().isEmpty()) {
                const QFontMetrics fm(b->font());
                int need = fm.horizontalAdvance(b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
                if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
                    need += b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                            b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
                else
                    need += 8;
                ok = need <= b->width() + Slack && fm.height() <= b->height() + Slack;
                r = b->rect();
                text = b->text();
            }
        } else if (auto *e = qobject_cast<QLineEdit *>(s.w)) {
            if (!e->text().isEmpty() && e->echoMode() == QLineEdit::Normal) {
                const QMargins m = e->textMargins();
                ok = QFontMetrics(e->font()).horizontalAdvance(e->text()) + m.left() + m.right() + 6 <= e->width();
                r = e->rect();
                text = e->text();
            }
        } else if (auto *cb = qobject_cast<QComboBox *>(s.w)) {
            if (!cb->currentText().isEmpty() && !isFileDialogFolderBox(cb)) {
                ok = QFontMetrics(cb->font()).horizontalAdvance(cb->currentText()) + 28 <= cb->width();
                r = cb->rect();
                text = cb->currentText();
            }
        }
        if (fits)
            *fits = ok;
        if (shownText)
            *shownText = text;
        return r.isEmpty() ? QRect() : r.translated(s.rect.topLeft());
    }

    // Whether a shown control paints over what lies below it, and where.
    QRect coverRect(const Shown &s) const
    {
        if (auto *b = qobject_cast<TBitmapSpeedButton *>(s.w)) {
            if (b->currentFill().alpha() > 0)
                return s.clip;
            QRect r;
            for (const Shown &part : m_shown)
                if (part.order > s.order && part.order <= s.last)
                    if (auto *l = qobject_cast<QLabel *>(part.w); l && isIcon(l))
                        r |= part.clip;
            auto *caption = b->findChild<ButtonCaption *>(QString(), Qt::FindDirectChildrenOnly);
            if (caption && caption->isVisible() && indexOf(caption) >= 0)
                r |= textRect(m_shown[size_t(indexOf(caption))]);
            return r.intersected(s.clip);
        }
        if (buttonOf(s.w))
            return {}; // a button's parts count as the button
        if (auto *l = qobject_cast<QLabel *>(s.w)) {
            if (!l->text().isEmpty())
                return textRect(s).intersected(s.clip);
            return l->pixmap().isNull() ? QRect() : s.clip;
        }
        if (qobject_cast<QAbstractButton *>(s.w) || qobject_cast<QLineEdit *>(s.w) ||
            qobject_cast<QComboBox *>(s.w) || qobject_cast<QAbstractSpinBox *>(s.w) ||
            qobject_cast<QTextEdit *>(s.w) || qobject_cast<QPlainTextEdit *>(s.w) ||
            qobject_cast<QListWidget *>(s.w))
            return s.clip;
        return {};
    }

    int indexOf(const QWidget *w) const
    {
        for (const Shown &s : m_shown)
            if (s.w == w)
                return s.order;
        return -1;
    }

    // Whether something drawn above s hides it whole (a dialog layer over
    // the step): then it is not read at all.
    bool hiddenWhole(const Shown &s) const
    {
        for (const Shown &o : m_shown) {
            if (o.order <= s.last || !o.clip.contains(s.clip))
                continue;
            // A modal layer (a dialog's dimmed overlay) puts what lies under
            // it out of play while the dialog shows.
            if (o.w->autoFillBackground() || o.w->testAttribute(Qt::WA_StyledBackground) ||
                o.w->testAttribute(Qt::WA_OpaquePaintEvent) || o.w->property("modalLayer").toBool() ||
                !coverRect(o).isEmpty())
                return true;
        }
        return false;
    }

    void checkText(const Shown &s)
    {
        if (s.clip.isEmpty())
            return;
        bool fits = true;
        QString text;
        const QRect r = textRect(s, &fits, &text);
        if (auto *edit = qobject_cast<QAbstractScrollArea *>(s.w)) {
            const bool textBox = qobject_cast<QTextEdit *>(s.w) || qobject_cast<QPlainTextEdit *>(s.w);
            // A box tall enough for a passage, whose scroll bar shows, is read by
            // scrolling it: a long message. A box of a line or two that
            // scrolls hides its text.
            const bool passage = edit->verticalScrollBar()->isVisible() &&
                                 edit->viewport()->height() >= 5 * QFontMetrics(s.w->font()).lineSpacing() &&
                                 edit->horizontalScrollBar()->maximum() == 0;
            if (textBox && !passage &&
                (edit->verticalScrollBar()->maximum() > 0 || edit->horizontalScrollBar()->maximum() > 0) &&
                !hiddenWhole(s)) {
                const QString t = qobject_cast<QTextEdit *>(s.w) ? qobject_cast<QTextEdit *>(s.w)->toPlainText()
                                                                 : qobject_cast<QPlainTextEdit *>(s.w)->toPlainText();
                fault(s.w, QStringLiteral("text box scrolls to show ") + quoted(t));
            }
            if (auto *list = qobject_cast<QListWidget *>(s.w))
                checkList(list, s);
            return;
        }
        if (r.isEmpty() || hiddenWhole(s))
            return;
        const QString tooltip = s.w->toolTip().isEmpty() && buttonOf(s.w) ? buttonOf(s.w)->toolTip() : s.w->toolTip();
        QString whole = text;
        if (auto *c = qobject_cast<ButtonCaption *>(s.w))
            whole = c->text;
        if (!fits) {
            // A line the customer types in cannot elide what is typed: it
            // runs past its edge, and is read whole from its tooltip.
            const auto *line = qobject_cast<QLineEdit *>(s.w);
            const bool typedWithTooltip = line && !line->isReadOnly() && tooltip == whole;
            if (!typedWithTooltip &&
                (!(elided(text) || text != whole) || !(tooltip == whole || elidedWithTooltip(text, tooltip))))
                fault(s.w, QStringLiteral("does not show its text whole: ") + quoted(whole));
        }
        // Clipped by a parent (inside a scroll area the rest scrolls in).
        if (!s.scrolled && !r.intersected(s.rect).isEmpty()) {
            const QRect visible = r.intersected(s.rect);
            if (!s.clip.adjusted(-Slack, -Slack, Slack, Slack).contains(visible)) {
                const QWidget *cutter = s.w->parentWidget();
                for (QWidget *p = s.w->parentWidget(); p && p != m_window; p = p->parentWidget())
                    if (!QRect(p->mapTo(m_window, QPoint(0, 0)), p->size())
                             .adjusted(-Slack, -Slack, Slack, Slack)
                             .contains(visible)) {
                        cutter = p;
                        break;
                    }
                fault(s.w, QStringLiteral("text ") + quoted(whole) + QStringLiteral(" is clipped by ") +
                               (cutter ? nameOf(cutter) : QStringLiteral("the window")));
            }
        }
    }

    // A button of ours with no fill of its own that shows neither its
    // caption nor its picture is a blank spot the customer cannot tell.
    void checkButtonShowsSomething(const Shown &s)
    {
        auto *b = qobject_cast<TBitmapSpeedButton *>(s.w);
        if (!b || s.clip.isEmpty() || b->currentFill().alpha() > 0 || hiddenWhole(s))
            return;
        for (const Shown &part : m_shown) {
            if (part.order <= s.order || part.order > s.last || part.clip.isEmpty())
                continue;
            if (auto *caption = qobject_cast<ButtonCaption *>(part.w)) {
                if (!caption->shownText().trimmed().isEmpty() && caption->color.alpha() > 0 &&
                    !textRect(part).intersected(part.clip).isEmpty())
                    return;
            } else if (auto *l = qobject_cast<QLabel *>(part.w); l && !l->pixmap().isNull()) {
                return;
            }
        }
        fault(b, QStringLiteral("shows neither text nor picture"));
    }

    void checkList(QListWidget *list, const Shown &s)
    {
        const QRect view = list->viewport()->rect();
        // The view's text box of an item: the item less the focus frame's
        // margins and the icon.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const QRect ir = list->visualItemRect(item);
            if (item->isHidden() || item->text().isEmpty() || !ir.intersects(view))
                continue;
            const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : list->font();
            // An item wider than the list runs past its side: the part left
            // of it is what shows (a list scrolls to the rest of its items,
            // not to the rest of a line).
            const int shown = std::min(ir.right(), view.right()) - std::max(ir.left(), view.left()) + 1;
            const int width =
                shown - 2 * margin - (item->icon().isNull() ? 0 : list->iconSize().width() + 2 * margin);
            const QSizeF need = itemTextSize(item->text(), font, width, list->wordWrap());
            const bool fits = need.width() <= width + Slack && need.height() <= ir.height() + Slack;
            if (!fits && item->toolTip() != item->text())
                fault(s.w, QStringLiteral("list item does not show its text whole: ") + quoted(item->text()));
        }
    }

    // The size an item view lays an item's text out in: its lines one under
    // another, wrapped at words (or anywhere in a long word) when the view
    // wraps.
    static QSizeF itemTextSize(QString text, const QFont &font, int width, bool wrap)
    {
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
        layout.setTextOption(option);
        qreal height = 0;
        qreal used = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
            used = qMax(used, line.naturalTextWidth());
        }
        layout.endLayout();
        return {used, height};
    }

    void checkCovers()
    {
        // What may be covered: texts and icons.
        for (const Shown &t : m_shown) {
            if (t.clip.isEmpty())
                continue;
            QRect target;
            bool icon = false;
            if (auto *l = qobject_cast<QLabel *>(t.w); l && isIcon(l)) {
                target = t.clip;
                icon = true;
            } else {
                target = textRect(t).intersected(t.clip);
            }
            if (target.isEmpty() || hiddenWhole(t))
                continue;
            TBitmapSpeedButton *owner = buttonOf(t.w);
            for (const Shown &w : m_shown) {
                if (w.order == t.order || (w.order > t.order && w.order <= t.last) ||
                    (t.order > w.order && t.order <= w.last))
                    continue; // itself, its parts or its owners
                // A hover preview lies over the page while the pointer rests
                // on a thumbnail: what it covers reads again when it goes.
                if (w.preview && !t.preview)
                    continue;
                const auto *wl = qobject_cast<QLabel *>(w.w);
                const bool wIcon = wl && isIcon(wl);
                QRect over;
                if (owner && buttonOf(w.w) == owner) {
                    // Inside one button only its icon and its caption can meet.
                    if (!(wIcon && qobject_cast<ButtonCaption *>(t.w)))
                        continue;
                    over = w.clip;
                } else {
                    if (w.order < t.order && !wIcon)
                        continue; // below it
                    if (icon && wIcon)
                        continue;
                    over = coverRect(w);
                }
                const QRect common = over.intersected(target);
                if (common.width() < 2 || common.height() < 2)
                    continue;
                QString text;
                textRect(t, nullptr, &text);
                fault(t.w, (icon ? QStringLiteral("icon") : QStringLiteral("text ") + quoted(text)) +
                               QStringLiteral(" is covered by ") + nameOf(w.w));
            }
        }
    }

    QWidget *m_window;
    std::vector<Shown> m_shown;
    QStringList m_faults;
};

} // namespace

QStringList layoutFaults(QWidget *window)
{
    if (!window || !window->isVisible())
        return {};
    return Checker(window).run();
}
