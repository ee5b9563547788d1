#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the program raises. The message text is part of the
// behaviour: callers show it, log it and sometimes test for it.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override = default;

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that should have been a number, a date or an encoded value.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// An operation that a base class declares but does not implement.
class EAbstractError : public Exception
{
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
};

// A document that is not well-formed XML.
class EXmlError : public Exception
{
public:
    using Exception::Exception;
};

// A file that could not be read or written.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

// The message of any exception, for logging a failure caught in a handler.
QString exceptionMessage(const std::exception &e);
