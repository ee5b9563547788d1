#pragma once

#include "ubookform.h"
#include "udtpshape.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TBitmapSpeedButton;
class TdtpDocument;
class TDtpCalendar;
class TWNDPosPanel;

namespace Ui {
class WNDCalendarprops;
}

// The side panel of a calendar: the day the customer chose in it, with its
// text (one line, or several in notes mode), its icon, the removal and
// quarter turns of its picture, whether it is a holiday and the holiday's
// name; and the notes mode of the day and of every calendar of the book.
// The day's data lives in the calendar's day entry, which the panel makes,
// changes and removes; a burst of typing is one undo step.
class Twndcalendarprops : public TToolForm
{
    Q_OBJECT
public:
    explicit Twndcalendarprops(QWidget *parent = nullptr);
    ~Twndcalendarprops() override;

    void Init();
    void setcalendar(TDtpCalendar *s);
    void SetDefFocus() {}

    // Each CR LF, then each CR, then each LF becomes one space.
    static QString LineBreaksToSpaces(const QString &s);
    // The day of the calendar's month falls on a Sunday.
    static bool isSunday(int year, int month, int day);

    // --- handlers ----------------------------------------------------------------------------
    void FillDayIcons();
    void CurrentDayChange();
    void ShowDay();
    void ShowNotesToggle();
    void StoreDay();
    void BHolidayClick();
    void BNotasClick();
    void SelectDayIcon(TBitmapSpeedButton *b);
    void BClearImaClick();
    void BRotateLClick();
    void BRotateRClick();
    void EEventChangeTracking();
    void MTextChangeTracking();
    void EHolidayChangeTracking();
    void BNotasAllClick();
    void TUpdateTextTimer();

    // --- controls -------------------------------------------------------------------------------
    QFrame *LCalendarProps() const;
    QWidget *control(const QString &name) const;
    TBitmapSpeedButton *button(const QString &name) const;
    QLineEdit *EEvent() const;
    QLineEdit *EHoliday() const;
    QPlainTextEdit *MText() const;
    int rowHeight(const QString &name) const;

    // --- events and fields -------------------------------------------------------------------------
    TNotifyEvent fondateselected; // sender: the calendar
    TNotifyEvent FOnShowMyCalendars;
    TDescEvent FOnRequestDesc;
    QList<TBitmapSpeedButton *> LBicos;
    QList<QWidget *> LIcoRows;
    bool NoIconsFilled = true;
    TdtpDocument *doc = nullptr;
    ShapePointer<TDtpCalendar> Fcalendar; // weak: null once the object is freed
    TWNDPosPanel *frmpos = nullptr;
    QTimer *TUpdateText = nullptr;

private:
    void FormCreate();
    void setHeight(const char *row, int h);
    void typed(const std::function<void()> &copy);
    bool dayMarked(bool notesPressed) const;
    void setRows(bool marked);
    // Runs work inside one undo bracket of the calendar's page.
    void bracketed(const QString &tag, const std::function<void()> &work);
    QString iconCollection() const;
    void rotateBy(int degrees);

    std::unique_ptr<Ui::WNDCalendarprops> ui;
    QPointer<QFrame> m_root;
    bool m_textHandlers = true;
};
