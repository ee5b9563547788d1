// The order itself, from the summary pane's order button to the laboratory's
// checkout page: reconnecting, waiting for the photo uploads, the
// high-resolution thumbnail pack, the save when the finishes changed the
// project, the server's project and price checks, the request and its reply.
#include "orderplacement.h"

#include "uwndencargar.h"

#include "admintools.h"
#include "ansicodepage.h"
#include "busyscope.h"
#include "clock.h"
#include "datetime.h"
#include "exceptions.h"
#include "fileio.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "uprojdata.h"
#include "usession.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwndcistell.h"
#include "uwndmaquetador.h"
#include "uwndscreencontroller.h"
#include "uwndwaituploads.h"
#include "wizardhooks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

// ------------------------------------------------------------------ formats

QByteArray orderRequestBody(const QString &acabadosXml, const QByteArray &pack)
{
    static const QByteArray open("<thumbsfile><![CDATA[");
    static const QByteArray close("]]></thumbsfile></xml>");
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QByteArray finishes = toAnsi(acabadosXml);
    const qsizetype encoded = (pack.size() + 2) / 3 * 4;
    QByteArray body;
    body.reserve(5 + finishes.size() + open.size() + encoded + close.size());
    body += "<xml>";
    body += finishes;
    body += open;
    // The pack is tens of megabytes: encoded in place in the body, not
    // through a second copy of its text.
    const qsizetype at = body.size();
    body.resize(at + encoded);
    const auto *in = reinterpret_cast<const unsigned char *>(pack.constData());
    char *out = body.data() + at;
    const qsizetype whole = pack.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3, out += 4) {
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = alphabet[(v >> 6) & 63];
        out[3] = alphabet[v & 63];
    }
    if (const qsizetype rest = pack.size() - whole; rest > 0) {
        const quint32 v = quint32(in[whole]) << 16 | (rest == 2 ? quint32(in[whole + 1]) << 8 : 0);
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
    body += close;
    return body;
}

bool replyNamesAddress(const QString &reply)
{
    const QString upper = reply.toUpper();
    return upper.contains(QLatin1String("HTTP:")) || upper.contains(QLatin1String("HTTPS:"));
}

QUrl checkoutAddress(const QString &reply)
{
    const QString text = reply.trimmed();
    // One address only: no words before, after or between.
    for (const QChar c : text)
        if (c.isSpace())
            return QUrl();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QUrl();
    return url;
}

