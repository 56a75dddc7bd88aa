/*
 * Checks that equal channel layouts resolve to one shared format and that a format turns a
 * requested channel mask into the right device declaration. The declaration tests put a recording
 * device behind the global device hooks; the layout a lookup declares is recorded there and read
 * back through the returned handle. That device must be live before the first lookup, and only one
 * may be live at a time. The last test repeats lookups from four threads, which is why recording
 * takes a lock.
 */
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include "Runtime/Meshes/VertexData/VertexData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Layout = std::array<ChannelInfo, kShaderChannelCount>;

// The device side: one handle per distinct declared channel list, the lists remembered, and the
// channels the device requires.
struct DeclaringDevice
{
    // The hooks are plain functions with no context argument, so they reach the live device
    // through this pointer. It is null while no device is live.
    static DeclaringDevice*& Current()
    {
        static DeclaringDevice* current = nullptr;
        return current;
    }
    static VertexDeclaration* Declare(const ChannelInfo (&channels)[kShaderChannelCount], bool)
    {
        DeclaringDevice& device = *Current();
        std::lock_guard<std::mutex> lock(device.mutex);
        Layout layout;
        std::copy(std::begin(channels), std::end(channels), layout.begin());
        device.asked.push_back(layout);
        // A handle is the list's index plus one, not an address to follow: the first list gets 1,
        // and null stays free. A repeated layout gets its earlier handle back.
        for (size_t i = 0; i < device.handles.size(); ++i)
            if (device.handles[i] == layout)
                return reinterpret_cast<VertexDeclaration*>(i + 1);
        device.handles.push_back(layout);
        return reinterpret_cast<VertexDeclaration*>(device.handles.size());
    }
    static uint32_t Required() { return Current()->required; }

    DeclaringDevice()
    {
        // The hooks are shared by the whole process; the saved copy lets the destructor restore
        // them, so later tests do not call into a destroyed device.
        m_Saved = GetVertexFormatDeviceHooks();
        Current() = this;
        GetVertexFormatDeviceHooks().getVertexDeclaration = &Declare;
        GetVertexFormatDeviceHooks().requiredChannels = &Required;
    }
    ~DeclaringDevice()
    {
        GetVertexFormatDeviceHooks() = m_Saved;
        Current() = nullptr;
    }
    // The reference points into the vector, so use it before another new layout is declared, which
    // may reallocate. No lock is taken here: call it only while no other thread is looking up. A
    // null handle makes at() throw.
    const Layout& Declared(VertexDeclaration* handle) const { return handles.at(reinterpret_cast<size_t>(handle) - 1); }

    std::mutex mutex;
    std::vector<Layout> asked;
    std::vector<Layout> handles;
    uint32_t required = 0;
    VertexFormatDeviceHooks m_Saved;
};

void OneStream(uint32_t mask, ChannelInfo (&out)[kShaderChannelCount])
{
    // Every entry is reset first, so channels outside the mask compare equal between two arrays
    // whatever they held before.
    for (ChannelInfo& channel : out)
        channel = ChannelInfo{};
    LayoutChannelsInOneStream(mask, kDefaultVertexChannelFormats, out);
}

constexpr uint32_t kPosition = 1u << kShaderChannelVertex;
constexpr uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kShaderChannelTexCoord1;
constexpr uint32_t kTangent = 1u << kShaderChannelTangent;
} // namespace

TEST(VertexFormatCache, ByteIdenticalLayoutsShareOneFormatAndADifferentByteGetsTheNextID)
{
    // A cache of its own makes the IDs predictable: they start at 1 here, whatever other tests
    // have put in the shared cache.
    VertexFormatCache cache;
    ChannelInfo a[kShaderChannelCount], b[kShaderChannelCount];
    OneStream(kPosition | kUV0, a);
    OneStream(kPosition | kUV0, b);
    const VertexFormat* first = cache.Find(a);
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(cache.Find(b), first);
    EXPECT_EQ(first->GetAvailableChannels(), kPosition | kUV0);

    // Only the offset differs now, which is enough to make another format.
    b[kShaderChannelTexCoord0].offset = uint8_t(b[kShaderChannelTexCoord0].offset + 4);
    const VertexFormat* second = cache.Find(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetID(), 2u);
    EXPECT_EQ(cache.GetFormatCount(), 2u);

    // The engine's cache answers the same format for the same layout on every call.
    const VertexFormat* shared = VertexFormatCache::GetVertexFormat(a);
    // Only pointers are compared here, because the ID in a shared cache depends on what was asked
    // for earlier.
    EXPECT_EQ(VertexFormatCache::GetVertexFormat(a), shared);
    EXPECT_NE(VertexFormatCache::GetVertexFormat(b), shared);
    EXPECT_EQ(GetOneStreamVertexFormat(kPosition | kUV0), shared);
}

