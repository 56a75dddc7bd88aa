// The one definition of each helper AssertionInstances.h declares.
#define ENGINE_ASSERTION_INSTANCE template
#include "Runtime/Core/Testing/AssertionInstances.h"