QString acabadoAttribute(const QString &id)
{
    QString out;
    out.reserve(id.size());
    for (const QChar c : id) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------------ the sequence

namespace {

QString orderTranslate(const char *text)
{
    return TSession::instance()->Translate(QString::fromUtf8(text));
}

// What the customer is told of an order call that failed: the laboratory's
// own word on its refusal (its incident reference) where it sent one; any
// other failure is the program's own text, which only the log keeps.
QString orderFailureText(const std::exception &e)
{
    if (const auto *refusal = dynamic_cast<const ELabRefusal *>(&e))
        return orderTranslate("Error al realizar el pedido. Nº de incidéncia") + QLatin1Char(' ') + refusal->message();
    return orderTranslate("En este momento no se puede realizar el pedido. Pruébalo mas adelante");
}

TWNDWaitUploads *uploadWait()
{
    return programWindowAs<TWNDWaitUploads>(QStringLiteral("TWNDWaitUploads"));
}

} // namespace

bool TWNDEncargar::orderMayGo()
{
    const QString why = orderObstacle(fisicalpages, &LbaseTemplates);
    if (why.isEmpty())
        return true;
    Twndscreencontroller *main = host();
    main->AniWaitStop();
    main->SetDesc(MDesc(), QString());
    orderButtonEnabled(true);
    main->showmessage(why);
    return false;
}

void TWNDEncargar::BNextClick(TObject *)
{
    Twndscreencontroller *main = host();
    THttpUtil *server = THttpUtil::instance();
    // The finishes first: nothing of the order is prepared (textures, the
    // thumbnail pack, the photos' wait) for a book that cannot be ordered as
    // it stands, and such a book has nothing to reconnect for.
    if (!orderMayGo())
        return;
    // 1.
    if (!server->Online) {
        {
            BusyScope busy(main);
            main->SetDesc(MDesc(), orderTranslate("Intentando reconectar con el servidor..."));
            main->SetOnline();
        }
        main->SetDesc(MDesc(), QString());
        if (!server->Online) {
            main->SetOffline(nullptr);
            return;
        }
    }
    // 2.
    orderButtonEnabled(false);
    PrepareOrder([this](TObject *o) { PlaceOrder(o); }, [this](TObject *o) { orderUploadError(o); });
}

bool TWNDEncargar::buildOrderPack()
{
    Twndscreencontroller *main = host();
    TWNDMaquetador *d = designer();
    main->SetDesc(MDesc(), orderTranslate("Creando la previsualización"));
    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    bool built = false;
    {
        BusyScope busy(main);
        built = d && d->doc && d->CreaThumbZip(ms, fa_compra);
    }
    if (built) {
        const QString path = TSession::GetAppDir() + QStringLiteral("TMP/thumbs_HD.zip");
        try {
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeFileAtomic(path, ms.data());
            nomzip = path;
        } catch (const std::exception &e) {
            shellLog(QStringLiteral("thumbs_HD.zip:") + exceptionMessage(e), true);
            built = false;
        }
    }
    if (!built) {
        nomzip.clear();
        main->showmessage(orderTranslate("Error al generar la previsualización"));
    }
    return built;
}

void TWNDEncargar::PrepareOrder(TNotifyEvent onSuccess, TNotifyEvent onUploadError)
{
    Twndscreencontroller *main = host();
    TSession *s = TSession::instance();
    // 1.
    bool failed = false;
    const int pending = s->GetPendingtoUpload(failed);
    if (failed) {
        if (onUploadError)
            onUploadError(this);
        return;
    }
    // 2. The options the order carries, every one there (the order's start
    // checked it); a finish the pages' templates leave out has none.
    if (!InstallTexturesOfChoice()) {
        main->showmessage(orderTranslate("Error al instalar las texturas"));
        return;
    }
    // 3.
    if (nomzip.isEmpty() && !buildOrderPack())
        return;
    // 4.
    if (pending < 1) {
        if (onSuccess)
            onSuccess(this);
        return;
    }
    // 5.
    if (DeferUploadsUntilOrder())
        s->unhybernateuploader();
    main->SetDesc(MDesc(), orderTranslate("Subiendo las imágenes al servidor"));
    main->BPrior()->SetEnabled(false);
    TWNDWaitUploads *wait = uploadWait();
    if (!wait) {
        main->BPrior()->SetEnabled(true);
        throw Exception(QStringLiteral("no upload wait dialog"));
    }
    m_waitInfo =
        std::make_unique<TInfoWaitUploads>(false, fa_compra, false, false, nomzip, dateTimeToDays(Clock::now()), false);
    const auto ended = [this](TObject *o) { OnUploadsEnded(o); };
    m_uploadWait = wait;
    showDialog(scaleRoot(), wait, m_waitInfo.get(), ended, ended, nullptr);
}

void TWNDEncargar::endUploadWait()
{
    TWNDWaitUploads *wait = m_uploadWait;
    m_uploadWait.clear();
    if (!wait || !dialogShown(wait))
        return;
    if (wait->T)
        wait->T->stop();
    closeDialog(wait);
    if (Twndscreencontroller *main = wndscreencontroller())
        main->BPrior()->SetEnabled(true);
}

void TWNDEncargar::OnUploadsEnded(TObject *)
{
    Twndscreencontroller *main = host();
    TSession *s = TSession::instance();
    main->BPrior()->SetEnabled(true);
    m_uploadWait.clear();
    if (TWNDWaitUploads *wait = uploadWait())
        closeDialog(wait);
    main->AniWaitStart();
    bool failed = false;
    const int pending = s->GetPendingtoUpload(failed);
    if (DeferUploadsUntilOrder())
        s->hybernateuploader();
    if (failed)
        orderUploadError(this);
    else if (pending > 0)
        orderCancelled(this);
    else
        PlaceOrder(this);
}

void TWNDEncargar::orderUploadError(TObject *)
{
    Twndscreencontroller *main = host();
    orderButtonEnabled(true);
    main->AniWaitStop();
    main->SetDesc(MDesc(), QString());
    main->showmessage(
        orderTranslate("En este momento no se puede finalizar la grabación online. Pruébalo mas adelante"));
}

void TWNDEncargar::orderCancelled(TObject *)
{
    orderButtonEnabled(true);
    host()->AniWaitStop();
    host()->SetDesc(MDesc(), QString());
}

void TWNDEncargar::PlaceOrder(TObject *)
{
    Twndscreencontroller *main = host();
    TSession *s = TSession::instance();
    THttpUtil *server = THttpUtil::instance();
    QPlainTextEdit *desc = MDesc();
    // The indicator the upload wait's end started stops on every way out.
    const auto stopBusy = [main] { main->AniWaitStop(); };
    // 1. Every finish of the product has an option, those without a button
    // (one option offered, which the pages or another choice may rule out)
    // too: none is left out of the order without a word. A finish that the
    // pages' templates rule out, or all of whose options they rule out, is
    // not ordered, as the laboratory prices it. The check is the one the
    // order's start made, again after the uploads' wait.
    if (!orderMayGo())
        return;
    // An order carries only what the product allows for its pages: a choice
    // that got past the window is refused, and the window shows the choice
    // it may carry.
    const QList<TWebAcabadoOption *> refused = chooseAcabados(fisicalpages, &LbaseTemplates);
    if (!refused.isEmpty()) {
        stopBusy();
        main->SetDesc(desc, QString());
        QString names;
        for (const TWebAcabadoOption *o : refused) {
            const TwebAcabado *a = o->pare ? o->pare->pare : nullptr;
            names += QStringLiteral("\r\n\"") + (a ? a->name() : QString()) + QStringLiteral("\": \"") + o->name() +
                     QLatin1Char('"');
        }
        orderButtonEnabled(true);
        if (FCurrentBut)
            SelectOption(FCurrentBut);
        else
            refreshSummary();
        main->showmessage(orderTranslate("Tu producto no admite estas opciones y se han quitado del pedido:") + names);
        return;
    }
    // 2.
    const QString xml = GetAcabadosXml();
    // 3.
    if (CheckOptionEffects(true, 1, false) || xml != FInitial_acabados_str) {
        stopBusy();
        if (!SaveForOrder())
            return;
        TWNDMaquetador *d = designer();
        bool saved = false;
        {
            BusyScope saving(main);
            main->SetDesc(desc, orderTranslate("Guardando las modificaciones"));
            ServerCallScope call;
            saved = d && d->SaveInternal();
        }
        if (!saved) {
            // The laboratory's copy is behind the one on disk: the next
            // order saves again.
            FInitial_acabados_str.clear();
            main->SetDesc(desc, QString());
            main->showmessage(orderTranslate("Error al guardar el proyecto en el servidor"));
            return;
        }
    }
    // 4.
    stopBusy();
    main->SetDesc(desc, QString());
    const QString projectFile = s->currentproj ? s->currentproj->filename : QString();
    bool checked = false;
    {
        ServerCallScope call;
        checked = server->CheckDoc(s->userid, s->storeid, projectFile);
    }
    if (!checked) {
        main->SetOffline(nullptr);
        main->showmessage(
            orderTranslate("En este momento no se puede comprobar el proyecto online. Pruébalo mas adelante"));
        orderButtonEnabled(true);
        return;
    }
    // 5.
    if (s->currentproj)
        s->currentproj->webavailable = true;
    float price = -1;
    {
        BusyScope pricing(main);
        main->SetDesc(desc, orderTranslate("Calculando el precio del producto..."));
        ServerCallScope call;
        price = WNDCistell->GetPreu(fisicalpages, &LbaseTemplates, true);
    }
    if (price < 0) {
        shellLog(QStringLiteral("GetPreu<0"), true);
        // Offline only when the laboratory gave no price: one that differs
        // from the total shown is an answer, and the customer's message says
        // what went wrong.
        if (WNDCistell->serverPriceFailed())
            main->SetOffline([](TObject *) {});
        main->SetDesc(desc, QString());
        main->showmessage(orderTranslate("Error: No se ha podido comprobar el precio del pedido"));
        orderButtonEnabled(true);
        return;
    }
    // 6.
    main->SetDesc(desc, QString());
    QByteArray pack;
    if (!readOrderPack(pack)) {
        // The pack went since it was built: once more, else the order stops
        // as when it could not be built at all.
        if (!buildOrderPack() || !readOrderPack(pack)) {
            if (!nomzip.isEmpty()) {
                nomzip.clear();
                main->showmessage(orderTranslate("Error al generar la previsualización"));
            }
            return;
        }
        main->SetDesc(desc, QString());
    }
    QByteArray body = orderRequestBody(xml, pack);
    pack.clear();
    // 7.
    QString reply;
    {
        BusyScope sending(main);
        main->SetDesc(desc, orderTranslate("Realizando el pedido"));
        shellLog(QStringLiteral("SetDocEnCompra Start"), false);
        const TMagento *shop = s->magento.get();
        try {
            ServerCallScope call;
            reply = server->SetDocEnCompra(s->userid, s->storeid, projectFile, s->Currentlang(),
                                           shop ? shop->xmldata : QString(), body, false,
                                           [main](TObject *, int pc) { main->progress(float(pc), false); });
        } catch (const std::exception &e) {
            // 8.
            sending.stop();
            main->SetDesc(desc, QString());
            orderButtonEnabled(true);
            const QString message = exceptionMessage(e);
            shellLog(QStringLiteral("SetDocEnCompra Error:") + message, true);
            main->showmessage(orderFailureText(e));
            return;
        }
    }
    body.clear();
    // 9.
    shellLog(QStringLiteral("SetDocEnCompra End"), false);
    main->SetDesc(desc, QString());
    orderButtonEnabled(true);
    actOnOrderReply(reply);
}

bool TWNDEncargar::readOrderPack(QByteArray &pack) const
{
    if (nomzip.isEmpty())
        return false;
    QFile f(nomzip);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    pack = f.readAll();
    return f.error() == QFileDevice::NoError;
}

void TWNDEncargar::actOnOrderReply(const QString &reply)
{
    Twndscreencontroller *main = host();
    QUrl checkout;
    if (replyNamesAddress(reply)) {
        // Only one https address with a host is opened; any other text that
        // names an address is shown as it came.
        checkout = checkoutAddress(reply);
        if (checkout.isEmpty()) {
            main->showmessage(reply);
            return;
        }
    } else if (!reply.isEmpty()) {
        if (reply == QLatin1String("N"))
            main->showmessage(orderTranslate("Error al realizar el pedido") + QStringLiteral(" (Timeout)"));
        else
            main->showmessage(reply);
        return;
    }
    // The order is placed either way; a checkout page the desktop cannot
    // open is told with its address, which the customer can copy from the
    // message into a browser. The desktop's opener answers later, before or
    // after the start screen is back: the message shows when the answer
    // comes and again on the start screen.
    auto unopened = std::make_shared<QString>();
    const auto tellUnopened = [main, unopened] {
        if (!unopened->isEmpty())
            main->showmessage(*unopened);
    };
    if (!checkout.isEmpty()) {
        const QString address = checkout.toString(QUrl::FullyEncoded);
        const QString text = orderTranslate("No se ha podido abrir la página de pago. Ábrela en tu navegador para "
                                            "completar el pedido:") +
                             QLatin1Char('\n') + address;
        const QPointer<Twndscreencontroller> shownOn(main);
        ShellOpen(address, [shownOn, unopened, text, tellUnopened](bool opened) {
            if (opened || !shownOn)
                return;
            *unopened = text;
            tellUnopened();
        });
    }
    returnwnd = programWindowAs<TBookForm>(QStringLiteral("TWNDMain"));
    const QPointer<TWNDEncargar> self(this);
    auto toStart = [self, main, tellUnopened] {
        if (!self || !self->returnwnd)
            return;
        TBookForm *from = main->currentform;
        if (from != self->returnwnd)
            ChangeStep(from, self->returnwnd);
        tellUnopened();
    };
    if (const auto end = orderDesignerHooks().FiSessionAndNotify)
        end(toStart);
    else
        toStart();
}
