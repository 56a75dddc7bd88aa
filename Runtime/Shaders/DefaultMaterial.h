#pragma once
// The built-in default material, until the shaders and materials subsystem exists. The
// subsystem (or a test double) installs the getter; with none installed there is no default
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
