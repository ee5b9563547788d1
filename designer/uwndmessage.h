#pragma once

#include "tobject.h"
#include "ubookform.h"

#include <QString>

#include <memory>

class QLabel;
class TBitmapSpeedButton;

namespace Ui {
class TWNDMessage;
}

// The data of a designer message.
class TInfoWNDMessage : public TObject
{
public:
    explicit TInfoWNDMessage(const QString &msg) : msg(msg) {}
    void assign(const TInfoWNDMessage &source) { msg = source.msg; }

    QString msg;
};

// The dialog every designer message is shown in: the text and "Aceptar".
class TWNDMessage : public TWNDDialog
{
    Q_OBJECT
public:
    explicit TWNDMessage(QWidget *parent = nullptr);
    ~TWNDMessage() override;

    // p: a TInfoWNDMessage, whose text the label shows.
    void Init(TObject *p) override;
    void LoadRes(const QString &dir) override;

    QLabel *L1() const;
    TBitmapSpeedButton *Bok() const;

private:
    std::unique_ptr<Ui::TWNDMessage> ui;
};
