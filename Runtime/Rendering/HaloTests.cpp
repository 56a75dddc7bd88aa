/*
 * Exercises halos from handle bookkeeping through vertex writing to the batched strip draw, on a
 * test device that records its draws, so no pixels are compared. The fixture gives each test a new
 * device, its own GraphicsSettings with a halo shader, and a current camera. Tests fill the global
 * halo manager directly or through Halo and Light components, call Render, and then look at the
 * manager's entries, the recorded jobs and draws, or vertex bytes decoded by HaloVertexAt. The
 * settings slot and the current camera are global, so TearDown resets them and empties the
 * manager, while the halo material can survive from one test to the next.
 */
#include "Runtime/Rendering/Halo.h"

#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The comma expression runs both registrations during static initialisation, before main starts
// any test, and then yields true. SetUp asserts on the result.
const bool s_HaloClassesAdded =
    (AddClassListRegistrar(&RegisterLoadingClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// One vertex in decoded form. The packed fields are 12 + 4 + 4 + 4 = 24 bytes, the stride the
// strip draw is expected to report.
struct HaloVertexSeen
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};

// Copies field by field, because a byte buffer promises no alignment for floats. With the stride
// of 24, index 2 starts at byte 48. The index is not checked against the buffer's end.
HaloVertexSeen HaloVertexAt(const uint8_t* bytes, int index)
{
    HaloVertexSeen seen;
    const uint8_t* at = bytes + size_t(index) * kHaloVertexStride;
    std::memcpy(&seen.position, at, 12);
    std::memcpy(&seen.color, at + 12, 4);
    std::memcpy(&seen.u, at + 16, 4);
    std::memcpy(&seen.v, at + 20, 4);
    return seen;
}

// Keeps how many jobs each dynamic geometry batch had and the topology it drew with.
class HaloTestDevice : public WarmupTestDevice
{
public:
    using WarmupTestDevice::WarmupTestDevice;
    // Notes the batch and then forwards it unchanged, so the base device still records the draw.
    // Each batch adds one element to jobCounts and one vertex count per job to recordVertexCounts;
    // an empty jobCounts therefore means that nothing was scheduled.
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc job, DynamicGeometryJobCompletion completion,
                                     DynamicGeometryJobHeader* header, int entryCount, GfxPrimitiveType topology,
                                     DynamicGeometryChunk& chunk) override
    {
        jobCounts.push_back(entryCount);
        for (int i = 0; i < entryCount; ++i)
            recordVertexCounts.push_back(header->entries[i].vertexCount);
        WarmupTestDevice::ScheduleDynamicGeometryJobs(job, completion, header, entryCount, topology, chunk);
    }
    std::vector<int> jobCounts;
    std::vector<uint32_t> recordVertexCounts;
};

class HaloTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_HaloClassesAdded);
        ShaderWarmupFixture::SetUp();
        // The scope was made for a device, so it is dropped before the assignment below destroys
        // the old one. A new scope then makes the HaloTestDevice current.
        m_Scope.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<HaloTestDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        CreateHaloManager();
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        Shader* shader = MakeShader("Hidden/HaloTest", {MakeWarmupPass("Halo", nullptr)});
        // 0x0D is the same channel mask the GLES halo test sets for position, colour and one
        // texture coordinate.
        SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, 0x0D);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = shader;
        m_CameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        // The camera belongs to m_CameraObject and goes away with it, so it is not destroyed
        // separately.
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::s_TypeRecord));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The current camera is cleared first, so the render manager does not keep a pointer to
        // the camera destroyed below.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (GameObject* made : m_Made)
            DestroyObjectChecked(made, true);
        DestroyObjectChecked(m_CameraObject, true);
        // Entries this test left behind (a manager made here starts empty in the next).
        HaloManager& manager = *GetHaloManager();
        // Each pass removes the last entry by its own handle, so the list shrinks until the loop
        // ends.
        while (!manager.GetEntries().empty())
            manager.RemoveHalo(manager.GetEntries().back().handle);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    // The cast holds only after SetUp has replaced the base fixture's device with a
    // HaloTestDevice.
    HaloTestDevice& Device() { return static_cast<HaloTestDevice&>(*m_Device); }
    // AddHalo makes an entry with default values and UpdateHalo fills it in, so both calls are
    // needed. The colour is opaque white, which makes any fading visible in the vertex bytes.
    int AddHaloAt(const Vector3f& position, float size, uint32_t layerMask = 1)
    {
        HaloManager& manager = *GetHaloManager();
        const int handle = manager.AddHalo();
        manager.UpdateHalo(handle, position, ColorRGBA32(255, 255, 255, 255), size, layerMask);
        return handle;
    }
    // The caller passes the culling results so that a test can set a replacement shader. No
    // projection is set, since the tests look at vertices and counts, not at pixels.
    void Render(const CullingResults& results)
    {
        ShaderStateContext state;
        GetHaloManager()->RenderHalos(results, state, m_Camera->GetWorldToCameraMatrix());
    }
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    // Objects listed here are destroyed in TearDown, even when a failed assertion leaves the test
    // early.
    std::vector<GameObject*> m_Made;
};

