#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Itanium ABI: a pointer to a virtual member holds 1 + the byte offset of its vtable entry.
template <typename MemberFunction>
long VtableIndexOf(MemberFunction function)
{
    static_assert(sizeof(function) == 2 * sizeof(void*));
    uintptr_t words[2];
    memcpy(words, &function, sizeof(words));
    if ((words[0] & 1) == 0)
        return -1;
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

std::vector<int> Slots(std::initializer_list<GfxDeviceOperation> operations)
{
    return std::vector<int>(operations.begin(), operations.end());
}
} // namespace

TEST(GfxDeviceInterface, FirstIdsAreOneAndTheTwoCountersAreIndependent)
{
    // A fresh process, so that no other test has drawn an id yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DeviceOnlyTestDevice device;
            const bool ok = device.CreateTextureId().m_ID == 1 && device.CreateTextureId().m_ID == 2 &&
                            device.CreateComputeBufferId().m_ID == 1 && device.CreateTextureId().m_ID == 3;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GfxDeviceInterface, OperationTableHasEveryEntryAtItsSlot)
{
    EXPECT_EQ(kGfxDeviceOperationCount, 224);
    EXPECT_STREQ(GetGfxDeviceOperationName(0), "~GfxDevice");
    EXPECT_STREQ(GetGfxDeviceOperationName(1), "InvalidateState");
    EXPECT_STREQ(GetGfxDeviceOperationName(112), "ReservedNoOp112");
    EXPECT_STREQ(GetGfxDeviceOperationName(223), "SetRenderTargets");
    EXPECT_STREQ(GetGfxDeviceOperationName(224), "");
    EXPECT_STREQ(GetGfxDeviceOperationName(-1), "");

    // The virtual table follows the list: the destructor takes two entries (complete and
    // deleting), so operation n sits at entry n + 1.
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                        \
    EXPECT_EQ(VtableIndexOf(&GfxDevice::name), (slot) + 1) << #name;
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
}
