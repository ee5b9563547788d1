#pragma once

#include "uwndbasethumb.h"

class ThumbButton;
class ThumbCircle;
class ThumbImage;
class ThumbLabel;

// A template page's thumbnail: a page number, a trash button and, while
// the template still has to be downloaded, a download button in place of
// the drag. TagObject is the template's base page.
class TWindowLesstemplatethumb : public TWindowLessbasethumb
{
public:
    TWindowLesstemplatethumb();

    // The class-wide icon of the trash button.
    static void setbms(const QImage &_BmTrash);

    void Setwidth(float x) override;
    void Setheight(float x) override;

    // The page number; its circle shows also for an empty text.
    void setNum(const QString &text);
    // The template must be downloaded before use: no drag, a download
    // button. setenabled: it can be used.
    void setdisabled();
    void setenabled();
    void settrashable(bool b);

    // --- events (sender: the thumbnail) ---------------------------------------------
    TNotifyEvent FOnTrashEnter, FOnTrashExit, FOnTrash;
    TNotifyEvent FOnDownloadClick;
    TNotifyEvent FOnBeginDrag, FOnEndDrag;

    bool dragging = false;
    QString filename; // free for the template gallery

    // --- the parts (the trash button and B only once needed) --------------------------
    ThumbCircle *CTrash = nullptr;
    ThumbImage *ITrash = nullptr;
    ThumbCircle *Circle1 = nullptr;
    ThumbLabel *TNum = nullptr;
    ThumbButton *B = nullptr;

private:
    void placeTrash();
};
