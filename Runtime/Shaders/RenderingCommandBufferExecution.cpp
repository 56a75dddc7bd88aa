// Replaying a recorded command buffer: preparation, execution, the global-state pass and the
// release of what preparation borrowed, plus the per-event replay of the owners' lists.
//
// Every walk goes through the stream reader, which checks each record against the stream's size;
// every prepared field is an index the buffer's tables check. A damaged stream therefore ends the
// walk instead of reading past the buffer.
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/RenderTextureFormatResolution.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Index DrawWithPasses enables in the context's keyword set when its caller asks for an instanced
// draw.
constexpr int kInstancingKeyword = 24; // "INSTANCING_ON"

// Wraps an id taken straight from a record, without any name lookup. The id keeps whatever kind
// bits it was recorded with, which is why the vector and matrix commands can test them first.
FastPropertyName PropertyName(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// The id is resolved at preparation, and the result may be null. Replay then works with the index
// stored in the record instead of repeating the lookup.
Texture* FindTexture(int32_t instanceID)
{
    return PPtr<Texture>::FromInstanceID(instanceID);
}

Material* FindMaterial(int32_t instanceID)
{
    return PPtr<Material>::FromInstanceID(instanceID);
}

// The mesh class registers above this library, so it is found by its persistent id (43).
Mesh* FindMesh(int32_t instanceID)
{
    // Id 0 counts as no mesh and skips the lookup. The type test must come before MeshFromObject,
    // because an instance id can name an object of another class; a mesh type that is not
    // registered also gives null.
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    const TypeRecord* mesh = FindTypeByPersistentID(43);
    return object != nullptr && mesh != nullptr && object->IsDerivedFrom(*mesh) ? MeshFromObject(*object) : nullptr;
}

// Null comes back both for no texture and for a texture of another class. Callers that must tell
// these apart also test the pointer they passed in: null there means the default target, while a
// non-null texture that fails the cast makes them skip the command.
RenderTexture* AsRenderTexture(Texture* texture)
{
    return texture != nullptr && texture->IsDerivedFrom(*TypeOf<RenderTexture>()) ? static_cast<RenderTexture*>(texture)
                                                                                 : nullptr;
}

void LogUnknownCommand(const RenderCommandStreamReader& reader, const RenderingCommandBuffer& buffer)
{
    ReportLogMessageOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                                static_cast<int>(reader.GetCommand()), static_cast<int>(reader.GetPreviousCommand()),
                                buffer.GetName().c_str()),
                         kLogModeError, 0);
}

// Next command of the walk; false at the end, at an unknown id (logged) or a truncated record.
bool NextCommand(RenderCommandStreamReader& reader, const RenderingCommandBuffer& buffer)
{
    // An unknown id and a truncated record both end the walk, but only the unknown id is logged.
    // Callers cannot tell either from a normal end, so their cleanup after the loop runs in every
    // case.
    const RenderCommandStreamReader::Result result = reader.Next();
    if (result == RenderCommandStreamReader::kInvalidCommand)
        LogUnknownCommand(reader, buffer);
    return result == RenderCommandStreamReader::kCommand;
}

// The shader (the error shader when the material has none) and one reference to the material's
// shared data, kept by the buffer; false when the material has no data.
bool PrepareMaterial(RenderingCommandBuffer& buffer, Material& material, uint32_t& shaderIndex, uint32_t& dataIndex)
{
    // The reference acquired here is handed to the buffer's kept list and given back in
    // ReleaseExecutionResources. On failure neither index is written, so callers set both to 0
    // beforehand.
    SharedMaterialData* data = material.AcquireSharedData();
    if (data == nullptr)
        return false;
    Shader* shader = material.GetShader();
    shaderIndex = buffer.AddPreparedShader(shader != nullptr ? shader : Shader::GetErrorShader());
    dataIndex = buffer.KeepMaterialData(data);
    return true;
}

// Combines two independent tests: the scale class, within a small tolerance, and the handedness of
// the upper 3x3 part. A value matching no scale class starts at 0 and can still gain the mirror
// flag.
uint32_t TransformTypeOf(const Matrix4x4f& matrix)
{
    uint32_t type = 0;
    switch (ClassifyMatrixScale(matrix, 0.00001f))
    {
    case kUniformScale:
        type = kTransformUniformScale;
        break;
    case kNonUniformScale:
        type = kTransformNonUniformScale;
        break;
    default:
        break;
    }
    // The sign of the determinant tells whether the matrix flips handedness. A scale of (-1, 1, 1)
    // gives -1 * (1 * 1 - 0) = -1 and sets the mirror flag; (-1, -1, 1) gives 1 and does not,
    // because two flips cancel out.
    const float determinant =
        matrix.Get(0, 0) * (matrix.Get(1, 1) * matrix.Get(2, 2) - matrix.Get(1, 2) * matrix.Get(2, 1)) -
        matrix.Get(0, 1) * (matrix.Get(1, 0) * matrix.Get(2, 2) - matrix.Get(1, 2) * matrix.Get(2, 0)) +
        matrix.Get(0, 2) * (matrix.Get(1, 0) * matrix.Get(2, 1) - matrix.Get(1, 1) * matrix.Get(2, 0));
    if (determinant < 0.0f)
        type |= kTransformMirror;
    return type;
}

// Copies the sixteen floats in their recorded order, with no transposing. Taking a reference to an
// array of exactly 16 lets the compiler refuse a field of any other length.
Matrix4x4f MatrixOf(const float (&values)[16])
{
    Matrix4x4f matrix;
    std::copy(values, values + 16, matrix.GetPtr());
    return matrix;
}

