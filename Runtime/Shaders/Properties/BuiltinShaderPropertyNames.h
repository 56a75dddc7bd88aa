#pragma once
// The engine's built-in shader property handles: one table of 166 `FastPropertyName`s that the
// render modules read by enumerator (groups of four are consecutive: `kShaderPropTerrainSplat_Splat
// + n`). A static initializer queues every handle for binding in table order, so until the
// property-name registry's runtime static runs every handle holds -1; afterwards each holds the
// id of its name, equal for equal names. Read from any thread once bound; never rebound.
#include "Runtime/Shaders/Properties/FastPropertyName.h"

enum BuiltinShaderProperty
{
#define SHADER_PROPERTY(module, identifier, name) kShaderProp##module##_##identifier,
#define SHADER_PROPERTY_GROUP4(module, identifier, n0, n1, n2, n3)                                           \
    kShaderProp##module##_##identifier,                                                                      \
        kShaderProp##module##_##identifier##_Last = kShaderProp##module##_##identifier + 3,
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.inc"
#undef SHADER_PROPERTY
#undef SHADER_PROPERTY_GROUP4
    kBuiltinShaderPropertyCount
};

// One binding step of the start-up: a single handle, or a group bound together.
struct BuiltinShaderPropertyInitializer
{
    int first;
    int count;
};

inline constexpr int kBuiltinShaderPropertyInitializerCount = 0
#define SHADER_PROPERTY(module, identifier, name) +1
#define SHADER_PROPERTY_GROUP4(module, identifier, n0, n1, n2, n3) +1
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.inc"
#undef SHADER_PROPERTY
#undef SHADER_PROPERTY_GROUP4
    ;

extern FastPropertyName g_BuiltinShaderProperties[kBuiltinShaderPropertyCount];
extern const char* const kBuiltinShaderPropertyNames[kBuiltinShaderPropertyCount];
extern const BuiltinShaderPropertyInitializer
    kBuiltinShaderPropertyInitializers[kBuiltinShaderPropertyInitializerCount];

inline const FastPropertyName& GetBuiltinShaderProperty(BuiltinShaderProperty property)
{
    return g_BuiltinShaderProperties[property];
}

// Binds the handles of one initializer: a group's later handles are set to -1 first, then all
// are bound in ascending order. Start-up runs every initializer once, in table order.
void InitBuiltinShaderProperties(FastPropertyNameRegistry& registry, FastPropertyName* handles,
                                 const char* const* names,
                                 const BuiltinShaderPropertyInitializer& initializer);
