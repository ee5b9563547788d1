#pragma once

#include <QString>

// "used.xml" in a folder of the photo browser's local selections
// (IMAGE_SELECTIONS/LOCAL of the data folder) lists the projects that use
// the folder, one child "project" with the attribute "id" each, under the
// document element "projects". Folders elsewhere are never touched.

// Whether folder lies strictly inside the local selections folder, judged
// on cleaned absolute paths ("LOCAL/../x" and "LOCAL" itself do not).
bool isLocalSelectionFolder(const QString &folder);

// Lists id in folder's used.xml (created with the folder when missing);
// nothing when it is listed already. A used.xml that is no XML is left as
// it is and logged.
void listProjectInImageFolder(const QString &folder, const QString &id);

// Drops the first child listing id; deletes used.xml when none is left,
// saves it otherwise. A used.xml that is no XML is left as it is and
// logged. Answers whether id was listed.
bool unlistProjectFromImageFolder(const QString &folder, const QString &id);
