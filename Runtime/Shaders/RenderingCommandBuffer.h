#pragma once
// A script-recorded list of rendering commands that cameras, lights or Graphics replay later.
// The stream is a sequence of (u32 command id, fixed-size record) pairs, each at 4-byte
// alignment. Records keep no pointers: objects are instance ids, captured property blocks are
// indices into the buffer's sheets, and every field that replay fills in is a 32-bit index into
// one of the buffer's own tables (1-based, 0 = none). Record sizes are the ones scripts see
// through sizeInBytes, so they hold on 64-bit hosts too; a copied stream stays valid because
// nothing in it points anywhere.
//
// Recording and replay run on the main thread; a buffer is not recorded into between its
// preparation and its release.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/LabelledBuffer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class RenderNodeQueue;
class RenderTexture;
class Shader;
class ShaderPropertySheet;
class SharedMaterialData;
class Texture;
struct ShaderStateContext;

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandSetRenderTarget = 5,
    kRenderCommandSetRenderTargetMultiple = 6,
    kRenderCommandBlit = 7,
    kRenderCommandClearRenderTarget = 8,
    kRenderCommandGetTemporaryRT = 9,
    kRenderCommandReleaseTemporaryRT = 10,
    kRenderCommandSetGlobalFloat = 11,
    kRenderCommandSetGlobalVector = 12,
    kRenderCommandSetGlobalMatrix = 13,
    kRenderCommandSetGlobalTexture = 14,
    kRenderCommandSetGlobalBuffer = 15,
    kRenderCommandSetGlobalFloatArray = 16,
    kRenderCommandSetGlobalVectorArray = 17,
    kRenderCommandSetGlobalMatrixArray = 18,
    kRenderCommandSetShadowSamplingMode = 19,
    kRenderCommandIssuePluginEvent = 20,
    kRenderCommandCount = 21, // also the "previous command" before the first one
};

// Built-in render texture types an identifier can name; 16 and up name temporaries or objects.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureTypeCount = 16,
    kRenderTargetIdentifierObject = 16, // made from a texture object
};

class RenderingCommandBuffer;

// What scripts pass by value to name a render target.
struct RenderTargetIdentifier
{
    int32_t type = kBuiltinRenderTextureNone;
    int32_t nameID = -1;
    int32_t instanceID = 0;

    static RenderTargetIdentifier FromTexture(int32_t textureInstanceID)
    {
        return RenderTargetIdentifier{kRenderTargetIdentifierObject, -1, textureInstanceID};
    }

    // Built-in types take the buffer's slot (type 2 may be null: the screen); other types keep
    // the texture given in for name id -1 and otherwise look the name up among the buffer's
    // temporaries. A miss logs its warning once per text and returns false.
    static bool Resolve(const RenderingCommandBuffer& buffer, int32_t type, int32_t nameID,
                        const char* purpose, Texture*& texture);
};
static_assert(sizeof(RenderTargetIdentifier) == 12);

// An identifier as records store it.
struct RenderCommandTarget
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
};
static_assert(sizeof(RenderCommandTarget) == 12);

inline RenderCommandTarget MakeRenderCommandTarget(const RenderTargetIdentifier& id)
{
    return RenderCommandTarget{id.instanceID, id.type, id.nameID};
}

// Records. Fields named "prepared..." are written as 0 and filled by preparation; fields named
// "execution..." are filled by execution. Both are 1-based indices into the buffer's tables.
struct RenderCommandDrawRenderer
{
    int32_t rendererInstanceID;
    int32_t materialInstanceID;
    int16_t subMeshIndex;
    int16_t shaderPass; // -1: every pass
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
    int32_t preparedNodeIndex;
};
static_assert(sizeof(RenderCommandDrawRenderer) == 24);

struct RenderCommandDrawMesh
{
    float matrix[16];
    int32_t meshInstanceID;
    int32_t materialInstanceID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertySheetIndex; // -1: none
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
    int32_t preparedNodeIndex;
};
static_assert(sizeof(RenderCommandDrawMesh) == 92);

