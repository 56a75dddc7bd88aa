// The forward loop and the draw orders on the recording device: the two forward orders and the
// depth-list rules, how lists split into render jobs (with an injected worker count), the passes
// each object gets on forward and vertex-lit cameras, and callback nodes drawn between passes at
// their queue positions; and the loop joined with the batch renderer and the per-node setters
// (batched runs, LOD fade, lightmap scale and offset per job), with the nodes the mesh renderers
// prepare among them.
#include "Runtime/Rendering/ForwardRenderLoop.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace
{
const bool s_ForwardLoopClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                                        AddClassListRegistrar(&RegisterShaderClasses),
                                        AddClassListRegistrar(&RegisterMeshClasses),
                                        AddClassListRegistrar(&RegisterRendererClasses),
                                        AddClassListRegistrar(&RegisterMeshRendererClasses),
                                        AddClassListRegistrar(&RegisterRenderingClasses), true);

// ---- The orders, on hand-made records

struct OrderFixture
{
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;

    // One object on a node of its own.
    uint32_t Add(int queue, float distance, uint32_t meshWord, int32_t material = 10, uint16_t slot = 0)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof node);
        node.rendererData.sortingKey = kDefaultSortingKey;
        nodes.push_back(node);
        RenderObjectData object{};
        object.materialInstanceID = material;
        object.nodeIndex = int32_t(nodes.size() - 1);
        object.renderQueue = int16_t(queue);
        object.distance = distance;
        object.meshWord = meshWord;
        object.materialSlot = slot;
        objects.push_back(object);
        return uint32_t(objects.size() - 1);
    }
    static ForwardPassEntry Entry(uint32_t object, int pass, bool first)
    {
        return {nullptr, object, uint32_t(pass) | (first ? kForwardFirstPass : 0u)};
    }
    // Object indices and passes in drawing order.
    std::vector<std::pair<uint32_t, int>> Sorted(std::vector<ForwardPassEntry> entries, bool opaque, bool coarse)
    {
        ForwardSortData data{objects.data(), nodes.data(), coarse};
        if (opaque)
            IntroSort(entries.data(), entries.data() + entries.size(), ForwardOpaqueLess{&data});
        else
            IntroSort(entries.data(), entries.data() + entries.size(), ForwardTransparentLess{&data});
        std::vector<std::pair<uint32_t, int>> order;
        for (const ForwardPassEntry& e : entries)
            order.push_back({e.objectIndex, GetForwardPassIndex(e.flags)});
        return order;
    }
};
using Order = std::vector<std::pair<uint32_t, int>>;

TEST(ForwardPassOrder, OpaqueAndTransparentOrdersOfTheLoop)
{
    {
        // Opaque entries differing only in the mesh word: the larger first.
        OrderFixture f;
        const uint32_t small = f.Add(2000, -4.0f, 0x00010000), large = f.Add(2000, -4.0f, 0x00020000);
        EXPECT_EQ(f.Sorted({f.Entry(small, 0, true), f.Entry(large, 0, true)}, true, true),
                  (Order{{large, 0}, {small, 0}}));
    }
    {
        // Transparent: the farther object's passes first, each object's passes in pass order.
        OrderFixture f;
        const uint32_t near = f.Add(3000, -4.0f, 1), far = f.Add(3000, -100.0f, 1);
        EXPECT_EQ(f.Sorted({f.Entry(near, 0, true), f.Entry(near, 1, false), f.Entry(far, 1, false),
                            f.Entry(far, 0, true)},
                           false, true),
                  (Order{{far, 0}, {far, 1}, {near, 0}, {near, 1}}));
    }
    {
        // Same material and lightmaps, one near with a small mesh word and one far with a large
        // one: sort mode 2 orders by the mesh word; mode 0 on a GPU without hidden-surface
        // removal puts the near one's coarse bucket first.
        OrderFixture f;
        const uint32_t near = f.Add(2000, -1.0f, 0x00010000), far = f.Add(2000, -10000.0f, 0x00090000);
        const std::vector<ForwardPassEntry> entries = {f.Entry(near, 0, true), f.Entry(far, 0, true)};
        EXPECT_FALSE(UseCoarseDistanceSort(2, false));
        EXPECT_EQ(f.Sorted(entries, true, UseCoarseDistanceSort(2, false)), (Order{{far, 0}, {near, 0}}));
        EXPECT_TRUE(UseCoarseDistanceSort(0, false));
        EXPECT_FALSE(UseCoarseDistanceSort(0, true));
        EXPECT_TRUE(UseCoarseDistanceSort(1, true));
        EXPECT_EQ(f.Sorted(entries, true, UseCoarseDistanceSort(0, false)), (Order{{near, 0}, {far, 0}}));
    }
    {
        // Queue before everything below the sorting key; first passes before later ones.
        OrderFixture f;
        const uint32_t late = f.Add(2450, -1.0f, 5), early = f.Add(1000, -9.0f, 1);
        EXPECT_EQ(f.Sorted({f.Entry(late, 0, true), f.Entry(early, 1, false), f.Entry(early, 0, true)}, true, false),
                  (Order{{early, 0}, {early, 1}, {late, 0}}));
    }
}

