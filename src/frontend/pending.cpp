// INTERIM bodies of the entry points declared in pending.h. Each keeps the program usable
// until the real part replaces it; none of them is the finished behaviour.
#include "frontend/pending.h"

#include <cstring>

#include "frontend/frontend.h"
