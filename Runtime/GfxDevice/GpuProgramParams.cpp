/*
 * Collects the parameters a GPU program reads and copies their values from property sheets into
 * one flat byte buffer, whose texture block can be read back and bound to the device. Parameters
 * are added first, each constant buffer before the parameters placed in it; CommitParams then
 * sorts them into the order that the size bound, the writers and the uniform layout share. The
 * plain writer leaves out what it cannot find, while the recording writer also makes entries for
 * missing values and lists the places to fill again at playback. Sheet values are found through a
 * replaceable function held in a file-wide variable, so installing another one affects later
 * writes of both kinds. Text and layout helpers for program linking complete the set.
 */
#include "Runtime/GfxDevice/GpuProgramParams.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// Closes a run of parameter headers. A header carries an element count of at least 1 in its high
// half, and this word has zero there, so a header with a count up to 65535 cannot be mistaken for
// it.
constexpr uint32_t kGroupEnd = 0xFFFF;
// Indexed by group: 0 scalars, 1 vectors, 2 matrices. The size does not depend on the declared
// shape: a two-component vector still takes 16 bytes and a 3x3 matrix 64. The next array must keep
// the same order.
constexpr int kGroupElementBytes[3] = {4, 16, 64};
constexpr int kGroupSheetType[3] = {kShaderPropertyFloat, kShaderPropertyVector, kShaderPropertyMatrix};

// The default lookup. It ignores the dimension, and value stays null when the sheet lacks the
// property, so callers test index before they touch value.
GpuProgramPropertyValue FindInOwnRange(const ShaderPropertySheet& sheet, int type, int32_t nameId, int)
{
    FastPropertyName name;
    name.index = nameId;
    GpuProgramPropertyValue found;
    found.index = sheet.Find(type, name);
    if (found.index >= 0)
        found.value = sheet.GetValueData(found.index);
    return found;
}

// Never null, because the setter puts the default back for a null argument; the writers therefore
// call it unchecked. The empty-texture lookup below may be null and is tested before use.
GpuProgramPropertyLookup g_PropertyLookup = &FindInOwnRange;
GpuProgramEmptyTextureLookup g_EmptyTextureLookup = nullptr;

int32_t BindName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

void Register(GpuProgramParamsHolder* holder, int32_t nameId)
{
    // Built-in vector ids (0x40000000 up to the sign bit) are written from the device's own
    // built-in values, never looked up in a sheet.
    if (holder != nullptr && nameId != -1 && nameId < 0x40000000)
        holder->RegisterPropertyId(nameId);
}

// The end offset is taken before growing, and the write address is computed after it, since growth
// may move the storage. For the same reason data must not point into the buffer itself.
void Append(dynamic_array<uint8_t>& buffer, const void* data, size_t size)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size);
    std::memcpy(buffer.data() + at, data, size);
}

void AppendWord(dynamic_array<uint8_t>& buffer, uint32_t word)
{
    Append(buffer, &word, sizeof(word));
}

void AppendZeros(dynamic_array<uint8_t>& buffer, size_t size)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size);
    std::memset(buffer.data() + at, 0, size);
}

// Brings one parameter set into scalar, vector, matrix order and counts each group. For example,
// float4, float, a 4x4 matrix and float2 become float, float2, float4, matrix, with counts 1, 2
// and 1. Before this runs the counts are all zero, and the writers would treat each parameter as a
// matrix.
void SortAndCount(ValueParameterGroups& groups)
{
    // Stable, so parameters of equal shape keep the order in which they were added. Positions in
    // the sorted array end up in the buffer's headers, so the order must not change between
    // writing a buffer and reading it.
    std::stable_sort(groups.params.begin(), groups.params.end(), [](const ValueParameter& a, const ValueParameter& b) {
        if (a.rowCount != b.rowCount)
            return a.rowCount < b.rowCount;
        if (a.columnCount != b.columnCount)
            return a.columnCount < b.columnCount;
        return !a.IsMatrix() && b.IsMatrix();
    });
    // The counting relies on the sort: the scalars are the leading run with one column, the
    // vectors run on to the first matrix, and the rest are matrices.
    const int total = static_cast<int>(groups.params.size());
    int i = 0;
    while (i < total && groups.params[i].columnCount == 1)
        ++i;
    groups.scalarCount = i;
    while (i < total && !groups.params[i].IsMatrix())
        ++i;
    groups.vectorCount = i - groups.scalarCount;
    groups.matrixCount = total - i;
}

