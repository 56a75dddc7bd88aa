// SkinnedMeshRenderer on live game objects with bone transforms, skinned through the per-frame
// hook on the job workers into memory-backed device buffers: the skinned stream against a CPU
// reference, the GPU/CPU path choice, errors, blend-shape weights, the animator binding over a
// fake animation module, bounds from bones, the cloth hand-over with a recording cloth, baking,
// the serialized form and the node's callbacks.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshSkinning.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The comma chain runs the registrars from left to right during static initialization and yields
// true. Binding the result to a constant gives the calls a place at namespace scope, and SetUp
// asserts the flag before it initializes the object model.
const bool s_ClassesAddedSkinned =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

constexpr uint32_t kSkinChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
// The stride is 12 bytes of position, 12 of normal and 16 of tangent. Within a vertex the normal
// therefore starts at byte 12, the tangent at byte 24 and the tangent's w at byte 36. Position,
// Reference and the tangent check all rely on this interleaving.
constexpr int kSkinStride = 40; // position, normal, tangent

// Memory buffers, geometry jobs on the workers, and a stream-output skinner that records.
class SkinningTestDevice : public MemoryGeometryDevice
{
public:
    struct Info : GPUSkinningInfo
    {
    };
    // The device keeps ownership in infos and hands out a raw pointer. That pointer is valid until
    // DeleteGpuSkinningInfo is called with it, and it survives growth of the vector because the
    // vector holds pointers and not the objects.
    GPUSkinningInfo* CreateGpuSkinningInfo() override
    {
        infos.push_back(std::make_unique<Info>());
        return infos.back().get();
    }
    void DeleteGpuSkinningInfo(GPUSkinningInfo* info) override
    {
        // Entries are found by address, so a pointer that is not held, null included, removes
        // nothing.
        std::erase_if(infos, [&](const std::unique_ptr<Info>& held) { return held.get() == info; });
    }
    void UpdateGpuSkinningPoses(GPUSkinningInfo*, const Matrix4x4f* matrices, int count) override
    {
        // Each upload replaces the previous one, so poses holds the matrices of the latest upload
        // and its size is that upload's bone count.
        poses.assign(matrices, matrices + count);
    }
    // A pass is recorded but no vertices are computed, so tests of this path check the parameters
    // and not the contents of the output buffer.
    void SkinOnGpu(const GpuSkinningParams& params) override { gpuPasses.push_back(params); }

    std::vector<std::unique_ptr<Info>> infos;
    std::vector<Matrix4x4f> poses;
    std::vector<GpuSkinningParams> gpuPasses;
};

// A cloth module that keeps what it is handed and answers fixed world bounds.
class RecordingCloth final : public ICloth
{
public:
    PxClothScene* GetClothScene() override { return nullptr; }
    void SetGravity(const Vector3f&) override {}
    // Keeps whether each stream was present, not its address, because the caller's array may
    // change or move after the call. The first position is copied at once, which means the skinned
    // data has to be finished by the time of the hand-over for lastPosition to be right.
    void SetSkinnedVertices(Component& cloth, void* vertices, void* normals, void* tangents, int stride,
                            bool applyNow) override
    {
        handed.push_back({&cloth, vertices != nullptr, normals != nullptr, tangents != nullptr, stride, applyNow ? 1 : 0});
        if (vertices != nullptr)
            lastPosition = *static_cast<const Vector3f*>(vertices);
    }
    void Init() override {}
    void ForgetScene() override {}
    void ReleaseScene() override {}
    // The same world box is returned for every cloth, so a test can recognise bounds that came
    // from the module and not from bones.
    AABB GetClothBounds(Component&) override { return bounds; }

    struct Hand
    {
        Component* cloth;
        bool vertices, normals, tangents;
        int stride, applyNow;
    };
    // Calls are appended in order and nothing clears them, so the size of this list also tells how
    // often the hand-over happened.
    std::vector<Hand> handed;
    Vector3f lastPosition;
    AABB bounds{Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f)};
};

// An animation module whose skeleton nodes are the name hashes' low bits, and whose skin-matrix
// job writes identity matrices (mode 1) or a fixed translation (mode 0).
class FakeAnimationModule : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t kind, CustomBindingHandler* binding) override
    {
        // Repeated registrations are kept, not merged, so a test can tell one registration from
        // two.
        registered.push_back({classID, kind, binding});
    }
    // Fills out for each hash even when bind is false, since bind only sets the answer. A hash of
    // 11 becomes node 11, and 0x1234 would become node 0x34.
    bool BindSkeletonNodes(Object&, const uint32_t* hashes, int count, uint16_t* out) override
    {
        ++bindCalls;
        for (int i = 0; i < count; ++i)
            out[i] = uint16_t(hashes[i] & 0xFF);
        return bind;
    }
    JobFunc GetSkinMatrixJob() override { return &Job; }
    // The job owns its record. It fills record->count matrices, then drops the reference on the
    // shared mesh data if there is one, and finally deletes the record, so nothing may touch the
    // record after the job has run.
    static void Job(void* data)
    {
        auto* record = static_cast<AnimatorSkinJobRecord*>(data);
        for (int i = 0; i < record->count; ++i)
        {
            record->output[i].SetIdentity();
            // The translation is along z, where the flat test quad has no depth. A skinned z of 2
            // can thus come from these matrices and not from the mesh's own positions.
            if (record->mode == 0)
                record->output[i].SetTranslate(Vector3f(0, 0, 2));
        }
        if (record->sharedMeshData != nullptr)
            record->sharedMeshData->Release(kMemVertexData);
        NIMBO_DELETE(record, kMemTempJobAlloc);
    }
    struct Registration
    {
        int32_t classID;
        int32_t kind;
        CustomBindingHandler* binding;
    };
    std::vector<Registration> registered;
    bool bind = true;
    int bindCalls = 0;
};

// An Animator stand-in (a plain component) registered under class 95, so that the nearest-animator walk finds it.
class TestAnimator : public Component
{
public:
    TestAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The component reports its type through this static record, which the registrar below fills
    // in under class ID 95. It is public because the registration reads it through the class.
    static TypeRecord s_TypeRecord;
};
TypeRecord TestAnimator::s_TypeRecord;
// The lookup comes first so that class ID 95 is not registered a second time when a type already
// holds it. In that case the existing type serves as the Animator and this class stays
// unregistered.
const bool s_AnimatorAdded = (AddClassListRegistrar([] {
                                  if (FindTypeByPersistentID(95) == nullptr)
                                      RegisterClassOfType<TestAnimator>(&Component::s_TypeRecord, "", 95, false, 0,
                                                                        "Animator");
                              }),
                              true);

