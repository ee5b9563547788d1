#pragma once

#include "ubookform.h"

#include <memory>

class TBitmapSpeedButton;

namespace Ui {
class TWNDPageOptions;
}

// The document's page options: the page numbering (one of three toggles)
// and the automatic enhancement of every picture. The designer applies the
// choice when OK fires.
class TWNDPageOptions : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDPageOptions(QWidget *parent = nullptr);
    ~TWNDPageOptions() override;

    // p: the TdtpDocument whose options are shown.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    void BNoNumClick();
    void BInfCenterClick();
    void BInfLatClick();

    TBitmapSpeedButton *BNoNum() const;
    TBitmapSpeedButton *BInfCenter() const;
    TBitmapSpeedButton *BInfLat() const;
    TBitmapSpeedButton *BImaAutomejora() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;

private:
    // Releases the two toggles other than chosen.
    void choose(TBitmapSpeedButton *chosen);
    // The chosen toggle takes no mouse input, so a click cannot release it.
    void applyClickable();

    std::unique_ptr<Ui::TWNDPageOptions> ui;
};
