#pragma once

#include "placeholderbases.h"

#include <QString>

#include <functional>

class QLineEdit;

// A picture of the browser's photo column changed on disk (the customer
// turned it): the file.
using TOnImageUpdated = std::function<void(const QString &filename)>;

// The photo source browser until its own design lands: a dialog of its kind
// where the folder to add is typed, with the operations the photo gallery
// and the designer call. It knows no cloud photos, so nothing is ever to be
// downloaded.
class TWNDSelectDirectory : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit TWNDSelectDirectory(QWidget *parent = nullptr);

    // The folder chosen, ending with a separator; empty when none is typed.
    QString SelectedDir() const;
    // A cloud photo still to fetch; there are none here.
    bool Mustdownload(const QString &filename) const { return false; }
    void download(const QString &filename) {}
    // Stops the cloud thumbnails still loading; there are none here.
    void CancelOnlineThumbs() {}
    // The photo column and the OK and Cancel buttons are shown.
    void Setshowimas(bool v) { showimas = v; }
    void Setshowokcancel(bool v) { showokcancel = v; }

    QLineEdit *EFolder() const { return m_folder; }

    bool showpngs = false;
    bool showimas = false;
    bool showokcancel = false;
    TOnImageUpdated OnImageUpdated;

private:
    QLineEdit *m_folder = nullptr;
};
