#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>

class TGenconfig;

// The thumbnail views' colours: selected, unselected, selected background,
// unselected background (opaque) and the border width. The main window
// sets them from the store's configuration.
struct ThumbnailColours
{
    QColor selected{0, 0, 0};
    QColor unselected{0, 0, 0};
    QColor selectedBck{0, 0, 0};
    QColor unselectedBck{0, 0, 0};
    int borderWidth = 4;
};
ThumbnailColours thumbnailColours();
void setThumbnailColours(const ThumbnailColours &colours);

// The store's look as a style sheet: one rule for each named style of the
// windows (selected by their "StyleLookup" and by widget kind) with
// placeholders for the store's colours and font:
//   @trackbar@ @trackbarhover@ @trackbar2@ @bck@ @line@ @linew@
//   @panelimage@ @tv@ @tv2@ @font@
// A "style1.style" beside the program replaces this template.
QString defaultStoreStyleTemplate();
// The template with the store's values in place of its placeholders.
QString storeStyleSheet(const QString &styleTemplate, const TGenconfig &g);

// Whether the store names an appearance archive of its own (not the one
// the installation ships).
bool storeHasOwnAppearance(const TGenconfig &g);
// The folder the store's archive unpacks into: beside it in stylesDir,
// named like it without its extension.
QString extractedStyleFolder(const QString &stylesDir, const QString &appRes);
// The button pictures' folder (ending with "/"): the extracted archive when
// the store has its own and it is there, else RES beside the program.
QString chooseResourceFolder(const TGenconfig &g, const QString &stylesDir, const QString &installDir);

// Unpacks the appearance archive into folder: into a temporary folder
// beside it first, which becomes folder only once every entry is out, so a
// half-unpacked archive is never taken for a whole one. Entries with
// absolute names, ".." or links refuse the whole archive. Throws Exception;
// nothing is left behind then.
void UnzipStyle(const QString &archive, const QString &folder);

// A scroll box that scrolls vertically only.
class TVertScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit TVertScrollBox(QWidget *parent = nullptr);
};
