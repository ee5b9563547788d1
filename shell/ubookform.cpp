/*
 * Lends the root widgets of forms to a host and takes them back, so the forms themselves need not
 * be shown. ChangeStep moves a step's root into the main window's layout and runs the hooks of
 * both steps round the move. showDialog moves a dialog's root into an overlay and returns without
 * waiting; the answer comes through one of three events, after closeDialog has taken the root
 * back. Message boxes, in contrast, block until they are answered, unless a hook answers for them.
 */
#include "ubookform.h"

#include "busyscope.h"

#include "exceptions.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {

StepHost *g_stepHost = nullptr;

// Weak pointers turn null when a form dies, so a new form at the same address is not taken for
// ready.
std::vector<QPointer<QObject>> &readyForms()
{
    static std::vector<QPointer<QObject>> forms;
    return forms;
}

std::function<int(const MessageBoxRequest &)> &messageHook()
{
    static std::function<int(const MessageBoxRequest &)> hook;
    return hook;
}

// setParent hides the root, so the caller has to show it. Without a grid the root gets the host's
// present size once and is not resized from here again.
void putIntoHost(QWidget *hostLayout, QWidget *root)
{
    root->setParent(hostLayout);
    if (QGridLayout *grid = qobject_cast<QGridLayout *>(hostLayout->layout()))
        grid->addWidget(root, 0, 0);
    else
        root->setGeometry(hostLayout->rect());
}

// The overlay of a shown dialog: covers its host, dims it and takes every
// mouse and wheel event, so nothing below it is reached.
class DialogOverlay : public QWidget
{
public:
    DialogOverlay(QWidget *host, QWidget *root) : QWidget(host), m_root(root)
    {
        setObjectName(QStringLiteral("DialogOverlay"));
        setProperty("modalLayer", true);
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
        // The overlay is not in the host's layout, so it follows the host's size by watching its
        // resize events.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }

    // Centres the root at its own size, or at its size hint when that is empty: 400 by 300 in an
    // 800 by 600 overlay goes to (200, 150). A larger root gets a negative offset.
    void place()
    {
        if (!m_root)
            return;
        QSize s = m_root->size();
        if (s.isEmpty())
            s = m_root->sizeHint();
        m_root->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == parent() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }

private:
    QPointer<QWidget> m_root;
};

const char *const kOverlayProperty = "photobookDialogOverlay";

// The cast holds because showDialog stores nothing but a DialogOverlay there. An unset property
// gives null, which means the dialog is not shown.
DialogOverlay *overlayOf(const TWNDDialog *dlg)
{
    return static_cast<DialogOverlay *>(dlg->property(kOverlayProperty).value<QObject *>());
}

} // namespace

void setStepHost(StepHost *host)
{
    g_stepHost = host;
}

StepHost *stepHost()
{
    return g_stepHost;
}

// ------------------------------------------------------------------ TBookForm

TBookForm::TBookForm(QWidget *parent) : QWidget(parent)
{
    lastresdir.clear();
    Resloaded = false;
}

TBookForm::~TBookForm()
{
    // The root may sit in the main window; it goes with its step.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
}

void TBookForm::LoadRes(const QString &dir)
{
    Resloaded = true;
    lastresdir = dir;
}

bool TBookForm::Init()
{
    return true;
}

void TBookForm::Init2() {}
void TBookForm::DeInit() {}
void TBookForm::DeInit2() {}

bool TBookForm::AppTerminate(TNotifyEvent)
{
    return true;
}

void TBookForm::OnDragLeave() {}
void TBookForm::OnMouseUp() {}
void TBookForm::OnKeyDown(int &, QChar &, Qt::KeyboardModifiers) {}
void TBookForm::SetDescription() {}

TBitmapSpeedButton *TBookForm::findButton(const QList<TBitmapSpeedButton *> &L, const QString &id)
{
    for (TBitmapSpeedButton *b : L)
        if (b && b->property("TagString").toString() == id)
            return b;
    return nullptr;
}

// findChild cannot see the root once it has been moved out, so the first call has to come while it
// is still inside the form; later calls use the cached pointer. A failed search is repeated next
// time.
QWidget *TBookForm::scaleRoot() const
{
    if (!m_root)
        m_root = findChild<QWidget *>(QStringLiteral("ScaleRoot"));
    return m_root;
}

