#pragma once

class QAbstractSpinBox;

// A spin box whose value is never typed in: of the keys, only those that
// step it as its arrows do (Up, Down, Page Up, Page Down) reach it; any
// other is dropped. The calendar's year and the event's day are set so.
void keepSteppingKeysOnly(QAbstractSpinBox *box);
