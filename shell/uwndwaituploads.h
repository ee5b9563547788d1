#pragma once

#include "placeholderbases.h"

// The upload wait dialog; a placeholder dialog until its design lands.
class TWNDWaitUploads : public PlaceholderDialog
{
    Q_OBJECT
public:
    explicit TWNDWaitUploads(QWidget *parent = nullptr) : PlaceholderDialog(parent)
    {
        buildRoot();
        RegisterReadyForm(this);
    }
};
