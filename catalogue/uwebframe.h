#pragma once

#include "webcollection.h"

// A collection of frames drawn around image boxes.
class TWebFrame;

class TWebFrameItem : public WebCollectionItem<TWebFrame>
{
public:
    TWebFrameItem *siblingitem = nullptr; // not owned; the catalogue leaves it empty
};

class TWebFrame : public WebCollection<TWebFrameItem>
{
};
