#pragma once

#include "panelsupport.h"
#include "ubookform.h"
#include "udtpshape.h"

#include <QList>
#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class QScrollArea;
class QTimer;
class TBitmapSpeedButton;
class TColorPanel;
class TdtpDocument;
class TDtpRectangle;
class TWNDPosPanel;

namespace Ui {
class WNDRectangleprops;
}

// The side panel of a coloured rectangle: a free colour panel, or, for a
// rectangle limited to its palette, one swatch per palette colour in rows
// of five. A drag across the colour panel is one undo step.
class Twndrectangleprops : public TToolForm
{
    Q_OBJECT
public:
    explicit Twndrectangleprops(QWidget *parent = nullptr);
    ~Twndrectangleprops() override;

    void Init();
    void setrectangle(TDtpRectangle *s);
    void SetDefFocus() {}

    // --- handlers ----------------------------------------------------------------------
    void CPColorChange();
    void SwatchClick(TBitmapSpeedButton *b);
    void TUpdateRectTimer();

    // --- controls ----------------------------------------------------------------------
    QFrame *LRectangleProps() const;
    QWidget *control(const QString &name) const;
    TColorPanel *CPColor() const;
    QLabel *LDesc() const;

    // --- fields -------------------------------------------------------------------------
    ShapePointer<TDtpRectangle> Frectangle; // weak: null once the object is freed
    TdtpDocument *doc = nullptr;
    TWNDPosPanel *frmpos = nullptr;
    QList<QWidget *> LLayers;
    QList<TBitmapSpeedButton *> LBColors;
    QTimer *TUpdateRect = nullptr;
    // The run of quick picks that shares one undo step.
    EditRun m_editRun;

private:
    void FormCreate();
    void freeSwatches();
    void setHeight(QWidget *w, int h);

    std::unique_ptr<Ui::WNDRectangleprops> ui;
    QPointer<QFrame> m_root;
    bool m_colourHandler = true;
};
