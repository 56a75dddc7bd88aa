// PhysicMaterial's creation and obsolete calls and a collider's material calls with no native
// object behind them: each raises the null-reference exception, except the obsolete second
// frictions, which answer 0. (The material's property rows are tested with the component rows.)
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/Bindings/PhysicMaterialBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace PhysicMaterialBindings
{
// The header declares only the table's two functions, so the calls themselves are declared again
// here. The parameter lists must follow the definitions: a changed one names another overload and
// the test no longer links.
void Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name);
float get_dynamicFriction2(ScriptingObjectPtr self);
void set_dynamicFriction2(ScriptingObjectPtr self, float value);
float get_staticFriction2(ScriptingObjectPtr self);
void set_staticFriction2(ScriptingObjectPtr self, float value);
} // namespace PhysicMaterialBindings

namespace ColliderMaterialBindings
{
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self);
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
} // namespace ColliderMaterialBindings

// Calls each row with a null self and compares whether it raised with what the row expects. Only a
// null self is passed, so no native object or scripting runtime object is created.
TEST(PhysicMaterialBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelfButTheObsoleteOnes)
{
    using namespace PhysicMaterialBindings;
    using namespace ColliderMaterialBindings;
    struct Row
    {
        // A plain function pointer, so the lambdas below can capture nothing.
        void (*call)(ScriptingObjectPtr);
        bool raises;
    };
    // In the order of the internal-call table: row i is reported under table[i].name, so a row out
    // of place would blame the wrong call.
    const std::vector<Row> rows = {
        {[](ScriptingObjectPtr s) { Internal_CreateDynamicsMaterial(s, nullptr); }, true},
        {[](ScriptingObjectPtr s) { EXPECT_EQ(get_dynamicFriction2(s), 0.0f); }, false},
        {[](ScriptingObjectPtr s) { set_dynamicFriction2(s, 0.5f); }, false},
        {[](ScriptingObjectPtr s) { EXPECT_EQ(get_staticFriction2(s), 0.0f); }, false},
        {[](ScriptingObjectPtr s) { set_staticFriction2(s, 0.5f); }, false},
        {[](ScriptingObjectPtr s) { get_sharedMaterial(s); }, true},
        {[](ScriptingObjectPtr s) { set_sharedMaterial(s, nullptr); }, true},
        {[](ScriptingObjectPtr s) { get_material(s); }, true},
        {[](ScriptingObjectPtr s) { set_material(s, nullptr); }, true},
    };
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetPhysicMaterialsInternalCalls(tableSize);
    // A call added to the table without a row here stops the test before the loop, which also
    // keeps table[i] within the table.
    ASSERT_EQ(rows.size(), tableSize);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        bool raised = false;
        try
        {
            rows[i].call(nullptr);
        }
        catch (const ScriptingExceptionRaised& exception)
        {
            // An exception of another kind leaves raised false and so fails a row that expects the
            // null reference.
            raised = exception.GetKind() == ScriptingExceptionKind::kNullReference;
        }
        EXPECT_EQ(raised, rows[i].raises) << table[i].name;
    }
}
