#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TDocImageInfo;
class TFrmAutomatic;
class TPageInfo;
class TWebtemplate;
class Twndscreencontroller;

namespace Ui {
class TWNDAutomatic;
}

// The angle the summary step's photo panel keeps for a photo of an
// automatic project (turned there by the customer); nothing for another
// project, without the step, or for a photo the panel does not know.
std::optional<int> summaryPhotoAngle(const QString &file);

// The automatic layout summary step: the photo folder panel in the middle,
// where the customer leaves out, takes back, turns and features photos, and
// after every change a new automatic filling that tells whether the photos
// fit the product, with the page counts and the price. Next goes on to the
// theme's texts or the cover, or offers to continue anyway or to go back to
// the image selection.
class TWNDAutomatic : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDAutomatic(QWidget *parent = nullptr);
    ~TWNDAutomatic() override;

    bool Init() override;
    void DeInit() override;
    void DeInit2() override;
    void LoadRes(const QString &dir) override;
    void SetDescription() override;

    void BuildAutomaticAdvice();
    bool SetupPageRange();
    void BNextClick(TObject *sender);
    void BPriorClick(TObject *sender);
    void BOption1_1Click(TObject *sender);
    void BOption1_2Click(TObject *sender);
    void BOption3_1Click(TObject *sender);
    void UpdateAutomaticPrice(int pages);
    int PreviousAllowedCount(int v) const;
    int NextAllowedCount(int v) const;
    bool IsAllowedCount(int v) const;

    // What Next does: 3 go on, 1 the first option panel (pages or slots
    // stay empty), 2 the second (not every photo fits); 0 before the first
    // advice.
    int option = 0;
    QStringList Lpaginespossibles;
    TFrmAutomatic *frm = nullptr;
    int minimas = 0, maximas = 0;
    int minpag = 0, maxpag = 0;

    // The filling the advice runs; the automatic filling unless a test
    // puts its own.
    using Filler = std::function<QList<TPageInfo *>(
        const QList<TWebtemplate *> *singles, const QList<TWebtemplate *> &spreads, int firstLastSimple,
        float photosPerPage, const QList<TDocImageInfo *> &photos, int &leftover, QList<TDocImageInfo *> &used,
        int &emptySlots, int thinnerSpreads, bool lineal)>;
    Filler filler;

    QWidget *LTop() const;
    QWidget *control(const QString &name) const;

private:
    static Twndscreencontroller *host();
    QList<TDocImageInfo *> photos() const;
    void goOn();
    void showOptionPanel(QWidget *panel);
    void takePanelBack();
    void leaveForSelection();
    QString tr(const QString &text) const;

    std::unique_ptr<Ui::TWNDAutomatic> ui;
    QPointer<QWidget> m_top;
    QPointer<QWidget> m_frmRoot;
    QMetaObject::Connection m_mainGone;
};
