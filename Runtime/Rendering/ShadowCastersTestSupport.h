#pragma once
// A scene of shadow casters for tests and benchmarks of shadow-map drawing on the recording
// device: quads drawn by mesh renderers whose material's shader has a "SHADOWCASTER" pass, listed
// as one light's casters of a hand-made shadow-map job. The caller owns the graphics device and
// the global shader state; the scene owns its objects and destroys them.
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/ShadowMapSetup.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <vector>

inline bool AddShadowCasterSceneClasses()
{
    static const bool added =
        (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
         AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
         AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);
    return added;
}

class ShadowCasterScene
{
public:
    // The shader state and the shaders' globals; call before any device work.
    ShadowCasterScene()
    {
        AddShadowCasterSceneClasses();
        InitShaderTestGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {{"Error", nullptr}});
        SetPlayerSettingsForTests(&m_Settings);
        m_Shader = MakeShader("Test/Caster", {{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}});
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        FillTestMesh(*m_Mesh, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
        m_Mesh->SetVertices(positions, 4);
        m_Mesh->RecalculateBounds();
        m_Mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~ShadowCasterScene()
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        ProcessPendingRenderers(true);
        DestroyObjectChecked(m_Mesh, true);
        DestroyObjectChecked(m_Material, true);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetPlayerSettingsForTests(nullptr);
        SetBuiltinResourceManager(m_Previous);
        DestroyGlobalShaderState();
    }
    ShadowCasterScene(const ShadowCasterScene&) = delete;
    ShadowCasterScene& operator=(const ShadowCasterScene&) = delete;

    // A caster quad centred at the position, facing -z; its renderer comes back for tests that
    // change its material or shadow-casting mode.
    MeshRenderer* AddCaster(const Vector3f& position)
    {
        GameObject* object = CreateGameObject("Caster", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->FindTransform())->SetPosition(position);
        static_cast<MeshFilter*>(object->QueryComponentByType(MeshFilter::s_TypeRecord))
            ->SetSharedMesh(m_Mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(MeshRenderer::s_TypeRecord));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(m_Material), 0);
        renderer->SetShadowCastingMode(1);
        SceneNode node;
        node.renderer = renderer;
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(position, Vector3f(0.5f, 0.5f, 0.0f)));
        m_Visible.push_back(int(m_Visible.size()));
        return renderer;
    }
    int GetCasterCount() const { return int(m_Nodes.size()); }
    // The casters as render nodes of the queue, as a camera's visible renderers.
    void PrepareNodes(RenderNodeQueue& queue)
    {
        PrepareNodesOfList(queue, m_Nodes.data(), m_Visible.data(), int(m_Nodes.size()), 0, 0);
    }

    // A job listing every caster of the scene, for a light of the type; point lights get their
    // faces from the setup job, other lights identity matrices over a 256-texel map.
    void FillJob(ShadowMapJob& job, int lightType, const Vector3f& lightPosition, float range)
    {
        job.lightType = lightType;
        job.lightPosition = lightPosition;
        job.range = range;
        job.format = lightType == kLightPoint ? 14 : 1; // a float colour cube, else Depth
        job.layout.width = job.layout.height = 256;
        job.layout.cascadeWidth = job.layout.cascadeHeight = 256;
        job.cullData.cullingWorldToClip.SetIdentity();
        job.spotProjection.SetIdentity();
        job.spotView.SetIdentity();
        for (ShadowCascade& cascade : job.cascades)
        {
            cascade.valid = true;
            cascade.projection.SetIdentity();
            cascade.worldToView.SetIdentity();
        }
        job.rendererLists[kDynamicRenderers].nodes = m_Nodes.data();
        job.rendererLists[kDynamicRenderers].bounds = m_Bounds.data();
        job.rendererLists[kDynamicRenderers].count = int(m_Nodes.size());
        m_Record.lists[kDynamicRenderers].indices = m_Visible.data();
        m_Record.lists[kDynamicRenderers].count = int(m_Visible.size());
        job.casterRecord = &m_Record;
        // As the light's shadow-map preparation does: the casters become the job's own nodes, which
        // the setup job turns into caster parts (other lights keep the hand-made matrices above).
        EndPrepareRenderNodeQueue(BeginPrepareRenderNodeQueue(job.nodes, job.rendererLists, m_Record.lists, nullptr,
                                                              0, kRenderNodePrepareShadowCastersOnly, -1));
        if (lightType == kLightPoint)
            ShadowMapSetupJob(&job);
        else
            CollectShadowCasters(job);
    }

    Material* GetMaterial() { return m_Material; }
    Shader* GetShader() { return m_Shader; }

private:
    Shader* MakeShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
    {
        Shader* shader = MakeAwokenTestPassShader(name, passes);
        m_Shaders.push_back(shader);
        return shader;
    }

    CorePlayerSettings m_Settings;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<int> m_Visible;
    LightShadowCullRecord m_Record;
};
