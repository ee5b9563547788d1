#pragma once

#include "ubookform.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QTimer;
class TdtpDocument;
class TDtpShape;
class TDtpPage;
class TDtpUndo;

namespace Ui {
class TFrmTools;
}

// The age of an undo entry taken seconds ago: "Hace 2 min. , 5 seg.",
// each word translated.
QString undoAgeText(qint64 seconds);

// The undo history "Deshacer": a track bar over the current page's undo
// entries (oldest first, the right end the page as it is), the chosen
// entry's picture and age, and restoring the page to it. It also carries
// the single undo and redo steps of the designer's buttons.
class TFrmTools : public TToolForm
{
    Q_OBJECT
public:
    explicit TFrmTools(QWidget *parent = nullptr);
    ~TFrmTools() override;

    void Init(TdtpDocument *doc);
    void Deinit();
    void activate() override;
    void Deactivate() override;
    // One step back or forward on the current page; false when the step
    // could not be taken (logged, the page staying as it was).
    bool Undo();
    bool Redo();
    void SetShape(TDtpShape *) {}

    void BRestoreUndoClick();
    void BTimeBackClick();
    void BTimeNextClick();
    void TBUndoChange(QObject *Sender);
    void TUpdateTimer();
    // The age of the entry shown, told again every second while it shows:
    // the ages of the steps read in one moment, whenever each was chosen.
    void ageTimerTick();

    QSlider *TBUndo() const;
    QLabel *IUndo() const;
    QLabel *LUndoDate() const;
    TBitmapSpeedButton *button(const QString &name) const;

    QTimer *TUpdate = nullptr;
    QTimer *ageTimer = nullptr; // 1000 ms, running while an entry's age shows
    bool Factive = false;
    int lastpos = 0;
    TdtpDocument *doc = nullptr;
    TNotifyEvent FonNeedHide;
    std::function<void(TObject *sender, bool isclear)> FOnUndosRedosChange;
    TNotifyEvent FOnMoved;

private:
    // Runs step; a failure is logged under tag and answers false.
    static bool takeStep(const QString &tag, const std::function<void()> &step);
    // After a step taken: the page's pictures, and the panel at once.
    void followStep();
    void restartUpdate();
    void showAge(const TDtpUndo *u);
    // "Ahora": the picture of the page as it is now, from its strip
    // thumbnail, which it follows while it shows; with redraw, a thumbnail
    // whose redraw is pending is drawn first.
    void showPresent(TDtpPage *page, bool redraw);
    void presentPictureChanged(TDtpPage *page);

    // The entry whose age shows; empty while "Ahora" shows.
    QString m_agedEntry;
    bool m_showingPresent = false;

    std::unique_ptr<Ui::TFrmTools> ui;
};
