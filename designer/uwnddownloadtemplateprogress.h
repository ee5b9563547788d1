#pragma once

#include "tobject.h"
#include "ubookform.h"

#include <QString>

#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class Twnddownloadtemplateprogress;
}

// The state of a template download: percent done and the text shown.
class TInfoWNDdownloadprogress : public TObject
{
public:
    TInfoWNDdownloadprogress(int percent, const QString &msg) : percent(percent), msg(msg) {}

    int percent = 0;
    QString msg;
};

// The progress of a template download; it has no buttons.
class Twnddownloadtemplateprogress : public TWNDDialog
{
    Q_OBJECT
public:
    explicit Twnddownloadtemplateprogress(QWidget *parent = nullptr);
    ~Twnddownloadtemplateprogress() override;

    // p: a TInfoWNDdownloadprogress.
    void Init(TObject *p) override;

    QLabel *L1() const;
    QProgressBar *PB() const;

private:
    std::unique_ptr<Ui::Twnddownloadtemplateprogress> ui;
};
