#pragma once

#include "tobject.h"

#include <QFrame>

#include <memory>

class QLabel;
class QLineEdit;
class TBitmapSpeedButton;
class TCalendarDate;

namespace Ui {
class Tfrmdate;
}

// One event of a personal list as a line: its day ("6 de Enero"), its
// name, an edit and a trash button shown once their events are set.
class Tfrmdate : public QFrame, public TObject
{
    Q_OBJECT
public:
    // Named "Tfrmdate" and a counter that every line made in the process
    // raises.
    explicit Tfrmdate(QWidget *owner = nullptr);
    ~Tfrmdate() override;

    // Shows the date, which stays the caller's.
    void Init(TCalendarDate *date);
    TCalendarDate *d() const { return fd; }

    // "6 de Enero": the day and the month's Spanish name, in every language.
    static QString dateText(TDateTime d);

    void setondisable(TNotifyEvent e) { fondisable = std::move(e); }
    void setonenable(TNotifyEvent e) { fonenable = std::move(e); }
    void setontextchange(TNotifyEvent e) { fontextchange = std::move(e); }
    // Setting either also shows its button.
    void setonselect(TNotifyEvent e);
    void setondelete(TNotifyEvent e);

    // A click of the disable toggle (hidden in the form): it flips, and the
    // line follows it.
    void BDisableClick();

    QLabel *LDate() const;
    QLabel *EText() const;
    QLineEdit *EText_() const;
    TBitmapSpeedButton *BDisable() const;
    TBitmapSpeedButton *BEditar() const;
    TBitmapSpeedButton *BTrash() const;
    QWidget *LEdit() const;
    QWidget *LTrash() const;
    double opacity() const { return FOpacity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void applyDisabled(bool pressed);
    void setOpacity(double value);
    void setDisabledLook(bool disabled, double opacityValue);
    void fire(const TNotifyEvent &e);
    void skin(TBitmapSpeedButton *b);

    std::unique_ptr<Ui::Tfrmdate> ui;
    TCalendarDate *fd = nullptr;
    TNotifyEvent fondisable, fonenable, fontextchange, fonselect, fondelete;
    double FOpacity = 1;
};
