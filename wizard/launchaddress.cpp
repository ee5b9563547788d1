#include "launchaddress.h"

#include "shelllog.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"

#include <QUrl>

bool openLaunchAddress(const QString &launchurl, const QString &prodcode)
{
    TSession *s = TSession::instance();
    const QString xmldata = s->magento ? s->magento->xmldata : QString();
    const QString address = TBaseHttpUtil::GetLaunchurl_URl(THttpUtil::instance()->getBASE_URL(), launchurl, xmldata,
                                                           s->storeid, s->substoreid, prodcode);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // ShellOpen would name a refused address in the log: it is checked here
    // first, and only the refusal is logged.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || shellOpenUrl(address).isEmpty()) {
        shellLog(QStringLiteral("LaunchURL: the launch address is not an http or https address; not opened"), true);
        return false;
    }
    return ShellOpen(address);
}
