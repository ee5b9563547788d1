// The floating hint and the help callout of the main window.
#include "hints.h"

#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "calloutpanel.h"
#include "eventhook.h"
#include "exceptions.h"
#include "rounding.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPropertyAnimation>
#include <QTimer>

// Both limits are exclusive: a text 150 wide gives 170 x 25, one of 151 gives 161 x 40, and one of
// 250 still gives 161 x 40.
QSizeF hintSize(double textWidth)
{
    if (textWidth > 250)
        return {161, 65};
    if (textWidth > 150)
        return {161, 40};
    return {textWidth + 20, 25};
}

// Works on plain numbers and touches no widget; showhint gathers the input and stores the result
// for TimerHintTimer.
HintPlacement hintPlacement(const HintPlacementInput &in)
{
    HintPlacement out;
    out.size = hintSize(in.textWidth);
    const double w = out.size.width();
    const double h = out.size.height();
    double x, y;
    // For a control of 80 x 40 at (700, 100), a window 800 wide and a text 100 wide, the panel is
    // 120 x 25. x starts at 708, but 708 + 120 reaches 800, so it flips to 700 - 132 = 568; y is
    // 144 if the bottom allows it.
    if (in.withControl) {
        const double gx = in.controlPos.x();
        const double gy = in.controlPos.y();
        x = gx + in.controlSize.width() * 0.1;
        y = gy + in.controlSize.height() * 1.1;
        if (x + w >= in.windowWidth)
            x = gx - w * 1.1;
        if (y + h >= in.bottom)
            y = gy - h * 1.1;
    } else {
        // With the pointer at x 750 and the same panel and window, 760 + 120 is too far, so x
        // becomes 800 - 132 = 668.
        x = in.mouse.x() + 10;
        y = in.mouse.y() + 10;
        if (x + w >= in.windowWidth)
            x = in.windowWidth - w * 1.1;
        if (y + h >= in.bottom)
            y = in.bottom - h * 1.1;
    }
    out.pos = {x, y};
    return out;
}

void Twndscreencontroller::setupHints()
{
    connect(TimerHint, &QTimer::timeout, this, &Twndscreencontroller::TimerHintTimer);
    connect(TimerHintHide, &QTimer::timeout, this, &Twndscreencontroller::TimerHintHideTimer);
    // showhint and showhelp do nothing until these two exist, so calls made before the set-up are
    // harmless.
    hi = std::make_unique<THintInfo>();
    helpi = std::make_unique<THelpInfo>();
    // Moving the mouse over the hint hides it.
    ui->THint->setMouseTracking(true);
    installEventHook(ui->THint, QEvent::MouseMove, [this] { hidehint(); });
    ui->THint->setAlignment(Qt::AlignCenter);
    ui->THelp->hide();
    ui->BitmapSpeedButton1->OnClick = [this](TObject *) { BitmapSpeedButton1Click(); };
    CAHelp = new QPropertyAnimation(ui->THelp, "pos", this);
    for (TBitmapSpeedButton *b : {ui->BPrior, ui->BNext})
        b->OnMouseLeave = [this](TObject *) { hidehint(); };
}

void Twndscreencontroller::showhint(const QString &str, QWidget *c)
{
    if (!hi)
        return;
    QWidget *root = ui->ScaleRootL;
    HintPlacementInput in;
    in.textWidth = QFontMetricsF(ui->THint->font()).horizontalAdvance(str);
    in.windowWidth = width();
    // The window's top position plus the host layout's height.
    in.bottom = (isWindow() ? y() : 0) + root->height();
    if (c) {
        in.withControl = true;
        in.controlSize = QSizeF(c->width(), c->height());
        // The two root offsets cancel out in y and leave only x relative to the root: a control at
        // (300, 200) in the window with the root at (10, 30) gives (290, 200).
        in.controlPos = QPointF(c->mapTo(this, QPoint(0, 0)) - root->pos()) + QPointF(0, root->y());
    } else {
        in.mouse = QPointF(mapFromGlobal(QCursor::pos()) - root->pos()) + QPointF(0, root->y());
    }
    const HintPlacement placed = hintPlacement(in);
    ui->PHint->resize(placed.size.toSize());
    hi->controlw = float(in.controlSize.width());
    hi->controlh = float(in.controlSize.height());
    hi->x = float(placed.pos.x());
    hi->y = float(placed.pos.y());
    hi->s = str;
    // A visible panel changes its text and place at once; a hidden one waits for TimerHint. The
    // hide timer is stopped in that case, since its timeout would also cancel the waiting hint
    // through hidehint.
    if (ui->PHint->isVisible()) {
        TimerHint->stop();
        TimerHintTimer();
    } else {
        TimerHint->stop();
        TimerHint->start();
        TimerHintHide->stop();
    }
}

