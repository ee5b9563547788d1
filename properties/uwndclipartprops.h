#pragma once

#include "ubookform.h"
#include "udtpshape.h"

#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpClipArt;
class TWNDPosPanel;

namespace Ui {
class WNDClipArtprops;
}

// The side panel of a clipart: its preview, quarter turns (the box turns
// about its centre with it), the mirror, the stacking order and the shadow.
// Every edit goes to the clipart, whose setters record the undo steps.
class TWNDClipArtprops : public TToolForm
{
    Q_OBJECT
public:
    explicit TWNDClipArtprops(QWidget *parent = nullptr);
    ~TWNDClipArtprops() override;

    void Init();
    void setclipart(TDtpClipArt *s);

    // --- handlers -------------------------------------------------------------------------
    void BRotateLClick();
    void BRotateRClick();
    void BFlipClick();
    void BBringtoFrontClick();
    void BSendToBackClick();
    void BShadowClick();
    void BShadowDelClick();
    void BShowPospanelClick();

    // --- controls -------------------------------------------------------------------------
    QFrame *LClipartProps() const;
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    QLabel *Ima() const;

    // --- events and fields --------------------------------------------------------------------
    TNotifyEvent FOnNeedShowPosition;
    std::function<void(QWidget *content)> FOnContainerSizeChange;
    ShapePointer<TDtpClipArt> FClipArt; // weak: null once the object is freed
    TdtpDocument *doc = nullptr;
    TWNDPosPanel *frmpos = nullptr;

private:
    void FormCreate();
    void ShowPreview();
    void rotateBy(int degrees);
    void setRowHeight(QWidget *row, int h);
    void guarded(const QString &tag, const std::function<void()> &handler);

    std::unique_ptr<Ui::WNDClipArtprops> ui;
    QPointer<QFrame> m_root;
};