// ------------------------------------------------------------------ TWNDDialog

TWNDDialog::TWNDDialog(QWidget *parent) : QWidget(parent)
{
    ResLoaded = false;
    lastresdir.clear();
}

// The overlay belongs to the host, so without this it would outlive the dialog and keep blocking
// the host.
TWNDDialog::~TWNDDialog()
{
    if (DialogOverlay *o = overlayOf(this))
        delete o; // with the root inside it
}

void TWNDDialog::Init(TObject *) {}

void TWNDDialog::LoadRes(const QString &dir)
{
    lastresdir = dir;
    ResLoaded = true;
}

// Cached for the same reason as scaleRoot(): closeDialog needs the root while it sits in the
// overlay.
QWidget *TWNDDialog::rootLayout() const
{
    if (!m_root)
        m_root = findChild<QWidget *>(QStringLiteral("LO"));
    return m_root;
}

// The overlay goes first, so the handler finds the host free and may show another dialog at once.
void TWNDDialog::fireOk()
{
    closeDialog(this);
    if (FOnOk)
        FOnOk(this);
}

void TWNDDialog::fireCancel()
{
    closeDialog(this);
    if (FOnCancel)
        FOnCancel(this);
}

void TWNDDialog::fireAbort()
{
    closeDialog(this);
    if (FOnAbort)
        FOnAbort(this);
}

void showDialog(QWidget *host, TWNDDialog *dlg, TObject *p, TNotifyEvent onOk, TNotifyEvent onCancel,
                TNotifyEvent onAbort)
{
    QWidget *root = dlg->rootLayout();
    if (!root)
        throw Exception(QStringLiteral("showDialog: no LO in ") + QString::fromLatin1(dlg->metaObject()->className()));
    // A dialog that is already shown is taken back first; otherwise its old overlay would lose its
    // property entry and stay over the host.
    closeDialog(dlg);
    auto *overlay = new DialogOverlay(host, root);
    dlg->setProperty(kOverlayProperty, QVariant::fromValue<QObject *>(overlay));
    root->setParent(overlay);
    overlay->place();
    // setParent has hidden the root, so it needs its own show().
    root->show();
    overlay->show();
    overlay->raise();
    overlay->setFocus();
    dlg->FOnOk = std::move(onOk);
    dlg->FOnCancel = std::move(onCancel);
    dlg->FOnAbort = std::move(onAbort);
    // Last, so that an Init which closes the dialog or fires an event finds the overlay and the
    // handlers in place.
    dlg->Init(p);
}

void closeDialog(TWNDDialog *dlg)
{
    DialogOverlay *overlay = overlayOf(dlg);
    if (!overlay)
        return;
    // The root must leave the overlay before the delete, which would destroy it as a child.
    if (QWidget *root = dlg->rootLayout())
        root->setParent(dlg);
    dlg->setProperty(kOverlayProperty, QVariant());
    delete overlay;
}

bool dialogShown(const TWNDDialog *dlg)
{
    return overlayOf(dlg) != nullptr;
}

// ------------------------------------------------------------------ TToolForm

TToolForm::TToolForm(QWidget *parent) : QWidget(parent) {}

void TToolForm::activate()
{
    if (lay)
        lay->show();
}

void TToolForm::Deactivate()
{
    if (lay)
        lay->hide();
}

