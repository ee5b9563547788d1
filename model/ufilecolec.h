#pragma once

#include "datetime.h"
#include "tobject.h"

#include <QList>
#include <QString>

#include <memory>

// One file of a photo collection that is a selection.
class TFileInfo : public TObject
{
public:
    explicit TFileInfo(const QString &filenamein) : filename(filenamein) {}

    bool selected = false;
    QString filename;
    bool error = false;
};

// A whole folder or a selection of its files.
enum TFileColecTipus : int { fct_all = 0, fct_selec = 1 };

// A photo collection of a project. Collections made equal by assign share
// their file entries, which live as long as any collection lists them.
class TFileColec : public TObject
{
public:
    // Copies the file list (the same entries, now shared), the texts, the
    // kind and the on-screen item.
    void assign(const TFileColec &source);

    TObject *tn = nullptr; // the on-screen item; not owned
    QList<std::shared_ptr<TFileInfo>> lfiles;
    QString dir;
    QString humandir;
    TFileColecTipus tipus = fct_all;
    QString name;
};

// One photo of a project's photo list.
class TDocImageInfo : public TObject
{
public:
    TDocImageInfo(const QString &filename, qint32 angle, bool destaca, qint32 width, qint32 height, TDateTime data)
        : filename(filename), angle(angle), destaca(destaca), width(width), height(height), data(data)
    {
    }

    qint32 off = 0;
    QString filename;
    qint32 angle = 0; // rotation in degrees
    bool destaca = false;
    qint32 width = 0;
    qint32 height = 0;
    TDateTime data = 0;
};
