#pragma once

#include "tobject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <set>

class TBitmapSpeedButton;

// What a step switch needs of the window that hosts the steps (the main
// window): its busy state, its host layout, the step it shows and its message
// panel for errors.
class StepHost
{
public:
    virtual ~StepHost() = default;
    virtual void AniWaitStart() = 0;
    virtual void AniWaitStop() = 0;
    virtual QWidget *stepHostLayout() = 0; // ScaleRootL
    virtual class TBookForm *currentStep() const = 0;
    virtual void setCurrentStep(class TBookForm *step) = 0;
    virtual void showmessage(const QString &text) = 0;
};

// The host of every step switch; the main window sets itself at its creation
// and clears itself when it goes.
void setStepHost(StepHost *host);
StepHost *stepHost();

// A step window: never shown itself; its child "ScaleRoot" is moved into the
// main window while the step is current. A form (.ui) of a step names its
// root widget "ScaleRoot".
class TBookForm : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TBookForm(QWidget *parent = nullptr);
    ~TBookForm() override;

    virtual void LoadRes(const QString &dir);
    virtual bool Init();
    virtual void Init2();
    virtual void DeInit();
    virtual void DeInit2();
    // True lets the program close at once; false: the step keeps
    // OnCanTerminate and calls it once it is ready to close.
    virtual bool AppTerminate(TNotifyEvent OnCanTerminate);
    virtual void OnDragLeave();
    virtual void OnMouseUp();
    virtual void OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    virtual void SetDescription();

    // The first button of L whose "TagString" is id exactly, or null.
    static TBitmapSpeedButton *findButton(const QList<TBitmapSpeedButton *> &L, const QString &id);

    // The step's root "ScaleRoot", also while it sits in the main window.
    QWidget *scaleRoot() const;

    QString lastresdir;
    bool Resloaded = false;

private:
    mutable QPointer<QWidget> m_root;
};

// A modal panel: its root "LO" is placed by the host in an overlay over the
// host that takes all input below (showDialog); never a nested event loop.
class TWNDDialog : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TWNDDialog(QWidget *parent = nullptr);
    ~TWNDDialog() override;

    // p: the dialog's own parameter object; not owned.
    virtual void Init(TObject *p);
    virtual void LoadRes(const QString &dir);

    QWidget *rootLayout() const; // "LO"

    bool ResLoaded = false;
    QString lastresdir;
    TNotifyEvent FOnOk;
    TNotifyEvent FOnCancel;
    TNotifyEvent FOnAbort;

    // The dialog's buttons call these: each closes the overlay, then fires
    // its event (when set) with the dialog as sender.
    void fireOk();
    void fireCancel();
    void fireAbort();

private:
    mutable QPointer<QWidget> m_root;
};

// Shows dlg over host: its "LO" goes into an overlay that covers host and
// takes all input below it; the three events are wired, then Init(p) runs.
// Throws Exception when the dialog has no "LO".
void showDialog(QWidget *host, TWNDDialog *dlg, TObject *p, TNotifyEvent onOk = nullptr,
                TNotifyEvent onCancel = nullptr, TNotifyEvent onAbort = nullptr);
// Takes "LO" back into the dialog and removes the overlay; nothing when the
// dialog is not shown.
void closeDialog(TWNDDialog *dlg);
bool dialogShown(const TWNDDialog *dlg);

// A side panel of the designer: lay is its root layout. The root may be
// lent to a window that frees it first, so the panel holds it weakly.
class TToolForm : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TToolForm(QWidget *parent = nullptr);

    virtual void activate();
    virtual void Deactivate();
    // lay := the first direct child widget, or null.
    void GetLayOut();

    QPointer<QWidget> lay;
};

// Switches the step shown in the host from current to newstep; with
// callhooks the steps' DeInit/Init/Init2/DeInit2 run. A null newstep does
// nothing. The same step twice, or a step without "ScaleRoot", is logged as
// an error and moves nothing; the customer is shown nothing.
void ChangeStep(TBookForm *current, TBookForm *newstep, bool callhooks = true);

// The form-ready registry: resize and layout handlers return at once while
// their form is not in it; each window registers as the last step of its
// creation. Entries are never removed.
bool IsFormReady(const QObject *form);
void RegisterReadyForm(const QObject *form);

// --- message box ------------------------------------------------------------------
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,
                  mbClose };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// The Windows result identifiers that MessageDialog answers with.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The box a MessageDialog call shows: its icon and its buttons.
enum class MessageBoxIcon { Warning, Error, Information, Question };
enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
MessageBoxIcon messageBoxIcon(TMsgDlgType type);
MessageBoxButtons messageBoxButtons(const TMsgDlgButtons &buttons);

struct MessageBoxRequest
{
    QString title;
    QString text;
    MessageBoxIcon icon;
    MessageBoxButtons buttons;
};

// Tests answer the box through this hook (the answer is a Windows result
// identifier); unset, a QMessageBox is shown.
void setMessageDialogHook(std::function<int(const MessageBoxRequest &)> hook);
std::function<int(const MessageBoxRequest &)> messageDialogHook();

class TDAMessageBox
{
public:
    // The only modal box of the program; helpctx is ignored.
    static int MessageDialog(const QString &title, const QString &text, TMsgDlgType dlgtype,
                             const TMsgDlgButtons &buttons, int helpctx = 0);
};