// Entries tied on everything before the slot: with the slot compared only between different
// materials, P(material 1, slot 0) < Q(material 2, slot 1) < R(material 1, slot 2) < P (by object
// index) was a ring. The order is now strict and weak over every triple, and the sorted order of
// a shuffled list does not depend on the shuffle.
TEST(ForwardPassOrder, TheTransparentOrderIsAStrictWeakOrderWhateverTheMaterials)
{
    OrderFixture f;
    std::vector<ForwardPassEntry> entries;
    const struct
    {
        int32_t material;
        uint16_t slot;
    } objects[] = {{1, 2}, {2, 1}, {1, 0}, {3, 0}, {2, 2}, {1, 1}, {3, 1}, {2, 0}};
    for (const auto& o : objects)
    {
        const uint32_t index = f.Add(3000, -5.0f, 1, o.material, o.slot);
        entries.push_back(f.Entry(index, 0, true));
        entries.push_back(f.Entry(index, 1, false));
    }
    ForwardSortData data{f.objects.data(), f.nodes.data(), false};
    const ForwardTransparentLess less{&data};
    for (const ForwardPassEntry& a : entries)
    {
        EXPECT_FALSE(less(a, a));
        for (const ForwardPassEntry& b : entries)
        {
            if (less(a, b))
            {
                EXPECT_FALSE(less(b, a));
            }
            for (const ForwardPassEntry& c : entries)
                if (less(a, b) && less(b, c))
                {
                    EXPECT_TRUE(less(a, c)) << a.objectIndex << " " << b.objectIndex << " " << c.objectIndex;
                }
        }
    }
    const Order first = f.Sorted(entries, false, false);
    std::vector<ForwardPassEntry> shuffled = entries;
    for (int round = 0; round < 8; ++round)
    {
        std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
        std::reverse(shuffled.begin() + round % 4, shuffled.end());
        EXPECT_EQ(f.Sorted(shuffled, false, false), first) << round;
    }
    // Slot 0 of every object before slot 1, and so on.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_LE(f.objects[first[i - 1].first].materialSlot, f.objects[first[i].first].materialSlot) << i;
}

// ---- Job splitting

TEST(RenderJobSplit, PassBatchAndForwardJobCounts)
{
    struct Case
    {
        int entries, workers;
        bool graphicsJobs;
        int batchJobs, forwardJobs;
    };
    for (const Case& c : {Case{300, 8, false, 1, 1}, Case{300, 8, true, 2, 3}, Case{100, 8, true, 1, 1},
                          Case{255, 8, true, 1, 2}, Case{256, 8, true, 2, 2}, Case{2000, 4, true, 4, 4},
                          Case{0, 8, true, 1, 0}})
    {
        EXPECT_EQ(GetPassBatchJobCount(c.entries, c.workers, c.graphicsJobs), c.batchJobs) << c.entries;
        EXPECT_EQ(GetForwardRenderJobCount(c.entries, c.workers, c.graphicsJobs), c.forwardJobs) << c.entries;
    }
    EXPECT_EQ(GetForwardRenderChunkSize(100, 8, true), 128);
    EXPECT_EQ(GetForwardRenderChunkSize(2000, 4, true), 501);
}

TEST(PassBatchKey, PacksSubShaderMeshDepthAndMaterial)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.meshKey = 0x1234;
    const float depth = -3.0f;
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, 4);
    uint64_t key = MakePassBatchKey(2, node, depth, 0x2A6);
    EXPECT_EQ(uint32_t(key >> 32), (2u << 24) | (0x3FFFu << 10) | (depthBits >> 22));
    EXPECT_EQ(uint32_t(key), (0x53u << 24) | 0x1234u);
    node.rendererData.staticBatchInfo.subMeshCount = 2;
    node.rendererData.staticBatchInfo.firstSubMesh = 0x107;
    key = MakePassBatchKey(2, node, depth, 0x2A6);
    EXPECT_EQ((uint32_t(key >> 32) >> 10) & 0x3FFFu, 0x1234u);
    EXPECT_EQ((uint32_t(key) >> 16) & 0xFFu, 0x07u);
    // In front of the camera, nearer geometry has the smaller key.
    EXPECT_LT(MakePassBatchKey(0, node, -1.0f, 0), MakePassBatchKey(0, node, -50.0f, 0));
}

// ---- The loop on the recording device

std::vector<int> s_Drawn;

void RecordDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    s_Drawn.push_back(nodeIndex);
}

class JobCountingDevice : public MatrixRecordingDevice
{
public:
    bool IsValidState() override { return true; }
    void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData** jobs, void* userData,
                           const JobGroupFence& dependency) override
    {
        jobCounts.push_back(count);
        GfxDevice::ExecuteRenderJobs(count, function, jobs, userData, dependency);
    }
    std::vector<int> jobCounts;
};

class ForwardLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ForwardLoopClassesAdded);
        InitShaderTestGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {{"Error", nullptr}});
        SetPlayerSettingsForTests(&m_Settings);
        SetCurrentGfxDeviceForThread(&m_Device);
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        m_Camera = FindCameraOfGameObject(object);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        s_Drawn.clear();
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        SetRenderJobWorkerCountForTests(-1);
        if (m_Loop != nullptr)
            m_Loop->ReleaseRenderTextures();
        m_Shared->Release(kMemTempJobAlloc);
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        // Shadow maps and collections go back to the pool, made on this test's device: they must
        // not outlive it, or a later test's release frees them on another device.
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseAll();
        SetCurrentGfxDeviceForThread(nullptr);
        SetPlayerSettingsForTests(nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        DestroyGlobalShaderState();
    }

    // One sub-shader of passes (name, light mode or null for none).
    Shader* MakeShader(const char* name, std::vector<std::pair<const char*, const char*>> passes,
                       const char* renderType = nullptr)
    {
        std::vector<SerializedPass> serialized;
        for (const auto& [passName, lightMode] : passes)
            serialized.push_back(ShaderBuilder::MakeTestPass(passName, lightMode));
        Shader* shader = MakeParsedShader(name, std::move(serialized));
        if (renderType != nullptr)
            ShaderBuilder::AddTag(shader->GetParsedForm()->m_SubShaders[0].m_Tags, "RenderType", renderType);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    // A node in front of the camera with one material slot of the shader at the queue.
    // With sameMaterialAs (the first material of a node added before), the node shares that
    // material. A node is named by its material, not by reference: adding a node may move the queue.
    RenderNode& AddNode(Shader* shader, int queue, float z = 5.0f, SharedObject* sameMaterialAs = nullptr)
    {
        RenderNodeQueue& nodes = m_Shared->nodeQueue;
        const int index = nodes.Add();
        RenderNode& node = nodes.GetNode(index);
        node.rendererData.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.rendererFlags = 1u << kRendererShadowCastingShift;
        node.rendererData.sortingKey = kDefaultSortingKey;
        node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
        node.drawCallback = &RecordDraw;
        SharedObject* data = nullptr;
        if (sameMaterialAs != nullptr)
        {
            data = sameMaterialAs;
            data->AddRef();
        }
        else
        {
            auto* own = NIMBO_NEW(SharedMaterialData, kMemMaterial);
            own->shader = shader;
            data = own;
        }
        m_Materials.push_back({{data, queue}});
        node.materials = m_Materials.back().data();
        node.materialCount = 1;
        return node;
    }
    RenderLoopContext& Prepare()
    {
        m_Loop = &m_Camera->GetRenderLoop();
        RenderLoopContext& context = *RenderLoopContext::Create(*m_Camera, *m_Shared, *m_Loop);
        context.PrepareForRender(false, false);
        return context;
    }
    // The light modes of each object's accepted passes, in list order.
    std::vector<std::vector<int>> LightModes(int renderingPath)
    {
        RenderLoopContext& context = Prepare();
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc), transparent(kMemTempAlloc);
        BuildRenderObjectLists(opaque, transparent, context, nullptr, -1);
        auto* loop = NIMBO_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, context, opaque);
        loop->PrepareObjects(renderingPath, opaque);
        std::vector<std::vector<int>> modes(opaque.size());
        for (const ForwardPassEntry& entry : loop->entries)
            modes[entry.objectIndex].push_back(GetForwardLightMode(entry.flags));
        loop->Release();
        return modes;
    }
    // Renders the context's lists as the render-loop entry does on the given path.
    void RenderOpaque(int renderingPath)
    {
        RenderLoopContext& context = Prepare();
        BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, nullptr, -1);
        CullingResults results;
        results.parameters.renderPath = renderingPath;
        DoForwardRenderLoop(context, context.opaqueObjects, results, true, false, true, 0);
    }

    ScopedCameraTestScreen m_Screen{64, 64};
    JobCountingDevice m_Device;
    CorePlayerSettings m_Settings;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    Camera* m_Camera = nullptr;
    SharedSceneRenderData* m_Shared = nullptr;
    RenderLoop* m_Loop = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Shader*> m_Shaders;
    std::list<std::vector<RenderNodeMaterial>> m_Materials;
};

constexpr int kAlways = kPassAlways, kVertex = kPassVertex, kVertexLM = kPassVertexLM,
              kVertexLMRGBM = kPassVertexLMRGBM, kForwardBase = kPassForwardBase;

TEST_F(ForwardLoopTest, PassesByCameraPathLightmapsAndPixelLights)
{
    Shader* lit = MakeShader("Test/Lit", {{"Base", "ForwardBase"}, {"Add", "ForwardAdd"}, {"Vertex", "Vertex"},
                                          {"Always", "Always"}});
    Shader* vertexOnly = MakeShader("Test/VertexOnly", {{"Vertex", "Vertex"}});
    Shader* lightmapped = MakeShader("Test/Lightmapped", {{"LM", "VertexLM"}, {"RGBM", "VertexLMRGBM"}});
    AddNode(lit, 2000);
    AddNode(vertexOnly, 2000);
    AddNode(lightmapped, 2000).rendererData.lightmapIndex[0] = 0;

    // Forward: the lit shader's base and always passes (no additional pixel lights, so no
    // additive pass), the vertex-only shader falls back to its vertex-lit sub-shader.
    GetGraphicsCaps().shaderCaps = 30;
    GetGraphicsCaps().usesRGBMLightmaps = false;
    EXPECT_EQ(LightModes(1), (std::vector<std::vector<int>>{{kForwardBase, kAlways}, {kVertex}, {kVertexLM}}));
    // A vertex-lit camera never takes the forward passes.
    EXPECT_EQ(LightModes(0), (std::vector<std::vector<int>>{{kVertex, kAlways}, {kVertex}, {kVertexLM}}));
    // RGBM lightmaps pick the other lightmap pass, and only above shader level 2.
    GetGraphicsCaps().usesRGBMLightmaps = true;
    EXPECT_EQ(LightModes(0)[2], (std::vector<int>{kVertexLMRGBM}));
    GetGraphicsCaps().shaderCaps = 20;
    EXPECT_EQ(LightModes(0)[2], (std::vector<int>{kVertexLM}));
}

