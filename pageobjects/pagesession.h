#pragma once

#include <QString>

class TSession;
class TWebproduct;

// What the editing layer reads of the session. The program always has a
// session while pages exist; these never create one, so that a document can
// be opened, measured and saved without the session's workers (tests, tools).

// The session when one exists, else null.
TSession *sessionIfAny();
// The session's current product, or null (no session or no product).
TWebproduct *currentProduct();
// The current product's kind of application (0 without a product).
int currentAppType();
// An entry of the session's log, stamped now; dropped without a session.
void pageObjectsLog(const QString &text, bool error);