Quaternionf QuarterTurnAboutZ()
{
    // A quaternion stores the sine and cosine of half the angle. A turn of 90 degrees therefore
    // uses pi/4, giving z and w of about 0.7071 each.
    const float half = float(M_PI) * 0.25f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Copies the bytes out because a byte array gives no promise of alignment for floats. The caller
// must have checked the size first: vertex 2 is read from bytes 80 to 91.
Vector3f Position(const std::vector<uint8_t>& bytes, int vertex)
{
    Vector3f p;
    std::memcpy(&p, bytes.data() + size_t(vertex) * kSkinStride, sizeof(p));
    return p;
}

class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAddedSkinned && s_AnimatorAdded);
        InstallRendererSceneHooks();
        EnsureObjectModelInitialized();
        InitializeJobSystem(2);
        SetMainGfxDevice(&m_Device);
        // The global hooks are saved before they are replaced, so that TearDown can put them back
        // for other tests in the same process. The capability flag below is handled the same way.
        m_SavedHooks = GetSkinnedMeshSettingsHooks();
        // The lambdas capture nothing and read static members at call time. A test can therefore
        // change s_GpuSkinning or s_QualityWeights at any moment and the next query sees the new
        // value.
        GetSkinnedMeshSettingsHooks().gpuSkinning = [] { return s_GpuSkinning; };
        GetSkinnedMeshSettingsHooks().qualityBlendWeights = [] { return s_QualityWeights; };
        // The statics outlive a single test, so they are reset here. Otherwise a test that ended
        // with GPU skinning on or a lower weight count would change the one after it.
        s_GpuSkinning = false;
        s_QualityWeights = 4;
        m_SavedCaps = GetGraphicsCaps().hasGPUSkinning;
        GetGraphicsCaps().hasGPUSkinning = true;
    }
    void TearDown() override
    {
        // Destruction comes before the device is detached and the workers stop, because renderers
        // and meshes still hold device buffers and may have geometry jobs in flight.
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        // A test may have destroyed a mesh already. The instance ID is looked up and the stored
        // pointer is merely compared with the result, so a dangling pointer is not dereferenced
        // and no mesh is destroyed twice.
        for (const auto& [mesh, id] : m_Meshes)
            if (Object::IDToPointer(id) == mesh)
                DestroyObjectChecked(mesh, false);
        // Pending renderer work is flushed and geometry jobs are waited on while the device and
        // the workers still exist. Detaching the device or shutting the job system down earlier
        // would leave those jobs without what they use.
        ProcessPendingRenderers(true);
        m_Device.WaitOnAllGeometryJobs();
        SetMainGfxDevice(nullptr);
        ShutdownJobSystem();
        GetSkinnedMeshSettingsHooks() = m_SavedHooks;
        GetGraphicsCaps().hasGPUSkinning = m_SavedCaps;
        SetClothModule(nullptr);
        SetAnimationInterface(nullptr);
    }

    // A quad of two bones: the left vertices follow bone 0, the right ones bone 1 (vertex 2 with
    // a quarter of bone 0), bind poses the bones' inverse rest poses (bone 1 rests at x = 0.5).
    Mesh& MakeSkinnedQuad(bool skin = true, const char* name = "Skinned")
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The instance ID is stored beside the pointer because the pointer alone cannot tell
        // TearDown whether the mesh is still alive. A test that destroys its mesh through another
        // device removes the entry itself.
        m_Meshes.emplace_back(mesh, mesh->GetInstanceID());
        mesh->SetName(name);
        FillTestMesh(*mesh, 4, kSkinChannels, {{{0, 1, 2, 0, 2, 3}}});
        const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        // Vertex 1 alone has a tangent w of -1, so a skinner that overwrites the handedness with a
        // constant 1 is caught by the check on that vertex.
        const Vector4f tangents[] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetTangents(tangents, 4);
        if (skin)
        {
            // A bind pose takes a mesh-space point into its bone's space. Bone 1 rests at x = 0.5,
            // so vertex 1 at (0.5, -0.5) becomes (0, -0.5) in that space.
            Matrix4x4f bind[2];
            bind[0].SetIdentity();
            bind[1].SetTranslate(Vector3f(-0.5f, 0, 0));
            mesh->SetBindposes(bind, 2);
            // The zero initialization matters: vertices 0 and 3 set no bone index and so follow
            // bone 0, and the unused influences have weight 0. The weights of each vertex add up
            // to 1.
            BoneInfluence weights[4] = {};
            weights[0].weight[0] = weights[3].weight[0] = 1.0f;
            weights[1].weight[0] = 1.0f;
            weights[1].boneIndex[0] = 1;
            weights[2].weight[0] = 0.75f;
            weights[2].boneIndex[0] = 1;
            weights[2].weight[1] = 0.25f;
            weights[2].boneIndex[1] = 0;
            mesh->SetBoneWeights(weights, 4);
        }
        // The bounds are taken from the positions, so this has to follow SetVertices. The awake
        // call comes last, once the vertices, bind poses and weights are complete.
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *mesh;
    }

    // Objects without a parent are listed for destruction in TearDown. A child is not listed,
    // since it belongs to its parent's hierarchy, and listing it as well would have it destroyed
    // twice.
    GameObject& MakeObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, true, 0, "Transform", nullptr);
        if (parent != nullptr)
            Tr(*go).SetParent(parent, Transform::kLocalPositionStays);
        else
            m_GameObjects.push_back(go);
        return *go;
    }
    static Transform& Tr(GameObject& go) { return *static_cast<Transform*>(go.FindTransform()); }

    // A renderer with two child bones (the second at x = 0.5), made visible as culling would.
    SkinnedMeshRenderer& MakeRenderer(Mesh* mesh, bool withBones = true)
    {
        GameObject& go = MakeObject("Skinned");
        auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(go, "SkinnedMeshRenderer", nullptr));
        EXPECT_NE(renderer, nullptr);
        // Without bones the renderer suits meshes that have no skin, whose vertex stream is copied
        // instead of skinned.
        if (withBones)
        {
            GameObject& bone0 = MakeObject("Bone0", &Tr(go));
            GameObject& bone1 = MakeObject("Bone1", &Tr(go));
            Tr(bone1).SetLocalPosition(Vector3f(0.5f, 0, 0));
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            bones.push_back(PPtr<Transform>(&Tr(bone0)));
            bones.push_back(PPtr<Transform>(&Tr(bone1)));
            // The bones are in place before the mesh is set and before the renderer is reported
            // visible, so its first skinning already sees two bones for the quad's two bind poses.
            renderer->SetBones(bones);
        }
        renderer->SetSharedMesh(mesh);
        renderer->RendererBecameVisible();
        return *renderer;
    }
    // Gives the live transform behind a bone reference. The index must lie within the renderer's
    // bone array, so this is for renderers built with bones.
    Transform& Bone(SkinnedMeshRenderer& renderer, int index) { return *renderer.GetBones()[size_t(index)]; }

    // The assertion needs a function returning void, and when it fails it leaves just this helper.
    // The calling test goes on and then fails on its own checks of the skin buffer.
    static void RunHook()
    {
        ASSERT_NE(GetPlayerLoopServices().updateSkinnedMeshes, nullptr);
        GetPlayerLoopServices().updateSkinnedMeshes();
    }
    // The skin buffer's bytes once its job is done.
    std::vector<uint8_t> SkinBytes(SkinnedMeshRenderer& renderer)
    {
        // The jobs write straight into the buffer's memory, so the wait must precede the read. The
        // result is a copy that later frames cannot change, and an absent buffer gives an empty
        // vector, which the size assertions catch.
        m_Device.WaitOnAllGeometryJobs();
        if (renderer.GetSkinBuffer() == nullptr)
            return {};
        return static_cast<MemoryGeometryBuffer*>(renderer.GetSkinBuffer()->GetBuffer())->bytes;
    }
    // Position of a vertex skinned on the CPU by hand: the bones' world matrices, the bind poses
    // and the influences, relative to the renderer's own position and rotation.
    static Vector3f Reference(SkinnedMeshRenderer& renderer, int vertex)
    {
        Mesh& mesh = *renderer.GetCachedMesh();
        const BoneInfluence& influence = mesh.GetSharedMeshData()->m_BoneWeights[size_t(vertex)];
        // The root matrix leaves out scale, so the result is in the root's position and rotation
        // while any scale of the bones stays in the vertices.
        const Matrix4x4f root = renderer.GetActualRootBone().GetWorldToLocalMatrixNoScale();
        Vector3f source;
        std::memcpy(&source, mesh.GetVertexData().GetDataPtr() + size_t(vertex) * kSkinStride, sizeof(source));
        Vector3f out(0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            // An unused influence carries no meaningful bone index, so it is skipped before the
            // index is used to look up a bone.
            if (influence.weight[k] == 0.0f)
                continue;
            // Transforms are read live, so the reference has to be computed before the bones move
            // again for the next frame.
            Transform& bone = *renderer.GetBones()[size_t(influence.boneIndex[k])];
            Matrix4x4f a, b;
            MultiplyMatrices4x4(root, bone.GetLocalToWorldMatrix(), a);
            MultiplyMatrices4x4(a, mesh.GetBindposes()[size_t(influence.boneIndex[k])], b);
            out = out + b.MultiplyPoint3(source) * influence.weight[k];
        }
        return out;
    }

    SkinningTestDevice m_Device;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::pair<Mesh*, InstanceID>> m_Meshes;
    SkinnedMeshSettingsHooks m_SavedHooks;
    bool m_SavedCaps = false;
    // Static because the settings hooks are lambdas without captures and have no fixture object to
    // read from.
    static inline bool s_GpuSkinning = false;
    static inline int s_QualityWeights = 4;
};