struct RenderCommandDrawProcedural
{
    float matrix[16];
    int32_t materialInstanceID;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t propertySheetIndex;
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
};
static_assert(sizeof(RenderCommandDrawProcedural) == 96);

struct RenderCommandDrawProceduralIndirect
{
    float matrix[16];
    int32_t materialInstanceID;
    int32_t shaderPass;
    int32_t topology;
    uint32_t argumentsBuffer; // the compute buffer's device handle
    int32_t argumentsOffset;
    int32_t propertySheetIndex;
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
};
static_assert(sizeof(RenderCommandDrawProceduralIndirect) == 96);

struct RenderCommandDrawMeshInstanced
{
    int32_t meshInstanceID;
    int32_t materialInstanceID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertySheetIndex; // always valid: the captured matrices live there
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
    int32_t preparedNodeIndex;
};
static_assert(sizeof(RenderCommandDrawMeshInstanced) == 28);

struct RenderCommandSetRenderTarget
{
    RenderCommandTarget target;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint32_t preparedTexture;
};
static_assert(sizeof(RenderCommandSetRenderTarget) == 28);

inline constexpr int kMaxCommandBufferColorTargets = 8;

struct RenderCommandSetRenderTargetMultiple
{
    int32_t colorCount; // 1 to 8
    int32_t colorInstanceIDs[kMaxCommandBufferColorTargets];
    int32_t colorTypes[kMaxCommandBufferColorTargets];
    int32_t colorNameIDs[kMaxCommandBufferColorTargets];
    RenderCommandTarget depth;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint32_t preparedColorTextures[kMaxCommandBufferColorTargets];
    uint32_t preparedDepthTexture;
    uint32_t executionColorSurfaces[kMaxCommandBufferColorTargets];
    uint32_t executionDepthSurface;
};
static_assert(sizeof(RenderCommandSetRenderTargetMultiple) == 196);

enum RenderCommandBlitFlags : uint32_t
{
    kRenderCommandBlitAlways = 1 << 0,
    kRenderCommandBlitMaterialHasMainTex = 1 << 1,
};

struct RenderCommandBlit
{
    RenderCommandTarget source;
    RenderCommandTarget destination;
    int32_t materialInstanceID; // 0: none
    int16_t shaderPass;         // -1: every pass
    int16_t unused;             // never read
    uint32_t preparedSource;
    uint32_t preparedDestination;
    uint32_t preparedShader;
    uint32_t preparedMaterialData;
    uint32_t preparedBlitFlags;
};
static_assert(sizeof(RenderCommandBlit) == 52);

enum RenderCommandClearFlags : int32_t
{
    kRenderCommandClearColor = 1 << 0,
    kRenderCommandClearDepth = 1 << 1,
    kRenderCommandClearStencil = 1 << 2,
};

struct RenderCommandClearRenderTarget
{
    float color[4];
    int32_t flags;
    float depth;
    int32_t stencil;
};
static_assert(sizeof(RenderCommandClearRenderTarget) == 28);

struct RenderCommandGetTemporaryRT
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthBufferCode; // 0 none, 1 up to 16 bits, 2 more
    int32_t filterMode;
    int32_t readWriteMode;
    int32_t antiAliasing;
    uint32_t preparedTexture; // stays 0: the temporaries list holds the texture
};
static_assert(sizeof(RenderCommandGetTemporaryRT) == 36);

struct RenderCommandReleaseTemporaryRT
{
    int32_t nameID;
};
static_assert(sizeof(RenderCommandReleaseTemporaryRT) == 4);

struct RenderCommandSetGlobalFloat
{
    int32_t nameID;
    float value;
};
static_assert(sizeof(RenderCommandSetGlobalFloat) == 8);

struct RenderCommandSetGlobalVector
{
    int32_t nameID;
    float value[4];
};
static_assert(sizeof(RenderCommandSetGlobalVector) == 20);

struct RenderCommandSetGlobalMatrix
{
    int32_t nameID;
    float value[16];
};
static_assert(sizeof(RenderCommandSetGlobalMatrix) == 68);

