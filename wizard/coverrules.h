#pragma once

#include <QString>
#include <QStringList>

// The cover step's rules that need no window: the title's characters, the
// step's description, the view resolution, the page-thumbnail grid and the
// unpacking of a category's design pictures.

// Whether a title may hold the character: codes 32 to 127, line feed,
// carriage return and the Spanish and Catalan letters and signs.
bool titleCharAllowed(QChar c);

// The title with vertical tabs turned into line feeds and every character
// that is not allowed dropped.
QString cleanTitle(const QString &text);

// The parts of the step's description (untranslated), shown joined by a
// line break.
struct CoverDescriptionInput
{
    bool automatic = false;
    bool oneCover = false;   // one category holding exactly one design
    bool titleShown = false; // the title field is shown
    int apptype = 0;
};
QStringList coverDescription(const CoverDescriptionInput &in);

// The resolution at which the cover fits the panel: the smaller of the
// horizontal and vertical fits, each 16 when not positive. Sizes of the page
// in millimetres, of the panel in pixels.
float coverViewDpi(int panelW, int panelH, float pageW, float spineW, float pageH);

// The page-thumbnail grid for c pages in a panel of panelW x panelH.
struct ThumbGrid
{
    int columns = 1;
    int rows = 1;
    int cellW = 300;
    int cellH = 192;
    int left = 10;
    int top = 10;
};
ThumbGrid thumbGridFor(int panelW, int panelH, int c);

// The category's design pictures: the pack's records written as
// "<index>.jpg" into the folder "THUMBS" of categoryFolder, each record a
// JPEG. The pictures go into a fresh folder first, which replaces "THUMBS"
// only once every record is written, so a damaged pack or a failed write
// leaves no half set behind. Throws on a damaged pack.
int unpackCoverPack(const QByteArray &pack, const QString &categoryFolder);
