#pragma once

#include "udtpmemo.h"

// The text on a photo book's spine: one line between fixed margins, placed
// by the page and never moved by the user.
class TDtpLlom : public TDtpMemo
{
public:
    MODEL_CLASS_NAME(TDtpLlom)
    TDtpLlom(QGraphicsItem *canvasl, TDtpPage *pare);

    TBasellom *getxmlData() const { return static_cast<TBasellom *>(xmldata()); }

    float getextraMargeL() const override { return TBasellom::getextraMargeL(); }
    float getextraMargeR() const override { return TBasellom::getextraMargeR(); }
    // Line breaks become blanks.
    void SetTextsProps_NoEventsCall(const QString &v, float size, quint32 color, quint32 bckcolor,
                                    int bckalpha) override;
};
