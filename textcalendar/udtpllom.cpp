/*
 * Sets up a memo that cannot be moved, with automatic font size in place of automatic margins, and
 * turns CRLF pairs into blanks before the inherited setter stores and draws the text.
 */
#include "udtpllom.h"

TDtpLlom::TDtpLlom(QGraphicsItem *canvasl, TDtpPage *pare) : TDtpMemo(canvasl, pare, std::make_unique<TBasellom>())
{
    // These assignments must follow the inherited constructor, which sets other defaults for the
    // same fields.
    FAllowMovement = {};
    getxmlData()->fautomargin = false;
    getxmlData()->ffontautosize = true;
    FMinHeight = 0;
}

void TDtpLlom::SetTextsProps_NoEventsCall(const QString &v, float size, quint32 color, quint32 bckcolor, int bckalpha)
{
    QString line = v;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    TDtpMemo::SetTextsProps_NoEventsCall(line, size, color, bckcolor, bckalpha);
}
