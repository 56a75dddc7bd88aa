/*
 * Expands one list of names three ways, into handle storage, a parallel name table and a list of
 * binding steps, so one enumerator indexes both handles and names. A static constructor then walks
 * the steps and passes each handle with its name to the process-wide registry, which keeps them
 * until it is created.
 */
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"

constinit FastPropertyName g_BuiltinShaderProperties[kBuiltinShaderPropertyCount];

const char* const kBuiltinShaderPropertyNames[kBuiltinShaderPropertyCount] = {
#define SHADER_PROPERTY(module, identifier, name) name,
#define SHADER_PROPERTY_GROUP4(module, identifier, n0, n1, n2, n3) n0, n1, n2, n3,
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.inc"
#undef SHADER_PROPERTY
#undef SHADER_PROPERTY_GROUP4
};

// A group is one step but four handles: 142 singles and 6 groups make 148 steps and 142 + 6 * 4 =
// 166 handles.
const BuiltinShaderPropertyInitializer
    kBuiltinShaderPropertyInitializers[kBuiltinShaderPropertyInitializerCount] = {
#define SHADER_PROPERTY(module, identifier, name) {kShaderProp##module##_##identifier, 1},
#define SHADER_PROPERTY_GROUP4(module, identifier, n0, n1, n2, n3) {kShaderProp##module##_##identifier, 4},
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.inc"
#undef SHADER_PROPERTY
#undef SHADER_PROPERTY_GROUP4
};

static_assert(kBuiltinShaderPropertyCount == 166, "the engine binds 166 built-in property handles");
static_assert(kBuiltinShaderPropertyInitializerCount == 148);

void InitBuiltinShaderProperties(FastPropertyNameRegistry& registry, FastPropertyName* handles,
                                 const char* const* names,
                                 const BuiltinShaderPropertyInitializer& initializer)
{
    // Starts at 1, so the group's first handle keeps whatever it held until it is bound; a single
    // handle skips this loop.
    for (int i = 1; i < initializer.count; ++i)
        handles[initializer.first + i].index = -1;
    for (int i = 0; i < initializer.count; ++i)
        registry.Bind(handles[initializer.first + i], names[initializer.first + i]);
}

namespace
{
// Runs before main: only queues the handles, the registry binds them later.
struct QueueBuiltinShaderProperties
{
    QueueBuiltinShaderProperties()
    {
        for (const BuiltinShaderPropertyInitializer& initializer : kBuiltinShaderPropertyInitializers)
            InitBuiltinShaderProperties(g_FastPropertyNameRegistry, g_BuiltinShaderProperties,
                                        kBuiltinShaderPropertyNames, initializer);
    }
} s_QueueBuiltinShaderProperties;
} // namespace
