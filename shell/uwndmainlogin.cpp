// The start screen's login panel: the shop login with its checks, the saved
// login, the password reminder, the registration page, the toggle of the
// main window's login button and the Facebook login of the hidden panel.
#include "uwndmain.h"

#include "ui_uwndmain.h"

#include "busyscope.h"
#include "exceptions.h"
#include "networkerrors.h"
#include "servercallscope.h"
#include "shelllog.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "ufacebook2.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"
#include "usettings.h"
#include "ustrutils.h"
#include "uwndscreencontroller.h"

#include <QBuffer>
#include <QPlainTextEdit>

// Turns what the user enters in the login panel into a server session. The shop login checks the
// visible fields, copies them into the session's shop object and lets GetShopUserData ask the
// server; its text result then picks session start, offline mode or the error panel. The Facebook
// login takes two button presses, the first opening the browser page and the second collecting
// code, token and user data, and ends in the same StartSession. The handlers share the session
// singleton, and several use LUser and MDesc as progress lines.
void TWNDMain::BLogClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    const bool prof = s->profesional;
    // 1.-3.
    if (ui->EProf->isVisibleTo(ui->Rectangle3) && ui->EProf->text().isEmpty()) {
        main->showmessage(translated(QStringLiteral("Introduce tu código de profesional")));
        return;
    }
    // isVisibleTo asks whether the field would show if Rectangle3 were shown, so a hidden panel
    // further up does not matter. A field that is itself hidden skips its check.
    if (ui->EUser->isVisibleTo(ui->Rectangle3)) {
        if (ui->EUser->text().isEmpty()) {
            main->showmessage(translated(prof ? QStringLiteral("Introduce tu nombre de usuario")
                                                  : QStringLiteral("Introduce tu direccion de correo electrónico")));
            return;
        }
        // A professional logs in with a user name, so the e-mail format is tested only for the
        // other users.
        if (!prof && !IsValidEmail(ui->EUser->text())) {
            main->showmessage(translated(QStringLiteral("La dirección de correo electrónico no parece correcta")));
            return;
        }
    }
    if (ui->EPWD->isVisibleTo(ui->Rectangle3) && ui->EPWD->text().isEmpty()) {
        main->showmessage(translated(QStringLiteral("Introduce una contraseña")));
        return;
    }
    // 4.
    setDesc(ui->LUser, translated(QStringLiteral("Espera...")));
    setDesc(ui->MDesc, translated(QStringLiteral("Estamos inicializando el registro")));
    // 5.
    TMagento &shop = *s->magento;
    // GetShopUserData passes neither user nor password to the server call, so the shop object must
    // hold them before it runs. They stay there even when the login is rejected.
    shop.user = ui->EUser->text();
    shop.pwd = ui->EPWD->text();
    if (prof)
        shop.id = ui->EProf->text();
    // 6.
    const QString res = GetShopUserData();
    // Three outcomes share this text: empty means the login was rejected, "-1" means the request
    // failed, and anything else is an accepted login.
    if (!res.isEmpty() && res != QLatin1String("-1")) {
        // 7.
        QBuffer logo(&shop.mslogo);
        // The buffer reads shop.mslogo in place, without a copy, and exists only until the end of
        // this block.
        logo.open(QIODevice::ReadOnly);
        main->setsecundarylogo(&logo);
        // A "MASTER" login starts a session like the others but is not written to the session
        // data, so a login saved earlier stays as it was.
        if (res != QLatin1String("MASTER")) {
            s->saveSessionData(d_magento_user, shop.user);
            s->saveSessionData(d_magento_pwd, shop.pwd);
            if (prof)
                s->saveSessionData(d_magento_prof, ui->EProf->text());
        }
        // Must be read before StartSession, which may change isadmin. The comparison below also
        // runs when StartSession threw, because the exception ends in the catch.
        const bool wasAdmin = s->isadmin;
        // An error after the session start's busy state began still ends it
        // and is shown.
        try {
            StartSession();
        } catch (const std::exception &e) {
            main->AniWaitStop();
            shellLog(QStringLiteral("StartSession:") + exceptionMessage(e), true);
            main->showmessage(exceptionMessage(e));
        }
        if (s->isadmin != wasAdmin) {
            // The next new project loads the catalogue again, with or without
            // the test products.
            s->prod = nullptr;
            s->entorno = nullptr;
            s->store.reset();
            main->activateadmintools(s->isadmin);
            if (QWidget *langs = main->control(QStringLiteral("Llangs")))
                langs->setVisible(s->isadmin);
        }
        return;
    }
    // 8.
    if (!FSecundaryLogoFromDistribSetted && GetSecundaryLogo()) {
        // The flag is set only after a successful fetch, so a failed one is tried again at the
        // next unsuccessful login, and a successful one is not repeated.
        QBuffer logo(&shop.mslogo);
        logo.open(QIODevice::ReadOnly);
        main->setsecundarylogo(&logo);
        FSecundaryLogoFromDistribSetted = true;
    }
    // Both unsuccessful outcomes pass here, so the waiting texts set above are replaced before
    // going offline or showing the error.
    setDesc(ui->LUser, GetTextIntro1(s->Currentlang()));
    setDesc(ui->MDesc, QString());
    if (res == QLatin1String("-1")) {
        shellLog(QStringLiteral("GetMuserdata:res=-1"), false);
        main->SetOffline(nullptr);
        return;
    }
    ui->LMessage->setText(translated(
        prof ? QStringLiteral("El código de profesional, el usuario o la contraseña no son correctos")
             : QStringLiteral("El correo electrónico o la contraseña no son correctos")));
    ui->PregisterError->show();
    // show() alone keeps the stacking order; raise() puts the panel above its sibling widgets.
    ui->PregisterError->raise();
}

