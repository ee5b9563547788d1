/*
 * Keeps a UTF-8 copy beside the message, so what()'s pointer lasts as long as the exception.
 */
#include "exceptions.h"

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString exceptionMessage(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
