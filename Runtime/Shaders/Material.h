#pragma once
// Least stand-in of a material for immediate drawing until materials land: made from a shader
// with hide flags, it takes texture properties and applies a pass. Every operation records
// itself ("Material::CreateMaterial <shader> <hide flags>", "Material::SetTexture <property>
// <texture name or null>", "Material::SetPass <pass>"), so tests see what drawing code bound
// before each draw. Main thread only.
#include "Platform/Host/StandInCalls.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstdint>
#include <map>
#include <string>

class Material
{
public:
    // A new material for the shader (null shader: null material); the caller owns it.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags)
    {
        host::StandInAnswer("Material::CreateMaterial", true,
                            std::string(shader != nullptr ? shader->GetName() : "null") + " " +
                                std::to_string(hideFlags));
        if (shader == nullptr)
            return nullptr;
        Material* material = new Material();
        material->m_Shader = shader;
        material->m_HideFlags = hideFlags;
        return material;
    }

    void SetTexture(FastPropertyName property, Object* texture)
    {
        host::StandInAnswer("Material::SetTexture", true,
                            std::string(property.GetName()) + " " +
                                (texture != nullptr ? std::string(texture->GetName()) : std::string("null")));
        m_Textures[property.index] = GetInstanceIDSafe(texture);
    }
    InstanceID GetTexture(FastPropertyName property) const
    {
        const auto found = m_Textures.find(property.index);
        return found != m_Textures.end() ? found->second : 0;
    }

    // Applies the pass for the next immediate draw; false when the shader has no such pass.
    bool SetPass(int pass) { return host::StandInAnswer("Material::SetPass", true, std::to_string(pass)); }

    Shader* GetShader() const { return m_Shader; }
    uint32_t GetHideFlags() const { return m_HideFlags; }

private:
    Shader* m_Shader = nullptr;
    uint32_t m_HideFlags = 0;
    std::map<int32_t, InstanceID> m_Textures;
};
