#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The order request's body as it travels (Windows-1252): the finishes XML,
// then the high-resolution thumbnail pack in Base64 (standard alphabet, "="
// padding, no line breaks) inside a CDATA section.
QByteArray orderRequestBody(const QString &acabadosXml, const QByteArray &pack);

// The checkout page an order reply names: the reply (surrounding white space
// aside) must be one https address with a host; anything else answers an
// empty URL and is shown to the customer as text.
QUrl checkoutAddress(const QString &reply);

// Whether the reply speaks of a web address at all ("HTTP:" or "HTTPS:" in
// any letter case).
bool replyNamesAddress(const QString &reply);

// A finish or option identifier as an XML attribute value.
QString acabadoAttribute(const QString &id);
