#pragma once

#include "placeholderbases.h"
#include "udtptypes.h"

#include <QList>
#include <QString>

#include <functional>

// The property panels, colour pickers and the retouch dialog until their own
// designs land: each is a panel (or dialog) of its kind under its class name,
// with the operations the designer calls and the events it binds. The
// position, image and text panels are built (upospanel.h, uwndimaprops.h,
// uwndtextprops.h).

class TDtpBarcode;
class TDtpCalendar;
class TDtpClipArt;
class TDtpImage;
class TDtpMemo;
class TDtpRectangle;
class TDtpShape;
class TWebFont;

// A panel's content changed its size: the panel's content layout.
using TOnContainerSizeChange = std::function<void(QWidget *content)>;

// A property panel: its content sits in one root the designer docks.
class PropertyPanelPlaceholder : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit PropertyPanelPlaceholder(QWidget *parent = nullptr);

    // Translates the panel's texts.
    void Init() { ++inits; }
    // Gives the panel's first control the focus.
    void SetDefFocus() { ++focused; }

    int inits = 0;
    int focused = 0;
};

class Twndrectangleprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndrectangleprops(QWidget *parent = nullptr);

    // Binds the panel to a rectangle (null: none).
    void setrectangle(TDtpShape *s) { shape = s; }
    // The panel's content, which a pinned panel lends to the left column.
    QWidget *LRectangleProps() const { return lay; }

    TDtpShape *shape = nullptr;
};

class Twndcalendarprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndcalendarprops(QWidget *parent = nullptr);

    void setcalendar(TDtpCalendar *c) { shape = c; }

    TDtpCalendar *shape = nullptr;
    TNotifyEvent FOnShowMyCalendars;
    // A day was chosen: the sender is the calendar object.
    TNotifyEvent fondateselected;
    TDescEvent FOnRequestDesc;
};

class Twndbarcodeprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndbarcodeprops(QWidget *parent = nullptr);

    void setbarcode(TDtpBarcode *b) { shape = b; }

    TDtpBarcode *shape = nullptr;
};

class TWNDClipArtprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit TWNDClipArtprops(QWidget *parent = nullptr);

    void setclipart(TDtpClipArt *c) { shape = c; }

    TDtpClipArt *shape = nullptr;
    TOnContainerSizeChange FOnContainerSizeChange;
    TNotifyEvent FOnNeedShowPosition;
};

// The two colour pickers share four preferred colours.
class ColourPickerPlaceholder : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit ColourPickerPlaceholder(QWidget *parent = nullptr);

    void setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4);
    void getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const;

    TNotifyEvent FonColorPredefschange;

private:
    quint32 m_predefs[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class Twndcolor : public ColourPickerPlaceholder
{
    Q_OBJECT
public:
    explicit Twndcolor(QWidget *parent = nullptr);
};

class Twnddegradats : public ColourPickerPlaceholder
{
    Q_OBJECT
public:
    explicit Twnddegradats(QWidget *parent = nullptr);
};

// The image retouch dialog.
class Twndredeye : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit Twndredeye(QWidget *parent = nullptr);
};