TEST(VertexFormat, StreamCountIsOnePastTheHighestStreamAndOneWithoutChannels)
{
    ChannelInfo none[kShaderChannelCount] = {};
    EXPECT_EQ(VertexFormat(none).GetStreamCount(), 1);
    ChannelInfo two[kShaderChannelCount] = {};
    two[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    two[kShaderChannelTexCoord0] = {1, 0, kChannelFormatFloat, 2};
    EXPECT_EQ(VertexFormat(two).GetStreamCount(), 2);
}

TEST(VertexFormat, MissingChannelsReadALowerTextureCoordinateOrARequiredDefaultStreamOrNothing)
{
    DeclaringDevice device;
    ChannelInfo layout[kShaderChannelCount];
    OneStream(kPosition | kUV0, layout);
    const VertexFormat format(layout, 1);

    // texcoord1 reads texcoord.
    const Layout& uv = device.Declared(format.GetVertexDeclaration(kPosition | kUV0 | kUV1, nullptr));
    EXPECT_EQ(uv[kShaderChannelTexCoord1], layout[kShaderChannelTexCoord0]);
    EXPECT_EQ(uv[kShaderChannelTexCoord0], layout[kShaderChannelTexCoord0]);

    // A normal the device does not require is left out, and asking for it is the same entry as
    // not asking.
    VertexDeclaration* plain = format.GetVertexDeclaration(kPosition, nullptr);
    // Normal and tangent are neither in the format nor required, so the mask reduces to the
    // position alone. The two entries counted next are this one and the one with texture
    // coordinates.
    EXPECT_EQ(format.GetVertexDeclaration(kPosition | kNormal | kTangent, nullptr), plain);
    EXPECT_EQ(format.GetDeclarationCount(), 2u);
    EXPECT_EQ(device.Declared(plain)[kShaderChannelNormal], ChannelInfo());

    // Required: the normal reads a kind-1 default stream after the format's own, at offset 0,
    // and the tangent shares that stream at offset 4.
    device.required = kNormal | kTangent;
    // The requirement changed after the position-only entry was cached. Normal and tangent now
    // stay in the key, so this lookup makes a new declaration instead of finding the old one.
    const Layout& defaults = device.Declared(format.GetVertexDeclaration(kPosition | kNormal | kTangent, nullptr));
    // The format uses stream 0 only, so the default stream is 1. Four Color components take 4
    // bytes, which puts the tangent at offset 4.
    EXPECT_EQ(defaults[kShaderChannelNormal], (ChannelInfo{1, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(defaults[kShaderChannelTangent], (ChannelInfo{1, 4, kChannelFormatColor, 4}));
    EXPECT_EQ(defaults[kShaderChannelVertex], layout[kShaderChannelVertex]);
}

TEST(VertexFormat, AnAdditionalFormatFollowsTheFormatsStreamsAndDefaultStreamsFollowBoth)
{
    DeclaringDevice device;
    device.required = kNormal;
    ChannelInfo layout[kShaderChannelCount] = {};
    layout[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout[kShaderChannelTexCoord0] = {1, 0, kChannelFormatFloat, 2};
    const VertexFormat format(layout, 1);
    ChannelInfo extra[kShaderChannelCount] = {};
    extra[kShaderChannelColor] = {0, 0, kChannelFormatColor, 4};
    const VertexFormat additional(extra, 2);

    VertexDeclaration* handle = format.GetVertexDeclaration(kPosition | kNormal | kUV0 | 0x04, &additional);
    const Layout& declared = device.Declared(handle);
    // The format's own streams are 0 and 1, so stream 0 of the additional format is declared as 2
    // and the default stream for the normal as 3.
    EXPECT_EQ(declared[kShaderChannelColor], (ChannelInfo{2, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(declared[kShaderChannelNormal], (ChannelInfo{3, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(declared[kShaderChannelTexCoord0], layout[kShaderChannelTexCoord0]);
    // The additional format is part of the key.
    EXPECT_NE(format.GetVertexDeclaration(kPosition | kNormal | kUV0 | 0x04, nullptr), handle);
}

TEST(VertexFormatThreads, LookingUpTogetherGivesOneEntryPerKey)
{
    DeclaringDevice device;
    ChannelInfo layout[kShaderChannelCount];
    OneStream(kPosition | kNormal | kUV0 | kUV1, layout);
    const VertexFormat format(layout, 1);
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so the results need no lock.
    std::vector<std::vector<VertexDeclaration*>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (uint32_t mask = 1; mask < 32; ++mask)
                    seen[size_t(t)].push_back(format.GetVertexDeclaration(mask, nullptr));
        });
    // Joining first makes it valid to read the results, the entry count and the recorded layouts
    // without locking.
    for (std::thread& thread : threads)
        thread.join();
    // Channels the format lacks, the device does not require and that are no texture
    // coordinates do not make a key of their own.
    std::set<uint32_t> keys;
    // The expected count is worked out by the same reduction the lookup applies: masks that differ
    // only in dropped channels collapse into one key.
    for (uint32_t mask = 1; mask < 32; ++mask)
        keys.insert(mask & (format.GetAvailableChannels() | kShaderChannelTexCoordMask));
    EXPECT_EQ(format.GetDeclarationCount(), keys.size());
    // All threads walk the masks in the same order, so index i stands for the same mask in each
    // vector.
    for (const auto& handles : seen)
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(device.Declared(handles[i]), device.Declared(seen[0][i]));
}
