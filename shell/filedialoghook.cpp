#include "filedialoghook.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <memory>

namespace {

FileDialogHook &fileDialogHookSlot()
{
    static FileDialogHook hook;
    return hook;
}

// "Archivo iCal|*.ics" as QFileDialog writes it: "Archivo iCal (*.ics)".
QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

} // namespace

void openFileDialog(QWidget *parent, const FileDialogRequest &request, std::function<void(const QString &)> done)
{
    if (fileDialogHookSlot()) {
        done(fileDialogHookSlot()(parent, request));
        return;
    }
    // Freed only once the handler has returned (deleteLater there): freeing
    // it on close would let a handler that runs the event loop (a busy
    // indicator, a progress bar) delete it while QFileDialog::done is still
    // on the stack.
    auto *dialog = new QFileDialog(parent, request.title, QString(), qtFileFilter(request.filter));
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(request.defaultExt);
    if (request.save)
        dialog->selectFile(request.fileName);
    auto given = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, given, done = std::move(done)](int result) {
        if (*given)
            return;
        *given = true;
        const auto free = qScopeGuard([dialog] { dialog->deleteLater(); });
        const QStringList chosen = dialog->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    dialog->open();
}

void setFileDialogHook(FileDialogHook hook) { fileDialogHookSlot() = std::move(hook); }

FileDialogHook fileDialogHook() { return fileDialogHookSlot(); }
