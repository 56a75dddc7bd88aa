/*
 * Stores the interface pointers that modules publish and generates their getters and setters from
 * one table, so a new slot needs only a table entry. A slot is a plain pointer that starts as null
 * and is not owned here. The file also holds an SSE2 test of four boxes at once against a list of
 * boxes.
 */
#include "Runtime/Objects/ModuleInterfaceSlots.h"

#include <emmintrin.h>

namespace
{
#define MODULE_SLOT(Type, Getter, Setter) Type* s_##Getter = nullptr;
// Getter-only entries get no storage or body from the table, so their getters are written by hand.
#define MODULE_GETTER_ONLY(Type, Getter)
#define MODULE_SETTER_ONLY(Type, Setter) Type* s_##Setter = nullptr;
#include "Runtime/Objects/ModuleInterfaceSlots.inc"
#undef MODULE_SLOT
#undef MODULE_GETTER_ONLY
#undef MODULE_SETTER_ONLY
} // namespace

#define MODULE_SLOT(Type, Getter, Setter)                                                                    \
    Type* Getter()                                                                                           \
    {                                                                                                        \
        return s_##Getter;                                                                                   \
    }                                                                                                        \
    void Setter(Type* value)                                                                                 \
    {                                                                                                        \
        s_##Getter = value;                                                                                  \
    }
#define MODULE_GETTER_ONLY(Type, Getter)
#define MODULE_SETTER_ONLY(Type, Setter)                                                                     \
    void Setter(Type* value)                                                                                 \
    {                                                                                                        \
        s_##Setter = value;                                                                                  \
    }
#include "Runtime/Objects/ModuleInterfaceSlots.inc"
#undef MODULE_SLOT
#undef MODULE_GETTER_ONLY
#undef MODULE_SETTER_ONLY

// Has external linkage and no setter here; the getter returns whatever was assigned to the global,
// or null before that.
RenderBufferManager* g_RenderBufferManager = nullptr;

// No module publishes this one in the player.
UnpublishedInterface* GetUnpublishedInterface()
{
    return nullptr;
}

RenderBufferManager* GetRenderBufferManager()
{
    return g_RenderBufferManager;
}

// The four boxes are stored by axis, centres[axis][lane], while each entry of boxes is six floats:
// three centre coordinates, then three extents. Returns true as soon as one of the four overlaps
// one entry, and false for a count of 0.
bool BoxesOverlapAnyOf4(const float centres[3][4], const float extents[3][4], const float* boxes,
                        uint32_t count)
{
    // Clearing the sign bit gives the absolute value of a float.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 c[3], e[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        c[axis] = _mm_loadu_ps(centres[axis]);
        e[axis] = _mm_loadu_ps(extents[axis]);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* box = boxes + static_cast<size_t>(i) * 6;
        // Each lane starts as all ones and stays set only while every axis overlaps.
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 distance = _mm_and_ps(_mm_sub_ps(c[axis], _mm_set1_ps(box[axis])), absMask);
            const __m128 reach = _mm_add_ps(e[axis], _mm_set1_ps(box[3 + axis]));
            // Touching counts as overlap: centres 3 apart with extents 1 and 2 give 3 <= 3.
            inside = _mm_and_ps(inside, _mm_cmple_ps(distance, reach));
        }
        if (_mm_movemask_ps(inside) != 0)
            return true;
    }
    return false;
}
