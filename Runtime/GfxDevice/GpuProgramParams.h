#pragma once
// The parameter description of one GPU program (which values, constant buffers, textures and
// buffers it reads) and the flat parameter buffer that carries one draw's values from a
// property sheet to the device. Buffer format, all words 32-bit little-endian:
//   globals: scalars, vectors, matrices; per found parameter a header (position in its group in
//   the low 16 bits, elements written in the high 16 bits), the elements, zeros up to the
//   declared array size; then 0xFFFF;
//   per constant buffer the same (a buffer filled elsewhere gives only 0xFFFF);
//   textures: a count word, then one 12-byte GfxTextureParam per found texture;
//   buffers: pairs (parameter position, buffer handle), closed by -1.
// Values a sheet lacks are left out: the device keeps what it had for them.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ShaderPropertySheet;

enum ValueParameterFlags : uint8_t
{
    kValueParamMatrix = 1 << 0,
    // A matrix the program declares as an array of vectors.
    kValueParamFourVectorForm = 1 << 1,
};

// Kinds of constant buffers.
enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferFilledElsewhere = 2,
};

struct ValueParameter
{
    int32_t nameId = -1;
    int32_t index = 0;     // device location or offset
    int32_t arraySize = 0; // 0 or 1 for a single value
    int32_t dataType = 0;
    uint8_t rowCount = 1;
    uint8_t columnCount = 1;
    uint8_t flags = 0;

    bool IsMatrix() const { return (flags & kValueParamMatrix) != 0; }
};

// A parameter array in three consecutive groups once committed: scalars, vectors, matrices.
struct ValueParameterGroups
{
    dynamic_array<ValueParameter> params;
    int scalarCount = 0;
    int vectorCount = 0;
    int matrixCount = 0;
};

struct ConstantBufferParameter
{
    int32_t nameId = -1;
    ValueParameterGroups values;
    int32_t size = 0;
    int32_t bindPoint = 0;
    int32_t kind = kConstantBufferOrdinary;
};

struct TextureParameter
{
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t samplerIndex = -1;
    int32_t dimension = 0;
};

struct BufferParameter
{
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t word = 0;
};

struct RandomWriteParameter
{
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t word0 = 0;
    int32_t word1 = 0;
};

// One resolved texture binding as the device sets it.
struct GfxTextureParam
{
    TextureID texture;
    int32_t textureUnit = 0;
    int32_t samplerUnit = -1;
};
static_assert(sizeof(GfxTextureParam) == 12, "texture bindings are 12 bytes in the parameter buffer");

// One value of a recorded parameter buffer that is written again each time the recording is
// played. sheetIndex is the property's index in the played sheet, or -1 to find it by nameId
// (a built-in parameter when one of the two top bits is set). offset is the value's byte offset
// in the parameter buffer; texture patches carry the binding's units in unitWord (texture unit
// in the low 16 bits, sampler unit in the high 16 bits).
struct GpuProgramParamPatch
{
    int32_t sheetIndex = -1;
    int32_t nameId = -1;
    uint32_t offset = 0;
    uint16_t count = 0;
    uint16_t reserved = 0;
    uint32_t unitWord = 0;
};
static_assert(sizeof(GpuProgramParamPatch) == 20, "patch records are 20 bytes");

enum GpuProgramPatchKind
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchBuffer = 4,
    kPatchKindCount
};

// The patches of one recording, by kind, with the patched element totals of the three value
// kinds (so playback can reserve each kind's values in one piece).
struct GpuProgramPatchList
{
    dynamic_array<GpuProgramParamPatch> patches[kPatchKindCount];
    uint32_t elementTotals[3] = {};

    void Clear();
    size_t PatchCount() const;
};

// What a sub-program keeps beside its program: the program's parameters and the ids its
// parameters read (the shader code asks which properties a variant depends on).
class GpuProgramParamsHolder
{
public:
    GpuProgramParamsHolder();
    ~GpuProgramParamsHolder();
    GpuProgramParamsHolder(const GpuProgramParamsHolder&) = delete;
    GpuProgramParamsHolder& operator=(const GpuProgramParamsHolder&) = delete;

    GpuProgramParams& GetParams() { return *m_Params; }
    void RegisterPropertyId(int32_t nameId);
    const dynamic_array<int32_t>& GetPropertyIds() const { return m_PropertyIds; }

private:
    GpuProgramParams* m_Params;
    dynamic_array<int32_t> m_PropertyIds;
};

