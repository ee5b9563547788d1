#pragma once

#include "placeholderbases.h"
#include "udtptypes.h"
#include "uwebresource.h"
#include "ufrmproducts.h"
#include "ufrmtemplatesshow.h"

#include <QString>

#include <functional>

// The side galleries until their own designs land: each is a side panel of
// its kind under its class name, with the operations the designer calls and
// the events it binds.

class TdtpDocument;


// The common part of the four resource galleries.
class ResourceGalleryPlaceholder : public PlaceholderToolForm
{
    Q_OBJECT
public:
    explicit ResourceGalleryPlaceholder(QWidget *parent = nullptr);

    void Init(bool tapa) { this->tapa = tapa; }
    int NumColecsVisibles() const { return colecsVisibles; }

    bool tapa = false;
    // The collections shown; none until the gallery's own design lands.
    int colecsVisibles = 0;
    TNotifyEvent FonNeedHide;
};

// The backgrounds gallery.
class TFrmBcksShow : public ResourceGalleryPlaceholder
{
    Q_OBJECT
public:
    explicit TFrmBcksShow(QWidget *parent = nullptr);

    void OnBckTapaColecGetted(TObject *Sender, bool cancel) {}
    void OnBckCosColecGetted(TObject *Sender, bool cancel) {}
    // Which collections show: those for single pages, those for spreads.
    void Filtre(bool simples, bool dobles)
    {
        filtreSimples = simples;
        filtreDobles = dobles;
    }

    bool filtreSimples = true;
    bool filtreDobles = true;

    TNotifyEvent FOnBeginBackgroundDrag;
    TNotifyEvent FOnEndBackgroundDrag;
};

// The cliparts gallery.
class TFrmClipArtsShow : public ResourceGalleryPlaceholder
{
    Q_OBJECT
public:
    explicit TFrmClipArtsShow(QWidget *parent = nullptr);

    void OnClipArtTapaColecGetted(TObject *Sender, bool cancel) {}
    void OnClipArtCosColecGetted(TObject *Sender, bool cancel) {}

    TNotifyEvent FOnBeginBackgroundDrag;
    TNotifyEvent FOnEndBackgroundDrag;
};

// The masks gallery.
class TFrmMasksShow : public ResourceGalleryPlaceholder
{
    Q_OBJECT
public:
    explicit TFrmMasksShow(QWidget *parent = nullptr);

    void OnMaskTapaColecGetted(TObject *Sender, bool cancel) {}
    void OnMaskCosColecGetted(TObject *Sender, bool cancel) {}
};

// The frames gallery.
class TFrmFramesShow : public ResourceGalleryPlaceholder
{
    Q_OBJECT
public:
    explicit TFrmFramesShow(QWidget *parent = nullptr);

    void OnFrameTapaColecGetted(TObject *Sender, bool cancel) {}
    void OnFrameCosColecGetted(TObject *Sender, bool cancel) {}
};
