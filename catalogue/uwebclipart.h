#pragma once

#include "webcollection.h"

// A collection of decorative pictures placed on pages.
class TWebClipart;

class TWebClipartItem : public WebCollectionItem<TWebClipart>
{
};

class TWebClipart : public WebCollection<TWebClipartItem>
{
};
