#pragma once

#include "webcollection.h"

// A collection of page backgrounds (cover, single-page and double-page sets).
class TWebFondo;

class TWebFondoItem : public WebCollectionItem<TWebFondo>
{
};

class TWebFondo : public WebCollection<TWebFondoItem>
{
};
