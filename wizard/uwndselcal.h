#pragma once

#include "ubookform.h"
#include "windowregistry.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QGraphicsRectItem;
class QGraphicsScene;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class DesignerViewport;
class EventLines;
class TBitmapSpeedButton;
class TdtpDocument;
class TWebCalendar;
class TWebtemplate;
class TWNDMyCalendars;
class Tfrmdate;

namespace Ui {
class TWNDSelCal;
}

// The calendar options step: the language of the names, the start (and,
// for a product of a variable page count, the end), saints' days, holidays,
// week start, notes mode and the customer's own event list, over a live
// preview of the calendar template's first page. Next stores the choices in
// the session's calendar settings and the project's calendar data and opens
// the designer; Prior goes back to the image selection step.
class TWNDSelCal : public TBookForm, public PagedDocumentWindow
{
    Q_OBJECT
public:
    explicit TWNDSelCal(QWidget *parent = nullptr);
    ~TWNDSelCal() override;

    void LoadRes(const QString &dir) override;
    bool Init() override;
    void Init2() override;
    void DeInit() override;
    void OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;

    bool docHasPages() const override;
    void cleardocpages() override;

    // --- handlers ---
    void CBLangChange(bool redraw = true);
    void NBAnyChange();
    void NBMesChange();
    void NBAny2Change();
    void CBSantChange();
    void CBCalsChange();
    void CBAnglosaxChange(bool redraw = true);
    void CBMoonChange(bool redraw = true);
    void CBNotasChange();
    void CBMyCalsChange();
    void SBDatesResize();
    void BMyCalsClick();
    void BOkClick();
    void BCancelClick();
    void GoToDesigner();
    void GoBackToImages();
    void EventListsOk();
    void EventListsCancel();

    void SetEndDateFromPages();
    void ApplyCalendarOptions();
    void Checkdates();
    void ShowPersonalEvents(TWebCalendar *wc, TWebCalendar *santwc, TWebCalendar *mywc);
    void ReloadPersonalLists();
    void ShowDialogInStep(TWNDDialog *dialog, bool centred);
    void CloseDialogInStep();
    float PreviewDpi() const;

    // The page count the calendar gets: the product's, or for a product of
    // a variable count the one the end row gives.
    int calendarPages() const;
    // The year text stored in "#CALENDARYEAR#".
    QString yearText() const;

    bool FNoTeniaMycals = false;
    QString FCurrentMyWcid;
    TWNDMyCalendars *wndmycalendars = nullptr; // owned
    TWNDDialog *FCurrentWNDDialog = nullptr;
    std::unique_ptr<TdtpDocument> doc;
    // The lines in view, top to bottom: a list of thousands of events has a
    // line widget only where the customer can see one.
    QList<Tfrmdate *> LButDates; // owned through SBDates
    TWebCalendar *FCurrentWc = nullptr;
    TWebCalendar *FCurrentSantWc = nullptr;
    TWebCalendar *FCurrentMyWc = nullptr;
    int lasttemplatemonth = -1;
    std::unique_ptr<TWebCalendar> wcnull, wcnull2, wcsantnull;

    // --- controls ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QComboBox *CBLang() const;
    QSpinBox *NBAny() const;
    QComboBox *NBMes() const;
    QSpinBox *NBAny2() const;
    QSpinBox *NBMes2() const;
    QWidget *LLastDate() const;
    QComboBox *CBSant() const;
    QComboBox *CBCals() const;
    QComboBox *CBAnglosax() const;
    QCheckBox *CBMoon() const;
    QCheckBox *CBNotas() const;
    QComboBox *CBMyCals() const;
    QWidget *LSant() const;
    QWidget *LFest() const;
    QWidget *LayRight() const;
    QWidget *LMYCals2() const;
    QLabel *LNOEvents() const;
    QLabel *LNOEvents2() const;
    QScrollArea *SBDates() const;
    TBitmapSpeedButton *BmyCals() const;
    QWidget *LSelect() const;
    QLabel *L3() const;
    QWidget *LDoc() const;
    DesignerViewport *IViewPort() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TWebtemplate *> templateList() const;
    QList<TWebCalendar *> sessionCalendars() const;
    QList<class TbaseCalendar *> pageCalendars(int page) const;
    void forEachCalendar(const std::function<void(TbaseCalendar *)> &f) const;
    void redrawCurrent();
    void fillChoiceLists();
    void updateNoListsTexts();
    void markChosen(QComboBox *cb, const std::function<bool(const TWebCalendar *)> &kind);
    void chosenChanged();
    void clearLines();
    void installVoidIma();
    void checkFonts();
    void applyPreviewDpi();
    TWebCalendar *entry(QComboBox *cb, int i) const;
    TWebCalendar *current(QComboBox *cb) const;

    std::unique_ptr<Ui::TWNDSelCal> ui;
    std::unique_ptr<EventLines> FLines; // goes before LButDates
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsRectItem *m_container = nullptr;
    QPointer<QWidget> m_top;
};
