#include "photochooser.h"

#include "usession.h"

#include <QApplication>
#include <QFileDialog>

namespace {

std::shared_ptr<PhotoChooser> &chooserHook()
{
    static std::shared_ptr<PhotoChooser> hook;
    return hook;
}

QString chooserTranslate(const QString &text)
{
    return TSession::classTranslate(text);
}

QFileDialog *chooserDialog(const QString &startDir, const QString &title)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title, startDir);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

} // namespace

void FileDialogPhotoChooser::showbrowser(const QString &startDir, bool showpngs,
                                         std::function<void(bool, const QStringList &)> done)
{
    QFileDialog *dialog = chooserDialog(startDir, chooserTranslate(QStringLiteral("Selecciona tus imágenes")));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(showpngs ? QStringLiteral("Imagen jpg o png (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)")
                                   : QStringLiteral("Imagen jpg (*.jpg *.jpeg *.JPG *.JPEG)"));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answered](int result) {
        if (*answered)
            return;
        *answered = true;
        QStringList paths;
        if (result == QDialog::Accepted)
            paths = dialog->selectedFiles();
        done(result == QDialog::Accepted, paths);
    });
    dialog->open();
}

void FileDialogPhotoChooser::pickFolder(const QString &startDir, const QString &title, const QString &okLabel,
                                        std::function<void(const QString &)> done)
{
    QFileDialog *dialog = chooserDialog(startDir, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, okLabel);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList picked = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        done(picked.value(0));
    });
    dialog->open();
}

void setPhotoChooserHook(std::shared_ptr<PhotoChooser> chooser)
{
    chooserHook() = std::move(chooser);
}

std::shared_ptr<PhotoChooser> photoChooserHook()
{
    return chooserHook();
}

std::shared_ptr<PhotoChooser> photoChooser()
{
    if (!chooserHook())
        return std::make_shared<FileDialogPhotoChooser>();
    return chooserHook();
}
