#pragma once
// The script calls of Cloth (42 names), registered by the cloth module (RegisterICalls_Cloth), and
// ClothScriptingClasses: the managed "ClothSkinningCoefficient" and "ClothSphereColliderPair"
// looked up in the engine assembly on first use and dropped when the scripting domain goes, so
// the next use looks them up again. Arrays cross only when the loaded structs lay out as the
// native side writes them (8-byte coefficients; a pair of two references). Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

struct ClothScriptingClasses
{
    ScriptingClassHandle clothSkinningCoefficient = nullptr;
    ScriptingClassHandle clothSphereColliderPair = nullptr;
    // Whether the coefficient is 8 bytes as an array element (maxDistance at 0, then the other).
    bool coefficientFits = false;
    // The pair's two references, as offsets within one array element, and the element size.
    uint32_t pairFirst = 0, pairSecond = 0;
    int32_t pairElementSize = 0;
    bool pairFits = false;
};

// Null before the scripting manager exists.
const ClothScriptingClasses* GetClothScriptingClasses();
void ClearClothScriptingClasses();

const ScriptingInternalCall* GetClothInternalCalls(size_t& count);
void RegisterClothInternalCalls();
void RegisterICalls_Cloth();