TEST_F(ForwardLoopTest, OnlyTheOpaquePassOfANonVertexLitCameraUsesShadows)
{
    const CameraRenderHooks saved = GetCameraRenderHooks();
    GetCameraRenderHooks().areShadowsEnabled = [](const Camera&) { return true; };
    EXPECT_TRUE(ForwardPassUsesShadows(true, *m_Camera, 1));
    EXPECT_FALSE(ForwardPassUsesShadows(true, *m_Camera, 0));
    EXPECT_FALSE(ForwardPassUsesShadows(false, *m_Camera, 1));
    GetCameraRenderHooks().areShadowsEnabled = nullptr;
    EXPECT_FALSE(ForwardPassUsesShadows(true, *m_Camera, 1));
    GetCameraRenderHooks() = saved;
}

TEST_F(ForwardLoopTest, TheChosenSubShaderIsWrittenBackAndAShaderWithNoUsableSubShaderDrawsNothing)
{
    Shader* lit = MakeShader("Test/Lit", {{"Base", "ForwardBase"}});
    Shader* deferredOnly = MakeShader("Test/Meta", {{"Meta", "Meta"}});
    AddNode(lit, 2000);
    AddNode(deferredOnly, 2000);
    RenderOpaque(1);
    RenderLoopContext& context = *m_Loop->context;
    ASSERT_EQ(context.opaqueObjects.size(), 2u);
    EXPECT_EQ(context.opaqueObjects[0].subShaderIndex, 0);
    EXPECT_EQ(context.opaqueObjects[1].subShaderIndex, -1);
    EXPECT_EQ(s_Drawn, (std::vector<int>{0}));
}

TEST_F(ForwardLoopTest, ACallbackNodeIsDrawnBetweenTheObjectsAroundItsQueue)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    AddNode(shader, 2450);
    AddNode(shader, 1000);
    RenderNodeQueue& nodes = m_Shared->nodeQueue;
    const int callback = nodes.Add();
    nodes.GetNode(callback).callbackNode = 1;
    nodes.GetNode(callback).layer = 2000;
    nodes.GetNode(callback).drawCallback = &RecordDraw;
    nodes.GetNode(callback).rendererData.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    for (bool graphicsJobs : {false, true})
    {
        SetRenderJobWorkerCountForTests(8);
        GetGlobalShaderState()->graphicsJobs = graphicsJobs;
        s_Drawn.clear();
        RenderOpaque(1);
        EXPECT_EQ(s_Drawn, (std::vector<int>{1, callback, 0})) << graphicsJobs;
    }
    // Suppressed callback nodes are not drawn.
    s_Drawn.clear();
    RenderLoopContext& context = Prepare();
    context.PrepareForRender(true, false);
    BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, nullptr, -1);
    CullingResults results;
    DoForwardRenderLoop(context, context.opaqueObjects, results, true, false, true, 0);
    EXPECT_EQ(s_Drawn, (std::vector<int>{1, 0}));
}

TEST_F(ForwardLoopTest, ListsSplitIntoRenderJobsByWorkersAndGraphicsJobs)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    for (int i = 0; i < 300; ++i)
        AddNode(shader, 2000, 2.0f + float(i));
    struct Case
    {
        bool graphicsJobs;
        int workers;
        int jobs;
    };
    for (const Case& c : {Case{false, 8, 1}, Case{true, 8, 3}, Case{true, 1, 1}})
    {
        SetRenderJobWorkerCountForTests(c.workers);
        GetGlobalShaderState()->graphicsJobs = c.graphicsJobs;
        m_Device.jobCounts.clear();
        s_Drawn.clear();
        RenderOpaque(1);
        ASSERT_EQ(m_Device.jobCounts.size(), 1u);
        EXPECT_EQ(m_Device.jobCounts[0], c.jobs) << c.graphicsJobs << " " << c.workers;
        ASSERT_EQ(s_Drawn.size(), 300u);
        // Same material and queue: near to far.
        EXPECT_EQ(s_Drawn.front(), 0);
        EXPECT_EQ(s_Drawn.back(), 299);
    }
}

