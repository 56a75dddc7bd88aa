#pragma once
// Stand-ins for the component classes of modules above the object model or not built
// (renderers, physics, audio, effectors ...), registered in this test binary only, under their
// real names, ids and bases, so that the requirement and conflict rules meet the class tree they
// were written for.
// Concrete stubs produce real components; behaviours among them join no list. The real Mesh
// class is registered beside them for tests that hand assets around; Material, Texture and Texture2D are
// named-object stubs for the assets that unloading follows.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

// The stub record of a class id; null when the id has no stub.
// A class that is registered for real (AssetBundle) answers its own record.
const TypeRecord* GetStubComponentType(int32_t persistentTypeID);
// How often a plain stub component was reset; -1 for anything else.
int GetStubResetCount(const Component& component);

// The MeshFilter stub keeps its mesh reference ("m_Mesh"), for tests that follow references
// through copies.
class MeshFilterStub : public Component
{
public:
    MeshFilterStub(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : Component(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Object> m_Mesh;

private:
    const TypeRecord* m_Type;
};

// The MeshRenderer stub keeps its materials ("m_Materials").
class MeshRendererStub : public Component
{
public:
    MeshRendererStub(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : Component(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object>> m_Materials;

private:
    const TypeRecord* m_Type;
};

// The Material stub keeps its shader ("m_Shader") and textures ("m_Textures").
class MaterialStub : public NamedObject
{
public:
    MaterialStub(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : NamedObject(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Object> m_Shader;
    dynamic_array<PPtr<Object>> m_Textures;

private:
    const TypeRecord* m_Type;
};

