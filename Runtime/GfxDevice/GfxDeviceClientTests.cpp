/*
 * Drives the graphics device client and checks what it records, what it answers itself and what
 * finally reaches a real device. A recording device stands behind the client and keeps the
 * arguments the expectations need. The same client code is exercised four ways: writing a stream
 * that the test reads back on one thread, calling the device directly, being replayed by a test
 * reader thread, and being served by the real worker. With a second thread involved, results are
 * mostly read after a finish or a wait, because until then that thread may still be working
 * through the stream. Several tests also change process-wide settings such as the threading mode,
 * the device factories and the executing device, and put them back before they end.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A real device that keeps what the tests look at besides the call order.
class ArgumentDevice : public RecordingTestDevice
{
public:
    // The device's own buffer type. CreateVertexBuffer and CreateIndexBuffer allocate exactly
    // this, which is what makes the static_cast in DeleteBuffer valid.
    struct Buffer : GfxBuffer
    {
        void UnloadFromGfxDevice() override {}
    };
    struct Surface
    {
        RenderSurfaceBase head;
    };

    std::vector<size_t> uploadSizes;
    std::vector<std::vector<uint8_t>> uploads;
    // One entry per DrawBuffers call, while drawnStreams below gets one per stream, so the two
    // vectors only line up when a draw has a single stream.
    std::vector<GfxBuffer*> drawnIndexBuffers;
    std::vector<GfxBuffer*> drawnStreams;
    std::vector<RectInt> viewports;
    std::vector<uint32_t> blendStates;
    std::vector<const RenderTargetSetup*> targets;
    RenderTargetSetup lastTargets;
    int nativeTextureCalls = 0;
    std::vector<uint8_t> computeData;

    // The base call is there to note the operation, and its result is dropped. The caller gets a
    // heap buffer that must come back through DeleteBuffer to be freed.
    GfxBuffer* CreateVertexBuffer() override
    {
        RecordingTestDevice::CreateVertexBuffer();
        return NIMBO_NEW(Buffer, kMemGfxDevice);
    }
    GfxBuffer* CreateIndexBuffer() override
    {
        RecordingTestDevice::CreateIndexBuffer();
        return NIMBO_NEW(Buffer, kMemGfxDevice);
    }
    // The base sees the buffer first, while it still exists; the memory goes only afterwards.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        RecordingTestDevice::DeleteBuffer(buffer);
        NIMBO_DELETE(static_cast<Buffer*>(buffer), kMemGfxDevice);
    }
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t size,
                         int width, int height, TextureFormat format, int mips, uint32_t flags, uint32_t w9,
                         uint32_t w10) override
    {
        RecordingTestDevice::UploadTexture2D(texture, dimension, data, size, width, height, format, mips,
                                             flags, w9, w10);
        // Sizes are kept for each upload, including those without data, so this vector can be
        // longer than uploads.
        uploadSizes.push_back(size);
        // Bytes are copied only for small uploads. The payload test sends up to 20 MiB, and the
        // reader already keeps those bytes, so a second copy would only cost memory.
        if (data != nullptr && size <= 64)
            uploads.emplace_back(data, data + size);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        RecordingTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                         channelMask);
        drawnIndexBuffers.push_back(indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            drawnStreams.push_back(streams[i].buffer);
    }
    void SetViewport(const RectInt& rect) override
    {
        RecordingTestDevice::SetViewport(rect);
        viewports.push_back(rect);
    }
    // The fence values as the device received them, which for a threaded client are not the full
    // values the caller passed.
    std::vector<uint32_t> fenceWaits;
    void WaitOnGeometryJobFence(uint32_t fence) override
    {
        RecordingTestDevice::WaitOnGeometryJobFence(fence);
        fenceWaits.push_back(fence);
    }
    // Hands out the address of a member as the state object, whatever the description. Nothing is
    // allocated, so nothing has to be destroyed, but two descriptions cannot be told apart by
    // their device pointer.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        RecordingTestDevice::CreateBlendState(desc);
        return reinterpret_cast<DeviceBlendState*>(&m_BlendObject);
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        RecordingTestDevice::SetBlendState(state);
        // Notes 1 when the state is the device's own object and 0 for anything else. A client that
        // forwarded its own proxy instead of the device's object would therefore show up as 0.
        blendStates.push_back(state == reinterpret_cast<const DeviceBlendState*>(&m_BlendObject) ? 1u : 0u);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        RecordingTestDevice::SetRenderTargets(setup);
        // Copies the setup rather than keeping its address, since a setup read from a stream need
        // not outlive this call.
        lastTargets = setup;
    }
    // Pairs the flag the device was given with the thread that really made the call, so a test can
    // check that the two agree.
    std::vector<std::pair<bool, std::thread::id>> threadReady;
    void OnThreadReady(bool onWorkerThread) override
    {
        threadReady.emplace_back(onWorkerThread, std::this_thread::get_id());
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int word, size_t size, const void* data,
                      uint32_t flags) override
    {
        RecordingTestDevice::UpdateBuffer(buffer, usage, word, size, data, flags);
        // The buffer takes the size of its latest update even when the data is null, because a
        // size without data still defines how much later writes may cover.
        if (buffer != nullptr)
            buffer->m_Size = size;
    }

    // The thread that last created a program; compared with the test's own thread to show where
    // the creation ran.
    std::thread::id programThread;
    GpuProgram* CreateGpuProgram(int, const GpuProgramSource& source, CreateGpuProgramOutput&) override
    {
        programThread = std::this_thread::get_id();
        // Copies by length, so the source needs no terminator, and the text can still be compared
        // after the memory behind the request is gone.
        programSource.assign(static_cast<const char*>(source.data), source.size);
        // The program belongs to whoever asked for it; this class keeps no pointer to it.
        return NIMBO_NEW(NullProgram, kMemGfxDevice);
    }
    std::string programSource;
    class NullProgram : public GpuProgram
    {
    public:
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
    };

    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mips, uint32_t word) override
    {
        RecordingTestDevice::CreateSparseTexture(texture, width, height, format, mips, word);
        // A fixed answer that differs from the requested size and has unequal sides. A caller that
        // got defaults, its own arguments or swapped fields back would be noticed.
        return SparseTextureInfo{128, 64};
    }
    int screenshots = 0;
    // Does not call the base, so a screenshot appears in the counter and not in the call list.
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        ++screenshots;
        // Widening the first factor makes the whole product size_t. A 2 by 2 capture fills 16
        // bytes, and the destination must have room for them.
        std::memset(rgba32, 0x7F, size_t(width) * height * 4);
        return true;
    }

    void* GetNativeTexturePointer(TextureID texture) override
    {
        RecordingTestDevice::GetNativeTexturePointer(texture);
        ++nativeTextureCalls;
        // A made-up address that encodes the texture, so id 7 gives 0x1007. It is only good for
        // comparing and must not be dereferenced.
        return reinterpret_cast<void*>(uintptr_t(0x1000 + texture.m_ID));
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override
    {
        RecordingTestDevice::SetComputeBufferData(buffer, data, size);
        computeData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override
    {
        RecordingTestDevice::GetComputeBufferData(buffer, destination, size);
        // Byte i becomes three times i, modulo 256, so four bytes read 0, 3, 6, 9. Zero at index 0
        // proves nothing against a zeroed destination, so tests look at later bytes.
        for (size_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(destination)[i] = uint8_t(i * 3);
    }

    RenderSurfaceBase backColor{};
    RenderSurfaceBase backDepth{};
    // Points the base's back buffers at two members, which stay valid as long as the device does.
    // Call it before the client is given the device, so that the client finds the surfaces and
    // their size from the start.
    void UseBackBuffers(int width, int height)
    {
        backColor.width = backDepth.width = width;
        backColor.height = backDepth.height = height;
        backColor.colorSurface = true;
        backColor.backBuffer = backDepth.backBuffer = true;
        m_BackBufferColor = &backColor;
        m_BackBufferDepth = &backDepth;
    }

private:
    // Only its address is used, as the one blend state object of this device; the value is never
    // read.
    int m_BlendObject = 0;
};

// Fills a buffer with repeatable noise, so a test can compare bytes without storing a reference.
// Equal size and seed give equal bytes, and different seeds make mixed-up payloads visible.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        // A linear congruential step in 32 bits, where the unsigned overflow is intended and well
        // defined. With seed 1 the first state is 1015568748.
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after very short
        // periods. The state 1015568748 gives 60.
        bytes[i] = uint8_t(state >> 24);
    }
    return bytes;
}

// A serializing client on one thread: what it writes is read back afterwards.
class SerializingClient : public testing::Test
{
protected:
    void SetUp() override
    {
        // A serializing client with a 1 MiB ring and no thread behind it. What a test writes stays
        // in the ring until the test itself reads it.
        m_Client = std::make_unique<GfxDeviceClient>(true, 1u, 1u << 20);
        m_Client->SetRealDevice(&m_Device);
        m_Device.ClearCalls(); // what SetRealDevice asked
        // The reader is attached to the same stream the client writes, so its position starts
        // where the client's first command will lie.
        m_Reader.SetStream(m_Client->GetLiveStream(), false);
    }
    // No thread will ever read the quit command, so the destructor's wait would not end. A
    // semaphore keeps a signal given early, and the wait then returns at once.
    void TearDown() override
    {
        // Answer the destructor's WorkerQuit ahead of time.
        m_Client->GetCompletionSemaphore().Signal();
        m_Client.reset();
    }
    // Counts bytes written even before they are published. Tests subtract two readings to get the
    // size of a command, which works here because the ring is far too large to wrap.
    uint32_t Written() const { return m_Client->GetLiveStream()->GetWriterPosition(); }

    ArgumentDevice m_Device;
    std::unique_ptr<GfxDeviceClient> m_Client;
    GfxCommandReader m_Reader;
};
} // namespace

// ---- Ids

TEST(GfxDeviceCommandIds, TheTableCoversTheRangeAndLeavesTheUnusedIdsUnwritten)
{
    // Counts the ids that have a command, so that a command added or dropped without adjusting the
    // table is noticed even if the per-id checks still agree.
    int written = 0;
    for (uint32_t id = 10001; id <= 10180; ++id)
    {
        const bool none = GfxCommands::IsNoCommandId(id);
        // Exactly one of the two predicates must hold for an id, and the name must be empty
        // exactly for the unused ones. The table, the predicates and the names therefore cannot
        // drift apart.
        EXPECT_NE(GfxCommands::IsCommandId(id), none) << id;
        EXPECT_EQ(std::string(GfxCommands::CommandName(id)).empty(), none) << id;
        written += none ? 0 : 1;
    }
    // 180 ids from 10001 to 10180, of which 21 are unused, leave 159 commands.
    EXPECT_EQ(written, 180 - 21);
    EXPECT_STREQ(GfxCommands::CommandName(10001), "InvalidateState");
    EXPECT_STREQ(GfxCommands::CommandName(10108), "WorkerQuit");
    EXPECT_STREQ(GfxCommands::CommandName(10180), "SyncAsyncTextureUpload");
    // The ids just outside both ends of the range must not count as commands, which catches an
    // off-by-one in the range check.
    EXPECT_FALSE(GfxCommands::IsCommandId(10000));
    EXPECT_FALSE(GfxCommands::IsCommandId(10181));
    // Operations the client answers itself have no command.
    EXPECT_EQ(GfxCommands::Of(kGfxDeviceOpGetViewport), 0u);
    // Shows the three ways an operation can be served here: answered by the client, recorded for
    // the other thread, or recorded with its data copied.
    EXPECT_EQ(GfxCommands::kServeOfOperation[kGfxDeviceOpGetViewport], kServeAnswered);
    EXPECT_EQ(GfxCommands::kServeOfOperation[kGfxDeviceOpDrawBuffers], kServeThreaded);
    EXPECT_EQ(GfxCommands::kServeOfOperation[kGfxDeviceOpUploadTexture2D], kServeCopied);
}

TEST_F(SerializingClient, NamesAndTextureBindingsTakeTheirRoundedSizes)
{
    const uint32_t before = Written();
    m_Client->SetTextureName(TextureID(3), "abcde");
    // id, texture, length, then "abcde" and its terminator rounded up to 8.
    EXPECT_EQ(Written() - before, 4u + 8u + 8u);

    GfxTextureParam bindings[3];
    const uint32_t beforeTextures = Written();
    m_Client->SetTextures(kShaderFragment, 3, bindings);
    // 4 bytes of id, 8 bytes ahead of the array, then 36 bytes for three bindings, which makes 12
    // bytes per binding with no padding between them.
    EXPECT_EQ(Written() - beforeTextures, 4u + 8u + 36u);

    // Commands can sit in the stream unpublished. The reading side is on this same thread, so
    // without this call it could wait for bytes that nobody else would ever publish.
    m_Client->GetLiveStream()->PublishWritten();
    EXPECT_EQ(m_Reader.ReadCommand(), 10174u);
    EXPECT_EQ(m_Reader.Read<TextureID>(), TextureID(3));
    // The recorded length includes the terminator: five letters and one zero make 6.
    EXPECT_EQ(m_Reader.Read<uint32_t>(), 6u);
    EXPECT_STREQ(static_cast<const char*>(m_Reader.ReadInline(6)), "abcde");
    // Proves that reading 6 inline bytes moved the reader by 8. Had it advanced by 6, this read
    // would land in the padding instead of on the next id.
    EXPECT_EQ(m_Reader.ReadCommand(), 10032u);
}

// ---- Payload forms

TEST(GfxDeviceCommandStream, ARecordThatDoesNotFitBeforeTheEndStartsAtZeroOnBothSides)
{
    CrossThreadStream stream;
    // A ring this small makes the wrap reachable with two short records.
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 64));
    GfxCommandWriter writer;
    writer.SetStream(&stream, false);
    GfxCommandReader reader;
    reader.SetStream(&stream, false);

    const std::vector<uint8_t> first = Pattern(40, 1);
    writer.WriteCommand(7);
    writer.WriteInline(first.data(), first.size()); // ends at 44
    writer.Publish();
    ASSERT_EQ(reader.ReadCommand(), 7u);
    ASSERT_EQ(std::memcmp(reader.ReadInline(first.size()), first.data(), first.size()), 0);
    // Gives the 44 bytes read so far back to the writer. The next record has to start at offset 0,
    // which is occupied until this has happened.
    reader.Release();

    // 24 bytes no longer fit after 44: the record goes to offset 0 and the 20 bytes between are
    // never read.
    const std::vector<uint8_t> second = Pattern(24, 2);
    writer.WriteInline(second.data(), second.size());
    writer.Publish();
    // The record moves as a whole: 44 + 24 = 68 exceeds 64, so it starts at 0 and ends at 24.
    // Splitting it would have left the writer at 4.
    EXPECT_EQ(stream.GetWriterPosition(), 24u);
    const void* read = reader.ReadInline(second.size());
    // The reader finds the wrap from the size it asks for, using the same rule as the writer. Both
    // sides must therefore use the same sizes in the same order, or they lose each other at the
    // end of the ring.
    EXPECT_EQ(read, stream.GetBuffer());
    EXPECT_EQ(std::memcmp(read, second.data(), second.size()), 0);
    EXPECT_EQ(stream.GetReaderPosition(), 24u);
}

TEST(GfxDeviceCommandStream, ValuesWrittenTogetherLieAndWrapAsValuesWrittenOneByOne)
{
    // A 20-byte run of values started at each offset of a 64-byte ring, near its end too: written
    // in one go into one ring and value by value into another, then each read the other way.
    const int marker = 0;
    const void* address = &marker;
    // At 44 the run ends exactly at 64 and at 48 it no longer fits as a whole. At 56 the first
    // value ends at 60, the 8-byte pointer does not fit in the last 4 bytes and goes to 0, and the
    // run ends at 16.
    for (uint32_t offset : {0u, 40u, 44u, 48u, 56u, 60u})
    {
        CrossThreadStream together, oneByOne;
        ASSERT_TRUE(together.Create(CrossThreadStream::kModeThreaded, 64));
        ASSERT_TRUE(oneByOne.Create(CrossThreadStream::kModeThreaded, 64));
        const std::vector<uint8_t> filler = Pattern(offset, 9);
        // One writer and one reader serve both rings in turn. That works because the positions
        // belong to the streams, so attaching again continues where that stream was left.
        GfxCommandWriter writer;
        GfxCommandReader reader;
        for (CrossThreadStream* stream : {&together, &oneByOne})
        {
            // The whole rings are compared later, including bytes skipped before a wrap. Filling
            // both with the same value makes those bytes equal and makes a stray write visible.
            std::memset(const_cast<uint8_t*>(stream->GetBuffer()), 0xEE, 64);
            writer.SetStream(stream, false);
            reader.SetStream(stream, false);
            // Moves the writer and the reader to the offset under test. The release that follows
            // is needed so that a wrapping run may overwrite the filler.
            writer.WriteInline(filler.data(), filler.size());
            writer.Publish();
            reader.ReadInline(filler.size());
            reader.Release();
        }
        writer.SetStream(&together, false);
        // Writing in one go could tempt an implementation to reserve the 20 bytes as one record.
        // That would put the run at 0 for offset 48, where single writes still use the space up to
        // the end.
        writer.WriteValues(uint32_t(7), address, int32_t(-3), true);
        writer.Publish();
        writer.SetStream(&oneByOne, false);
        writer.Write(uint32_t(7));
        writer.Write(address);
        writer.Write(int32_t(-3));
        writer.Write(true);
        writer.Publish();
        // Equal positions alone would miss values placed differently, and equal bytes alone would
        // miss a position left behind, so both are checked.
        EXPECT_EQ(together.GetWriterPosition(), oneByOne.GetWriterPosition()) << offset;
        EXPECT_EQ(std::memcmp(together.GetBuffer(), oneByOne.GetBuffer(), 64), 0) << offset;

        reader.SetStream(&together, false);
        EXPECT_EQ(reader.Read<uint32_t>(), 7u) << offset;
        EXPECT_EQ(reader.Read<const void*>(), address) << offset;
        EXPECT_EQ(reader.Read<int32_t>(), -3) << offset;
        EXPECT_TRUE(reader.Read<bool>()) << offset;
        reader.SetStream(&oneByOne, false);
        const auto [id, pointer, value, flag] = reader.ReadValues<uint32_t, const void*, int32_t, bool>();
        EXPECT_EQ(id, 7u) << offset;
        EXPECT_EQ(pointer, address) << offset;
        EXPECT_EQ(value, -3) << offset;
        EXPECT_TRUE(flag) << offset;
        EXPECT_EQ(together.GetReaderPosition(), oneByOne.GetReaderPosition()) << offset;
    }
}

TEST(GfxDeviceCommandStream, WhileCapturingEveryPayloadIsInline)
{
    CrossThreadStream stream;
    // A growable stream starts empty and takes any amount, unlike the ring, so a capture has no
    // size at which a payload must leave the stream.
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeGrowable, 0));
    GfxCommandWriter writer;
    // The second argument marks the writer as capturing. A captured list is played after the
    // caller's memory may be gone, so it has to contain the bytes themselves.
    writer.SetStream(&stream, true);
    // 5 MiB is beyond the 4 MiB at which a live client with the default ring switches to a block.
    const std::vector<uint8_t> bytes = Pattern(5u << 20, 3);
    EXPECT_FALSE(writer.PayloadIsBlock(bytes.size()));
    writer.WritePayload(bytes.data(), bytes.size(), false);
    writer.WriteBlockPayload(bytes.data(), 10); // a block form outside captures
    // No header is written in front of either payload, and the 10 bytes of the second are rounded
    // up to 12, which gives 5242880 + 12.
    EXPECT_EQ(stream.GetDataSize(), bytes.size() + 12u);
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), bytes.data(), bytes.size()), 0);
}

TEST(GfxDeviceClientThreaded, UploadsTravelInlineUpToHalfTheRingAndAsBlocksBeyond)
{
    struct Case
    {
        size_t size;
        bool pointerFlag;
        bool inRing; // one reservation in the ring
    };
    // The limit is 4194304 bytes, half of the default ring. Exactly that much is still inline and
    // one byte more is a block, while 20 MiB would not fit the ring at all. The last case sets the
    // flag that sends only the address, even though its 4096 bytes would fit easily.
    const Case cases[] = {
        {3u << 20, false, true},   {4194304, false, true}, {4194305, false, false},
        {20u << 20, false, false}, {4096, true, false},
    };
    // Declared outside the scope of the client because the address-only upload is read from this
    // memory later, on the reader's thread.
    std::vector<std::vector<uint8_t>> sources;
    ArgumentDevice device;
    std::vector<GfxClientTestReader::Payload> payloads;
    {
        ThreadedTestClient threaded(device);
        for (const Case& c : cases)
        {
            // Growing the outer vector moves the inner ones, and a moved vector keeps its heap
            // block. The address given to an earlier upload therefore stays valid.
            sources.push_back(Pattern(c.size, uint32_t(c.size)));
            threaded.Client().UploadTexture2D(TextureID(1), kTexDim2D, sources.back().data(), c.size, 4, 4,
                                              TextureFormat(4), 1, c.pointerFlag ? 1u : 0u, 0, 0);
        }
        // Joins the reader, so its payload list can be copied without a lock. The copy has to be
        // made inside this scope, since the reader goes with the helper.
        threaded.Finish();
        payloads = threaded.Reader().payloads;
    }
    ASSERT_EQ(payloads.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].size);
        EXPECT_EQ(payloads[i].bytes, sources[i]);
        // A block and an address-only upload both lie outside the ring; the address check below
        // tells them apart.
        EXPECT_EQ(payloads[i].inRing, cases[i].inRing);
        if (cases[i].pointerFlag)
            EXPECT_EQ(payloads[i].data, sources[i].data()); // only the address travelled
        else
            EXPECT_NE(payloads[i].data, sources[i].data());
    }
    // The device sees the original byte counts in order, whichever way the data travelled and
    // without any rounding.
    EXPECT_EQ(device.uploadSizes, (std::vector<size_t>{3u << 20, 4194304, 4194305, 20u << 20, 4096}));
}

TEST(GfxDeviceClientThreaded, SkinningPosesBufferWritesAndSubImagesAreAlwaysCopied)
{
    ArgumentDevice device;
    Matrix4x4f bones[2];
    bones[0].SetIdentity();
    bones[1].SetIdentity();
    // Makes the second matrix different from the first, so a copy of one matrix repeated twice
    // would fail the comparison.
    bones[1].m_Data[12] = 5.0f;
    const std::vector<uint8_t> image = Pattern(100, 9);
    std::vector<GfxClientTestReader::Payload> payloads;
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        client.UpdateGpuSkinningPoses(nullptr, bones, 2);
        client.UploadTextureSubData2D(TextureID(2), image.data(), image.size(), 0, 0, 0, 5, 5,
                                      TextureFormat(4), 1);
        GfxBuffer* buffer = client.CreateVertexBuffer();
        // Gives the buffer its 64 bytes without contents. The write below asks for size 0, which
        // means the whole buffer, so it needs a size to be known already.
        client.UpdateBuffer(buffer, 0, 0, 64, nullptr, 0);
        auto* staging = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 0, 0));
        ASSERT_NE(staging, nullptr);
        std::memset(staging, 0x5A, 64);
        // All 64 staged bytes were filled, but only the 16 declared here are recorded. The
        // expectation below would see 64 bytes if the whole staging area were sent.
        client.EndBufferWrite(buffer, 16);
        client.DeleteBuffer(buffer);
        threaded.Finish();
        payloads = threaded.Reader().payloads;
    }
    ASSERT_EQ(payloads.size(), 3u); // poses, sub-image, the write (the update carries no data)
    EXPECT_TRUE(payloads[0].inRing);
    EXPECT_EQ(std::memcmp(payloads[0].bytes.data(), bones, sizeof(bones)), 0);
    // The image is 5 by 5 texels of 4 bytes, 100 in all, and travels in the ring although nothing
    // about its size would force a copy.
    EXPECT_TRUE(payloads[1].inRing);
    EXPECT_EQ(payloads[1].bytes, image);
    EXPECT_TRUE(payloads[2].inRing);
    EXPECT_EQ(payloads[2].bytes, std::vector<uint8_t>(16, 0x5A));
}

// ---- State objects and buffers

TEST_F(SerializingClient, EqualStateDescriptionsShareOneObjectAndOneCommand)
{
    BlendStateDesc desc;
    DeviceBlendState* first = m_Client->CreateBlendState(desc);
    const uint32_t afterFirst = Written();
    DeviceBlendState* second = m_Client->CreateBlendState(desc);
    EXPECT_EQ(first, second);
    // The second request is answered from the objects already made and leaves the writer where it
    // was, so the worker creates one state per description.
    EXPECT_EQ(Written(), afterFirst);
    desc.flags = BlendStateDesc::kAlphaToMask;
    DeviceBlendState* third = m_Client->CreateBlendState(desc);
    // A single changed field must give another object; otherwise the device would draw with the
    // wrong blending.
    EXPECT_NE(third, first);
    m_Client->SetBlendState(third);

    // What travels is the client's own object, created at once so the caller can use it before any
    // device has made the real state. Two creations are read here for three requests.
    EXPECT_EQ(m_Reader.ReadCommand(), 10009u);
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(first));
    EXPECT_EQ(m_Reader.ReadCommand(), 10009u);
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(third));
    // The creations could be read already, but the setter after them is published here before this
    // same thread tries to read it.
    m_Client->GetLiveStream()->PublishWritten();
    EXPECT_EQ(m_Reader.ReadCommand(), 10013u);
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(third));
    // While serializing, the client must not touch the real device from the recording thread, so
    // its call list stays empty.
    EXPECT_TRUE(m_Device.calls.empty());
}

TEST_F(SerializingClient, BuffersAreProxiesAndStagedWritesRecordOnlyWhatWasWritten)
{
    GfxBuffer* buffer = m_Client->CreateVertexBuffer();
    EXPECT_EQ(buffer->m_Kind, kGfxBufferKindVertex);
    EXPECT_EQ(m_Reader.ReadCommand(), 10110u);
    // The caller's buffer pointer itself is the identity in the stream, and the reading side has
    // to map it to the device's buffer.
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(buffer));

    const std::vector<uint8_t> data = Pattern(48, 4);
    m_Client->UpdateBuffer(buffer, 1, 0, data.size(), data.data(), 1u);
    EXPECT_EQ(m_Reader.ReadCommand(), 10112u);
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(buffer));
    EXPECT_EQ(m_Reader.Read<int32_t>(), 1);
    EXPECT_EQ(m_Reader.Read<int32_t>(), 0);
    // Sizes travel as 64 bits even for a small buffer, so a reader that took 32 here would be off
    // by four bytes for the rest of the stream.
    EXPECT_EQ(m_Reader.Read<uint64_t>(), 48u);
    EXPECT_EQ(m_Reader.Read<uint32_t>(), 1u);
    EXPECT_EQ(m_Reader.Read<uint32_t>(), 1u);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    // The update set the flag for sending the address only, so the reader returns the caller's own
    // pointer and leaves the scratch array alone. The data must stay alive until the command was
    // performed.
    EXPECT_EQ(m_Reader.ReadPayload(48, true, scratch), data.data()); // the pointer form

    // Offset 0 and size 0 stand for the whole buffer. The client knows the 48 bytes from the
    // update above, without asking the device.
    auto* whole = static_cast<uint8_t*>(m_Client->BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(whole, nullptr);
    // Staging memory starts on a 32-byte boundary, so callers may fill it with aligned vector
    // instructions.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(whole) % 32, 0u);
    auto* proxy = static_cast<ClientBufferProxy*>(buffer);
    EXPECT_EQ(proxy->stagingSize, 48u);
    const uint32_t beforeEmpty = Written();
    // Ending with nothing written records no command but still has to give up the staging memory,
    // otherwise the next write could not begin.
    m_Client->EndBufferWrite(buffer, 0);
    EXPECT_EQ(Written(), beforeEmpty);
    EXPECT_EQ(proxy->stagingData, nullptr);

    auto* part = static_cast<uint8_t*>(m_Client->BeginBufferWrite(buffer, 8, 16));
    std::memcpy(part, data.data(), 16);
    m_Client->EndBufferWrite(buffer, 16);
    EXPECT_EQ(m_Reader.ReadCommand(), 10113u);
    EXPECT_EQ(m_Reader.Read<const void*>(), static_cast<const void*>(buffer));
    // The offset of the write comes from BeginBufferWrite and the byte count from EndBufferWrite,
    // so the proxy has to remember the first between the two calls.
    EXPECT_EQ(m_Reader.Read<uint64_t>(), 8u);
    EXPECT_EQ(m_Reader.Read<uint64_t>(), 16u);
    const void* bytes = m_Reader.ReadPayload(16, false, scratch);
    EXPECT_EQ(std::memcmp(bytes, data.data(), 16), 0);

    // The proxy is not freed here. Commands recorded earlier may still name it, so it must live
    // until the reading side reaches this command.
    m_Client->DeleteBuffer(buffer);
    EXPECT_EQ(m_Reader.ReadCommand(), 10111u);
    // Pointers are read back as const, while deleting needs the proxy type, hence the two casts.
    auto* deleted = static_cast<ClientBufferProxy*>(const_cast<void*>(m_Reader.Read<const void*>()));
    EXPECT_EQ(deleted, proxy);
    NIMBO_DELETE(deleted, kMemGfxDevice); // the reader's part
    EXPECT_TRUE(m_Device.calls.empty());
}

TEST_F(SerializingClient, MismatchedColorAndDepthSizesAreLoggedAndStillRecorded)
{
    ClientRenderSurface* color = static_cast<ClientRenderSurface*>(m_Client->AllocRenderSurface(true));
    ClientRenderSurface* depth = static_cast<ClientRenderSurface*>(m_Client->AllocRenderSurface(false));
    // Widths agree and only heights differ, 128 against 64, so a check that compared just one
    // dimension would be caught.
    color->width = 256;
    color->height = 128;
    depth->width = 256;
    depth->height = 64;
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    // Opened after the allocations and before the call under test, so the single entry expected
    // below can only come from SetRenderTargets.
    LogCapture capture;
    m_Client->SetRenderTargets(setup);
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Dimensions of color surface does not match dimensions of depth surface");
    // The client keeps the active size itself and has it immediately, although no reader has
    // performed the command yet.
    EXPECT_EQ(m_Client->GetActiveRenderTargetWidth(), 256);
    EXPECT_EQ(m_Client->GetActiveRenderColorSurface(0).object, color);

    // The two allocations were recorded as well. Their arguments are read and dropped, because the
    // stream has no way to skip to the command of interest.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_Reader.ReadCommand(), 10127u);
        m_Reader.Read<const void*>();
        m_Reader.Read<bool>();
    }
    EXPECT_EQ(m_Reader.ReadCommand(), 10061u);
    // The whole setup is written as one value, surface pointers included, and those pointers are
    // still the client's surfaces.
    const RenderTargetSetup recorded = m_Reader.Read<RenderTargetSetup>();
    EXPECT_EQ(recorded.color[0], color);
    EXPECT_EQ(recorded.depth, depth);
    EXPECT_EQ(recorded.colorCount, 1);
    // No deallocation was recorded, so no reader would free these. They are released as plain
    // memory, without a destructor.
    NIMBO_FREE(kMemGfxDevice, color);
    NIMBO_FREE(kMemGfxDevice, depth);
}

// ---- Creation

TEST(GfxDeviceClientCreation, FlagsChooseNullClientsOrTheRealDevice)
{
    // The mode is process-wide and an earlier test may have left another one, so it is set here
    // and again at the end.
    SetGfxThreadingMode(0);
    // Creation reports to standard output, and the text tells a client apart from a direct device.
    // Each capture must be ended before the next can begin.
    testing::internal::CaptureStdout();
    GfxDevice* nullClient = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateClientWithoutDevice);
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullClient, nullptr);
    EXPECT_NE(console.find("GfxDevice: creating device client; threaded=0\n"), std::string::npos);
    // A client without a device sets mode 2, whereas the threaded creation tested further down
    // gives mode 1.
    EXPECT_EQ(GetGfxThreadingMode(), 2);
    EXPECT_EQ(nullClient->GetRenderer(), kGfxRendererNull);
    // These answers have to come from the client itself, because there is no real device it could
    // ask.
    EXPECT_TRUE(nullClient->IsValidState());
    EXPECT_EQ(nullClient->GetMaxBufferedFrames(), 1);
    EXPECT_EQ(nullClient->GetCurrentBackBufferIndex(), 0);
    EXPECT_FALSE(nullClient->IsThreaded());
    NIMBO_DELETE(nullClient, kMemGfxDevice);

    testing::internal::CaptureStdout();
    GfxDevice* direct = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateDirect);
    console = testing::internal::GetCapturedStdout();
    ASSERT_NE(direct, nullptr);
    // The flag returns the device itself with no client in front, which is also why the creation
    // line must be missing from the output.
    EXPECT_NE(dynamic_cast<NullGfxDevice*>(direct), nullptr);
    EXPECT_EQ(console.find("creating device client"), std::string::npos);
    NIMBO_DELETE(direct, kMemGfxDevice);

    // Without flags: an unthreaded client in front of its own null device.
    testing::internal::CaptureStdout();
    GfxDevice* client = CreateGfxDeviceClient(kGfxRendererNull, 0);
    testing::internal::GetCapturedStdout();
    auto* unthreaded = dynamic_cast<GfxDeviceClient*>(client);
    ASSERT_NE(unthreaded, nullptr);
    EXPECT_NE(dynamic_cast<NullGfxDevice*>(unthreaded->GetRealDevice()), nullptr);
    EXPECT_FALSE(unthreaded->IsSerializing());
    NIMBO_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(0);
}

// ---- Without a worker: calls reach the real device at once

TEST(GfxDeviceClientDirect, OperationsReachTheRealDeviceInOrderWithProxiesReplaced)
{
    ArgumentDevice device;
    // Declared after the device, so it is destroyed first and its destructor still finds the
    // device alive.
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(&device);
    // SetRealDevice already asks the device for things, and those calls would otherwise lead the
    // exact list compared below.
    device.ClearCalls();

    GfxBuffer* vertices = client.CreateVertexBuffer();
    GfxBuffer* indices = client.CreateIndexBuffer();
    const RectInt viewport{1, 2, 30, 40};
    client.SetViewport(viewport);
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    BlendStateDesc desc;
    client.SetBlendState(client.CreateBlendState(desc));
    VertexStreamSource stream{vertices, 16};
    DrawBuffersRange range;
    client.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 1);
    client.DeleteBuffer(vertices);
    client.DeleteBuffer(indices);

    // Nine calls give nine operations in the same order, with nothing added. Creating and setting
    // the blend state are nested in one statement but still arrive as two.
    const std::vector<int> expected = {kGfxDeviceOpCreateVertexBuffer, kGfxDeviceOpCreateIndexBuffer,
                                       kGfxDeviceOpSetViewport,        kGfxDeviceOpClear,
                                       kGfxDeviceOpCreateBlendState,   kGfxDeviceOpSetBlendState,
                                       kGfxDeviceOpDrawBuffers,        kGfxDeviceOpDeleteBuffer,
                                       kGfxDeviceOpDeleteBuffer};
    EXPECT_EQ(device.calls, expected);
    ASSERT_EQ(device.drawnIndexBuffers.size(), 1u);
    // The pointers are only compared, since the buffers are deleted by now. They must be neither
    // the client's proxies nor null, which leaves the device's own buffers.
    EXPECT_NE(device.drawnIndexBuffers[0], indices);
    EXPECT_NE(device.drawnIndexBuffers[0], nullptr);
    ASSERT_EQ(device.drawnStreams.size(), 1u);
    EXPECT_NE(device.drawnStreams[0], vertices);
    EXPECT_EQ(device.blendStates, std::vector<uint32_t>{1});
    ASSERT_EQ(device.viewports.size(), 1u);
    EXPECT_EQ(device.viewports[0].width, 30);
}

TEST(GfxDeviceClientDirect, RenderTargetsWithoutRealSurfacesUseTheRealBackBuffer)
{
    ArgumentDevice device;
    // Comes before SetRealDevice, so the client can take over the size of the back buffer when it
    // is given the device.
    device.UseBackBuffers(640, 480);
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(&device);
    RenderTargetSetup setup;
    // These are the client's surfaces, which have no surface of their own on the device. The
    // client has to replace them with the device's back buffers on the way.
    setup.color[0] = client.GetBackBufferColorSurface().object;
    setup.depth = client.GetBackBufferDepthSurface().object;
    setup.colorCount = 1;
    client.SetRenderTargets(setup);
    EXPECT_EQ(device.lastTargets.color[0], &device.backColor);
    EXPECT_EQ(device.lastTargets.depth, &device.backDepth);
    // The size follows from the device's 640 by 480 surfaces, as the setup itself carries no size.
    EXPECT_EQ(client.GetActiveRenderTargetWidth(), 640);
    EXPECT_EQ(client.GetActiveRenderTargetHeight(), 480);
}

// ---- Answered by the client

TEST(GfxDeviceClientAnswers, KeptStateStagesNativePointersAndFences)
{
    ArgumentDevice device;
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(&device);

    client.SetViewport(RectInt{5, 6, 7, 8});
    client.SetScissorRect(RectInt{1, 1, 2, 2});
    device.ClearCalls();
    RectInt rect;
    client.GetViewport(rect);
    EXPECT_EQ(rect.x, 5);
    EXPECT_EQ(rect.height, 8);
    client.GetScissorRect(rect);
    EXPECT_EQ(rect.width, 2);
    // Setting a rectangle also switched the scissor on; there is no separate call for it in this
    // test.
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    class StageProgram : public GpuProgram
    {
    public:
        explicit StageProgram(int stage) { m_Stage = stage; }
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
    };
    // One program in the vertex slot, made with stage value 6. The expectations below show that it
    // counts for the vertex and fragment stages and not for geometry, so activity follows the
    // program's stage value and not the slot.
    StageProgram both(6);
    ClientShaderStagePrograms stages;
    stages.programs[kShaderVertex] = &both;
    {
        // The test device takes the programs through the base SetShadersThreadable; only the
        // stage flags matter.
        LogCapture quiet;
        client.SetShadersMainThread(&stages, nullptr, nullptr);
    }
    EXPECT_TRUE(client.IsShaderStageActive(kShaderVertex));
    EXPECT_TRUE(client.IsShaderStageActive(kShaderFragment));
    EXPECT_FALSE(client.IsShaderStageActive(kShaderGeometry));

    // The device answers 0x1000 plus the id, so 0x1007 shows that the id arrived and the answer
    // came back unchanged.
    EXPECT_EQ(client.GetNativeTexturePointer(TextureID(7)), reinterpret_cast<void*>(uintptr_t(0x1007)));
    EXPECT_EQ(device.nativeTextureCalls, 1);

    // A fence that is not pending records and waits for nothing.
    device.ClearCalls();
    client.WaitOnGeometryJobFence(0x01000005u);
    EXPECT_TRUE(device.calls.empty());
}

TEST(GfxDeviceClientAnswers, ContentTrackingFollowsClearsDrawsAndPresents)
{
    ArgumentDevice device;
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(&device);
    // The content states are only of interest with tracking on, so it is switched on before the
    // first surface is made.
    client.SetTrackSurfaceContents(true);
    auto* color = static_cast<ClientRenderSurface*>(client.AllocRenderSurface(true));
    auto* depth = static_cast<ClientRenderSurface*>(client.AllocRenderSurface(false));
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    client.SetRenderTargets(setup);

    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // The clear named only the colour, so the depth surface keeps the state it was allocated with.
    EXPECT_EQ(color->contentState, kSurfaceContentCleared);
    EXPECT_EQ(depth->contentState, kSurfaceContentNothing);
    // A draw may write to both attachments, and the client marks both as rendered without looking
    // at the depth state in use.
    client.BeforeDrawCall();
    EXPECT_EQ(color->contentState, kSurfaceContentRendered);
    EXPECT_EQ(depth->contentState, kSurfaceContentRendered);

    auto* back = static_cast<ClientRenderSurface*>(client.GetBackBufferColorSurface().object);
    // The back buffer is not the current target here, so its state is set by hand to have
    // something for the present to discard.
    back->contentState = kSurfaceContentRendered;
    client.PresentFrame(0);
    EXPECT_EQ(back->contentState, kSurfaceContentNothing);

    // Surfaces made by this client go back through it; with a direct client there is no reader to
    // free them.
    client.DeallocRenderSurface(color);
    client.DeallocRenderSurface(depth);
}

// ---- Through a reader thread

TEST(GfxDeviceClientThreaded, ARecordedSequenceIsPerformedInOrderOnTheRealDevice)
{
    ArgumentDevice device;
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        client.BeginFrame();
        GfxBuffer* vertices = client.CreateVertexBuffer();
        const std::vector<uint8_t> data = Pattern(32, 5);
        // Without the address-only flag the 32 bytes are copied, so the vector's lifetime does not
        // matter to the reader.
        client.UpdateBuffer(vertices, 0, 0, data.size(), data.data(), 0);
        client.SetViewport(RectInt{0, 0, 10, 10});
        Matrix4x4f world;
        world.SetIdentity();
        client.SetWorldMatrix(world);
        client.SetBlendState(client.CreateBlendState(BlendStateDesc()));
        client.ImmediateVertex(1, 2, 3);
        client.Flush();
        client.DeleteBuffer(vertices);
        client.EndFrame();
        threaded.Finish();
    }
    const std::vector<int> expected = {kGfxDeviceOpBeginFrame,     kGfxDeviceOpCreateVertexBuffer,
                                       kGfxDeviceOpUpdateBuffer,   kGfxDeviceOpSetViewport,
                                       kGfxDeviceOpSetWorldMatrix, kGfxDeviceOpCreateBlendState,
                                       kGfxDeviceOpSetBlendState,  kGfxDeviceOpImmediateVertex,
                                       kGfxDeviceOpFlush,          kGfxDeviceOpDeleteBuffer,
                                       kGfxDeviceOpEndFrame};
    // The base code of some operations calls further operations; keep the ones recorded here.
    std::vector<int> performed;
    // The filter keeps order and repeats. A listed operation performed twice or too early
    // therefore still fails the comparison.
    for (int slot : device.calls)
        if (std::find(expected.begin(), expected.end(), slot) != expected.end())
            performed.push_back(slot);
    EXPECT_EQ(performed, expected);
    EXPECT_EQ(device.blendStates, std::vector<uint32_t>{1});
}

TEST(GfxDeviceClientThreaded, ProgramsAreCreatedByTheReadingThreadFromACopyOfTheSource)
{
    ArgumentDevice device;
    GpuProgram* program = nullptr;
    {
        SetExecutingGfxDevice(&device); // before the reader takes the executing thread over
        ThreadedTestClient threaded(device);
        CreateGpuProgramOutput output;
        std::string source = "vertex program";
        program =
            threaded.Client().CreateGpuProgram(16, GpuProgramSource(source.data(), source.size()), output);
        // Overwrites the text in place at the same length. A request still looking at this string
        // could read fourteen times x instead of the program.
        source.assign(source.size(), 'x'); // the request kept its own copy
        threaded.Finish();
        // The executing device is a process-wide pointer to a local object, so it must not survive
        // this scope.
        SetExecutingGfxDevice(nullptr);
    }
    ASSERT_NE(program, nullptr);
    EXPECT_NE(device.programThread, std::this_thread::get_id());
    EXPECT_EQ(device.programSource, "vertex program");
    // The program outlives the client that asked for it, and deleting it is left to the caller.
    NIMBO_DELETE(program, kMemGfxDevice);
}

TEST(GfxDeviceClientThreaded, DynamicChunksTravelAsBlocksAndEmptyDrawsRecordNothing)
{
    ArgumentDevice device;
    std::vector<GfxClientTestReader::Payload> payloads;
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> fences;
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        DynamicGeometryBuffer* buffer = client.GetDynamicGeometryBuffer();
        ASSERT_NE(buffer, nullptr);
        DynamicGeometryChunk chunk;
        // Asks for 4 vertices of 12 bytes and 6 indices, so the chunk carries 48 bytes of vertices
        // and 12 bytes of 16-bit indices.
        ASSERT_TRUE(buffer->GetChunk(12, 4, 6, kPrimitiveTriangles, chunk));
        ASSERT_NE(chunk.vertexData, nullptr);
        // The vertex memory is aligned like the staging memory of a buffer write, for the same
        // kind of vector code.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk.vertexData) % 32, 0u);
        std::memset(chunk.vertexData, 0x11, 48);
        for (int i = 0; i < 6; ++i)
            chunk.indexData[i] = uint16_t(i);
        buffer->ReleaseChunk(chunk, 4, 6);
        // Null ranges draw the whole chunk as it was released, which the reader sees as a first
        // range of 4 vertices.
        buffer->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        DrawBuffersRange empty;
        buffer->DrawChunk(chunk, 1, 1, nullptr, &empty, 1); // no vertices: nothing recorded

        // A pending fence is recorded by its low 24 bits; an unknown one is not.
        const uint32_t fence = client.GetGeometryJobFencePool().Allocate();
        client.WaitOnGeometryJobFence(fence);
        client.WaitOnGeometryJobFence(fence);
        threaded.Finish();
        payloads = threaded.Reader().payloads;
        drawn = threaded.Reader().drawnChunkVertices;
        fences = device.fenceWaits;
        EXPECT_EQ(fences, std::vector<uint32_t>{fence & 0x00FFFFFFu});
    }
    // One payload for the vertices and one for the indices. Drawing adds none, because it refers
    // to the chunk that was already sent.
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0].bytes, std::vector<uint8_t>(48, 0x11));
    EXPECT_EQ(payloads[1].size, 12u);
    EXPECT_EQ(drawn, std::vector<uint32_t>{4});
}

TEST(GfxDeviceClientThreaded, SynchronousCommandsReturnWhatTheReaderFilledIn)
{
    ArgumentDevice device;
    // No finish is needed before the checks. These calls block until the reader has filled the
    // result in, and the destructor ends the reader.
    ThreadedTestClient threaded(device);
    const SparseTextureInfo tile =
        threaded.Client().CreateSparseTexture(TextureID(4), 512, 512, TextureFormat(4), 1, 0);
    EXPECT_EQ(tile.tileWidth, 128);
    EXPECT_EQ(tile.tileHeight, 64);
    std::vector<uint8_t> pixels(2 * 2 * 4, 0);
    EXPECT_TRUE(threaded.Client().CaptureScreenshot(0, 0, 2, 2, pixels.data()));
    // The reader writes straight into the caller's pixels, 2 by 2 by 4 bytes, so the memory must
    // stay valid for the length of the call.
    EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0x7F));
}

// A command that answers the caller is performed at once even inside a capture: the answer is the
// device's, the capture around it goes on, and the list holds only what was captured, so playing
// it again asks nothing a second time.
TEST(GfxDeviceClientThreaded, SynchronousCommandsInsideACaptureAnswerAtOnceAndStayOutOfTheList)
{
    ArgumentDevice device;
    std::vector<uint32_t> ids;
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        ASSERT_TRUE(client.BeginRecording());
        // The first of two captured commands. The synchronous calls lie between them to show that
        // the capture resumes in the same list afterwards.
        client.SetViewport(RectInt{0, 0, 10, 10});
        std::vector<uint8_t> pixels(2 * 2 * 4, 0);
        EXPECT_TRUE(client.CaptureScreenshot(0, 0, 2, 2, pixels.data()));
        EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0x7F));
        uint8_t computed[4] = {};
        client.GetComputeBufferData(ComputeBufferID(3), computed, sizeof(computed));
        // The device fills 0, 3, 6, 9, so these values prove that the answer was there before the
        // capture ended.
        EXPECT_EQ(computed[1], 3);
        EXPECT_EQ(computed[3], 9);
        client.SetViewport(RectInt{0, 0, 20, 20});
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        ASSERT_NE(list, nullptr);
        client.PlayDisplayList(*list, nullptr);
        // Drops the caller's reference although the reader may not have reached the playback yet;
        // whatever the playback needs has to be held by then.
        list->Release();
        threaded.Finish();
        ids = threaded.Reader().ids;
    }
    EXPECT_EQ(device.screenshots, 1);
    // Two runs of the list with only one screenshot and one readback in the stream show that
    // neither command was captured.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GfxCommands::Of(kGfxDeviceOpCaptureScreenshot)), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GfxCommands::Of(kGfxDeviceOpGetComputeBufferData)), 1);
    // Both captured viewports, once when the capture ended and once more when played.
    ASSERT_EQ(device.viewports.size(), 4u);
    // The order 10, 20, 10, 20 shows two complete runs. Playing at the wrong time would mix the
    // widths.
    EXPECT_EQ(device.viewports[0].width, 10);
    EXPECT_EQ(device.viewports[1].width, 20);
    EXPECT_EQ(device.viewports[2].width, 10);
    EXPECT_EQ(device.viewports[3].width, 20);
}

namespace
{
// A sheet that counts its destructions, and a device that notes each sheet it was given and the
// sheet's references at that moment.
int s_RunSheetsDestroyed = 0;
class CountedRunSheet : public ShaderPropertySheet
{
public:
    CountedRunSheet() : ShaderPropertySheet(kMemShader) {}
    ~CountedRunSheet() override { ++s_RunSheetsDestroyed; }
};
class SheetRunDevice : public ArgumentDevice
{
public:
    std::vector<const ShaderPropertySheet*> sheets;
    std::vector<int> refCounts;
    void SetShaderPrograms(ShaderPropertySheet* sheet) override
    {
        sheets.push_back(sheet);
        // Reads the count before passing the sheet on, so it is the sheet's state on arrival. A
        // null sheet adds 0, which keeps the two vectors the same length.
        refCounts.push_back(sheet != nullptr ? sheet->GetRefCount() : 0);
        ArgumentDevice::SetShaderPrograms(sheet);
    }
};
} // namespace

TEST(GfxDeviceClientThreaded, ASheetTheCallerDroppedLivesUntilTheWorkerUsedItAndGoesByTheNextWait)
{
    s_RunSheetsDestroyed = 0;
    SheetRunDevice device;
    ThreadedTestClient threaded(device);
    GfxDeviceClient& client = threaded.Client();
    auto* a = NIMBO_NEW(CountedRunSheet, kMemShader);
    auto* b = NIMBO_NEW(CountedRunSheet, kMemShader);
    // Runs of one sheet, a change, null, and a present between two runs of the same sheet.
    const std::vector<const ShaderPropertySheet*> order = {a, a, a, b, a, nullptr, b, b, b};
    for (size_t i = 0; i < order.size(); ++i)
    {
        client.SetShaderPrograms(const_cast<ShaderPropertySheet*>(order[i]));
        // Index 7 is the second of the last three b entries, so the present falls between two uses
        // of the same sheet.
        if (i == 7)
            client.PresentFrame(0);
    }
    // The caller lets go while commands naming the sheets may still be waiting. From here on only
    // the client's own references keep them alive.
    a->Release();
    b->Release();
    // Waits until the reader has performed everything, and only then may the references of the
    // runs be dropped.
    client.FinishRendering();
    EXPECT_EQ(s_RunSheetsDestroyed, 2) << "the wait ends every run, and the caller's references were the last";
    // The repeated and null sheets must arrive too: sharing a reference must not leave out a
    // command.
    EXPECT_EQ(device.sheets, order);
    ASSERT_EQ(device.refCounts.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (order[i] != nullptr)
        {
            EXPECT_GE(device.refCounts[i], 1) << "command " << i << " reached the device after its sheet went";
        }
    }
}

TEST(GfxDeviceClientThreaded, ACapturedListHoldsItsSheetsForEveryPlaybackUntilTheListGoes)
{
    s_RunSheetsDestroyed = 0;
    SheetRunDevice device;
    ThreadedTestClient threaded(device);
    GfxDeviceClient& client = threaded.Client();
    auto* sheet = NIMBO_NEW(CountedRunSheet, kMemShader);
    // Leaves a live run open when the capture starts. The capture must not lean on that run's
    // reference, because the list can outlive it.
    client.SetShaderPrograms(sheet); // a live run of the same sheet around the capture
    ASSERT_TRUE(client.BeginRecording());
    client.SetShaderPrograms(sheet);
    client.SetShaderPrograms(sheet);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, nullptr)); // played once here
    // Continues with the live sheet after the capture, so a run mixed up with the captured one
    // would show in the count or in the references.
    client.SetShaderPrograms(sheet);
    client.PlayDisplayList(*list, nullptr);
    client.PlayDisplayList(*list, nullptr);
    // The test's own reference goes before the wait. Once the wait has ended the live runs too,
    // the list is the last owner.
    sheet->Release();
    client.FinishRendering();
    EXPECT_EQ(s_RunSheetsDestroyed, 0) << "the list still holds the sheet";
    // Two live calls plus three playbacks of two captured calls, eight in all: one playback when
    // the capture ended and two requested ones.
    EXPECT_EQ(device.sheets.size(), 2u + 3u * 2u);
    for (int refs : device.refCounts)
        EXPECT_GE(refs, 1);
    list->Release();
    // Releasing the list drops the last reference at once, on this thread, with no further wait.
    EXPECT_EQ(s_RunSheetsDestroyed, 1);
}

TEST(GfxDeviceClientThreaded, WhileTheRecordingThreadOwnsTheDeviceCallsGoStraightToIt)
{
    ArgumentDevice device;
    std::vector<uint32_t> ids;
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        // Hands the device to this thread. The matching releases must be as many as the acquires
        // before recording resumes.
        client.AcquireThreadOwnership();
        client.AcquireThreadOwnership(); // nested: no second command
        EXPECT_FALSE(client.IsSerializing());
        const uint8_t texel[4] = {1, 2, 3, 4};
        client.UploadTexture2D(TextureID(9), kTexDim2D, texel, 4, 1, 1, TextureFormat(4), 1, 0, 0, 0);
        client.SetViewport(RectInt{0, 0, 4, 4});
        EXPECT_EQ(device.uploadSizes, std::vector<size_t>{4}); // performed here, at once
        client.ReleaseThreadOwnership();
        // One of two acquires is still open, so calls must keep going straight to the device.
        EXPECT_FALSE(client.IsSerializing());
        client.ReleaseThreadOwnership();
        EXPECT_TRUE(client.IsSerializing());
        threaded.Finish();
        ids = threaded.Reader().ids;
    }
    // One command for the first acquire, one for the last release, and the final WorkerQuit. The
    // nested pair and both direct calls left nothing in the stream.
    EXPECT_EQ(ids, (std::vector<uint32_t>{10131, 10130, 10108}));
    EXPECT_EQ(device.viewports.size(), 1u);
}

// ---- Pass parameters

namespace
{
// Keeps the vertex stage's parameter bytes the device was handed.
class ParameterDevice : public ArgumentDevice
{
public:
    // The device is handed a bare pointer to the parameter bytes. The test therefore has to say
    // how many to keep, and must not name more than the block holds.
    explicit ParameterDevice(size_t keep) : m_Keep(keep) {}
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const* values) override
    {
        ArgumentDevice::SetShadersThreadable(programs, params, values);
        // A stage without parameters passes null, in which case the bytes kept earlier stay as
        // they are.
        if (values[kShaderVertex] != nullptr)
            vertexValues.assign(values[kShaderVertex], values[kShaderVertex] + m_Keep);
    }
    std::vector<uint8_t> vertexValues;

private:
    size_t m_Keep;
};

class ClientVertexProgram : public GpuProgram
{
public:
    ClientVertexProgram() { m_Stage = kShaderVertex; }
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

void SetClientTestTexture(ShaderPropertySheet& sheet, const char* name, uint32_t textureId)
{
    FastPropertyName property;
    property.Init(name);
    // Adds a 32-byte texture value to the sheet. An assertion that fails in this helper leaves
    // only the helper, so the caller would carry on with the property unset.
    const ShaderPropertySheet::AddedProperty added =
        sheet.AddNewProperty(property, kShaderPropertyTexture, 32, 0, 0);
    ASSERT_GE(added.index, 0);
    // Clears the whole value before the id is written into its first four bytes, so later byte
    // comparisons do not depend on what the storage held.
    std::memset(sheet.GetWritableValueData(added.index), 0, 32);
    std::memcpy(sheet.GetWritableValueData(added.index), &textureId, sizeof(textureId));
}
} // namespace

// A pass applied with a material takes what the material lacks from the global sheet beside it
// (a camera's depth texture, a light's constants), and the material's own values hide the
// global ones; the real device gets the same bytes whether the client records for its worker or
// calls it directly.
TEST(GfxDeviceClientPassParameters, ValuesTheMaterialLacksComeFromTheGlobalSheetInBothModes)
{
    ExecutePendingRuntimeStaticInitializers();
    GpuProgramParams params;
    // The two vectors lie at 0 and 16, side by side, since each has four floats. One exists in
    // both sheets and the other, like the texture, only in the global one.
    params.AddVectorParam("pp_Tint", 0, 0, 0, 4, -1, nullptr);
    params.AddVectorParam("pp_GlobalOnly", 16, 0, 0, 4, -1, nullptr);
    params.AddTextureParam("pp_DepthTexture", 2, 2, 2, nullptr);
    params.CommitParams();
    ShaderPropertySheet material(kMemTempAlloc);
    ShaderPropertySheet global(kMemTempAlloc);
    FastPropertyName tint, globalOnly;
    tint.Init("pp_Tint");
    globalOnly.Init("pp_GlobalOnly");
    material.SetVector(tint, Vector4f(1, 2, 3, 4));
    // A different value under the same name: if the 9s reach the device, the global sheet has
    // wrongly won over the material.
    global.SetVector(tint, Vector4f(9, 9, 9, 9));
    global.SetVector(globalOnly, Vector4f(5, 6, 7, 8));
    SetClientTestTexture(global, "pp_DepthTexture", 33);

    dynamic_array<uint8_t> expected(kMemTempAlloc);
    // Builds the reference block directly from the parameters, without any client, so both modes
    // are measured against the same bytes.
    params.AppendParameterBuffer(material, &global, expected);
    dynamic_array<uint8_t> materialOnly(kMemTempAlloc);
    params.WriteParameterBuffer(material, materialOnly);
    // Guards the test itself. If the global sheet added nothing, the comparison would also pass
    // for a client that ignored it.
    ASSERT_GT(expected.size(), materialOnly.size()); // the global sheet adds the vector and the texture

    ClientVertexProgram program;
    ClientShaderStagePrograms stages;
    stages.programs[kShaderVertex] = &program;
    stages.params[kShaderVertex] = &params;
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
        // A new device for each mode, so bytes kept in the first round cannot satisfy the second.
        ParameterDevice device(expected.size());
        if (threaded)
        {
            ThreadedTestClient client(device);
            client.Client().SetShadersMainThread(&stages, &material, &global);
            // The reader must have finished before its bytes are looked at; the direct client
            // below has already made the call when it returns.
            client.Finish();
        }
        else
        {
            GfxDeviceClient client(false, 0);
            client.SetRealDevice(&device);
            client.SetShadersMainThread(&stages, &material, &global);
        }
        ASSERT_EQ(device.vertexValues.size(), expected.size());
        EXPECT_EQ(0, std::memcmp(device.vertexValues.data(), expected.data(), expected.size()));
    }
}

// ---- The worker

namespace
{
// The factory lambda captures nothing, so the device it makes reaches the tests through this
// pointer. They use it only while the client lives.
ArgumentDevice* s_WorkerDevice = nullptr;

// A threaded client made by CreateGfxDeviceClient, whose worker gets an argument device.
class GfxDeviceClientWorker : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be in place before the client is created, because creation asks the factory for
        // the device.
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_WorkerDevice = NIMBO_NEW(ArgumentDevice, kMemGfxDevice);
            return s_WorkerDevice;
        };
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Client, nullptr);
        ASSERT_NE(m_Client->GetWorker(), nullptr);
    }
    void TearDown() override
    {
        // The client goes first, since its worker may still be using the device and the settings.
        // The global state is reset only after that, so the next test starts from the defaults.
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }
    // Everything recorded so far has run once this returns.
    void Sync() { m_Client->FinishRendering(); }

    GfxDeviceClient* m_Client = nullptr;
};
} // namespace

TEST_F(GfxDeviceClientWorker, TheWorkerThreadTakesTheRealDeviceOverAndQuitsWithTheClient)
{
    EXPECT_TRUE(m_Client->IsThreaded());
    EXPECT_EQ(GetGfxThreadingMode(), 1);
    EXPECT_STREQ(m_Client->GetWorker()->GetThread().GetName(), "NimboGfxDeviceWorker");
    Sync();
    // Two calls: one from the worker's thread and one from this thread when creation briefly took
    // ownership.
    ASSERT_EQ(s_WorkerDevice->threadReady.size(), 2u);
    // The worker thread first, then the creating thread inside ownership.
    std::vector<bool> flags;
    for (const auto& entry : s_WorkerDevice->threadReady)
        flags.push_back(entry.first);
    // Sorted because the check is that both kinds occurred once, not which came first.
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    for (const auto& entry : s_WorkerDevice->threadReady)
        EXPECT_EQ(entry.second == std::this_thread::get_id(), !entry.first);

    // Commands run on the worker's device; a program request goes through its queue.
    m_Client->SetViewport(RectInt{0, 0, 3, 3});
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Client->CreateGpuProgram(16, GpuProgramSource("abc", 3), output);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(s_WorkerDevice->programThread, std::this_thread::get_id());
    NIMBO_DELETE(program, kMemGfxDevice);
    // The program request has already waited for its own answer, but the viewport list is written
    // by the worker and may only be read after this.
    Sync();
    EXPECT_EQ(s_WorkerDevice->viewports.size(), 1u);
}

namespace
{
// A worker device slow to take ownership the first time, as a worker thread started on a loaded
// machine is; it notes the threads that create, use and destroy programs on it.
class SlowTakeOverDevice : public ArgumentDevice
{
public:
    void AcquireThreadOwnership() override
    {
        // The exchange returns the old value, so only the first take-over sleeps. The 50
        // milliseconds keep the worker in its starting phase while the test already makes its
        // calls.
        if (!m_TookOver.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ArgumentDevice::AcquireThreadOwnership();
    }
    GpuProgram* CreateGpuProgram(int type, const GpuProgramSource& source, CreateGpuProgramOutput& output) override
    {
        Note();
        return ArgumentDevice::CreateGpuProgram(type, source, output);
    }
    // Deletes the program after noting the call. Here the program goes back through the client, so
    // the test must not delete it as well.
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Note();
        ArgumentDevice::DestroyGpuProgram(program);
        NIMBO_DELETE(program, kMemGfxDevice);
    }
    void SetViewport(const RectInt& rect) override
    {
        Note();
        ArgumentDevice::SetViewport(rect);
    }
    // Guards the set below, which is filled on whichever thread calls the device and read by the
    // test.
    std::mutex callersMutex;
    std::set<std::thread::id> callers;

private:
    void Note()
    {
        std::lock_guard<std::mutex> lock(callersMutex);
        callers.insert(std::this_thread::get_id());
    }
    // Atomic because ownership can be taken from more than one thread.
    std::atomic<bool> m_TookOver{false};
};

// The worker started on its own, without the ownership round trip the client's creation makes
// afterwards: the thread that starts it must not be taken for the executing thread meanwhile.
class GfxDeviceClientSlowWorker : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_WorkerDevice = NIMBO_NEW(SlowTakeOverDevice, kMemGfxDevice);
            return s_WorkerDevice;
        };
        // Set by hand, as this fixture goes around the creation function that would choose the
        // mode.
        SetGfxThreadingMode(1);
        m_Client = NIMBO_NEW(GfxDeviceClient, kMemGfxDevice, true, kGfxCreateThreaded);
        auto* worker = NIMBO_NEW(GfxDeviceWorker, kMemGfxDevice, *m_Client);
        // Creates the device on this thread, before the worker's own thread exists.
        GfxDevice* real = worker->Startup(kGfxRendererNull, false, false);
        ASSERT_NE(real, nullptr);
        m_Client->SetWorker(worker);
        m_Client->SetRealDevice(real);
        // Must come last: the new thread uses the client and the device from its first moment, so
        // both have to be connected already.
        worker->StartThread();
    }
    void TearDown() override
    {
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }

    GfxDeviceClient* m_Client = nullptr;
};
} // namespace

TEST_F(GfxDeviceClientSlowWorker, NoCallReachesTheDeviceFromTheStartingThreadOnceTheWorkerWasStarted)
{
    // Checked while the worker may still be in its delayed take-over. Were this thread taken for
    // the executing one, the calls below would go straight to the device.
    EXPECT_FALSE(IsOnExecutingGfxThread());
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Client->CreateGpuProgram(16, GpuProgramSource("abc", 3), output);
    ASSERT_NE(program, nullptr);
    m_Client->SetViewport(RectInt{0, 0, 3, 3});
    m_Client->DestroyGpuProgram(program);
    // After this wait the creation, the viewport and the destruction have all been noted.
    m_Client->FinishRendering();
    auto& device = static_cast<SlowTakeOverDevice&>(*s_WorkerDevice);
    std::lock_guard<std::mutex> lock(device.callersMutex);
    // The first check excludes this thread and the second shows that exactly one other thread made
    // the calls. A count of 1 alone could also mean this thread.
    EXPECT_EQ(device.callers.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(device.callers.size(), 1u) << "the worker alone";
    EXPECT_EQ(device.programSource, "abc");
}

namespace
{
// A memory-backed device the worker draws on, in a state that takes draws.
class WorkerGeometryDevice : public MemoryGeometryDevice
{
public:
    bool IsValidState() override { return true; }
};
WorkerGeometryDevice* s_GeometryWorkerDevice = nullptr;
} // namespace

// Chunks released one after another in a frame (a renderer's mesh, billboard and trail groups)
// are each drawn by the worker from their own data, whichever order the draws come in.
TEST(GfxDeviceClientWorkerChunks, EachDrawOfADynamicChunkUsesTheDataReleasedForIt)
{
    GetGfxDeviceFactories().createNull = []() -> GfxDevice*
    {
        s_GeometryWorkerDevice = NIMBO_NEW(WorkerGeometryDevice, kMemGfxDevice);
        return s_GeometryWorkerDevice;
    };
    testing::internal::CaptureStdout();
    auto* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(client, nullptr);
    DynamicGeometryBuffer* buffer = client->GetDynamicGeometryBuffer();
    DynamicGeometryChunk first, second;
    // 3 vertices of 12 bytes make 36, and the second chunk has 4 of 24, or 96. Different strides,
    // lengths and fill bytes make it plain which data a draw used.
    ASSERT_TRUE(buffer->GetChunk(12, 3, 0, kPrimitiveTriangles, first));
    std::memset(first.vertexData, 0x11, 36);
    buffer->ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(buffer->GetChunk(24, 4, 0, kPrimitiveTriangleStrip, second));
    std::memset(second.vertexData, 0x22, 96);
    buffer->ReleaseChunk(second, 4, 0);
    EXPECT_NE(first.frame, second.frame) << "each chunk has its own number";
    // A released chunk can no longer be reused, yet it can still be drawn, as the draws below do.
    // The two must not be confused when this check is changed.
    EXPECT_FALSE(buffer->IsChunkValid(first)) << "and no handle a later camera could reuse";
    DrawBuffersRange range;
    range.vertexCount = 3;
    // The first chunk is drawn after the second was released. If a draw simply took the latest
    // data, it would get the 0x22 bytes.
    buffer->DrawChunk(first, 1, 1, nullptr, &range, 1);
    range.vertexCount = 4;
    buffer->DrawChunk(second, 1, 1, nullptr, &range, 1);
    client->FinishRendering();
    ASSERT_EQ(s_GeometryWorkerDevice->draws.size(), 2u);
    EXPECT_EQ(s_GeometryWorkerDevice->draws[0].vertices, std::vector<uint8_t>(36, 0x11));
    EXPECT_EQ(s_GeometryWorkerDevice->draws[1].vertices, std::vector<uint8_t>(96, 0x22));
    NIMBO_DELETE(client, kMemGfxDevice);
    ResetGfxDeviceFactories();
    SetExecutingGfxDevice(nullptr);
    SetGfxThreadingMode(0);
}

// The stream cannot be resynchronised after an id without a command: the worker names it and the
// command before it, and the process ends, in every build.
TEST(GfxDeviceClientWorkerDeathTest, AnUnknownIdEndsTheProcessNamingTheCommandBeforeIt)
{
    // In this style the child starts the test program afresh instead of continuing from a fork,
    // which matters because a fork copies only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the factory and client it sets up need no cleanup here.
    // Flush is the last good command, 10085, and the unused id 10002 follows it. The parentheses
    // in the pattern are escaped because it is a regular expression.
    EXPECT_DEATH(
        {
            GetGfxDeviceFactories().createNull = []() -> GfxDevice* { return NIMBO_NEW(ArgumentDevice, kMemGfxDevice); };
            // Muted without a capture: the child dies holding it, and a capture's file would stay.
            EXPECT_NE(std::freopen("/dev/null", "w", stdout), nullptr);
            auto* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded));
            client->Flush();
            GfxCommandWriter writer;
            writer.SetStream(client->GetLiveStream(), false);
            writer.WriteCommand(10002);
            writer.Publish();
            client->FinishRendering();
        },
        "Gfx command not handled: 10002 \\(Last command: 10085\\)");
}

// Every id a command is written for has its replay, and no other id has one.
TEST(GfxDeviceWorker, EveryCommandIdHasExactlyOneReplay)
{
    // Starts one id before the range and ends one after it, 10000 to 10181, so the neighbours on
    // both sides are checked for having no replay.
    for (uint32_t id = GfxCommands::kFirstId - 1; id <= GfxCommands::kLastId + 1; ++id)
        EXPECT_EQ(GfxDeviceWorker::HasReplay(id), GfxCommands::IsCommandId(id)) << id;
}

TEST_F(GfxDeviceClientWorker, AWriteEndingOneByteBeyondTheBufferIsRefusedAfterItsPayload)
{
    GfxBuffer* buffer = m_Client->CreateVertexBuffer();
    const std::vector<uint8_t> data(64, 1);
    m_Client->UpdateBuffer(buffer, 0, 0, data.size(), data.data(), 0);
    // 8 + 57 = 65, one more than the 64 bytes of the buffer. The client still hands out staging
    // memory; the refusal happens when the worker performs the write.
    auto* staging = static_cast<uint8_t*>(m_Client->BeginBufferWrite(buffer, 8, 57));
    ASSERT_NE(staging, nullptr);
    std::memset(staging, 2, 57);
    // Opened before the write is recorded, because the worker may log as soon as it reads the
    // command.
    LogCapture capture;
    m_Client->EndBufferWrite(buffer, 57);
    m_Client->SetViewport(RectInt{0, 0, 1, 1}); // read as the next command: the payload was consumed
    Sync();
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Illegal offset/size in BeginBufferWrite()");
    // The write is refused before the device is asked for anything, so it sees no call that would
    // reach past its buffer.
    EXPECT_EQ(
        std::count(s_WorkerDevice->calls.begin(), s_WorkerDevice->calls.end(), kGfxDeviceOpBeginBufferWrite),
        0);
    EXPECT_EQ(s_WorkerDevice->viewports.size(), 1u);
    m_Client->DeleteBuffer(buffer);
}

TEST_F(GfxDeviceClientWorker, CpuFencesCountUpAndReleaseTheFenceSemaphore)
{
    const uint32_t first = m_Client->InsertCPUFence();
    const uint32_t second = m_Client->InsertCPUFence();
    EXPECT_EQ(second, first + 1);
    Sync();
    // The count covers both fences because Sync returned after the worker had passed them.
    EXPECT_EQ(m_Client->GetWorker()->GetPassedFenceCount(), 2u);
    // Each fence signals the semaphore once. Two tries succeed and the third fails, which rules
    // out both a lost signal and an extra one.
    EXPECT_TRUE(m_Client->GetWorker()->GetFenceSemaphore().TryWait());
    EXPECT_TRUE(m_Client->GetWorker()->GetFenceSemaphore().TryWait());
    EXPECT_FALSE(m_Client->GetWorker()->GetFenceSemaphore().TryWait());
}