// The tolerance is absolute, which suits the small coordinates used here, and it allows for the
// different order of float operations in the skinner and the reference. The text says which case
// failed.
void ExpectSkinnedNear(const Vector3f& got, const Vector3f& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}
} // namespace

TEST_F(SkinnedMeshRendererTest, TheHookSkinsTheVisibleRendererOnTheWorkersAndItsNodeDrawsTheSkinBuffer)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    EXPECT_TRUE(renderer.IsInSkinList());
    RunHook();
    std::vector<uint8_t> skinned = SkinBytes(renderer);
    ASSERT_EQ(skinned.size(), size_t(4 * kSkinStride));
    for (int v = 0; v < 4; ++v)
        ExpectSkinnedNear(Position(skinned, v), Reference(renderer, v), "rest pose");

    // Bone 1 turned by 90 degrees about z: its vertices swing round its position.
    Bone(renderer, 1).SetLocalRotation(QuarterTurnAboutZ());
    RunHook();
    skinned = SkinBytes(renderer);
    for (int v = 0; v < 4; ++v)
        ExpectSkinnedNear(Position(skinned, v), Reference(renderer, v), "turned");
    // A fixed value beside the reference guards against an error shared by both computations.
    // Vertex 1 is (0, -0.5) in bone 1's space, the turn makes it (0.5, 0), and the bone's position
    // adds 0.5, giving (1, 0).
    ExpectSkinnedNear(Position(skinned, 1), Vector3f(1.0f, 0.0f, 0.0f), "vertex 1 turned round (0.5, 0)");
    float tangentW;
    // Skips vertex 0 and then 36 bytes of vertex 1, which is the w of the one tangent that was
    // given a negative sign.
    std::memcpy(&tangentW, skinned.data() + kSkinStride + 36, 4);
    EXPECT_EQ(tangentW, -1.0f) << "the tangent's sign survives";

    // The node draws the skin buffer as stream 0 and carries the motion-vector bit.
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_NE(node.rendererData.rendererFlags & kSkinnedMotionVectorsNodeFlag, 0u);
    EXPECT_EQ(node.batchedDrawCallback, nullptr) << "skinned nodes are never batched";
    EXPECT_NE(node.secondDrawCallback, nullptr);
    const uint32_t channels = kSkinChannels;
    m_Device.recordDraws = true;
    // The callback is called directly, as a render loop would do with the node's index in its
    // queue. The recorded vertices are then compared byte for byte with the skin buffer, so
    // normals and tangents are covered as well as positions.
    node.drawCallback(queue, index, &channels, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].vertices, std::vector<uint8_t>(skinned.begin(), skinned.end()));

    renderer.SetSkinnedMotionVectors(false);
    // A new queue is used because the first node was filled in while the setting was still on. The
    // flag is read from the node added after the change.
    RenderNodeQueue second;
    const int plain = renderer.AddAsRenderNode(second, RenderNodeAddRequest());
    EXPECT_EQ(second.GetNode(plain).rendererData.rendererFlags & kSkinnedMotionVectorsNodeFlag, 0u);
}

TEST_F(SkinnedMeshRendererTest, OnlyVisibleEnabledActiveRenderersWithoutClothAreSkinnedByTheHook)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(renderer.IsInSkinList());
    RunHook();
    EXPECT_EQ(renderer.GetSkinBuffer(), nullptr) << "invisible renderers cost nothing";

    renderer.RendererBecameVisible();
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInSkinList());
    renderer.SetEnabled(true);
    // Visibility has to be reported again after the renderer is enabled, because disabling took it
    // out of the skin list.
    renderer.RendererBecameVisible();
    ASSERT_TRUE(renderer.IsInSkinList());

    RecordingCloth cloth;
    SetClothModule(&cloth);
    // The recording cloth uses the component as an identity and nothing more, so the object's
    // transform can stand in for a cloth component.
    Component& clothComponent = Tr(renderer.GetGameObject());
    renderer.SetCloth(&clothComponent);
    RunHook();
    EXPECT_EQ(renderer.GetSkinBuffer(), nullptr) << "a renderer with a cloth is left to the cloth pass";

    // The cloth pass skins it into the cloth vertex array and hands that over.
    std::vector<SkinnedMeshRenderer*> taken;
    // Passing a list selects the cloth renderers and returns those that were taken. The same list
    // later tells UploadClothVertices whose vertices to bring back.
    UpdateAllSkinnedMeshes(0, &taken);
    ASSERT_EQ(taken, std::vector<SkinnedMeshRenderer*>{&renderer});
    ASSERT_EQ(cloth.handed.size(), 1u);
    EXPECT_EQ(cloth.handed[0].cloth, &clothComponent);
    EXPECT_TRUE(cloth.handed[0].normals && cloth.handed[0].tangents);
    EXPECT_EQ(cloth.handed[0].stride, kSkinStride);
    EXPECT_EQ(cloth.handed[0].applyNow, 0);
    EXPECT_EQ(renderer.GetClothVertices().size(), size_t(4 * kSkinStride));
    ExpectSkinnedNear(cloth.lastPosition, Reference(renderer, 0), "the cloth gets the skinned stream");

    // The simulated vertices come back into the skin buffer, the cloth's bounds into m_AABB.
    Vector3f moved(7, 8, 9);
    // Overwrites the position of vertex 0 in the renderer's cloth array, playing the part of the
    // simulation. Finding (7, 8, 9) in the skin buffer afterwards shows that the upload reads this
    // array and does not skin again.
    std::memcpy(renderer.GetClothVertices().data(), &moved, sizeof(moved));
    UploadClothVertices(taken);
    const std::vector<uint8_t> uploaded = SkinBytes(renderer);
    ASSERT_EQ(uploaded.size(), size_t(4 * kSkinStride));
    ExpectSkinnedNear(Position(uploaded, 0), moved, "the cloth's vertex");
    EXPECT_FALSE(renderer.IsAABBDirty());
    // The renderer's object sits at the origin without rotation, so the module's world centre (1,
    // 2, 3) has the same value in the root's space.
    ExpectSkinnedNear(renderer.GetStoredAABB().m_Center, Vector3f(1, 2, 3), "the cloth's bounds in the root's space");
}

