#pragma once
// One global pointer per optional module interface. A module stores its interface object at
// initialization and stores null before freeing it at clean-up, so a null getter means the
// module is absent or not running. Slots are written on the main thread at module start-up and
// clean-up and may be read from any thread in between; the slots never own what they hold.
#include <cstdint>

#define MODULE_SLOT(Type, Getter, Setter)                                                                    \
    class Type;                                                                                              \
    Type* Getter();                                                                                          \
    void Setter(Type* value);
#define MODULE_GETTER_ONLY(Type, Getter)                                                                     \
    class Type;                                                                                              \
    Type* Getter();
#define MODULE_SETTER_ONLY(Type, Setter)                                                                     \
    class Type;                                                                                              \
    void Setter(Type* value);
#include "Runtime/Objects/ModuleInterfaceSlots.inc"
#undef MODULE_SLOT
#undef MODULE_GETTER_ONLY
#undef MODULE_SETTER_ONLY

// The render buffer manager has no setter: engine initialization without graphics stores the
// manager it creates here, and the engine clean-up stores null after freeing it.
extern RenderBufferManager* g_RenderBufferManager;

// Whether any of count boxes (six floats each: centre x, y, z, half-extent x, y, z) overlaps at
// least one of four boxes given as structure of arrays: centres[0..2] hold the x, y and z of the
// four centres, extents[0..2] their half-extents (16-byte aligned). Touching counts as
// overlapping; false for count 0. Any thread.
bool BoxesOverlapAnyOf4(const float centres[3][4], const float extents[3][4], const float* boxes,
                        uint32_t count);