struct RenderCommandSetGlobalTexture
{
    int32_t nameID;
    RenderCommandTarget texture;
    uint32_t preparedTexture;
};
static_assert(sizeof(RenderCommandSetGlobalTexture) == 20);

struct RenderCommandSetGlobalBuffer
{
    int32_t nameID;
    uint32_t buffer; // the compute buffer's device handle, 0 none
};
static_assert(sizeof(RenderCommandSetGlobalBuffer) == 8);

// Head of ids 16 to 18; count elements of 4, 16 or 64 bytes follow at once.
struct RenderCommandSetGlobalArray
{
    int32_t nameID;
    int32_t count;
};
static_assert(sizeof(RenderCommandSetGlobalArray) == 8);

struct RenderCommandSetShadowSamplingMode
{
    RenderCommandTarget shadowMap;
    int32_t mode;
    uint32_t preparedTexture;
};
static_assert(sizeof(RenderCommandSetShadowSamplingMode) == 20);

struct RenderCommandIssuePluginEvent
{
    uint32_t callback; // index into the buffer's callback table, 0 none
    int32_t eventID;
};
static_assert(sizeof(RenderCommandIssuePluginEvent) == 8);

// A native plug-in's render-thread entry point.
using RenderingPluginEventCallback = void (*)(int32_t eventID);

// Fixed record bytes of an id; for the arrays the head's. 0 for an id above 20.
size_t GetRenderCommandRecordSize(uint32_t command);
// Bytes one element of an array command takes (4, 16, 64); 0 for other ids.
size_t GetRenderCommandArrayElementSize(uint32_t command);

// Walks a stream command by command. Every record, array payloads included, is checked against
// the stream's size before it is handed out.
class RenderCommandStreamReader
{
public:
    enum Result
    {
        kEnd,            // nothing left
        kCommand,        // GetCommand / GetRecord are valid
        kInvalidCommand, // an id above 20: GetCommand and GetPreviousCommand tell which
        kTruncated,      // a record runs past the stream's end
    };

    RenderCommandStreamReader(uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    Result Next();
    uint32_t GetCommand() const { return m_Command; }
    uint32_t GetPreviousCommand() const { return m_Previous; }
    uint8_t* GetRecordBytes() const { return m_Record; }
    size_t GetRecordSize() const { return m_RecordSize; }
    template <typename T>
    T& GetRecord() const
    {
        return *reinterpret_cast<T*>(m_Record);
    }
    // The elements after an array head (ids 16 to 18).
    const float* GetArrayValues() const
    {
        return reinterpret_cast<const float*>(m_Record + sizeof(RenderCommandSetGlobalArray));
    }

private:
    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    uint32_t m_Command = kRenderCommandCount;
    uint32_t m_Previous = kRenderCommandCount;
    uint8_t* m_Record = nullptr;
    size_t m_RecordSize = 0;
};

class RenderingCommandBuffer : public SharedObject
{
public:
    static constexpr size_t kInitialStreamCapacity = 256;
    static constexpr size_t kStreamGrowthStep = 8192;

    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    explicit RenderingCommandBuffer(MemoryLabel label = kMemRenderer);
    // A buffer of its own (count 1) replaying the same commands: the stream bytes, counts,
    // flag, name, callbacks and a copy of every captured sheet; replay state starts empty.
    RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& other);
    ~RenderingCommandBuffer() override;

