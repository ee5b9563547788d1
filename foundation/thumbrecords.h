#pragma once

#include <QByteArray>

#include <functional>

// The thumbnail pack: a project's "thumbs.zip" (despite its name no zip) and
// the pack of a template collection share one layout, records of a 4-byte
// little-endian length followed by that many bytes of one picture, page 0
// first, without a header.

// Calls onRecord(index, picture) for each record in order while at least 2
// bytes remain (a single trailing byte is padding). A record without its 4
// length bytes, or whose length is 0 or more than the bytes that follow it,
// stops the reading with Exception "Damaged thumbnail pack: record N at
// byte P"; the records before it have been handed over.
void readThumbRecords(const QByteArray &data, const std::function<void(int index, const QByteArray &picture)> &onRecord);

// One record of the layout: the length, then the picture.
QByteArray thumbRecord(const QByteArray &picture);
