#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The customer's choice of photo files or of one folder, which the photo
// source browser hands on path by path. The program's chooser is a file
// dialog; tests put a fake in place. There is no module to load, so no
// loading error can arise.
class PhotoChooser
{
public:
    virtual ~PhotoChooser() = default;

    // Photo files (PNG files too with showpngs) or one folder, starting in
    // startDir. done(true, paths) once confirmed: existing files, or exactly
    // one existing folder as an absolute path without a trailing separator;
    // done(false, {}) once cancelled. done runs later, from the event loop,
    // never inside showbrowser.
    virtual void showbrowser(const QString &startDir, bool showpngs,
                             std::function<void(bool confirmed, const QStringList &paths)> done) = 0;
    // One folder, starting in startDir; empty once cancelled.
    virtual void pickFolder(const QString &startDir, const QString &title, const QString &okLabel,
                            std::function<void(const QString &folder)> done) = 0;
};

// Qt's own file dialog, opened modal without an event loop of its own, with
// a button that takes the folder selected or shown.
class FileDialogPhotoChooser : public PhotoChooser
{
public:
    void showbrowser(const QString &startDir, bool showpngs,
                     std::function<void(bool confirmed, const QStringList &paths)> done) override;
    void pickFolder(const QString &startDir, const QString &title, const QString &okLabel,
                    std::function<void(const QString &folder)> done) override;
};

// The chooser the browser uses; unset: a FileDialogPhotoChooser.
void setPhotoChooserHook(std::shared_ptr<PhotoChooser> chooser);
std::shared_ptr<PhotoChooser> photoChooserHook();
std::shared_ptr<PhotoChooser> photoChooser();