void Twndscreencontroller::TimerHintTimer()
{
    // Makes the timer act once per hint. showhint also calls this method directly, with the timer
    // already stopped.
    TimerHint->stop();
    if (hi) {
        try {
            ui->PHint->move(int(roundHalfEven(hi->x)), int(roundHalfEven(hi->y)));
            // The label keeps 8 pixels free at the sides and 2 above and below, so a panel of 161
            // x 40 holds a label of 145 x 36.
            ui->THint->setGeometry(ui->PHint->rect().adjusted(8, 2, -8, -2));
            ui->THint->setText(hi->s);
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("drawhint error:") + exceptionMessage(e) + QLatin1Char(':') + hi->s, true);
        }
    }
    // A hint lies over the window for a moment by design: the layout check passes it by.
    ui->PHint->setProperty("transientHint", true);
    ui->PHint->show();
    ui->PHint->raise();
    // Starting a running QTimer begins its interval again, so a changed hint gets the full time.
    if (TimerHintHide)
        TimerHintHide->start();
}

void Twndscreencontroller::TimerHintHideTimer()
{
    hidehint();
}

void Twndscreencontroller::hidehint()
{
    // A hint still waiting for its timer is cancelled too, or it would appear after the mouse has
    // left.
    if (TimerHint)
        TimerHint->stop();
    if (TimerHintHide)
        TimerHintHide->stop();
    ui->PHint->hide();
}

void Twndscreencontroller::showhelp(const QString &str, QWidget *c, THelpPos pos)
{
    if (!helpi || !c)
        return;
    helpi->controlw = float(c->width());
    helpi->controlh = float(c->height());
    // Has to come before the animation is set up, which takes its resting point from helpi's x and
    // y.
    placeHelpCallout(c, pos);
    helpi->s = str;
    ui->Lhelp->setText(str);
    ui->THelp->show();
    ui->THelp->raise();
    // It bounces 10 pixels down and back, a second each way, until closed.
    const QPoint at(int(roundHalfEven(helpi->x)), int(roundHalfEven(helpi->y)));
    CAHelp->stop();
    CAHelp->setDuration(2000);
    CAHelp->setStartValue(at);
    CAHelp->setKeyValueAt(0.5, at + QPoint(0, 10));
    // Ending where it began lets the endless loop repeat without a jump.
    CAHelp->setEndValue(at);
    CAHelp->setLoopCount(-1);
    CAHelp->start();
}

void Twndscreencontroller::placeHelpCallout(QWidget *c, THelpPos pos)
{
    auto *callout = static_cast<CalloutPanel *>(ui->THelp);
    QWidget *root = ui->ScaleRootL;
    // The same coordinates as showhint uses for a control.
    const QPointF g = QPointF(c->mapTo(this, QPoint(0, 0)) - root->pos()) + QPointF(0, root->y());
    const double cw = c->width(), ch = c->height();
    const double w = callout->width(), h = callout->height();
    double x = 0, y = 0;
    // The callout stands 20 pixels off the control, centred along that side, with its arrow on the
    // side facing it. For hp_right, a control of 80 x 40 at (100, 200) and a callout of 200 x 100
    // give x = 100 + 80 + 20 = 200 and y = 200 + 20 - 50 = 170.
    switch (pos) {
    case hp_right:
        x = g.x() + cw + 20;
        y = g.y() + ch / 2 - h / 2;
        callout->setCalloutSide(CalloutPanel::Side::Left);
        break;
    case hp_left:
        x = g.x() - w - 20;
        y = g.y() + ch / 2 - h / 2;
        callout->setCalloutSide(CalloutPanel::Side::Right);
        break;
    case hp_top:
        x = g.x() + cw / 2 - w / 2;
        y = g.y() - h - 20;
        callout->setCalloutSide(CalloutPanel::Side::Bottom);
        break;
    case hp_bottom:
        x = g.x() + cw / 2 - w / 2;
        y = g.y() + ch + 20;
        callout->setCalloutSide(CalloutPanel::Side::Top);
        break;
    }
    helpi->x = float(x);
    helpi->y = float(y);
    callout->move(int(roundHalfEven(x)), int(roundHalfEven(y)));
    // The text and the close button stay inside the body, off the arrow.
    const QRect body = callout->contentsRect();
    ui->Lhelp->setGeometry(body.adjusted(10, 24, -10, -8));
    ui->BitmapSpeedButton1->move(body.right() - ui->BitmapSpeedButton1->width() - 4, body.top() + 4);
}

void Twndscreencontroller::BitmapSpeedButton1Click()
{
    // The animation has no end of its own, so it would go on moving the hidden callout.
    CAHelp->stop();
    ui->THelp->hide();
}