class GpuProgramParams
{
public:
    // cbIndex -1 adds to the globals, else to that constant buffer (which must exist).
    void AddVectorParam(const char* name, int index, int arraySize, int dataType, int columnCount, int cbIndex,
                        GpuProgramParamsHolder* holder);
    void AddMatrixParam(const char* name, int index, int arraySize, int dataType, int rowCount, int columnCount,
                        int cbIndex, GpuProgramParamsHolder* holder);
    void AddValueParam(const char* name, int index, int arraySize, int dataType, int rowCount, int columnCount,
                       int cbIndex, uint8_t flags, GpuProgramParamsHolder* holder);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dimension, GpuProgramParamsHolder* holder);
    void AddBufferParam(const char* name, int index, int word, GpuProgramParamsHolder* holder);
    void AddRandomWriteParam(const char* name, int index, int word0, int word1, GpuProgramParamsHolder* holder);
    // Answers the new buffer's index.
    int AddConstantBuffer(const char* name, int size, int bindPoint, int kind, GpuProgramParamsHolder* holder);

    // Sorts every parameter array into its three groups and computes the largest buffer any
    // sheet can give.
    void CommitParams();
    size_t GetMaxBufferSize() const { return m_MaxBufferSize; }

    void WriteParameterBuffer(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const;
    // Appends the same values to what the buffer holds; a value the sheet lacks is taken from
    // extra (null for none).
    void AppendParameterBuffer(const ShaderPropertySheet& sheet, const ShaderPropertySheet* extra,
                               dynamic_array<uint8_t>& buffer) const;
    // The same buffer for a recording that is played again later. Sheets are searched in order;
    // sheets[perDrawSheet] is the per-draw source: a value found there is written now and
    // patched at each playback (by its index in the sheet), and so is a value no sheet holds
    // (written as zeros for its whole declared size, found by name at playback). Values of the
    // other sheets are fixed. Patches are appended to patches with offsets relative to the
    // buffer's start. missingRandomWrite tells whether a random-write parameter has no binding
    // in any sheet. False when a value cannot be patched (more elements than a patch counts):
    // the recording must not be kept.
    bool WriteParameterBufferWithPatches(const ShaderPropertySheet* const* sheets, int sheetCount,
                                         dynamic_array<uint8_t>& buffer, GpuProgramPatchList& patches,
                                         bool& missingRandomWrite, int perDrawSheet = 0) const;

    const ValueParameterGroups& GetValueParams() const { return m_Values; }
    const std::vector<ConstantBufferParameter>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_Textures; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_Buffers; }
    const dynamic_array<RandomWriteParameter>& GetRandomWriteParams() const { return m_RandomWrites; }
    const BuiltinPerDrawMatrixSlots& GetPerDrawMatrixSlots() const { return m_PerDrawSlots; }

private:
    ValueParameterGroups m_Values;
    std::vector<ConstantBufferParameter> m_ConstantBuffers;
    dynamic_array<TextureParameter> m_Textures;
    dynamic_array<BufferParameter> m_Buffers;
    dynamic_array<RandomWriteParameter> m_RandomWrites;
    BuiltinPerDrawMatrixSlots m_PerDrawSlots;
    size_t m_MaxBufferSize = 0;
};

// How parameter writes find a program parameter's value in a sheet. The shader layer above
// installs its property lookups here; until then a sheet's own range scan answers. index is the
// property's index in the sheet (-1 when the sheet does not hold it) and value its bytes (for
// textures the entry to bind, which may be a default the lookup substituted).
struct GpuProgramPropertyValue
{
    int index = -1;
    const void* value = nullptr;
};
// type is the sheet's property type; dimension matters for textures only.
using GpuProgramPropertyLookup = GpuProgramPropertyValue (*)(const ShaderPropertySheet& sheet, int type,
                                                             int32_t nameId, int dimension);
// Null restores the sheet's own scan.
void SetGpuProgramPropertyLookup(GpuProgramPropertyLookup lookup);
// What a texture property that holds no texture (in either sheet) binds: true with the id when
// the sheet has the property. Without it such a property is not bound.
using GpuProgramEmptyTextureLookup = bool (*)(const ShaderPropertySheet& sheet, int32_t nameId, uint32_t& textureId);
void SetGpuProgramEmptyTextureLookup(GpuProgramEmptyTextureLookup lookup);
GpuProgramPropertyValue LookupGpuProgramProperty(const ShaderPropertySheet& sheet, int type, int32_t nameId,
                                                 int dimension = 1);

// Reads the texture block at position; calls SetTextures only when it holds bindings. Answers the
// position after the block (position itself when the buffer is too short to hold it).
size_t ApplyTextureBindingsFromBuffer(const uint8_t* buffer, size_t bufferSize, size_t position, GfxDevice& device,
                                      ShaderType stage);

// Helpers of the OpenGL device's program linking.
// Offsets in floats per value parameter (globals first, then each constant buffer's), and the
// program's value array sized to the total with new values marked never-set (NaN 0x7FC00000).
void ComputeUniformLayout(dynamic_array<float>& values, dynamic_array<int32_t>& offsets, const GpuProgramParams& params);
// Whether a reflected uniform is an array: array size above 1, or a name ending in "[0]".
bool IsArrayUniformName(const char* name, size_t length, int arraySize, bool* endsInZeroIndex);
// The text of every "#ifdef <name>" block, joined; rest (when not null) is the source without
// those blocks and their "#ifdef" and "#endif" lines. An unclosed block runs to the end.
void ExtractIfdefBlock(core::string& block, const char* name, const core::string& source, core::string* rest);