// 13 is the carriage return code, not Qt::Key_Return. Enter does nothing until both user and
// password are filled in; the remaining checks are left to BLogClick.
void TWNDMain::EUserKeyDown(int &Key, QChar &, Qt::KeyboardModifiers)
{
    if (Key == 13 && !ui->EUser->text().isEmpty() && !ui->EPWD->text().isEmpty())
        BLogClick(this);
}

void TWNDMain::EPWDKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    EUserKeyDown(Key, KeyChar, Shift);
}

// Returns the server's answer unchanged, or "-1" when the call throws, so callers need no
// exception handling for the request. MDesc is cleared on both paths.
QString TWNDMain::GetShopUserData()
{
    TSession *s = TSession::instance();
    BusyScope busy(host());
    setDesc(ui->MDesc, translated(QStringLiteral("Obteniendo los datos del usuario")));
    QString res;
    try {
        ServerCallScope call;
        res = s->magento->GetUserData(TStoredataLinktype(bookConfig().LINKTYPE), THttpUtil::instance(), s->storeid,
                                      s->profesional);
    } catch (const std::exception &e) {
        shellLog(QStringLiteral("magento.GetUserData:") + exceptionMessage(e), IsNonNetworkError(e));
        res = QStringLiteral("-1");
    }
    setDesc(ui->MDesc, QString());
    return res;
}

