#include "placeholdergalleries.h"

TFrmImasShow::TFrmImasShow(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LImasContainer"));
    RegisterReadyForm(this);
}

void TFrmImasShow::Init(TdtpDocument *d)
{
    doc = d;
}

TWindowLessImagethumb *TFrmImasShow::FindButton(const QString &) const
{
    return nullptr;
}

TFrmProducts::TFrmProducts(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LContainer"));
    RegisterReadyForm(this);
}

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

TFrmTemplatesShow::TFrmTemplatesShow(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LTemplatesContainer"));
    RegisterReadyForm(this);
}

TWNDSelectDirectory::TWNDSelectDirectory(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    RegisterReadyForm(this);
}
