#pragma once

#include "tobject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One misspelt word with its suggestions.
class TSword : public TObject
{
public:
    TSword() = default;
    void assign(const TSword &source);

    QString word;
    QStringList Lsugs;
};

// A text to send to the spell-check service. Shared like every queued job
// (TspellcheckerresourcePtr); touched under the spell-check queue's lock.
class Tspellcheckerresource : public TObject
{
public:
    Tspellcheckerresource() = default;
    ~Tspellcheckerresource() override;
    Tspellcheckerresource(const Tspellcheckerresource &) = delete;
    Tspellcheckerresource &operator=(const Tspellcheckerresource &) = delete;

    void clearwords();
    // Copies id, text and a fresh copy of every word; not the callback.
    void Assign(const Tspellcheckerresource &source);
    // The service's reply is not interpreted: the job stays as it was.
    void Analize(const QByteArray &ms);
    void Finalize();

    QString id;
    QString text;
    QList<TSword *> LWords; // owned
    TNotifyEvent fOnchecked;
};

using TspellcheckerresourcePtr = std::shared_ptr<Tspellcheckerresource>;
