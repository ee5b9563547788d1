/*
 * Lets the customer pick photos or a folder in a Qt file dialog, or through a chooser set in its
 * place. Opening the dialog returns at once; the answer arrives in a handler on its finished
 * signal, which calls done once and then leaves the dialog to be deleted by the event loop. State
 * that the handlers need lives in shared pointers they capture, since the function that opened the
 * dialog has returned by then.
 */
#include "photochooser.h"

#include "usession.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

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

// Freed only once its finished handler has returned (deleteLater there):
// freeing it on close would let a handler that runs the event loop delete
// it while QFileDialog::done is still on the stack. The widget dialog of
// Qt, so that the folder button below can be added to it.
QFileDialog *chooserDialog(const QString &startDir, const QString &title)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title, startDir);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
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
    struct Answer
    {
        bool given = false;
        QString folder; // set when the customer took a whole folder
    };
    auto answer = std::make_shared<Answer>();
    // Besides photo files the customer may take one folder: the folder
    // selected in the list, or else the folder shown.
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))) {
        QPushButton *folderButton = buttons->addButton(chooserTranslate(QStringLiteral("Selecciona esta carpeta")),
                                                       QDialogButtonBox::ActionRole);
        folderButton->setObjectName(QStringLiteral("chooseFolderButton"));
        // Enter is left to the dialog's own buttons: an auto-default button would become the
        // default one when it has the focus.
        folderButton->setAutoDefault(false);
        QObject::connect(folderButton, &QPushButton::clicked, dialog, [dialog, answer] {
            const QStringList selected = dialog->selectedFiles();
            // A single selected folder wins; with no selection, a file or several entries, the
            // folder shown is taken. With /photos shown and /photos/a.jpg selected the answer is
            // /photos.
            const QString folder = selected.size() == 1 && QFileInfo(selected[0]).isDir()
                                       ? selected[0]
                                       : dialog->directory().absolutePath();
            answer->folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
            // The folder has to be stored by now: done emits finished before it returns, and the
            // handler below reads it there. The call is virtual, so the file dialog's own done
            // still runs.
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted); // public there
        });
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answer](int result) {
        if (answer->given)
            return;
        // Set before done runs, so a second finished signal while the caller's code is still busy
        // is ignored.
        answer->given = true;
        const auto free = qScopeGuard([dialog] { dialog->deleteLater(); });
        QStringList paths;
        if (result == QDialog::Accepted)
            paths = answer->folder.isEmpty() ? dialog->selectedFiles() : QStringList{answer->folder};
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
    auto given = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, given](int result) {
        if (*given)
            return;
        *given = true;
        const auto free = qScopeGuard([dialog] { dialog->deleteLater(); });
        const QStringList picked = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        // A cancelled dialog gives an empty list, and value(0) of that is an empty string, not an
        // out-of-range access.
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
    // Not stored in the hook: while it is unset, a call gets a fresh chooser and photoChooserHook
    // still answers null.
    if (!chooserHook())
        return std::make_shared<FileDialogPhotoChooser>();
    return chooserHook();
}