TEST_F(SkinnedMeshRendererTest, AMeshWithoutSkinGetsItsStreamCopiedEachFrameWithItsBlendShapes)
{
    Mesh& mesh = MakeSkinnedQuad(false);
    const Vector3f deltas[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // The frame is reached in full at weight 100. A weight of 50 therefore adds half of the z
    // delta of 1 to vertex 0, while the zero deltas leave the other vertices where they are.
    mesh.AddBlendShapeFrame("Lift", 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh, false);
    RunHook();
    std::vector<uint8_t> copied = SkinBytes(renderer);
    ASSERT_EQ(copied.size(), size_t(4 * kSkinStride));
    ExpectSkinnedNear(Position(copied, 0), Vector3f(-0.5f, -0.5f, 0), "copied");
    renderer.SetBlendShapeWeight(0, 50.0f);
    RunHook();
    copied = SkinBytes(renderer);
    ExpectSkinnedNear(Position(copied, 0), Vector3f(-0.5f, -0.5f, 0.5f), "half the frame's delta");
    ExpectSkinnedNear(Position(copied, 1), Vector3f(0.5f, -0.5f, 0), "untouched vertex");
}

// Each case needs the setting, the capability and the absence of an active shape together. A
// weight of 0.5 on the second shape is enough to send the mesh to the CPU, even though the first
// weight is 0.
TEST_F(SkinnedMeshRendererTest, TheDeviceSkinsOnlyWithGpuSkinningOnAndNoActiveBlendShape)
{
    struct Case
    {
        bool setting;
        bool caps;
        std::vector<float> weights;
        bool gpu;
    };
    const Case cases[] = {
        {true, true, {}, true},
        {true, true, {0.0001f, 0.00005f}, true}, // trailing weights that small do not count
        {true, true, {0.0f, 0.5f}, false},
        {false, true, {}, false},
        {true, false, {}, false},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeSkinnedQuad();
        const Vector3f deltas[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        mesh.AddBlendShapeFrame("A", 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
        mesh.AddBlendShapeFrame("B", 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
        SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
        // The explicit awake makes the renderer hold its GPU skinning info, which the next
        // assertion requires before the path choice can be tested.
        renderer.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(renderer.GetGpuSkinningInfo(), nullptr);
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.SetBlendShapeWeight(int(i), c.weights[i]);
        // The setting and the capability are changed after the renderer is built, so the choice
        // must be made when the hook runs and not once at creation.
        s_GpuSkinning = c.setting;
        GetGraphicsCaps().hasGPUSkinning = c.caps;
        m_Device.gpuPasses.clear();
        renderer.RendererBecameVisible();
        RunHook();
        ASSERT_EQ(m_Device.gpuPasses.size(), c.gpu ? 1u : 0u) << c.setting << c.caps << c.weights.size();
        if (c.gpu)
        {
            const GpuSkinningParams& pass = m_Device.gpuPasses[0];
            EXPECT_EQ(pass.output, renderer.GetSkinBuffer()->GetBuffer());
            EXPECT_EQ(pass.output->m_Usage, 3) << "the stream-output mode";
            EXPECT_EQ(pass.source.buffer, mesh.GetDeviceBuffers()->streams[0].buffer);
            EXPECT_EQ(pass.boneInfluences, mesh.GetSkinWeightsBuffer(4));
            EXPECT_EQ(pass.vertexCount, 4);
            EXPECT_EQ(pass.bonesPerVertex, 4);
            EXPECT_EQ(pass.flags, kSkinChannels);
            EXPECT_TRUE(pass.runNow) << "the last pass of the frame runs the batch";
            // One matrix per bone is uploaded, so the two bones of the quad give two poses.
            EXPECT_EQ(m_Device.poses.size(), 2u);
        }
        else
            EXPECT_EQ(SkinBytes(renderer).size(), size_t(4 * kSkinStride)) << "the CPU jobs wrote the buffer";
        // Takes this case's renderer out of the skin list. It lives until TearDown, and left
        // visible it would add its own pass to the next case's count.
        renderer.RendererBecameInvisible();
    }
}

TEST_F(SkinnedMeshRendererTest, BonesPerVertexFollowQualityAndAnUnknownQualityTakesTheQualityLevels)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    struct Case
    {
        int quality, level, expected;
    };
    // A quality of 1 or 4 is used as it stands, and the others fall back to the level: quality 0
    // with level 2 gives 2, and quality 7 with level 1 gives 1.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 4, 1}, Case{4, 1, 4}, Case{3, 2, 2}, Case{7, 1, 1}})
    {
        renderer.SetQuality(c.quality);
        s_QualityWeights = c.level;
        // Prepares the skin without a device buffer and without running it. The returned info
        // belongs to the caller, which is why the loop frees it after each case.
        SkinMeshInfo* info = renderer.PrepareSkin(kSkinPrepareNoDeviceBuffer, nullptr);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->bonesPerVertex, c.expected) << c.quality;
        EXPECT_EQ(info->boneInfluences, mesh.GetBoneWeights(c.expected));
        FreeSkinMeshInfo(info);
    }
    // Quality 3 skins like the level's count instead of leaving the buffer unwritten.
    renderer.SetQuality(3);
    s_QualityWeights = 4;
    RunHook();
    const std::vector<uint8_t> skinned = SkinBytes(renderer);
    ASSERT_EQ(skinned.size(), size_t(4 * kSkinStride));
    // Vertex 2 is the one with two influences, so it would differ from the reference if the second
    // influence were dropped.
    ExpectSkinnedNear(Position(skinned, 2), Reference(renderer, 2), "4 bones");
}

TEST_F(SkinnedMeshRendererTest, SamplingGetsThePaletteRelativeToTheGivenMatrixAndMotionVectorsKeepThePreviousBuffer)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    Bone(renderer, 1).SetLocalRotation(QuarterTurnAboutZ());
    Matrix4x4f root;
    root.SetTranslate(Vector3f(0, 0, 5));
    SkinMeshInfo* info = renderer.PrepareSkinForSampling(root);
    ASSERT_NE(info, nullptr);
    // Sampling asks for the matrices alone, so neither vertex stream is filled in. The palette is
    // checked against root * bone * bind for bone 1, whose turn and offset would expose a wrong
    // order of multiplication.
    EXPECT_EQ(info->outputVertices, nullptr);
    EXPECT_EQ(info->inputVertices, nullptr);
    ASSERT_EQ(info->boneCount, 2);
    Matrix4x4f a, expected;
    MultiplyMatrices4x4(root, Bone(renderer, 1).GetLocalToWorldMatrix(), a);
    MultiplyMatrices4x4(a, mesh.GetBindposes()[1], expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(info->palette[1][i], expected[i], 1e-6f) << i;
    FreeSkinMeshInfo(info);
    EXPECT_EQ(renderer.GetSkinBuffer(), nullptr) << "no device buffer";

    // With skinned motion vectors the buffers swap at the previous-matrix step: the next skin
    // writes the older one and the node draws last frame's as its extra stream.
    RunHook();
    SharedGfxBuffer* first = renderer.GetSkinBuffer();
    // Marks the end of a frame for motion vectors. The current buffer becomes the previous one,
    // and the next hook has to write a different buffer so that the last frame's vertices stay
    // intact.
    renderer.UpdatePreviousMatrix();
    EXPECT_EQ(renderer.GetPreviousSkinBuffer(), first);
    RunHook();
    ASSERT_NE(renderer.GetSkinBuffer(), nullptr);
    EXPECT_NE(renderer.GetSkinBuffer(), first);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_GE(index, 0);
    // The payload is owned by the queue and not by the renderer, so the reference remains usable
    // after the renderer's settings change below.
    const auto& payload = *static_cast<const MeshRenderingData*>(queue.GetNode(index).payload);
    EXPECT_EQ(payload.replacementStream, renderer.GetSkinBuffer());
    EXPECT_EQ(payload.extraStream, first);
    renderer.SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer.GetPreviousSkinBuffer(), nullptr);
    // Switching motion vectors off makes the renderer drop its previous buffer. A count of exactly
    // 1 shows that the node holds its own reference, without which the buffer would be gone before
    // the draw.
    EXPECT_EQ(payload.extraStream->GetRefCount(), 1) << "the node keeps the buffer it draws";
}

TEST_F(SkinnedMeshRendererTest, AShapeSkinningRecordHoldsTheMeshDataAndSkinsOnlyWithInfluencesForEveryVertex)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(-1, 0, 0));
    SharedMeshData* data = mesh.GetSharedMeshData();
    // The count is compared relative to its starting value, since the mesh and others may already
    // hold references. The record must add one and ReleaseSkinningRecord must give it back.
    const int before = data->GetRefCount();
    SkinMeshInfo* record = renderer.PrepareShapeSkinning(worldToLocal);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sharedMeshData, data);
    EXPECT_EQ(data->GetRefCount(), before + 1) << "the influences' data stays while the record lives";
    ASSERT_NE(record->palette, nullptr);
    Matrix4x4f a, expected;
    MultiplyMatrices4x4(worldToLocal, Bone(renderer, 0).GetLocalToWorldMatrix(), a);
    MultiplyMatrices4x4(a, mesh.GetBindposes()[0], expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(record->palette[0][i], expected[i], 1e-6f) << i;
    ReleaseSkinningRecord(record);
    EXPECT_EQ(data->GetRefCount(), before);
    // Releasing a null record must be accepted, because preparing a skin can yield no record.
    ReleaseSkinningRecord(nullptr);

    // Influences for fewer vertices than the mesh has: the vertices are used unskinned.
    mesh.UnshareMeshData();
    mesh.GetSharedMeshData()->m_BoneWeights.resize_uninitialized(mesh.GetVertexCount() - 1);
    record = renderer.PrepareShapeSkinning(worldToLocal);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->palette, nullptr);
    EXPECT_EQ(record->boneInfluences, nullptr);
    ReleaseSkinningRecord(record);
    // A right triangle with legs 3 and 2 has area 3 * 2 / 2 = 3, which is exact in floating point.
    EXPECT_EQ(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0)), 3.0f);
}

