// The buffer pool, its buffers, the buffer binding cache and the constant-buffer set on the
// OpenGL device made on Mesa's llvmpipe through EGL surfaceless, with real fences.
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Passed to GetInteger to read which buffer the current vertex array holds as its element array.
constexpr GLenum kElementArrayBinding = 0x8895;

// Makes a new device for each test and deletes it afterwards. Tests may edit the global caps, for
// example to turn fences off, because TearDown puts the saved copy back.
class DataBufferGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        m_SavedCaps = GetGraphicsCaps();
        static const char* arguments[] = {"player"};
        SetupCommandLine(1, arguments);
        ParseGfxDeviceOptions();
        ResetGLContextTablesForTests();
        // Keeps what device creation prints out of the test output, and apart from the output a
        // test captures itself.
        testing::internal::CaptureStdout();
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr);
        api = &device->GetApi();
    }
    void TearDown() override
    {
        NIMBO_DELETE(device, kMemGfxDevice);
        GetGraphicsCaps() = m_SavedCaps;
    }
    BufferManagerGLES& Pool() { return GetBufferManagerGLES(); }
    // A released buffer that was never drawn with is free at once.
    DataBufferGLES* MakeFree(size_t size, int usage)
    {
        DataBufferGLES* buffer = Pool().AcquireBuffer(size, usage, false);
        // Gives the buffer real storage of exactly this size. The returned pointer is still valid
        // after Release because the pool keeps the buffer, but it serves only for comparing with
        // what AcquireBuffer returns later.
        buffer->Reallocate(size);
        buffer->Release();
        return buffer;
    }
    std::vector<unsigned char> ReadBack(DataBufferGLES& buffer, size_t size)
    {
        std::vector<unsigned char> bytes(size);
        // Mapping for reading alone keeps Unmap from marking the buffer as written.
        const void* mapped = buffer.Map(0, size, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        buffer.Unmap();
        return bytes;
    }

    GfxDeviceGLES* device = nullptr;
    // Points into the device, so it is valid only until TearDown.
    ApiGLES* api = nullptr;
    GraphicsCaps m_SavedCaps;
};

TEST_F(DataBufferGLESTest, AcquireTakesAFreeBufferBelowHalfAgainTheSize)
{
    EXPECT_EQ(Pool().GetFrame(), 4u);
    EXPECT_EQ(Pool().GetCompletedFrame(), 0u);
    // The smaller buffer must be made first. With 1500 already free, a request for 1400 would take
    // it, since the limit would be 2100, and there would be one buffer instead of two.
    DataBufferGLES* small = MakeFree(1400, 1);
    DataBufferGLES* large = MakeFree(1500, 1);
    MakeFree(1000, 2); // another usage is never taken

    // For 1000 bytes the limit is 1500, exclusive: 1400 fits and is taken, then 1500 is refused
    // and the second request gets a new buffer of exactly 1000.
    DataBufferGLES* first = Pool().AcquireBuffer(1000, 1, false);
    EXPECT_EQ(first, small);
    EXPECT_EQ(first->GetSize(), 1400u);
    DataBufferGLES* second = Pool().AcquireBuffer(1000, 1, false);
    EXPECT_NE(second, large);
    EXPECT_EQ(second->GetSize(), 1000u);
    EXPECT_EQ(Pool().GetFreeCount(1), 1u);
    first->Release();
    second->Release();
}

TEST_F(DataBufferGLESTest, WithoutFencesABufferReturnsFourFramesAfterItsLastUse)
{
    GetGraphicsCaps().gles.hasSync = false;
    DataBufferGLES* buffer = Pool().AcquireBuffer(256, 1, false);
    buffer->Reallocate(256);
    // Without this mark, Release would put the buffer straight on the free list and the first
    // request would get it back.
    buffer->MarkUsed();
    const uint32_t released = Pool().GetFrame();
    buffer->Release();
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    // The stand-ins taken meanwhile are held, so only the released buffer can come back.
    std::vector<DataBufferGLES*> taken;
    // From frame 4 the advances bring the completed frame to 1, 2, 3 and 4, so the buffer is still
    // pending in frames 5 to 7 and comes back in frame 8.
    for (uint32_t frame = released + 1; frame <= released + 4; ++frame)
    {
        Pool().AdvanceFrame();
        ASSERT_EQ(Pool().GetFrame(), frame);
        taken.push_back(Pool().AcquireBuffer(256, 1, false));
        EXPECT_EQ(taken.back() == buffer, frame == released + 4) << "frame " << frame;
    }
    for (DataBufferGLES* got : taken)
        got->Release();
}

