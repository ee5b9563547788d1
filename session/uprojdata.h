#pragma once

#include "tobject.h"
#include "udtptypes.h"

#include <QString>

#include <memory>

// The record of the project being edited: its file, its name, the flags the
// wizard and the designer share, its predefined colours and its calendar and
// font settings.
class Tprojdata : public TObject
{
public:
    Tprojdata();

    quint32 predefcolor1() const { return fpredefcolor1; }
    quint32 predefcolor2() const { return fpredefcolor2; }
    quint32 predefcolor3() const { return fpredefcolor3; }
    quint32 predefcolor4() const { return fpredefcolor4; }
    void setpredefscolors(quint32 c1, quint32 c2, quint32 c3, quint32 c4);

    // The project file's name without folder and extension.
    QString id() const;

    std::unique_ptr<Tprojcaldata> caldata;
    std::unique_ptr<Tprojfontdata> fontdata;
    QString filename; // path of the project file
    QString name;
    bool fromautomatic = false;    // being made by the automatic filling
    bool automaticenabled = false; // the wizard offers the automatic filling
    bool webavailable = false;

private:
    // Opaque white until the project sets them.
    quint32 fpredefcolor1 = 0xFFFFFFFF;
    quint32 fpredefcolor2 = 0xFFFFFFFF;
    quint32 fpredefcolor3 = 0xFFFFFFFF;
    quint32 fpredefcolor4 = 0xFFFFFFFF;
};