// Applies the passes of the shader's active subshader (every one for -1) with the material's
// keywords added for the span, and hands each applied pass's channels to draw.
template <typename DrawFunction>
void DrawWithPasses(ShaderStateContext& context, Shader* shader, SharedMaterialData& material, int pass,
                    const char* command, bool instanced, DrawFunction draw)
{
    // A missing shader, or one without a runtime form or subshaders, draws nothing and logs
    // nothing.
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    const int active = runtime->GetActiveSubShaderIndex();
    // An active index outside the list falls back to the first subshader, so -1 selects subshader
    // 0. The count test above guarantees that one exists.
    SubShader& subShader = runtime->GetSubShader(active >= 0 && active < runtime->GetSubShaderCount() ? active : 0);
    const int count = subShader.GetPassCount();
    // Only -1 is special. With 3 passes, 0 to 2 are accepted, while 3 or -2 is reported once and
    // the whole draw is dropped.
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        ReportLogMessageOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command),
                             kLogModeError, 0);
        return;
    }
    // This object has to outlive the loop: each ApplyPass below reads the context, and the
    // material's keywords must still be in it at that point.
    KeywordUnionScope keywords(context, material.keywords);
    if (instanced)
        context.keywords.Enable(kInstancingKeyword);
    // Turns the request into a half-open range. With 3 passes, -1 becomes 0 to 3 and runs all of
    // them, while pass 1 becomes 1 to 2 and runs just that one.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? count : pass + 1;
    for (int index = first; index < end; ++index)
    {
        // Cleared for each pass, so a stage the pass does not fill stays null instead of keeping
        // the previous pass's program. The instanced draw relies on this when it collects
        // parameters per stage.
        SubProgram* chosen[ShaderPass::kStageCount] = {};
        const uint32_t* channels = subShader.GetPass(index)->ApplyPass(material.renderStateHash, &material.properties,
                                                                       context, shader, nullptr, chosen);
        // A null result means the pass was not applied, so there is no state to draw with and the
        // loop goes on to the next pass.
        if (channels != nullptr)
            draw(channels, chosen);
    }
}

// The captured sheet as the device's per-draw properties.
void ApplyPerDrawSheet(GfxDevice& device, ShaderPropertySheet* sheet)
{
    // Draws recorded without a sheet make no device call here. The draw callbacks call this once
    // per applied pass, after ApplyPass and before the draw itself.
    if (sheet != nullptr)
        device.SetShaderPrograms(sheet);
}

// The commands that change global shader state, shared by execution and the global-state pass.
// Built-in vector and matrix ids go to the device's values unless toSheet is set; ids whose
// index lies past the device's table are dropped.
void ApplyGlobalCommand(RenderingCommandBuffer& buffer, const RenderCommandStreamReader& reader,
                        ShaderStateContext& context, GfxDevice* device, bool toSheet)
{
    // Everything that is not sent to the device's built-in values lands in this sheet, which
    // belongs to the context and so outlasts the replay of this buffer.
    ShaderPropertySheet& sheet = context.properties;
    switch (reader.GetCommand())
    {
    case kRenderCommandGetTemporaryRT:
    {
        // The texture itself was borrowed by Prepare; this step only finds it by name and binds it
        // under the same id, so later draws can sample it. When the pool gave nothing, the lookup
        // warns and the property keeps its earlier value.
        const auto& record = reader.GetRecord<RenderCommandGetTemporaryRT>();
        Texture* texture = nullptr;
        if (RenderTargetIdentifier::Resolve(buffer, 0, record.nameID, "Temporary Render Target", texture))
            SetTexture(sheet, PropertyName(record.nameID), texture);
        break;
    }
    case kRenderCommandSetGlobalFloat:
    {
        const auto& record = reader.GetRecord<RenderCommandSetGlobalFloat>();
        sheet.SetFloat(PropertyName(record.nameID), record.value);
        break;
    }
    case kRenderCommandSetGlobalVector:
    {
        const auto& record = reader.GetRecord<RenderCommandSetGlobalVector>();
        const Vector4f value(record.value[0], record.value[1], record.value[2], record.value[3]);
        // The id carries two parts: the bits under the mask give the kind, and the rest is an
        // index into the device's table. The unsigned cast keeps the bit tests and the bound check
        // below free of negative values.
        const uint32_t id = static_cast<uint32_t>(record.nameID);
        if (!toSheet && (id & kPropertyKindMask) == kBuiltinShaderParamVectorBit)
        {
            const uint32_t index = id & ~kPropertyKindMask;
            // The bound check has to precede the cast to the enum, because the index comes from
            // the stream. Without a device the value is dropped too; it does not fall through to
            // the sheet.
            if (device != nullptr && index < kShaderVecCount)
                device->GetBuiltinParamValues().SetVectorParam(static_cast<BuiltinShaderVectorParam>(index), value);
        }
        else
            sheet.SetVector(PropertyName(record.nameID), value);
        break;
    }
    case kRenderCommandSetGlobalMatrix:
    {
        const auto& record = reader.GetRecord<RenderCommandSetGlobalMatrix>();
        const Matrix4x4f value = MatrixOf(record.value);
        const uint32_t id = static_cast<uint32_t>(record.nameID);
        // Same split as for vectors, but tested against the matrix kind. A built-in vector id used
        // with this command does not match and is stored in the sheet like an ordinary property.
        if (!toSheet && (id & kPropertyKindMask) == kBuiltinShaderParamMatrixBit)
        {
            const uint32_t index = id & ~kPropertyKindMask;
            if (device != nullptr && index < kShaderMatCount)
                device->GetBuiltinParamValues().SetMatrixParam(static_cast<BuiltinShaderMatrixParam>(index), value);
        }
        else
            sheet.SetMatrix(PropertyName(record.nameID), value);
        break;
    }
    case kRenderCommandSetGlobalTexture:
    {
        const auto& record = reader.GetRecord<RenderCommandSetGlobalTexture>();
        Texture* texture = buffer.GetPreparedTexture(record.preparedTexture);
        // Type -1 takes the prepared texture as it is, even when null. For other types Resolve may
        // replace it, and if that fails the property is left unchanged.
        if (record.texture.type == -1 ||
            RenderTargetIdentifier::Resolve(buffer, record.texture.type, record.texture.nameID, "SetGlobalTexture",
                                            texture))
            SetTexture(sheet, PropertyName(record.nameID), texture);
        break;
    }
    case kRenderCommandSetGlobalBuffer:
    {
        const auto& record = reader.GetRecord<RenderCommandSetGlobalBuffer>();
        // Stores the recorded buffer handle directly; nothing was prepared for it, so there is no
        // table to go through.
        sheet.SetComputeBuffer(PropertyName(record.nameID), record.buffer);
        break;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        // The three array commands share one record layout, so the command id alone decides the
        // property type and the element size. Both must be derived from the same id, or the values
        // would be read with the wrong stride.
        const auto& record = reader.GetRecord<RenderCommandSetGlobalArray>();
        const uint32_t command = reader.GetCommand();
        const int type = command == kRenderCommandSetGlobalFloatArray    ? kShaderPropertyFloat
                         : command == kRenderCommandSetGlobalVectorArray ? kShaderPropertyVector
                                                                         : kShaderPropertyMatrix;
        sheet.SetArrayProperty(PropertyName(record.nameID), type, reader.GetArrayValues(),
                               GetRenderCommandArrayElementSize(command), static_cast<size_t>(record.count));
        break;
    }
    // Execute sends every command it does not handle itself to this function, so an id with no
    // global effect has to pass through here quietly.
    default:
        break;
    }
}