// Upper bound for one parameter set, with each parameter found and filled to its declared size.
// One scalar and an array of three vectors give 4 + (4 + 4) + (3 * 16 + 4) = 64 bytes.
size_t MaxGroupsSize(const ValueParameterGroups& groups)
{
    size_t size = 4; // the closing word
    const int groupEnds[3] = {groups.scalarCount, groups.scalarCount + groups.vectorCount,
                              static_cast<int>(groups.params.size())};
    int begin = 0;
    for (int group = 0; group < 3; ++group)
    {
        for (int i = begin; i < groupEnds[group]; ++i)
            size += size_t(std::max(groups.params[i].arraySize, 1)) * kGroupElementBytes[group] + 4;
        begin = groupEnds[group];
    }
    return size;
}

// The value from the first of the two sheets that holds it; holder names that sheet.
GpuProgramPropertyValue LookupInSheets(const ShaderPropertySheet& sheet, const ShaderPropertySheet* extra, int type,
                                       int32_t nameId, int dimension, const ShaderPropertySheet*& holder)
{
    // When neither sheet has the property, holder still names the last sheet tried, so it means
    // something only if the returned index is not negative.
    holder = &sheet;
    GpuProgramPropertyValue found = g_PropertyLookup(sheet, type, nameId, dimension);
    if (found.index < 0 && extra != nullptr)
    {
        holder = extra;
        found = g_PropertyLookup(*extra, type, nameId, dimension);
    }
    return found;
}

// Separates an id that should be looked up in the sheets (kNotBuiltin) from a built-in id without
// a value (kMissing). The latter is skipped and does not fall back to a sheet.
enum class BuiltinValue
{
    kNotBuiltin,
    kFound,
    kMissing
};

// A built-in id names no sheet entry: its value is the current device's built-in vector (its first
// component for a scalar) or matrix of that index, as many consecutive elements as the built-in
// spans. Another kind, or no device, has no value.
BuiltinValue FindBuiltinValue(int group, int32_t nameId, const void*& value, int& elements)
{
    const uint32_t kind = uint32_t(nameId) & kPropertyKindMask;
    // -1 is the unset id, but with all its bits set it would also pass for a built-in kind, so it
    // is tested by itself.
    if (nameId == -1 || kind == 0)
        return BuiltinValue::kNotBuiltin;
    const int index = int(uint32_t(nameId) & ~kPropertyKindMask);
    const GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return BuiltinValue::kMissing;
    const BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    // Scalars and vectors both read the built-in vectors; only matrices read the built-in
    // matrices. An index past the table is treated as a missing value.
    if (group < 2 && kind == uint32_t(kBuiltinVectorPropertyBit) && index < kShaderVecCount)
    {
        value = &builtins.GetVectorParam(BuiltinShaderVectorParam(index));
        // A scalar takes one element, because the next 4 bytes are the same vector's second
        // component, not another built-in. For vectors the clamp keeps the copy inside the table:
        // an index two short of the end yields at most 2 elements.
        elements = group == 0 ? 1 : std::clamp(GetBuiltinVectorParamArraySize(index), 1, kShaderVecCount - index);
        return BuiltinValue::kFound;
    }
    if (group == 2 && kind == uint32_t(kBuiltinMatrixPropertyBit) && index < kShaderMatCount)
    {
        value = &builtins.GetMatrixParam(BuiltinShaderMatrixParam(index));
        elements = std::clamp(GetBuiltinMatrixParamArraySize(index), 1, kShaderMatCount - index);
        return BuiltinValue::kFound;
    }
    return BuiltinValue::kMissing;
}

