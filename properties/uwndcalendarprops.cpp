/*
 * Shows the current day of a bound calendar and writes edits back to it. setcalendar hooks the
 * calendar's events, ShowDay loads the stored day into the controls, and StoreDay reads the
 * controls and creates, updates or removes the day's entry. The controls therefore carry state:
 * the pressed icon, the pressed buttons and even the enabled state of the clear and holiday
 * buttons decide what is stored. Edits run inside a page change scope so that they can be undone,
 * and typing in quick succession shares one.
 */
#include "uwndcalendarprops.h"

#include "ui_uwndcalendarprops.h"

#include "busyscope.h"
#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "ucalendarconfig.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "upospanel.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwndscreencontroller.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

Twndcalendarprops::Twndcalendarprops(QWidget *parent)
    : TToolForm(parent), ui(std::make_unique<Ui::WNDCalendarprops>())
{
    ui->setupUi(this);
    FormCreate();
}

Twndcalendarprops::~Twndcalendarprops()
{
    if (TUpdateText)
        TUpdateText->stop();
    delete frmpos;
    // A root frame moved to another parent is no longer deleted by Qt with this form, so it is
    // deleted here.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

void Twndcalendarprops::FormCreate()
{
    lay = ui->LCalendarProps;
    m_root = ui->LCalendarProps;
    frmpos = new TWNDPosPanel;
    frmpos->LColor()->setParent(ui->ExpPos);
    frmpos->LColor()->move(0, 0);
    frmpos->LColor()->show();
    TUpdateText = new QTimer(this);
    TUpdateText->setInterval(1000);
    connect(TUpdateText, &QTimer::timeout, this, &Twndcalendarprops::TUpdateTextTimer);
    // The icon buttons hold file names as their text, and StoreDay reads them back, so they must
    // not be translated.
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->SBIcos);
    ui->BHoliday->OnClick = [this](TObject *) { BHolidayClick(); };
    ui->BNotas->OnClick = [this](TObject *) { BNotasClick(); };
    ui->BNotasAll->OnClick = [this](TObject *) { BNotasAllClick(); };
    ui->BClearIma->OnClick = [this](TObject *) { BClearImaClick(); };
    ui->BRotateL->OnClick = [this](TObject *) { BRotateLClick(); };
    ui->BRotateR->OnClick = [this](TObject *) { BRotateRClick(); };
    ui->BMyCals->OnClick = [this](TObject *) {
        if (FOnShowMyCalendars)
            FOnShowMyCalendars(this);
    };
    connect(ui->EEvent, &QLineEdit::textEdited, this, [this] {
        if (m_textHandlers)
            EEventChangeTracking();
    });
    // Unlike textEdited, textChanged also fires when code sets the text. m_textHandlers must be
    // off around such calls, or merely showing a day would store it.
    connect(ui->MText, &QPlainTextEdit::textChanged, this, [this] {
        if (m_textHandlers)
            MTextChangeTracking();
    });
    connect(ui->EHoliday, &QLineEdit::textEdited, this, [this] {
        if (m_textHandlers)
            EHolidayChangeTracking();
    });
    bindHint(ui->BHoliday, QStringLiteral("Marcar como festivo"));
    bindHint(ui->BClearIma, QStringLiteral("Eliminar el fondo"));
    bindHint(ui->BRotateL, QStringLiteral("Girar la imagen a la izquierda"));
    bindHint(ui->BRotateR, QStringLiteral("Girar la imagen a la derecha"));
    bindHint(ui->BNotas, QStringLiteral("Alterna el dia al modo notas"));
    bindHint(ui->BNotasAll, QStringLiteral("Alterna todo el calendario al modo notas"));
    RegisterReadyForm(this);
}

void Twndcalendarprops::Init()
{
    if (!TSession::InstanceIsNull())
        TSession::instance()->TranslateFMXObject(ui->LCalendarProps);
}

// ------------------------------------------------------------------ controls