TEST_F(ForwardLoopTest, DepthListsTakeOpaqueSlotsWithAShadowCasterPassAndSplitIntoJobs)
{
    Shader* caster = MakeShader("Test/Caster", {{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}});
    Shader* noCaster = MakeShader("Test/NoCaster", {{"Base", "ForwardBase"}});
    AddNode(caster, 2000);
    AddNode(caster, 2501);
    AddNode(noCaster, 2000);
    for (int i = 0; i < 299; ++i)
        AddNode(caster, 2000, 3.0f + float(i));
    RenderLoopContext& context = Prepare();
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (int n = 0; n < m_Shared->nodeQueue.GetNodeCount(); ++n)
    {
        RenderObjectData object{};
        object.nodeIndex = n;
        object.distance = -float(n);
        objects.push_back(object);
    }
    auto* list = NIMBO_NEW(PassBatchList, kMemTempJobAlloc, PassBatchList::kDepth, *m_Shared, context.worldToCamera);
    EXPECT_TRUE(list->AddDepthEntry(0, 0, -1.0f, nullptr, -1));
    EXPECT_FALSE(list->AddDepthEntry(1, 0, -1.0f, nullptr, -1)) << "queue 2501";
    EXPECT_FALSE(list->AddDepthEntry(2, 0, -1.0f, nullptr, -1)) << "no shadow caster pass";
    EXPECT_EQ(list->GetDepthEntries().size(), 1u);
    list->Release();

    for (const auto& [graphicsJobs, jobs] : {std::pair{false, 1}, std::pair{true, 2}})
    {
        SetRenderJobWorkerCountForTests(8);
        GetGlobalShaderState()->graphicsJobs = graphicsJobs;
        m_Device.jobCounts.clear();
        s_Drawn.clear();
        // 300 entries: the two the rules drop are missing.
        RenderObjectsIntoDepthTexture(objects, *m_Shared, nullptr, -1, false, *GetGlobalShaderState(),
                                      context.worldToCamera);
        ASSERT_EQ(m_Device.jobCounts.size(), 1u);
        EXPECT_EQ(m_Device.jobCounts[0], jobs) << graphicsJobs;
        EXPECT_EQ(s_Drawn.size(), 300u);
        EXPECT_EQ(std::count(s_Drawn.begin(), s_Drawn.end(), 1) + std::count(s_Drawn.begin(), s_Drawn.end(), 2), 0);
    }
}
TEST_F(ForwardLoopTest, AReplacementListDrawsEveryPassOfTheMatchingSubShaderForEachNode)
{
    Shader* opaque = MakeShader("Test/Opaque", {{"Base", "ForwardBase"}}, "Opaque");
    Shader* cutout = MakeShader("Test/Cutout", {{"Base", "ForwardBase"}}, "TransparentCutout");
    Shader* replacement = MakeShader("Test/Normals", {{"A", nullptr}, {"B", nullptr}}, "Opaque");
    AddNode(opaque, 2000);
    AddNode(cutout, 2000);
    AddNode(opaque, 3000);
    RenderLoopContext& context = Prepare();
    // Without a tag every node matches the replacement's first sub-shader; with "RenderType" only
    // the opaque-tagged ones, whatever their queue.
    RenderNodeQueueWithReplacement(*m_Shared, replacement, "", *GetGlobalShaderState(), context.worldToCamera);
    std::sort(s_Drawn.begin(), s_Drawn.end());
    EXPECT_EQ(s_Drawn, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    s_Drawn.clear();
    RenderNodeQueueWithReplacement(*m_Shared, replacement, "RenderType", *GetGlobalShaderState(),
                                   context.worldToCamera);
    std::sort(s_Drawn.begin(), s_Drawn.end());
    EXPECT_EQ(s_Drawn, (std::vector<int>{0, 0, 2, 2}));
}

// ---- The loop with the batch renderer and the per-node setters

// What each draw saw on the device: "single 3" or "batch 0 1 2", the LOD fade and lightmap
// scale-and-offset built-ins, and whether the run could be combined by dynamic batching.
struct StateDraw
{
    std::string what;
    Vector4f lodFade;
    Vector4f lightmapST;
    bool dynamicBatching;
};
std::vector<StateDraw> s_StateDraws;
// Written into "nimbo_LightmapST" after every draw: a later draw that still sees it got no write.
const Vector4f kLightmapSTSentinel(-7.0f, -7.0f, -7.0f, -7.0f);

void RecordState(std::string what)
{
    BuiltinShaderParamValues& values = GetCurrentGfxDevice()->GetBuiltinParamValues();
    s_StateDraws.push_back({std::move(what), values.GetVectorParam(kShaderVecLODFade),
                            values.GetVectorParam(kShaderVecLightmapST),
                            GetCurrentBatchRendererPass().allowDynamicBatching});
    values.SetVectorParam(kShaderVecLightmapST, kLightmapSTSentinel);
}
void RecordSingleState(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    RecordState("single " + std::to_string(nodeIndex));
}
void RecordBatchedState(RenderNodeQueue&, const RenderNodeBatchEntry* entries, int count, const uint32_t*)
{
    std::string what = "batch";
    for (int i = 0; i < count; ++i)
        what += " " + std::to_string(entries[i].nodeIndex);
    RecordState(std::move(what));
}
RenderNode& Batchable(RenderNode& node)
{
    node.drawCallback = &RecordSingleState;
    node.batchedDrawCallback = &RecordBatchedState;
    node.batchingFlags = kRenderNodeBatchMergeable;
    return node;
}
std::vector<std::string> DrawNames()
{
    std::vector<std::string> names;
    for (const StateDraw& draw : s_StateDraws)
        names.push_back(draw.what);
    return names;
}
bool SameVector(const Vector4f& a, const Vector4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST_F(ForwardLoopTest, NodesOfOneMaterialAreOneBatchedRunDynamicallyBatchedOnlyWithoutGraphicsJobs)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    // Near to far within one coarse bucket: four nodes of one material, then one of its own.
    SharedObject* first = Batchable(AddNode(shader, 2000, 4.0f)).materials[0].sharedMaterialData;
    for (float z : {4.5f, 5.0f, 5.5f})
        Batchable(AddNode(shader, 2000, z, first));
    Batchable(AddNode(shader, 2000, 5.6f));
    for (bool graphicsJobs : {false, true})
    {
        SetRenderJobWorkerCountForTests(8);
        GetGlobalShaderState()->graphicsJobs = graphicsJobs;
        s_StateDraws.clear();
        RenderOpaque(1);
        EXPECT_EQ(DrawNames(), (std::vector<std::string>{"batch 0 1 2 3", "single 4"})) << graphicsJobs;
        ASSERT_EQ(s_StateDraws.size(), 2u);
        EXPECT_EQ(s_StateDraws[0].dynamicBatching, !graphicsJobs);
    }
}

// The mesh renderers' own nodes through the loop: their draws recorded, then drawn for real.
void RecordMeshNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh)
{
    RecordState("single " + std::to_string(nodeIndex));
    DrawMeshNode(queue, nodeIndex, channels, subMesh);
}
void RecordMeshNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                            const uint32_t* channels)
{
    RecordBatchedState(queue, entries, count, channels);
    DrawMeshNodesBatched(queue, entries, count, channels);
}

