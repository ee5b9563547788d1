#include "projectfile.h"

#include "exceptions.h"
#include "fileio.h"

namespace projectfile {

void openForReading(QFile &f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open project file \"%1\": %2").arg(f.fileName(), f.errorString()));
}

void parse(QByteArray bytes, XmlDocument &doc)
{
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("The project file is empty"));
    try {
        // Handed over: read where they lie.
        doc.parseRootOptional(std::move(bytes));
    } catch (const EXmlError &e) {
        throw EXmlError(QStringLiteral("The project file is damaged: ") + e.message());
    }
}

void load(QIODevice &st, XmlDocument &doc)
{
    parse(st.readAll(), doc);
}

void load(const QString &filename, XmlDocument &doc)
{
    QFile f(filename);
    openForReading(f);
    load(f, doc);
}

XmlNode root(const XmlDocument &doc)
{
    const XmlNode r = doc.documentElement();
    if (!r)
        throw Exception(QStringLiteral("The project file has no root element"));
    return r;
}

XmlNode pages(const XmlNode &root)
{
    const XmlNode p = root.firstChild("pages");
    if (!p)
        throw Exception(QStringLiteral("The project file has no pages"));
    return p;
}

void save(const QString &filename, const QByteArray &bytes)
{
    writeFileAtomic(filename, bytes);
}

void save(const QString &filename, const XmlDocument &doc)
{
    // Straight from the document into the temporary file: no copy of the
    // whole text in memory.
    writeFileAtomic(filename, [&doc](QIODevice &f) { return doc.write(f); });
}

} // namespace projectfile
