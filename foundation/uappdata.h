#pragma once

#include "tobject.h"

#include <QList>
#include <QString>

#include <memory>

// Look and behaviour settings that the windows read. The session makes one
// holder at start (filled from the installation configuration, which must have
// been read) and the session start overwrites it from the server's reply.

// The interface colours are three bytes each; the names say where they are used.
struct RgbBytes
{
    quint8 r = 0, g = 0, b = 0;
};
using TTBcolor = RgbBytes;
using TTVcolor = RgbBytes;
using Tbckcolor = RgbBytes;
using Tdegratcolor = RgbBytes;
using TThumbcolor = RgbBytes;
using Tusedcolor = RgbBytes;
using Tuploadedcolor = RgbBytes;
using TButcolor = RgbBytes;
struct Tlinecolor
{
    quint8 r = 0, g = 0, b = 0;
    quint8 w = 0; // line width
};

// Help addresses per designer section.
class THelpUrldata : public TObject
{
public:
    void assign(const THelpUrldata &source) { *this = source; }

    QString ima, text, clipart, rectangle, calendar, myimas, bcks, masks, frames, pages, templates, cliparts;
};

// Upload and download settings.
class TConfigData : public TObject
{
public:
    void assign(const TConfigData &source) { *this = source; }

    int uploadsize = 1500;
    int uploadsize2 = 29;
    int imasperpage = 50;
    int uploadresizequality = 80;
    QString uploadresizeformat = QStringLiteral("JPG");
    bool downloadinjng = false;
};

// One slide of the start screen.
class TMainBackground : public TObject
{
public:
    TMainBackground(const QString &dir, const QString &filename) : dir(dir), filename(filename) {}

    QString dir;
    QString filename;
};

class TConfigBackgrounds : public TObject
{
public:
    TConfigBackgrounds() = default;
    TConfigBackgrounds(const TConfigBackgrounds &) = delete;
    TConfigBackgrounds &operator=(const TConfigBackgrounds &) = delete;
    ~TConfigBackgrounds() override;

    // Frees the slides and empties the list.
    void clearmainbacks();
    // Copies of the slides of s in order, then main_slide_time and maquetador.
    void assign(const TConfigBackgrounds &s);

    QList<TMainBackground *> main; // slide order; owned, freed by clearmainbacks
    QString maquetador;            // the designer's background
    int main_slide_time = 3;
};

class TGenconfig : public TObject
{
public:
    // The holder as the installation configuration (bookConfig()) sets it.
    TGenconfig();
    TGenconfig(const TGenconfig &) = delete;
    TGenconfig &operator=(const TGenconfig &) = delete;
    ~TGenconfig() override;

    // Copies every field; the help addresses, the upload settings and the
    // slides are copied deeply, so the two holders share nothing.
    void assign(const TGenconfig &s);

    std::unique_ptr<THelpUrldata> helpurl;
    bool setted = false;
    std::unique_ptr<TConfigData> data;
    QString style, logo, logo_alt, logomini, logojobnum, logoinfo, applogo;
    TTBcolor trackbarcolor, trackbar2color;
    TTVcolor tvcolor, tv2color;
    QString app_res;
    Tusedcolor usedcolor;
    Tuploadedcolor uploadedcolor;
    bool stroke_circle = true;
    TButcolor but_idle_bck, but_over_bck, but_pressed_bck, but_disabled_bck;
    TButcolor but_idle_filet, but_over_filet, but_pressed_filet, but_disabled_filet;
    Tbckcolor bckcolor;
    Tlinecolor linecolor;
    Tdegratcolor degrad1color, degrad2color;
    TThumbcolor thumbselectcolor, thumbunselectcolor, thumbselectbckcolor, thumbunselectbckcolor;
    int thumbcolorw = 4;
    bool fullstrokebuttons = false;
    QString guifont;
    bool guifontbold = false;
    bool backisclose = false;
    bool vatnoshow = false;
    bool pricedesglosenoshow = false;
    int savereminder = 0;
    bool extraq = false;
    std::unique_ptr<TConfigBackgrounds> backgrounds;
    bool showguias = false;
    bool permanentGallery = true;
    bool autocrop = false;
};
