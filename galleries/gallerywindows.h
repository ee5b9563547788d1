#pragma once

#include "placeholderbases.h"
#include "ufrmresourcesshow.h"
#include "udtptypes.h"
#include "uwebresource.h"
#include "ufrmproducts.h"
#include "ufrmtemplatesshow.h"

#include <QString>

#include <functional>

// The side galleries the designer makes, in one include.