// The render targets bound before execution, put back when a command changed them.
struct SavedRenderTargets
{
    // Number of valid entries in both arrays below; entries past it are not meaningful.
    int count = 0;
    RenderSurfaceHandle colors[kMaxCommandBufferColorTargets];
    RenderTexture* textures[kMaxCommandBufferColorTargets] = {};
    RenderSurfaceHandle depth;
    int face = -1;

    // Must run before the first command is replayed, since any command that binds targets
    // overwrites what is read here.
    void Save(GfxDevice& device)
    {
        // The clamp keeps the loop inside the fixed arrays, whatever count the device reports.
        count = std::clamp(device.GetActiveRenderTargetCount(), 0, kMaxCommandBufferColorTargets);
        for (int i = 0; i < count; ++i)
        {
            colors[i] = device.GetActiveRenderColorSurface(i);
            // SetActiveSurfaces wants the owning render textures beside the surfaces, and the
            // device hands out only surfaces, so each owner is looked up from its color surface.
            textures[i] = RenderTexture::FindSurfaceOwner(colors[i].object);
        }
        depth = device.GetActiveRenderDepthSurface();
        face = device.GetActiveCubemapFace();
    }
    // Passes the saved surfaces, owners and face back in one call; the mip level and depth slice
    // are given as 0.
    void Restore() { RenderTexture::SetActiveSurfaces(count, colors, depth, textures, 0, face, 0, 0); }
};

// A resolved target of the several-targets form: created when needed; none without surfaces.
RenderTexture* CreatedTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    // Creation has to come first, as the surfaces are read right after it. Its outcome is judged
    // by those surfaces: one valid color or depth surface is enough, and with neither the caller
    // uses the back buffer instead.
    texture->Create();
    return texture->GetColorSurface().IsValid() || texture->GetDepthSurface().IsValid() ? texture : nullptr;
}
} // namespace

// The texture argument goes both ways: the caller passes in what preparation found, and it is
// replaced only if the identifier names something else. True with a null texture is a valid
// answer, which the target commands take as the default target; false means the command should be
// skipped, and a warning has been logged.
bool RenderTargetIdentifier::Resolve(const RenderingCommandBuffer& buffer, int32_t type, int32_t nameID,
                                     const char* purpose, Texture*& texture)
{
    // Read live rather than from the table, because the active target changes as earlier commands
    // of the same stream run.
    if (type == kBuiltinRenderTextureCurrentActive)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type > kBuiltinRenderTextureCurrentActive && type < kBuiltinRenderTextureTypeCount)
    {
        // Taken from the table Prepare filled for the current camera. Only the camera target may
        // be null here, because a camera can draw without a render texture; any other missing type
        // warns and fails.
        texture = buffer.GetBuiltinTexture(type);
        if (texture != nullptr || type == kBuiltinRenderTextureCameraTarget)
            return true;
        ReportLogMessageOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                                    type, buffer.GetName().c_str(), purpose),
                             kLogModeWarning, 0);
        return false;
    }
    // No name was recorded, so the texture the caller passed in stands, null included.
    if (nameID == -1)
        return true;
    // A linear search in the order the temporaries were requested; if a name occurs twice, the
    // first pair answers.
    for (const RenderingCommandBuffer::Temporary& temporary : buffer.GetTemporaries())
        if (temporary.nameID == nameID)
        {
            texture = temporary.texture;
            return true;
        }
    ReportLogMessageOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                PropertyName(nameID).GetName(), buffer.GetName().c_str(), purpose),
                         kLogModeWarning, 0);
    return false;
}