TEST_F(DataBufferGLESTest, WithFencesABufferWaitsForItsFrameToSignal)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasSync);
    DataBufferGLES* buffer = Pool().AcquireBuffer(256, 1, false);
    buffer->Reallocate(256);
    buffer->MarkUsed();
    buffer->Release();

    // While the driver answers that the fence is still ahead, the buffer stays pending.
    void* realWait = api->glClientWaitSync;
    // The slot is called with this exact signature, and the plus turns the lambda into a plain
    // function pointer that can be stored there.
    api->glClientWaitSync = reinterpret_cast<void*>(+[](void*, GLbitfield, uint64_t) -> GLenum {
        return GL_TIMEOUT_EXPIRED;
    });
    // Six frames exceed the fixed lag of four, so a pool that ignored its fences would have freed
    // the buffer by now. The trim at frame 10 does not touch it either, as only free lists are
    // trimmed.
    for (int i = 0; i < 6; ++i)
        Pool().AdvanceFrame();
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    EXPECT_EQ(Pool().GetCompletedFrame(), 0u);
    DataBufferGLES* other = Pool().AcquireBuffer(256, 1, false);
    EXPECT_NE(other, buffer);
    // Must be restored before the next advance, which has to ask the driver about the fences
    // queued so far.
    api->glClientWaitSync = realWait;

    // The real fences, once the GPU finished.
    api->Submit(1);
    // One advance collects every leading fence that has signalled, so the whole queue can drain
    // here. The first fence, that of the frame in which the buffer was used, is enough to free it.
    Pool().AdvanceFrame();
    EXPECT_EQ(Pool().GetPendingCount(), 0u);
    EXPECT_GT(Pool().GetCompletedFrame(), 0u);
    DataBufferGLES* again = Pool().AcquireBuffer(256, 1, false);
    EXPECT_EQ(again, buffer);
    again->Release();
    other->Release();
}

TEST_F(DataBufferGLESTest, AReusedBufferAcquiredWithClearIsZeroEveryByte)
{
    // Seven bytes: the clear must reach the tail beyond the last whole word.
    DataBufferGLES* buffer = Pool().AcquireBuffer(7, 0, false);
    // A non-zero fill, read back before the release, shows that the zeros found later come from
    // the clear and not from new storage.
    const unsigned char filled[7] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    buffer->Upload(0, 7, filled);
    EXPECT_EQ(ReadBack(*buffer, 7), std::vector<unsigned char>(filled, filled + 7));
    buffer->Release();

    // The buffer was never marked used, so it is free at once, and 7 lies below the limit of 10;
    // this takes the reuse path of AcquireBuffer.
    DataBufferGLES* again = Pool().AcquireBuffer(7, 0, true);
    ASSERT_EQ(again, buffer);
    EXPECT_EQ(ReadBack(*again, 7), std::vector<unsigned char>(7, 0));
    again->Release();

    // No buffer of usage 3 is free, so this covers the other path, where the constructor allocates
    // and clears.
    DataBufferGLES* fresh = Pool().AcquireBuffer(5, 3, true);
    EXPECT_EQ(ReadBack(*fresh, 5), std::vector<unsigned char>(5, 0));
    fresh->Release();
}

