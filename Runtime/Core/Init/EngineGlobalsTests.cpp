#include "Runtime/Core/Init/EngineGlobals.h"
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
