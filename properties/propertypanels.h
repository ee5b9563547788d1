#pragma once

#include "uwndbarcodeprops.h"
#include "uwndcalendarprops.h"
#include "uwndclipartprops.h"
#include "uwndrectangleprops.h"
#include "uwndredeye.h"

#include <functional>

class QWidget;

// The designer reaches every property panel and the retouch dialog through
// this one header.

// A panel's content changed its size: the panel's content layout.
using TOnContainerSizeChange = std::function<void(QWidget *content)>;