    // Empties the stream and drops every captured sheet and callback; replay state is left.
    void Clear();

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }

    size_t GetSizeInBytes() const { return m_Stream.GetSize(); }
    uint8_t* GetStreamData() { return m_Stream.GetData(); }
    const uint8_t* GetStreamData() const { return m_Stream.GetData(); }
    RenderCommandStreamReader GetReader()
    {
        return RenderCommandStreamReader(m_Stream.GetData(), m_Stream.GetSize());
    }
    uint32_t GetDrawNodeCount() const { return m_DrawNodeCount; }
    bool ChangesGlobalState() const { return m_ChangesGlobalState; }
    MemoryLabel GetLabel() const { return m_Label; }

    // --- Recording. Object arguments are instance ids (0 for null).
    void DrawRenderer(int32_t rendererID, int32_t materialID, int subMeshIndex, int shaderPass);
    // The block, when given, is copied: later changes to it do not reach the command.
    void DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int subMeshIndex,
                  int shaderPass, const ShaderPropertySheet* block);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int shaderPass, int topology,
                        int vertexCount, int instanceCount, const ShaderPropertySheet* block);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int shaderPass, int topology,
                                uint32_t argumentsBuffer, int argumentsOffset,
                                const ShaderPropertySheet* block);
    // Captures a sheet of the block's properties plus the count matrices as the instancing
    // matrix array (capped at the sheet's array limit).
    void DrawMeshInstanced(int32_t meshID, int subMeshIndex, int32_t materialID, int shaderPass,
                           const Matrix4x4f* matrices, int count, const ShaderPropertySheet* block);
    void SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace, int depthSlice);
    // 1 to 8 colours; another count logs the error and records nothing (returns false).
    bool SetRenderTarget(const RenderTargetIdentifier* colors, int colorCount,
                         const RenderTargetIdentifier& depth, int mipLevel, int cubeFace, int depthSlice);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              int32_t materialID, int shaderPass);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth);
    void GetTemporaryRT(int32_t nameID, int width, int height, int depthBits, int filterMode, int colorFormat,
                        int readWriteMode, int antiAliasing);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture);
    void SetGlobalBuffer(int32_t nameID, uint32_t buffer);
    void SetGlobalFloatArray(int32_t nameID, const float* values, int count);
    void SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int count);
    void SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int count);
    void SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int mode);
    void IssuePluginEvent(RenderingPluginEventCallback callback, int eventID);

    // Appends a bare id with no record, as a damaged stream would hold one; for tests of the
    // readers.
    void AppendRawCommand(uint32_t command);

    // --- Captured sheets (index from a record's propertySheetIndex; -1 or out of range: null).
    size_t GetPropertySheetCount() const { return m_PropertySheets.size(); }
    ShaderPropertySheet* GetPropertySheet(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_PropertySheets.size() ? m_PropertySheets[index] : nullptr;
    }

    // --- Plug-in callbacks, filled at recording.
    size_t GetPluginCallbackCount() const { return m_PluginCallbacks.size(); }
    RenderingPluginEventCallback GetPluginCallback(uint32_t index) const
    {
        if (index == 0 || index > m_PluginCallbacks.size())
            return nullptr;
        return reinterpret_cast<RenderingPluginEventCallback>(
            static_cast<uintptr_t>(m_PluginCallbacks[index - 1]));
    }

    // --- Tables that preparation and execution fill; Add returns the 1-based index, Get
    // checks it (0 or out of range: none).
    uint32_t AddPreparedShader(Shader* shader) { return AddToTable(m_PreparedShaders, shader); }
    Shader* GetPreparedShader(uint32_t index) const { return GetFromTable(m_PreparedShaders, index); }
    uint32_t AddPreparedTexture(Texture* texture) { return AddToTable(m_PreparedTextures, texture); }
    Texture* GetPreparedTexture(uint32_t index) const { return GetFromTable(m_PreparedTextures, index); }
    // Keeps one reference the caller hands over; the index names it in records.
    uint32_t KeepMaterialData(SharedMaterialData* data) { return AddToTable(m_KeptMaterialData, data); }
    SharedMaterialData* GetKeptMaterialData(uint32_t index) const
    {
        return GetFromTable(m_KeptMaterialData, index);
    }
    dynamic_array<SharedMaterialData*>& GetKeptMaterialDataList() { return m_KeptMaterialData; }
    // Empties the shader and texture tables (the kept material data is released by
    // ReleaseExecutionResources).
    void ResetPreparedTables()
    {
        m_PreparedShaders.clear_dealloc();
        m_PreparedTextures.clear_dealloc();
    }

    // --- Replay state.
    dynamic_array<Temporary>& GetTemporaries() { return m_Temporaries; }
    const dynamic_array<Temporary>& GetTemporaries() const { return m_Temporaries; }
    Texture* GetBuiltinTexture(int type) const
    {
        return type >= 0 && type < kBuiltinRenderTextureTypeCount ? m_BuiltinTextures[type] : nullptr;
    }
    void SetBuiltinTexture(int type, Texture* texture)
    {
        if (type >= 0 && type < kBuiltinRenderTextureTypeCount)
            m_BuiltinTextures[type] = texture;
    }

    // --- Replay: resolve ids, reserve nodes, create temporaries; then perform; or apply only
    // the global-state commands; then return what preparation borrowed.
    void Prepare(ShaderStateContext& context, RenderNodeQueue& queue);
    void Execute(ShaderStateContext& context, RenderNodeQueue& queue);
    void ApplyGlobalState(ShaderStateContext& context);
    void ReleaseExecutionResources();