// Searches direct children, so it has to run while the root is still in the panel. Until lay is
// set, activate() and Deactivate() do nothing.
void TToolForm::GetLayOut()
{
    lay = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

// ------------------------------------------------------------------ step switch

void ChangeStep(TBookForm *current, TBookForm *newstep, bool callhooks)
{
    if (!newstep)
        return;
    StepHost *host = stepHost();
    if (!host)
        throw Exception(QStringLiteral("ChangeStep: no main window"));

    // Refused before anything moves: a switch to the step itself, or a step
    // without its root layout. A fault of the program, not of the customer:
    // it goes to the log, and the customer stays where they were.
    QString fault;
    const QString newName = QString::fromLatin1(newstep->metaObject()->className());
    if (newstep == current)
        fault = QStringLiteral("ChangeStep: the same step twice: ") + newName;
    else if (!newstep->scaleRoot())
        fault = QStringLiteral("ChangeStep: no ScaleRoot in ") + newName;
    else if (current && !current->scaleRoot())
        fault = QStringLiteral("ChangeStep: no ScaleRoot in ") + QString::fromLatin1(current->metaObject()->className());
    if (!fault.isEmpty()) {
        shellLog(fault, true);
        return;
    }

    // The busy state ends with the switch, however it ends.
    BusyScope busy(host);
    QWidget *oldRoot = current ? current->scaleRoot() : nullptr;
    QWidget *newRoot = newstep->scaleRoot();
    if (callhooks && current) {
        current->DeInit();
        // Lets pending events such as repaints run after DeInit. User input stays queued, so a
        // click cannot start a second switch in the middle of this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Init runs with the new root already in the host but hidden, so the old step stays on view
    // until Init has agreed.
    newRoot->hide();
    putIntoHost(host->stepHostLayout(), newRoot);
    // On a refusal the host is not told of a new step, and the old one, whose DeInit has run, is
    // started again with Init.
    if (callhooks && !newstep->Init()) {
        if (current)
            current->Init();
        // Back into its own form: a widget without parent would be a window.
        newRoot->setParent(newstep);
        newRoot->show();
        return;
    }
    // Leaving the host hides the old root and takes it out of the grid cell that both roots share.
    if (oldRoot)
        oldRoot->setParent(current);
    newRoot->show();
    if (callhooks) {
        newstep->Init2();
        if (current)
            current->DeInit2();
    }
    // Last, so the hooks above run before the host is told of the new step.
    host->setCurrentStep(newstep);
}

bool IsFormReady(const QObject *form)
{
    for (const QPointer<QObject> &p : readyForms())
        if (p && p.data() == form)
            return true;
    return false;
}

void RegisterReadyForm(const QObject *form)
{
    readyForms().emplace_back(const_cast<QObject *>(form));
}

// ------------------------------------------------------------------ message box

MessageBoxIcon messageBoxIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return MessageBoxIcon::Warning;
    case mtError:
        return MessageBoxIcon::Error;
    case mtConfirmation:
        return MessageBoxIcon::Question;
    case mtInformation:
    case mtCustom:
        break;
    }
    return MessageBoxIcon::Information;
}

// Compares whole sets, so one outside the three listed, such as {mbYes, mbNo, mbAbort}, falls back
// to the single Ok button.
MessageBoxButtons messageBoxButtons(const TMsgDlgButtons &buttons)
{
    if (buttons == TMsgDlgButtons{mbYes, mbNo, mbCancel})
        return MessageBoxButtons::YesNoCancel;
    if (buttons == TMsgDlgButtons{mbYes, mbNo})
        return MessageBoxButtons::YesNo;
    if (buttons == TMsgDlgButtons{mbOK, mbCancel})
        return MessageBoxButtons::OkCancel;
    return MessageBoxButtons::Ok;
}

void setMessageDialogHook(std::function<int(const MessageBoxRequest &)> hook)
{
    messageHook() = std::move(hook);
}

std::function<int(const MessageBoxRequest &)> messageDialogHook()
{
    return messageHook();
}

// The request is mapped first, so a hook and the real box get the same icon and buttons. With
// mtConfirmation and {mbYes, mbNo} the box asks with Yes and No, and No returns IDNO, 7.
int TDAMessageBox::MessageDialog(const QString &title, const QString &text, TMsgDlgType dlgtype,
                                 const TMsgDlgButtons &buttons, int)
{
    const MessageBoxRequest request{title, text, messageBoxIcon(dlgtype), messageBoxButtons(buttons)};
    if (messageHook())
        return messageHook()(request);

    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.icon) {
    case MessageBoxIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageBoxIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageBoxIcon::Question:
        icon = QMessageBox::Question;
        break;
    case MessageBoxIcon::Information:
        break;
    }
    QMessageBox::StandardButtons qb = QMessageBox::Ok;
    switch (request.buttons) {
    case MessageBoxButtons::OkCancel:
        qb = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MessageBoxButtons::YesNo:
        qb = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageBoxButtons::YesNoCancel:
        qb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MessageBoxButtons::Ok:
        break;
    }
    // Null when no window of the program is active; the box then has no parent.
    QWidget *owner = QApplication::activeWindow();
    QMessageBox box(icon, title, text, qb, owner);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}
