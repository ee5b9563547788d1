#pragma once

#include <QString>
#include <QStringList>

// Pieces of the script export of model objects. Every text goes in as a JSON
// string literal, so a stored name or script can never end the literal and
// become code of its own.
namespace jsexport {

// The text as a double-quoted JSON string literal. Besides the JSON escapes,
// "<", ">", "&", "'" and the two Unicode line separators are written as
// \uXXXX so the literal is also safe inside an HTML script element.
QString text(const QString &value);
// A number with "." as decimal mark.
QString number(float value);
// "true" or "false".
QString flag(bool value);
// name(arg1,arg2,...);
QString call(const QString &name, const QStringList &args = {});
// target=value;
QString assign(const QString &target, const QString &value);

} // namespace jsexport
