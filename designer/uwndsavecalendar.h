#pragma once

#include "tobject.h"
#include "ubookform.h"

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class TBitmapSpeedButton;
class TWebCalendar;

namespace Ui {
class TWNDSaveCalendar;
}

namespace uwndsavecalendar {

// The choice an item of CBCal stands for: 0 a new list, 1 an existing list,
// 2 the current list.
class TAction : public TObject
{
public:
    explicit TAction(int ac) : ac(ac) {}

    int ac = 0;
};

} // namespace uwndsavecalendar

// After a calendar is saved with personal events changed: which of the
// customer's own event lists keeps them, and under which name. OK makes that
// list the project's current one before it fires.
class TWNDSaveCalendar : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDSaveCalendar(QWidget *parent = nullptr);
    ~TWNDSaveCalendar() override;

    // No parameter: the lists and texts from the session's calendars.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;
    void CBCalChange();
    void CBCalsChange();
    // Nothing without a name.
    void BokClick();
    void BCancelClick();
    void TInitTimer();

    QLabel *L1() const;
    QLabel *L2() const;
    QComboBox *CBCal() const;
    QComboBox *CBCals() const;
    QLineEdit *ECalname() const;
    TBitmapSpeedButton *Bok() const;
    TBitmapSpeedButton *BCancel() const;
    // The choice of CBCal's item i (-1 when there is none).
    int choiceAt(int i) const;

    QTimer *TInit = nullptr;

private:
    TWebCalendar *currentList() const;
    TWebCalendar *chosenList() const;
    int currentChoice() const;
    void addChoice(const QString &text, int ac);

    std::unique_ptr<Ui::TWNDSaveCalendar> ui;
    std::vector<std::unique_ptr<uwndsavecalendar::TAction>> m_choices; // CBCal's item objects
};
