#pragma once
// Value tables made by hand for the evaluation tests, through the "Animation" label the runtime
// records use, and that label's allocation count (to show every record is given back).
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <initializer_list>

inline int AnimationLabelAllocations()
{
    return GetMemoryManager().GetAllocator(kMemAnimation)->GetAllocationCount();
}

// A constant of the given type codes, ids 100, 101, … and slots numbered per storage kind.
inline ValueArrayConstant* MakeValueConstant(RuntimeAllocator& allocator, std::initializer_list<uint32_t> types)
{
    ValueArrayConstant* constant = CreateValueArrayConstant(0, static_cast<uint32_t>(types.size()), allocator);
    uint32_t slots[10] = {};
    uint32_t i = 0;
    for (uint32_t type : types)
    {
        const uint32_t kind = type == kValueTypeTrigger ? kValueTypeBool : type;
        constant->m_ValueArray[i] = ValueConstant{100 + i, type, kind < 10 ? slots[kind]++ : 0};
        ++i;
    }
    return constant;
}
