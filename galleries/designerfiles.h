#pragma once

#include <QString>

class TWebtemplate;

// The designer's files under the application data folder. Names that come
// from the server (a theme's pictures, a template's name and date, a font's
// file) are used only when they are bare file names; any other is refused
// and logged, so that no reply can reach outside its folder.

// name when it is a bare file name; otherwise empty, and the log gets
// what + ": refused file name " + name as an error. An empty name is empty
// without a log line.
QString acceptedServerName(const QString &what, const QString &name);

// THEMES + name, or empty when the name is refused or empty.
QString themeFile(const QString &name);
// The template's folder inside TEMPLATES, ending with "/"; empty when its
// name is refused.
QString templateFolder(const TWebtemplate *t);
// A picture file as the program keeps downloads (a leading "?" marks a
// packed picture); null when it cannot be read.
class QImage;
QImage loadKeptPicture(const QString &file);

// FONTS of the application data folder and of the program's folder, each
// ending with "/".
QString dataFontsFolder();
QString programFontsFolder();
