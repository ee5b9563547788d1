#pragma once

#include "uwndbasethumb.h"

class ThumbCircle;
class ThumbImage;
class ThumbLabel;

// A photo thumbnail: a number badge, a use badge (how many page objects use
// the photo, in the uploaded colour once it is on the server), rotate and
// featured buttons, and the picture's origin for the drop. A press on the
// picture begins a drag.
class TWindowLessImagethumb : public TWindowLessbasethumb
{
public:
    // usedEnabled: the thumbnail shows a use badge at all.
    explicit TWindowLessImagethumb(bool usedEnabled);

    // The class-wide icons of the rotate and featured buttons; the rotate
    // icon is copied when a thumbnail is made.
    static void setbms(const QImage &_BmRotate, const QImage &_BmDestaca, const QImage &_BmNoDestacada);

    virtual void RefreshUsed();
    void Setwidth(float x) override;
    void Setheight(float x) override;
    // used := count.
    void Setused(int count) override;
    // FOnEndDrag.
    void dragEnded() override;

    // --- properties ------------------------------------------------------------
    void setwebavailable(bool b);
    bool webavailable() const { return fwebavailable; }
    // The number badge shows the text, and only a text that is not empty.
    void setNum(const QString &text);
    void HideNum();
    void setdestacable(bool b);
    bool destacable() const;
    void setdestacada(bool b);
    bool destacada() const { return FDestacada; }
    void setrotable(bool b);
    bool usedEnabled() const { return fusedEnabled; }

    // --- events (sender: the thumbnail) ------------------------------------------------
    TNotifyEvent FOnUsedEnter, FOnUsedExit;
    TNotifyEvent FOnBeginDrag, FOnEndDrag;
    TNotifyEvent FOnRotateL, FOnRotateR, FOnDestaca;
    TNotifyEvent fonusedclick;

    bool dragging = false;

    // --- the badges and buttons (null until first needed) -----------------------------
    ThumbCircle *IWebAvailable = nullptr;
    ThumbLabel *Lused = nullptr;
    ThumbCircle *Circle1 = nullptr;
    ThumbLabel *TNum = nullptr;
    ThumbCircle *CRotateR = nullptr, *CRotateL = nullptr, *CDestaca = nullptr;
    ThumbImage *IRotateR = nullptr, *IRotateL = nullptr, *IDestaca = nullptr;

protected:
    void placeButtons();

    bool fusedEnabled = false;
    bool fwebavailable = false;
    bool FDestacada = false;
};

// A background: a photo thumbnail that never shows a use badge.
class TWindowLessBckthumb : public TWindowLessImagethumb
{
public:
    explicit TWindowLessBckthumb(bool usedEnabled);
    void RefreshUsed() override {}
};

// The colour a circle takes from three configured bytes and an alpha.
QColor badgeColour(quint8 r, quint8 g, quint8 b, int alpha);
