#pragma once

#include <QChar>

// The regional decimal mark that written numbers carry. It defaults to the
// user's locale; tests pin it with setDecimalMark. Readers accept "." and ","
// whatever the mark is, so files move between machines.
QChar decimalMark();
void setDecimalMark(QChar mark);
// Back to the user's locale.
void resetDecimalMark();
