#pragma once

#include "tobject.h"

#include <QtGlobal>

#include <functional>

class NumberBox;

// How a property panel asks the designer for the colour window: the
// callbacks the window calls as the customer picks (a colour, a fill
// alpha) and the five callbacks of its alpha box, which follow the panels'
// number-box protocol.
using TOnPaletteColorChangeEvent = std::function<void(quint32 v)>;
using TOnPaletteAlphaChangeEvent = std::function<void(int v)>;
using TonTractaEnter = std::function<void(NumberBox *SB)>;
using TonTractaExit = std::function<void(NumberBox *SB)>;
using TonTractaKeyUp = std::function<void(quint16 &key, NumberBox *SB)>;
using TOnTractaChange = std::function<void(NumberBox *SB, float x, bool setinitialvalue)>;
using TonTractaInc = std::function<void(NumberBox *SB, float x)>;

using TOnNeedColorPalette =
    std::function<void(bool showalpha, TOnPaletteColorChangeEvent Oncolorchange,
                       TOnPaletteAlphaChangeEvent OnAlphachange, TonTractaEnter ontractaenter,
                       TonTractaExit ontractaexit, TonTractaKeyUp ontractakeyp, TOnTractaChange ontractachange,
                       TonTractaInc ontractainc, quint32 color, int alpha, TNotifyEvent OnAcepted,
                       TNotifyEvent OnCanceled, bool setbackcolorvisible)>;
