#include "Runtime/Core/Init/EngineGlobals.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(EngineGlobals, VersionAndMainThreadAreRecordedBeforeTheEntryPoint)
{
    EXPECT_EQ(GetEngineVersionRecord(), (EngineVersion{5, 5, 0, kFinalRelease, 3}));
    EXPECT_EQ(GetStaticInitializationThreadID(), GetCurrentThreadID());
    uint32_t other = 0;
    std::thread([&] { other = GetCurrentThreadID(); }).join();
    EXPECT_NE(GetStaticInitializationThreadID(), other);
}

// Seeded from the calendar time before the entry point: x is no longer the zero of constant
// initialization and the other words follow from it.
TEST(EngineGlobals, TheScriptingRandomIsSeededBeforeTheEntryPoint)
{
    const Rand& random = GetScriptingRandom();
    EXPECT_NE(random.x | random.y | random.z | random.w, 0u);
    EXPECT_EQ(random.y, random.x * kRandomSeedMultiplier + 1);
    EXPECT_EQ(random.w, random.z * kRandomSeedMultiplier + 1);
}