// Two renderers of one mesh and one material, prepared as a camera's visible list is: one run for
// the batch renderer, dynamically batched; one under tree wind or a third drawn from a static batch
// keeps its flags apart and never joins their run.
TEST_F(ForwardLoopTest, MeshRenderersOfOneMaterialAndMeshAreOneBatchedRun)
{
    SetMainGfxDevice(&m_Device);
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    FillTestMesh(*mesh, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
    mesh->SetVertices(positions, 4);
    mesh->RecalculateBounds();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);

    struct Case
    {
        const char* what;
        bool treeWind;
        bool staticBatch;
        std::vector<std::string> draws;
    };
    for (const Case& c : {Case{"two alike", false, false, {"batch 0 1"}},
                          Case{"the second under tree wind", true, false, {"single 0", "single 1"}},
                          Case{"the second statically batched", false, true, {"single 0", "single 1"}}})
    {
        std::vector<SceneNode> scene(2);
        std::vector<int> visible;
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < 2; ++i)
        {
            GameObject* object = CreateGameObject("Drawn", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Objects.push_back(object);
            static_cast<Transform*>(object->FindTransform())->SetPosition(Vector3f(0.0f, 0.0f, 4.0f + 0.5f * float(i)));
            static_cast<MeshFilter*>(object->QueryComponentByType(MeshFilter::s_TypeRecord))
                ->SetSharedMesh(mesh->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(MeshRenderer::s_TypeRecord));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
            if (i == 1 && c.treeWind)
                renderer->SetTreeWindActive(true);
            if (i == 1 && c.staticBatch)
                renderer->SetStaticBatchInfo(0, 1);
            scene[size_t(i)].renderer = renderer;
            visible.push_back(i);
            renderers.push_back(renderer);
        }
        RenderNodeQueue& nodes = m_Shared->nodeQueue;
        ASSERT_EQ(PrepareNodesOfList(nodes, scene.data(), visible.data(), 2, 0, 0), 2) << c.what;
        for (int i = 0; i < nodes.GetNodeCount(); ++i)
        {
            RenderNode& node = nodes.GetNode(i);
            ASSERT_EQ(node.drawCallback, &DrawMeshNode);
            ASSERT_NE(node.batchedDrawCallback, nullptr);
            node.drawCallback = &RecordMeshNode;
            node.batchedDrawCallback = &RecordMeshNodesBatched;
        }
        EXPECT_EQ(nodes.GetNode(0).batchingFlags, uint32_t(kRenderNodeBatchMergeable | kRenderNodeBatchInstanced));

        s_StateDraws.clear();
        m_Device.ClearCalls();
        RenderOpaque(1);
        // Apart, their order is the sort's (a static batch's node keys by its combined range).
        std::vector<std::string> names = DrawNames();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.draws) << c.what;
        // On the device: the run's one dynamic batch of both quads, or a draw of each.
        const bool batched = c.draws.size() == 1;
        EXPECT_EQ(m_Device.CountOf("ScheduleDynamicGeometryJobs"), batched ? 1u : 0u) << c.what;
        EXPECT_EQ(m_Device.CountOf("DrawBuffers"), batched ? 0u : 2u) << c.what;
        if (batched)
        {
            ASSERT_EQ(s_StateDraws.size(), 1u);
            EXPECT_TRUE(s_StateDraws[0].dynamicBatching);
        }
        // The loop's context holds the nodes until the next render; a fresh queue for the next case.
        m_Shared->Release(kMemTempJobAlloc);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        for (MeshRenderer* renderer : renderers)
            DestroyObjectChecked(&renderer->GetGameObject(), true);
        m_Objects.resize(1);
    }
    ProcessPendingRenderers(true);
    DestroyObjectChecked(mesh, true);
    DestroyObjectChecked(material, true);
    SetMainGfxDevice(nullptr);
}

