#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The layout check of a shown window: what a customer would not read whole.
// One line per fault, naming the control:
// - a visible text control (label, button caption, check box, line or text
//   box, combo box, list item) whose text does not fit its box: cut, elided
//   or scrolled, or clipped by a parent;
// - a visible control or icon lying over part of another visible control's
//   text, or a control lying over part of an icon;
// - a visible button of ours without a fill that shows neither its caption
//   nor its picture.
// An elided text is accepted when the control carries the whole text as its
// tooltip (so is a line the customer types in that runs past its edge),
// and a long message in a text box of five lines or more that
// shows its scroll bar. Controls hidden whole under another (a dialog layer over the
// step, also a dimmed one with the property "modalLayer", which takes all
// input below it) and hints (a widget with the property "transientHint") are
// not looked at. A hover preview (a widget with the property "hoverPreview")
// must show its own texts whole, but covers what lies below it by design.
// Empty when the window reads whole.
QStringList layoutFaults(QWidget *window);
