/*
 * Builds simple windows that show their own class name: a step, a dialog, a form and a side panel.
 * They share classLabel, which asks the object for its class at run time. For that reason the base
 * constructors build nothing, and a derived class calls buildRoot from its own constructor. For a
 * step, Init notes where it was entered from and Init2 then wires the main window's back button to
 * that step.
 */
#include "placeholderbases.h"

#include "ubitmapspeedbutton.h"
#include "uwndscreencontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// metaObject() is virtual: called while a base constructor runs, it would give the base's name
// instead of the final class's.
QLabel *classLabel(QWidget *parent, const QObject *owner)
{
    auto *title = new QLabel(QString::fromLatin1(owner->metaObject()->className()), parent);
    title->setObjectName(QStringLiteral("LClassName"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(20);
    title->setFont(f);
    return title;
}

TBitmapSpeedButton *textButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new TBitmapSpeedButton(parent);
    b->setObjectName(name);
    b->setProperty("StyleLookup", QStringLiteral("buttonstyle"));
    b->SetTextVisible(true);
    b->SetBackgroundColor(QColor(70, 110, 160));
    b->SetBackgroundOverColor(QColor(90, 130, 180));
    b->SetBackgroundPressedColor(QColor(50, 80, 120));
    b->SetTextColor(Qt::white);
    b->SetTextOverColor(Qt::white);
    b->SetTextPressedColor(Qt::white);
    b->settext(text);
    b->setFixedSize(140, 36);
    return b;
}

} // namespace

PlaceholderStep::PlaceholderStep(QWidget *parent) : TBookForm(parent) {}

void PlaceholderStep::buildRoot()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("ScaleRoot"));
    root->setProperty("StyleLookup", QStringLiteral("backgroundstyle"));
    auto *v = new QVBoxLayout(root);
    // This stretch and the one at the end keep the title and body vertically centred.
    v->addStretch();
    v->addWidget(classLabel(root, this));
    body = new QWidget(root);
    body->setObjectName(QStringLiteral("LBody"));
    v->addWidget(body, 0, Qt::AlignHCenter);
    v->addStretch();
}

bool PlaceholderStep::Init()
{
    // currentStep() must still be the step being left. If this step is already current, the old
    // origin is kept, since otherwise the back button would lead to itself.
    if (StepHost *host = stepHost())
        if (host->currentStep() != this)
            m_from = host->currentStep();
    return true;
}

void PlaceholderStep::Init2()
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    TBitmapSpeedButton *prior = main->BPrior();
    // m_from is a QPointer, so the button is disabled if there was no earlier step or it has been
    // destroyed.
    prior->SetEnabled(bool(m_from));
    prior->OnClick = [this](TObject *) {
        // Tested again at the click, as the earlier step may have been destroyed since Init2.
        if (m_from)
            ChangeStep(this, m_from);
    };
}

PlaceholderDialog::PlaceholderDialog(QWidget *parent) : TWNDDialog(parent) {}

void PlaceholderDialog::buildRoot()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("LO"));
    root->setProperty("StyleLookup", QStringLiteral("panelstyle"));
    root->setAutoFillBackground(true);
    root->resize(420, 200);
    auto *v = new QVBoxLayout(root);
    v->addWidget(classLabel(root, this));
    auto *row = new QHBoxLayout;
    TBitmapSpeedButton *ok = textButton(root, QStringLiteral("Bok"), QStringLiteral("Aceptar"));
    TBitmapSpeedButton *cancel = textButton(root, QStringLiteral("BCancel"), QStringLiteral("Cancelar"));
    ok->OnClick = [this](TObject *) { fireOk(); };
    cancel->OnClick = [this](TObject *) { fireCancel(); };
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
}

PlaceholderForm::PlaceholderForm(QWidget *parent) : QWidget(parent) {}

void PlaceholderForm::buildRoot()
{
    auto *v = new QVBoxLayout(this);
    v->addWidget(classLabel(this, this));
}

PlaceholderToolForm::PlaceholderToolForm(QWidget *parent) : TToolForm(parent) {}

void PlaceholderToolForm::buildRoot(const QString &containerName)
{
    auto *root = new QWidget(this);
    root->setObjectName(containerName);
    root->setProperty("StyleLookup", QStringLiteral("backgroundstyle"));
    auto *v = new QVBoxLayout(root);
    QLabel *title = classLabel(root, this);
    QFont f = title->font();
    // Replaces the 20 points set by classLabel; together with word wrap this suits a long class
    // name in a narrow panel.
    f.setPointSize(12);
    title->setFont(f);
    title->setWordWrap(true);
    v->addWidget(title);
    v->addStretch();
    // Comes last, when the root named containerName exists for TToolForm::lay.
    GetLayOut();
}
