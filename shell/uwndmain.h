#pragma once

#include "placeholderbases.h"

// The start screen. Until its own design lands it is a placeholder step
// that leads to the steps the start screen opens.
class TWNDMain : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDMain(QWidget *parent = nullptr);

    bool Init() override;
};
