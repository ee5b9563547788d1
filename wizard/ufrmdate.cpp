/*
 * Shows one calendar event as a row and turns clicks and typing on it into the callbacks its owner
 * has set. Init fills the row from an event it only points to. Clicks on the labels and buttons,
 * and edits of the text, all end in fire, which passes the row itself to the callback. The disable
 * toggle changes the look before its callback runs. Geometry is computed by hand in relayout,
 * which has to run again whenever a button appears or the row is resized.
 */
#include "ufrmdate.h"

#include "ui_ufrmdate.h"

#include "datetime.h"
#include "ubitmapspeedbutton.h"
#include "usession.h"
#include "uwebcalendar.h"
#include "uwndscreencontroller.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <atomic>

namespace {

std::atomic<int> frmdateCounter{0};

const char *const frmdateMonths[] = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                     "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

} // namespace

Tfrmdate::Tfrmdate(QWidget *owner) : QFrame(owner), ui(std::make_unique<Ui::Tfrmdate>())
{
    ui->setupUi(this);
    // Set after setupUi so that the numbered name is the one that stays; the first row made is
    // "Tfrmdate0".
    setObjectName(QStringLiteral("Tfrmdate") + QString::number(frmdateCounter.fetch_add(1)));
    resize(256, 41);
    ui->LEdit->hide();
    ui->LTrash->hide();
    ui->LDate->installEventFilter(this);
    ui->EText->installEventFilter(this);
    ui->BTrash->OnClick = [this](TObject *) { fire(fondelete); };
    ui->BEditar->OnClick = [this](TObject *) { fire(fonselect); };
    // The toggle has flipped itself when its click arrives.
    ui->BDisable->OnClick = [this](TObject *) { applyDisabled(ui->BDisable->IsPressed()); };
    connect(ui->EText_, &QLineEdit::textChanged, this, [this] { fire(fontextchange); });
}

// Defined here because unique_ptr needs the complete Ui::Tfrmdate to delete it, and the header
// only declares that type.
Tfrmdate::~Tfrmdate() = default;

QString Tfrmdate::dateText(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    // Keeps the index m - 1 inside the twelve names; a month out of range gives an empty text.
    if (m < 1 || m > 12)
        return QString();
    return QString::number(day) + QStringLiteral(" de ") + QString::fromLatin1(frmdateMonths[m - 1]);
}

// A null date empties the texts and puts a pressed toggle back to the enabled look. The look is
// set directly, not through applyDisabled, so loading an event fires neither fondisable nor
// fonenable.
void Tfrmdate::Init(TCalendarDate *date)
{
    fd = date;
    {
        // Without this, filling the edit would fire fontextchange as if the customer had typed.
        const QSignalBlocker quiet(ui->EText_);
        ui->EText->setText(date ? date->nom : QString());
        ui->EText_->setText(date ? date->nom : QString());
    }
    ui->LDate->setText(date ? dateText(date->d) : QString());
    if (date && !date->enabled)
    {
        ui->BDisable->SetIsPressed(true);
        setDisabledLook(true, 0.8);
    }
    else if (ui->BDisable->IsPressed())
    {
        // A line shown again for an event that is on.
        ui->BDisable->SetIsPressed(false);
        setDisabledLook(false, 1.0);
    }
}

void Tfrmdate::setonselect(TNotifyEvent e)
{
    fonselect = std::move(e);
    // Must come before relayout, which gives room only to areas that are not hidden.
    ui->LEdit->show();
    skin(ui->BEditar);
    relayout();
}

void Tfrmdate::setondelete(TNotifyEvent e)
{
    fondelete = std::move(e);
    ui->LTrash->show();
    skin(ui->BTrash);
    relayout();
}

void Tfrmdate::skin(TBitmapSpeedButton *b)
{
    auto *main = wndscreencontroller();
    if (!main)
        return;
    const bool full = !TSession::InstanceIsNull() && TSession::instance()->genconfig
                          ? TSession::instance()->genconfig->fullstrokebuttons
                          : false;
    main->LoadButStyle(b, true, full);
}

// Flips the toggle itself, so it must not be called from the toggle's OnClick: there the flip has
// already happened and a second one would undo it.
void Tfrmdate::BDisableClick()
{
    ui->BDisable->SetIsPressed(!ui->BDisable->IsPressed());
    applyDisabled(ui->BDisable->IsPressed());
}

void Tfrmdate::applyDisabled(bool pressed)
{
    setDisabledLook(pressed, pressed ? 0.6 : 1.0);
    fire(pressed ? fondisable : fonenable);
}

void Tfrmdate::setDisabledLook(bool disabled, double opacityValue)
{
    // While disabled, a click on the name no longer reaches the event filter and selects nothing;
    // the date label still does.
    ui->EText->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    ui->EText_->setReadOnly(disabled);
    ui->BDisable->settext(disabled ? QStringLiteral("Desactivado") : QStringLiteral("Desactivar"));
    setOpacity(opacityValue);
}

void Tfrmdate::setOpacity(double value)
{
    FOpacity = value;
    if (value >= 1)
    {
        // Setting an effect, or null, deletes the previous one, so no effect object is kept here;
        // FOpacity remembers the value.
        setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(value);
    setGraphicsEffect(effect);
}

void Tfrmdate::fire(const TNotifyEvent &e)
{
    if (e)
        e(this);
}

bool Tfrmdate::eventFilter(QObject *watched, QEvent *event)
{
    // The labels take the press, so that the release comes back to them.
    if (event->type() == QEvent::MouseButtonPress && (watched == ui->LDate || watched == ui->EText))
        return true;
    if (event->type() == QEvent::MouseButtonRelease && (watched == ui->LDate || watched == ui->EText))
    {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            fire(fonselect);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void Tfrmdate::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void Tfrmdate::relayout()
{
    const int w = width(), h = height();
    ui->LFrame->setGeometry(0, 0, w, h);
    int right = w;
    for (QWidget *area : {ui->LTrash, ui->LEdit})
    {
        // isVisibleTo rather than isVisible, so that the layout is also right before the row
        // itself is on screen.
        if (area->isVisibleTo(this))
        {
            // Areas are taken from the right edge inwards: at width 256 with both shown, the trash
            // starts at 215 and the edit at 174, leaving the name 174 - 107 = 67 pixels.
            right -= 41;
            area->setGeometry(right, 0, 41, h);
        }
    }
    ui->Rectangle1->setGeometry(0, 0, right, h);
    // A blank strip keeps the longest dates ("29 de Febrero") off the name.
    constexpr int dateWidth = 97, gap = 10;
    ui->LDate->setGeometry(0, 0, dateWidth, h);
    ui->EText->setGeometry(dateWidth + gap, 0, qMax(0, right - dateWidth - gap), h);
}

QLabel *Tfrmdate::LDate() const { return ui->LDate; }
QLabel *Tfrmdate::EText() const { return ui->EText; }
// Changing the text through this pointer fires fontextchange, unlike Init.
QLineEdit *Tfrmdate::EText_() const { return ui->EText_; }
TBitmapSpeedButton *Tfrmdate::BDisable() const { return ui->BDisable; }
TBitmapSpeedButton *Tfrmdate::BEditar() const { return ui->BEditar; }
TBitmapSpeedButton *Tfrmdate::BTrash() const { return ui->BTrash; }
QWidget *Tfrmdate::LEdit() const { return ui->LEdit; }
QWidget *Tfrmdate::LTrash() const { return ui->LTrash; }
