#pragma once
// The built-in default material as code below the shaders and materials reaches it: the
// material code (or a test double) installs the getter; with none installed there is no default
// material. Main thread only.
class Object;

struct DefaultMaterialRuntime
{
    // The built-in default material, or null.
    Object* (*getDefaultMaterial)();
};

inline DefaultMaterialRuntime& GetDefaultMaterialRuntime()
{
    static DefaultMaterialRuntime runtime{};
    return runtime;
}

// `Material::GetDefaultMaterial`.
inline Object* GetDefaultMaterial()
{
    const DefaultMaterialRuntime& runtime = GetDefaultMaterialRuntime();
    return runtime.getDefaultMaterial ? runtime.getDefaultMaterial() : nullptr;
}
