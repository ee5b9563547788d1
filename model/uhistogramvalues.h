#pragma once

#include "ufmxhistogram.h"

// The values of one automatic levels stretch: the record that the histogram
// code of foundation computes and applies. A new record is all zero.
using TValues = StretchValues;

using PValues = TValues *;