QFrame *Twndcalendarprops::LCalendarProps() const
{
    return ui->LCalendarProps;
}

QWidget *Twndcalendarprops::control(const QString &name) const
{
    return ui->LCalendarProps->findChild<QWidget *>(name);
}

TBitmapSpeedButton *Twndcalendarprops::button(const QString &name) const
{
    return ui->LCalendarProps->findChild<TBitmapSpeedButton *>(name);
}

QLineEdit *Twndcalendarprops::EEvent() const
{
    return ui->EEvent;
}

QLineEdit *Twndcalendarprops::EHoliday() const
{
    return ui->EHoliday;
}

QPlainTextEdit *Twndcalendarprops::MText() const
{
    return ui->MText;
}

int Twndcalendarprops::rowHeight(const QString &name) const
{
    const QWidget *w = control(name);
    return w ? w->maximumHeight() : -1;
}

void Twndcalendarprops::setHeight(const char *row, int h)
{
    // The name must belong to an existing row, as the result is used without a test. Equal minimum
    // and maximum fix the height, and 0 also hides the row.
    QWidget *w = control(QString::fromLatin1(row));
    w->setMinimumHeight(h);
    w->setMaximumHeight(h);
    w->setVisible(h > 0);
}

// ------------------------------------------------------------------ helpers

