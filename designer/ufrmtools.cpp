#include "ufrmtools.h"

#include "ui_ufrmtools.h"

#include "clock.h"
#include "exceptions.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpundo.h"
#include "ufrmpageshow.h"
#include "usession.h"
#include "uwndmaquetador.h"

#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

namespace {

QString toolsTranslate(const QString &s)
{
    return TSession::InstanceIsNull() ? s : TSession::instance()->Translate(s);
}

} // namespace

QString undoAgeText(qint64 seconds)
{
    return toolsTranslate(QStringLiteral("Hace")) + QLatin1Char(' ') + QString::number(seconds / 60) +
           QLatin1Char(' ') + toolsTranslate(QStringLiteral("min.")) + QStringLiteral(" , ") +
           QString::number(seconds % 60) + QLatin1Char(' ') + toolsTranslate(QStringLiteral("seg."));
}

TFrmTools::TFrmTools(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::TFrmTools>())
{
    ui->setupUi(this);
    TUpdate = new QTimer(this);
    TUpdate->setInterval(2000);
    connect(TUpdate, &QTimer::timeout, this, &TFrmTools::TUpdateTimer);
    ageTimer = new QTimer(this);
    ageTimer->setInterval(1000);
    connect(ageTimer, &QTimer::timeout, this, &TFrmTools::ageTimerTick);
    connect(ui->TBUndo, &QSlider::valueChanged, this, [this] { TBUndoChange(ui->TBUndo); });
    ui->BRestoreUndo->OnClick = [this](TObject *) { BRestoreUndoClick(); };
    ui->BTimeBack->OnClick = [this](TObject *) { BTimeBackClick(); };
    ui->BTimeNext->OnClick = [this](TObject *) { BTimeNextClick(); };
    if (!TSession::InstanceIsNull())
        TSession::instance()->AddTranslateFMXObjectExclusion(ui->LUndoDate);
    Factive = false;
    GetLayOut();
    RegisterReadyForm(this);
}

TFrmTools::~TFrmTools()
{
    Deinit();
}

void TFrmTools::Init(TdtpDocument *d)
{
    lastpos = 0;
    doc = d;
    if (doc) {
        doc->OnUndosRedosChanged = [this](TObject *, bool isclear) {
            {
                const QSignalBlocker block(ui->TBUndo);
                ui->TBUndo->setMaximum(doc->UndosCount());
                ui->TBUndo->setValue(doc->UndosCount());
            }
            restartUpdate();
            if (FOnUndosRedosChange)
                FOnUndosRedosChange(this, isclear);
        };
        doc->OnCurrentpagechange = [this](TObject *) { restartUpdate(); };
    }
    for (TBitmapSpeedButton *b : {ui->BRestoreUndo, ui->BTimeBack, ui->BTimeNext})
        b->SetEnabled(false);
    ui->TBUndo->hide();
}

void TFrmTools::Deinit()
{
    if (doc) {
        doc->OnUndosRedosChanged = nullptr;
        doc->OnCurrentpagechange = nullptr;
        doc = nullptr;
    }
    TUpdate->stop();
    ageTimer->stop();
    m_agedEntry.clear();
    m_showingPresent = false;
}

void TFrmTools::restartUpdate()
{
    TUpdate->stop();
    TUpdate->start();
}

void TFrmTools::activate()
{
    TToolForm::activate();
    Factive = true;
    TBUndoChange(ui->TBUndo);
}

void TFrmTools::Deactivate()
{
    TToolForm::Deactivate();
    Factive = false;
    ageTimer->stop();
}

void TFrmTools::TUpdateTimer()
{
    TUpdate->stop();
    TBUndoChange(ui->TBUndo);
}

