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

// The steps the track bar stands for: those Undo takes the page back to,
// so that a box being edited is no step here either.
QList<TDtpUndo *> shownSteps(const TdtpDocument *doc)
{
    return doc ? doc->closedUndos() : QList<TDtpUndo *>();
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
                const int n = static_cast<int>(shownSteps(doc).size());
                const QSignalBlocker block(ui->TBUndo);
                ui->TBUndo->setMaximum(n);
                ui->TBUndo->setValue(n);
            }
            // The present and its arrows at once, with the strip's picture as
            // it stands; the picture is drawn anew once a burst is over.
            TBUndoChange(nullptr);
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
    const QList<TDtpUndo *> steps = shownSteps(doc);
    const int n = static_cast<int>(steps.size());
    // 1.
    if (p > n)
        return;
    if (p == n) {
        // 2. The page as it is now.
        ageTimer->stop();
        m_agedEntry.clear();
        m_showingPresent = true;
        TDtpPage *page = doc ? doc->currentpage() : nullptr;
        if (Factive && page) {
            showPresent(page, Sender != nullptr);
            ui->IUndo->show();
        } else if (!Factive) {
            ui->IUndo->hide();
        }
        ui->LUndoDate->setText(toolsTranslate(QStringLiteral("Ahora")));
    } else {
        // 3.
        m_showingPresent = false;
        const TDtpUndo *u = steps[p];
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

void TFrmTools::showPresent(TDtpPage *page, bool redraw)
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
    if (redraw && (t->PendingToUpdate() || t->bitmap().isNull())) {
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
    const QList<TDtpUndo *> steps = shownSteps(doc);
    if (page && p >= 0 && p < steps.size()) {
        // The step is known by its id: leaving the object closes what its
        // panel still held open (a box being edited), which takes its own
        // entry out of the list or makes it a step, moving the positions.
        const QString id = steps[p]->id;
        page->setCurrentShape(nullptr);
        const bool taken = takeStep(QStringLiteral("undo:"), [this, &id] {
            TDtpUndo *u = doc->FindUndo(id);
            if (!u)
                throw Exception(QStringLiteral("the step chosen is no longer in the history"));
            doc->MoveToUndo(u, false);
        });
        if (taken) {
            doc->ClearRedos();
            followStep();
        }
    }
    if (FOnMoved)
        FOnMoved(this);
}

void TFrmTools::followStep()
{
    if (TDtpPage *now = doc->currentpage())
        now->Highres(false);
    // The customer's one click: the panel shows the page it brought at once.
    TUpdateTimer();
}

bool TFrmTools::takeStep(const QString &tag, const std::function<void()> &step)
{
    // A step that cannot be taken leaves the page as it was (the document
    // puts it back); the customer is not shown the program's inner text.
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        shellLog(tag + exceptionMessage(e), true);
        return false;
    }
}

bool TFrmTools::Undo()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return false;
    // Leaving the object closes what its panel still held open (a box being
    // edited), which may take its own entry with it: the step is chosen after.
    p->setCurrentShape(nullptr);
    bool taken = true;
    if (TDtpUndo *u = doc->newestClosedUndo()) {
        taken = takeStep(QStringLiteral("undo:"), [this, u] { doc->MoveToUndo(u, true); });
        if (taken)
            followStep();
    }
    if (taken && FOnMoved)
        FOnMoved(this);
    return taken;
}

bool TFrmTools::Redo()
{
    TDtpPage *p = doc ? doc->currentpage() : nullptr;
    if (!p)
        return false;
    bool taken = true;
    if (doc->RedosCount() > 0) {
        p->setCurrentShape(nullptr);
        taken =
            takeStep(QStringLiteral("redo:"), [this] { doc->MoveToRedo(doc->GetRedo(doc->RedosCount() - 1), true); });
        if (taken)
            followStep();
    }
    if (taken && FOnMoved)
        FOnMoved(this);
    return taken;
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
