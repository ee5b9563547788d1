#pragma once

#include "placeholderbases.h"
#include "ufrmresourcesshow.h"
#include "udtptypes.h"
#include "uwebresource.h"

#include <QString>

#include <functional>

// The side galleries until their own designs land: each is a side panel of
// its kind under its class name, with the operations the designer calls and
// the events it binds.

class TdtpDocument;

using TDownLoadTemplateProgressEvent = std::function<void(int i)>;
class TWebproduct;
using TOnNeedShowConfirmProductChangeDialog =
    std::function<void(TWebproduct *p, TNotifyEvent onconfirm, TNotifyEvent oncancel)>;
using TOnRequireCreaPages = std::function<void(int m, bool forcetemplatesfromprod)>;

// The product change panel.
class TFrmProducts : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit TFrmProducts(QWidget *parent = nullptr);

    void Init(TdtpDocument *doc) { this->doc = doc; }

    TdtpDocument *doc = nullptr;
    TNotifyEvent FonNeedHide;
    TDownLoadTemplateProgressEvent FOnDownloadProgress;
    TOnNeedShowConfirmProductChangeDialog FOnNeedShowConfirmProductChangeDialog;
    TNotifyEvent FOnNeedHideConfirmProductChangeDialog;
    TOnRequireCreaPages FOnRequireCreaPages;
};

// The template gallery.
class TFrmTemplatesShow : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit TFrmTemplatesShow(QWidget *parent = nullptr);

    void Init(bool tapa, TdtpDocument *doc)
    {
        this->tapa = tapa;
        this->doc = doc;
    }
    int NumColecsVisibles() const { return colecsVisibles; }
    void OnColecTemplateThumbGetted(TObject *Sender, bool cancel) {}
    // Which collections show: those for single pages, those for spreads.
    void Filtre(bool simples, bool dobles)
    {
        filtreSimples = simples;
        filtreDobles = dobles;
    }

    bool tapa = false;
    bool filtreSimples = true;
    bool filtreDobles = true;
    // The collections shown; none until the gallery's own design lands.
    int colecsVisibles = 0;
    TdtpDocument *doc = nullptr;
    TNotifyEvent FonNeedHide;
    TNotifyEvent FOnBeginTemplateDrag;
    TNotifyEvent FOnEndTemplateDrag;
    TDownLoadTemplateProgressEvent FOnDownloadProgress;
    TNotifyEvent FOnDownloadError;
    TNotifyEvent FOnDownloadEnd;
};