// Writes one parameter set and its closing word. A parameter without a value adds no bytes, not
// even a header, so a reader has to go by the positions in the headers and cannot count entries.
void WriteGroups(const ValueParameterGroups& groups, const ShaderPropertySheet& sheet, const ShaderPropertySheet* extra,
                 dynamic_array<uint8_t>& buffer)
{
    const int groupEnds[3] = {groups.scalarCount, groups.scalarCount + groups.vectorCount,
                              static_cast<int>(groups.params.size())};
    int begin = 0;
    for (int group = 0; group < 3; ++group)
    {
        const int elementBytes = kGroupElementBytes[group];
        for (int i = begin; i < groupEnds[group]; ++i)
        {
            const ValueParameter& param = groups.params[i];
            const void* value = nullptr;
            int propertySize = 0;
            const BuiltinValue builtin = FindBuiltinValue(group, param.nameId, value, propertySize);
            if (builtin == BuiltinValue::kMissing)
                continue;
            if (builtin == BuiltinValue::kNotBuiltin)
            {
                const ShaderPropertySheet* holder = nullptr;
                const GpuProgramPropertyValue found =
                    LookupInSheets(sheet, extra, kGroupSheetType[group], param.nameId, 1, holder);
                if (found.index < 0)
                    continue;
                value = found.value;
                // The index belongs to the sheet that answered, so its descriptor must come from
                // holder and not from the first sheet. A size of 0 stands for a single value.
                propertySize = std::max(ShaderPropertySheet::GetArraySize(holder->GetDescriptor(found.index)), 1);
            }
            const int declared = std::max(param.arraySize, 1);
            // Takes the smaller of what the sheet holds and what the program declares. With 4
            // vectors declared and 2 in the sheet, the header says 2, followed by 32 bytes of
            // values and 32 bytes of zeros.
            const int count = std::min(propertySize, declared);
            // i counts through the whole sorted array and does not restart at each group: after 3
            // scalars, the first vector has position 3. With 2 elements its header is 0x00020003.
            AppendWord(buffer, (uint32_t(i) & 0xFFFFu) | (uint32_t(count) << 16));
            Append(buffer, value, size_t(count) * elementBytes);
            AppendZeros(buffer, size_t(declared - count) * elementBytes);
        }
        begin = groupEnds[group];
    }
    AppendWord(buffer, kGroupEnd);
}

// A built-in texture id names no sheet entry either: it binds the current device's built-in
// texture of that index when one is set there.
BuiltinValue FindBuiltinTexture(const TextureParameter& param, GfxTextureParam& binding)
{
    const uint32_t kind = uint32_t(param.nameId) & kPropertyKindMask;
    if (param.nameId == -1 || kind == 0)
        return BuiltinValue::kNotBuiltin;
    const int index = int(uint32_t(param.nameId) & ~kPropertyKindMask);
    const GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || kind != uint32_t(kBuiltinTexturePropertyBit) || index >= kShaderTexCount)
        return BuiltinValue::kMissing;
    const BuiltinShaderTextureValue& value =
        device->GetBuiltinParamValues().GetTextureParam(BuiltinShaderTextureParam(index));
    // Id 0 means that no texture is set for this built-in, so the binding is left out.
    if (value.textureID == 0)
        return BuiltinValue::kMissing;
    binding.texture = TextureID(value.textureID);
    binding.textureUnit = param.index;
    binding.samplerUnit = param.samplerIndex;
    return BuiltinValue::kFound;
}

// The texture lookup of a sheet value: its first word is the texture id; the units come from
// the program.
bool ResolveTextureBinding(const ShaderPropertySheet& sheet, const TextureParameter& param, GfxTextureParam& binding)
{
    const GpuProgramPropertyValue found = g_PropertyLookup(sheet, kShaderPropertyTexture, param.nameId, param.dimension);
    if (found.index < 0)
        return false;
    uint32_t id = 0;
    // Copied bytewise, so the lookup may return a pointer of any alignment to an entry of any type
    // that starts with the id.
    std::memcpy(&id, found.value, sizeof(id));
    binding.texture = TextureID(id);
    binding.textureUnit = param.index;
    binding.samplerUnit = param.samplerIndex;
    return true;
}

// A property that holds no texture in either sheet, as the installed lookup binds it.
bool ResolveEmptyTextureBinding(const ShaderPropertySheet& sheet, const ShaderPropertySheet* extra,
                                const TextureParameter& param, GfxTextureParam& binding)
{
    if (g_EmptyTextureLookup == nullptr)
        return false;
    uint32_t id = 0;
    // The second sheet is asked only when the first does not answer, the same precedence as for
    // ordinary values.
    if (!g_EmptyTextureLookup(sheet, param.nameId, id) && (extra == nullptr || !g_EmptyTextureLookup(*extra, param.nameId, id)))
        return false;
    binding.texture = TextureID(id);
    binding.textureUnit = param.index;
    binding.samplerUnit = param.samplerIndex;
    return true;
}

// Where a patched write takes a value from: the first sheet holding it, and whether that is the
// per-draw sheet (sheets[0]).
struct FoundValue
{
    const ShaderPropertySheet* sheet = nullptr;
    int index = -1;
    bool perDraw = false;
};

// Null entries are skipped but still count as positions, so perDrawSheet is an index into the
// array as passed. With {null, A} and perDrawSheet 1, a value found in A is per-draw. A
// perDrawSheet outside the array, such as -1, makes no sheet per-draw.
FoundValue FindInSheets(const ShaderPropertySheet* const* sheets, int sheetCount, int type, int32_t nameId,
                        int dimension = 1, int perDrawSheet = 0)
{
    FoundValue found;
    for (int s = 0; s < sheetCount; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int index = g_PropertyLookup(*sheets[s], type, nameId, dimension).index;
        if (index >= 0)
        {
            found.sheet = sheets[s];
            found.index = index;
            found.perDraw = s == perDrawSheet;
            return found;
        }
    }
    return found;
}

