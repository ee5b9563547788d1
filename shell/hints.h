#pragma once

#include "tobject.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

// The pending floating hint: the size of the control it belongs to, where
// the panel goes (main-window coordinates) and its text.
class THintInfo : public TObject
{
public:
    float controlw = 0, controlh = 0;
    float x = 0, y = 0;
    QString s;
};

// The same for the help callout.
class THelpInfo : public TObject
{
public:
    float controlw = 0, controlh = 0;
    float x = 0, y = 0;
    QString s;
};

// The hint panel's size for a text of that width: over 250 pixels 161 x 65,
// over 150 pixels 161 x 40, else the text's width + 20 by 25.
QSizeF hintSize(double textWidth);

// Where the hint goes. With a control: below it (10 % in from its left,
// 10 % of its height below it), flipped to its left or above it where the
// panel would reach the window's width or the bottom. Without one: 10
// pixels right of and below the pointer, pulled back inside the same edges.
struct HintPlacementInput
{
    double textWidth = 0;
    bool withControl = false;
    QPointF controlPos; // the control's top-left corner
    QSizeF controlSize;
    QPointF mouse; // the pointer, without a control
    double windowWidth = 0;
    double bottom = 0;
};

struct HintPlacement
{
    QSizeF size;
    QPointF pos;
};

HintPlacement hintPlacement(const HintPlacementInput &in);
