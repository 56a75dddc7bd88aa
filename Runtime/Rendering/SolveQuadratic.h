#pragma once
// The quadratic solver lives with the core math, below the meshes that use it too.
#include "Runtime/Core/Math/SolveQuadratic.h"