TEST_F(ForwardLoopTest, ANodeWithALODFadeGetsItsFadeFromTheLoopAndAFadeInTheSameStepKeepsTheRun)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    SharedObject* first = Batchable(AddNode(shader, 2000, 4.0f)).materials[0].sharedMaterialData;
    Batchable(AddNode(shader, 2000, 4.5f, first)).lodFade = 0.5f;
    Batchable(AddNode(shader, 2000, 5.0f, first)).lodFade = 0.52f;
    Batchable(AddNode(shader, 2000, 5.5f, first)).lodFade = -0.3f;
    s_StateDraws.clear();
    RenderOpaque(1);
    // Fade 0, then 0.5 and 0.52 (one sixteenth step: one run, drawn with the first value), then a
    // negative fade: each change of sign is a new state.
    ASSERT_EQ(DrawNames(), (std::vector<std::string>{"single 0", "batch 1 2", "single 3"}));
    EXPECT_TRUE(SameVector(s_StateDraws[0].lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(SameVector(s_StateDraws[1].lodFade, Vector4f(0.5f, 0.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(SameVector(s_StateDraws[2].lodFade, Vector4f(0.3f, 4.0f / 16.0f, 0.0f, 0.0f)));
}

TEST_F(ForwardLoopTest, TheDefaultLightmapScaleAndOffsetIsWrittenOncePerRenderJob)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    {
        // A lightmapped node (its lower lightmap indices sort it first) gets its own values; the
        // unlit node after it gets the default back, and the next one no write at all.
        RenderNode& lightmapped = AddNode(shader, 2000, 4.0f);
        lightmapped.rendererData.lightmapIndex[0] = 0;
        lightmapped.rendererData.lightmapST[0] = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
        AddNode(shader, 2000, 4.5f);
        AddNode(shader, 2000, 5.0f);
        for (int n = 0; n < 3; ++n)
            m_Shared->nodeQueue.GetNode(n).drawCallback = &RecordSingleState;
        s_StateDraws.clear();
        RenderOpaque(1);
        ASSERT_EQ(DrawNames(), (std::vector<std::string>{"single 0", "single 1", "single 2"}));
        EXPECT_TRUE(SameVector(s_StateDraws[0].lightmapST, Vector4f(0.5f, 0.25f, 0.125f, 0.75f)));
        EXPECT_TRUE(SameVector(s_StateDraws[1].lightmapST, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(SameVector(s_StateDraws[2].lightmapST, kLightmapSTSentinel));
    }
    // 300 unlit nodes: only the first draw of each render job sees the default being written.
    for (int i = 0; i < 297; ++i)
        AddNode(shader, 2000, 6.0f + float(i)).drawCallback = &RecordSingleState;
    m_Shared->nodeQueue.GetNode(0).rendererData.lightmapIndex[0] = 0xFFFF;
    for (const auto& [graphicsJobs, jobs] : {std::pair{false, 1}, std::pair{true, 3}})
    {
        SetRenderJobWorkerCountForTests(8);
        GetGlobalShaderState()->graphicsJobs = graphicsJobs;
        m_Device.jobCounts.clear();
        s_StateDraws.clear();
        RenderOpaque(1);
        ASSERT_EQ(m_Device.jobCounts, std::vector<int>{jobs});
        ASSERT_EQ(s_StateDraws.size(), 300u);
        const auto defaults = std::count_if(
            s_StateDraws.begin(), s_StateDraws.end(),
            [](const StateDraw& d) { return SameVector(d.lightmapST, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)); });
        EXPECT_EQ(defaults, jobs) << graphicsJobs;
        EXPECT_TRUE(SameVector(s_StateDraws[0].lightmapST, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)));
    }
}

// The sort and the callback-node pre-pass on worker threads: the render jobs wait for both, and
// the drawing order is the one the single-threaded run gives.
class ForwardLoopThreads : public ForwardLoopTest
{
};

TEST_F(ForwardLoopThreads, SortAndCallbackStartsOnWorkersGiveTheSameDrawingOrder)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    for (int i = 0; i < 400; ++i)
        AddNode(shader, i < 200 ? 1000 : 2450, 2.0f + float(i % 7));
    RenderNodeQueue& nodes = m_Shared->nodeQueue;
    const int callback = nodes.Add();
    nodes.GetNode(callback).callbackNode = 1;
    nodes.GetNode(callback).layer = 2000;
    nodes.GetNode(callback).drawCallback = &RecordDraw;
    SetRenderJobWorkerCountForTests(8);
    GetGlobalShaderState()->graphicsJobs = true;
    RenderOpaque(1);
    const std::vector<int> alone = s_Drawn;
    ASSERT_EQ(alone.size(), 401u);
    EXPECT_EQ(alone[200], callback);

    InitializeJobSystem(3);
    for (int run = 0; run < 5; ++run)
    {
        s_Drawn.clear();
        m_Device.jobCounts.clear();
        RenderOpaque(1);
        EXPECT_EQ(s_Drawn, alone) << run;
        EXPECT_EQ(m_Device.jobCounts, std::vector<int>{4}) << run;
    }
    ShutdownJobSystem();
}

TEST_F(ForwardLoopThreads, CallbackNodeStartsOfATransparentPassOnSeveralJobsDrawEachCallbackOnce)
{
    Shader* shader = MakeShader("Test/Always", {{"Always", "Always"}});
    for (int i = 0; i < 400; ++i)
        AddNode(shader, i < 200 ? 3000 : 3500, 2.0f + float(i % 11));
    // Below the transparent range (never drawn here), between the two queues, and at the range's
    // end (drawn by the last job after its entries).
    RenderNodeQueue& nodes = m_Shared->nodeQueue;
    const int positions[3] = {2000, 3200, 5000};
    int callbacks[3];
    for (int c = 0; c < 3; ++c)
    {
        callbacks[c] = nodes.Add();
        nodes.GetNode(callbacks[c]).callbackNode = 1;
        nodes.GetNode(callbacks[c]).layer = positions[c];
        nodes.GetNode(callbacks[c]).drawCallback = &RecordDraw;
    }
    SetRenderJobWorkerCountForTests(8);
    GetGlobalShaderState()->graphicsJobs = true;
    const auto renderTransparent = [&]
    {
        RenderLoopContext& context = Prepare();
        BuildRenderObjectLists(context.opaqueObjects, context.transparentObjects, context, nullptr, -1);
        ASSERT_EQ(context.transparentObjects.size(), 400u);
        CullingResults results;
        results.parameters.renderPath = 1;
        DoForwardRenderLoop(context, context.transparentObjects, results, false, false, false, 0);
    };
    for (bool workers : {false, true})
    {
        if (workers)
            InitializeJobSystem(3);
        s_Drawn.clear();
        m_Device.jobCounts.clear();
        renderTransparent();
        // 400 entries in chunks of 128: the callback between the queues falls inside the second
        // job, and the third and fourth start past it.
        EXPECT_EQ(m_Device.jobCounts, std::vector<int>{4}) << workers;
        ASSERT_EQ(s_Drawn.size(), 402u) << workers;
        EXPECT_EQ(s_Drawn[200], callbacks[1]) << workers;
        EXPECT_EQ(s_Drawn.back(), callbacks[2]) << workers;
        EXPECT_EQ(std::count(s_Drawn.begin(), s_Drawn.end(), callbacks[0]), 0) << workers;
        EXPECT_EQ(std::count(s_Drawn.begin(), s_Drawn.end(), callbacks[1]), 1) << workers;
        if (workers)
            ShutdownJobSystem();
    }
}
} // namespace

TEST_F(ForwardLoopTest, ALightCachedEarlierInTheCameraRenderIsNotRenderedAgainAndItsMatrixIsUsed)
{
    VisibleLightList lights(kMemTempJobAlloc);
    auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    data->type = kLightDirectional;
    data->shadows.m_Type = 1;
    data->ownerInstanceID = 4242;
    VisibleLight& light = lights.lights.emplace_back();
    light.light = data;
    light.type = kLightDirectional;

    RenderLoopContext& context = Prepare();
    ShadowMapCache& cache = *m_Camera->GetShadowMapCache();
    CachedShadowMap cached;
    cached.worldToShadow[0].SetIdentity();
    cached.worldToShadow[0].Get(0, 3) = 7.0f;
    cached.cascadeCount = 1;
    cache.Insert(cached, 4242);

    dynamic_array<RenderObjectData> none(kMemTempAlloc);
    auto* loop = NIMBO_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, context, none);
    loop->shadowCandidate = &light;
    loop->mainReceiverBounds = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    CullingResults results;
    EXPECT_TRUE(loop->SetupMainLightShadows(results));
    EXPECT_NE(loop->mainShadows.cached, nullptr);
    EXPECT_EQ(loop->mainShadows.job, nullptr);
    EXPECT_EQ(loop->mainShadows.worldToShadow.Get(0, 3), 7.0f);
    m_Device.jobCounts.clear();
    ShaderStateContext passContext;
    loop->RenderShadowMaps(passContext, 0);
    EXPECT_TRUE(m_Device.jobCounts.empty()) << "no shadow map drawn";
    EXPECT_EQ(cache.Size(), 1u);
    loop->ReleaseShadowData();
    loop->Release();
    cache.ReleaseAll();
    lights.Clear();
}

