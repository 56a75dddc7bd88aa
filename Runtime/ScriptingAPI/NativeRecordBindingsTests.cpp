// The gradient record's allocation and release as a managed gradient's constructor, Dispose-like
// calls and finalizer make them, on a stand-in object (no runtime: the record field sits at the
// start). Run under ASan, a second free would be reported.
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"

#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct StandInObject
{
    alignas(16) unsigned char bytes[64] = {};
    ScriptingObjectPtr Self() { return reinterpret_cast<ScriptingObjectPtr>(bytes + 0); }
    void* Record() const
    {
        void* record = nullptr;
        std::memcpy(&record, bytes + GetScriptingObjectLayout().headerSize, sizeof(record));
        return record;
    }
};

TEST(NativeRecordBindings, AGradientIsFreedOnceHoweverOftenCleanupRuns)
{
    StandInObject managed;
    NativeRecordBindings::GradientInit(managed.Self());
    const Gradient* record = static_cast<const Gradient*>(managed.Record());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_NumColorKeys, 2);
    // A second Init replaces the record, freeing the first.
    NativeRecordBindings::GradientInit(managed.Self());
    EXPECT_NE(managed.Record(), nullptr);

    // Cleanup, then the finalizer's Cleanup: the field is cleared by the first.
    NativeRecordBindings::GradientCleanup(managed.Self());
    EXPECT_EQ(managed.Record(), nullptr);
    NativeRecordBindings::GradientCleanup(managed.Self());
    EXPECT_EQ(managed.Record(), nullptr);
    NativeRecordBindings::GradientCleanup(nullptr);
}
} // namespace