TEST_F(SkinnedMeshRendererTest, BadBonesAreReportedAndTheRendererThatMustSkinIsNotDrawn)
{
    LogCapture log;
    Mesh& mesh = MakeSkinnedQuad();
    BoneInfluence weights[4] = {};
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    // Index 5 lies past the two bones, and one such vertex is enough for the whole mesh to be
    // refused. The -1 below means that no node was added, so stale or unskinned vertices are not
    // drawn.
    weights[3].boneIndex[0] = 5;
    mesh.SetBoneWeights(weights, 4);
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    EXPECT_TRUE(log.Contains("Bone influences do not match bones."));

    // Bones shorter than the bind poses skin nothing, silently.
    Mesh& good = MakeSkinnedQuad();
    SkinnedMeshRenderer& shortBones = MakeRenderer(&good);
    dynamic_array<PPtr<Transform>> one(kMemTempAlloc);
    // One bone is left for two bind poses. The log is counted just before PrepareSkin so that
    // messages from the first half of the test do not hide a new one.
    one.push_back(shortBones.GetBones()[0]);
    shortBones.SetBones(one);
    const size_t before = log.Count();
    EXPECT_EQ(shortBones.PrepareSkin(kSkinPrepareNoDeviceBuffer, nullptr), nullptr);
    EXPECT_EQ(log.Count(), before);

    // Script weights out of range are refused with the index and the channel count.
    shortBones.SetBlendShapeWeight(3, 1.0f);
    EXPECT_TRUE(log.Contains("Array index (3) is out of bounds (size=0)"));
    EXPECT_TRUE(shortBones.GetBlendShapeWeights().empty());
}

TEST_F(SkinnedMeshRendererTest, WeightsGrowToTheChannelCountAndAMeshDeletionLeavesNoChannels)
{
    Mesh& mesh = MakeSkinnedQuad();
    const Vector3f deltas[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const char* name : {"A", "B", "C"})
        mesh.AddBlendShapeFrame(name, 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 3u);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f) << "past the stored weights";
    // Setting channel 1 grows the stored weights to the full channel count of 3 and fills the rest
    // with 0. The valid count is then 2, because the trailing zero of channel 2 is not counted.
    renderer.SetBlendShapeWeight(1, 40.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 40.0f);
    EXPECT_EQ(renderer.GetValidBlendShapeWeightCount(), 2);

    // Sends the deletion notice straight to the renderer's handler while the mesh itself stays
    // alive. What is tested is the reaction to the message: the cached mesh is dropped, and
    // channel count and node follow from that.
    MessageData data;
    MessageHandler::HandleMessage(GetMessageHandler().GetClassTable(renderer.GetTypeRecord()->runtimeTypeIndex),
                                  &renderer, kOnDidModifyMeshDelete.messageID, data);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0u);
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 0.0f);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
}

TEST_F(SkinnedMeshRendererTest, AnimatorDrivenBonesBindThroughTheModuleAndOnlyANonEmptyBoneArrayClearsTheBinding)
{
    LogCapture log;
    FakeAnimationModule module;
    SetAnimationInterface(&module);
    Mesh& mesh = MakeSkinnedQuad();
    const uint32_t hashes[] = {11u, 12u};
    // Two hashes match the two bind poses, as the binding requires. The fake module turns them
    // into skeleton nodes 11 and 12.
    mesh.GetBoneNameHashes().assign(hashes, hashes + 2);
    GameObject& animated = MakeObject("Animated");
    core::string error;
    ASSERT_NE(AddComponentByName(animated, "Animator", &error), nullptr) << error.c_str();
    // The renderer's object is a child of the animated one, so the animator is found by walking up
    // the hierarchy. The renderer has no bones of its own, and the binding supplies the matrices
    // instead.
    GameObject& child = MakeObject("Body", &Tr(animated));
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(child, "SkinnedMeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    renderer->SetSharedMesh(&mesh);
    renderer->BindBonesToAnimator();
    ASSERT_NE(renderer->GetBoundAnimator(), nullptr);
    EXPECT_EQ(std::vector<uint16_t>(renderer->GetAnimatorBinding().begin(), renderer->GetAnimatorBinding().end()),
              (std::vector<uint16_t>{11, 12}));

    // The module's skin-matrix job fills the palette before the skinning job reads it.
    renderer->RendererBecameVisible();
    RunHook();
    const std::vector<uint8_t> skinned = SkinBytes(*renderer);
    ASSERT_EQ(skinned.size(), size_t(4 * kSkinStride));
    ExpectSkinnedNear(Position(skinned, 0), Vector3f(-0.5f, -0.5f, 2.0f), "the module's matrices");

    // The same call is made with an empty and with a filled array, since explicit bones replace
    // the animator as the source of matrices while an empty array offers nothing to replace it
    // with.
    renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    EXPECT_NE(renderer->GetBoundAnimator(), nullptr) << "an empty array keeps the binding";
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(&Tr(child)));
    renderer->SetBones(bones);
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
    EXPECT_TRUE(renderer->GetAnimatorBinding().empty());

    // The skeleton going invalid (event kind 3) drops the binding too.
    renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    renderer->BindBonesToAnimator();
    ASSERT_NE(renderer->GetBoundAnimator(), nullptr);
    renderer->GetBoundAnimator()->InvokeEvent(kAnimatorSkeletonInvalidatedEvent);
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);

    // Hashes that do not match the bind poses give no binding and the unskinned copy is drawn.
    mesh.GetBoneNameHashes().assign(hashes, hashes + 1);
    renderer->BindBonesToAnimator();
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    RunHook();
    const std::vector<uint8_t> copied = SkinBytes(*renderer);
    ExpectSkinnedNear(Position(copied, 0), Vector3f(-0.5f, -0.5f, 0.0f), "the stream copy");
}

