#pragma once

#include "placeholderbases.h"

// The support chat window; a placeholder form until its design lands.
class TWNDXat : public PlaceholderForm
{
    Q_OBJECT
public:
    explicit TWNDXat(QWidget *parent = nullptr) : PlaceholderForm(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};
