#pragma once

#include <QString>

#include <functional>
#include <utility>

class QWidget;

// What an open-file dialog asks: its title, its filter in the form
// "Archivo iCal|*.ics" (description and patterns, pairs joined by "|") and
// the extension a bare name gets.
struct FileDialogRequest
{
    FileDialogRequest(QString title = {}, QString filter = {}, QString defaultExt = {})
        : title(std::move(title)), filter(std::move(filter)), defaultExt(std::move(defaultExt))
    {
    }
    QString title;
    QString filter;
    QString defaultExt;
    // A save dialog and the file name it proposes.
    bool save = false;
    QString fileName;
};

// The dialog for request (one that saves when request.save is set), shown
// without a nested event loop: done gets the file chosen, empty when
// cancelled, once the customer closes it. With the hook set, done runs at
// once with the hook's answer.
void openFileDialog(QWidget *parent, const FileDialogRequest &request, std::function<void(const QString &)> done);

using FileDialogHook = std::function<QString(QWidget *parent, const FileDialogRequest &request)>;
void setFileDialogHook(FileDialogHook hook);
FileDialogHook fileDialogHook();
