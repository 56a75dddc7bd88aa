/*
 * Expands one list of animatable paths into a row array, two switches over row numbers and a set
 * of function pointers per module. Building the registry runs each table's Register, which adds a
 * hashed entry per row, then sorts the entries so that lookups can bisect. A value operation takes
 * the hash from the bound record, searches for its entry, calls that entry's table and reaches the
 * field through first row plus index. Reads and writes take effect only when both the hash and the
 * target system resolve.
 */
#include "Runtime/ParticleSystem/ParticlePropertyBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>

namespace
{
constexpr int32_t kBindingTypeFloat = kBindingValueFloat;
constexpr int32_t kBindingTypeBool = kBindingValueBool;

// The list's rows in list order; a row's position is its row number.
constexpr ParticlePropertyBindingRow kRows[] = {
#define PARTICLE_BINDING(Table, Index, Path, ValueType, Field, Conversion)                                   \
    {kParticleBinding##Table, Index, Path, kBindingType##ValueType},
#include "Runtime/ParticleSystem/ParticlePropertyBindings.inc"
#undef PARTICLE_BINDING
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
static_assert(kRowCount == kParticlePropertyBindingCount, "the list holds every animatable path");

// Constexpr because the result is used in the case labels below. A table without rows gives
// kRowCount, one past the last row.
constexpr int FirstRowOf(ParticleBindingTableID table)
{
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].table == table)
            return i;
    return kRowCount;
}
constexpr int RowCountOf(ParticleBindingTableID table)
{
    int n = 0;
    for (const ParticlePropertyBindingRow& row : kRows)
        n += row.table == table ? 1 : 0;
    return n;
}
// Each table's rows follow each other in index order and the tables come in registration order,
// so a table's property index plus its first row is the row number.
constexpr bool RowsGroupedInOrder()
{
    for (int i = 0; i < kRowCount; ++i)
    {
        if (kRows[i].index != i - FirstRowOf(kRows[i].table))
            return false;
        // The index test alone would pass rows A0, B0, A2: the third sits at position 2 with index
        // 2. Index 1 of A would then land on B's row.
        if (i > 0 && kRows[i].table < kRows[i - 1].table)
            return false;
    }
    return true;
}
static_assert(RowsGroupedInOrder(), "the rows are grouped by table, tables in order, indices ascending");

// The conversions of the Conversion column.
inline float GetCurve(const MinMaxCurve& curve)
{
    return curve.GetScalar();
}
inline void SetCurve(MinMaxCurve& curve, float value)
{
    // Changes the scalar alone and goes through the curve's setter, since an optimized curve's
    // polynomial form has to carry the new scalar too.
    curve.SetScalar(value);
}
inline float GetFloat(float field)
{
    return field;
}
inline void SetFloat(float& field, float value)
{
    field = value;
}
inline float GetInt(int32_t field)
{
    // Integers beyond 2^24 in magnitude may be rounded: 16777217 reads back as 16777216.
    return static_cast<float>(field);
}
inline void SetInt(int32_t& field, float value)
{
    field = ParticleBindingValueToInt(value);
}
inline float GetBool(bool field)
{
    return field ? 1.0f : 0.0f;
}
inline void SetBool(bool& field, float value)
{
    // Anything but zero is true, so 0.25, -3 and NaN all store true.
    field = value != 0.0f;
}
inline float GetChannel(uint8_t field)
{
    return static_cast<float>(field);
}
inline void SetChannel(uint8_t& field, float value)
{
    // Channels are on the 0 to 255 scale and wrap instead of saturating: 300 keeps its low byte
    // 44, and -1 becomes 0xFFFFFFFF and stores 255.
    field = static_cast<uint8_t>(static_cast<uint32_t>(ParticleBindingValueToInt(value)) & 0xFFu);
}

// Reads and writes row `row` of system s; the caller has checked the row is in its table.
float GetRowValue(ParticleSystem& s, int row)
{
    switch (row)
    {
#define PARTICLE_BINDING(Table, Index, Path, ValueType, Field, Conversion)                                   \
    case FirstRowOf(kParticleBinding##Table) + Index:                                                         \
        return Get##Conversion(Field);
#include "Runtime/ParticleSystem/ParticlePropertyBindings.inc"
#undef PARTICLE_BINDING
    default:
        return 0.0f;
    }
}

void SetRowValue(ParticleSystem& s, int row, float value)
{
    switch (row)
    {
// Field is expanded inside this function, so the parameter name s is part of the contract with the
// list. Two rows with the same number would not compile, as duplicate case labels.
#define PARTICLE_BINDING(Table, Index, Path, ValueType, Field, Conversion)                                   \
    case FirstRowOf(kParticleBinding##Table) + Index:                                                         \
        Set##Conversion(Field, value);                                                                        \
        return;
#include "Runtime/ParticleSystem/ParticlePropertyBindings.inc"
#undef PARTICLE_BINDING
    default:
        return;
    }
}

template <ParticleBindingTableID Table>
void RegisterTable(const ParticleModuleBindingTable& table, ParticlePropertyBindings& registry)
{
    for (int i = 0; i < RowCountOf(Table); ++i)
    {
        // The entry gets the index within the table, not the row number; the get and set functions
        // add the first row themselves.
        const ParticlePropertyBindingRow& row = kRows[FirstRowOf(Table) + i];
        registry.AddEntry(ComputeCRC32OfString(row.path), table, row.valueType, i);
    }
}

template <ParticleBindingTableID Table>
float GetTableValue(ParticleSystem& system, int32_t index)
{
    // Without the range check an index one past this table would reach the first row of the next
    // one.
    if (index < 0 || index >= RowCountOf(Table))
        return 0.0f;
    return GetRowValue(system, FirstRowOf(Table) + index);
}

// Every write waits for the update jobs, which read these settings.
template <ParticleBindingTableID Table>
void SetTableValue(ParticleSystem& system, int32_t index, float value)
{
    // Rejected before the wait, so a bad index does not stall on the jobs.
    if (index < 0 || index >= RowCountOf(Table))
        return;
    ParticleSystem::SyncJobs(true);
    SetRowValue(system, FirstRowOf(Table) + index, value);
}

template <ParticleBindingTableID Table>
constexpr ParticleModuleBindingTable MakeTable()
{
    return {&RegisterTable<Table>, &GetTableValue<Table>, &SetTableValue<Table>};
}

template <int... I>
constexpr auto MakeTables(std::integer_sequence<int, I...>)
{
    // Expands in ascending ID order, which makes a table's array position equal to its enum value.
    // Lookups by ID depend on that.
    return std::array<ParticleModuleBindingTable, sizeof...(I)>{
        MakeTable<static_cast<ParticleBindingTableID>(I)>()...};
}
constexpr std::array<ParticleModuleBindingTable, kParticleBindingTableCount> kTables =
    MakeTables(std::make_integer_sequence<int, kParticleBindingTableCount>{});

// Set by registration and cleared by cleanup; non-null means the registry is built.
ParticlePropertyBindings* s_Bindings = nullptr;

// The type check is what makes the downcast valid. A null target or an object of another class
// gives null, which the callers treat like an unknown hash.
ParticleSystem* BoundSystem(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    return target != nullptr && target->IsDerivedFrom(*TypeOf<ParticleSystem>()) ? static_cast<ParticleSystem*>(target)
                                                                                : nullptr;
}
} // namespace

const ParticleModuleBindingTable& GetParticleModuleBindingTable(ParticleBindingTableID id)
{
    // The ID is not range checked, so it must be below kParticleBindingTableCount.
    return kTables[static_cast<size_t>(id)];
}

const ParticlePropertyBindingRow* GetParticlePropertyBindingRows()
{
    return kRows;
}

int32_t ParticleBindingValueToInt(float value)
{
    // The range test fails for NaN as well.
    if (value > -2147483649.0f && value < 2147483648.0f)
        return static_cast<int32_t>(value);
    // Casting an out-of-range float to int is undefined, hence the fixed result. The lower bound
    // rounds to -2147483648.0f as a float, so the lowest int itself also fails the test and gets
    // its value here.
    return INT32_MIN;
}

ParticlePropertyBindings::ParticlePropertyBindings()
{
    for (int t = 0; t < kParticleBindingTableCount; ++t)
        m_Tables[t] = &kTables[static_cast<size_t>(t)];
    m_Entries.reserve(kParticlePropertyBindingCount);
    for (const ParticleModuleBindingTable* table : m_Tables)
        table->Register(*table, *this);
    // Must use the same signed comparison as FindBindingEntry. For example 0xABDF1C6F is negative
    // when signed and sorts before 0x00000001.
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const ParticlePropertyBindingEntry& a, const ParticlePropertyBindingEntry& b)
              { return static_cast<int32_t>(a.hash) < static_cast<int32_t>(b.hash); });
}

