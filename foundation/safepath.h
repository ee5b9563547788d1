#pragma once

#include <QString>

// Every file name that comes from a project, a template, an archive or the
// server is reduced to a bare name before it touches the disk, so that no
// stored text can reach outside the folder it belongs in.

// The part after the last "/" or "\", with "." and ".." (and an empty name)
// turned into "_".
QString bareFileName(const QString &name);

// folder + "/" + bareFileName(name).
QString safeJoin(const QString &folder, const QString &name);

// Whether path lies inside folder once both are made absolute and cleaned
// (symbolic links resolved where the entries exist).
bool isInsideFolder(const QString &folder, const QString &path);

// Folder path with exactly one trailing "/".
QString IncludeTrailingPathDelimiter(const QString &folder);
