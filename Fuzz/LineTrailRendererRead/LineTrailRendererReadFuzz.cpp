// A LineRenderer or a TrailRenderer (with the common renderer fields) as a scene file stores it,
// read with the stream readers (either byte order) or the tolerant reader over a stored tree
// (native or byte-swapped data), checked and awoken as after a load, then given a frame: the
// trail's recording update, the type's geometry callback into the recording device's dynamic
// buffer, and the node's draw. The first byte picks the reader (its low two bits: 0 native
// stream, 1 swapped stream, 2 a tree blob and data, 3 the same with swapped data) and the
// component (bit 7 set: the trail). The position count is checked against the bytes left.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <string>

namespace
{
constexpr uint8_t kTrailBit = 0x80;

void WriteComponentSeeds(const std::string& folder, const std::string& name, Object& object, size_t size,
                         uint8_t component)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{component};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &object, static_cast<int>(size));
    object.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(uint8_t(component | 2));
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

template <typename T>
void FuzzOne(uint8_t mode, const uint8_t* begin, const uint8_t* end, RendererType type)
{
    GameObject* go = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    auto* renderer = static_cast<T*>(
        AddComponentByName(*go, type == kRendererLine ? "LineRenderer" : "TrailRenderer", nullptr));
    if (renderer == nullptr)
    {
        DestroyObjectChecked(go, false);
        return;
    }
    FuzzReadObjectEitherOrder(*renderer, mode, begin, end);
    renderer->CheckConsistency();
    renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProcessPendingRenderers(true);
    renderer->GetWorldAABB();
    Matrix4x4f camera;
    camera.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    BaseRenderer* list[] = {renderer};
    GetEngineEventCallbacks().willRender[type].InvokeWithFourArgs(list, 1, static_cast<Camera*>(nullptr),
                                                                  camera);
    {
        RenderNodeQueue queue;
        const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
        if (index >= 0)
        {
            const uint32_t channels = kLineVertexChannels;
            queue.GetNode(index).drawCallback(queue, index, &channels, 0);
        }
    }
    DestroyObjectChecked(go, false);
    ProcessPendingRenderers(true);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    // As the data-folder builder writes them: a world-space line of three positions with its
    // widths and colours, and a trail with its lifetime and distance.
    GameObject* go = CreateGameObject("Seed", true, 0, "Transform", "LineRenderer", "TrailRenderer", nullptr);
    auto& line = *static_cast<LineRenderer*>(go->QueryComponentByType(LineRenderer::s_TypeRecord));
    const Vector3f positions[] = {{-0.6f, -0.5f, 5.0f}, {0.6f, -0.5f, 5.0f}, {0.6f, 0.5f, 5.0f}};
    line.SetVertexCount(3);
    line.SetPositions(positions, 3);
    LineParameters& parameters = line.GetParametersWritable();
    SetLineStartWidth(parameters, 0.2f);
    SetLineEndWidth(parameters, 0.4f);
    SetLineEndColor(parameters, ColorRGBAf(0, 1, 0, 1));
    parameters.numCornerVertices = 3;
    parameters.numCapVertices = 2;
    WriteComponentSeeds(folder, "linerenderer", line, sizeof(LineRenderer), 0);
    auto& trail = *static_cast<TrailRenderer*>(go->QueryComponentByType(TrailRenderer::s_TypeRecord));
    trail.SetTime(3.0f);
    trail.SetMinVertexDistance(0.25f);
    trail.SetAutodestruct(true);
    SetLineStartWidth(trail.GetParametersWritable(), 0.5f);
    WriteComponentSeeds(folder, "trailrenderer", trail, sizeof(TrailRenderer), kTrailBit);
    DestroyObjectChecked(go, false);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    // Made once and kept to the end: destroyed at exit it would free its job slots into an
    // allocator that exit may already have torn down.
    static RecordingGfxDevice& device = *new RecordingGfxDevice(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] & 3;
    if ((data[0] & kTrailBit) == 0)
        FuzzOne<LineRenderer>(mode, data + 1, data + size, kRendererLine);
    else
        FuzzOne<TrailRenderer>(mode, data + 1, data + size, kRendererTrail);
    // Ends the frame, as the player loop does: the device keeps each frame's geometry buffers and
    // chunk records until its frame ends, so one frame spanning every input grew them without bound.
    device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    device.ClearCalls();
    return 0;
}