// Recording counterpart of WriteGroups. A parameter found in no sheet still gets a header and
// zeroed room, because playback may supply it. Built-in ids have no case of their own: when no
// sheet answers for one, it is patched by its id, and playback reads the value current at that
// time.
bool WriteGroupsWithPatches(const ValueParameterGroups& groups, const ShaderPropertySheet* const* sheets,
                            int sheetCount, int perDrawSheet, dynamic_array<uint8_t>& buffer,
                            GpuProgramPatchList& patches)
{
    bool patchable = true;
    const int groupEnds[3] = {groups.scalarCount, groups.scalarCount + groups.vectorCount,
                              static_cast<int>(groups.params.size())};
    int begin = 0;
    for (int group = 0; group < 3; ++group)
    {
        const int elementBytes = kGroupElementBytes[group];
        for (int i = begin; i < groupEnds[group]; ++i)
        {
            const ValueParameter& param = groups.params[i];
            const int declared = std::max(param.arraySize, 1);
            const FoundValue found =
                FindInSheets(sheets, sheetCount, kGroupSheetType[group], param.nameId, 1, perDrawSheet);
            int count = declared;
            if (found.sheet != nullptr)
            {
                const int propertySize =
                    std::max(ShaderPropertySheet::GetArraySize(found.sheet->GetDescriptor(found.index)), 1);
                count = std::min(propertySize, declared);
            }
            // A patched value keeps room for its whole declared size: another sheet may hold more
            // elements at playback.
            const bool patched = found.sheet == nullptr || found.perDraw;
            // With 4 vectors declared and 2 in the per-draw sheet, count is 2 and written is 4:
            // the header says 4, the last 32 bytes are zeros, and the patch covers all 4 elements.
            const int written = patched ? declared : count;
            AppendWord(buffer, (uint32_t(i) & 0xFFFFu) | (uint32_t(written) << 16));
            // Taken after the header, so the patch offset points at the first element. Playback
            // can overwrite the values without touching the header.
            const size_t valueAt = buffer.size();
            if (found.sheet != nullptr)
                Append(buffer, found.sheet->GetValueData(found.index), size_t(count) * elementBytes);
            else
                count = 0;
            AppendZeros(buffer, size_t(written - count) * elementBytes);
            if (!patched)
                continue;
            // The patch stores its count in 16 bits, so 65535 elements is the limit. The loop goes
            // on after a failure, and the result tells the caller that the recording cannot be
            // replayed.
            if (written > 0xFFFF)
            {
                patchable = false;
                continue;
            }
            GpuProgramParamPatch patch;
            // The index is valid only for a sheet laid out like the per-draw sheet seen here. A
            // value found nowhere gets -1 and is searched by name id instead.
            patch.sheetIndex = found.perDraw ? found.index : -1;
            patch.nameId = param.nameId;
            patch.offset = static_cast<uint32_t>(valueAt);
            patch.count = static_cast<uint16_t>(written);
            // Group numbers 0 to 2 double as the patch kinds for float, vector and matrix, so the
            // two orders must stay equal.
            patches.patches[group].push_back(patch);
            patches.elementTotals[group] += uint32_t(written);
        }
        begin = groupEnds[group];
    }
    AppendWord(buffer, kGroupEnd);
    return patchable;
}
} // namespace

void SetGpuProgramPropertyLookup(GpuProgramPropertyLookup lookup)
{
    g_PropertyLookup = lookup != nullptr ? lookup : &FindInOwnRange;
}

void SetGpuProgramEmptyTextureLookup(GpuProgramEmptyTextureLookup lookup)
{
    g_EmptyTextureLookup = lookup;
}

GpuProgramPropertyValue LookupGpuProgramProperty(const ShaderPropertySheet& sheet, int type, int32_t nameId,
                                                 int dimension)
{
    return g_PropertyLookup(sheet, type, nameId, dimension);
}

GpuProgramParamsHolder::GpuProgramParamsHolder()
    : m_Params(NIMBO_NEW(GpuProgramParams, kMemGfxDevice)), m_PropertyIds(kMemGfxDevice)
{
}

GpuProgramParamsHolder::~GpuProgramParamsHolder()
{
    // The holder owns the parameters and frees them under the label they were allocated with. A
    // reference obtained from GetParams ends with the holder.
    NIMBO_DELETE(m_Params, kMemGfxDevice);
}