// First step of a replay: looks objects up, borrows temporaries and material data, and writes the
// resulting indices into the records themselves. Execute and ApplyGlobalState read those indices,
// and the node indices are valid only for the queue given here, so Execute needs the same one.
// What is borrowed stays held until ReleaseExecutionResources.
void RenderingCommandBuffer::Prepare(ShaderStateContext& context, RenderNodeQueue& queue)
{
    (void)context;
    if (GetSizeInBytes() == 0)
        return;
    // Clears the tables before any index is handed out, so indices written in this walk refer to
    // entries added in this walk.
    ResetPreparedTables();
    // Without a current camera every built-in entry is stored as null. The current active and
    // camera target types still resolve later; the other built-in types then warn.
    const Camera* camera = GetCurrentCameraSlot();
    for (int type = 0; type < kBuiltinRenderTextureTypeCount; ++type)
    {
        Texture* texture = nullptr;
        if (camera != nullptr)
            texture = type == kBuiltinRenderTextureCurrentActive ? RenderTexture::GetActive(0)
                                                                 : GetCameraBuiltinRenderTexture(*camera, type);
        SetBuiltinTexture(type, texture);
    }
    // Reserves the nodes for all draws in one step, and takeNode hands them out in stream order.
    // With 10 nodes already queued and 3 draws recorded, the draws get 10, 11 and 12, and a fourth
    // would get -1.
    const int firstNode = queue.Grow(static_cast<int>(GetDrawNodeCount()));
    const int endNode = queue.GetNodeCount();
    int nextNode = firstNode;
    // A stream with more draws than its count (a damaged one) gets no node for the rest.
    auto takeNode = [&] { return nextNode < endNode ? nextNode++ : -1; };

    GfxDevice* device = GetCurrentGfxDevice();
    RenderCommandStreamReader reader = GetReader();
    while (NextCommand(reader, *this))
    {
        switch (reader.GetCommand())
        {
        case kRenderCommandDrawRenderer:
        {
            auto& record = reader.GetRecord<RenderCommandDrawRenderer>();
            // The record may still hold results of an earlier preparation. Resetting them first
            // means every failure below leaves a node index of -1, which Execute reads as nothing
            // to draw.
            record.preparedShader = record.preparedMaterialData = 0;
            record.preparedNodeIndex = -1;
            // A slot is taken even if the renderer or material turns out to be missing, so each
            // draw record uses exactly one of the reserved nodes while they last.
            const int node = takeNode();
            BaseRenderer* renderer = FindBaseRenderer(InstanceIDToObject(record.rendererInstanceID));
            Material* material = FindMaterial(record.materialInstanceID);
            if (node != -1 && renderer != nullptr && material != nullptr &&
                PrepareMaterial(*this, *material, record.preparedShader, record.preparedMaterialData))
            {
                // Has to run before the node is built: a callback may change the renderer, and the
                // node should hold the state after that change.
                renderer->InvokeWillRenderCallbacks();
                RenderNodeAddRequest request;
                request.renderer = renderer;
                request.nodeIndex = node;
                // The renderer's own answer is stored rather than the requested slot. A negative
                // answer makes Execute skip the draw.
                record.preparedNodeIndex = renderer->AddAsRenderNode(queue, request);
            }
            break;
        }
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawMeshInstanced:
        {
            const bool instanced = reader.GetCommand() == kRenderCommandDrawMeshInstanced;
            // The two mesh records differ in layout but need the same steps. These pointers lead
            // into the record in the stream, so what is written through them is what Execute reads
            // later.
            int32_t meshID = 0;
            int32_t materialID = 0;
            uint32_t* shaderIndex = nullptr;
            uint32_t* dataIndex = nullptr;
            int32_t* nodeIndex = nullptr;
            if (instanced)
            {
                auto& record = reader.GetRecord<RenderCommandDrawMeshInstanced>();
                meshID = record.meshInstanceID;
                materialID = record.materialInstanceID;
                shaderIndex = &record.preparedShader;
                dataIndex = &record.preparedMaterialData;
                nodeIndex = &record.preparedNodeIndex;
            }
            else
            {
                auto& record = reader.GetRecord<RenderCommandDrawMesh>();
                meshID = record.meshInstanceID;
                materialID = record.materialInstanceID;
                shaderIndex = &record.preparedShader;
                dataIndex = &record.preparedMaterialData;
                nodeIndex = &record.preparedNodeIndex;
            }
            *shaderIndex = *dataIndex = 0;
            *nodeIndex = takeNode();
            Mesh* mesh = FindMesh(meshID);
            Material* material = FindMaterial(materialID);
            // PrepareMaterial comes last on purpose: the earlier tests stop the expression, so no
            // shared data is acquired for a draw that has no node, mesh or material.
            if (*nodeIndex == -1 || mesh == nullptr || material == nullptr ||
                !PrepareMaterial(*this, *material, *shaderIndex, *dataIndex))
            {
                *nodeIndex = -1;
                break;
            }
            // The upload is the meshes library's, above this one.
            UpdateMeshDeviceBuffersIfDirty(*mesh);
            RenderNode& node = queue.GetNode(*nodeIndex);
            // The payload lives in the queue's allocator, so it belongs to the queue and not to
            // this buffer. If filling fails, the draw is dropped, while the material data already
            // kept is still given back on release.
            if (FillMeshNodePayload(queue.GetMainAllocator(), node, *mesh, nullptr, 0) == nullptr)
            {
                *nodeIndex = -1;
                break;
            }
            // The node covers the whole mesh, from submesh 0 to the last. Which submesh is drawn
            // is decided in Execute, from the index in the record.
            node.payloadKind = kRenderNodePayloadMeshOnly;
            node.meshKey = GetMeshIndexOf(*mesh);
            node.subMeshIndex = 0;
            node.subMeshCount = GetSubMeshCountOf(*mesh);
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            // Both records share their layout up to the prepared fields.
            static_assert(offsetof(RenderCommandDrawProcedural, preparedShader) ==
                          offsetof(RenderCommandDrawProceduralIndirect, preparedShader));
            // An indirect record is read through the plain type here, so only fields in the shared
            // part may be touched; the assertion above guards where the prepared ones lie.
            auto& record = reader.GetRecord<RenderCommandDrawProcedural>();
            record.preparedShader = record.preparedMaterialData = 0;
            // Procedural draws need no node. If the material is missing, both indices stay 0, and
            // Execute finds no kept data and skips the draw.
            if (Material* material = FindMaterial(record.materialInstanceID))
                PrepareMaterial(*this, *material, record.preparedShader, record.preparedMaterialData);
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            auto& record = reader.GetRecord<RenderCommandSetRenderTarget>();
            // Looks up only a texture named by instance id. Built-in types and temporary names are
            // left to Resolve during execution, when the active target is the right one.
            record.preparedTexture = AddPreparedTexture(FindTexture(record.target.instanceID));
            break;
        }
        case kRenderCommandSetRenderTargetMultiple:
        {
            auto& record = reader.GetRecord<RenderCommandSetRenderTargetMultiple>();
            // The count comes from the stream, so it is limited before it is used against the
            // fixed arrays.
            const int count = std::clamp(record.colorCount, 0, kMaxCommandBufferColorTargets);
            // Writes every slot and not just the used ones, so none keeps an index from an earlier
            // preparation. With a count of 2, slots 0 and 1 get prepared textures and the rest
            // become 0.
            for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
                record.preparedColorTextures[i] = i < count ? AddPreparedTexture(FindTexture(record.colorInstanceIDs[i])) : 0;
            record.preparedDepthTexture = AddPreparedTexture(FindTexture(record.depth.instanceID));
            break;
        }
        case kRenderCommandBlit:
        {
            auto& record = reader.GetRecord<RenderCommandBlit>();
            Texture* source = FindTexture(record.source.instanceID);
            // The current active target cannot be settled yet, as commands before the blit may
            // still change it; Execute resolves it then. A temporary name is found only if its
            // request came earlier in the stream, because the list grows during this same walk.
            if (source == nullptr && record.source.type != kBuiltinRenderTextureCurrentActive)
                RenderTargetIdentifier::Resolve(*this, record.source.type, record.source.nameID, "Blit source",
                                                source);
            record.preparedSource = AddPreparedTexture(source);
            record.preparedDestination = AddPreparedTexture(FindTexture(record.destination.instanceID));
            record.preparedShader = record.preparedMaterialData = 0;
            record.preparedBlitFlags = kRenderCommandBlitAlways;
            if (Material* material = FindMaterial(record.materialInstanceID))
            {
                // Needs both a source already known at this point and a material that has the main
                // texture property. The flags travel in the record and are passed on to
                // ImageFilters::Blit.
                if (source != nullptr && material->HasProperty(ImageFilters::MainTexName()))
                    record.preparedBlitFlags |= kRenderCommandBlitMaterialHasMainTex;
                // The result is not tested: when no data is available the index stays 0, and
                // Execute falls back to the plain copy.
                PrepareMaterial(*this, *material, record.preparedShader, record.preparedMaterialData);
            }
            break;
        }
        case kRenderCommandGetTemporaryRT:
        {
            const auto& record = reader.GetRecord<RenderCommandGetTemporaryRT>();
            TempBufferManager* pool = GetTempBufferManager();
            // Without a pool no pair is added, so later uses of the name warn and fail in Resolve.
            if (pool == nullptr)
                break;
            TempBufferDesc desc;
            desc.width = record.width;
            desc.height = record.height;
            // Maps the recorded code to a depth format: 0 or less gives none, 1 gives 16 bits, and
            // 2 or more gives 24.
            desc.depthFormat = record.depthBufferCode <= 0   ? kDepthFormatNone
                               : record.depthBufferCode == 1 ? kDepthFormat16
                                                             : kDepthFormat24;
            desc.colorFormat = ResolveRenderTextureFormat(record.colorFormat);
            desc.readWrite = record.readWriteMode;
            // Usage 2 is requested only while the device reports stereo mode 1; any other mode, or
            // no device, gives 0.
            desc.vrUsage = device != nullptr && device->GetSinglePassStereo() == 1 ? 2 : 0;
            desc.antiAliasing = record.antiAliasing;
            // A refused request adds no pair: the name then resolves to nothing, with its warning.
            if (RenderTexture* texture = pool->GetTempBuffer(desc))
            {
                // The request above carries no filter mode, so it has to be set on the texture
                // after it is borrowed.
                texture->SetFilterMode(record.filterMode);
                // This pair serves two purposes: Resolve finds the texture by its name, and
                // ReleaseExecutionResources returns it to the pool.
                GetTemporaries().push_back(Temporary{record.nameID, texture});
            }
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            auto& record = reader.GetRecord<RenderCommandSetGlobalTexture>();
            record.preparedTexture = AddPreparedTexture(FindTexture(record.texture.instanceID));
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            auto& record = reader.GetRecord<RenderCommandSetShadowSamplingMode>();
            record.preparedTexture = AddPreparedTexture(FindTexture(record.shadowMap.instanceID));
            break;
        }
        // The remaining commands carry their values in the record and need nothing looked up.
        default:
            break;
        }
    }
}

