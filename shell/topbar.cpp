// The top bar's link buttons, their hints and the docked support chat.
#include "ui_uwndscreencontroller.h"
#include "uwndscreencontroller.h"

#include "servercallscope.h"
#include "ubitmapspeedbutton.h"
#include "uclientutils.h"
#include "uhttputil.h"
#include "umagento.h"
#include "usession.h"
#include "usettings.h"
#include "uwebproduct.h"
#include "uwndmain.h"
#include "uwndxat.h"
#include "windowregistry.h"

namespace {

void openLink(const QString &address)
{
    if (!address.isEmpty())
        ShellOpen(address);
}

} // namespace

void Twndscreencontroller::setupTopBar()
{
    const std::pair<TBitmapSpeedButton *, const char *> hints[] = {
        {ui->BMail, "Contacto"},
        {ui->Btarifa, "Tarifa"},
        {ui->Bpedidos, "Mi cuenta / Mis pedidos"},
        {ui->BXat, "Chat"},
        {ui->BFaq, "Preguntas frecuentes"},
        {ui->Blogin, "Iniciar la sesión / Registro de usuario"},
    };
    for (const auto &[button, text] : hints) {
        const QString hint = QString::fromUtf8(text);
        TBitmapSpeedButton *b = button;
        b->OnMouseEnter = [this, b, hint](TObject *) { showhint(TSession::classTranslate(hint), b); };
        b->OnMouseLeave = [this](TObject *) { hidehint(); };
    }
    ui->BMail->OnClick = [this](TObject *) { BMailClick(); };
    ui->BFaq->OnClick = [this](TObject *) { BFaqClick(); };
    ui->Bpedidos->OnClick = [this](TObject *) { BpedidosClick(); };
    ui->Btarifa->OnClick = [this](TObject *) { BtarifaClick(); };
    ui->BXat->OnClick = [this](TObject *) { BXatClick(); };
    ui->Blogin->OnClick = [this](TObject *) { BloginClick(); };
    ui->BHelpUrl->OnClick = [this](TObject *s) { BHelpUrlClick(s); };
    ui->BPriceUrl->OnClick = [this](TObject *s) { BPriceUrlClick(s); };
    ui->BWebOk->OnClick = [this](TObject *) { BWebOkClick(); };
    ui->Ilogoinfo->hide();
    // Captions beside their pictures.
    for (TBitmapSpeedButton *b : {ui->BHelpUrl, ui->BPriceUrl, ui->Blogin, ui->Bok, ui->Pmessagepath, ui->BWebOk, ui->BDemo})
        b->SetTextAlign(TTextAlign::Leading);
}

void Twndscreencontroller::BMailClick()
{
    openLink(bookConfig().REGISTER_URL5);
}

void Twndscreencontroller::BFaqClick()
{
    openLink(bookConfig().REGISTER_URL4);
}

void Twndscreencontroller::BpedidosClick()
{
    openLink(bookConfig().REGISTER_URL3);
}

void Twndscreencontroller::BtarifaClick()
{
    const QString url2 = bookConfig().REGISTER_URL2;
    if (url2.isEmpty() || TSession::InstanceIsNull())
        return;
    TSession *s = TSession::instance();
    const QString product = s->prod ? s->prod->code : QString();
    const QString xmldata = s->magento ? s->magento->xmldata : QString();
    ShellOpen(TBaseHttpUtil::GetLaunchurl_URl(THttpUtil::instance()->getBASE_URL(), url2, xmldata, s->storeid,
                                              s->substoreid, product));
}

void Twndscreencontroller::BXatClick()
{
    auto *chat = programWindowAs<TWNDXat>(QStringLiteral("TWNDXat"));
    if (!chat)
        return;
    QWidget *lo = chat->LO();
    // Docked along the right edge, 300 wide, below the top bar.
    if (lo->parentWidget() != this)
        lo->setParent(this);
    lo->setVisible(!lo->isVisible());
    lo->raise();
    ScaleRootLResize();
    chat->FOnQueryinit = [lo](TObject *) { lo->setVisible(!lo->isVisible()); };
    chat->FOnQueryDeinit = [chat, lo](TObject *) {
        chat->DeInit();
        lo->hide();
    };
    if (lo->isVisible())
        chat->Init();
    else
        chat->DeInit();
}

void Twndscreencontroller::BloginClick()
{
    if (TSession::InstanceIsNull() || TSession::instance()->userid.isEmpty())
        return;
    // The start screen's login panel.
    auto *start = programWindowAs<TWNDMain>(QStringLiteral("TWNDMain"));
    if (start)
        start->ShowLoginPanel();
}
