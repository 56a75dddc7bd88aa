// Vertex data: the layout rule, the block and its resizing, channel copies with their widening
// and conversion, defaults, byte swapping and the batching rule.
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Every allocation request of the vertex-data label while it lives.
struct VertexBlockRequests
{
    // Registers its own address as the context, so the object must stay in place while installed.
    // The observer it displaces is kept for the destructor to put back.
    VertexBlockRequests() { previous = SetMemoryTestObserver(&Observe, this); }
    ~VertexBlockRequests() { SetMemoryTestObserver(previous, nullptr); }
    static void Observe(void* self, const MemoryTestEvent& event)
    {
        // Requests under other labels are left out, which lets the tests demand an exact number of
        // events.
        if (event.label == kMemVertexData)
            static_cast<VertexBlockRequests*>(self)->events.push_back(event);
    }
    std::vector<MemoryTestEvent> events;
    MemoryTestObserver previous;
};

// Starts from the default table and replaces one entry, so a test states only the format it is
// about.
ChannelFormats FormatsWith(int channel, ChannelFormat format)
{
    ChannelFormats formats = kDefaultVertexChannelFormats;
    formats[channel] = format;
    return formats;
}

// Works for Float channels only, as a component is taken to be 4 bytes. The channel and the block
// must exist, because the pointer is used unchecked; memcpy avoids any demand on alignment.
float ReadFloat(const VertexData& data, int channel, uint32_t vertex, int component)
{
    float value;
    std::memcpy(&value, data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel) + 4 * component, 4);
    return value;
}

// Writes the values back to back from the channel's first component. More values than the channel
// has components would run into whatever follows it in the vertex.
void WriteFloats(VertexData& data, int channel, uint32_t vertex, std::initializer_list<float> values)
{
    std::memcpy(data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel), values.begin(),
                values.size() * sizeof(float));
}

bool AllZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}
} // namespace

TEST(VertexData, FreshRecordIsEmptyAndBatchable)
{
    const VertexData data;
    // An empty layout passes the batching rule: no geometry channel has a wrong format, and 0
    // texture-coordinate bytes are a multiple of 4.
    EXPECT_EQ(data.GetBatchableLayout(), 1);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
    EXPECT_EQ(data.GetVertexCount(), 0u);
    EXPECT_EQ(data.GetVertexSize(), 0u);
    EXPECT_EQ(data.GetChannelMask(), 0u);
    for (int i = 0; i < kShaderChannelCount; ++i)
        EXPECT_EQ(data.GetChannel(i), ChannelInfo()) << i;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(data.GetStream(s), StreamInfo()) << s;
}