TEST_F(DataBufferGLESTest, TrimmingDeletesIdleBuffersBySizeAndIdleFrames)
{
    // With the fixed lag the buffer reaches the free list after four frames, before either case is
    // due for trimming.
    GetGraphicsCaps().gles.hasSync = false;
    struct Case
    {
        size_t size;
        uint32_t idleFrames;
    };
    // 64 bytes add about 0.01 to the score, so 59 idle frames are needed; 1048576 bytes reach the
    // cap of 50, which leaves 9.
    for (const Case c : {Case{64, 59}, Case{1048576, 9}})
    {
        // Start just after a trim, so the idle count is what decides.
        while (Pool().GetFrame() % 10 != 1)
            Pool().AdvanceFrame();
        DataBufferGLES* buffer = Pool().AcquireBuffer(c.size, 2, false);
        buffer->Reallocate(c.size);
        // Starts the idle count at this frame; otherwise it would run from frame 0.
        buffer->MarkUsed();
        const uint32_t used = Pool().GetFrame();
        buffer->Release();
        const uint64_t trimmedBefore = Pool().GetTrimmedCount();
        uint32_t deletedAt = 0;
        // The bound ends the loop if the buffer is never trimmed, and the assertion below then
        // fails. Used in frame 11, the small buffer goes at frame 70 and, used in frame 71, the
        // large one at frame 80.
        for (int i = 0; i < 100 && deletedAt == 0; ++i)
        {
            Pool().AdvanceFrame();
            if (Pool().GetTrimmedCount() != trimmedBefore)
                deletedAt = Pool().GetFrame();
        }
        ASSERT_NE(deletedAt, 0u) << c.size;
        EXPECT_EQ(deletedAt % 10, 0u) << c.size;
        EXPECT_GE(deletedAt - used, c.idleFrames) << c.size;
        // Trimming runs every tenth frame, so a buffer can outlive its due frame by up to nine.
        EXPECT_LT(deletedAt - used, c.idleFrames + 10) << c.size;
        EXPECT_EQ(Pool().GetFreeCount(2), 0u) << c.size;
    }
}