TEST_F(ForwardLoopTest, ACachedDirectionalMapUnderAScreenSpaceTierIsAlreadyItsCollection)
{
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object* previousSettings = GetManagerFromContext(kManagerGraphicsSettings);
    GetManagerContext().SetManager(kManagerGraphicsSettings, settings);
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGBA8] = true;
    VisibleLightList lights(kMemTempJobAlloc);
    auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    data->type = kLightDirectional;
    data->shadows.m_Type = 1;
    data->ownerInstanceID = 4343;
    VisibleLight& light = lights.lights.emplace_back();
    light.light = data;
    light.type = kLightDirectional;
    RenderLoopContext& context = Prepare();
    ShadowMapCache& cache = *m_Camera->GetShadowMapCache();

    for (const bool screenSpace : {false, true})
    {
        settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = screenSpace;
        TempBufferDesc desc;
        desc.width = desc.height = 16;
        desc.colorFormat = kRTFormatRGBA8;
        CachedShadowMap cached;
        cached.texture = GetTempBufferManager()->GetTempBuffer(desc);
        ASSERT_NE(cached.texture, nullptr);
        cached.cascadeCount = 1;
        cache.Insert(cached, 4343);
        dynamic_array<RenderObjectData> none(kMemTempAlloc);
        auto* loop = NIMBO_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc, context, none);
        loop->shadowCandidate = &light;
        loop->mainReceiverBounds = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        CullingResults results;
        ASSERT_TRUE(loop->SetupMainLightShadows(results));
        ShaderStateContext passContext;
        loop->RenderShadowMaps(passContext, 0);
        // Without a collector shader a second collection would leave the receivers no texture.
        EXPECT_EQ(loop->mainShadows.texture, cached.texture) << screenSpace;
        EXPECT_EQ(loop->mainShadows.screenSpaceTexture, screenSpace ? cached.texture : nullptr) << screenSpace;
        loop->ReleaseShadowData();
        loop->Release();
        cache.ReleaseAll();
    }
    lights.Clear();
    GetManagerContext().SetManager(kManagerGraphicsSettings, previousSettings);
    DeleteObjectImmediate(settings);
}
