/*
 * Builds the simple panels, colour pickers and retouch dialog that stand in for the designed ones.
 * Each concrete constructor creates its root first and registers the form last, so a registered
 * form already has its content. The two pickers also inherit storage for four preferred colours.
 */
#include "placeholderpanels.h"

PropertyPanelPlaceholder::PropertyPanelPlaceholder(QWidget *parent) : PlaceholderToolForm(parent) {}

Twndrectangleprops::Twndrectangleprops(QWidget *parent) : PropertyPanelPlaceholder(parent)
{
    buildRoot(QStringLiteral("LRectangleProps"));
    RegisterReadyForm(this);
}

Twndcalendarprops::Twndcalendarprops(QWidget *parent) : PropertyPanelPlaceholder(parent)
{
    buildRoot(QStringLiteral("LCalendarProps"));
    RegisterReadyForm(this);
}

Twndbarcodeprops::Twndbarcodeprops(QWidget *parent) : PropertyPanelPlaceholder(parent)
{
    buildRoot(QStringLiteral("LBarcodeProps"));
    RegisterReadyForm(this);
}

TWNDClipArtprops::TWNDClipArtprops(QWidget *parent) : PropertyPanelPlaceholder(parent)
{
    buildRoot(QStringLiteral("LClipartProps"));
    RegisterReadyForm(this);
}


ColourPickerPlaceholder::ColourPickerPlaceholder(QWidget *parent) : PropertyPanelPlaceholder(parent) {}

// Only stores the colours: FonColorPredefschange is not fired, so a caller that needs listeners
// told must do that itself.
void ColourPickerPlaceholder::setpredefs(quint32 c1, quint32 c2, quint32 c3, quint32 c4)
{
    m_predefs[0] = c1;
    m_predefs[1] = c2;
    m_predefs[2] = c3;
    m_predefs[3] = c4;
}

void ColourPickerPlaceholder::getpredefs(quint32 &c1, quint32 &c2, quint32 &c3, quint32 &c4) const
{
    c1 = m_predefs[0];
    c2 = m_predefs[1];
    c3 = m_predefs[2];
    c4 = m_predefs[3];
}

Twndcolor::Twndcolor(QWidget *parent) : ColourPickerPlaceholder(parent)
{
    buildRoot(QStringLiteral("LColor"));
    RegisterReadyForm(this);
}

Twnddegradats::Twnddegradats(QWidget *parent) : ColourPickerPlaceholder(parent)
{
    // The same root string as in Twndcolor, so it does not tell the two pickers apart.
    buildRoot(QStringLiteral("LColor"));
    RegisterReadyForm(this);
}

Twndredeye::Twndredeye(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    RegisterReadyForm(this);
}