QString Twndcalendarprops::LineBreaksToSpaces(const QString &s)
{
    QString r = s;
    // The pair is replaced first, so that a Windows line break gives one space and not two.
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

bool Twndcalendarprops::isSunday(int year, int month, int day)
{
    const QDate d(year, month, day);
    return d.isValid() && d.dayOfWeek() == Qt::Sunday;
}

QString Twndcalendarprops::iconCollection() const
{
    if (TSession::InstanceIsNull() || !TSession::instance()->Calendar)
        return QString();
    return TSession::instance()->Calendar->icos;
}

void Twndcalendarprops::bracketed(const QString &tag, const std::function<void()> &work)
{
    // The page is taken before the work starts, so the scope and the handler refer to the same
    // one. confirm is reached only when the work returns normally. Without a page the work runs
    // with no change scope.
    TDtpPage *page = Fcalendar ? Fcalendar->page() : nullptr;
    runPanelHandler(
        tag,
        [&] {
            if (!page) {
                work();
                return;
            }
            TPageChangeScope change(page);
            work();
            change.confirm();
        },
        page);
}

// ------------------------------------------------------------------ binding

void Twndcalendarprops::setcalendar(TDtpCalendar *s)
{
    // 1.
    if (NoIconsFilled)
        FillDayIcons();
    // 2. The calendar bound so far no longer reaches this panel.
    if (Fcalendar && Fcalendar != s) {
        Fcalendar->OnSizeChange = nullptr;
        Fcalendar->OncurrentDayChange = nullptr;
    }
    Fcalendar = s;
    frmpos->setshape(s);
    // The pause timer belongs to the previous calendar's typing. Stopping it makes the first key
    // on this one open its own undo step.
    TUpdateText->stop();
    // 3.
    if (!s)
        return;
    doc = s->document();
    // The day is shown before the hooks are set, so the controls are filled by the time the
    // calendar can report a change.
    ShowDay();
    // The object may outlive this panel (a pinned panel goes with its page).
    s->OnSizeChange = [pos = QPointer<TWNDPosPanel>(frmpos)](TDtpShape *o) {
        if (pos)
            pos->SetPos(o);
    };
    s->OncurrentDayChange = [self = QPointer<Twndcalendarprops>(this)](TObject *) {
        if (self)
            self->CurrentDayChange();
    };
}

// Builds one button per icon of the session's collection. If the collection is not found,
// NoIconsFilled stays true and the next setcalendar tries again; once filled, the buttons are kept
// for later calendars.
void Twndcalendarprops::FillDayIcons()
{
    const QString colec = iconCollection();
    TDtpicocolec *c = colec.isEmpty() ? nullptr : TDtpCalendar::FindIcoColec(colec);
    if (!c)
        return;
    auto *column = static_cast<QVBoxLayout *>(ui->SBIcosContent->layout());
    QWidget *rowWidget = ui->Layout5;
    int inRow = 0;
    for (TDtpico *ico : c->L) {
        // Layout5 is the first row and further rows are made as needed, five icons each. Twelve
        // icons fill Layout5 and LIcoRow2 and leave two in LIcoRow3.
        if (inRow == 5) {
            rowWidget = new QWidget(ui->SBIcosContent);
            rowWidget->setObjectName(QStringLiteral("LIcoRow%1").arg(LIcoRows.size() + 2));
            rowWidget->setFixedHeight(37);
            auto *h = new QHBoxLayout(rowWidget);
            h->setContentsMargins(4, 1, 4, 1);
            h->setSpacing(3);
            h->addStretch();
            // New rows go in before the column's last item, which so stays at the end.
            column->insertWidget(column->count() - 1, rowWidget);
            LIcoRows << rowWidget;
            inRow = 0;
        }
        auto *b = new TBitmapSpeedButton(rowWidget);
        b->setObjectName(QStringLiteral("Ico%1").arg(LBicos.size() + 1));
        b->setFixedSize(34, 34);
        b->Setstayspressed(true);
        // The same file the calendar paints for the icon, through the
        // collection's own folder only.
        const QString file = TDtpCalendar::IcoFile(colec, ico->filename);
        if (!file.isEmpty()) {
            QImageReader reader(file);
            const QSize size = reader.size();
            // Large pictures are reduced while being read, keeping their proportions: 512 by 300
            // is loaded as 256 by 150. The button draws them at 28 anyway.
            if (size.isValid() && (size.width() > 256 || size.height() > 256))
                reader.setScaledSize(size.scaled(256, 256, Qt::KeepAspectRatio));
            const QImage im = reader.read();
            if (!im.isNull()) {
                b->SetBitmap(im);
                b->SetImageWidth(28);
                b->SetImageHeight(28);
            } else {
                panelLog(QStringLiteral("calendarprops.icon:") + reader.errorString() + QLatin1Char(' ') + file, true);
            }
        }
        // The collection and the hidden text identify the icon. SelectDayIcon stores both in the
        // day, and ShowDay finds the button to press by its text.
        b->setProperty("TagString", colec);
        b->settext(ico->filename);
        b->SetTextVisible(false);
        b->OnClick = [this, b](TObject *) { SelectDayIcon(b); };
        // Inserting at inRow places the button ahead of the row's closing stretch and keeps the
        // collection's order.
        static_cast<QHBoxLayout *>(rowWidget->layout())->insertWidget(inRow, b);
        LBicos << b;
        ++inRow;
    }
    NoIconsFilled = false;
}

void Twndcalendarprops::CurrentDayChange()
{
    // Typing on the new day must not join the undo step of the day just left.
    TUpdateText->stop();
    ShowDay();
    if (Fcalendar && Fcalendar->currentday() > 0 && fondateselected)
        fondateselected(Fcalendar);
}

// ------------------------------------------------------------------ showing the day

void Twndcalendarprops::ShowNotesToggle()
{
    if (!Fcalendar)
        return;
    const int day = Fcalendar->currentday();
    TDtpeventcal *e = day > 0 ? Fcalendar->FindEvent(day) : nullptr;
    // The switch to notes is offered only for a selected day without picture or icon, in a
    // calendar that allows it and is not in notes mode as a whole.
    const bool closed = Fcalendar->notesmode() || (e && (!e->filename().isEmpty() || !e->ico().filename.isEmpty())) ||
                        !Fcalendar->daystonotesenabled() || day <= 0;
    setHeight("LToNotasPare", closed ? 0 : 76);
}

// Chooses which rows are open. The caller passes marked because its source differs: ShowDay takes
// it from the stored entry, StoreDay from the notes button and the entry's picture or icon.
// BHoliday must already show the day's state, since it is read here.
void Twndcalendarprops::setRows(bool marked)
{
    const int day = Fcalendar->currentday();
    const bool sunday = day > 0 && isSunday(Fcalendar->any(), Fcalendar->mes(), day);
    // 6.
    const bool holidayRow = day > 0 && (ui->BHoliday->IsPressed() || sunday) && !Fcalendar->notesmode() && !marked &&
                            !Fcalendar->disablefestivo() && !Fcalendar->notexts();
    setHeight("LHoliday", holidayRow ? 77 : 0);
    // 7.
    const bool textsOff = Fcalendar->disabletexts() || Fcalendar->notexts();
    // At most one of the two text rows is open. A plain day with texts allowed gets LEvent at 121
    // and LEventNotas at 0; a marked day gets LEventNotas at 114 and LEvent at 0.
    if (day <= 0) {
        setHeight("LEventNotas", 0);
        setHeight("LEvent", 0);
    } else if (Fcalendar->notesmode() || marked) {
        setHeight("LEventNotas", textsOff ? 0 : 114);
        setHeight("LEvent", 0);
    } else {
        setHeight("LEvent", textsOff ? 0 : 121);
        setHeight("LEventNotas", 0);
    }
}

void Twndcalendarprops::ShowDay()
{
    if (!Fcalendar)
        return;
    // 1.
    bool allNotes = false;
    if (!TSession::InstanceIsNull() && TSession::instance()->currentproj &&
        TSession::instance()->currentproj->caldata)
        allNotes = TSession::instance()->currentproj->caldata->notesmode;
    ui->BNotasAll->SetIsPressed(allNotes);
    setHeight("LToNotasAllPare", Fcalendar->fixedmode() ? 0 : 76);
    // 2.
    const int day = Fcalendar->currentday();
    // A day of 0 or less means that none is selected, and the rows for a single day close.
    setHeight("LNotas", day <= 0 ? 0 : 639);
    setHeight("LDia", day <= 0 ? 0 : 577);
    if (day > 0)
        ui->BHoliday->SetEnabled(!isSunday(Fcalendar->any(), Fcalendar->mes(), day));
    // 3.
    ShowNotesToggle();
    // 4.
    TDtpeventcal *e = day > 0 ? Fcalendar->FindEvent(day) : nullptr;
    // Filling the memo fires textChanged. With the handlers on, that would store the half-filled
    // controls over the day being shown.
    m_textHandlers = false;
    if (e) {
        ui->MText->setPlainText(e->text());
        ui->EEvent->setText(LineBreaksToSpaces(e->text()));
        ui->EHoliday->setText(e->festivo());
        ui->BHoliday->SetIsPressed(e->holiday());
        ui->BNotas->SetIsPressed(e->forcenotes());
        // The stored icon is matched by file name. The test for an empty name keeps a button
        // without text from appearing pressed on a day that has no icon.
        for (TBitmapSpeedButton *b : LBicos)
            b->SetIsPressed(b->text() == e->ico().filename && !e->ico().filename.isEmpty());
        const bool picture = !e->filename().isEmpty();
        // This enabled state is more than a display: StoreDay reads it as the sign that the day
        // keeps its picture or icon.
        ui->BClearIma->SetEnabled(picture || !e->ico().filename.isEmpty());
        ui->BRotateL->SetEnabled(picture);
        ui->BRotateR->SetEnabled(picture);
    } else {
        ui->MText->setPlainText(QString());
        ui->EEvent->setText(QString());
        ui->EHoliday->setText(QString());
        ui->BHoliday->SetIsPressed(false);
        ui->BNotas->SetIsPressed(false);
        for (TBitmapSpeedButton *b : LBicos)
            b->SetIsPressed(false);
        ui->BClearIma->SetEnabled(false);
        ui->BRotateL->SetEnabled(false);
        ui->BRotateR->SetEnabled(false);
    }
    m_textHandlers = true;
    // 5. to 7.
    const bool marked =
        e && (!e->ico().filename.isEmpty() || !e->filename().isEmpty() || e->forcenotes());
    setRows(marked);
}

// ------------------------------------------------------------------ storing the day

void Twndcalendarprops::StoreDay()
{
    if (!Fcalendar)
        return;
    // Writes the controls to the current day's entry. It opens no undo step of its own, so callers
    // wrap it in bracketed or, for continued typing, rely on the step already open.
    const int day = Fcalendar->currentday();
    if (day <= 0)
        return;
    TDtpeventcal *e = Fcalendar->FindEvent(day);
    // 1.
    const bool withPicture = e && !e->filename().isEmpty();
    const bool withIcon = e && !e->ico().filename.isEmpty();
    // The picture and icon are those stored before this call. After they change, callers run
    // ShowDay to set the rows again.
    const bool marked = ui->BNotas->IsPressed() || withIcon || withPicture;
    setRows(marked);
    // 2.
    QString text;
    if (marked || Fcalendar->notesmode()) {
        text = ui->MText->toPlainText();
        // Breaks are first reduced to a plain line feed and then widened, so an existing pair does
        // not gain a second carriage return. One trailing break is then dropped: "ab" with two
        // breaks after it keeps one.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (text.length() > 2 && text.endsWith(QStringLiteral("\r\n")))
            text.chop(2);
    } else {
        text = ui->EEvent->text();
    }
    // 3.
    const bool holiday = ui->BHoliday->IsPressed() || !ui->BHoliday->Enabled();
    // ShowDay disables the holiday button on Sundays, and a disabled button counts as a holiday.
    // Storing a Sunday therefore keeps an entry even when all its texts are empty.
    const bool needsEntry = holiday || !text.isEmpty() || ui->BClearIma->Enabled() || ui->BNotas->IsPressed();
    if (needsEntry) {
        QString icon;
        // With the clear button disabled the icon stays empty, even if an icon button still looks
        // pressed.
        if (ui->BClearIma->Enabled())
            for (TBitmapSpeedButton *b : LBicos)
                if (b->IsPressed())
                    icon = b->text();
        const QString colec = iconCollection();
        if (e) {
            e->setText(text);
            TEventIco ico;
            ico.filename = icon;
            // A day without an icon keeps the collection it had: a holiday
            // marked and unmarked leaves the day as it was.
            ico.colec = icon.isEmpty() ? e->ico().colec : colec;
            e->setIco(ico);
            e->setFestivo(ui->EHoliday->text());
            e->setHoliday(holiday);
            e->setForcenotes(ui->BNotas->IsPressed());
            // A disabled clear button while the entry still has a file means that the picture was
            // cleared or replaced.
            if (!ui->BClearIma->Enabled() && !e->filename().isEmpty())
                e->clearima();
        } else {
            Fcalendar->Addevent(day, text, QString(), ui->EHoliday->text(), colec, icon, QString(), holiday,
                                ui->BNotas->IsPressed());
        }
    } else if (e) {
        // 4.
        if (!e->filename().isEmpty() || !e->festivo().isEmpty() || !e->santo().isEmpty()) {
            // The entry holds something besides the user's marks, so it is emptied and not
            // removed. This branch is reached only with the clear button disabled, so a picture
            // still present is dropped too.
            e->setHoliday(false);
            e->setForcenotes(false);
            e->setIco(TEventIco());
            e->setText(QString());
            if (!ui->BClearIma->Enabled() && !e->filename().isEmpty())
                e->clearima();
        } else {
            Fcalendar->Removeevent(day);
        }
    }
    // 5.
    Fcalendar->Refresh();
    // The entry may have gained or lost its icon or picture, which decides whether the notes
    // switch is offered.
    ShowNotesToggle();
}

// ------------------------------------------------------------------ editing

void Twndcalendarprops::BHolidayClick()
{
    if (!Fcalendar)
        return;
    bracketed(QStringLiteral("calendarprops.holiday"), [this] { StoreDay(); });
}

void Twndcalendarprops::BNotasClick()
{
    if (!Fcalendar)
        return;
    bracketed(QStringLiteral("calendarprops.notes"), [this] { StoreDay(); });
}

void Twndcalendarprops::SelectDayIcon(TBitmapSpeedButton *b)
{
    // The icon buttons act as one group: pressing one releases the others, even when no day can
    // take the icon.
    for (TBitmapSpeedButton *o : LBicos)
        o->SetIsPressed(o == b);
    if (!Fcalendar || Fcalendar->currentday() <= 0)
        return;
    bracketed(QStringLiteral("calendarprops.icon"), [&] {
        const int day = Fcalendar->currentday();
        TDtpeventcal *e = Fcalendar->FindEvent(day);
        // The entry is created inside the bracket, so undoing the choice also takes back the new
        // entry.
        if (!e)
            e = Fcalendar->Addevent(day, QString(), QString(), QString(), b->property("TagString").toString(),
                                    b->text(), QString(), false, false);
        TEventIco ico;
        ico.filename = b->text();
        ico.colec = b->property("TagString").toString();
        e->setIco(ico);
        // A day shows either an icon or a picture, so choosing an icon drops the picture.
        if (!e->filename().isEmpty())
            e->clearima();
        // This must come before StoreDay, which would otherwise store an empty icon and lose the
        // choice.
        ui->BClearIma->SetEnabled(true);
        ui->BRotateL->SetEnabled(false);
        ui->BRotateR->SetEnabled(false);
        StoreDay();
        ShowDay();
    });
}

void Twndcalendarprops::BClearImaClick()
{
    if (!Fcalendar || Fcalendar->currentday() <= 0)
        return;
    bracketed(QStringLiteral("calendarprops.clearima"), [this] {
        // Disabling the button is the message to StoreDay: it then stores no icon and clears the
        // picture. ShowDay afterwards releases the icon button and reopens the rows that fit the
        // day.
        ui->BClearIma->SetEnabled(false);
        ui->BRotateL->SetEnabled(false);
        ui->BRotateR->SetEnabled(false);
        StoreDay();
        ShowDay();
    });
}

void Twndcalendarprops::rotateBy(int degrees)
{
    if (!Fcalendar || Fcalendar->currentday() <= 0)
        return;
    TDtpeventcal *e = Fcalendar->FindEvent(Fcalendar->currentday());
    if (!e)
        return;
    // One undo step, so that the turn can be undone and marks the project
    // changed.
    bracketed(QStringLiteral("calendarprops.rotate"), [&] {
        Tbasecrop c;
        // The crop is copied and its rectangle set back to 0, 0, 1, 1; the turn carries over only
        // the angle.
        c.assign(e->crop());
        c.x = 0;
        c.y = 0;
        c.w = 1;
        c.h = 1;
        // Only the sign of degrees counts, and each call turns by 90. To the right, 270 becomes 0;
        // to the left, 0 becomes 270 and 90 becomes 0, so the angle does not go negative.
        c.angle = degrees > 0 ? (c.angle + 90) % 360 : (c.angle == 0 ? 270 : c.angle - 90);
        e->Setcrop(c);
        Fcalendar->Refresh();
    });
}

void Twndcalendarprops::BRotateLClick()
{
    rotateBy(-90);
}

void Twndcalendarprops::BRotateRClick()
{
    rotateBy(90);
}

// Common path of the three text fields. copy brings the twin field up to date with the handlers
// off, since setting the memo would otherwise call this again; then the day is stored.
void Twndcalendarprops::typed(const std::function<void()> &copy)
{
    m_textHandlers = false;
    copy();
    m_textHandlers = true;
    if (!Fcalendar)
        return;
    // Typing within a second of the last key joins its undo step.
    if (TUpdateText->isActive()) {
        TUpdateText->stop();
        // No change scope is opened here, because the first key of the run has already confirmed
        // one.
        runPanelHandler(QStringLiteral("calendarprops.text"), [this] { StoreDay(); }, Fcalendar->page());
    } else {
        TUpdateText->stop();
        bracketed(QStringLiteral("calendarprops.text"), [this] { StoreDay(); });
    }
    // Each key restarts the 1000 ms wait. Keys at 0, 0.8 and 1.5 seconds share one undo step, and
    // one at 2.6 seconds opens the next.
    TUpdateText->start();
}

void Twndcalendarprops::EEventChangeTracking()
{
    typed([this] { ui->MText->setPlainText(ui->EEvent->text()); });
}

void Twndcalendarprops::MTextChangeTracking()
{
    // The single-line field cannot show line breaks, so it gets spaces. The memo keeps the real
    // text, and StoreDay reads it for a marked day.
    typed([this] { ui->EEvent->setText(LineBreaksToSpaces(ui->MText->toPlainText())); });
}

void Twndcalendarprops::EHolidayChangeTracking()
{
    // This field has no twin to update, so the copy does nothing.
    typed([] {});
}

void Twndcalendarprops::TUpdateTextTimer()
{
    // The timer repeats by default. Stopping it at its first timeout makes it inactive, which is
    // what typed tests for.
    TUpdateText->stop();
}

// Switches every calendar of the document that is not in fixed mode to or from notes mode, then
// the session and project settings, and finally redraws the pages.
void Twndcalendarprops::BNotasAllClick()
{
    if (!Fcalendar || !doc)
        return;
    const bool notes = ui->BNotasAll->IsPressed();
    runPanelHandler(QStringLiteral("calendarprops.notesall"), [&] {
        // 1.
        for (int i = 0; i < doc->PageCount(); ++i) {
            TDtpPage *page = doc->GetPage(i);
            TPageChangeScope change(page);
            for (TDtpShape *s : page->GetDtpShapes()) {
                auto *c = dynamic_cast<TDtpCalendar *>(s);
                if (!c || c->fixedmode())
                    continue;
                c->setNotesmode(notes);
                // The notes marks of single days are cleared in both directions, so each day
                // follows its calendar's mode from here on.
                for (int k = 0; k < c->Numevents(); ++k)
                    c->getevent(k)->setForcenotes(false);
            }
            change.confirm();
        }
        // 2.
        if (!TSession::InstanceIsNull()) {
            TSession *s = TSession::instance();
            if (s->Calendar)
                s->Calendar->notesmode = notes;
            // ShowDay reads this value to decide whether the button appears pressed.
            if (s->currentproj && s->currentproj->caldata)
                s->currentproj->caldata->notesmode = notes;
        }
        // 3. Every page's thumbnail is drawn again; the description and
        // the busy indicator end (4.) also when a page fails.
        {
            struct DescriptionScope
            {
                const TDescEvent &desc;
                ~DescriptionScope()
                {
                    if (desc)
                        desc(QString());
                }
            };
            Twndscreencontroller *main = wndscreencontroller();
            // Declared before the description scope, so it is destroyed after it: the text is
            // cleared first and then the busy state ends.
            const BusyScope busy(main);
            if (FOnRequestDesc)
                FOnRequestDesc(panelTranslate(QStringLiteral("Actualizando las miniaturas")));
            const DescriptionScope description{FOnRequestDesc};
            // The loop activates each page in turn, so the current one is remembered and activated
            // again afterwards.
            TDtpPage *current = doc->currentpage();
            for (int i = 0; i < doc->PageCount(); ++i) {
                TDtpPage *page = doc->GetPage(i);
                page->activate();
                if (page->onPageChanged)
                    page->onPageChanged(page);
                // Progress is reported after each page from its index: four pages give 0, 25, 50
                // and 75.
                if (main)
                    main->progress(100.0f * i / doc->PageCount(), false);
            }
            if (current && current != doc->currentpage())
                current->activate();
        }
        // 4.
        doc->ClearUndos();
        // With both histories emptied, neither this switch nor any earlier edit can be undone or
        // redone.
        doc->ClearRedos();
    });
    ShowDay();
}
