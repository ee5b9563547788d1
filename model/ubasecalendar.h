#pragma once

#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaseshape.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The layout of one kind of day text (the free text, the saint or the holiday).
class TDiaRenderLineaInfo : public TObject
{
public:
    TDiaRenderLineaInfo() = default;
    TDiaRenderLineaInfo(const TDiaRenderLineaInfo &) = delete;
    TDiaRenderLineaInfo &operator=(const TDiaRenderLineaInfo &) = delete;
    ~TDiaRenderLineaInfo() override { ClearColumns(L); }

    QList<TColumn *> L; // owned
    float realfontsize = 0;
    bool zeromargin = false;
};

// The layout of one day of the month.
class TDiaRenderInfo : public TObject
{
public:
    explicit TDiaRenderInfo(qint32 dia);

    qint32 dia = 0;
    InPlace<TDiaRenderLineaInfo> text;
    InPlace<TDiaRenderLineaInfo> santo;
    InPlace<TDiaRenderLineaInfo> festivo;
};

// The icon of a day event.
class TEventIco : public TObject
{
public:
    static QString StaticClassName() { return QStringLiteral("TEventIco"); }

    QString filename;
    QString colec;
};

// One day event of a calendar, keyed by its day number.
class TEventCal : public TObject
{
public:
    TEventCal();
    // With a stored identifier, which takes the place of a fresh one.
    explicit TEventCal(QString storedId);

    static QString StaticClassName() { return QStringLiteral("TEventCal"); }

    InPlace<Tbasecrop> FCrop; // crop of the day photo
    QString id;
    qint32 dia = 0;
    QString text;
    QString santo;
    QString festivo;
    InPlace<TEventIco> ico;
    QString filename; // the day photo
    bool holiday = false;
    bool forcenotes = false;
    QStringList Lines;       // not stored
    TObject *data = nullptr; // the live event; not owned
};

// The layout generator of the live calendar: the caller owns the records.
using TGenCalendarEvent = std::function<QList<TDiaRenderInfo *>(bool onlychecktext)>;

// The persistent model of a calendar grid: one month of one year with its
// display settings, fonts, colours, day events and day layouts.
class TbaseCalendar : public TBaseshape
{
public:
    MODEL_CLASS_NAME(TbaseCalendar)
    static constexpr int NumVariables = 19;

    explicit TbaseCalendar(TObject *pare = nullptr);
    ~TbaseCalendar() override;

