#pragma once
// The project-wide record of the shaders a build can find by name, read from
// "globalgamemanagers" into its manager slot. Lookups walk the name index and resolve the
// pointers every time (loading a shader on demand), so an unloaded shader is found no more.
// Main thread only; the index must not be read while the manager is being read.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Shader.h"

#include <map>
#include <vector>

struct PPtrInstanceIDLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

struct NameToObjectMap
{
    std::map<PPtr<Shader>, core::string, PPtrInstanceIDLess> m_ObjectToName;
    // Never stored; rebuilt from m_ObjectToName after every read.
    std::multimap<core::string, PPtr<Shader>> m_NameToObject;

    void RebuildNameIndex();
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
public:
    ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    Shader* FindShader(const char* name);
    // Records a shader under its name (the build's writer and tests).
    void AddShader(Shader* shader, const char* name);
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

    static TypeRecord s_TypeRecord;

private:
    Shader* FindShaderExact(const char* name);

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// Null when no ScriptMapper is loaded.
ScriptMapper* GetScriptMapperPtr();
// The manager's lookup; null when there is no manager.
Shader* FindShaderByName(const char* name);

// The current name of a legacy built-in shader, or null.
const char* GetRenamedBuiltinShaderName(const char* name);

// Lookups of fallbacks, dependencies and used passes. listOnly searches only the list; otherwise
// the manager answers and a found shader is appended to the list once.
Shader* FindShaderForDependency(const char* name, dynamic_array<PPtr<Shader>>& list, bool listOnly);