// Replays the stream in order, using what Prepare wrote into the records, so Prepare must have run
// first with this same queue. A command that cannot be carried out is skipped and the walk goes
// on. Global properties set along the way stay in the context afterwards.
void RenderingCommandBuffer::Execute(ShaderStateContext& context, RenderNodeQueue& queue)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (GetSizeInBytes() == 0 || device == nullptr)
        return;
    // Kept alive for the whole replay, because the draws below overwrite the device's world
    // matrix.
    DeviceMatricesState matrices(*device);
    SavedRenderTargets targets;
    targets.Save(*device);
    // Stencil is switched on for the replay only; the caller's value is put back on the way out.
    const bool stencilEnabled = context.stencilEnabled;
    context.stencilEnabled = true;
    bool targetsChanged = false;
    RenderTexture* shadowMap = nullptr;
    int shadowMapFilterMode = 0;

    RenderCommandStreamReader reader = GetReader();
    while (NextCommand(reader, *this))
    {
        switch (reader.GetCommand())
        {
        case kRenderCommandDrawRenderer:
        {
            const auto& record = reader.GetRecord<RenderCommandDrawRenderer>();
            SharedMaterialData* material = GetKeptMaterialData(record.preparedMaterialData);
            const int index = record.preparedNodeIndex;
            // Covers both a draw that preparation gave up on, marked by -1, and an index that does
            // not fit the queue passed in.
            if (index < 0 || index >= queue.GetNodeCount() || material == nullptr)
                break;
            const RenderNode& node = queue.GetNode(index);
            SetDeviceWorldMatrix(*device, node);
            int subMesh = record.subMeshIndex;
            // Keeps the request within the node's range and then shifts it to the node's first
            // submesh. With index 5, a count of 3 and a first submesh of 4, it becomes 2 and then
            // 6. A count of 0 leaves the request unclamped.
            if (node.subMeshCount > 0)
                subMesh = std::min(subMesh, node.subMeshCount - 1);
            subMesh += node.subMeshIndex;
            DrawWithPasses(context, GetPreparedShader(record.preparedShader), *material, record.shaderPass,
                           "DrawRenderer", false, [&](const uint32_t* channels, SubProgram**) {
                               // The node is fetched again by index in each pass, so no reference
                               // to it is held while passes are applied. A node without a callback
                               // draws nothing.
                               const RenderNode& drawn = queue.GetNode(index);
                               if (drawn.drawCallback != nullptr)
                                   drawn.drawCallback(queue, index, channels, subMesh);
                           });
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const auto& record = reader.GetRecord<RenderCommandDrawMesh>();
            SharedMaterialData* material = GetKeptMaterialData(record.preparedMaterialData);
            const int index = record.preparedNodeIndex;
            if (index < 0 || index >= queue.GetNodeCount() || material == nullptr)
                break;
            const Matrix4x4f matrix = MatrixOf(record.matrix);
            // A mesh draw takes its transform from the record and not from the node, so the scale
            // and mirror flags are worked out from that matrix here.
            SetDeviceWorldMatrix(*device, matrix, TransformTypeOf(matrix));
            ShaderPropertySheet* sheet = GetPropertySheet(record.propertySheetIndex);
            DrawWithPasses(context, GetPreparedShader(record.preparedShader), *material, record.shaderPass, "DrawMesh",
                           false, [&](const uint32_t* channels, SubProgram**) {
                               // Applied again for every pass, because the callback runs once per
                               // applied pass and each draw needs the captured properties in
                               // place.
                               ApplyPerDrawSheet(*device, sheet);
                               DrawMeshNode(queue, index, channels, record.subMeshIndex);
                           });
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            const bool indirect = reader.GetCommand() == kRenderCommandDrawProceduralIndirect;
            const auto& record = reader.GetRecord<RenderCommandDrawProcedural>();
            // Both names refer to the same bytes. Fields past the shared part may be read only
            // through the type that matches the command, which the branch on indirect in the
            // callback ensures.
            const auto& indirectRecord = reader.GetRecord<RenderCommandDrawProceduralIndirect>();
            SharedMaterialData* material = GetKeptMaterialData(record.preparedMaterialData);
            if (material == nullptr)
                break;
            // The transform type is fixed here; the matrix is not classified as it is for mesh
            // draws.
            SetDeviceWorldMatrix(*device, MatrixOf(record.matrix), kTransformUniformScale);
            ShaderPropertySheet* sheet = GetPropertySheet(record.propertySheetIndex);
            const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(record.topology);
            DrawWithPasses(context, GetPreparedShader(record.preparedShader), *material, record.shaderPass,
                           indirect ? "DrawProceduralIndirect" : "DrawProcedural", false,
                           [&](const uint32_t*, SubProgram**) {
                               ApplyPerDrawSheet(*device, sheet);
                               // The indirect form takes its counts from the arguments buffer at
                               // the recorded offset, while the direct form takes them from the
                               // record.
                               if (indirect)
                                   GraphicsHelper::DrawProceduralIndirect(
                                       topology, ComputeBufferID(indirectRecord.argumentsBuffer),
                                       static_cast<uint32_t>(indirectRecord.argumentsOffset));
                               else
                                   GraphicsHelper::DrawProcedural(topology, record.vertexCount, record.instanceCount);
                           });
            break;
        }
        case kRenderCommandDrawMeshInstanced:
        {
            const auto& record = reader.GetRecord<RenderCommandDrawMeshInstanced>();
            SharedMaterialData* material = GetKeptMaterialData(record.preparedMaterialData);
            ShaderPropertySheet* sheet = GetPropertySheet(record.propertySheetIndex);
            const int index = record.preparedNodeIndex;
            // Unlike the other draws, this one cannot run without a sheet: the instanced draw
            // below reads its properties from it.
            if (index < 0 || index >= queue.GetNodeCount() || material == nullptr || sheet == nullptr)
                break;
            DrawWithPasses(context, GetPreparedShader(record.preparedShader), *material, record.shaderPass,
                           "DrawMeshInstanced", true, [&](const uint32_t* channels, SubProgram** chosen) {
                               const void* payload = queue.GetNode(index).payload;
                               MeshBuffers buffers;
                               SubMeshDrawRange range;
                               // Finds the buffers and index range for the channels this pass asks
                               // for. If that fails, only this pass is left out, and later passes
                               // still get their turn.
                               if (payload == nullptr ||
                                   !static_cast<const MeshRenderingData*>(payload)->PrepareDraw(
                                       *channels, record.subMeshIndex, buffers, range))
                                   return;
                               // Collected anew for each pass, since passes can choose different
                               // programs and the layout must match the ones just applied. Stages
                               // without a program stay null.
                               const GpuProgramParams* params[kInstancedLayoutStageCount] = {};
                               for (int stage = 0; stage < kInstancedLayoutStageCount; ++stage)
                                   if (chosen[stage] != nullptr)
                                       params[stage] = &chosen[stage]->GetParams();
                               InstancedPropertyLayout layout;
                               layout.Build(params);
                               // The material's own properties act as the fallback values, so they
                               // must be set before the draw.
                               layout.defaultValues = &material->properties;
                               layout.DrawFromSheetInstanced(*sheet, buffers, range, channels);
                           });
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const auto& record = reader.GetRecord<RenderCommandSetRenderTarget>();
            Texture* texture = GetPreparedTexture(record.preparedTexture);
            // On failure the current target stays bound and the change flag stays as it was.
            if (!RenderTargetIdentifier::Resolve(*this, record.target.type, record.target.nameID, "SetRenderTarget",
                                                 texture))
                break;
            RenderTexture* target = AsRenderTexture(texture);
            // A null texture goes on and binds the default target. A texture that is not a render
            // texture cannot be a target, so the command is ignored instead of being sent to the
            // default one.
            if (texture != nullptr && target == nullptr)
                break;
            RenderTexture::SetActive(target, record.mipLevel, record.cubeFace, record.depthSlice);
            // Noted only after a bind, so a buffer that never touches the targets skips the
            // restore at the end.
            targetsChanged = true;
            break;
        }
        case kRenderCommandSetRenderTargetMultiple:
        {
            const auto& record = reader.GetRecord<RenderCommandSetRenderTargetMultiple>();
            const int count = record.colorCount;
            // Prepare clamps this count to fill its slots, but here a count out of range drops the
            // whole command, so a partial set of targets is never bound.
            if (count < 1 || count > kMaxCommandBufferColorTargets)
                break;
            RenderSurfaceHandle colors[kMaxCommandBufferColorTargets];
            RenderTexture* textures[kMaxCommandBufferColorTargets] = {};
            bool resolved = true;
            // Stops at the first target that fails. Nothing is bound inside the loop, so the
            // previous targets are still in place when the command is dropped.
            for (int i = 0; i < count && resolved; ++i)
            {
                Texture* texture = GetPreparedTexture(record.preparedColorTextures[i]);
                resolved = RenderTargetIdentifier::Resolve(*this, record.colorTypes[i], record.colorNameIDs[i],
                                                           "SetRenderTarget color buffer", texture) &&
                           (texture == nullptr || AsRenderTexture(texture) != nullptr);
                textures[i] = CreatedTarget(AsRenderTexture(texture));
                // A target that resolves to null, or has no surfaces, uses the back buffer's color
                // surface in its slot.
                colors[i] = textures[i] != nullptr ? textures[i]->GetColorSurface() : device->GetBackBufferColorSurface();
            }
            Texture* depthTexture = GetPreparedTexture(record.preparedDepthTexture);
            // The depth buffer is resolved only when every color buffer was, so one failed command
            // does not add a second warning for depth.
            resolved = resolved &&
                       RenderTargetIdentifier::Resolve(*this, record.depth.type, record.depth.nameID,
                                                       "SetRenderTarget depth buffer", depthTexture) &&
                       (depthTexture == nullptr || AsRenderTexture(depthTexture) != nullptr);
            if (!resolved)
                break;
            RenderTexture* depthTarget = CreatedTarget(AsRenderTexture(depthTexture));
            // Same fallback as for color: no usable depth target means the back buffer's depth
            // surface.
            const RenderSurfaceHandle depth =
                depthTarget != nullptr ? depthTarget->GetDepthSurface() : device->GetBackBufferDepthSurface();
            RenderTexture::SetActiveSurfaces(count, colors, depth, textures, record.mipLevel, record.cubeFace,
                                             record.depthSlice, 0);
            targetsChanged = true;
            break;
        }
        case kRenderCommandBlit:
        {
            const auto& record = reader.GetRecord<RenderCommandBlit>();
            Texture* source = GetPreparedTexture(record.preparedSource);
            // Completes what preparation left open: the active target is read now, after the
            // earlier commands have run. If nothing is active, the source stays null.
            if (source == nullptr && record.source.type == kBuiltinRenderTextureCurrentActive)
            {
                Texture* active = nullptr;
                if (RenderTargetIdentifier::Resolve(*this, record.source.type, record.source.nameID, "Blit source",
                                                    active) &&
                    active != nullptr)
                    source = active;
            }
            // Unlike most sources, the destination is resolved here, so the current active target
            // means the one bound at this moment.
            Texture* destination = GetPreparedTexture(record.preparedDestination);
            if (!RenderTargetIdentifier::Resolve(*this, record.destination.type, record.destination.nameID,
                                                 "Blit destination", destination))
                break;
            RenderTexture* target = AsRenderTexture(destination);
            if (destination != nullptr && target == nullptr)
                break;
            // Kept data selects the material blit. A blit recorded without a material, or whose
            // material gave no data, becomes a plain copy.
            if (SharedMaterialData* material = GetKeptMaterialData(record.preparedMaterialData))
                ImageFilters::Blit(context, source, target, *material, "(Unknown material)",
                                   GetPreparedShader(record.preparedShader), record.shaderPass,
                                   record.preparedBlitFlags);
            else
                ImageFilters::BlitCopy(context, source, target);
            // Both forms of blit draw into the destination, so the targets saved at the start have
            // to be bound again afterwards.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const auto& record = reader.GetRecord<RenderCommandClearRenderTarget>();
            // Acts on whatever targets are bound at this point of the stream, so its place among
            // the target commands matters.
            device->Clear(static_cast<uint32_t>(record.flags),
                          ColorRGBAf(record.color[0], record.color[1], record.color[2], record.color[3]), record.depth,
                          static_cast<uint32_t>(record.stencil));
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            const auto& record = reader.GetRecord<RenderCommandSetShadowSamplingMode>();
            Texture* texture = GetPreparedTexture(record.preparedTexture);
            if (!RenderTargetIdentifier::Resolve(*this, record.shadowMap.type, record.shadowMap.nameID, "Shadowmap",
                                                 texture))
                break;
            RenderTexture* map = AsRenderTexture(texture);
            // Only a render texture in the shadow map format takes a sampling mode; a null result
            // or any other texture is ignored.
            if (map == nullptr || map->GetColorFormat() != kRTFormatShadowMap)
                break;
            map->SetShadowSamplingMode(record.mode);
            shadowMap = map;
            // Read before the override below, since afterwards the settings would already hold the
            // new filter mode.
            shadowMapFilterMode = map->GetSettings().m_FilterMode;
            if (record.mode == 1)
                map->SetFilterMode(0);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            const auto& record = reader.GetRecord<RenderCommandIssuePluginEvent>();
            // An event whose callback is not available is skipped without a message.
            if (RenderingPluginEventCallback callback = GetPluginCallback(record.callback))
                device->IssuePluginEventWithCallback(callback, record.eventID);
            break;
        }
        default:
            // Passing false sends built-in vectors and matrices straight to the device's values,
            // where the draws that follow in this stream pick them up.
            ApplyGlobalCommand(*this, reader, context, device, false);
            break;
        }
    }

    if (shadowMap != nullptr)
    {
        shadowMap->SetShadowSamplingMode(0);
        shadowMap->SetFilterMode(shadowMapFilterMode);
    }
    // The breaks above leave only the switch, so these closing steps run even when a damaged
    // stream ended the walk early.
    if (targetsChanged)
        targets.Restore();
    context.stencilEnabled = stencilEnabled;
}