void TFrmTools::TBUndoChange(QObject *Sender)
{
    const int p = ui->TBUndo->value();
    const int n = doc ? doc->UndosCount() : 0;
    // 1.
    if (p > n)
        return;
    if (p == n) {
        // 2. The page as it is now.
        ageTimer->stop();
        m_agedEntry.clear();
        m_showingPresent = true;
        TDtpPage *page = doc ? doc->currentpage() : nullptr;
        if (Sender && Factive && page) {
            showPresent(page);
            ui->IUndo->show();
        } else if (!Factive) {
            ui->IUndo->hide();
        }
        ui->LUndoDate->setText(toolsTranslate(QStringLiteral("Ahora")));
    } else {
        // 3.
        m_showingPresent = false;
        const TDtpUndo *u = doc->GetUndo(p);
        ui->IUndo->setPixmap(
            QPixmap::fromImage(u->bm.scaled(ui->IUndo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        ui->IUndo->show();
        m_agedEntry = u->id;
        showAge(u);
        if (Factive)
            ageTimer->start();
    }
    // 4.
    ui->BRestoreUndo->SetEnabled(ui->TBUndo->maximum() > p);
    ui->BTimeBack->SetEnabled(ui->TBUndo->value() > ui->TBUndo->minimum());
    ui->BTimeNext->SetEnabled(ui->TBUndo->maximum() > ui->TBUndo->value());
    ui->TBUndo->setVisible(n > 0);
    lastpos = p;
}

void TFrmTools::showAge(const TDtpUndo *u)
{
    ui->LUndoDate->setText(undoAgeText(std::max<qint64>(0, u->date.secsTo(Clock::now()))));
}

void TFrmTools::ageTimerTick()
{
    const TDtpUndo *u = doc && Factive && !m_agedEntry.isEmpty() ? doc->FindUndo(m_agedEntry) : nullptr;
    if (!u) {
        ageTimer->stop();
        return;
    }
    showAge(u);
}

void TFrmTools::showPresent(TDtpPage *page)
{
    TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page);
    if (!t)
        return;
    // A picture that the page's strip thumbnail takes later (a photo that
    // arrives, a redraw) shows here too while the present shows.
    QPointer<TFrmTools> self(this);
    t->onPictureChanged = [self, page] {
        if (self)
            self->presentPictureChanged(page);
    };
    // One the strip has not drawn yet is drawn now.
    if (t->PendingToUpdate() || t->bitmap().isNull()) {
        t->timer()->stop();
        t->ForceUpdate();
    } else {
        presentPictureChanged(page);
    }
}

void TFrmTools::presentPictureChanged(TDtpPage *page)
{
    TWindowLessPagethumb *t = TFrmPageShow::thumbOf(page);
    if (!t || t->bitmap().isNull() || !Factive || !m_showingPresent || !doc || doc->currentpage() != page)
        return;
    ui->IUndo->setPixmap(
        QPixmap::fromImage(t->bitmap().scaled(ui->IUndo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFrmTools::BTimeBackClick()
{
    if (ui->TBUndo->value() > 0)
        ui->TBUndo->setValue(ui->TBUndo->value() - 1);
}

void TFrmTools::BTimeNextClick()
{
    if (ui->TBUndo->value() < ui->TBUndo->maximum())
        ui->TBUndo->setValue(ui->TBUndo->value() + 1);
}

void TFrmTools::BRestoreUndoClick()
{
    const int p = ui->TBUndo->value();
    TDtpPage *page = doc ? doc->currentpage() : nullptr;
    if (page && p != doc->UndosCount()) {
        page->setCurrentShape(nullptr);
        // An entry that does not read back leaves the page as it was; the
        // click is the customer's, so it is told here, as undo tells it.
        try {
            doc->MoveToUndo(doc->GetUndo(p), false);
        } catch (const std::exception &e) {
            const QString message = exceptionMessage(e);
            shellLog(QStringLiteral("undo:") + message, true);
            if (TWNDMaquetador *d = wndmaquetador())
                d->ShowMessagePanel(message);
            return;
        }
        doc->ClearRedos();
        if (TDtpPage *now = doc->currentpage())
            now->Highres(false);
    }
    if (FOnMoved)
        FOnMoved(this);
}

void TFrmTools::Undo()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    // Leaving the object closes what its panel still held open (a box being
    // edited), which may take its own entry with it: the step is chosen after.
    p->setCurrentShape(nullptr);
    if (TDtpUndo *u = doc->newestClosedUndo()) {
        doc->MoveToUndo(u, true);
        if (TDtpPage *now = doc->currentpage())
            now->Highres(false);
    }
    if (FOnMoved)
        FOnMoved(this);
}

void TFrmTools::Redo()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return;
    if (doc->RedosCount() > 0) {
        p->setCurrentShape(nullptr);
        doc->MoveToRedo(doc->GetRedo(doc->RedosCount() - 1), true);
        if (TDtpPage *now = doc->currentpage())
            now->Highres(false);
    }
    if (FOnMoved)
        FOnMoved(this);
}

QSlider *TFrmTools::TBUndo() const
{
    return ui->TBUndo;
}

QLabel *TFrmTools::IUndo() const
{
    return ui->IUndo;
}

QLabel *TFrmTools::LUndoDate() const
{
    return ui->LUndoDate;
}

TBitmapSpeedButton *TFrmTools::button(const QString &name) const
{
    // The root lives in the designer while the panel is docked.
    if (auto *b = findChild<TBitmapSpeedButton *>(name))
        return b;
    return lay ? lay->findChild<TBitmapSpeedButton *>(name) : nullptr;
}
