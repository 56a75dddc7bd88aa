#pragma once
// Live LOD groups over mesh renderers for the LOD tests: each group on a game object of its own
// (registered with the global manager as components are), its renderers on further game
// objects with a unit quad, and the global manager's settings restored after each test.
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

inline const bool s_LODClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

class LODGroupTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LODClassesAdded);
        InstallRendererSceneHooks();
        EnsureObjectModelInitialized();
        ASSERT_NE(GetLODGroupManager(), nullptr);
        LODGroupManager& manager = *GetLODGroupManager();
        m_Bias = manager.GetLODBias();
        m_MaximumLOD = manager.GetMaximumLOD();
        m_Duration = manager.GetCrossFadeAnimationDuration();
        manager.SetLODBias(1.0f);
        manager.SetMaximumLOD(0);
        manager.SetCrossFadeAnimationDuration(0.5f);
        // No camera state of earlier tests: the tests drive their own real times.
        manager.RemoveStaleCameraData(0, 1e12);
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        if (m_Mesh != nullptr)
            DestroyObjectChecked(m_Mesh, false);
        ProcessPendingRenderers(true);
        LODGroupManager& manager = *GetLODGroupManager();
        for (InstanceID camera : m_Cameras)
            manager.RemoveCameraData(camera);
        manager.SetLODBias(m_Bias);
        manager.SetMaximumLOD(int(m_MaximumLOD));
        manager.SetCrossFadeAnimationDuration(m_Duration);
    }

    GameObject& MakeObject(const char* first, const char* second = nullptr, const char* third = nullptr)
    {
        GameObject* go = CreateGameObject("LODTest", true, 0, "Transform", first, second, third, nullptr);
        m_GameObjects.push_back(go);
        return *go;
    }
    static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.FindTransform()); }

    LODGroup& MakeGroup(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = MakeObject("LODGroup");
        TransformOf(go).SetPosition(position);
        return *static_cast<LODGroup*>(go.QueryComponentByType(LODGroup::s_TypeRecord));
    }
    // A unit quad's renderer (bounds 1 x 1 x 0 around its position).
    MeshRenderer& MakeRenderer(const Vector3f& position = Vector3f(0, 0, 0))
    {
        if (m_Mesh == nullptr)
        {
            m_Mesh = static_cast<Mesh*>(
                Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
            FillTestMesh(*m_Mesh, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
            m_Mesh->SetVertices(positions, 4);
            m_Mesh->RecalculateBounds();
        }
        GameObject& go = MakeObject("MeshFilter", "MeshRenderer");
        TransformOf(go).SetPosition(position);
        static_cast<MeshFilter*>(go.QueryComponentByType(MeshFilter::s_TypeRecord))
            ->SetSharedMesh(m_Mesh->GetInstanceID());
        return *static_cast<MeshRenderer*>(go.QueryComponentByType(MeshRenderer::s_TypeRecord));
    }

    // Levels of the given heights; level i lists the renderers of lists[i] when given.
    static std::vector<LOD> Levels(std::initializer_list<float> heights,
                                   const std::vector<std::vector<Renderer*>>& lists = {})
    {
        std::vector<LOD> levels;
        for (float height : heights)
        {
            LOD level;
            level.screenRelativeHeight = height;
            if (levels.size() < lists.size())
                for (Renderer* renderer : lists[levels.size()])
                    level.renderers.push_back({PPtr<Renderer>(renderer)});
            levels.push_back(level);
        }
        return levels;
    }

    // A perspective camera of 60 degrees on the axis, at distance from the origin.
    static LODParameters Perspective(float distance, float fieldOfView = 60.0f)
    {
        LODParameters parameters;
        parameters.cameraPosition = Vector3f(0, 0, -distance);
        parameters.fieldOfView = fieldOfView;
        return parameters;
    }
    // An orthographic camera whose relative distance (at bias 1) is r.
    static LODParameters Orthographic(float r)
    {
        LODParameters parameters;
        parameters.isOrthographic = 1;
        parameters.orthoSize = r * 0.5f;
        return parameters;
    }

    // One culling pass's mask and fade of the group; camera 0 takes a camera of its own.
    std::pair<uint8_t, float> Select(const LODGroup& group, const LODParameters& parameters, float deltaTime = 0.0f,
                                     double now = 1.0, InstanceID camera = 0)
    {
        if (camera == 0)
            camera = m_NextCamera++;
        if (std::find(m_Cameras.begin(), m_Cameras.end(), camera) == m_Cameras.end())
            m_Cameras.push_back(camera);
        const LODDataArray data = GetLODGroupManager()->GetLODDataForCamera(parameters, camera, deltaTime, now);
        const int index = group.GetLODGroupIndex();
        EXPECT_GT(index, 0);
        EXPECT_LT(index, data.count);
        if (index <= 0 || index >= data.count)
            return {0xFF, -1.0f};
        return {data.masks[index], data.fades[index]};
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<InstanceID> m_Cameras;
    InstanceID m_NextCamera = 900001;
    Mesh* m_Mesh = nullptr;
    float m_Bias = 1.0f;
    uint32_t m_MaximumLOD = 0;
    float m_Duration = 0.5f;
};