// Keeps each id once, in order of first registration. The linear search runs for each parameter
// added, not for each draw.
void GpuProgramParamsHolder::RegisterPropertyId(int32_t nameId)
{
    if (std::find(m_PropertyIds.begin(), m_PropertyIds.end(), nameId) == m_PropertyIds.end())
        m_PropertyIds.push_back(nameId);
}

// A scalar is added here too, as a vector with one column; that column count is what later sorts
// it into the scalar group.
void GpuProgramParams::AddVectorParam(const char* name, int index, int arraySize, int dataType, int columnCount,
                                      int cbIndex, GpuProgramParamsHolder* holder)
{
    AddValueParam(name, index, arraySize, dataType, 1, columnCount, cbIndex, 0, holder);
}

void GpuProgramParams::AddMatrixParam(const char* name, int index, int arraySize, int dataType, int rowCount,
                                      int columnCount, int cbIndex, GpuProgramParamsHolder* holder)
{
    AddValueParam(name, index, arraySize, dataType, rowCount, columnCount, cbIndex, kValueParamMatrix, holder);
}

// Common path of vectors and matrices. Any negative cbIndex means the globals; an index past the
// existing constant buffers reports an error, and the parameter is neither stored nor registered.
void GpuProgramParams::AddValueParam(const char* name, int index, int arraySize, int dataType, int rowCount,
                                     int columnCount, int cbIndex, uint8_t flags, GpuProgramParamsHolder* holder)
{
    const bool inBuffer = cbIndex >= 0 && cbIndex < static_cast<int>(m_ConstantBuffers.size());
    const int binding = inBuffer ? m_ConstantBuffers[cbIndex].bindPoint : 0;
    // Parameters accepted as per-draw matrix slots are kept there alone: they enter no value
    // group, take no room in the parameter buffer, and their ids are not registered with the
    // holder. The tested flag bit is kValueParamFourVectorForm.
    if (m_PerDrawSlots.TryAdd(name, index, rowCount, columnCount, binding, (flags & 2) != 0))
        return;
    ValueParameter param;
    param.nameId = BindName(name);
    param.index = index;
    param.arraySize = arraySize;
    param.dataType = dataType;
    param.rowCount = static_cast<uint8_t>(rowCount);
    param.columnCount = static_cast<uint8_t>(columnCount);
    param.flags = flags;
    if (cbIndex < 0)
        m_Values.params.push_back(param);
    else if (inBuffer)
        m_ConstantBuffers[cbIndex].values.params.push_back(param);
    else
    {
        ErrorString("GPU program parameter names a constant buffer the program does not have");
        return;
    }
    Register(holder, param.nameId);
}

void GpuProgramParams::AddTextureParam(const char* name, int index, int samplerIndex, int dimension,
                                       GpuProgramParamsHolder* holder)
{
    TextureParameter param;
    param.nameId = BindName(name);
    param.index = index;
    param.samplerIndex = samplerIndex;
    param.dimension = dimension;
    m_Textures.push_back(param);
    Register(holder, param.nameId);
}

void GpuProgramParams::AddBufferParam(const char* name, int index, int word, GpuProgramParamsHolder* holder)
{
    BufferParameter param;
    param.nameId = BindName(name);
    param.index = index;
    param.word = word;
    m_Buffers.push_back(param);
    Register(holder, param.nameId);
}

void GpuProgramParams::AddRandomWriteParam(const char* name, int index, int word0, int word1,
                                           GpuProgramParamsHolder* holder)
{
    RandomWriteParameter param;
    param.nameId = BindName(name);
    param.index = index;
    param.word0 = word0;
    param.word1 = word1;
    m_RandomWrites.push_back(param);
    Register(holder, param.nameId);
}

