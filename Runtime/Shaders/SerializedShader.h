/*
 * Nests plain records from the whole shader down to a single parameter, and lets one Transfer body
 * per record serve every direction. The calls in a body set the order of the stored fields, so
 * moving one changes the format. Lists go through TransferRecords, which takes the smallest
 * element size from the element type. Parameter names travel as numbers that mean something only
 * inside their pass, so it is the pass that numbers them before its programs are written and
 * resolves them after they are read. The longer bodies stand at the end, where the pair types they
 * use are complete.
 */
#pragma once
// The parsed form of a shader as stored in a serialized Shader: properties, subshaders, passes
// with their render state and per-stage lists of sub-programs with their parameter records.
// Every record has one Transfer for the type-tree, tolerant, stream, swapped and writing
// transfers; none holds object references, so the remap transfer never enters this tree.
//
// Strings are padded to 4 bytes; counts read from a stream are bounded by the fewest bytes an
// element of that kind can take, so a corrupt count cannot allocate more than the data backs.
// Nothing here is validated beyond that: the runtime shader build judges the values.
//
// Reading a pass resolves the names of its sub-programs' records and their keyword sets from
// the pass's name table; writing a pass rebuilds that table first. Keywords go through the
// process-wide keyword map and tags through the tag registry; without either (before shader
// start-up) keywords and tags are dropped. One thread per tree.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/PropertyNameTransfer.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace SerializedShaderDetail
{
// A 32-bit value of memory stored as one signed byte.
template <typename TransferFunction>
void TransferSInt8(TransferFunction& transfer, int32_t& value, const char* name,
                   uint32_t metaFlags = kNoTransferMetaFlags)
{
    // Values must lie in -128 to 127; anything outside does not survive being stored. The copy
    // starts from the current value, so if a transfer leaves it untouched, a value in that range
    // stays as it was.
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
        value = stored;
}

// Each element type must declare kMinStoredBytes, which bounds the count while reading. The result
// tells whether the list was present in the data.
template <typename TransferFunction, typename E>
bool TransferRecords(TransferFunction& transfer, std::vector<E>& items, const char* name)
{
    return TransferStdVector<E::kMinStoredBytes>(transfer, items, name, "vector");
}
} // namespace SerializedShaderDetail

// A literal, or (with a bound name) the material property read when the pass is applied.
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    // Explicit, so a plain float is not silently turned into a value without a name; members write
    // srcBlend{1.0f} instead.
    explicit SerializedShaderFloatValue(float value) : val(value) {}
    // Decided by the name alone: val is still stored when a name is bound, but is then not the
    // value to use.
    bool IsLiteral() const { return !name.IsValid(); }

    static constexpr const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(val, "val");
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
    }
};

// Each component can carry a property name of its own, and the vector as a whole one more.
struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;

    static constexpr const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
    }
};