// Applies only the lasting effects of the buffer on the context's properties, with no draws and no
// target changes. It reads prepared texture indices and temporaries, so it belongs between Prepare
// and ReleaseExecutionResources.
void RenderingCommandBuffer::ApplyGlobalState(ShaderStateContext& context)
{
    // A buffer with no global commands is not walked, so the warnings for missing targets below do
    // not come from it either.
    if (GetSizeInBytes() == 0 || !ChangesGlobalState())
        return;
    RenderCommandStreamReader reader = GetReader();
    while (NextCommand(reader, *this))
    {
        switch (reader.GetCommand())
        {
        case kRenderCommandSetRenderTarget:
        {
            // Only for the warnings a missing target gives.
            const auto& record = reader.GetRecord<RenderCommandSetRenderTarget>();
            Texture* texture = GetPreparedTexture(record.preparedTexture);
            RenderTargetIdentifier::Resolve(*this, record.target.type, record.target.nameID, "SetRenderTarget",
                                            texture);
            break;
        }
        case kRenderCommandSetRenderTargetMultiple:
        {
            const auto& record = reader.GetRecord<RenderCommandSetRenderTargetMultiple>();
            // Only the first color target is checked; the others and the depth target give no
            // warning in this pass.
            Texture* texture = GetPreparedTexture(record.preparedColorTextures[0]);
            RenderTargetIdentifier::Resolve(*this, record.colorTypes[0], record.colorNameIDs[0],
                                            "SetRenderTarget color buffer", texture);
            break;
        }
        default:
            // Passing true stores built-in vectors and matrices in the sheet under their full ids,
            // so the device's own values are not changed here.
            ApplyGlobalCommand(*this, reader, context, GetCurrentGfxDevice(), true);
            break;
        }
    }
}