// The returned index is the cbIndex for the parameters that belong to this buffer. It stays valid
// after CommitParams, which sorts the values inside each buffer but not the buffers themselves.
int GpuProgramParams::AddConstantBuffer(const char* name, int size, int bindPoint, int kind,
                                        GpuProgramParamsHolder* holder)
{
    // This reference holds only until the next constant buffer is added, as the vector may then
    // move its elements.
    ConstantBufferParameter& buffer = m_ConstantBuffers.emplace_back();
    buffer.nameId = BindName(name);
    buffer.size = size;
    buffer.bindPoint = bindPoint;
    buffer.kind = kind;
    Register(holder, buffer.nameId);
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

// Must run after the last parameter is added and before anything is written or laid out. Adding a
// parameter later leaves the group counts and the size bound out of date until it runs again.
void GpuProgramParams::CommitParams()
{
    SortAndCount(m_Values);
    size_t size = MaxGroupsSize(m_Values);
    for (ConstantBufferParameter& buffer : m_ConstantBuffers)
    {
        SortAndCount(buffer.values);
        size += MaxGroupsSize(buffer.values);
    }
    // Upper bounds again: 20 bytes cover a 12-byte texture binding, 12 are a buffer's position
    // word plus its 8-byte handle, and the last 8 are the texture count and the closing word.
    size += 20 * m_Textures.size() + 12 * m_Buffers.size() + 8;
    m_MaxBufferSize = size;
}

void GpuProgramParams::WriteParameterBuffer(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const
{
    buffer.resize_uninitialized(0);
    AppendParameterBuffer(sheet, nullptr, buffer);
}

// Writes in a fixed order: globals, constant buffers in the order they were added, textures,
// buffers. Most blocks carry no label, so a reader depends on this order.
void GpuProgramParams::AppendParameterBuffer(const ShaderPropertySheet& sheet, const ShaderPropertySheet* extra,
                                             dynamic_array<uint8_t>& buffer) const
{
    WriteGroups(m_Values, sheet, extra, buffer);
    for (const ConstantBufferParameter& constantBuffer : m_ConstantBuffers)
    {
        // The closing word is written even though there are no values, since the reader matches
        // runs to constant buffers by order and would otherwise assign the next run to this one.
        if (constantBuffer.kind == kConstantBufferFilledElsewhere)
            AppendWord(buffer, kGroupEnd);
        else
            WriteGroups(constantBuffer.values, sheet, extra, buffer);
    }

    // The number of textures is known only after the lookups, so a zero word is reserved and
    // overwritten below. Its place is kept as an offset because the appends in between may move
    // the storage.
    const size_t countAt = buffer.size();
    AppendWord(buffer, 0);
    uint32_t textureCount = 0;
    for (const TextureParameter& param : m_Textures)
    {
        GfxTextureParam binding;
        const BuiltinValue builtin = FindBuiltinTexture(param, binding);
        if (builtin == BuiltinValue::kMissing)
            continue;
        // A sheet texture is tried first, then one from extra, and only then the empty-texture
        // substitute. A substitute for the first sheet therefore never hides a real entry in
        // extra.
        if (builtin == BuiltinValue::kNotBuiltin && !ResolveTextureBinding(sheet, param, binding) &&
            (extra == nullptr || !ResolveTextureBinding(*extra, param, binding)) &&
            !ResolveEmptyTextureBinding(sheet, extra, param, binding))
            continue;
        Append(buffer, &binding, sizeof(binding));
        ++textureCount;
    }
    std::memcpy(buffer.data() + countAt, &textureCount, sizeof(textureCount));

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const ShaderPropertySheet* holder = nullptr;
        const int found = LookupInSheets(sheet, extra, kShaderPropertyBuffer, m_Buffers[i].nameId, 1, holder).index;
        if (found < 0)
            continue;
        // The position in m_Buffers is stored, not the bind index, so the reader needs the same
        // parameter list to find where the handle goes.
        AppendWord(buffer, static_cast<uint32_t>(i));
        const uint64_t handle = holder->GetComputeBuffer(found);
        Append(buffer, &handle, sizeof(handle));
    }
    AppendWord(buffer, 0xFFFFFFFFu);
}

// The recording writer appends to the list and does not empty it, so a list that is used again
// must be cleared first, or patches of the previous buffer stay in it.
void GpuProgramPatchList::Clear()
{
    for (dynamic_array<GpuProgramParamPatch>& kind : patches)
        kind.resize_uninitialized(0);
    for (uint32_t& total : elementTotals)
        total = 0;
}

// Counts patch records, not elements: one patch over an array of 4 vectors adds 1 here and 4 to
// the vector total.
size_t GpuProgramPatchList::PatchCount() const
{
    size_t count = 0;
    for (const dynamic_array<GpuProgramParamPatch>& kind : patches)
        count += kind.size();
    return count;
}

// Replaces the buffer's contents but adds to patches. Unlike the plain writer it emits an entry
// for each texture and buffer parameter, found or not, so that playback has a place to patch.
bool GpuProgramParams::WriteParameterBufferWithPatches(const ShaderPropertySheet* const* sheets, int sheetCount,
                                                       dynamic_array<uint8_t>& buffer,
                                                       GpuProgramPatchList& patches, bool& missingRandomWrite,
                                                       int perDrawSheet) const
{
    buffer.resize_uninitialized(0);
    bool patchable = WriteGroupsWithPatches(m_Values, sheets, sheetCount, perDrawSheet, buffer, patches);
    for (const ConstantBufferParameter& constantBuffer : m_ConstantBuffers)
    {
        if (constantBuffer.kind == kConstantBufferFilledElsewhere)
            AppendWord(buffer, kGroupEnd);
        else
            patchable &= WriteGroupsWithPatches(constantBuffer.values, sheets, sheetCount, perDrawSheet, buffer, patches);
    }

    const size_t countAt = buffer.size();
    AppendWord(buffer, 0);
    uint32_t textureCount = 0;
    for (const TextureParameter& param : m_Textures)
    {
        const FoundValue found =
            FindInSheets(sheets, sheetCount, kShaderPropertyTexture, param.nameId, param.dimension, perDrawSheet);
        GfxTextureParam binding;
        // An entry without a texture is recorded with unit values of 0; the real units travel in
        // the patch and not in this placeholder.
        binding.samplerUnit = 0;
        if (found.sheet != nullptr)
            ResolveTextureBinding(*found.sheet, param, binding);
        const size_t bindingAt = buffer.size();
        Append(buffer, &binding, sizeof(binding));
        ++textureCount;
        if (found.sheet != nullptr && !found.perDraw)
            continue;
        GpuProgramParamPatch patch;
        patch.sheetIndex = found.perDraw ? found.index : -1;
        patch.nameId = param.nameId;
        patch.offset = static_cast<uint32_t>(bindingAt);
        patch.count = 1;
        // Both units share one word: texture unit 3 with sampler 2 gives 0x00020003, and a sampler
        // of -1 gives 0xFFFF0003, so a reader has to take the high half as signed to get -1 back.
        patch.unitWord = (uint32_t(param.index) & 0xFFFFu) | (uint32_t(param.samplerIndex) << 16);
        patches.patches[kPatchTexture].push_back(patch);
    }
    std::memcpy(buffer.data() + countAt, &textureCount, sizeof(textureCount));

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const FoundValue found =
            FindInSheets(sheets, sheetCount, kShaderPropertyBuffer, m_Buffers[i].nameId, 1, perDrawSheet);
        AppendWord(buffer, static_cast<uint32_t>(i));
        const size_t handleAt = buffer.size();
        // A buffer that no sheet holds is recorded with handle 0, and the patch finds it by name
        // id at playback.
        const uint64_t handle = found.sheet != nullptr ? found.sheet->GetComputeBuffer(found.index) : 0;
        Append(buffer, &handle, sizeof(handle));
        if (found.sheet != nullptr && !found.perDraw)
            continue;
        GpuProgramParamPatch patch;
        patch.sheetIndex = found.perDraw ? found.index : -1;
        patch.nameId = m_Buffers[i].nameId;
        patch.offset = static_cast<uint32_t>(handleAt);
        patch.count = 1;
        patches.patches[kPatchBuffer].push_back(patch);
    }
    AppendWord(buffer, 0xFFFFFFFFu);

    missingRandomWrite = false;
    for (const RandomWriteParameter& param : m_RandomWrites)
    {
        // A random-write target may be a buffer or a texture, so it counts as missing only when
        // both searches fail. This is only reported: it adds nothing to the buffer and does not
        // change the return value.
        if (FindInSheets(sheets, sheetCount, kShaderPropertyBuffer, param.nameId).sheet == nullptr &&
            FindInSheets(sheets, sheetCount, kShaderPropertyTexture, param.nameId).sheet == nullptr)
            missingRandomWrite = true;
    }
    return patchable;
}

