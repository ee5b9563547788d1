#include "filedialoghook.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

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

QString askOpenFileName(QWidget *parent, const FileDialogRequest &request)
{
    if (fileDialogHookSlot())
        return fileDialogHookSlot()(parent, request);
    QFileDialog dialog(parent, request.title, QString(), qtFileFilter(request.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(request.defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString askSaveFileName(QWidget *parent, FileDialogRequest request)
{
    request.save = true;
    if (fileDialogHookSlot())
        return fileDialogHookSlot()(parent, request);
    QFileDialog dialog(parent, request.title, QString(), qtFileFilter(request.filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultExt);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void openFileDialog(QWidget *parent, const FileDialogRequest &request, std::function<void(const QString &)> done)
{
    if (fileDialogHookSlot()) {
        done(fileDialogHookSlot()(parent, request));
        return;
    }
    auto *dialog = new QFileDialog(parent, request.title, QString(), qtFileFilter(request.filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(request.defaultExt);
    if (request.save)
        dialog->selectFile(request.fileName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    dialog->open();
}

void setFileDialogHook(FileDialogHook hook) { fileDialogHookSlot() = std::move(hook); }

FileDialogHook fileDialogHook() { return fileDialogHookSlot(); }
