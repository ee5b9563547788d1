#pragma once

#include "errorof.h"
#include "exceptions.h"
#include "hookguards.h"
#include "ubasepage.h"
#include "xmldom.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

// Shared helpers of the model tests.

// Every element of the written bytes carries each attribute name once: the
// writers append attributes without looking for them. The helpers that
// write below check it on everything the tests write.
inline void expectEachAttributeOnce(const QByteArray &bytes)
{
    XmlDocument doc;
    doc.parse(bytes);
    QList<XmlNode> todo{doc.documentElement()};
    while (!todo.isEmpty()) {
        const XmlNode e = todo.takeLast();
        QStringList names;
        for (const auto &attribute : e.attributes()) {
            EXPECT_FALSE(names.contains(attribute.first)) << e.name().toStdString() << " carries "
                                                           << attribute.first.toStdString() << " twice";
            names.append(attribute.first);
        }
        todo.append(e.childElements());
    }
}

// Writes one object into a fresh "elem" element and returns the document's bytes.
inline QByteArray writeShape(const TBaseshape &s)
{
    XmlDocument doc;
    s.savetonode(doc.createDocumentElement("elem"), nullptr, QString());
    const QByteArray bytes = doc.toBytes();
    expectEachAttributeOnce(bytes);
    return bytes;
}

// Reads an object of the kind named by the element's "clase" from bytes.
inline std::unique_ptr<TBaseshape> readShape(const QByteArray &bytes, const WebConstantList *constants = nullptr)
{
    XmlDocument doc;
    doc.parse(bytes);
    std::unique_ptr<TBaseshape> s = TBaseshape::CreateFromString(doc.documentElement().attribute("clase"));
    s->loadfromnode(doc.documentElement(), nullptr, constants, QString());
    return s;
}

template<class T>
std::unique_ptr<T> roundTrip(const T &s, const WebConstantList *constants = nullptr)
{
    std::unique_ptr<TBaseshape> back = readShape(writeShape(s), constants);
    auto *t = dynamic_cast<T *>(back.get());
    EXPECT_NE(t, nullptr);
    back.release();
    return std::unique_ptr<T>(t);
}

// The page as the project file reads it.
inline void readPage(TBasePage &page, const QByteArray &bytes)
{
    XmlDocument doc;
    doc.parse(bytes);
    page.loadfromnode(doc.documentElement(), true, true, pp_both, true, nullptr, nullptr, QString(), true);
}

inline QByteArray writePage(const TBasePage &page, bool savestates = true)
{
    XmlDocument doc;
    page.savetonode(doc.node(), savestates, nullptr, QString());
    const QByteArray bytes = doc.toBytes();
    expectEachAttributeOnce(bytes);
    return bytes;
}
