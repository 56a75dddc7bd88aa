/*
 * Resolves the names shaders use for engine values to fixed indices, by binary search in one
 * byte-sorted table per kind. The name list is included repeatedly with a different macro each
 * time, giving compile-time arrays that the registry's constructor merges and sorts. Queries by
 * name go through the single global registry and fail while it is absent; queries for a name by
 * index read the compile-time arrays and work without it. A static initializer hands the lookups
 * and the registry's create and free functions to the property-name system. The value block and
 * the per-draw slots use the same indices.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <algorithm>
#include <cstring>

namespace
{
// In this array and the three after it, an entry's position is its index: OwnName reads by
// position and AppendOwnNames stores the loop counter. Reordering the list therefore renumbers
// parameters.
constexpr const char* kPerDrawMatrixNames[] = {
#define BUILTIN_PERDRAW_MATRIX(index, identifier, name) name,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr const char* kVectorNames[] = {
#define BUILTIN_VECTOR(index, identifier, name) name,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr const char* kMatrixNames[] = {
#define BUILTIN_MATRIX(index, identifier, name) name,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr const char* kTextureNames[] = {
#define BUILTIN_TEXTURE(index, identifier, name) name,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};

// A name for a run of consecutive indices. First 45 with count 4 covers 45 to 48.
struct ArrayName
{
    const char* name;
    int32_t first;
    uint16_t count;
};

constexpr BuiltinShaderParamName kPerDrawMatrixAliases[] = {
#define BUILTIN_PERDRAW_MATRIX_ALIAS(name, index) {name, index},
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr BuiltinShaderParamName kVectorAliases[] = {
#define BUILTIN_VECTOR_ALIAS(name, index) {name, index},
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr ArrayName kVectorArrays[] = {
#define BUILTIN_VECTOR_ARRAY(name, first, count) {name, first, count},
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr BuiltinShaderParamName kMatrixAliases[] = {
#define BUILTIN_MATRIX_ALIAS(name, index) {name, index},
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};
constexpr ArrayName kMatrixArrays[] = {
#define BUILTIN_MATRIX_ARRAY(name, first, count) {name, first, count},
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
};

// Every index of the list equals the position of its own name.
constexpr bool IndicesFollowTheList()
{
    // The counter restarts for each kind. After one mismatch ok stays false, and the short circuit
    // stops the counting, so no later entry can make the result true again.
    int expected = 0;
    bool ok = true;
#define BUILTIN_PERDRAW_MATRIX(index, identifier, name) ok = ok && (index) == expected++;
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    expected = 0;
#define BUILTIN_VECTOR(index, identifier, name) ok = ok && (index) == expected++;
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    expected = 0;
#define BUILTIN_MATRIX(index, identifier, name) ok = ok && (index) == expected++;
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    expected = 0;
#define BUILTIN_TEXTURE(index, identifier, name) ok = ok && (index) == expected++;
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    return ok;
}

template <typename Entry, size_t N>
constexpr bool TargetsInRange(const Entry (&entries)[N], int count)
{
    for (const Entry& entry : entries)
    {
        // The branch has to be chosen at compile time, because ArrayName has no index member and
        // the alias type has no first.
        if constexpr (std::is_same_v<Entry, ArrayName>)
        {
            // The end is exclusive: 45 + 4 = 49 is accepted against 110 vectors, and a run may end
            // exactly at the count.
            if (entry.first < 0 || entry.first + entry.count > count)
                return false;
        }
        else if (entry.index < 0 || entry.index >= count)
            return false;
    }
    return true;
}

// These totals change with the list: 6 own per-draw names and 2 more make 8, 110 and 23 make 133,
// 19 and 18 make 37. The table test repeats the sums, so both places need the same edit.
static_assert(std::size(kPerDrawMatrixNames) == 6 && std::size(kVectorNames) == 110 &&
              std::size(kMatrixNames) == 19 && std::size(kTextureNames) == 22);
static_assert(std::size(kPerDrawMatrixNames) + std::size(kPerDrawMatrixAliases) == 8);
static_assert(std::size(kVectorNames) + std::size(kVectorAliases) + std::size(kVectorArrays) == 133);
static_assert(std::size(kMatrixNames) + std::size(kMatrixAliases) + std::size(kMatrixArrays) == 37);
static_assert(IndicesFollowTheList());
// AppendArrayNames writes at array.first without a check, so a start outside the kind has to stop
// the build here.
static_assert(TargetsInRange(kPerDrawMatrixAliases, kShaderInstanceMatCount) &&
              TargetsInRange(kVectorAliases, kShaderVecCount) &&
              TargetsInRange(kVectorArrays, kShaderVecCount) &&
              TargetsInRange(kMatrixAliases, kShaderMatCount) &&
              TargetsInRange(kMatrixArrays, kShaderMatCount));

// Byte order: the bytes compare as unsigned values.
bool NameLess(const BuiltinShaderParamName& a, const BuiltinShaderParamName& b)
{
    return strcmp(a.name, b.name) < 0;
}

template <size_t N>
void AppendOwnNames(dynamic_array<BuiltinShaderParamName>& table, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        table.push_back(BuiltinShaderParamName{names[i], static_cast<int32_t>(i)});
}

template <size_t N>
void AppendAliases(dynamic_array<BuiltinShaderParamName>& table, const BuiltinShaderParamName (&aliases)[N])
{
    for (const BuiltinShaderParamName& alias : aliases)
        table.push_back(alias);
}

// The sizes array must already cover the whole kind. The length is stored at the first index
// alone, so elements inside the run keep a size of 1. Array names that share a start should agree
// on their count: here the last one written wins, in StaticArraySize the first match.
template <size_t N>
void AppendArrayNames(dynamic_array<BuiltinShaderParamName>& table, dynamic_array<uint16_t>& sizes,
                      const ArrayName (&arrays)[N])
{
    for (const ArrayName& array : arrays)
    {
        table.push_back(BuiltinShaderParamName{array.name, array.first});
        sizes[array.first] = array.count;
    }
}

void SortNames(dynamic_array<BuiltinShaderParamName>& table)
{
    std::sort(table.begin(), table.end(), NameLess);
}

// The static counts, for lookups while no registry exists.
template <size_t N>
int StaticArraySize(const ArrayName (&arrays)[N], int index, int count)
{
    // Gives the range rule of GetArraySize without the registry: 0 outside the kind, 1 where no
    // array starts.
    if (index < 0 || index >= count)
        return 0;
    for (const ArrayName& array : arrays)
        if (array.first == index)
            return array.count;
    return 1;
}

template <size_t N>
const char* OwnName(const char* const (&names)[N], int index)
{
    // An empty text rather than null lets callers compare or print the result directly.
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : "";
}

// A plain pointer without synchronisation, so creating and freeing the registry must not overlap
// with lookups on other threads.
BuiltinShaderParamNames* g_BuiltinShaderParamNames = nullptr;

bool IsBuiltin(BuiltinShaderParamNames::Kind kind, const char* name, int* outIndex)
{
    // The null name is stopped here because Find passes its argument straight to strcmp.
    if (g_BuiltinShaderParamNames == nullptr || name == nullptr)
        return false;
    const int index = g_BuiltinShaderParamNames->Find(kind, name);
    if (index < 0)
        return false;
    if (outIndex != nullptr)
        *outIndex = index;
    return true;
}

// This and the next two turn the bool with an out index into one int, -1 for not found, which is
// the form the hook table takes.
int LookupVector(const char* name)
{
    int index = -1;
    return IsBuiltinVectorParam(name, &index) ? index : -1;
}
int LookupMatrix(const char* name)
{
    int index = -1;
    return IsBuiltinMatrixParam(name, &index) ? index : -1;
}
int LookupTexture(const char* name)
{
    int index = -1;
    return IsBuiltinTextureParam(name, &index) ? index : -1;
}

// The property-name system builds the registry before it binds its first name and frees it at
// shutdown; it learns the tables here.
[[maybe_unused]] const bool s_BuiltinShaderParamNameHooksInstalled = (InstallBuiltinShaderParamNameHooks(), true);
} // namespace

// Stores function pointers and touches no table, so it can run during static initialization,
// before the registry exists. Until then the three name lookups answer -1, while the three
// index-to-name functions already work.
void InstallBuiltinShaderParamNameHooks()
{
    GetBuiltinShaderParamNameLookup() = BuiltinShaderParamNameLookup{&LookupVector,
                                                                     &LookupMatrix,
                                                                     &LookupTexture,
                                                                     &GetBuiltinVectorParamName,
                                                                     &GetBuiltinMatrixParamName,
                                                                     &GetBuiltinTextureParamName};
    GetBuiltinShaderParamNameRegistryHooks() =
        BuiltinShaderParamNameRegistryHooks{&InitBuiltinShaderParamNames, &CleanupBuiltinShaderParamNames};
}

BuiltinShaderParamNames::BuiltinShaderParamNames()
    : m_Names{dynamic_array<BuiltinShaderParamName>(kMemDynamicArray),
              dynamic_array<BuiltinShaderParamName>(kMemDynamicArray),
              dynamic_array<BuiltinShaderParamName>(kMemDynamicArray),
              dynamic_array<BuiltinShaderParamName>(kMemDynamicArray)},
      m_ArraySizes{dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray),
                   dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray)}
{
    // Per-draw matrices get no size array, and neither do textures below, so GetArraySize answers
    // 0 for both kinds.
    dynamic_array<BuiltinShaderParamName>& perDraw = m_Names[kPerDrawMatrix];
    AppendOwnNames(perDraw, kPerDrawMatrixNames);
    AppendAliases(perDraw, kPerDrawMatrixAliases);
    SortNames(perDraw);

    dynamic_array<BuiltinShaderParamName>& vectors = m_Names[kVector];
    AppendOwnNames(vectors, kVectorNames);
    // Has to come before AppendArrayNames, which overwrites single entries by index. Starting at 1
    // makes each index a single element unless an array starts there.
    m_ArraySizes[kVector].resize_initialized(kShaderVecCount, 1);
    AppendAliases(vectors, kVectorAliases);
    AppendArrayNames(vectors, m_ArraySizes[kVector], kVectorArrays);
    // Sorting comes after all three groups are appended, since Find's binary search needs the
    // merged table in order.
    SortNames(vectors);

    dynamic_array<BuiltinShaderParamName>& matrices = m_Names[kMatrix];
    AppendOwnNames(matrices, kMatrixNames);
    m_ArraySizes[kMatrix].resize_initialized(kShaderMatCount, 1);
    AppendAliases(matrices, kMatrixAliases);
    AppendArrayNames(matrices, m_ArraySizes[kMatrix], kMatrixArrays);
    SortNames(matrices);

    AppendOwnNames(m_Names[kTexture], kTextureNames);
    SortNames(m_Names[kTexture]);
}

int BuiltinShaderParamNames::Find(Kind kind, const char* name) const
{
    const dynamic_array<BuiltinShaderParamName>& table = m_Names[kind];
    const BuiltinShaderParamName key{name, -1};
    // The search must use the same comparison as SortNames. For an unknown name it stops at the
    // next greater one or at the end, hence the equality test. The key's index of -1 is filler
    // that NameLess does not read.
    const BuiltinShaderParamName* found = std::lower_bound(table.begin(), table.end(), key, NameLess);
    if (found == table.end() || strcmp(found->name, name) != 0)
        return -1;
    return found->index;
}

int BuiltinShaderParamNames::GetArraySize(Kind kind, int index) const
{
    const dynamic_array<uint16_t>& sizes = m_ArraySizes[kind];
    return index >= 0 && static_cast<size_t>(index) < sizes.size() ? sizes[index] : 0;
}

void InitBuiltinShaderParamNames()
{
    // Keeping the existing object leaves pointers from GetBuiltinShaderParamNames valid across a
    // repeated call.
    if (g_BuiltinShaderParamNames != nullptr)
        return;
    g_BuiltinShaderParamNames = NIMBO_NEW(BuiltinShaderParamNames, kMemShader);
}

void CleanupBuiltinShaderParamNames()
{
    NIMBO_DELETE(g_BuiltinShaderParamNames, kMemShader);
    // With the pointer null, later lookups fail instead of reading freed memory, and a new Init
    // can build again. Registry pointers handed out earlier dangle from here on.
    g_BuiltinShaderParamNames = nullptr;
}

const BuiltinShaderParamNames* GetBuiltinShaderParamNames()
{
    return g_BuiltinShaderParamNames;
}

// Per-draw matrices have their own table, which IsBuiltinMatrixParam does not search. A caller
// that accepts both kinds has to ask both.
bool IsBuiltinPerDrawMatrixParam(const char* name, int* outIndex)
{
    return IsBuiltin(BuiltinShaderParamNames::kPerDrawMatrix, name, outIndex);
}
bool IsBuiltinVectorParam(const char* name, int* outIndex)
{
    return IsBuiltin(BuiltinShaderParamNames::kVector, name, outIndex);
}
bool IsBuiltinMatrixParam(const char* name, int* outIndex)
{
    return IsBuiltin(BuiltinShaderParamNames::kMatrix, name, outIndex);
}
bool IsBuiltinTextureParam(const char* name, int* outIndex)
{
    return IsBuiltin(BuiltinShaderParamNames::kTexture, name, outIndex);
}

const char* GetBuiltinPerDrawMatrixParamName(int index)
{
    return OwnName(kPerDrawMatrixNames, index);
}
const char* GetBuiltinVectorParamName(int index)
{
    return OwnName(kVectorNames, index);
}
const char* GetBuiltinMatrixParamName(int index)
{
    return OwnName(kMatrixNames, index);
}
const char* GetBuiltinTextureParamName(int index)
{
    return OwnName(kTextureNames, index);
}

int GetBuiltinVectorParamArraySize(int index)
{
    // Without the registry a linear scan of the static list answers, so array sizes, like own
    // names, can be read at any time.
    if (g_BuiltinShaderParamNames == nullptr)
        return StaticArraySize(kVectorArrays, index, kShaderVecCount);
    return g_BuiltinShaderParamNames->GetArraySize(BuiltinShaderParamNames::kVector, index);
}
int GetBuiltinMatrixParamArraySize(int index)
{
    if (g_BuiltinShaderParamNames == nullptr)
        return StaticArraySize(kMatrixArrays, index, kShaderMatCount);
    return g_BuiltinShaderParamNames->GetArraySize(BuiltinShaderParamNames::kMatrix, index);
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    // The clearing comes first, because it would wipe the ones written below. The loop relies on
    // the eight light positions being consecutive in the list.
    memset(m_Vectors, 0, sizeof(m_Vectors));
    memset(m_Matrices, 0, sizeof(m_Matrices));
    for (int i = kShaderVecLightPosition0; i <= kShaderVecLightPosition7; ++i)
        m_Vectors[i].x = 1.0f;
    for (BuiltinShaderTextureValue& texture : m_Textures)
        texture = BuiltinShaderTextureValue{0, 0, 1, 0, -1};
}

// An alias lands in the same slot as the own name: _Object2World and nimbo_ObjectToWorld both fill
// index 2, and a later call overwrites an earlier one. While the registry is absent, every name is
// refused and the caller would bind it as an ordinary matrix.
bool BuiltinPerDrawMatrixSlots::TryAdd(const char* name, int location, int rowCount, int columnCount,
                                       int constantBufferBinding, uint8_t flag)
{
    int index = -1;
    if (!IsBuiltinPerDrawMatrixParam(name, &index))
        return false;
    BuiltinPerDrawMatrixSlot& slot = m_Slots[index];
    slot.location = location;
    // Row and column counts are narrowed to 16 bits; the constant buffer binding keeps its full
    // width.
    slot.rowCount = static_cast<uint16_t>(rowCount);
    slot.columnCount = static_cast<uint16_t>(columnCount);
    slot.constantBufferBinding = constantBufferBinding;
    slot.flag = flag;
    return true;
}
