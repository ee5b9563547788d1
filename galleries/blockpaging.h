#pragma once

// Paging a long photo list in blocks, shared by the photo lists of the
// galleries and the wizard: one button per block ("1-50", "51-100", …), the
// arrows that turn to the block before or after, and the grid the block's
// thumbnails sit in.

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QTimer;
class QWidget;

// "first-last" for the block starting at the 1-based photo first, its last
// photo the count-th at most.
QString blockCaption(int first, int perBlock, int count);
// The photos in one block: the store's setting, 50 without one.
int photosPerBlockSetting();

// How large a block button's caption is written.
enum class BlockCaptionSize { Default, TenPixels, TenPoints };
// A block button captioned caption in row, named name when one is given: it
// takes no keyboard focus, a click hands it to click, and it joins blocks,
// shown. The caller places it.
QPushButton *addBlockButton(QList<QPushButton *> &blocks, QWidget *row, const QString &caption, const QString &name,
                            BlockCaptionSize size, const std::function<void(QPushButton *)> &click);
// The height of a bar of block buttons: the height its layout gives
// (laidOut), or more when the rows it holds need it, so no row is cut off.
int blockBarHeight(int laidOut, int rows);
// The width a block button needs to show its caption whole in the font it is
// drawn in: 50 at least, more for long captions ("1001-1050").
int blockButtonWidth(QPushButton *button);
// Lays the block buttons out in rows of at most maxColumns equal columns,
// each as wide as the widest caption needs, as many to a row as width
// holds (one at least); answers the number of rows.
int flowBlockButtons(const QList<QPushButton *> &blocks, int width, int maxColumns);
// The block buttons in order, 20 high and as wide as blockButtonWidth, left
// to right in rows no wider than rowWidth (a button too wide for any row
// gets one of its own). Answers the number of rows.
int layBlockButtons(const QList<QPushButton *> &blocks, int rowWidth);
// An arrow's timer has run out: it stops, and press gets the block button
// step places after current (before, when negative), when there is one.
void turnBlock(QTimer *timer, const QList<QPushButton *> &blocks, const QPushButton *current, int step,
               const std::function<void(QPushButton *)> &press);
// Every block button but the current one can be pressed.
void markCurrentBlock(const QList<QPushButton *> &blocks, const QPushButton *current);
// A grid cell (thumbnail or arrow) at its 0-based slot of a grid of columns
// cells of width by height, 8 apart, 5 in from the corner.
void placeGridCell(QWidget *cell, int slot, int width, int height, int columns);