// A complete block with 2 bindings at position 100 ends at 100 + 4 + 24 = 128. An empty block
// still moves on by its 4-byte count, so an unchanged position can only mean a block that was cut
// short.
size_t ApplyTextureBindingsFromBuffer(const uint8_t* buffer, size_t bufferSize, size_t position, GfxDevice& device,
                                      ShaderType stage)
{
    uint32_t count = 0;
    // The position is compared first because the unsigned subtraction after it would wrap around
    // for a position past the end.
    if (position > bufferSize || bufferSize - position < sizeof(count))
        return position;
    std::memcpy(&count, buffer + position, sizeof(count));
    const size_t bytes = size_t(count) * sizeof(GfxTextureParam);
    if (bufferSize - position - sizeof(count) < bytes)
        return position;
    if (count != 0)
    {
        // The bindings are copied out because their place in a byte buffer need not suit the
        // alignment of GfxTextureParam.
        dynamic_array<GfxTextureParam> bindings(count, kMemTempAlloc);
        std::memcpy(bindings.data(), buffer + position + sizeof(count), bytes);
        device.SetTextures(stage, static_cast<int>(count), bindings.data());
    }
    return position + sizeof(count) + bytes;
}

// offsets runs parallel to the parameters in their sorted order, so the layout has to be computed
// after CommitParams. A float4 array of 3 followed by a 4x4 matrix gets offsets 0 and 12, and the
// total is 28 floats.
void ComputeUniformLayout(dynamic_array<float>& values, dynamic_array<int32_t>& offsets, const GpuProgramParams& params)
{
    offsets.resize_uninitialized(0);
    size_t total = 0;
    auto add = [&](const ValueParameterGroups& groups) {
        for (const ValueParameter& param : groups.params)
        {
            offsets.push_back(static_cast<int32_t>(total));
            total += size_t(param.rowCount) * param.columnCount * std::max(param.arraySize, 1);
        }
    };
    add(params.GetValueParams());
    for (const ConstantBufferParameter& buffer : params.GetConstantBuffers())
        add(buffer.values);
    const size_t previous = values.size();
    values.resize_uninitialized(total);
    // A NaN compares unequal to every float, itself included, so a test for this mark has to look
    // at the bits. That is also why the pattern is copied as bytes and not assigned as a float.
    const uint32_t neverSet = 0x7FC00000u;
    for (size_t i = previous; i < total; ++i)
        std::memcpy(&values[i], &neverSet, sizeof(neverSet));
}

