#pragma once

#include "tobject.h"
#include "udtpshape.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class TBitmapSpeedButton;
class TDtpImage;

namespace Ui {
class WNDBrillo;
}

// The adjustment dialog of one image: it remembers the image's brightness,
// contrast and saturation when bound and gives them back on "Cancelar"
// (removing an adjustment the image did not have).
class Twndbrillo : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit Twndbrillo(QWidget *parent = nullptr);
    ~Twndbrillo() override;

    void setdata(TDtpImage *ima);
    void BOkClick();
    void BCancelClick();

    QFrame *LColor() const;
    TBitmapSpeedButton *button(const QString &name) const;

    ShapePointer<TDtpImage> fima; // weak: null once the object is freed
    float forigbrillo = 0;
    float forigcontraste = 0;
    float forigsaturation = 0;
    bool forigenabled = false;

private:
    std::unique_ptr<Ui::WNDBrillo> ui;
    QPointer<QFrame> m_root;
};
