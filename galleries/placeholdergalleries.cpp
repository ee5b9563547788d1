#include "placeholdergalleries.h"

ResourceGalleryPlaceholder::ResourceGalleryPlaceholder(QWidget *parent) : PlaceholderToolForm(parent) {}

TFrmBcksShow::TFrmBcksShow(QWidget *parent) : ResourceGalleryPlaceholder(parent)
{
    buildRoot(QStringLiteral("LBcksContainer"));
    RegisterReadyForm(this);
}

TFrmClipArtsShow::TFrmClipArtsShow(QWidget *parent) : ResourceGalleryPlaceholder(parent)
{
    buildRoot(QStringLiteral("LBcksContainer"));
    RegisterReadyForm(this);
}

TFrmMasksShow::TFrmMasksShow(QWidget *parent) : ResourceGalleryPlaceholder(parent)
{
    buildRoot(QStringLiteral("LBcksContainer"));
    RegisterReadyForm(this);
}

TFrmFramesShow::TFrmFramesShow(QWidget *parent) : ResourceGalleryPlaceholder(parent)
{
    buildRoot(QStringLiteral("LBcksContainer"));
    RegisterReadyForm(this);
}

