#pragma once

#include "datetime.h"

#include <QIODevice>
#include <QString>

#include <functional>

// File, folder and date helpers of the settings module. Folder arguments may
// end with "/" or not.

// Whether the stream, from its position, starts like a PNG (extension ".png",
// any letter case) or a JPEG (any other extension). A stream shorter than the
// signature gives false; one long enough whose position leaves too few bytes
// throws EFileError "Stream read error". The position ends after the bytes read.
bool HasImageSignature(QIODevice &stream, const QString &extension);

// Deletes a folder and everything below it. A symbolic link is deleted itself,
// never followed. Throws Exception "Error deleting  <folder> \ <name>" at the
// first entry it cannot delete, or "Error removing<folder>" when the folder
// stays after three tries 500 ms apart (pauses through Clock::sleepMs).
void DeleteTree(const QString &folder);

// DeleteTree with up to three attempts 500 ms apart. True when the folder is
// gone (at once, without pausing, when it never existed); throws Exception
// "Cannot removedir <folder>" when it stays.
bool RemoveDirTree(const QString &folder);

// Copies every file directly in source (not the sub-folders) into target,
// which is created when missing; existing files are replaced atomically.
// After the i-th of n files progress gets i / n × 100 rounded half to even.
// Continues after a failed copy; answers false when any copy failed.
using ProgressEvent = std::function<void(int percent)>;
bool CopyFolderFiles(const QString &source, const QString &target, const ProgressEvent &progress);

// Total size in bytes of every file in the folder and below it (symbolic
// links are not followed and not counted).
qint64 FolderSize(const QString &folder);

// The file or folder name without its folder and its last extension; a path
// ending in separator gives the last folder's name.
QString FileNameNoExt(const QString &path, QChar separator = QLatin1Char('/'));

// Easter Sunday of a Gregorian year (the year taken as an unsigned 16-bit number).
TDateTime EasterSunday(int year);