TEST_F(SkinnedMeshRendererTest, TheBlendShapeBindingConvertsChannelNamesAndBindsByTheirHash)
{
    FakeAnimationModule module;
    SetAnimationInterface(&module);
    // Cleaning up first removes a handler that class registration may have left behind, so the
    // count below starts from a known state. The module is set beforehand because registration
    // goes to the current one.
    SkinnedMeshRenderer::CleanupClass();
    SkinnedMeshRenderer::InitializeClass();
    SkinnedMeshRenderer::InitializeClass();
    ASSERT_EQ(module.registered.size(), 1u) << "one handler per run, however often the hook runs";
    EXPECT_EQ(module.registered.back().classID, 137);
    EXPECT_EQ(module.registered.back().kind, kBlendShapeBindingKind);
    ASSERT_EQ(module.registered.back().binding, GetBlendShapeAnimationBinding());
    BlendShapeAnimationBinding& binding = *GetBlendShapeAnimationBinding();

    Mesh& mesh = MakeSkinnedQuad();
    const Vector3f deltas[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    mesh.AddBlendShapeFrame("Smile", 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
    mesh.AddBlendShapeFrame("Frown", 100.0f, deltas, 4, nullptr, 0, nullptr, 0);
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);

    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("blendShape.Frown", true, generic)) << "no object-reference curves";
    EXPECT_FALSE(binding.GenerateBinding("material.Frown", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Frown", false, generic));
    // The attribute is the hash of the channel name with the "blendShape." prefix taken off, and
    // binding later matches that hash against the mesh's channels.
    EXPECT_EQ(generic.attribute, ComputeCRC32OfString("Frown"));
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(renderer, generic, bound), kBindingValueFloat);
    // The bound curve carries the channel index. "Frown" was added second, so the word is 1, and
    // the float calls below reach weight 1 through it without searching by name.
    EXPECT_EQ(GetBoundCurveHandlerWord(bound), 1u);
    binding.SetFloatValue(bound, 30.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 30.0f);
    EXPECT_EQ(binding.GetFloatValue(bound), 30.0f);
    GenericBinding missing;
    // Generating a binding checks the form of the attribute and not whether the channel exists.
    // The unknown name is found out in BindValue, where a renderer and its mesh are at hand.
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Nope", false, missing));
    EXPECT_EQ(binding.BindValue(renderer, missing, bound), kNotBound);

    EXPECT_EQ(binding.SerializedPathToCurveAttributeOf(renderer, "m_BlendShapeWeights.Array.data[1]"),
              core::string("blendShape.Frown"));
    // The mesh has two channels, so index 2 has no name to return. A path to another property
    // gives an empty string in the same way.
    EXPECT_EQ(binding.SerializedPathToCurveAttributeOf(renderer, "m_BlendShapeWeights.Array.data[2]"), core::string());
    EXPECT_EQ(binding.SerializedPathToCurveAttributeOf(renderer, "m_Materials.Array.data[0]"), core::string());
    EXPECT_EQ(binding.CurveAttributeToSerializedPathOf(renderer, generic),
              core::string("m_BlendShapeWeights.Array.data[1]"));
    // Removes the handler registered with this test's module, so that it is not carried over to
    // the next test.
    CleanupBlendShapeAnimationBinding();
}

TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesOnlyWhenAskedAndEmptyBonesDoNotWidenThem)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    const AABB first = renderer.GetLocalBounds();
    EXPECT_FALSE(renderer.IsAABBDirty());
    ExpectSkinnedNear(first.m_Extent, Vector3f(0.5f, 0.5f, 0), "the quad from its bones");

    // Offscreen updates off: an invisible renderer keeps its last box when the bones move.
    renderer.RendererBecameInvisible();
    Bone(renderer, 1).SetLocalPosition(Vector3f(3.0f, 0, 0));
    const AABB kept = renderer.GetLocalBounds();
    ExpectSkinnedNear(kept.m_Center, first.m_Center, "kept");
    // On: the bounds come from the bones every frame, visible or not.
    renderer.SetUpdateWhenOffscreen(true);
    // Bone 1's vertices lie at x = 0 in its own space, so the right edge of the box lands on the
    // bone's position, x = 3.
    const AABB followed = renderer.GetLocalBounds();
    EXPECT_NEAR(followed.m_Center.x + followed.m_Extent.x, 3.0f, 1e-5f) << "bone 1 moved to x = 3";

    // A bone that influences no vertex does not widen the box, wherever it goes.
    Mesh& leftOnly = MakeSkinnedQuad(true, "LeftOnly");
    BoneInfluence weights[4] = {};
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    leftOnly.SetBoneWeights(weights, 4);
    SkinnedMeshRenderer& single = MakeRenderer(&leftOnly);
    // With all weights on bone 0, bone 1 has an empty box. If that empty box were merged as a
    // point, the right edge would be near x = 100 instead of below 1.
    Bone(single, 1).SetLocalPosition(Vector3f(100.0f, 0, 0));
    single.SetUpdateWhenOffscreen(true);
    const AABB narrow = single.GetLocalBounds();
    EXPECT_LT(narrow.m_Center.x + narrow.m_Extent.x, 1.0f);

    // Bounds set by a script are kept: not dirty any more.
    renderer.SetUpdateWhenOffscreen(false);
    // Offscreen updates are switched off first, because with them on the bounds would be computed
    // from the bones again and replace this box.
    renderer.SetLocalBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    EXPECT_FALSE(renderer.IsAABBDirty());
    ExpectSkinnedNear(renderer.GetLocalBounds().m_Extent, Vector3f(2, 2, 2), "the script's box");
}

TEST_F(SkinnedMeshRendererTest, ANegativelyScaledRootKeepsOnlyTheMirroringBitAndAPlainTranslationRotation)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    GameObject& rootObject = MakeObject("Root");
    Tr(rootObject).SetLocalPosition(Vector3f(1, 2, 3));
    // One negative axis out of three mirrors the space, which gives the odd-negative type. The
    // matrix check then shows that neither the factor 2 nor the sign remains in the world matrix.
    Tr(rootObject).SetLocalScale(Vector3f(-2, 2, 2));
    renderer.SetRootBone(&Tr(rootObject));
    renderer.UpdateTransformInfo();
    const RendererData& data = renderer.GetRendererData();
    EXPECT_EQ(data.transformType, uint32_t(kOddNegativeScaleTransform));
    Matrix4x4f expected;
    expected.SetTR(Vector3f(1, 2, 3), Quaternionf::identity());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data.worldMatrix[i], expected[i]) << i;
}

