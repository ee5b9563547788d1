/*
 * Offers a new program version, downloads its installer, checks the signer and leaves the file
 * with the main window as its exit action. The address and version travel from showNewVersion to
 * DownloadNewVersion as TagString properties of the panel's controls. The address is also kept in
 * a file-wide string, because startDownloadedInstaller runs apart from the panel and needs it as
 * the way out when the installer cannot be started. After success and failure alike, the message
 * panel's OK closes the main window.
 */
#include "softwareupdate.h"

#include "ui_newversionpanel.h"

#include "ansicodepage.h"
#include "buildsettings.h"
#include "busyscope.h"
#include "exceptions.h"
#include "shelllog.h"
#include "signutils.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "usettingsfiles.h"
#include "uwndscreencontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace {

QString &downloadUrl()
{
    static QString url;
    return url;
}

// Gives back the Spanish source text when no session exists to translate it.
QString updateTranslate(const QString &text)
{
    return TSession::InstanceIsNull() ? text : TSession::instance()->Translate(text);
}

// The manual update goes to the browser only for a web address.
bool openDownloadAddress(const QString &url)
{
    // The scheme decides alone and its case does not matter. An address with another scheme, or
    // with none, is logged and answers false.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        shellLog(QStringLiteral("update: download address refused:") + url, true);
        return false;
    }
    return ShellOpen(url);
}

void updateLog(const QString &text)
{
    // At exit the session is gone already: the reason still reaches stderr.
    shellLog(text, true);
    qWarning("%s", qPrintable(text));
}

} // namespace

QByteArray expectedInstallerSigner()
{
    return QByteArrayLiteral(PHOTOBOOK_COMPANY_NAME);
}

void setInstallerDownloadUrl(const QString &url)
{
    downloadUrl() = url;
}

QString installerDownloadUrl()
{
    return downloadUrl();
}

bool startDownloadedInstaller(const QString &file)
{
    const QString url = installerDownloadUrl();
    QFile f(file);
    if (f.exists())
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    if (!CheckSigningCertificate(toAnsi(file), expectedInstallerSigner())) {
        updateLog(QStringLiteral("update: the installer failed its signature check at start, not run:") + file);
        openDownloadAddress(url);
        return false;
    }
    qint64 pid = 0;
    // The path is passed as the program itself with an empty argument list, so spaces in it need
    // no quotes. The installer's own folder becomes its working directory.
    if (!QProcess::startDetached(file, {}, QFileInfo(file).absolutePath(), &pid)) {
        updateLog(QStringLiteral("update: this system cannot start the installer, opening its address:") + file);
        openDownloadAddress(url);
        return false;
    }
    return true;
}

NewVersionPanel::NewVersionPanel(QWidget *parent) : QWidget(parent), ui(new Ui::NewVersionPanel)
{
    ui->setupUi(this);
    ui->BokNewversion->OnClick = [this](TObject *s) { BokNewversionClick(s); };
    hide();
    RegisterReadyForm(this);
}

NewVersionPanel::~NewVersionPanel() = default;

void NewVersionPanel::setStartScreen(const UpdateStartScreen &controls)
{
    m_start = controls;
}

void NewVersionPanel::showNewVersion(const QString &url, const QString &version)
{
    ui->BokNewversion->setProperty("TagString", url);
    ui->LNewVersion->setProperty("TagString", version);
    // Taking the parent's whole rectangle and rising above its siblings makes the panel cover the
    // start screen; without a parent it keeps its own size.
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
    show();
    raise();
}

void NewVersionPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ui->Rectangle4->setGeometry(rect());
    // Centres the message: a panel 800 wide with a message 300 wide puts it at x 250. A message
    // larger than the panel gets a negative position and is cut evenly on both sides.
    ui->PMessage->move((width() - ui->PMessage->width()) / 2, (height() - ui->PMessage->height()) / 2);
}

void NewVersionPanel::BokNewversionClick(TObject *)
{
    hide();
    // The pointers are null until setStartScreen has been called, hence the tests. The buttons go
    // off before the download begins, and nothing in this class turns them on again.
    if (m_start.BOpen)
        m_start.BOpen->SetEnabled(false);
    if (m_start.BNew)
        m_start.BNew->SetEnabled(false);
    DownloadNewVersion();
}

namespace {

void setUpdateDesc(QWidget *MDesc, const QString &text)
{
    // The text goes through the main window's SetDesc when there is one, else straight into the
    // control. A null MDesc fails both casts, so nothing happens.
    Twndscreencontroller *main = wndscreencontroller();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(MDesc))
        main ? main->SetDesc(memo, text) : memo->setPlainText(text);
    else if (auto *label = qobject_cast<QLabel *>(MDesc))
        main ? main->SetDesc(label, text) : label->setText(text);
}

} // namespace

