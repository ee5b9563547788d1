#pragma once

#include <functional>

// Photo uploads wait until the order: the administrator's "Enviar al
// comprar" sets it; the order window wakes the uploader while it orders
// and pauses it again afterwards.
bool DeferUploadsUntilOrder();
void setDeferUploadsUntilOrder(bool on);

// What the administrator tools do with the designer's working document;
// the designer sets these (unset: nothing happens).
struct DesignerDocumentHooks
{
    // The selected object of the current page: its effects at low
    // resolution, its on-screen control fetched, its effects at high
    // resolution again, so that every effect is computed anew.
    std::function<void()> clearPrecalcs;
    // Writes the shadow into every shadow effect of the current page's
    // objects, stores it as the document's predefined shadow and repaints
    // the page.
    std::function<void(float ofx, float ofy, float dif, float transp)> setShadow;
};
void setDesignerDocumentHooks(DesignerDocumentHooks hooks);
DesignerDocumentHooks designerDocumentHooks();