    void savetonode(XmlNode n, const TOnExternalSave &OnExternalsave, const QString &currentuserid) const override;
    void loadfromnode(const XmlNode &n, const TOnExternalLoad &OnExternalLoad, const WebConstantList *LConstants,
                      const QString &basetemplateid) override;
    QString createjavascriptclass(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;
    QString customjavascriptprops(const QString &imagebaseurl, const QString &templateimagebaseurl,
                                  const QString &colecimagebaseurl) const override;

    // Adds or updates the event of a day and rebuilds its layout record.
    TEventCal *addevent(qint32 dia, const QString &text, const QString &santo, const QString &festivo,
                        const QString &icocolec, const QString &icofilename, const QString &filename, bool holiday,
                        bool forcenotes);
    // Removes the first event of that day; its layout record stays.
    bool removeevent(qint32 dia);
    int Numevents() const { return static_cast<int>(LEvents.size()); }
    TEventCal *getevent(int i) const { return LEvents.at(i); }
    TEventCal *findevent(qint32 dia) const;
    void ClearEvents();
    QString getvar(int i) const { return Lvars.value(i); }
    void ResetVariables();

    static TDiaRenderInfo *finddia(qint32 dia, const QList<TDiaRenderInfo *> &L);
    // Appends an empty record; Exception "Adddia duplicate" when the day has one.
    static TDiaRenderInfo *adddia(qint32 dia, QList<TDiaRenderInfo *> &L);

    // The layout generator; null in the model itself.
    const TGenCalendarEvent &gencalendar() const { return Fgencalendar; }
    void setgencalendar(TGenCalendarEvent e) { Fgencalendar = std::move(e); }

    QList<TEventCal *> LEvents; // owned
    QStringList Lvars;          // always NumVariables entries
    QStringList dayNames;       // Monday first; not stored
    QStringList monthNames;     // not stored
    qint32 fheaderpercent = 15;
    qint32 fheaderpercentfont = 75;
    qint32 fdaynamesfontpercent = 50;
    qint32 fdaynamespercent = 15;
    quint32 fdaynamesbackcolor = 0x00FFFF00u;
    bool fdaynamesbackcolorNull = false;
    QList<TDiaRenderInfo *> Lineas; // owned, at most one per day
    qint32 ftextnormalpercent = 30;
    qint32 ftextnotespercent = 15;
    qint32 ffontnormalpercent = 60;
    qint32 ffontnotespercent = 30;
    qint32 ffontnormalpercentdesp = 0;
    qint32 ffontnormalhorzalign = 0;
    qint32 ffestivonormalpercent = 20;
    qint32 ffestivonotespercent = 15;
    qint32 fsantonormalpercent = 20;
    qint32 fsantonotespercent = 15;
    qint32 fdicid = -1;
    QString fdiclang = QStringLiteral("ES");
    bool fshowmoon = false;
    quint32 fbackcolor = 0x00FFFFFFu;
    quint32 fbackcolor2 = 0x00FFFFFFu;
    bool fbackcolorNull = false;
    quint32 fdaynamescolor = 0;
    quint32 fweeknumberscolor = 0;
    quint32 fgridcolor = 0x00DDDDDDu;
    quint32 fdayscolor = 0;
    quint32 fholidayscolor = 0x00FF0000u;
    quint32 fheadercolor_month = 0;
    quint32 fheadercolor_year = 0;
    bool fheadertransp = false;
    QString ffontname = QStringLiteral("Verdana");
    QString ffontnametext = QStringLiteral("Verdana");
    QString ffontnamefestivo = QStringLiteral("Verdana");
    QString ffontnamesanto = QStringLiteral("Verdana");
    QString fdaynamesfontname = QStringLiteral("Verdana");
    QString fweeksfontname = QStringLiteral("Verdana");
    QString fheaderfontname = QStringLiteral("Verdana");
    bool fweeksfontbold = false;
    bool fweeksfontitalic = false;
    bool fweeksfontautosize = false;
    bool fheaderfontbold = false;
    bool fheaderfontitalic = false;
    bool fheaderfontautosize = false;
    bool fdaynamesfontbold = false;
    bool fdaynamesfontitalic = false;
    bool fdaynamesfontautosize = false;
    bool ffontbold = false;
    bool ffontitalic = false;
    bool ffontautosize = false;
    bool ffontboldtext = false;
    bool ffontitalictext = false;
    bool ffontautosizetext = false;
    bool ffontboldfestivo = false;
    bool ffontitalicfestivo = false;
    bool ffontautosizefestivo = false;
    bool ffontboldsanto = false;
    bool ffontitalicsanto = false;
    bool ffontautosizesanto = false;
    bool fdaystonotesenabled = true;
    qint32 fmes = 1;
    qint32 fany = 2014;
    bool fanglosax = false;
    bool fnotexts = false;
    bool fdisabletext = false;
    bool fdisablefestivo = false;
    bool fdisablesanto = false;
    bool fnoweeksvisible = false;
    bool fshowdays = true;
    bool fshowmes = false;
    bool fshowyear = false;
    bool fshowgridH = true;
    bool fshowgridV = true;
    qint32 fgridW = 1;
    bool fnotesmode = false;
    bool ffixedmode = false;
    qint32 fcurrentday = 0; // read, never written
    bool flimitfive = false;

private:
    void ClearLineas();
    void writeCalendar(XmlNode e) const;
    void readAttributes(const XmlNode &e);

    TGenCalendarEvent Fgencalendar;
};