TEST_F(SkinnedMeshRendererTest, BakingWritesTheDeformedShapeInTheRenderersFrameWithoutBones)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    Tr(renderer.GetGameObject()).SetLocalScale(Vector3f(2, 2, 2));
    GameObject& elsewhere = MakeObject("Elsewhere");
    Tr(elsewhere).SetLocalPosition(Vector3f(50, 0, 0));
    // The root bone is placed 50 units away so that a bake relative to it, and not to the
    // renderer, would be off by an amount no tolerance could hide.
    renderer.SetRootBone(&Tr(elsewhere));
    Bone(renderer, 1).SetLocalRotation(QuarterTurnAboutZ());

    Mesh& target = MakeSkinnedQuad(false, "Baked");
    const BoneInfluence some[4] = {};
    // The target gets bone weights on purpose, so that the check after the bake shows them being
    // removed and not merely absent from the start.
    target.SetBoneWeights(some, 4);
    renderer.BakeMesh(target);
    EXPECT_FALSE(target.GetSharedMeshData()->HasBoneWeights());
    EXPECT_EQ(renderer.GetRootBone(), &Tr(elsewhere)) << "the root is restored";
    EXPECT_NE(target.GetSharedMeshData(), mesh.GetSharedMeshData());
    EXPECT_EQ(target.GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
    EXPECT_EQ(target.GetSubMeshCount(), 1);
    // Scale 2 applied, root bone ignored: vertex 1 is bone 1's (at x = 1 in world) turned round it.
    Vector3f baked1;
    std::memcpy(&baked1, target.GetVertexData().GetDataPtr() + kSkinStride, sizeof(baked1));
    // Vertex 1 turns to (1, 0) in the unscaled frame as in the first test, and the object's scale
    // of 2 makes it (2, 0).
    ExpectSkinnedNear(baked1, Vector3f(2.0f, 0.0f, 0.0f), "in the renderer's frame, scaled");
    EXPECT_GT(target.GetLocalAABB().m_Extent.x, 0.0f);

    // Baking into its own mesh changes nothing.
    const std::vector<uint8_t> before(mesh.GetVertexData().GetDataPtr(),
                                      mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize());
    renderer.BakeMesh(mesh);
    EXPECT_TRUE(mesh.GetSharedMeshData()->HasBoneWeights());
    EXPECT_EQ(std::vector<uint8_t>(mesh.GetVertexData().GetDataPtr(),
                                   mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize()),
              before);
}

TEST_F(SkinnedMeshRendererTest, TheSerializedFormListsItsFieldsAfterTheRendererOnesAtVersionTwo)
{
    Mesh& mesh = MakeSkinnedQuad();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    TypeTree tree;
    GenerateTypeTree(renderer, tree, kReadWriteFromSerializedFile);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "SkinnedMeshRenderer");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    std::vector<std::string> children;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        children.push_back(child.Name());
    const std::vector<std::string> tail = {"m_Quality", "m_UpdateWhenOffscreen", "m_SkinnedMotionVectors",
                                           "m_Mesh", "m_Bones", "m_BlendShapeWeights", "m_RootBone", "m_AABB",
                                           "m_DirtyAABB"};
    ASSERT_GE(children.size(), tail.size());
    // The end of the list is compared and not the whole, so fields added earlier in the base
    // renderer do not break the test. The check on m_SortingOrder fixes where the base fields
    // stop.
    EXPECT_EQ(std::vector<std::string>(children.end() - long(tail.size()), children.end()), tail);
    EXPECT_EQ(children[children.size() - tail.size() - 1], "m_SortingOrder");
    for (const char* aligned : {"m_SkinnedMotionVectors", "m_Bones", "m_DirtyAABB"})
        EXPECT_NE(root.FindChildByPath(aligned).GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u) << aligned;
    EXPECT_NE(root.FindChildByPath("m_DirtyAABB").GetNode().m_MetaFlags & 1u, 0u);
    EXPECT_EQ(root.FindChildByPath("m_Quality").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
}

namespace
{
// Holds every job worker in a job of its own until opened, so that the skinning jobs a frame
// submits wait in the queue while the main thread goes on; nothing else waits on them before
// the device worker reaches a node's wait.
class JobWorkerGate
{
public:
    // Opens the gate when a test leaves early on a failed assertion. Workers would otherwise stay
    // blocked in Hold, using the mutex of a gate that is gone.
    ~JobWorkerGate() { Open(); }
    // Must be paired with Open before it is called again, since assigning m_Fences drops the
    // previous fences without waiting on them.
    void Close()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Open = false;
            m_Held = 0;
        }
        // The fences are created in full before the first submission, so the vector does not grow
        // and move them while jobs are being submitted. There is one for each worker, because a
        // held job blocks exactly one worker.
        m_Fences.assign(size_t(GetWorkerThreadCount()), JobGroupFence());
        for (JobGroupFence& fence : m_Fences)
            SubmitJob(fence, &Hold, this);
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Returning before every worker is held would let a free one pick up a skinning job
        // submitted next, and the order the tests depend on would be lost.
        m_Changed.wait(lock, [this] { return m_Held == int(m_Fences.size()); });
    }
    // Can be called repeatedly: after the first call no fences are left to wait for. The wait
    // makes sure no Hold job still uses the gate's members when Open returns.
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Open = true;
        }
        m_Changed.notify_all();
        for (JobGroupFence& fence : m_Fences)
            WaitForFence(fence);
        m_Fences.clear();
    }

private:
    static void Hold(void* data)
    {
        JobWorkerGate& gate = *static_cast<JobWorkerGate*>(data);
        std::unique_lock<std::mutex> lock(gate.m_Mutex);
        ++gate.m_Held;
        gate.m_Changed.notify_all();
        // Releases the mutex while waiting, so the other workers can count themselves in. Close
        // and the held jobs share one condition variable, hence notify_all above: a single wake-up
        // could go to another held worker and leave Close waiting.
        gate.m_Changed.wait(lock, [&gate] { return gate.m_Open; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = true;
    int m_Held = 0;
    std::vector<JobGroupFence> m_Fences;
};

// An empty subclass puts the threaded tests in a suite of their own name while they share the
// fixture's setup, so they can be selected by themselves.
class SkinnedMeshRendererThreads : public SkinnedMeshRendererTest
{
};
} // namespace

TEST_F(SkinnedMeshRendererThreads, AHundredRenderersSkinnedThroughTheHookOnTheWorkersMatchTheReferenceEveryFrame)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    Mesh& mesh = MakeSkinnedQuad();
    for (int i = 0; i < 100; ++i)
        renderers.push_back(&MakeRenderer(&mesh));
    for (int frame = 0; frame < 4; ++frame)
    {
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            // This is the half angle, differing by renderer and frame. Renderers with i % 7 == 0
            // stay at rest, and the largest is 0.05 * 4 * 6 = 1.2, a turn of 2.4 radians, so a
            // result mixed up between renderers shows.
            const float angle = 0.05f * float(frame + 1) * float(i % 7);
            Bone(*renderers[i], 1).SetLocalRotation(Quaternionf(0, 0, std::sin(angle), std::cos(angle)));
        }
        RunHook();
        // Each renderer's node waits on its own job; a mesh change meanwhile leaves the jobs'
        // source alone (they hold the shared data).
        if (frame == 2)
            mesh.UnshareMeshData();
        RenderNodeQueue queue;
        for (SkinnedMeshRenderer* renderer : renderers)
            ASSERT_GE(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            // The wait inside covers the whole device, so the first iteration finishes the jobs of
            // all renderers and the later ones just copy their bytes.
            const std::vector<uint8_t> skinned = SkinBytes(*renderer);
            ASSERT_EQ(skinned.size(), size_t(4 * kSkinStride));
            for (int v = 0; v < 4; ++v)
                ExpectSkinnedNear(Position(skinned, v), Reference(*renderer, v), "frame");
        }
    }
}

