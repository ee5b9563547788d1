/*
 * Divides a long gallery into blocks and arranges the buttons that switch between them, as well as
 * the cells of the grid. Callers add buttons to a list of their own, then place them in equal
 * columns or in rows of varying widths. The order of that list is the paging order, so stepping to
 * a neighbour relies on it. Nothing is kept here between calls.
 */
#include "blockpaging.h"

#include "thumbwidgets.h"
#include "uappdata.h"
#include "usession.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

// Null past either end, or when current is none of the blocks.
QPushButton *neighbourBlock(const QList<QPushButton *> &blocks, const QPushButton *current, int step)
{
    // The cast only satisfies indexOf(); the button is compared, not changed.
    const qsizetype i = blocks.indexOf(const_cast<QPushButton *>(current));
    if (i < 0 || i + step < 0 || i + step >= blocks.size())
        return nullptr;
    return blocks[i + step];
}

} // namespace

// Counts from 1 and cuts the last block short: 51, 50 and 73 give "51-73".
QString blockCaption(int first, int perBlock, int count)
{
    return QString::number(first) + QLatin1Char('-') + QString::number(std::min(count, first + perBlock - 1));
}

int photosPerBlockSetting()
{
    if (TSession::InstanceIsNull())
        return 50;
    const TGenconfig *g = TSession::instance()->genconfig.get();
    return g && g->data && g->data->imasperpage > 0 ? g->data->imasperpage : 50;
}

// The row owns the button as its parent; the list holds a plain pointer that dangles once the row
// is deleted.
QPushButton *addBlockButton(QList<QPushButton *> &blocks, QWidget *row, const QString &caption, const QString &name,
                            BlockCaptionSize size, const std::function<void(QPushButton *)> &click)
{
    auto *b = new QPushButton(caption, row);
    if (!name.isEmpty())
        b->setObjectName(name);
    if (size != BlockCaptionSize::Default) {
        QFont f = b->font();
        if (size == BlockCaptionSize::TenPixels)
            f.setPixelSize(10);
        else
            f.setPointSize(10);
        b->setFont(f);
    }
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, b, [b, click] { click(b); });
    // A child added to a row already on screen stays hidden until shown.
    b->show();
    blocks.append(b);
    return b;
}

int blockBarHeight(int laidOut, int rows)
{
    return std::max(laidOut, rows * 20 + 5);
}

int blockButtonWidth(QPushButton *button)
{
    // A style sheet may set the caption's font when the button is polished.
    button->ensurePolished();
    // The caption, the style's margins on either side and the frame.
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int need = QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2 * std::max(margin, 4) +
                     2 * std::max(frame, 2);
    return std::max(50, need);
}

int flowBlockButtons(const QList<QPushButton *> &blocks, int width, int maxColumns)
{
    if (blocks.isEmpty())
        return 0;
    int column = 50;
    for (QPushButton *b : blocks)
        column = std::max(column, blockButtonWidth(b));
    // At least one column, or a narrow width would cause a division by zero below. Width 320,
    // column 60 and maximum 8 give 5 columns; 12 buttons then take 3 rows.
    const int columns = std::max(1, std::min(maxColumns, width / column));
    for (int i = 0; i < blocks.size(); ++i)
        blocks[i]->setGeometry((i % columns) * column, (i / columns) * 20, column, 20);
    return int((blocks.size() + columns - 1) / columns);
}

int layBlockButtons(const QList<QPushButton *> &blocks, int rowWidth)
{
    int x = 0;
    int y = 0;
    int rows = blocks.isEmpty() ? 0 : 1;
    for (QPushButton *b : blocks) {
        const int w = blockButtonWidth(b);
        // Testing x lets a button wider than the row stay on it alone, without an empty row above.
        if (x > 0 && x + w > rowWidth) {
            x = 0;
            y += 20;
            ++rows;
        }
        b->setGeometry(x, y, w, 20);
        x += w;
    }
    return rows;
}

void turnBlock(QTimer *timer, const QList<QPushButton *> &blocks, const QPushButton *current, int step,
               const std::function<void(QPushButton *)> &press)
{
    // Stops even at either end, where nothing is pressed.
    timer->stop();
    if (QPushButton *b = neighbourBlock(blocks, current, step))
        press(b);
}

void markCurrentBlock(const QList<QPushButton *> &blocks, const QPushButton *current)
{
    for (QPushButton *b : blocks)
        b->setEnabled(b != current);
}

// Slots count from 0 and columns must be positive. Slot 7 of 3 columns, with cells of 100 by 80,
// lands at 113, 181.
void placeGridCell(QWidget *cell, int slot, int width, int height, int columns)
{
    const int x = (width + 8) * (slot % columns) + 5;
    const int y = (height + 8) * (slot / columns) + 5;
    if (auto *part = dynamic_cast<ThumbPart *>(cell))
        part->setLogicalPos(x, y);
    else
        cell->move(x, y);
}