TEST_F(DataBufferGLESTest, AnInvalidUsageIsReportedAndStillGetsABuffer)
{
    testing::internal::CaptureStdout();
    // Usages run from 0 to 10, so 11 is the first invalid one. It skips the free lists both here
    // and on release, where the buffer is deleted at once.
    DataBufferGLES* buffer = Pool().AcquireBuffer(16, 11, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Invalid DataBufferGLES usage: 11"), std::string::npos) << out;
    EXPECT_EQ(buffer->GetUsageHint(), GL_DYNAMIC_DRAW);
    EXPECT_EQ(buffer->GetTarget(), kInvalidBufferTargetGLES);
    const unsigned char data[16] = {1};
    buffer->Upload(0, 16, data);
    EXPECT_TRUE(CheckGLError("invalid usage", "", 0));
    buffer->Release();
}

TEST_F(DataBufferGLESTest, UpdatesLeaveTheElementArrayAndTheCacheSkipsOnlyTrueRepeats)
{
    // The test depends on updates going through target 2; on their own target, the index upload
    // below would replace the element-array binding.
    ASSERT_FALSE(GetGraphicsCaps().gles.bindBuffersOnOwnTarget);
    ASSERT_EQ(GetGraphicsCaps().gles.bufferUpdateTarget, 2);

    VertexArrayHandleGLES vertexArray = api->GenVertexArray();
    api->BindVertexArray(vertexArray);
    GLuint elements = api->CreateBuffer(0, 64, nullptr, GL_STATIC_DRAW);
    api->BindElementArrayBuffer(elements);
    DataBufferGLES* indices = Pool().AcquireBuffer(32, 4, false);
    const unsigned char data[32] = {7};
    indices->Upload(0, 32, data);
    EXPECT_EQ(api->GetInteger(kElementArrayBinding), static_cast<GLint>(elements));

    GLuint uniform = api->CreateBuffer(6, 256, nullptr, GL_DYNAMIC_DRAW);
    {
        CountingGLES counting(*api);
        api->BindUniformBuffer(5, uniform);
        // Repeats the same slot and buffer, so the cache must keep it from the driver and the
        // count stays at one.
        api->BindUniformBuffer(5, uniform);
        EXPECT_EQ(counting.Count("glBindBufferBase"), 1u);
    }
    api->DeleteBuffer(uniform);
    // DeleteBuffer overwrites the caller's variable and also clears the cached binding of slot 5.
    EXPECT_EQ(uniform, static_cast<GLuint>(-1));
    EXPECT_EQ(api->GetUniformBufferBinding(5), 0u);
    // GL may hand out the deleted name again. If the cache still held it for slot 5, the bind
    // below would be skipped and the new buffer would never be bound.
    GLuint reused = api->CreateBuffer(6, 256, nullptr, GL_DYNAMIC_DRAW);
    {
        CountingGLES counting(*api);
        api->BindUniformBuffer(5, reused);
        EXPECT_EQ(counting.Count("glBindBufferBase"), 1u);
    }
    indices->Release();
    api->DeleteBuffer(reused);
    api->DeleteBuffer(elements);
    api->DeleteVertexArray(vertexArray);
    EXPECT_TRUE(CheckGLError("bindings", "", 0));
}

TEST_F(DataBufferGLESTest, ConstantBuffersUploadOnlyChangesIntoStorageTheGPUIsDoneWith)
{
    ConstantBufferSetGLES& set = device->GetDeviceState().constantBuffers;
    set.Clear();
    float values[16] = {1.0f};
    const int index = set.AddOrUpdate(42, sizeof(values), values);
    ASSERT_EQ(set.Find(42, 3, sizeof(values)), index);
    // The size is part of the lookup: the entry has 64 bytes, so asking for 32 finds nothing.
    EXPECT_EQ(set.Find(42, -1, 32), -1);
    set.UploadAndBind();
    EXPECT_FALSE(set.GetEntry(index).dirty);
    EXPECT_EQ(api->GetUniformBufferBinding(3), set.GetEntry(index).buffer->GetBuffer());

    // Identical bytes, as a 4-byte word and as a range, leave it clean.
    set.SetData(index, 0, &values[0], 4);
    set.SetData(index, 8, &values[2], 16);
    EXPECT_FALSE(set.GetEntry(index).dirty);

    // Drawn with this frame, then changed: the new bytes go to another pooled buffer.
    set.MarkUsed();
    DataBufferGLES* old = set.GetEntry(index).buffer;
    // Being in flight is what forces the swap below; UploadAndBind must not overwrite bytes that a
    // draw of this frame may still read.
    ASSERT_TRUE(old->IsInFlight());
    const float changed = 2.0f;
    set.SetData(index, 4, &changed, 4);
    EXPECT_TRUE(set.GetEntry(index).dirty);
    const size_t pendingBefore = Pool().GetPendingCount();
    set.UploadAndBind();
    EXPECT_NE(set.GetEntry(index).buffer, old);
    // The old buffer was released while in flight, so it waits in the pending list.
    EXPECT_EQ(Pool().GetPendingCount(), pendingBefore + 1);
    EXPECT_EQ(api->GetUniformBufferBinding(3), set.GetEntry(index).buffer->GetBuffer());
    float readBack[16] = {};
    const void* mapped = set.GetEntry(index).buffer->Map(0, sizeof(readBack), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(readBack, mapped, sizeof(readBack));
    set.GetEntry(index).buffer->Unmap();
    // The first value was not part of the change, so finding it here shows that the new buffer
    // received the whole contents and not just the four changed bytes.
    EXPECT_EQ(readBack[0], 1.0f);
    EXPECT_EQ(readBack[1], 2.0f);

    // Name and size are kept whole in the key: these two pairs would share a packed 32-bit key.
    const int a = set.AddOrUpdate(0x10000, 0, nullptr);
    const int b = set.AddOrUpdate(0, 1, nullptr);
    EXPECT_NE(a, b);
    // The entry made at the start and the two just added.
    EXPECT_EQ(set.GetCount(), 3u);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
}
} // namespace
