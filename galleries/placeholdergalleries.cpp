#include "placeholdergalleries.h"

TFrmProducts::TFrmProducts(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LContainer"));
    RegisterReadyForm(this);
}

TFrmTemplatesShow::TFrmTemplatesShow(QWidget *parent) : PlaceholderToolForm(parent)
{
    buildRoot(QStringLiteral("LTemplatesContainer"));
    RegisterReadyForm(this);
}