TEST(VertexData, UpdateStreamsPacksChannelsAndAlignsStreams)
{
    VertexData single;
    // Position and normal take 12 bytes each and the texture coordinates 8, giving offsets 0, 12
    // and 24 and a stride of 32. A plain VertexData is enough here, since UpdateStreams allocates
    // nothing that would need freeing.
    EXPECT_EQ(single.UpdateStreams(5, kVertexBit | kNormalBit | kTexCoordBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats), 1);
    EXPECT_EQ(single.GetStream(0), (StreamInfo{kVertexBit | kNormalBit | kTexCoordBit, 0, 32}));
    EXPECT_EQ(single.GetChannel(kShaderChannelVertex), (ChannelInfo{0, 0, kChannelFormatFloat, 3}));
    EXPECT_EQ(single.GetChannel(kShaderChannelNormal), (ChannelInfo{0, 12, kChannelFormatFloat, 3}));
    EXPECT_EQ(single.GetChannel(kShaderChannelTexCoord0), (ChannelInfo{0, 24, kChannelFormatFloat, 2}));
    EXPECT_EQ(single.GetDataSize(), 32u * 5);
    EXPECT_EQ(single.GetVertexSize(), 32u);
    EXPECT_EQ(single.GetDataPtr(), nullptr) << "no data is touched";

    VertexData skinned;
    // Mask 0x83 sends position and normal to stream 0 (24 bytes), 0x7C sends colour and texture
    // coordinates to stream 1 (4 + 8 = 12). Three vertices end at 72, so stream 1 starts at 80 and
    // the data ends at 116. The vertex size, 36, is the sum of the strides without the gap.
    skinned.UpdateStreams(3, kVertexBit | kNormalBit | kTexCoordBit | kColorBit, 0, kSkinnedStreamLayout,
                          kDefaultVertexChannelFormats);
    EXPECT_EQ(skinned.GetStream(0), (StreamInfo{kVertexBit | kNormalBit, 0, 24}));
    EXPECT_EQ(skinned.GetStream(1), (StreamInfo{kColorBit | kTexCoordBit, 80, 12}));
    EXPECT_EQ(skinned.GetChannel(kShaderChannelColor), (ChannelInfo{1, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(skinned.GetChannel(kShaderChannelTexCoord0), (ChannelInfo{1, 4, kChannelFormatFloat, 2}));
    EXPECT_EQ(skinned.GetDataSize(), 116u);
    EXPECT_EQ(skinned.GetVertexSize(), 36u);

    // Removing a channel keeps the others' formats; a channel no layout mask covers is dropped.
    const VertexStreamsLayout noTangents = {{0x7F, 0, 0, 0}};
    // The old mask 0x0F loses the normal and gains the tangent, so 0x8D is requested, and 0x7F
    // lets 0x0D through. Position, colour and texture coordinates now share one stream of 12 + 4 +
    // 8 = 24 bytes, which leaves stream 1 empty.
    skinned.UpdateStreams(3, kTangentBit, kNormalBit, noTangents, kDefaultVertexChannelFormats);
    EXPECT_EQ(skinned.GetChannelMask(), kVertexBit | kColorBit | kTexCoordBit);
    EXPECT_EQ(skinned.GetChannel(kShaderChannelNormal), ChannelInfo());
    EXPECT_EQ(skinned.GetChannel(kShaderChannelTangent), ChannelInfo());
    EXPECT_EQ(skinned.GetStream(0).stride, 24u);
    EXPECT_EQ(skinned.GetStream(1), StreamInfo());
}

TEST(VertexData, BlockIsZeroFilledAlignedAndKeepsItsSlack)
{
    // Installed before the first Resize so that its allocation is recorded. A single event also
    // shows that an empty record has nothing to free.
    VertexBlockRequests requests;
    ScopedVertexData data;
    data.Resize(3, kVertexBit | kColorBit | kTexCoordBit, 0, kSkinnedStreamLayout, kDefaultVertexChannelFormats);
    ASSERT_NE(data.GetDataPtr(), nullptr);
    ASSERT_EQ(requests.events.size(), 1u);
    EXPECT_EQ(requests.events[0].kind, MemoryTestEvent::kAllocate);
    // Stream 0 takes 36 bytes, stream 1 starts at 48 and takes another 36, so the data is 84 bytes
    // and the request 100.
    EXPECT_EQ(requests.events[0].size, data.GetDataSize() + 16u);
    EXPECT_EQ(requests.events[0].alignment, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
    EXPECT_TRUE(AllZero(data.GetDataPtr(), data.GetDataSize() + 16));

    // Filling every vertex of every stream leaves the slack alone.
    std::memset(data.GetDataPtr(), 0x5A, data.GetDataSize());
    // Five vertices move stream 1 from 48 to 64, so this goes through a fresh block. The 0x5A
    // bytes are carried over channel by channel, and the slack checked next comes from the new
    // block's zero fill.
    data.Resize(5, 0, 0, kSkinnedStreamLayout, kDefaultVertexChannelFormats);
    EXPECT_TRUE(AllZero(data.GetDataPtr() + data.GetDataSize(), 16));
}

TEST(VertexData, ResizeOfOneStreamReallocatesKeepingBytesAndZeroingNewVertices)
{
    ScopedVertexData data;
    data.Resize(2, kVertexBit | kTexCoordBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    WriteFloats(data, kShaderChannelVertex, 0, {1, 2, 3});
    WriteFloats(data, kShaderChannelTexCoord0, 1, {4, 5});
    const std::vector<uint8_t> before(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
    // Kept only to compare with the recorded event; once Resize has run, the block may have moved
    // and this pointer must not be read through.
    uint8_t* const oldBlock = data.GetDataPtr();

    VertexBlockRequests requests;
    // No new and no removed channels: both stay with their formats, and the only stream keeps
    // offset 0 and stride 20. The layouts compare equal, so Resize reallocates, seen as one event
    // instead of an allocation and a free.
    data.Resize(6, 0, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    ASSERT_EQ(requests.events.size(), 1u);
    EXPECT_EQ(requests.events[0].kind, MemoryTestEvent::kReallocate);
    EXPECT_EQ(requests.events[0].oldPtr, oldBlock);
    EXPECT_EQ(requests.events[0].size, 6u * 20 + 16);
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), before.data(), before.size()), 0);
    // Covers bytes 40 to 135: the four added vertices and the slack behind them.
    EXPECT_TRUE(AllZero(data.GetDataPtr() + before.size(), data.GetDataSize() + 16 - before.size()));

    requests.events.clear();
    // A count of zero is handled before the layouts are compared, so the block is freed outright
    // and not reallocated to its slack alone.
    data.Resize(0, 0, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    ASSERT_EQ(requests.events.size(), 1u);
    EXPECT_EQ(requests.events[0].kind, MemoryTestEvent::kFree);
    EXPECT_EQ(data.GetChannelMask(), kVertexBit | kTexCoordBit) << "the layout stays";
}

TEST(VertexData, ResizeToAnotherLayoutCopiesSharedChannelsConvertingChangedFormats)
{
    ScopedVertexData data;
    data.Resize(3, kVertexBit | kNormalBit | kTexCoordBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // Each vertex gets its own index as a value, so a copy with a wrong stride or a wrong
        // starting vertex would be noticed.
        WriteFloats(data, kShaderChannelVertex, v, {float(v), 1, 2});
        WriteFloats(data, kShaderChannelNormal, v, {0, 0, 1});
        WriteFloats(data, kShaderChannelTexCoord0, v, {0.5f, float(v)});
    }
    // Two streams, half-precision texture coordinates, the normal dropped and a colour added,
    // one vertex more.
    data.Resize(4, kColorBit | kTexCoordBit, kNormalBit, kSkinnedStreamLayout,
                FormatsWith(kShaderChannelTexCoord0, {kChannelFormatFloat16, 2}));
    ASSERT_EQ(data.GetChannelMask(), kVertexBit | kColorBit | kTexCoordBit);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // The position keeps its format and moves bytewise from a stride of 32 to one of 12. The
        // texture coordinates change stream and format, so they go through the conversion and land
        // at offset 4 of an 8-byte vertex.
        EXPECT_EQ(ReadFloat(data, kShaderChannelVertex, v, 0), float(v));
        uint16_t halves[2];
        std::memcpy(halves, data.GetChannelDataPtr(kShaderChannelTexCoord0) + v * data.GetChannelStride(kShaderChannelTexCoord0), 4);
        EXPECT_EQ(halves[0], 0x3800) << v; // 0.5
        // A half stores its exponent with a bias of 15 above ten fraction bits: 1.0 is 15 << 10 =
        // 0x3C00 and 2.0 is 16 << 10 = 0x4000.
        EXPECT_EQ(halves[1], v == 0 ? 0x0000 : v == 1 ? 0x3C00 : 0x4000) << v;
    }
    // The new vertex and the new channel start zeroed.
    EXPECT_EQ(ReadFloat(data, kShaderChannelVertex, 3, 0), 0.0f);
    // The colour was not in the old mask, so nothing is copied into it. Resize leaves it at zero;
    // white comes only from a separate call of SetChannelDefaults.
    EXPECT_TRUE(AllZero(data.GetChannelDataPtr(kShaderChannelColor), 4));
}

TEST(VertexData, CopyWithChannelsKeepsTheSourceLayoutForTheSubset)
{
    ScopedVertexData source;
    source.Resize(2, kVertexBit | kNormalBit | kTexCoordBit, 0, kSkinnedStreamLayout, kDefaultVertexChannelFormats);
    WriteFloats(source, kShaderChannelVertex, 1, {7, 8, 9});
    WriteFloats(source, kShaderChannelTexCoord0, 1, {3, 4});

    // Stream 0 shrinks from 24 to 12 bytes per vertex, while the texture coordinates stay in
    // stream 1 because the source's masks are reused. The data sizes are 64 and 48, so the
    // constructor copies channel by channel.
    ScopedVertexData copy(source, kVertexBit | kTexCoordBit);
    EXPECT_EQ(copy.GetChannelMask(), kVertexBit | kTexCoordBit);
    EXPECT_EQ(copy.GetStream(0).stride, 12u);
    EXPECT_EQ(copy.GetStream(1).channelMask, kTexCoordBit);
    EXPECT_EQ(ReadFloat(copy, kShaderChannelVertex, 1, 2), 9.0f);
    EXPECT_EQ(ReadFloat(copy, kShaderChannelTexCoord0, 1, 1), 4.0f);

    // With all channels kept the sizes match and the data is copied as one piece. The comparison
    // takes in the slack, which is zero in both blocks.
    ScopedVertexData whole(source, source.GetChannelMask());
    EXPECT_EQ(std::memcmp(whole.GetDataPtr(), source.GetDataPtr(), source.GetDataSize() + 16), 0);
}

TEST(VertexData, CopyChannelsWidensWithTheChannelsFillValue)
{
    // Half positions and normals widened to four floats: w is 1 for a position, 0 otherwise.
    ScopedVertexData half;
    ChannelFormats halfFormats = kDefaultVertexChannelFormats;
    halfFormats[kShaderChannelVertex] = {kChannelFormatFloat16, 3};
    halfFormats[kShaderChannelNormal] = {kChannelFormatFloat16, 3};
    // Three halves take 6 bytes, so the normal starts at offset 6, the texture coordinates at 12,
    // and the stride is 20.
    half.Resize(2, kVertexBit | kNormalBit | kTexCoordBit, 0, kSingleStreamLayout, halfFormats);
    const uint16_t values[3] = {0x3C00, 0x4000, 0xC000}; // 1, 2, -2
    for (uint32_t v = 0; v < 2; ++v)
        for (int c : {int(kShaderChannelVertex), int(kShaderChannelNormal)})
            std::memcpy(half.GetChannelDataPtr(c) + v * half.GetChannelStride(c), values, sizeof(values));
    WriteFloats(half, kShaderChannelTexCoord0, 1, {5, 6});

    ScopedVertexData wide;
    ChannelFormats wideFormats = kDefaultVertexChannelFormats;
    wideFormats[kShaderChannelVertex] = {kChannelFormatFloat, 4};
    wideFormats[kShaderChannelNormal] = {kChannelFormatFloat, 4};
    wideFormats[kShaderChannelTexCoord0] = {kChannelFormatFloat, 4};
    wide.Resize(2, kVertexBit | kNormalBit | kTexCoordBit, 0, kSingleStreamLayout, wideFormats);
    // The block starts out zeroed, so without this pattern a fill value of 0 could not be told
    // from a component that was never written.
    std::memset(wide.GetDataPtr(), 0xAA, wide.GetDataSize());
    CopyVertexDataChannels(2, kVertexBit | kNormalBit | kTexCoordBit, half, wide);
    for (uint32_t v = 0; v < 2; ++v)
    {
        // Component 1 was stored as 0x4000, or 2.0. Component 3 does not exist in the source and
        // comes from the fill value that CopyChannels chooses by channel.
        EXPECT_EQ(ReadFloat(wide, kShaderChannelVertex, v, 1), 2.0f);
        EXPECT_EQ(ReadFloat(wide, kShaderChannelVertex, v, 3), 1.0f) << "position w";
        EXPECT_EQ(ReadFloat(wide, kShaderChannelNormal, v, 2), -2.0f);
        EXPECT_EQ(ReadFloat(wide, kShaderChannelNormal, v, 3), 0.0f) << "normal w";
    }
    // Same format, wider: the extra components are zeroed, not filled.
    EXPECT_EQ(ReadFloat(wide, kShaderChannelTexCoord0, 1, 0), 5.0f);
    EXPECT_EQ(ReadFloat(wide, kShaderChannelTexCoord0, 1, 1), 6.0f);
    EXPECT_EQ(ReadFloat(wide, kShaderChannelTexCoord0, 1, 2), 0.0f);
    EXPECT_EQ(ReadFloat(wide, kShaderChannelTexCoord0, 1, 3), 0.0f);

    // A same-format copy to a narrower channel keeps the leading components.
    ScopedVertexData narrow;
    // The source has 8 bytes per vertex and the destination 4. Copying all 8 would put the second
    // vertex's 6.0 just past the data, where the closing check of the slack would find it.
    narrow.Resize(2, kTexCoordBit, 0, kSingleStreamLayout, FormatsWith(kShaderChannelTexCoord0, {kChannelFormatFloat, 1}));
    CopyVertexDataChannels(2, kTexCoordBit, half, narrow);
    EXPECT_EQ(ReadFloat(narrow, kShaderChannelTexCoord0, 1, 0), 5.0f);
    EXPECT_TRUE(AllZero(narrow.GetDataPtr() + narrow.GetDataSize(), 16));
}

TEST(VertexData, SetChannelDefaultsWritesWhiteColoursAndZeroElsewhere)
{
    for (const ChannelFormat colour : {ChannelFormat{kChannelFormatColor, 4}, ChannelFormat{kChannelFormatFloat, 4}})
    {
        ScopedVertexData data;
        data.Resize(3, kVertexBit | kColorBit | kTexCoordBit, 0, kSingleStreamLayout,
                    FormatsWith(kShaderChannelColor, colour));
        // 0x11 is neither of the default bytes, so it marks what was not written. Vertex 0 has to
        // keep it, because the fill starts at vertex 1.
        std::memset(data.GetDataPtr(), 0x11, data.GetDataSize());
        SetChannelDefaults(data, 1, 2, kVertexBit | kColorBit | kTexCoordBit);
        const uint32_t stride = data.GetStream(0).stride;
        const uint32_t colourOffset = data.GetChannel(kShaderChannelColor).offset;
        const uint32_t colourBytes = data.GetChannel(kShaderChannelColor).GetByteSize();
        // Looks at each byte of each vertex, so a fill reaching beyond its channel would show.
        // Byte colours occupy bytes 12 to 15 of a 24-byte vertex, float colours bytes 12 to 27 of
        // a 36-byte one.
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t b = 0; b < stride; ++b)
            {
                const bool inColour = b >= colourOffset && b < colourOffset + colourBytes;
                const uint8_t expected = v == 0 ? 0x11 : inColour ? 0xFF : 0x00;
                ASSERT_EQ(data.GetDataPtr()[v * stride + b], expected) << "format " << int(colour.format) << " v " << v << " b " << b;
            }
    }
}

TEST(VertexData, SwapEndianessReversesFloatComponentsOnly)
{
    ScopedVertexData data;
    ChannelFormats formats = kDefaultVertexChannelFormats;
    formats[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    formats[kShaderChannelTexCoord0] = {kChannelFormatUInt32, 1};
    data.Resize(2, kVertexBit | kNormalBit | kColorBit | kTexCoordBit, 0, kSkinnedStreamLayout, formats);
    // Every byte holds its own index, so a moved byte tells where it came from. The data is 64
    // bytes long, so no value repeats.
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i);
    const std::vector<uint8_t> before(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());

    data.SwapEndianess();
    // Taken from the second vertex, at byte 20, so the step between vertices is tested along with
    // the swap.
    const uint8_t* position = data.GetChannelDataPtr(kShaderChannelVertex) + data.GetChannelStride(kShaderChannelVertex);
    const uint8_t* original = before.data() + (position - data.GetDataPtr());
    EXPECT_EQ(position[0], original[3]);
    EXPECT_EQ(position[3], original[0]);
    EXPECT_EQ(position[4], original[7]);
    const uint8_t* normal = data.GetChannelDataPtr(kShaderChannelNormal);
    // Halves swap within pairs: byte 0 trades with 1, and the last of the four components trades
    // bytes 6 and 7.
    EXPECT_EQ(normal[0], before[normal - data.GetDataPtr() + 1]);
    EXPECT_EQ(normal[7], before[normal - data.GetDataPtr() + 6]);
    const size_t colour = data.GetChannelDataPtr(kShaderChannelColor) - data.GetDataPtr();
    const size_t texCoord = data.GetChannelDataPtr(kShaderChannelTexCoord0) - data.GetDataPtr();
    EXPECT_EQ(std::memcmp(data.GetDataPtr() + colour, before.data() + colour, 4), 0) << "bytes";
    EXPECT_EQ(std::memcmp(data.GetDataPtr() + texCoord, before.data() + texCoord, 4), 0) << "UInt32 left as stored";

    // Reversing the bytes twice must restore the block, which also shows that no byte was lost or
    // swapped across components.
    data.SwapEndianess();
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), before.data(), before.size()), 0);
}

