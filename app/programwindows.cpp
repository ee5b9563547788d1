#include "programwindows.h"
