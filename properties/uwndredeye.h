#pragma once

#include "panelsupport.h"
#include "ubookform.h"
#include "udtpshape.h"
#include "ubaseimage.h"
#include "uhistogramvalues.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <memory>

class NumberBox;
class QLabel;
class QScrollArea;
class TBitmapSpeedButton;
class TDtpImage;
class TSelection;

namespace Ui {
class WNDRedeye;
}

// A red-eye mark (fractions of the picture) between the picture's own
// orientation, in which the image keeps it, and the orientation shown,
// turned by the image's crop angle (0, 90, 180 or 270).
QRectF redEyeMarkShown(const QRectF &stored, int angle);
QRectF redEyeMarkStored(const QRectF &shown, int angle);

// The retouch dialog of one photo: red-eye marks, automatic enhancement,
// sepia, black and white, brightness, contrast, saturation, blur and
// transparency, previewed over the page content behind the photo. It never
// changes the image: the designer reads its state on OK.
class Twndredeye : public TWNDDialog
{
    Q_OBJECT
public:
    explicit Twndredeye(QWidget *parent = nullptr);
    ~Twndredeye() override;

    // Loads the dialog for ima from the photo file (a full path); bck is
    // the page content behind the photo. With ima null: reset.
    void Setima(const QString &filename, TDtpImage *ima, const QImage &bck, bool docstrecthhistogram);
    void ClearEyes();
    // r in fractions of the preview; false when the filter changes nothing
    // and force is off (no mark then).
    bool AddEye(const QRectF &r, bool force);
    int Count() const { return int(LSels.size()); }
    void Get(int i, float &x, float &y, float &w, float &h) const;
    void ProcessEyes();
    void Enable();
    void Disable();

    // --- handlers ---------------------------------------------------------------------------
    void BokClick();
    void BCancelClick();
    void ToggleClick(TBitmapSpeedButton *b);
    void BRedEyeAddClick();
    void BDeleteRedeyeClick();
    void BZoomMesClick();
    void BZoomMenysClick();
    void BResetZoomClick();
    void BRestoreClick();
    void StepBox(NumberBox *SB, int d);
    void EnterBox(NumberBox *SB);
    void ExitBox(NumberBox *SB);
    void KeyBox(quint16 key, NumberBox *SB);
    void imageMouseDown();
    void SelectMark(TSelection *s);

    // --- controls --------------------------------------------------------------------------
    QWidget *LO() const;
    TBitmapSpeedButton *button(const QString &name) const;
    NumberBox *box(const QString &name) const;
    QLabel *image() const;
    QLabel *IFons() const;
    QWidget *Lpare() const;
    QScrollArea *SB() const;

    // --- fields ------------------------------------------------------------------------------
    ShapePointer<TDtpImage> fima; // weak: null once the object is freed
    bool docstrecthhistogram = false;
    QImage forig;
    QImage bmcurrent;
    Tbasecrop bc;
    QList<TSelection *> LSels;
    TSelection *FCurrentSel = nullptr;
    TValues histogramvalues;
    NumberBox *FCurrentSB = nullptr;
    float initialvalue = 0;
    BoxBracket currentundo;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void render(const QImage &source);
    void placeImage();
    void scaleMarks(double fx, double fy);
    void afterZoom();
    // The mark's rectangle in pixels of forig.
    QRect markPixels(const QRectF &preview) const;
    void setToggle(TBitmapSpeedButton *b, bool enabled, bool pressed);
    void endChoice();

    std::unique_ptr<Ui::WNDRedeye> ui;
    QImage m_preview;
    bool m_toggleHandlers = true;
};