// The four "rgba" bytes are red, green, blue, alpha in every stream: a byte-swapped stream keeps
// them as they are (its reader reverses the word and the colour reverses it back), while the
// size is reversed like any float.
TEST_F(HaloTest, TheColourReadsBackByteForByteFromASwappedStream)
{
    auto* halo = static_cast<Halo*>(Object::Produce(TypeOf<Halo>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    halo->Reset();
    halo->SetColor(ColorRGBA32(10, 20, 30, 40));
    halo->SetSize(2.5f);
    const dynamic_array<uint8_t> native = WriteObject(*halo);
    ASSERT_GE(native.size(), 8u);
    const uint8_t rgba[] = {10, 20, 30, 40};
    // Colour and size are the last two fields, four bytes each, so the colour starts eight bytes
    // before the end and the size four.
    ASSERT_EQ(std::memcmp(native.data() + native.size() - 8, rgba, 4), 0) << "stored red first";
    // The other byte order: the size's word reversed; the colour, the null reference's zeros and
    // the one-byte enabled flag as they were.
    dynamic_array<uint8_t> swapped = native;
    // 2.5f is 0x40200000: bytes 00 00 20 40 in little-endian order become 40 20 00 00.
    std::reverse(swapped.end() - 4, swapped.end());
    struct Case
    {
        bool swap;
        const dynamic_array<uint8_t>* bytes;
    };
    // The native stream is the control: both byte orders have to give the same object.
    for (const Case& c : {Case{false, &native}, Case{true, &swapped}})
    {
        // A new object for each case, so a value from the first read cannot make the second one
        // pass.
        auto* read = static_cast<Halo*>(Object::Produce(TypeOf<Halo>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        const size_t end = c.swap ? ReadObject<SwappedStreamReadTransfer>(*c.bytes, *read, kSwapEndianess)
                                  : ReadObject<StreamReadTransfer>(*c.bytes, *read);
        // The reader has to stop exactly at the end of the stream, with no byte left over or read
        // twice.
        EXPECT_EQ(end, native.size()) << c.swap;
        EXPECT_EQ(read->GetColor(), ColorRGBA32(10, 20, 30, 40)) << c.swap;
        EXPECT_EQ(read->GetSize(), 2.5f) << c.swap;
        DestroyObjectChecked(read, true);
    }
    DestroyObjectChecked(halo, true);
}

TEST_F(HaloTest, HandlesAscendAndTheLastOneIsTakenAgain)
{
    HaloManager& manager = *GetHaloManager();
    // The exact handles expected below hold only for a manager that starts empty.
    ASSERT_TRUE(manager.GetEntries().empty());
    EXPECT_EQ(manager.AddHalo(), 1);
    EXPECT_EQ(manager.AddHalo(), 2);
    EXPECT_EQ(manager.AddHalo(), 3);
    // A new handle is one above the last entry's. Removing 3 leaves 2 last, so 3 comes again;
    // removing 2 from the middle leaves 3 last, so the next is 4 and the gap is not filled.
    manager.RemoveHalo(3);
    EXPECT_EQ(manager.AddHalo(), 3);
    manager.RemoveHalo(2);
    EXPECT_EQ(manager.AddHalo(), 4);
    ASSERT_EQ(manager.GetEntries().size(), 3u);
    EXPECT_EQ(manager.GetEntries()[0].handle, 1);
    EXPECT_EQ(manager.GetEntries()[1].handle, 3);
    EXPECT_EQ(manager.GetEntries()[2].handle, 4);
    // Unknown handles change nothing.
    manager.RemoveHalo(9);
    manager.UpdateHalo(9, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 7.0f, 8);
    EXPECT_EQ(manager.GetEntries().size(), 3u);
    // This entry was added but never updated, so it shows the defaults: opaque black, size 1,
    // layer mask 1. It also proves that the update of handle 9 did not land on the last entry.
    const HaloEntry& fresh = manager.GetEntries()[2];
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);
}

TEST_F(HaloTest, NearHalosFadeByDepthAndFarOnesKeepTheirColour)
{
    // Depth is a view-space z, negative in front of the camera. The fade factor f grows from 0 at
    // one size away to its full value at two sizes. For depth 1.5 and size 1, 255 * 129 = 32895,
    // and shifted right by 8 that is 128.
    struct Case
    {
        float size, depth;
        uint8_t expected;
    } cases[] = {
        {1.0f, -1.5f, 128}, // f = 128: (255 * 129) >> 8
        {1.0f, -1.0f, 0},   // exactly at its size: (255 * 1) >> 8
        {1.0f, -2.0f, 255}, // from twice its size outward: unchanged
        {2.0f, -10.0f, 255},
    };
    for (const Case& c : cases)
    {
        // World z has the opposite sign to the view depth, so depth -1.5 puts the halo at z = 1.5.
        const HaloEntry halo{Vector3f(0, 0, -c.depth), ColorRGBA32(255, 255, 255, 255), c.size, 1, 1};
        uint8_t bytes[kHaloVertexCount * kHaloVertexStride];
        WriteHaloVertices(halo, c.depth, Vector3f(0, 0, 0), 0, false, bytes);
        const ColorRGBA32 color = HaloVertexAt(bytes, 0).color;
        // Alpha is expected to fade by the same factor as red, green and blue.
        EXPECT_EQ(color, ColorRGBA32(c.expected, c.expected, c.expected, c.expected)) << c.size << " " << c.depth;
    }
}

TEST_F(HaloTest, AStripRingsTheCentreWithDegenerateEnds)
{
    const HaloEntry halo{Vector3f(0, 0, 10), ColorRGBA32(10, 20, 30, 255), 2.0f, 1, 1};
    uint8_t bytes[kHaloVertexCount * kHaloVertexStride];
    // The strip has 21 vertices: the centre at 0, 1, 19, 20 and the odd places between, and nine
    // ring points at 2, 4 and so on to 18. Nine points make eight segments, because the last
    // repeats the first.
    WriteHaloVertices(halo, -10.0f, Vector3f(0, 0, 0), 0, true, bytes);
    const HaloVertexSeen centre = HaloVertexAt(bytes, 0);
    // A third of the size farther from the camera than the halo.
    EXPECT_NEAR(centre.position.z, 10.0f + 2.0f * 0.333f, 1e-4f);
    EXPECT_EQ(centre.u, 0.5f);
    EXPECT_EQ(centre.color, ColorRGBA32(30, 20, 10, 255)); // swapped for a BGRA device
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        // The comparison is bit for bit. Triangles with a repeated corner cover nothing only when
        // the points are identical, and that is what lets several halos share one strip without
        // visible joins.
        const HaloVertexSeen seen = HaloVertexAt(bytes, i);
        EXPECT_EQ(std::memcmp(&seen.position, &centre.position, 12), 0) << i;
    }
    // Ring: first and last ring points are both P - R, at (0, 0.5), size 2 from the centre.
    const HaloVertexSeen first = HaloVertexAt(bytes, 2);
    const HaloVertexSeen last = HaloVertexAt(bytes, 18);
    EXPECT_EQ(first.u, 0.0f);
    EXPECT_EQ(first.v, 0.5f);
    // Identical first and last points close the disc without a crack.
    EXPECT_EQ(std::memcmp(&first.position, &last.position, 12), 0);
    EXPECT_NEAR(Magnitude(first.position - halo.position), 2.0f, 1e-4f);
    // For a halo straight ahead the ring stays in the plane z = 10; only the centre is pushed
    // back.
    EXPECT_NEAR(first.position.z, 10.0f, 1e-4f);
    // Straight above the camera the (1, 0, 0) hint gives the axes: still a disc of the size.
    const HaloEntry above{Vector3f(0, 10, 0), ColorRGBA32(255, 255, 255, 255), 1.0f, 1, 1};
    WriteHaloVertices(above, -10.0f, Vector3f(0, 0, 0), 0, false, bytes);
    EXPECT_NEAR(Magnitude(HaloVertexAt(bytes, 2).position - above.position), 1.0f, 1e-4f);
    EXPECT_NEAR(HaloVertexAt(bytes, 2).position.y, 10.0f, 1e-4f);
}

TEST_F(HaloTest, SixtyFiveVisibleHalosMakeTwoJobsAndOneStripDraw)
{
    // The 65 halos lie on a grid eight wide at z = 20, well beyond twice their size, so all of
    // them count as visible.
    for (int i = 0; i < 65; ++i)
        AddHaloAt(Vector3f(float(i % 8) - 4.0f, float(i / 8) - 4.0f, 20.0f), 1.0f);
    // None of the next four halos may reach a job. One that slipped through would raise the second
    // job from 21 vertices to 42.
    AddHaloAt(Vector3f(0, 0, 0.5f), 1.0f);     // nearer than its size
    AddHaloAt(Vector3f(0, 0, -5.0f), 1.0f);    // behind the camera
    AddHaloAt(Vector3f(0, 0, 20.0f), 1.0f, 0); // on no layer the camera renders
    // ~2u clears only bit 1: halos with mask 1 are still drawn, and the one with mask 2 is not.
    m_Camera->SetCullingMask(~2u);
    AddHaloAt(Vector3f(0, 0, 20.0f), 1.0f, 2); // on a layer the camera culls
    Render(CullingResults());
    // One batch of two jobs. An assertion rather than an expectation, as is the draw count below,
    // because draws[0] is read afterwards.
    ASSERT_EQ(Device().jobCounts, std::vector<int>{2});
    // A job takes up to 64 halos of 21 vertices: 64 * 21 = 1344, and the 65th halo alone gives 21.
    // Together they are the 1365 vertices of the single draw.
    EXPECT_EQ(Device().recordVertexCounts, (std::vector<uint32_t>{1344, 21}));
    ASSERT_EQ(Device().Geometry()->draws.size(), 1u);
    const WarmupTestGeometry::Draw& draw = Device().Geometry()->draws[0];
    EXPECT_EQ(draw.record.vertexCount, 1365u);
    EXPECT_EQ(draw.record.stride, 24u);
    EXPECT_EQ(draw.record.topology, int(kPrimitiveTriangleStrip));
    EXPECT_FALSE(draw.record.hasIndices);
    // The world matrix is identity for the draw and restored after.
    EXPECT_TRUE(Device().GetWorldMatrix().IsIdentity(1e-6f));
}

TEST_F(HaloTest, NothingIsDrawnWithoutAShaderAReplacementOrAHaloInFront)
{
    AddHaloAt(Vector3f(0, 0, 10), 1.0f);
    CullingResults replaced;
    // m_Settings serves merely as an object that is not null; a replacement shader being set is
    // enough to skip the halos.
    replaced.replacementShader = m_Settings;
    Render(replaced);
    EXPECT_TRUE(Device().jobCounts.empty());

    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>();
    // Read before Render, so that it tells whether a material already existed when the shader was
    // taken away.
    Material* previous = GetHaloMaterial();
    Render(CullingResults());
    // A material made by an earlier test keeps drawing; none made here otherwise.
    EXPECT_EQ(Device().Geometry()->draws.size(), previous != nullptr ? 1u : 0u);
}

TEST_F(HaloTest, AHaloComponentAndALightWriteTheirEntries)
{
    GameObject* object = CreateGameObject("Halo", true, 0, "Transform", "Halo", nullptr);
    m_Made.push_back(object);
    auto* halo = static_cast<Halo*>(object->QueryComponentByType(Halo::s_TypeRecord));
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetColor(), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(halo->GetSize(), 5.0f);
    // A nonzero handle means the component has an entry in the manager; zero means it has none.
    ASSERT_NE(halo->GetHandle(), 0);
    // Layer and position change after the entry was made, so the checks below show that the
    // changes reach it. The layer is proved later by the culling mask.
    object->SetLayer(3);
    static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(1, 2, 30));
    ASSERT_EQ(GetHaloManager()->GetEntries().size(), 1u);
    const HaloEntry& entry = GetHaloManager()->GetEntries()[0];
    EXPECT_EQ(entry.position.z, 30.0f);
    EXPECT_EQ(entry.size, 5.0f);
    EXPECT_EQ(entry.color, ColorRGBA32(128, 128, 128, 255));
    Render(CullingResults());
    ASSERT_EQ(Device().Geometry()->draws.size(), 1u);
    // At distance 30 the halo is beyond twice its size of 5, so the grey arrives unfaded, and with
    // equal channels their order does not matter.
    EXPECT_EQ(HaloVertexAt(Device().Geometry()->draws[0].vertices.data(), 0).color, ColorRGBA32(128, 128, 128, 255));

    // A camera that culls the halo's layer does not draw it.
    m_Camera->SetCullingMask(~(1u << 3));
    Render(CullingResults());
    // Recorded draws add up over the test, so a count still at 1 means the second Render added
    // none.
    EXPECT_EQ(Device().Geometry()->draws.size(), 1u);

    // Disabling gives the entry back and resets the handle, which leaves the manager empty for the
    // light's part of the test.
    halo->SetEnabled(false);
    EXPECT_EQ(halo->GetHandle(), 0);
    EXPECT_TRUE(GetHaloManager()->GetEntries().empty());

    GameObject* lightObject = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
    m_Made.push_back(lightObject);
    auto* light = static_cast<Light*>(lightObject->QueryComponentByType(Light::s_TypeRecord));
    light->SetType(kLightPoint);
    // The range is set before the halo is switched on and gives the entry its size: 4 * 0.5 = 2.
    light->SetRange(4.0f);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    light->SetDrawHalo(true);
    ASSERT_NE(light->GetHaloHandle(), 0);
    ASSERT_EQ(GetHaloManager()->GetEntries().size(), 1u);
    // Without render settings the default halo strength 0.5 scales the range.
    EXPECT_FLOAT_EQ(GetHaloManager()->GetEntries()[0].size, 2.0f);
    light->SetDrawHalo(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_TRUE(GetHaloManager()->GetEntries().empty());
}
} // namespace

// A script can find the hidden halo material and destroy it: it is not handed out again, and the
// next frame makes another.
TEST_F(HaloTest, ADestroyedHaloMaterialIsMadeAgainOnTheNextFrame)
{
    AddHaloAt(Vector3f(0, 0, 10), 1.0f);
    Render(CullingResults());
    Material* first = GetHaloMaterial();
    ASSERT_NE(first, nullptr);
    // The ID is copied while the object is alive. IDs are compared later rather than pointers,
    // because a new material could be given the same address.
    const InstanceID firstID = first->GetInstanceID();
    DestroyObjectChecked(first, false);
    // Asking for the material does not create one; only rendering does.
    EXPECT_EQ(GetHaloMaterial(), nullptr);

    Render(CullingResults());
    ASSERT_NE(GetHaloMaterial(), nullptr);
    EXPECT_NE(GetHaloMaterial()->GetInstanceID(), firstID);
    // One draw from each Render, so the second frame really drew with the new material.
    EXPECT_EQ(Device().Geometry()->draws.size(), 2u);
}
