#pragma once

#include "webcollection.h"

// A collection of decorative pictures placed on pages.
class TWebClipart;

class TWebClipartItem : public TWebCollectionItem<TWebClipart>
{
};

class TWebClipart : public TWebCollection<TWebClipartItem>
{
};