void ParticlePropertyBindings::AddEntry(uint32_t hash, const ParticleModuleBindingTable& table, int32_t valueType,
                                        int32_t index)
{
    // Appends without keeping the order, so it is valid only before the constructor's sort; a
    // later call would break the search.
    m_Entries.push_back(ParticlePropertyBindingEntry{hash, &table, valueType, index});
}

const ParticlePropertyBindingEntry* ParticlePropertyBindings::FindBindingEntry(uint32_t hash) const
{
    const int32_t key = static_cast<int32_t>(hash);
    const ParticlePropertyBindingEntry* first = m_Entries.data();
    size_t count = m_Entries.size();
    while (count > 0)
    {
        // Entries before first are below the key, and those from first + count on are not. With
        // 137 entries the first probe is 68 and either outcome leaves 68, so at most eight steps
        // are needed.
        const size_t half = count / 2;
        const ParticlePropertyBindingEntry* middle = first + half;
        if (static_cast<int32_t>(middle->hash) < key)
        {
            first = middle + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    // A key above every entry leaves first one past the end, so the end test has to precede the
    // read of the hash.
    return first != m_Entries.data() + m_Entries.size() && first->hash == hash ? first : nullptr;
}

float ParticlePropertyBindings::GetFloatValue(const BoundCurve& bound) const
{
    const ParticlePropertyBindingEntry* entry = FindBindingEntry(GetBoundCurveHandlerWord(bound));
    ParticleSystem* system = BoundSystem(bound);
    // An unresolved binding reads the same 0 as a stored zero; the caller cannot tell them apart.
    if (entry == nullptr || system == nullptr)
        return 0.0f;
    return entry->table->GetValue(*system, entry->index);
}

void ParticlePropertyBindings::SetFloatValue(const BoundCurve& bound, float value) const
{
    const ParticlePropertyBindingEntry* entry = FindBindingEntry(GetBoundCurveHandlerWord(bound));
    ParticleSystem* system = BoundSystem(bound);
    if (entry != nullptr && system != nullptr)
        entry->table->SetValue(*system, entry->index, value);
}

bool ParticlePropertyBindings::GenerateBinding(const core::string& attribute, bool, GenericBinding& outBinding) const
{
    outBinding.attribute = ComputeCRC32OfString(attribute.c_str());
    return FindBindingEntry(outBinding.attribute) != nullptr;
}

int32_t ParticlePropertyBindings::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    if (binding.isPPtrCurve != 0)
        return kNotBound;
    // Keeps the hash rather than the entry, so each value operation searches again. An unknown
    // hash is stored as well, and targetObject is left to the caller.
    SetBoundCurveHandlerWord(bound, binding.attribute);
    const ParticlePropertyBindingEntry* entry = FindBindingEntry(binding.attribute);
    return entry != nullptr ? entry->valueType : kNotBound;
}

ParticlePropertyBindings* GetParticlePropertyBindings()
{
    return s_Bindings;
}

void RegisterParticlePropertyBindings()
{
    AnimationModuleInterface* animation = GetAnimationInterface();
    // A repeated call while the registry exists changes nothing, so the first one is not leaked.
    if (animation == nullptr || s_Bindings != nullptr)
        return;
    s_Bindings = NIMBO_NEW(ParticlePropertyBindings, kMemParticles);
    if (s_Bindings != nullptr)
        animation->RegisterCustomBinding(ParticleSystem::kPersistentTypeID, ParticlePropertyBindings::kCustomBindingKind,
                                         s_Bindings);
}

void CleanupParticlePropertyBindings()
{
    if (s_Bindings == nullptr)
        return;
    // The animation registry outlives the class: it must not keep the freed handler.
    if (AnimationModuleInterface* animation = GetAnimationInterface())
        animation->RegisterCustomBinding(ParticleSystem::kPersistentTypeID, ParticlePropertyBindings::kCustomBindingKind,
                                         nullptr);
    NIMBO_DELETE(s_Bindings, kMemParticles);
    // Makes a second cleanup a no-op and lets a later registration build the registry again.
    s_Bindings = nullptr;
}