bool IsArrayUniformName(const char* name, size_t length, int arraySize, bool* endsInZeroIndex)
{
    // The minimum of 4 asks for at least one character before the suffix: "a[0]" counts, a bare
    // "[0]" does not. Only length is used, so the name needs no terminator, and a null name leaves
    // the decision to arraySize.
    const bool zeroIndex = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsInZeroIndex != nullptr)
        *endsInZeroIndex = zeroIndex;
    return arraySize > 1 || zeroIndex;
}

namespace
{
// Covers the space and the codes 9 to 13, whatever the locale. Carriage return is among them, so a
// name at the end of a line matches with either style of line ending.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool StartsWith(const core::string& text, size_t at, const char* prefix, size_t prefixLength)
{
    // The bounds are tested before the subtraction and the compare, so a prefix that would run
    // past the end of the text gives false and nothing is read there.
    return at <= text.size() && text.size() - at >= prefixLength && std::memcmp(text.data() + at, prefix, prefixLength) == 0;
}

// Gives the start of the next line, or the text's size when the last line has no newline; either
// result is a valid position to continue from.
size_t AfterLine(const core::string& text, size_t at)
{
    const size_t newline = text.find('\n', at);
    return newline == core::string::npos ? text.size() : newline + 1;
}
} // namespace

// For the name X, the source "a\n#ifdef X\nb\n#endif\nc\n" gives the block "b\n" and the rest
// "a\nc\n". Both outputs are cleared before the source is read, so neither may be the same string
// as source.
void ExtractIfdefBlock(core::string& block, const char* name, const core::string& source, core::string* rest)
{
    block.clear();
    if (rest != nullptr)
        rest->clear();
    core::string opening("#ifdef ");
    opening += name != nullptr ? name : "";
    size_t copied = 0; // source up to here is in rest or a block
    size_t searchFrom = 0;
    while (true)
    {
        size_t at = source.find(opening, searchFrom);
        while (at != core::string::npos)
        {
            const size_t after = at + opening.size();
            // Whitespace must follow the name, so that a search for FOO passes over "#ifdef
            // FOOBAR" and goes on one character later.
            if (after < source.size() && IsSpace(source[after]))
                break;
            at = source.find(opening, at + 1);
        }
        if (at == core::string::npos)
            break;

        const size_t begin = AfterLine(source, at + opening.size());
        size_t end = source.size();
        size_t resume = source.size();
        // Counts the conditionals opened inside the block. "#if" also matches "#ifdef" and
        // "#ifndef", and an "#endif" closes the block only at depth 0; at any other depth it
        // lowers the count and stays in the block's text.
        int depth = 0;
        for (size_t i = begin; i < source.size(); ++i)
        {
            if (source[i] != '#')
                continue;
            if (StartsWith(source, i, "#if", 3))
                ++depth;
            else if (StartsWith(source, i, "#endif", 6) && depth-- == 0)
            {
                end = i;
                resume = AfterLine(source, i);
                break;
            }
        }
        block.append(source, begin, end - begin);
        if (rest != nullptr)
            rest->append(source, copied, at - copied);
        copied = resume;
        // The search resumes behind the closing line, so a block of the same name nested in this
        // one is not extracted a second time; it stays as text in the outer block.
        searchFrom = resume;
    }
    if (rest != nullptr && copied < source.size())
        rest->append(source, copied, source.size() - copied);
}
