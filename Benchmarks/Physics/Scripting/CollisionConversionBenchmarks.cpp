// ConvertCollisionToManaged for records of four contacts, in a managed runtime started from a
// data folder our builder writes with the engine assembly. Beside it, in the same run, the same
// Collision and ContactPoint array built with the runtime's own embedding calls (object and array
// creation, a field set per Collision field, each point copied to its element); both produce the
// same managed values, which the run checks once before timing.
#include "Benchmarks/Physics/Scripting/PhysicsScriptingBenchmarkRuntime.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstring>

namespace
{
constexpr int kContacts = 4;

// Each contact gets its own x and separation (0, -0.01, -0.02, -0.03), so a comparison of the
// results also notices elements that are swapped or repeated.
PhysicsCollisionRecord MakeRecord()
{
    PhysicsCollisionRecord record;
    record.events = 4;
    record.side = 1;
    record.impulse = Vector3f(0.0f, 2.0f, 0.0f);
    record.relativeVelocity = Vector3f(0.0f, -3.0f, 0.5f);
    for (int i = 0; i < kContacts; ++i)
    {
        PhysicsContactPoint point;
        point.point = Vector3f(static_cast<float>(i), 0.0f, 1.0f);
        point.normal = Vector3f(0.0f, 1.0f, 0.0f);
        point.separation = -0.01f * static_cast<float>(i);
        record.contacts.push_back(point);
    }
    return record;
}

// The runtime's own calls for what ConvertCollisionToManaged makes, for side 1 of a record without
// bodies or colliders (null references, ids 0).
struct RuntimePeer
{
    MonoClassField* impulse = nullptr;
    MonoClassField* relativeVelocity = nullptr;
    MonoClassField* rigidbody = nullptr;
    MonoClassField* collider = nullptr;
    MonoClassField* contacts = nullptr;

    // Looks the fields up by name once, so that Build spends its time only on creating objects and
    // setting values.
    explicit RuntimePeer(const PhysicsScriptingClasses& classes)
    {
        ScriptingFunctionTable& rt = GetScriptingFunctionTable();
        MonoClass* klass = reinterpret_cast<MonoClass*>(classes.collision);
        impulse = rt.mono_class_get_field_from_name(klass, "m_Impulse");
        relativeVelocity = rt.mono_class_get_field_from_name(klass, "m_RelativeVelocity");
        rigidbody = rt.mono_class_get_field_from_name(klass, "m_Rigidbody");
        collider = rt.mono_class_get_field_from_name(klass, "m_Collider");
        contacts = rt.mono_class_get_field_from_name(klass, "m_Contacts");
    }

    // Fills the contact array first, then creates the Collision and stores the array in it. The
    // impulse and relative velocity go in as recorded; only the contact normals change sign.
    MonoObject* Build(const PhysicsScriptingClasses& classes, const PhysicsCollisionRecord& record) const
    {
        ScriptingFunctionTable& rt = GetScriptingFunctionTable();
        MonoDomain* domain = rt.mono_domain_get();
        MonoArray* points = rt.mono_array_new(domain, reinterpret_cast<MonoClass*>(classes.contactPoint),
                                              record.contacts.size());
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            const PhysicsContactPoint& contact = record.contacts[i];
            // Has the memory layout of one managed array element: 12 + 12 + 4 + 4 + 4 = 36 bytes,
            // with no padding. The normal (0, 1, 0) becomes (-0, -1, -0), and those negative zeros
            // matter because SameManagedValues compares bits, not numbers.
            struct
            {
                Vector3f point, normal;
                int32_t self, other;
                float separation;
            } element = {contact.point, Vector3f(-contact.normal.x, -contact.normal.y, -contact.normal.z), 0, 0,
                         contact.separation};
            static_assert(sizeof(element) == 36);
            // A plain byte copy is enough here because the element holds just floats and integers,
            // no object references that the garbage collector would have to be told about.
            std::memcpy(rt.mono_array_addr_with_size(points, 36, i), &element, sizeof(element));
        }
        MonoObject* collision = rt.mono_object_new(domain, reinterpret_cast<MonoClass*>(classes.collision));
        Vector3f impulseValue = record.impulse;
        Vector3f velocityValue = record.relativeVelocity;
        MonoObject* none = nullptr;
        // For a value type the runtime takes the address of the value; for a reference field it
        // takes the object pointer itself. That is why the two vectors are passed with & and none
        // and points without it.
        rt.mono_field_set_value(collision, impulse, &impulseValue);
        rt.mono_field_set_value(collision, relativeVelocity, &velocityValue);
        rt.mono_field_set_value(collision, rigidbody, none);
        rt.mono_field_set_value(collision, collider, none);
        rt.mono_field_set_value(collision, contacts, points);
        return collision;
    }
};

// The managed bytes after the header of both objects and of both arrays' elements agree.
bool SameManagedValues(const PhysicsScriptingClasses& classes, ScriptingObjectPtr ours, MonoObject* theirs)
{
    // The layout holds byte offsets counted from the start of the object, so they can be added
    // directly to the object pointers.
    const PhysicsScriptingClasses::CollisionLayout& layout = classes.collisionLayout;
    const auto* a = reinterpret_cast<const uint8_t*>(ours);
    const auto* b = reinterpret_cast<const uint8_t*>(theirs);
    if (std::memcmp(a + layout.impulse, b + layout.impulse, 12) != 0 ||
        std::memcmp(a + layout.relativeVelocity, b + layout.relativeVelocity, 12) != 0)
        return false;
    MonoArray* arrayA = nullptr;
    MonoArray* arrayB = nullptr;
    // The field holds a reference to the array, not its elements, so the pointer is copied out
    // first and the elements are compared through it.
    std::memcpy(&arrayA, a + layout.contacts, sizeof(arrayA));
    std::memcpy(&arrayB, b + layout.contacts, sizeof(arrayB));
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    // The null checks must come first, since the element addresses are taken from both arrays. The
    // compare then covers 4 x 36 = 144 bytes, so each array has to hold at least kContacts
    // elements.
    return arrayA != nullptr && arrayB != nullptr &&
           std::memcmp(rt.mono_array_addr_with_size(arrayA, 36, 0), rt.mono_array_addr_with_size(arrayB, 36, 0),
                       36 * kContacts) == 0;
}

void BM_ConvertCollisionToManagedFourContacts(benchmark::State& state)
{
    if (!StartPhysicsScriptingRuntime(state))
        return;
    const PhysicsScriptingClasses& classes = *GetPhysicsScriptingClasses();
    const PhysicsCollisionRecord record = MakeRecord();
    // Runs before the timed loop, so its cost isn't measured, and a mismatch skips the benchmark
    // instead of reporting a time for different work.
    if (!SameManagedValues(classes, ConvertCollisionToManaged(record), RuntimePeer(classes).Build(classes, record)))
    {
        state.SkipWithError("the conversion and its peer disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertCollisionToManaged(record));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertCollisionToManagedFourContacts);

void BM_CollisionThroughRuntimeCallsPeer(benchmark::State& state)
{
    if (!StartPhysicsScriptingRuntime(state))
        return;
    const PhysicsScriptingClasses& classes = *GetPhysicsScriptingClasses();
    const PhysicsCollisionRecord record = MakeRecord();
    // Built outside the loop, which keeps the field lookups by name out of the measured time.
    const RuntimePeer peer(classes);
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Build(classes, record));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionThroughRuntimeCallsPeer);
} // namespace
