#include "projectfile.h"

#include "exceptions.h"
#include "fileio.h"

#include <array>

namespace projectfile {

namespace {

// The file in up to three pieces around the values of the session's date
// and automatic flag, as the writer places them; the whole file when it has
// no session.
struct Unstamped
{
    std::array<QByteArrayView, 3> parts{};
    int count = 0;
};

Unstamped withoutStamp(QByteArrayView file)
{
    Unstamped u;
    const qsizetype session = file.indexOf("<Session>");
    const qsizetype sessionEnd = session < 0 ? -1 : file.indexOf("</Session>", session);
    qsizetype from = 0;
    if (sessionEnd >= 0) {
        qsizetype at = session;
        for (QByteArrayView open : {QByteArrayView("<Date value=\""), QByteArrayView("<FromAutomatic value=\"")}) {
            const qsizetype start = file.indexOf(open, at);
            if (start < 0 || start > sessionEnd)
                break;
            const qsizetype value = start + open.size();
            const qsizetype end = file.indexOf('"', value);
            if (end < 0 || end > sessionEnd)
                break;
            u.parts[u.count++] = file.sliced(from, value - from);
            from = at = end;
        }
    }
    u.parts[u.count++] = file.sliced(from);
    return u;
}

} // namespace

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

bool sameProject(QByteArrayView a, QByteArrayView b)
{
    const Unstamped x = withoutStamp(a);
    const Unstamped y = withoutStamp(b);
    if (x.count != y.count)
        return false;
    for (int i = 0; i < x.count; ++i)
        if (x.parts[i] != y.parts[i])
            return false;
    return true;
}

} // namespace projectfile
