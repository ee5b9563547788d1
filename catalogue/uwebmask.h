#pragma once

#include "webcollection.h"

// A collection of shape masks applied to image boxes.
class TWebMask;

class TWebMaskItem : public WebCollectionItem<TWebMask>
{
};

class TWebMask : public WebCollection<TWebMaskItem>
{
};
