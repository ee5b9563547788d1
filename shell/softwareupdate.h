#pragma once

#include "tobject.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class TBitmapSpeedButton;

namespace Ui {
class NewVersionPanel;
}

// The start screen's controls that an update changes: the two project
// buttons stay disabled for the rest of the run, MDesc (a QPlainTextEdit or
// a QLabel) tells what happens.
struct UpdateStartScreen
{
    TBitmapSpeedButton *BOpen = nullptr;
    TBitmapSpeedButton *BNew = nullptr;
    QWidget *MDesc = nullptr;
};

// The start screen's new-version panel "LayNewVersion" and the software
// update behind its OK button: the installer is downloaded into TMP, must
// carry the maker's signature, and is started when the main window goes;
// on any failure the user is sent to the download address in the browser.
class NewVersionPanel : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit NewVersionPanel(QWidget *parent = nullptr);
    ~NewVersionPanel() override;

    void setStartScreen(const UpdateStartScreen &controls);
    // The tag texts of BokNewversion (the installer's address) and
    // LNewVersion (the version on offer); shows the panel over its parent.
    void showNewVersion(const QString &url, const QString &version);

    void BokNewversionClick(TObject *Sender);
    void DownloadNewVersion();
    // The download's progress handlers.
    void SoftWorkBegin(TObject *sender, int workMode, qint64 workCountMax);
    void SoftWork(TObject *sender, qint64 contentLength, qint64 bytesRead, bool &abort);
    // The message panel's OK after the update message: the program closes.
    void CloseAfterUpdateMessage(TObject *Sender);

    qint64 FSoftSize = 0;

    TBitmapSpeedButton *BokNewversion() const;
    QLabel *LNewVersion() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    std::unique_ptr<Ui::NewVersionPanel> ui;
    UpdateStartScreen m_start;
};

// The signer a downloaded installer must carry: the maker's company name.
QByteArray expectedInstallerSigner();

// The address the installer came from, kept with the exit action so that an
// installer this system cannot start still leads the user to the download.
void setInstallerDownloadUrl(const QString &url);
QString installerDownloadUrl();

// The exit launcher: gives the owner the execute bit, checks the signer
// again (the file sat in TMP meanwhile) and starts the file alone, without a
// shell and without arguments. When the check fails or the system cannot
// start it, the download address (http or https only) opens in the browser
// and the reason is logged. Answers whether the installer started.
bool startDownloadedInstaller(const QString &file);
