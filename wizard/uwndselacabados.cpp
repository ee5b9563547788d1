#include "uwndselacabados.h"

#include "cataloguepictures.h"
#include "exceptions.h"
#include "stephandler.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "windowregistry.h"
#include "wizardforwards.h"

#include <QPointer>

namespace {

TWebresourceEndevent finishHandler(void (TWNDSelAcabados::*handler)(TObject *, bool))
{
    return stepHandler(QStringLiteral("TWNDSelAcabados"), handler);
}

void forwardFinishDownload(FinishDownload kind, TObject *sender, bool cancel)
{
    if (const FinishDownloadForward forward = finishDownloadForwardHook())
        forward(kind, sender, cancel);
}

} // namespace

FinishPictureHandlers finishPictureHandlers()
{
    return {finishHandler(&TWNDSelAcabados::OnIcoGetted), finishHandler(&TWNDSelAcabados::OnSubIcoGetted),
            finishHandler(&TWNDSelAcabados::OnImageGetted), finishHandler(&TWNDSelAcabados::OnSubImageGetted)};
}

TWNDSelAcabados::TWNDSelAcabados(QWidget *parent)
    : PlaceholderStep(parent), LAcabados(std::make_unique<QList<TprodAcabado *>>())
{
    buildRoot();
    RegisterReadyForm(this);
}

TWNDSelAcabados::~TWNDSelAcabados() = default;

void TWNDSelAcabados::Clearacabados()
{
    if (!LAcabados)
        throw Exception(QStringLiteral("wndacabados>lacabados not assigned"));
    LAcabados->clear();
}

void TWNDSelAcabados::Addacabado(TprodAcabado *a)
{
    if (!LAcabados)
        throw Exception(QStringLiteral("wndacabados>lacabados not assigned"));
    LAcabados->append(a);
}

void TWNDSelAcabados::OnIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *a = downloadOwner<TwebAcabado>(sender, &job);
    if (!a)
        return;
    a->ico_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, invoiceOptionsFolder(), a->ico, QStringLiteral("OnIcoGetted"));
    forwardFinishDownload(FinishDownload::ico, sender, cancel);
}

void TWNDSelAcabados::OnImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *a = downloadOwner<TwebAcabado>(sender, &job);
    if (!a)
        return;
    a->image_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, invoiceOptionsFolder(), a->image, QStringLiteral("OnImageGetted"));
    forwardFinishDownload(FinishDownload::image, sender, cancel);
}

void TWNDSelAcabados::OnSubImageGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *o = downloadOwner<TWebAcabadoOption>(sender, &job);
    if (!o)
        return;
    o->image_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, invoiceOptionsFolder(), o->image, QStringLiteral("OnSubImageGetted"));
    forwardFinishDownload(FinishDownload::subImage, sender, cancel);
}

void TWNDSelAcabados::OnSubIcoGetted(TObject *sender, bool cancel)
{
    TWebResource *job = nullptr;
    auto *o = downloadOwner<TWebAcabadoOption>(sender, &job);
    if (!o)
        return;
    o->ico_stream.reset();
    if (cancel)
        return;
    keepDownloadedPicture(*job, invoiceOptionsFolder(), o->ico, QStringLiteral("OnSubIcoGetted"));
    // Only an option that has a button here is passed on.
    if (!o->data)
        return;
    forwardFinishDownload(FinishDownload::subIco, sender, cancel);
}
