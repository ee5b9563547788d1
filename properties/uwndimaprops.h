#pragma once

#include "paletteevents.h"
#include "panelsupport.h"
#include "udtpshape.h"
#include "ubookform.h"
#include "udtptypes.h"
#include "udtpundo.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class NumberBox;
class QFrame;
class QLabel;
class QTimer;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpImage;
class TDtpPage;
class TDtpShape;
class TSelection;
class TWNDPosPanel;
class XmlDocument;

namespace Ui {
class WNDImaprops;
}

// The side panel of the selected image box or page background: a preview
// of the picture with the crop rectangle over it, zoom, the two fits and
// automatic framing, rotation and mirror, stacking, clearing, the fill
// colour, frames and masks, the shadow and the border line, and the copies
// of shadow, border, frame or mask and background to the page or to the
// whole project. Every edit goes to the bound image; the designer docks
// the root LImaProps and answers the events.
class TWNDImaprops : public TToolForm
{
    Q_OBJECT
public:
    explicit TWNDImaprops(QWidget *parent = nullptr);
    ~TWNDImaprops() override;

    // Translates the panel's texts.
    void Init();
    // Binds the panel to an image or a background, or unbinds it.
    void setima(TDtpImage *s);
    // Places the crop rectangle from the bound image's crop; no crop is
    // written. The argument is not read.
    void setcropvalues(TDtpShape *ima);
    // Rebuilds the preview picture, then places the rectangle.
    void InitSel();
    void SetBImaclearEnabled();

    // --- crop ---------------------------------------------------------------------------------
    void SelChange();
    void SelTrack();
    void BZoomInClick();
    void BZoomOutClick();
    void BCrop2AllClick();
    void BCrop2CasellaClick();
    void CBAutoCropClick();
    void BRotateLClick();
    void BRotateRClick();
    void BFlipClick();
    // --- order, clearing, fill --------------------------------------------------------------
    void BBringtoFrontClick();
    void BSendToBackClick();
    void BImaClearClick();
    void BBackColorClick();
    void FillColorChange(quint32 v);
    void FillColorAccepted(TObject *Sender);
    void FillColorCanceled(TObject *Sender);
    void FiletColorCanceled(TObject *Sender);
    void TUpdateImaTimer();
    // --- frames, masks, shadow ---------------------------------------------------------------
    void BQuitMaskFrameClick();
    void BShadowAddClick();
    void BShadowDelClick();
    // --- border line and its box ---------------------------------------------------------------
    void EnterImaBox(NumberBox *SB);
    void ExitImaBox(NumberBox *SB);
    void KeyUpImaBox(quint16 &Key, NumberBox *SB);
    void StepImaBox(NumberBox *SB, float d);
    void ApplyBoxValue(NumberBox *SB, float x, bool confirm);
    void BFiletActiveClick();
    void BFiletDeactiveClick();
    void BDecFiletClick();
    void BAddfiletClick();
    void BFiletClick();
    void FiletColorChange(quint32 v);
    // --- copies to the page and the project ------------------------------------------------------
    enum class CopyKind { shadow, filet, framemask, background };
    // The copy of kind onto every image of page (the background: its own
    // background half) under one undo bracket.
    void ApplyToPage(TDtpPage *page, CopyKind kind);
    // After the confirmation: every page (the background: but the cover and
    // the source's page), then the thumbnails; undo and redo are cleared.
    void ApplyToProject(CopyKind kind);
    // Asks for the confirmation, then copies to the project.
    void RequestProjectCopy(CopyKind kind);

    // --- controls -------------------------------------------------------------------------------------
    QFrame *LImaProps() const;
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    TSelection *Sel() const;
    QLabel *Ima() const;
    NumberBox *TBFiletSize() const;
    QTimer *TUpdateIma = nullptr;
    // The run of quick colour picks that shares one undo step.
    EditRun m_editRun;

    // --- events (fired only when set; the sender is the panel) --------------------------------------
    TOnRequestConfirm FOnRequestConfirm;
    TDescEvent FOnRequestDesc;
    TNotifyEvent FOnShowRedEyeEditor;
    TNotifyEvent FOnShowGPSEditor;
    TNotifyEvent FOnShowFramesRequest;
    TNotifyEvent FOnShowMasksRequest;
    TOnNeedColorPalette FOnNeedShowColorPalette;
    TNotifyEvent FOnNeedShowPosition;
    TNotifyEvent FOnContainerSizeChange;
    TNotifyEvent FOnDeleteShapeRequired;

    // --- fields ------------------------------------------------------------------------------------------
    ShapePointer<TDtpImage> FIma; // weak: null once the object is freed
    TdtpDocument *doc = nullptr;
    TWNDPosPanel *frmpos = nullptr;
    std::unique_ptr<XmlDocument> fcurrentback;
    quint32 FInitialColor1 = 0;
    quint32 FInitialColor2 = 0;
    qint32 FInitialdir = -1;
    quint32 _color = 0;
    quint32 _backcolor = 0;
    NumberBox *FCurrentSB = nullptr;
    float initialvalue = 0;
    BoxBracket currentundo;
    // The page as the colour window found it when it opened.
    PageHistoryMark m_colourMark;

protected:
    // The preview follows the width its frame gets once docked.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // A handler's work: an error closes the brackets left open on the
    // object's page (or page) and is shown.
    void guarded(const QString &tag, const std::function<void()> &handler, TDtpPage *page = nullptr,
                 BoxBracket *undo = nullptr);
    void FormCreate();
    void FormDestroy();
    void connectControls();
    void bindHints();
    // Puts a section into the crop column before (or after) a child, or
    // takes it out.
    void placeSection(QWidget *section, QWidget *neighbour, bool after, bool place);
    void setRowHeight(QWidget *row, int h);
    void layoutHeights();
    // The border buttons after the border came or went.
    void ShowFiletState();
    // The crop of the rectangle as it stands, with angle and mirrors of the
    // image's crop, each value held to the picture.
    struct CropRect
    {
        float x, y, w, h;
    };
    CropRect selCrop() const;
    // The rectangle's largest centred size of ratio k (height / width).
    void fitCentred(float k);
    void rotateBy(int degrees);
    void attachImageEvents(TDtpImage *s);
    // The picture a copy loads, inside the project's picture folder; empty
    // (and logged) for a name that is refused.
    static QString projectPicture(const QString &what, const QString &name);
    void copyFrameMask(TDtpImage *source, TDtpImage *target);
    void copyBackground(TDtpImage *source, TDtpPage *page);
    void refreshThumbnails();
    bool isBackground() const;

    // The root, which the designer docks in its own window.
    QPointer<QFrame> m_root;
    std::unique_ptr<Ui::WNDImaprops> ui;
    bool m_cropRowOn = true;
};
