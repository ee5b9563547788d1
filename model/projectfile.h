#pragma once

#include "xmldom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>
#include <QString>

// Opening, parsing and rewriting of project files, shared by the document's
// reader and writer, the maintenance operations and the header readers, so
// that every one of them reports a bad file in the same words, never changes
// a file it only reads and replaces a file it rewrites in one rename.
namespace projectfile {

// Opens a project file for reading only; throws EFileError naming the file.
void openForReading(QFile &f);

// Parses the bytes of a project file. Throws "The project file is empty" or
// "The project file is damaged: …". A file of comments only parses into a
// document without root element: root() reports that.
void parse(QByteArray bytes, XmlDocument &doc);
// Reads the rest of the stream and parses it.
void load(QIODevice &st, XmlDocument &doc);
// Opens, reads and parses the file.
void load(const QString &filename, XmlDocument &doc);

// The root element; throws "The project file has no root element".
XmlNode root(const XmlDocument &doc);
// The root's "pages" element; throws "The project file has no pages".
XmlNode pages(const XmlNode &root);

// Writes a project file through a temporary file in the same folder and a
// rename: a failure leaves the previous file as it was. Throws EFileError.
void save(const QString &filename, const QByteArray &bytes);
void save(const QString &filename, const XmlDocument &doc);

// Whether two project files hold the same project: the same bytes but for
// what a save stamps on the file, the date of the save and the automatic
// filler's flag (which a save takes over from the file it replaces).
bool sameProject(QByteArrayView a, QByteArrayView b);

} // namespace projectfile
