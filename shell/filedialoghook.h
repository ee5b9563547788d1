#pragma once

#include <QString>

#include <functional>

class QWidget;

// What an open-file dialog asks: its title, its filter in the form
// "Archivo iCal|*.ics" (description and patterns, pairs joined by "|") and
// the extension a bare name gets.
struct FileDialogRequest
{
    QString title;
    QString filter;
    QString defaultExt;
};

// The file the customer chose, empty when cancelled: a QFileDialog, or the
// hook when one is set (tests answer through it).
QString askOpenFileName(QWidget *parent, const FileDialogRequest &request);

using FileDialogHook = std::function<QString(QWidget *parent, const FileDialogRequest &request)>;
void setFileDialogHook(FileDialogHook hook);
FileDialogHook fileDialogHook();
