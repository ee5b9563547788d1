#pragma once

#include "ubasecalendar.h"
#include "udtpshape.h"
#include "utextutils.h"

#include <QImage>
#include <QList>

// Weekday of the 1st of that month, 0 Monday to 6 Sunday; 0 for a month
// no calendar has (outside 1 to 12, or a year QDate cannot hold).
int MonthFirstWeekday(int year, int month);
// Days of that month; 0 for a month no calendar has.
int MonthDays(int year, int month);

// One icon of a loaded calendar icon collection.
class TDtpico : public TObject
{
public:
    QString filename;
    QImage bm; // null until a month that shows it is generated
};

// A loaded calendar icon collection.
class TDtpicocolec : public TObject
{
public:
    TDtpicocolec() = default;
    ~TDtpicocolec() override { clear(); }
    TDtpicocolec(const TDtpicocolec &) = delete;
    TDtpicocolec &operator=(const TDtpicocolec &) = delete;

    // The first icon of that file name (exact), or null.
    TDtpico *findico(const QString &filename) const;
    void clear();

    QString colec;
    QList<TDtpico *> L; // owned
};

// The editable calendar grid of one month. Its settings live in its model
// (TbaseCalendar); the writers go through the change events. Generating and
// drawing the month come with the calendar rendering.
class TDtpCalendar : public TDtpShape
{
public:
    MODEL_CLASS_NAME(TDtpCalendar)
    TDtpCalendar(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::calendar; }
    TbaseCalendar *GetCalendarXmlData() const { return static_cast<TbaseCalendar *>(xmldata()); }

    void lowres() override;
    void setdocbounds(float x, float y, float w, float h, float a, bool generateChangeEvent) override;
    void Refresh() override;
    // The last generation had to cut a text.
    bool HasWarning() const override { return lastrendertrimmed; }

    // Frees the pictures of every loaded icon collection.
    static void ClearIcoBitmaps();
    // The loaded icon collections (filled while months are generated).
    static QList<TDtpicocolec *> &icocolecs();

    // --- properties (the model's values) -----------------------------------------
    int mes() const { return GetCalendarXmlData()->fmes; }
    void setMes(int v);
    int any() const { return GetCalendarXmlData()->fany; }
    void setAny(int v);
    int gridW() const { return GetCalendarXmlData()->fgridW; }
    void setGridW(int v);
    bool showgridH() const { return GetCalendarXmlData()->fshowgridH; }
    void setShowgridH(bool v);
    bool showgridV() const { return GetCalendarXmlData()->fshowgridV; }
    void setShowgridV(bool v);
    bool showyear() const { return GetCalendarXmlData()->fshowyear; }
    void setShowyear(bool v);
    bool showmes() const { return GetCalendarXmlData()->fshowmes; }
    void setShowmes(bool v);
    bool showdays() const { return GetCalendarXmlData()->fshowdays; }
    void setShowdays(bool v);
    bool notesmode() const { return GetCalendarXmlData()->fnotesmode; }
    void setNotesmode(bool v);
    // Stored only: no event, no new month.
    bool daystonotesenabled() const { return GetCalendarXmlData()->fdaystonotesenabled; }
    void setDaystonotesenabled(bool v) { GetCalendarXmlData()->fdaystonotesenabled = v; }
    bool fixedmode() const { return GetCalendarXmlData()->ffixedmode; }
    bool notexts() const { return GetCalendarXmlData()->fnotexts; }
    bool disabletexts() const { return GetCalendarXmlData()->fdisabletext; }
    bool disablefestivo() const { return GetCalendarXmlData()->fdisablefestivo; }
    bool disablesanto() const { return GetCalendarXmlData()->fdisablesanto; }
    quint32 Getgridcolor() const { return GetCalendarXmlData()->fgridcolor; }
    int currentday() const { return fcurrentday; }
    TNotifyEvent OncurrentDayChange;

    // --- month generation (ucalendargen.cpp) ----------------------------------
    // Draws the month into the picture (onlychecktext false) or only lays
    // the day texts out; answers the layouts of the days with texts, which
    // the caller frees. Never throws: bad input is logged and left out.
    QList<TDiaRenderInfo *> GenCalendar(bool onlychecktext);
    const TextLayout &textLayout() const { return Layout; }
    float lastCasellaDocWidth() const { return FLastCasellaDocWidth; }
    float lastCasellaDocHeight() const { return FLastCasellaDocHeight; }

protected:
    TBaseFMXDtp *newControl() override;
    // Generates and draws the month; the calendar rendering fills it.
    virtual void Regenerate() {}
    // The standard writing: events around a store and a new month when the
    // value differs; both events fire also for an unchanged value.
    template<class T>
    void writeSetting(T &field, const T &v)
    {
        firePreChange();
        if (field != v) {
            field = v;
            Regenerate();
        }
        repaintUnlessLoading();
        fireChange();
    }

    float FLastCasellaDocWidth = 0;
    float FLastCasellaDocHeight = 0;
    int fcurrentday = 0;
    int fcurrentdayover = 0;
    bool showcasella = false;
    bool lastrendertrimmed = false;
    TextLayout Layout; // of the rendered picture
};