// True means that the call ended without an exception; BLogClick then takes the picture from the
// shop object's mslogo. A failure is reported only through the result.
bool TWNDMain::GetSecundaryLogo()
{
    TSession *s = TSession::instance();
    BusyScope busy(host());
    try {
        ServerCallScope call;
        s->magento->GetSecundaryLogoData(THttpUtil::instance(), s->storeid, s->substoreid, s->profesional);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Needs only the user field, with the same format rule as the login; the password may be empty.
void TWNDMain::BRecordarPWDClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    const bool prof = s->profesional;
    // 1.
    const QString user = ui->EUser->text();
    if (user.isEmpty()) {
        main->showmessage(translated(prof ? QStringLiteral("Introduce tu nombre de usuario")
                                              : QStringLiteral("Introduce tu direccion de correo electrónico")));
        return;
    }
    if (!prof && !IsValidEmail(user)) {
        main->showmessage(translated(QStringLiteral("La dirección de correo electrónico no parece correcta")));
        return;
    }
    // 2.-4.
    ui->PregisterError->hide();
    qint32 code = -1;
    {
        // The inner block ends the busy state before the result message is shown.
        BusyScope busy(main);
        setDesc(ui->MDesc, translated(QStringLiteral("Intentando recuperar la contraseña...")));
        try {
            ServerCallScope call;
            code = THttpUtil::instance()->RememberPWd(s->magento->id, user, s->storeid);
        } catch (const std::exception &) {
            code = -1;
        }
        setDesc(ui->MDesc, QString());
    }
    // 5.
    switch (code) {
    // 0 is success, while -3 and -2 have their own explanations. An exception leaves code at -1,
    // which falls to the general message in default.
    case 0:
        main->showmessage(GetTextRemPwd(s->Currentlang()));
        break;
    case -3:
        main->showmessage(translated(QStringLiteral("Tu dirección de correo no está registrada como cliente")));
        break;
    case -2:
        main->showmessage(translated(
            QStringLiteral("No hemos podido enviarte un correo con tus datos (error de código de distribuidor)")));
        break;
    default:
        main->showmessage(translated(QStringLiteral("No hemos podido enviarte un correo con tus datos")));
        break;
    }
}

// With a user id present the shop's own login address opens. Otherwise it is the registration page
// with the distributor added, so a DISTRIB_ID of 7 ends the address in "?id=7".
void TWNDMain::BregisterClick(TObject *)
{
    TSession *s = TSession::instance();
    if (!s->userid.isEmpty())
        ShellOpen(s->magento->urllogin);
    else
        ShellOpen(bookConfig().REGISTER_URL + QStringLiteral("?id=") + bookConfig().DISTRIB_ID);
}

void TWNDMain::BregisterMouseEnter(TObject *)
{
    host()->showhint(
        translated(
            QStringLiteral("Accederás a nuestra página web de registro, donde podrás proceder a rellenar el formulario")),
        ui->Bregister);
}

void TWNDMain::BregisterMouseLeave(TObject *)
{
    host()->hidehint();
}

void TWNDMain::BRegisterErrorCloseClick(TObject *)
{
    ui->PregisterError->hide();
}

// Works as a toggle: a call while the panel is visible closes it again and brings Layleft back.
void TWNDMain::ShowLoginPanel()
{
    TSession *s = TSession::instance();
    if (ui->LayLogin->isVisibleTo(ui->Layout1)) {
        // A change of user given up: the saved login is the account again.
        ui->LayLogin->hide();
        ui->Layleft->show();
        // BLogClick overwrites these two with the typed values before the server has checked them,
        // so without this reload a rejected attempt would remain as the account.
        s->LoadSessionData(d_magento_user, s->magento->user);
        s->LoadSessionData(d_magento_pwd, s->magento->pwd);
        return;
    }
    // A known user finds the fields filled in; otherwise they are emptied, so nothing typed
    // earlier reappears.
    if (!s->userid.isEmpty()) {
        ui->EUser->setText(s->magento->user);
        ui->EPWD->setText(s->magento->pwd);
    } else {
        ui->EUser->clear();
        ui->EPWD->clear();
    }
    // This button continues a Facebook login that BFaceBookClick has begun, so it is hidden
    // whenever the panel opens.
    ui->BLoginFaceBook2->hide();
    ui->LayLogin->show();
    ui->Layleft->hide();
}

// ------------------------------------------------------------------ Facebook

void TWNDMain::BFaceBookClick(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    setDesc(ui->LUser, QString());
    setDesc(ui->MDesc, QString());
    // BLoginFaceBook2Click requests a token only when this one is empty, so clearing it forces a
    // new request.
    s->fb->AccessToken.clear();
    s->userid.clear();
    main->showmessage(translated(QStringLiteral("Registrate en facebook en la nueva ventana que se abrirá.")) +
                      QStringLiteral("\r\n") +
                      translated(QStringLiteral("Una vez registrado, vuelve a esta aplicación y pulsa en continuar.")));
    // The same checkid is used later to ask the server for the result of this browser login, so it
    // must not change between the two button presses.
    const QString address = s->fb->Login(facebookSettings().appId, THttpUtil::instance()->GetFBAutorizeUrl(), checkid);
    ShellOpen(address);
    ui->BFaceBook->hide();
    ui->BLoginFaceBook2->show();
}

// Each step is skipped when its value is already held: after a failed token request, the next
// press goes straight on with the stored authorization code.
void TWNDMain::BLoginFaceBook2Click(TObject *)
{
    TSession *s = TSession::instance();
    Twndscreencontroller *main = host();
    TFacebook2 &fb = *s->fb;
    // No scope object ends this wait, so each return before the common stop further down has to
    // call AniWaitStop itself.
    main->AniWaitStart();
    if (fb.authorization_code.isEmpty()) {
        try {
            ServerCallScope call;
            fb.authorization_code = THttpUtil::instance()->CheckFBLogin(checkid);
        } catch (const std::exception &e) {
            fb.authorization_code.clear();
            main->AniWaitStop();
            shellLog(QStringLiteral("CheckFBLogin:") + exceptionMessage(e), true);
            main->SetOffline(nullptr);
            return;
        }
    }
    // An empty code without an exception is not treated as a connection failure: the user is asked
    // to press again and the program does not go offline.
    if (fb.authorization_code.isEmpty()) {
        main->AniWaitStop();
        main->showmessage(translated(
            QStringLiteral("Error al iniciar sesión. Pulsa este botón una vez estés registrado dentro de facebook")));
        return;
    }
    if (fb.AccessToken.isEmpty()) {
        try {
            ServerCallScope call;
            fb.AccessToken = fb.GetAccesss_Token(facebookSettings().appSecret);
        } catch (const std::exception &e) {
            main->AniWaitStop();
            shellLog(QStringLiteral("fb.GetAccesToken:") + exceptionMessage(e), true);
            main->SetOffline(nullptr);
            return;
        }
    }
    // Stopped before the user data is fetched, since GetFacebookUserData opens a busy scope of its
    // own.
    main->AniWaitStop();
    if (fb.AccessToken.isEmpty())
        return;
    // Saved before the user data is requested, so the token is kept even if that request fails.
    s->saveSessionData(d_fb_at, fb.AccessToken);
    if (GetFacebookUserData()) {
        StartSession();
    } else {
        shellLog(QStringLiteral("GetUserFBData"), true);
        main->SetOffline(nullptr);
    }
}

// An exception and a negative answer both come back as false, and the caller goes offline for
// either.
bool TWNDMain::GetFacebookUserData()
{
    BusyScope busy(host());
    setDesc(ui->MDesc, translated(QStringLiteral("Obteniendo los datos del usuario")));
    try {
        return TSession::instance()->fb->GetUserData();
    } catch (const std::exception &) {
        return false;
    }
}
