#pragma once

#include "placeholderbases.h"
#include "udtptypes.h"

#include <QList>
#include <QString>

#include <functional>

// The property panels, colour pickers and the retouch dialog until their own
// designs land: each is a panel (or dialog) of its kind under its class name,
// with the operations the designer calls and the events it binds.

class TWebFont;

// A property panel: its content sits in one root the designer docks.
class PropertyPanelPlaceholder : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit PropertyPanelPlaceholder(QWidget *parent = nullptr);

    // Translates the panel's texts.
    void Init() { ++inits; }

    int inits = 0;
};

class TWNDTextProps : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit TWNDTextProps(QWidget *parent = nullptr);

    // The fonts the panel offers; not owned.
    void SetFonts(const QList<TWebFont *> &L) { LFonts = L; }

    QList<TWebFont *> LFonts;
};

class TDtpShape;

class Twndrectangleprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndrectangleprops(QWidget *parent = nullptr);

    // Binds the panel to a rectangle (null: none).
    void setrectangle(TDtpShape *s) { rectangle = s; }
    // The panel's content, which a pinned panel lends to the left column.
    QWidget *LRectangleProps() const { return lay; }

    TDtpShape *rectangle = nullptr;
};

class Twndcalendarprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndcalendarprops(QWidget *parent = nullptr);

    TNotifyEvent FOnShowMyCalendars;
    // A day was chosen: the sender is the calendar object.
    TNotifyEvent fondateselected;
};

class Twndbarcodeprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit Twndbarcodeprops(QWidget *parent = nullptr);
};

class TWNDClipArtprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit TWNDClipArtprops(QWidget *parent = nullptr);
};

class TWNDImaprops : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit TWNDImaprops(QWidget *parent = nullptr);

    TNotifyEvent FOnShowRedEyeEditor;
    TNotifyEvent FOnShowGPSEditor;
};

// The position, size and angle panel.
class TWNDPosPanel : public PropertyPanelPlaceholder
{
    Q_OBJECT
public:
    explicit TWNDPosPanel(QWidget *parent = nullptr);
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