private:
    template <typename T>
    static uint32_t AddToTable(dynamic_array<T*>& table, T* item)
    {
        if (item == nullptr)
            return 0;
        table.push_back(item);
        return static_cast<uint32_t>(table.size());
    }
    template <typename T>
    static T* GetFromTable(const dynamic_array<T*>& table, uint32_t index)
    {
        return index != 0 && index <= table.size() ? table[index - 1] : nullptr;
    }

    // Writes the id and reserves the record (zeroed); the record stays valid until the next
    // append.
    void* AppendCommand(uint32_t command, size_t recordBytes);
    template <typename T>
    T& Append(uint32_t command)
    {
        return *static_cast<T*>(AppendCommand(command, sizeof(T)));
    }
    void AppendArray(uint32_t command, int32_t nameID, const void* values, size_t elementBytes, int count);
    int32_t CaptureSheet(const ShaderPropertySheet* block);

    MemoryLabel m_Label;
    LabelledBuffer m_Stream;
    uint32_t m_DrawNodeCount = 0;
    bool m_ChangesGlobalState = false;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<Temporary> m_Temporaries;
    dynamic_array<SharedMaterialData*> m_KeptMaterialData;
    Texture* m_BuiltinTextures[kBuiltinRenderTextureTypeCount] = {};
    core::string m_Name;
    // Plug-in callback addresses, 64 bits each; records hold their 1-based index.
    dynamic_array<uint64_t> m_PluginCallbacks;
    dynamic_array<Shader*> m_PreparedShaders;
    dynamic_array<Texture*> m_PreparedTextures;
};

// An owner's buffers per event point (23 for a camera, 4 for a light). Each entry holds one
// reference; a buffer may appear more than once in a list. Event indices out of range are
// ignored.
class CommandBufferEventLists
{
public:
    explicit CommandBufferEventLists(int eventCount, MemoryLabel label = kMemRenderer);
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int GetEventCount() const { return m_EventCount; }
    void Add(int event, RenderingCommandBuffer* buffer);
    // Every occurrence goes, one reference each.
    void Remove(int event, RenderingCommandBuffer* buffer);
    void RemoveAll(int event);
    void ClearAll();
    // Replaces these lists with copies of every buffer of the source's (this owner's copies
    // are buffers of its own).
    void CopyFrom(const CommandBufferEventLists& source);
    size_t GetTotalCount() const;
    // Empty for an event out of range.
    const dynamic_array<RenderingCommandBuffer*>& Get(int event) const;

    // Per-event replay, every buffer in list order: Prepare for all, then Execute for all.
    void PrepareEvent(int event, ShaderStateContext& context, RenderNodeQueue& queue);
    void ExecuteEvent(int event, ShaderStateContext& context, RenderNodeQueue& queue);
    void ApplyGlobalStateEvent(int event, ShaderStateContext& context);
    void ReleaseExecutionResourcesEvent(int event);
    // Every buffer of every event, as when a camera has finished rendering.
    void ReleaseAllExecutionResources();

private:
    bool InRange(int event) const { return event >= 0 && event < m_EventCount; }

    int m_EventCount;
    MemoryLabel m_Label;
    std::vector<dynamic_array<RenderingCommandBuffer*>> m_Lists;
    dynamic_array<RenderingCommandBuffer*> m_Empty;
};
