#pragma once

#include "ubookform.h"

#include <QPointer>
#include <QWidget>

// Stand-ins for windows whose own design is not built yet: each shows its
// class name, behaves as its kind (step, dialog, form) and is replaced by
// the real window when that lands, under the same class name.

// A step: "ScaleRoot" with its class name; BPrior of the main window leads
// back to the step it was entered from.
class PlaceholderStep : public TBookForm
{
    Q_OBJECT
public:
    explicit PlaceholderStep(QWidget *parent = nullptr);

    bool Init() override;
    void Init2() override;

protected:
    // Builds the root once the class name is known (after construction).
    void buildRoot();
    QWidget *body = nullptr;

private:
    QPointer<TBookForm> m_from;
};

// A dialog: "LO" with its class name and the buttons "Aceptar" and "Cancelar".
class PlaceholderDialog : public TWNDDialog
{
    Q_OBJECT
public:
    explicit PlaceholderDialog(QWidget *parent = nullptr);

protected:
    void buildRoot();
};

// A form that is not a step: a hidden window with its class name.
class PlaceholderForm : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderForm(QWidget *parent = nullptr);

protected:
    void buildRoot();
};

// A side panel: its root, named after the panel's container, shows the
// class name; TToolForm::lay is that root.
class PlaceholderToolForm : public TToolForm
{
    Q_OBJECT
public:
    explicit PlaceholderToolForm(QWidget *parent = nullptr);

protected:
    void buildRoot(const QString &containerName);
};
