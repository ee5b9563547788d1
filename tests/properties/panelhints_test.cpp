// The panels' buttons explain themselves: the pointer on a button shows its
// hint through the main window, leaving it hides the hint.
#include "panelscenes.h"

#include <QLabel>

using namespace panelscenes;

// One designer serves the whole table, so each turn has to end with the hint hidden again; a panel
// left open would let the next turn's visibility check pass on the old hint.
TEST(PanelHints, EachButtonShowsItsHint)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    Twndscreencontroller *main = wndscreencontroller();
    auto *hint = WindowTestEnvironment::find<QLabel>(main, QStringLiteral("THint"));
    auto *panel = WindowTestEnvironment::find(main, QStringLiteral("PHint"));
    struct Case
    {
        const char *object, *button, *hint;
    } cases[] = {
        {"PHOTO1", "BZoomIn", "Ampliar el zoom"},
        {"PHOTO1", "BCrop2Casella", "Ajustar foto a caja"},
        {"PHOTO1", "CBAutoCrop", "Automodificar encuadre para llenar la casilla"},
        {"PHOTO1", "BQuitMaskFrame", "Eliminar el marco o la máscara"},
        {"CAPTION", "Bpredef", "Predeterminar el aspecto para los nuevos textos"},
        {"CAPTION", "BAlignJustified", "Texto justificado"},
        {"CAPTION", "CBWordWrap", "Salto de linea automático"},
        {"CAPTION", "RBackColorClear", "Quitar el relleno"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        TDtpShape *s = shapeById(d->doc.get(), c.object);
        select(d, s);
        // The object's type picks the panel: a TDtpMemo, as CAPTION, looks its button up in
        // WNDTextProps, and anything else, as PHOTO1, in WNDImaprops. A new row has to pair its
        // button with an object of the right kind.
        TBitmapSpeedButton *b = dynamic_cast<TDtpMemo *>(s) ? d->WNDTextProps->button(c.button)
                                                            : d->WNDImaprops->button(c.button);
        ASSERT_TRUE(b);
        reveal(b);
        ASSERT_TRUE(b->OnMouseEnter);
        b->OnMouseEnter(b);
        // The timer's handler is called directly, so the check needs no wait.
        main->TimerHintTimer();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(hint->text(), c.hint);
        b->OnMouseLeave(b);
        EXPECT_FALSE(panel->isVisible());
    }
}