// SerializedShaderState also calls this Transfer directly for version 1 data, where these fields
// stood in the state itself. Renaming a field here would therefore break reading of that version
// too.
struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend;
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha;
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    // 15 is binary 1111, so the four lowest bits are set by default.
    SerializedShaderFloatValue colMask{15.0f};

    static constexpr const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static constexpr const char* GetTypeString() { return "SerializedStencilOp"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

// Tag-name id to tag-value id; stored as a map of names in ascending name order.
struct SerializedTagMap
{
    // The ids belong to the tag registry of the running process, which is why storage holds names
    // instead.
    ShaderTagMap tags;

    static constexpr const char* GetTypeString() { return "SerializedTagMap"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Raise this when the stored fields change, and handle the older version in the Transfer body, as
// is done there for version 1.
inline constexpr int kSerializedShaderStateVersion = 2;
// Sizes rtBlend and also the list of stored field names in the Transfer body; a larger value needs
// a name for each new entry, or the name passed for it would be null.
inline constexpr int kMaxRenderTargetBlendStates = 8;

struct SerializedShaderState
{
    // The state has its own name and tags, stored apart from the m_Name and m_Tags of the pass
    // that holds it.
    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[kMaxRenderTargetBlendStates];
    // Set to false when version 1 data is read, since that version held a single blend state.
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = 0;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static constexpr const char* GetTypeString() { return "SerializedShaderState"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Program slots of a pass, by stage; slot 0 is never stored.
enum ShaderProgramSlot
{
    kShaderProgramSlotNone = 0,
    kShaderProgramSlotVertex = 1,
    kShaderProgramSlotFragment = 2,
    kShaderProgramSlotGeometry = 3,
    kShaderProgramSlotHull = 4,
    kShaderProgramSlotDomain = 5,
    // Follows the last stage, so it is 6 and counts the unused slot 0 as well.
    kShaderProgramSlotCount
};

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;

    // Two signed bytes with no padding of their own; the list's owner aligns after the last
    // channel.
    static constexpr size_t kMinStoredBytes = 2;
    static constexpr const char* GetTypeString() { return "ShaderBindChannel"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferSInt8(transfer, source, "source");
        SerializedShaderDetail::TransferSInt8(transfer, target, "target");
    }
};

struct ParserBindChannels
{
    std::vector<ShaderBindChannel> m_Channels;
    // Stored rather than derived from m_Channels, because a source bound to target -1 leaves a bit
    // here but no channel.
    uint32_t m_SourceMap = 0;

    // A target already bound is rebound to the new source; target -1 binds nothing. The
    // source's bit is set either way.
    void Bind(int32_t source, int32_t target);

    static constexpr const char* GetTypeString() { return "ParserBindChannels"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferRecords(transfer, m_Channels, "m_Channels");
        // Channels take two bytes each, so three of them end 6 bytes after the count and need 2
        // bytes of padding before the 32-bit map that follows.
        transfer.Align();
        transfer.Transfer(m_SourceMap, "m_SourceMap");
    }
};

// Parameter records carry their name in memory only: it is resolved from m_NameIndex after a
// pass is read, or given directly (index -1) by the add operations.
struct VectorParameter
{
    core::string m_Name;
    // Written by BuildNameIndices and read by ResolveNameIndices; it is a position in the name
    // table of the pass, while m_Index is separate and is not touched by either.
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_Dim = 0;

    // Three 32-bit values make 12 bytes; the two single bytes and 2 bytes of padding bring it to
    // 16.
    static constexpr size_t kMinStoredBytes = 16;
    static constexpr const char* GetTypeString() { return "VectorParameter"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        SerializedShaderDetail::TransferSInt8(transfer, m_Type, "m_Type");
        // The alignment flag stands on the last byte only, so type and dimension stay next to each
        // other and the padding follows them.
        SerializedShaderDetail::TransferSInt8(transfer, m_Dim, "m_Dim", kMetaFlagAlignBytes);
    }
};

// Stored in the same 16 bytes as a vector parameter, with the row count in the place of the
// dimension.
struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_RowCount = 0;

    static constexpr size_t kMinStoredBytes = 16;
    static constexpr const char* GetTypeString() { return "MatrixParameter"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        SerializedShaderDetail::TransferSInt8(transfer, m_Type, "m_Type");
        // As the last field it carries the alignment flag; without it the next record would start
        // 2 bytes too early.
        SerializedShaderDetail::TransferSInt8(transfer, m_RowCount, "m_RowCount", kMetaFlagAlignBytes);
    }
};

struct SerializedTextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = -1; // -1: no sampler
    int32_t m_Dim = 0;           // a TextureDimension

    static constexpr size_t kMinStoredBytes = 16;
    // The stored type name differs from the name of the struct, so renaming the struct must not
    // change this string.
    static constexpr const char* GetTypeString() { return "TextureParameter"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        SerializedShaderDetail::TransferSInt8(transfer, m_Dim, "m_Dim", kMetaFlagAlignBytes);
    }
};

// Used for two lists of a sub-program, the constant buffer bindings and the buffer parameters.
// They are told apart only by the list that holds them.
struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    // Name index and index, 4 bytes each; the in-memory name does not count.
    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "BufferBinding"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    // Three 32-bit values, so 12 bytes with no padding needed.
    static constexpr size_t kMinStoredBytes = 12;
    static constexpr const char* GetTypeString() { return "UAVParameter"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

// Owns the parameters added after it by AddVectorParam and AddMatrixParam. Its own name is
// numbered in the same pass table as the names of its parameters.
struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    int32_t m_Size = 0;

    // Name index, two list counts and the size, 4 bytes each: an empty buffer takes 16 bytes.
    static constexpr size_t kMinStoredBytes = 16;
    static constexpr const char* GetTypeString() { return "ConstantBuffer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        // Matrices are stored before vectors here, the reverse of the order in
        // SerializedSubProgram. Both orders are part of the format.
        SerializedShaderDetail::TransferRecords(transfer, m_MatrixParams, "m_MatrixParams");
        SerializedShaderDetail::TransferRecords(transfer, m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

inline constexpr int kSerializedSubProgramVersion = 2;
// The largest 32-bit value marks a sub-program that has not been given a blob index, so 0 remains
// usable as an index.
inline constexpr uint32_t kNoProgramBlobIndex = 0xFFFFFFFFu;
inline constexpr int kAllShaderHardwareTiers = 3;

// One compiled variant's records, held in memory in two forms: names and a keyword set for use,
// and indices for storage. The conversions are made by the owning pass, not by this Transfer, so
// transferring a sub-program alone leaves names and keywords unresolved.
struct SerializedSubProgram
{
    uint32_t m_BlobIndex = kNoProgramBlobIndex;
    ParserBindChannels m_Channels;
    // Positions in the pass's name table, not keyword numbers of the process. They are rebuilt
    // from m_KeywordSet before writing, so a change made only here is lost.
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    int32_t m_ShaderHardwareTier = kAllShaderHardwareTiers;
    int32_t m_GpuProgramType = 0;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<SerializedTextureParameter> m_TextureParams;
    std::vector<BufferBinding> m_BufferParams;
    // The last element is special while building: it receives the vector and matrix parameters
    // added next.
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<UAVParameter> m_UAVParams;

    // Never stored: filled from the program's blob entry.
    dynamic_array<uint8_t> m_Code{kMemDynamicArray};
    // The form to read and change in memory; reading a pass resets it and fills it from
    // m_KeywordIndices.
    ShaderKeywordSet m_KeywordSet;

    SerializedSubProgram()
    {
        // Only capacity is set aside, so the lists start empty; up to 8 vectors, 4 matrices and 4
        // textures can be added before they grow.
        m_VectorParams.reserve(8);
        m_MatrixParams.reserve(4);
        m_TextureParams.reserve(4);
    }

    // Each appends one record named directly (index -1). Vector and matrix parameters go into
    // the last constant buffer added, or the sub-program's own lists before any.
    void AddConstantBuffer(const char* name, int32_t size);
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddBufferParam(const char* name, int32_t index);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);

    // The stored part: blob index, two counts, source map, keyword count, tier, type and pad,
    // seven counts.
    static constexpr size_t kMinStoredBytes = 48;
    static constexpr const char* GetTypeString() { return "SerializedSubProgram"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace SerializedShaderDetail;
        // The version is declared ahead of the fields it describes.
        transfer.SetVersion(kSerializedSubProgramVersion);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
        // Tier and type take one byte each and are padded together to 4 bytes by the flag on the
        // second.
        TransferSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
        TransferSInt8(transfer, m_GpuProgramType, "m_GpuProgramType", kMetaFlagAlignBytes);
        // Each list is preceded by its count even when empty, so the seven lists take at least 28
        // bytes.
        TransferRecords(transfer, m_VectorParams, "m_VectorParams");
        TransferRecords(transfer, m_MatrixParams, "m_MatrixParams");
        TransferRecords(transfer, m_TextureParams, "m_TextureParams");
        TransferRecords(transfer, m_BufferParams, "m_BufferParams");
        TransferRecords(transfer, m_ConstantBuffers, "m_ConstantBuffers");
        TransferRecords(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
        TransferRecords(transfer, m_UAVParams, "m_UAVParams");
    }
};

// Wraps a single list so that each stage is stored as a record of its own, with the sub-programs
// nested inside it.
struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;

    static constexpr const char* GetTypeString() { return "SerializedProgram"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferRecords(transfer, m_SubPrograms, "m_SubPrograms");
    }
};

// The values are stored in SerializedPass::m_Type, so existing ones must keep their numbers.
enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

struct SerializedPass
{
    // Keyed by name, so a name has one number however many records use it. ResolveNameIndices
    // needs the reverse direction and builds it for itself.
    std::map<core::string, int32_t> m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    // Decides which slots have their names and keywords resolved or numbered. The five stored
    // programs are transferred whatever it says, so a program whose bit is not set is stored but
    // keeps its names unresolved.
    uint32_t m_ProgramMask = 0;
    // Slot 0 is present only so that a slot number can be used as the index directly.
    SerializedProgram m_Programs[kShaderProgramSlotCount];
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;

    // With a mask of 6, binary 110, slots 1 and 2 give true and slot 3 gives false. The slot must
    // be in the range 0 to 31 for the shift to be valid.
    bool HasProgram(int slot) const { return (m_ProgramMask >> slot) & 1u; }
    // After reading: names and keyword sets of the sub-programs of the slots in the mask.
    void ResolveNameIndices();
    // Before writing: the name table and every index of the sub-programs of the slots in the mask.
    void BuildNameIndices();

    // Name count, type, mask, five program counts, flag and pad, three strings, tag count, and
    // the smallest state.
    static constexpr size_t kMinStoredBytes = 4 + 4 + 4 + 5 * 4 + 4 + 3 * 4 + 4 + 700;
    static constexpr const char* GetTypeString() { return "SerializedPass"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedSubShader
{
    // The sum given in SerializedPass is 752 bytes, so a count of 10 passes is only plausible with
    // at least 7520 bytes of data behind it.
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    // Pass count, tag count and LOD, 4 bytes each.
    static constexpr size_t kMinStoredBytes = 12;
    static constexpr const char* GetTypeString() { return "SerializedSubShader"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferRecords(transfer, m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

// Stored as a 32-bit number in SerializedProperty::m_Type, so the values are part of the format.
enum SerializedPropertyType
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};
inline constexpr uint32_t kSerializedPropertyGammaFlag = 0x20;

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    FastPropertyName m_DefaultNameID; // bound from m_DefaultName when read
    int32_t m_TexDim = 1;             // any

    static constexpr const char* GetTypeString() { return "SerializedTextureProperty"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferPaddedString(transfer, m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
        // The id is not stored. The old one is dropped before binding, so a record that is read
        // over does not start from the id of its former name.
        if constexpr (TransferFunction::IsReading())
        {
            m_DefaultNameID.index = -1;
            m_DefaultNameID.Init(m_DefaultName.c_str());
        }
    }
};

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    // Four floats whatever the type, so each property takes the same 16 bytes for them.
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;

    // Comes to 44 bytes: name, description and attribute count, then type, flags, four floats, and
    // the default texture's name and dimension.
    static constexpr size_t kMinStoredBytes = 4 * 3 + 4 + 4 + 16 + 8;
    static constexpr const char* GetTypeString() { return "SerializedProperty"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace SerializedShaderDetail;
        TransferPaddedString(transfer, m_Name, "m_Name");
        TransferPaddedString(transfer, m_Description, "m_Description");
        // An attribute is a bare string without a kMinStoredBytes of its own, so the minimum is
        // given here: 4 bytes for the length of an empty one.
        TransferStdVector<4>(transfer, m_Attributes, "m_Attributes", "vector");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        // The brackets are part of the field's name: these are four separate fields, not a stored
        // array, so there is no count before them.
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;

    static constexpr const char* GetTypeString() { return "SerializedProperties"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferRecords(transfer, m_Props, "m_Props");
    }
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;

    // Two empty strings, each taking 4 bytes for its length.
    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "SerializedShaderDependency"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferPaddedString(transfer, from, "from");
        SerializedShaderDetail::TransferPaddedString(transfer, to, "to");
    }
};

// The root of the tree. Dependencies and the fallback are held as names only, so finding the
// shaders they mean is left to whoever uses the tree.
struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static constexpr const char* GetTypeString() { return "SerializedShader"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace SerializedShaderDetail;
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        // Each pass resolves its own names as it is read, so no further step over the tree is
        // needed once this returns.
        TransferRecords(transfer, m_SubShaders, "m_SubShaders");
        TransferPaddedString(transfer, m_Name, "m_Name");
        TransferPaddedString(transfer, m_CustomEditorName, "m_CustomEditorName");
        TransferPaddedString(transfer, m_FallbackName, "m_FallbackName");
        TransferRecords(transfer, m_Dependencies, "m_Dependencies");
        // Aligned because it is a single byte; whatever is stored after the shader then starts on
        // a 4-byte boundary.
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage", kMetaFlagAlignBytes);
    }
};

// ---- Transfer bodies that need the records above ----

namespace SerializedShaderDetail
{
// A map entry's key is const and cannot be read into, so the name table goes through a list of
// these. The field names first and second belong to the stored form.
struct NameIndexPair
{
    core::string first;
    int32_t second = 0;

    // An empty name takes 4 bytes and the index another 4.
    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPaddedString(transfer, first, "first");
        transfer.Transfer(second, "second");
    }
};

// The stored form of one tag. Both sides are names, since ids are looked up in the registry only
// after reading.
struct TagNamePair
{
    core::string first;
    core::string second;

    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPaddedString(transfer, first, "first");
        TransferPaddedString(transfer, second, "second");
    }
};

std::vector<TagNamePair> TagMapToNames(const ShaderTagMap& tags);
void TagMapFromNames(const std::vector<TagNamePair>& names, ShaderTagMap& tags);
} // namespace SerializedShaderDetail

template <typename TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    using namespace SerializedShaderDetail;
    // Stays empty unless the transfer writes; a transfer that only describes the layout needs no
    // tags.
    std::vector<TagNamePair> pairs;
    if constexpr (TransferFunction::IsWriting())
        pairs = TagMapToNames(tags);
    const bool stored = TransferStdVector<TagNamePair::kMinStoredBytes>(transfer, pairs, "tags", "map");
    // If the field was absent, the tags held before are kept; a stored but empty map clears them.
    if constexpr (TransferFunction::IsReading())
        if (stored)
            TagMapFromNames(pairs, tags);
}

template <typename TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    using namespace SerializedShaderDetail;
    transfer.SetVersion(kSerializedShaderStateVersion);
    TransferPaddedString(transfer, m_Name, "m_Name");
    // Each blend state is a field with its own name, not an array element, so the names are
    // spelled out and their order follows the index.
    static constexpr const char* kBlendNames[kMaxRenderTargetBlendStates] = {
        "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};
    for (int i = 0; i < kMaxRenderTargetBlendStates; ++i)
        transfer.Transfer(rtBlend[i], kBlendNames[i]);
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend", kMetaFlagAlignBytes);
    // Compiled only for the tolerant read, the one transfer here that compares the version of the
    // data. The other transfers take the fields as they are listed.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Version 1 kept one blend state, on the state itself.
        if (transfer.IsFileVersion(1))
        {
            // Calling the method directly opens no nested field, so the blend values are looked up
            // in the state itself. The other seven blend states are not read from such data.
            rtBlend[0].Transfer(transfer);
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting", kMetaFlagAlignBytes);
}

template <typename TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    using namespace SerializedShaderDetail;
    // Must run before the table is copied and before the programs are transferred, since it sets
    // both the numbers in the table and the indices in the records. It changes the pass even
    // though the pass is being written.
    if constexpr (TransferFunction::IsWriting())
        BuildNameIndices();
    std::vector<NameIndexPair> names;
    if constexpr (TransferFunction::IsWriting())
        for (const auto& [name, index] : m_NameIndices)
            names.push_back({name, index});
    const bool namesStored =
        TransferStdVector<NameIndexPair::kMinStoredBytes>(transfer, names, "m_NameIndices", "map");
    // An absent table leaves the old one in place, and the resolving step at the end then works
    // with that. When a name occurs twice in the data, its first index is kept.
    if constexpr (TransferFunction::IsReading())
        if (namesStored)
        {
            m_NameIndices.clear();
            for (NameIndexPair& pair : names)
                m_NameIndices.emplace(std::move(pair.first), pair.second);
        }
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // Slots are stored one by one under stage names, and slot 0 is left out. An unused stage still
    // stores its empty list.
    transfer.Transfer(m_Programs[kShaderProgramSlotVertex], "progVertex");
    transfer.Transfer(m_Programs[kShaderProgramSlotFragment], "progFragment");
    transfer.Transfer(m_Programs[kShaderProgramSlotGeometry], "progGeometry");
    transfer.Transfer(m_Programs[kShaderProgramSlotHull], "progHull");
    transfer.Transfer(m_Programs[kShaderProgramSlotDomain], "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant", kMetaFlagAlignBytes);
    TransferPaddedString(transfer, m_UseName, "m_UseName");
    TransferPaddedString(transfer, m_Name, "m_Name");
    TransferPaddedString(transfer, m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    // Runs last because it needs the table, the mask and all five programs; earlier, it would go
    // over old or empty records.
    if constexpr (TransferFunction::IsReading())
        ResolveNameIndices();
}