TEST(VertexData, ExternalChannelViewCopiesIntoAMeshLayout)
{
    float positions[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Deliberately not a ScopedVertexData: the array is on the stack, and that type's destructor
    // would pass it to the allocator to be freed.
    VertexData view;
    EXPECT_EQ(view.InitFromExternalChannel(positions, 3, kShaderChannelVertex, {kChannelFormatFloat, 3}), 1);
    EXPECT_EQ(view.GetDataPtr(), reinterpret_cast<uint8_t*>(positions));
    EXPECT_EQ(view.GetDataSize(), 36u);
    EXPECT_EQ(view.GetStream(0), (StreamInfo{kVertexBit, 0, 12}));

    ScopedVertexData mesh;
    mesh.Resize(3, kVertexBit | kNormalBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    // The view is packed at 12 bytes while the mesh vertex takes 24, so the positions are spread
    // out one by one. The normal lies outside the mask and keeps its zero fill.
    CopyVertexDataChannels(3, kVertexBit, view, mesh);
    EXPECT_EQ(ReadFloat(mesh, kShaderChannelVertex, 2, 1), 8.0f);
    EXPECT_EQ(ReadFloat(mesh, kShaderChannelNormal, 2, 1), 0.0f);
}

TEST(VertexData, SwapExchangesEveryField)
{
    ScopedVertexData a, b;
    // A half-precision normal makes this record unbatchable, while the empty one is batchable, so
    // a flag left out of the swap would be noticed. The stride is 12 + 8 = 20.
    a.Resize(2, kVertexBit | kNormalBit, 0, kSingleStreamLayout, FormatsWith(kShaderChannelNormal, {kChannelFormatFloat16, 4}));
    uint8_t* const block = a.GetDataPtr();
    // Both records free what they hold at the end of the test; since the pointers are exchanged
    // and not copied, the block is freed once.
    a.Swap(b);
    EXPECT_EQ(a.GetDataPtr(), nullptr);
    EXPECT_EQ(a.GetBatchableLayout(), 1);
    EXPECT_EQ(a.GetChannelMask(), 0u);
    EXPECT_EQ(b.GetDataPtr(), block);
    EXPECT_EQ(b.GetBatchableLayout(), 0);
    EXPECT_EQ(b.GetVertexCount(), 2u);
    EXPECT_EQ(b.GetStream(0).stride, 20u);
}

TEST(VertexData, LayoutHelpersPackInChannelOrder)
{
    ChannelInfo out[kShaderChannelCount] = {};
    // A recognisable record for a channel outside the mask, so that any write to it, even a reset
    // to zero, would fail the check below.
    out[kShaderChannelNormal] = {3, 3, 3, 3};
    EXPECT_EQ(LayoutChannelsInOneStream(kVertexBit | kColorBit | kTangentBit, kDefaultVertexChannelFormats, out), 32u);
    EXPECT_EQ(out[kShaderChannelColor], (ChannelInfo{0, 12, kChannelFormatColor, 4}));
    EXPECT_EQ(out[kShaderChannelTangent], (ChannelInfo{0, 16, kChannelFormatFloat, 4}));
    EXPECT_EQ(out[kShaderChannelNormal], (ChannelInfo{3, 3, 3, 3})) << "outside the mask: not written";

    const ChannelFormats halves = FormatsWith(kShaderChannelTexCoord0, {kChannelFormatFloat16, 2});
    ChannelInfo merged[kShaderChannelCount] = {};
    // The texture coordinate is in both masks and takes the first table's two halves, 4 bytes
    // instead of 8. The position comes from the second table, so the stride is 12 + 4 = 16.
    EXPECT_EQ(LayoutChannelsInOneStreamMerged(kTexCoordBit, halves, kVertexBit | kTexCoordBit, kDefaultVertexChannelFormats, merged), 16u);
    EXPECT_EQ(merged[kShaderChannelTexCoord0], (ChannelInfo{0, 12, kChannelFormatFloat16, 2}));

    uint32_t offsets[kShaderChannelCount] = {};
    // The normal is at 0, the texture coordinates follow its 12 bytes, and the tangent starts at
    // 20 and ends at 36. Skipped channels take no room.
    EXPECT_EQ(ComputePackedChannelOffsets(kNormalBit | kTexCoordBit | kTangentBit, kDefaultVertexChannelFormats, offsets), 36u);
    EXPECT_EQ(offsets[kShaderChannelTexCoord0], 12u);
    EXPECT_EQ(offsets[kShaderChannelTangent], 20u);
    EXPECT_EQ(ComputePackedChannelOffsets(kVertexBit, kDefaultVertexChannelFormats, nullptr), 12u);
}

TEST(VertexData, DynamicBatchingLayoutNeedsFloatGeometryAndWordSizedTextureCoordinates)
{
    struct Case
    {
        const char* name;
        int channel;
        ChannelInfo info;
        int extraChannel;
        ChannelInfo extra;
        bool batchable;
    };
    // The third number of each record is the format code: 0 for Float, 1 for Float16, 2 for Color.
    // An extra channel of -1 means none. Two floats and a half add up to 10 bytes and fail, while
    // two single halves in channels that are not neighbours add up to 4 and pass.
    const Case cases[] = {
        {"float position", kShaderChannelVertex, {0, 0, 0, 3}, -1, {}, true},
        {"half position", kShaderChannelVertex, {0, 0, 1, 3}, -1, {}, false},
        {"half normal", kShaderChannelNormal, {0, 0, 1, 3}, -1, {}, false},
        {"byte tangent", kShaderChannelTangent, {0, 0, 2, 4}, -1, {}, false},
        {"float2 + half1", kShaderChannelTexCoord0, {0, 0, 0, 2}, kShaderChannelTexCoord1, {0, 0, 1, 1}, false},
        {"half2", kShaderChannelTexCoord0, {0, 0, 1, 2}, -1, {}, true},
        {"half1 alone", kShaderChannelTexCoord0, {0, 0, 1, 1}, -1, {}, false},
        {"half1 + half1", kShaderChannelTexCoord0, {0, 0, 1, 1}, kShaderChannelTexCoord3, {0, 0, 1, 1}, true},
        {"byte3", kShaderChannelTexCoord2, {0, 0, 2, 3}, -1, {}, false},
        {"half colour is not checked", kShaderChannelColor, {0, 0, 1, 3}, -1, {}, true},
    };
    for (const Case& c : cases)
    {
        ChannelInfo channels[kShaderChannelCount] = {};
        // A float position is the base for every row; the two position rows then overwrite it with
        // their own record.
        channels[kShaderChannelVertex] = {0, 0, 0, 3};
        channels[c.channel] = c.info;
        if (c.extraChannel >= 0)
            channels[c.extraChannel] = c.extra;
        EXPECT_EQ(IsDynamicBatchingLayout(channels), c.batchable) << c.name;
    }
    // And the record keeps the rule's answer for its new layout.
    VertexData data;
    // One half is 2 bytes of texture coordinates, so the answer is 0. UpdateStreams returns the
    // same flag that it stores, and the next line checks the stored one.
    EXPECT_EQ(data.UpdateStreams(1, kVertexBit | kTexCoordBit, 0, kSingleStreamLayout,
                                 FormatsWith(kShaderChannelTexCoord0, {kChannelFormatFloat16, 1})),
              0);
    EXPECT_EQ(data.GetBatchableLayout(), 0);
}
