#pragma once

#include <QString>

#include <functional>

// The folder the program was installed in (its own folder, ending with "/"):
// where "style1.style", "app.ico" and the fonts of "FONTS" lie. Tests point
// it at a folder of their own.
QString installFolder();
void setInstallFolderHook(std::function<QString()> hook);
std::function<QString()> installFolderHook();