TEST_F(SkinnedMeshRendererThreads, TheHookOverTheThreadedClientWaitsOnEveryRenderersJobBeforeItsNode)
{
    std::vector<SkinnedMeshRenderer*> renderers;
    // What each node's draw must show, per frame and renderer, computed on the main thread.
    std::vector<std::vector<Vector3f>> expected;
    // Declared outside the block so that it outlives the threaded client and its recorded draws
    // can be read once the worker has finished.
    SkinningTestDevice real;
    {
        ThreadedTestClient threaded(real);
        ScopedCurrentGfxDevice current(threaded.Client());
        SetMainGfxDevice(&threaded.Client());
        // The mesh's buffers, which the nodes draw beside the skin buffers, come from the client.
        Mesh& mesh = MakeSkinnedQuad();
        for (int i = 0; i < 100; ++i)
            renderers.push_back(&MakeRenderer(&mesh));
        // Declared after the client, so on an early exit the gate is destroyed first and frees the
        // job workers before the client shuts down.
        JobWorkerGate gate;
        for (int frame = 0; frame < 3; ++frame)
        {
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                const float angle = 0.1f * float(frame + 1) * float(i % 5);
                Bone(*renderers[i], 1).SetLocalRotation(Quaternionf(0, 0, std::sin(angle), std::cos(angle)));
            }
            // The jobs stay queued until every node of the frame has been drawn through the
            // client: a draw the worker replays before its job ran shows the unskinned buffer.
            gate.Close();
            RunHook();
            RenderNodeQueue queue;
            const uint32_t channels = kSkinChannels;
            for (SkinnedMeshRenderer* renderer : renderers)
            {
                const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
                ASSERT_GE(index, 0);
                // A zero fence means the renderer has handed its wait over while adding the node.
                // The job workers are still held here, so the wait has to travel with the client's
                // commands to be met later on the device worker.
                EXPECT_EQ(renderer->GetGeometryJobFence(), 0u) << "waited before the node";
                queue.GetNode(index).drawCallback(queue, index, &channels, 0);
                std::vector<Vector3f> positions;
                // The reference is taken now because the bones turn again in the next frame, long
                // before the draws are read. It is pushed in draw order, so three frames of 100
                // renderers give 300 entries.
                for (int v = 0; v < 4; ++v)
                    positions.push_back(Reference(*renderer, v));
                expected.push_back(std::move(positions));
            }
            gate.Open();
        }
        // Their buffers go through the client that made them.
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            GameObject* go = &renderer->GetGameObject();
            // The object leaves the fixture's list before it is destroyed, or TearDown would
            // destroy it a second time. The mesh below is treated the same way.
            std::erase(m_GameObjects, go);
            DestroyObjectChecked(go, false);
        }
        std::erase_if(m_Meshes, [&](const auto& held) { return held.first == &mesh; });
        DestroyObjectChecked(&mesh, false);
        // The client is still usable here: its jobs are finished first, then the fixture's device
        // becomes the main one again, and only then does the client end. TearDown thus does not
        // meet a client that is gone.
        threaded.Client().WaitOnAllGeometryJobs();
        SetMainGfxDevice(&m_Device);
        threaded.Finish();
    }
    // The worker is gone: its draws are ours to read.
    ASSERT_EQ(real.draws.size(), expected.size());
    // Draws come in submission order, so entry d belongs to frame d / 100 and renderer d % 100,
    // matching the way expected was filled.
    for (size_t d = 0; d < real.draws.size(); ++d)
    {
        ASSERT_EQ(real.draws[d].vertices.size(), size_t(4 * kSkinStride)) << d;
        for (int v = 0; v < 4; ++v)
            ExpectSkinnedNear(Position(real.draws[d].vertices, v), expected[d][size_t(v)], "drawn after its job");
    }
}

// A script changes the mesh's blend shapes, or destroys the mesh, while the frame's skinning job
// is still queued (the job workers held, the device worker not yet at the node's wait): the job
// applies the frames it was prepared with, from the payloads it holds, and never reads the mesh.
TEST_F(SkinnedMeshRendererThreads, AQueuedJobAppliesItsOwnFramesWhileTheMeshsBlendShapesChangeOrTheMeshGoes)
{
    for (const bool destroy : {false, true})
    {
        SkinningTestDevice real;
        {
            ThreadedTestClient threaded(real);
            ScopedCurrentGfxDevice current(threaded.Client());
            SetMainGfxDevice(&threaded.Client());
            Mesh& mesh = MakeSkinnedQuad(false, destroy ? "Destroyed" : "Edited");
            const Vector3f lift[] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            mesh.AddBlendShapeFrame("Lift", 100.0f, lift, 4, nullptr, 0, nullptr, 0);
            SkinnedMeshRenderer& renderer = MakeRenderer(&mesh, false);
            // Full weight gives vertex 0 a z of 1 from the original frame, which is the value the
            // final check looks for.
            renderer.SetBlendShapeWeight(0, 100.0f);
            JobWorkerGate gate;
            gate.Close();
            RunHook();
            // Both variants destroy the mesh within this block, so it is taken off the fixture's
            // list up front.
            std::erase_if(m_Meshes, [&](const auto& held) { return held.first == &mesh; });
            if (destroy)
                DestroyObjectChecked(&mesh, false);
            else
            {
                // The new deltas differ from the old ones in all four vertices. A job that read
                // the edited mesh would move vertex 1 as well, which the old frame leaves alone,
                // and would not leave vertex 0 at z = 1.
                const Vector3f sink[] = {{0, 0, -7}, {0, 0, -7}, {0, 0, -7}, {0, 0, -7}};
                mesh.ClearBlendShapes();
                mesh.AddBlendShapeFrame("Lift", 100.0f, sink, 4, nullptr, 0, nullptr, 0);
                // A second frame changes the number of frames as well as their contents, so the
                // stored frame arrays are altered in size while the job is queued.
                mesh.AddBlendShapeFrame("Lift", 200.0f, sink, 4, nullptr, 0, nullptr, 0);
                // The node's wait comes after the edit: only then may the device worker run the job.
                RenderNodeQueue queue;
                const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
                ASSERT_GE(index, 0);
                const uint32_t channels = kSkinChannels;
                queue.GetNode(index).drawCallback(queue, index, &channels, 0);
            }
            // The workers are released after the edit or the destruction, which guarantees that
            // the job runs against a mesh that has already changed.
            gate.Open();
            GameObject* go = &renderer.GetGameObject();
            std::erase(m_GameObjects, go);
            DestroyObjectChecked(go, false);
            if (!destroy)
                DestroyObjectChecked(&mesh, false);
            threaded.Client().WaitOnAllGeometryJobs();
            SetMainGfxDevice(&m_Device);
            threaded.Finish();
        }
        // The job mapped the skin buffer and was waited on before the buffer was unmapped.
        EXPECT_FALSE(real.LogOf("EndBufferWrite").empty()) << destroy;
        // The destroyed variant adds no node and so has no draw to compare. What it checks is that
        // the job ran to the end and its buffer write was closed.
        if (destroy)
            continue;
        ASSERT_EQ(real.draws.size(), 1u);
        ASSERT_EQ(real.draws[0].vertices.size(), size_t(4 * kSkinStride));
        ExpectSkinnedNear(Position(real.draws[0].vertices, 0), Vector3f(-0.5f, -0.5f, 1.0f), "the prepared frame");
        ExpectSkinnedNear(Position(real.draws[0].vertices, 1), Vector3f(0.5f, -0.5f, 0.0f), "untouched vertex");
    }
}
