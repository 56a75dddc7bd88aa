/*
 * Gives each test its own registered mesh and deletes it afterwards. Derived fixtures pass the
 * positions to the constructor, and SetUp hands them to the mesh before the test body calls Add.
 */
#pragma once
// A mesh of a few vertices on the recording device, to which tests add blend-shape frames.
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

class BlendShapeMeshTest : public ::testing::Test
{
protected:
    using Vectors = std::vector<Vector3f>;

    explicit BlendShapeMeshTest(Vectors positions) : m_Positions(std::move(positions)) {}
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        m_Mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Mesh->SetVertices(m_Positions.data(), uint32_t(m_Positions.size()));
    }
    // Runs before the members are destroyed, so the mesh goes while the device is still current.
    void TearDown() override { DeleteObjectImmediate(m_Mesh); }

    // Normals and tangents are left out when null.
    void Add(const char* name, float weight, const Vectors& dv, const Vectors* dn = nullptr,
             const Vectors* dt = nullptr)
    {
        m_Mesh->AddBlendShapeFrame(name, weight, dv.data(), dv.size(), dn ? dn->data() : nullptr, dn ? dn->size() : 0,
                                   dt ? dt->data() : nullptr, dt ? dt->size() : 0);
    }

    MeshRecordingDevice device{kGfxRendererNull, GraphicsCaps()};
    // Declared after device, so it is destroyed first and never outlives it.
    ScopedCurrentGfxDevice current{device};
    Vectors m_Positions;
    Mesh* m_Mesh = nullptr;
};
