/*
 * Answers which components a class requires, which it conflicts with and whether it may repeat,
 * from three tables keyed by class id. CreateTables only allocates the empty tables; Tables()
 * expands the constant rule rows into them on the first query or added rule. Both kinds of pair
 * rule go through AddToClassAndDescendants, which copies them to derived classes, so a lookup is a
 * single map search with no walk up the class tree. While no tables exist, queries return empty
 * lists or false and additions do nothing.
 */
#include "Runtime/Objects/ComponentRequirements.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <new>
#include <set>

namespace
{
struct ComponentRequirementTables
{
    std::map<int32_t, std::vector<int32_t>> required;
    std::map<int32_t, std::vector<int32_t>> conflicting;
    std::set<int32_t> multipleAllowed;
    bool filled = false;
};

ComponentRequirementTables* s_Tables = nullptr;

void CreateTables(void*)
{
    // The constructor runs in labelled memory, so DestroyTables has to call the destructor itself
    // and free with the same label. A failed allocation leaves s_Tables null.
    void* memory = AllocateWithLabel(sizeof(ComponentRequirementTables), kMemBaseObject,
                                     kDefaultMemoryAlignment, __FILE__, __LINE__);
    s_Tables = memory != nullptr ? new (memory) ComponentRequirementTables() : nullptr;
}

void DestroyTables(void*)
{
    if (s_Tables == nullptr)
        return;
    s_Tables->~ComponentRequirementTables();
    FreeWithLabel(s_Tables, kMemBaseObject);
    s_Tables = nullptr;
}

RuntimeStaticRegistrar s_TablesStatic =
    RegisterRuntimeStaticUnnamed(&CreateTables, &DestroyTables, 0, nullptr);

// One row: the class on the left of the rule and the classes it names.
struct Rule
{
    int32_t classID;
    // This refers to a backing array and does not own it. The arrays last because the braces
    // initialize Rule objects at namespace scope.
    std::initializer_list<int32_t> others;
};

// Required class, then the classes that require it.
const Rule kRequirements[] = {
    {4, {25, 33, 12, 15, 76, 198, 199, 20, 108, 212, 54, 50, 53, 230, 133, 82, 81, 167, 102, 56, 122, 183}},
    {50, {230, 247}},                      // Rigidbody2D: Joint2D, ConstantForce2D
    {180, {169, 168, 170, 164, 165, 166}}, // AudioBehaviour: the audio filters
    {23, {102}},                           // MeshRenderer: TextMesh
    {54, {57, 75}},                        // Rigidbody: Joint, ConstantForce
    {20, {124, 92}},                       // Camera: FlareLayer, GUILayer
    {224, {223}},                          // RectTransform: Canvas
    {137, {183}},                          // SkinnedMeshRenderer: Cloth
};

// Class, then the classes it conflicts with.
const Rule kConflicts[] = {
    {33, {102, 212}},    // MeshFilter
    {102, {33}},         // TextMesh
    {23, {212}},         // MeshRenderer
    {212, {33, 23}},     // SpriteRenderer
    {54, {50, 53, 230}}, // 3D physics against 2D physics
    {56, {50, 53, 230}},
    {57, {50, 53, 230}},
    {75, {50, 53, 230}},
    {50, {54, 56, 57, 75}}, // 2D physics against 3D physics
    {53, {54, 56, 57, 75}},
    {230, {54, 56, 57, 75}},
    {246, {54, 56, 57}},  // PhysicsUpdateBehaviour2D
    {248, {54, 56, 248}}, // Effector2D: at most one effector
};

// These ids are recorded exactly as listed and are not copied to derived classes, so a derived
// class needs its own entry.
constexpr int32_t kMultipleAllowed[] = {231, 232, 255, 256, 233, 254, 257, 234, 235, 247,
                                        59,  138, 144, 153, 145, 82,  191, 45,  114, 148,
                                        65,  135, 136, 64,  58,  61,  68,  60,  70};

// Keeps the list ascending and free of duplicates: adding 20 to {4, 50} gives {4, 20, 50}, and
// adding 4 again changes nothing.
void InsertSorted(std::vector<int32_t>& list, int32_t id)
{
    auto position = std::lower_bound(list.begin(), list.end(), id);
    if (position == list.end() || *position != id)
        list.insert(position, id);
}

void AddToClassAndDescendants(std::map<int32_t, std::vector<int32_t>>& table, int32_t classID, int32_t other)
{
    if (classID == -1 || other == -1)
        return;
    dynamic_array<int32_t> derived(kMemTempAlloc);
    // Only descendants known to the registry at this moment receive the rule; a class registered
    // later does not inherit it.
    FindAllDerivedClassIDs(classID, derived, false);
    for (int32_t id : derived)
        InsertSorted(table[id], other);
}

ComponentRequirementTables* Tables()
{
    if (s_Tables == nullptr || s_Tables->filled)
        return s_Tables;
    s_Tables->filled = true;
    // Requirement rows are keyed by the required class, so the arguments are swapped here: rows 4
    // and 23 both name 102, which gives 102 the list {4, 23}.
    for (const Rule& rule : kRequirements)
        for (int32_t id : rule.others)
            AddToClassAndDescendants(s_Tables->required, id, rule.classID);
    // Conflict rows are stored in the direction written, so the opposite direction needs its own
    // row, as 33 and 102 have.
    for (const Rule& rule : kConflicts)
        for (int32_t id : rule.others)
            AddToClassAndDescendants(s_Tables->conflicting, rule.classID, id);
    for (int32_t id : kMultipleAllowed)
        s_Tables->multipleAllowed.insert(id);
    return s_Tables;
}

const std::vector<int32_t>& Lookup(const std::map<int32_t, std::vector<int32_t>>& table, int32_t classID)
{
    static const std::vector<int32_t> kNone;
    auto found = table.find(classID);
    // The shared empty vector lets a miss return a reference without adding an entry to the map.
    return found != table.end() ? found->second : kNone;
}
} // namespace

const std::vector<int32_t>& GetRequiredComponents(int32_t classID)
{
    static const std::vector<int32_t> kNone;
    ComponentRequirementTables* tables = Tables();
    return tables != nullptr ? Lookup(tables->required, classID) : kNone;
}

const std::vector<int32_t>& GetConflictingComponents(int32_t classID)
{
    static const std::vector<int32_t> kNone;
    ComponentRequirementTables* tables = Tables();
    return tables != nullptr ? Lookup(tables->conflicting, classID) : kNone;
}

bool IsMultipleComponentAllowed(int32_t classID)
{
    ComponentRequirementTables* tables = Tables();
    return tables != nullptr && tables->multipleAllowed.count(classID) != 0;
}

// Tables() puts the built-in rules in first, so an added rule joins them. The change shows through
// references handed out earlier, and growing a list can invalidate iterators into it.
void AddComponentRequirement(int32_t classID, int32_t requiredClassID)
{
    if (ComponentRequirementTables* tables = Tables())
        AddToClassAndDescendants(tables->required, classID, requiredClassID);
}

void AddComponentConflict(int32_t classID, int32_t conflictingClassID)
{
    if (ComponentRequirementTables* tables = Tables())
        AddToClassAndDescendants(tables->conflicting, classID, conflictingClassID);
}