void NewVersionPanel::DownloadNewVersion()
{
    const QString url = ui->BokNewversion->property("TagString").toString();
    const QString version = ui->LNewVersion->property("TagString").toString();
    Twndscreencontroller *main = wndscreencontroller();
    setUpdateDesc(m_start.MDesc, updateTranslate(QStringLiteral("Descargando una nueva versión del programa")));
    BusyScope busy(main);
    const QString head = updateTranslate(QStringLiteral("Hay una nueva versión del programa disponible")) +
                         QStringLiteral(" (") + version + QStringLiteral(").") + QStringLiteral("\r\n");
    try {
        const QString folder = TSession::GetAppDir() + DIR_TMP;
        // exists() follows links, so a link with a missing target counts as absent and needs the
        // second test. cleanPath drops a trailing separator, with which the path would mean the
        // link's target and not the link.
        if (QFileInfo::exists(folder) || QFileInfo(QDir::cleanPath(folder)).isSymLink()) {
            RemoveDirTree(folder);
            // Whether the removal worked is found by looking again, so that the download begins in
            // a new, empty folder.
            if (QFileInfo::exists(folder))
                throw Exception(QStringLiteral("No se puede borrar el directorio temporal"));
        }
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("No se puede borrar el directorio temporal"));
        const QString file = folder + QStringLiteral("setup.exe");
        // The first handler stores the announced size in FSoftSize, and the second passes it on as
        // the content length that the percentage is reckoned from.
        THttpUtil::instance()->DownloadSoft(
            url, file, [this](qint64 max) { SoftWorkBegin(this, 0, max); },
            [this](qint64 count) {
                bool abort = false;
                SoftWork(this, FSoftSize, count, abort);
            });
        // A wrong signer takes the same road as a failed download: the exit action is not set and
        // the address opens in the browser.
        if (!CheckSigningCertificate(toAnsi(file), expectedInstallerSigner()))
            throw Exception(QStringLiteral("Signature Error"));
        busy.stop();
        if (main) {
            main->showmessage(head +
                              updateTranslate(QStringLiteral("Se cerrará el programa y se instalará la nueva versión")));
            setInstallerDownloadUrl(url);
            main->SetExitAction(file);
        }
    } catch (const std::exception &) {
        // The failure's own text is neither shown nor logged: the user
        // installs by hand from the browser.
        busy.stop();
        if (main) {
            main->showmessage(head + updateTranslate(QStringLiteral(
                                         "Se cerrará el programa y se descargará la nueva versión que debes instalar")));
        }
        openDownloadAddress(url);
    }
    setUpdateDesc(m_start.MDesc, QString());
    if (main) {
        // The handler stays on the main window's button and can outlive this panel, so it holds
        // guarded pointers. If the panel is gone, it closes the main window itself.
        QPointer<NewVersionPanel> self = this;
        QPointer<Twndscreencontroller> host = main;
        main->Bok()->OnClick = [self, host](TObject *s) {
            if (self)
                self->CloseAfterUpdateMessage(s);
            else if (host) {
                host->hidemessage();
                host->close();
            }
        };
    }
}

void NewVersionPanel::SoftWorkBegin(TObject *, int, qint64 workCountMax)
{
    FSoftSize = workCountMax;
    if (Twndscreencontroller *main = wndscreencontroller())
        main->progress(0, true);
}

void NewVersionPanel::SoftWork(TObject *, qint64 contentLength, qint64 bytesRead, bool &abort)
{
    // A length of zero or less means no percentage can be reckoned, so the progress stays as it
    // was. With 3,000,000 of 12,000,000 bytes read it shows 25.
    if (contentLength > 0) {
        FSoftSize = contentLength;
        if (Twndscreencontroller *main = wndscreencontroller())
            main->progress(float(double(bytesRead) * 100.0 / double(contentLength)), false);
    }
    abort = false;
}

void NewVersionPanel::CloseAfterUpdateMessage(TObject *)
{
    Twndscreencontroller *main = wndscreencontroller();
    if (!main)
        return;
    main->hidemessage();
    main->close();
}

TBitmapSpeedButton *NewVersionPanel::BokNewversion() const
{
    return ui->BokNewversion;
}

QLabel *NewVersionPanel::LNewVersion() const
{
    return ui->LNewVersion;
}
