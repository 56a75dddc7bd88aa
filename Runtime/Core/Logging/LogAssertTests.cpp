#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

TEST(LogAssert, TypeIsChosenByTheFirstMatchingModeGroup)
{
    const std::pair<int32_t, LogType> cases[] = {
        {0x20000 | 0x1, LogType_Exception}, {0x1, LogType_Error},    {0x8011, LogType_Error},
        {0x200000, LogType_Assert},         {0x2 | 0x200, LogType_Assert}, {0x200, LogType_Warning},
        {0x4, LogType_Log},                 {0x400 | 0x4000, LogType_Log},
    };
    for (const auto& [mode, type] : cases)
        EXPECT_EQ(LogTypeFromMode(mode), type) << std::hex << mode;
}

TEST(LogAssert, ListenersReceiveTheMessageAndItsType)
{
    LogCapture capture;
    ErrorString("something failed");
    WarningString("careful");
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[0].text, "something failed");
    EXPECT_EQ(entries[1].type, LogType_Warning);
}
