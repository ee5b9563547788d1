// The help and price-list addresses of the current step and their buttons.
#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "busyscope.h"
#include "safepath.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"

#include <QDir>
#include <QFile>

namespace {

// A downloaded document is opened only when it is one: an error page saved
// under the document's name is not.
bool looksLikePdf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(4) == "%PDF";
}

} // namespace

void Twndscreencontroller::SetUrlHelp(const QString &url, bool modifBHelpUrl)
{
    fhelpurl = url;
    if (modifBHelpUrl) {
        ui->BHelpUrl->setVisible(!url.isEmpty());
        arrange();
    }
}

void Twndscreencontroller::SetUrlPrice(const QString &url)
{
    fpriceurl = url;
    ui->BPriceUrl->setVisible(!url.isEmpty());
    arrange();
}

void Twndscreencontroller::BHelpUrlClick(TObject *Sender)
{
    openHelpAddress(fhelpurl, ui->BHelpUrl, Sender != nullptr);
}

void Twndscreencontroller::BPriceUrlClick(TObject *)
{
    openHelpAddress(fpriceurl, ui->BPriceUrl, true);
}

void Twndscreencontroller::openHelpAddress(const QString &url, TBitmapSpeedButton *button, bool disable)
{
    // 1.
    if (ui->LWeb->isVisible())
        return;
    // 2. Enabled again on every way out.
    struct Reenable
    {
        TBitmapSpeedButton *b;
        ~Reenable()
        {
            if (b)
                b->SetEnabled(true);
        }
    } reenable{disable ? button : nullptr};
    if (disable)
        button->SetEnabled(false);
    // 3.
    if (UrlFileExt(url).toLower() != QLatin1String(".pdf")) {
        Navigateweb(url, nullptr);
        return;
    }
    // 4. Into the data folder's TMP, which the program empties when it ends.
    BusyScope busy(this);
    const QString tmp = TSession::GetAppDir() + DIR_TMP;
    QDir().mkpath(tmp);
    const QString local = safeJoin(tmp, bookConfig().SUBSTORE_NAME + QLatin1Char('-') + UrlFileName(url));
    if (QFile::exists(local)) {
        ShellOpen(local);
        return;
    }
    bool fetched = false;
    {
        ServerCallScope scope;
        fetched = THttpUtil::instance()->GenericGet(url, local, QString());
    }
    if (fetched && looksLikePdf(local)) {
        ShellOpen(local);
        return;
    }
    if (fetched) {
        QFile::remove(local);
        shellLog(QStringLiteral("help document is no PDF:") + url, false);
    }
    showmessage(TSession::classTranslate(QStringLiteral("Error al obtener el documento")));
}
