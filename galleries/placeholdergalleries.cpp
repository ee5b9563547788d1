#include "placeholdergalleries.h"