// Last step of a replay, once nothing will read the prepared indices any more. Each borrowed
// texture and each material reference is given back once, and the lists are emptied at once, so a
// second call finds nothing left to release.
void RenderingCommandBuffer::ReleaseExecutionResources()
{
    if (TempBufferManager* pool = GetTempBufferManager())
        for (const Temporary& temporary : GetTemporaries())
            pool->ReleaseTempBuffer(temporary.texture);
    // Emptied even without a pool. From here on the temporary names no longer resolve, and the
    // next Prepare starts with an empty list.
    GetTemporaries().clear_dealloc();
    // Balances the reference taken by each successful PrepareMaterial. A material used by several
    // draws was acquired for each of them.
    for (SharedMaterialData* data : GetKeptMaterialDataList())
        data->Release();
    GetKeptMaterialDataList().clear_dealloc();
    // The prepared indices now name nothing until the next preparation.
    ResetPreparedTables();
}

// Prepares all buffers of the event into one queue, each adding its nodes after those already
// there. Every buffer is prepared before ExecuteEvent runs the first, so resources are settled
// before any drawing.
void CommandBufferEventLists::PrepareEvent(int event, ShaderStateContext& context, RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : Get(event))
        buffer->Prepare(context, queue);
}

// Runs the buffers in list order. Each puts back its targets and stencil flag when done, but
// properties set by one remain visible to the next.
void CommandBufferEventLists::ExecuteEvent(int event, ShaderStateContext& context, RenderNodeQueue& queue)
{
    for (RenderingCommandBuffer* buffer : Get(event))
        buffer->Execute(context, queue);
}

// List order matters here as well: when two buffers set the same property, the later one wins.
void CommandBufferEventLists::ApplyGlobalStateEvent(int event, ShaderStateContext& context)
{
    for (RenderingCommandBuffer* buffer : Get(event))
        buffer->ApplyGlobalState(context);
}

// Should follow the last ExecuteEvent or ApplyGlobalStateEvent for this event, as both need what
// is released here.
void CommandBufferEventLists::ReleaseExecutionResourcesEvent(int event)
{
    for (RenderingCommandBuffer* buffer : Get(event))
        buffer->ReleaseExecutionResources();
}

// Covers every event, whether or not it was prepared; a buffer that holds nothing just has empty
// lists to go through.
void CommandBufferEventLists::ReleaseAllExecutionResources()
{
    for (int event = 0; event < GetEventCount(); ++event)
        ReleaseExecutionResourcesEvent(event);
}
