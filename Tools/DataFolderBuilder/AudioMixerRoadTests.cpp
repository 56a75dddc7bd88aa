// Mixers made by our builder and stored through their own transfers: the lookups into the
// constant, the consistency repairs, the constant's round trip through every transfer class with
// its memory, the refusal of damaged constants, and the errors of a mixer without one.
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Runs the object's own VirtualTransfer over a memory sink, so the bytes have the layout that
// Read, SafeRead and SwapByTypeTree take as input. CompleteWriting comes before the return,
// because the array is complete only after the writer has finished. Writing can change the object:
// a mixer without a constant gets an empty one here.
dynamic_array<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    return bytes;
}

// Passes the object through the same VirtualTransfer as Write, this time to describe the fields
// instead of storing them. SafeRead and SwapByTypeTree walk the bytes by this tree, so both must
// come from the same object state and type.
void GenerateTree(Object& object, TypeTree& tree)
{
    TypeTreeTransfer generate(tree, 0);
    object.VirtualTransfer(generate);
}

// Hands every ID back as it came, so a remap with it leaves the references as they were. The
// visited list keeps the order of the calls, with null references as 0 and repeated IDs as often
// as they are met.
struct RecordingRemap final : IdRemapFunctor
{
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
    {
        visited.push_back(oldID);
        return oldID;
    }
    std::vector<InstanceID> visited;
};

// The swapped reader gets the swap flag and needs bytes that SwapByTypeTree has already turned;
// the plain reader takes the output of Write directly. The object is neither reset nor awakened
// here, so a test that needs AwakeFromLoad calls it itself.
template <typename Reader>
void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader reader(std::is_same_v<Reader, SwappedStreamReadTransfer> ? uint32_t(kSwapEndianess) : 0u);
    reader.SetupRead(source, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.EndRead();
}

// The tolerant path: fields are found through the tree that describes the bytes rather than by
// position alone. Tree and bytes therefore have to belong together, or the reader would look for
// fields at the wrong places.
void SafeRead(Object& object, const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    MemoryCacheReader source(bytes);
    SafeReadTransfer reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

// Every stored field of two constants.
void ExpectSameConstant(const AudioMixerConstant& a, const AudioMixerConstant& b)
{
    // Counts are asserted before the loops that index both sides, since a shorter b would
    // otherwise be read past its end. A failed ASSERT leaves just this helper; the calling test
    // goes on with its next line.
    ASSERT_EQ(a.groupCount, b.groupCount);
    for (uint32_t i = 0; i < a.groupCount; ++i)
    {
        EXPECT_EQ(a.groups[i].parentConstantIndex, b.groups[i].parentConstantIndex);
        EXPECT_EQ(a.groups[i].volumeIndex, b.groups[i].volumeIndex);
        EXPECT_EQ(a.groups[i].pitchIndex, b.groups[i].pitchIndex);
        EXPECT_EQ(a.groupGUIDs[i], b.groupGUIDs[i]);
    }
    ASSERT_EQ(a.effectCount, b.effectCount);
    for (uint32_t i = 0; i < a.effectCount; ++i)
    {
        EXPECT_EQ(a.effects[i].type, b.effects[i].type);
        EXPECT_EQ(a.effects[i].groupConstantIndex, b.effects[i].groupConstantIndex);
        EXPECT_EQ(a.effects[i].sendTargetEffectIndex, b.effects[i].sendTargetEffectIndex);
        EXPECT_EQ(a.effects[i].wetMixLevelIndex, b.effects[i].wetMixLevelIndex);
        EXPECT_EQ(a.effects[i].prevEffectIndex, b.effects[i].prevEffectIndex);
        // The nested list has its own count, so it needs its own check before the elements are
        // compared; equal effect counts say nothing about it.
        ASSERT_EQ(a.effects[i].parameterIndices.count, b.effects[i].parameterIndices.count);
        for (uint32_t j = 0; j < a.effects[i].parameterIndices.count; ++j)
            EXPECT_EQ(a.effects[i].parameterIndices[j], b.effects[i].parameterIndices[j]);
        EXPECT_EQ(a.effectGUIDs[i], b.effectGUIDs[i]);
    }
    EXPECT_EQ(a.numSideChainBuffers, b.numSideChainBuffers);
    ASSERT_EQ(a.snapshotCount, b.snapshotCount);
    for (uint32_t i = 0; i < a.snapshotCount; ++i)
    {
        EXPECT_EQ(a.snapshots[i].nameHash, b.snapshots[i].nameHash);
        ASSERT_EQ(a.snapshots[i].values.count, b.snapshots[i].values.count);
        for (uint32_t j = 0; j < a.snapshots[i].values.count; ++j)
            EXPECT_EQ(a.snapshots[i].values[j], b.snapshots[i].values[j]);
        ASSERT_EQ(a.snapshots[i].transitionCount, b.snapshots[i].transitionCount);
        for (uint32_t k = 0; k < a.snapshots[i].transitionCount; ++k)
        {
            EXPECT_EQ(a.snapshots[i].transitionTypes[k], b.snapshots[i].transitionTypes[k]);
            EXPECT_EQ(a.snapshots[i].transitionIndices[k], b.snapshots[i].transitionIndices[k]);
        }
        EXPECT_EQ(a.snapshotGUIDs[i], b.snapshotGUIDs[i]);
    }
    // Names are compared as strings by index through the getters, which checks the name buffers
    // and the way they are split into names at once.
    for (uint32_t i = 0; i < a.groupCount; ++i)
        EXPECT_STREQ(a.GetGroupName(i), b.GetGroupName(i));
    for (uint32_t i = 0; i < a.snapshotCount; ++i)
        EXPECT_STREQ(a.GetSnapshotName(i), b.GetSnapshotName(i));
    ASSERT_EQ(a.numExposedParameters, b.numExposedParameters);
    for (uint32_t i = 0; i < a.numExposedParameters; ++i)
    {
        EXPECT_EQ(a.exposedParameterNames[i], b.exposedParameterNames[i]);
        EXPECT_EQ(a.exposedParameterIndices[i], b.exposedParameterIndices[i]);
    }
}

// The mixer allocator's live blocks (its requests name LabelAllocator.h), by the constant's label.
struct MixerBlockCounter
{
    // Registers itself by address as the observer, so the counter has to stay where it is while it
    // lives. It sees just what happens between its construction and destruction; tests create it
    // after the objects whose earlier allocations should not count.
    explicit MixerBlockCounter(MemoryLabel watched) : label(watched)
    {
        previous = SetMemoryTestObserver(&Observe, this);
    }
    ~MixerBlockCounter() { SetMemoryTestObserver(previous, nullptr); }
    static void Observe(void* user, const MemoryTestEvent& event)
    {
        auto& self = *static_cast<MixerBlockCounter*>(user);
        if (event.label != self.label)
            return;
        // An allocation counts if it carries the label and was requested from the allocator's
        // header. Other requests under the same label are left out, which keeps the totals to
        // blocks of the constant.
        if (event.kind == MemoryTestEvent::kAllocate && event.file != nullptr &&
            std::strstr(event.file, "LabelAllocator.h") != nullptr)
        {
            self.blocks.push_back(event.ptr);
            ++self.allocations;
        }
        else if (event.kind == MemoryTestEvent::kFree)
            for (size_t i = 0; i < self.blocks.size(); ++i)
                if (self.blocks[i] == event.ptr)
                {
                    // The entry is removed because the heap may hand out the same address again; a
                    // stale entry would then be matched by the wrong free. A free of a pointer
                    // that was not recorded changes nothing, so frees cannot exceed allocations.
                    self.blocks.erase(self.blocks.begin() + long(i));
                    ++self.frees;
                    break;
                }
    }
    MemoryLabel label;
    MemoryTestObserver previous = nullptr;
    std::vector<void*> blocks;
    int allocations = 0;
    int frees = 0;
};

// Owns what the tests make: whole mixers in m_Made and single objects in m_Objects. Tests work
// with references and leave the destruction to TearDown, unless the order matters to them.
class AudioMixerRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        SetUpLocalDisk(TemporaryPath("nimbo-mixerroad-XXXXXX"));
        m_Made.reserve(8); // Build hands out references into it
    }
    void TearDown() override
    {
        for (BuiltAudioMixer& made : m_Made)
            DestroyBuiltAudioMixer(made);
        for (Object* object : m_Objects)
            DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }
    // The reference stays valid as long as the vector does not grow past the eight entries
    // reserved in SetUp. A ninth call in one test would move the entries and leave the earlier
    // references dangling.
    BuiltAudioMixer& Build(const AudioMixerDescription& description)
    {
        m_Made.push_back(BuildAudioMixer(description));
        return m_Made.back();
    }
    // The object is reset but not awakened, so it has had no load step yet: tests choose the
    // AwakeFromLoad mode, or read stored bytes into it first. It is recorded for TearDown and must
    // not be destroyed by the test.
    template <typename T>
    T& Make()
    {
        auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        m_Objects.push_back(object);
        return *object;
    }
    std::vector<BuiltAudioMixer> m_Made;
    std::vector<Object*> m_Objects;
};

// Adds a fourth group, index 3, under SFX (index 2). This gives the tree a third level, which the
// path and pre-order checks need to tell depth-first from breadth-first collection of a subtree.
AudioMixerDescription WithHits()
{
    AudioMixerDescription d = MasterMusicSFXMixer();
    d.groups.push_back({"Hits", 2, 14, 15});
    return d;
}

TEST_F(AudioMixerRoadTest, LookupsAreByTheExactNamesHashAndPathsWalkTheTreeDepthFirst)
{
    BuiltAudioMixer& built = Build(WithHits());
    const AudioMixerConstant& constant = *built.mixer->GetConstant();
    EXPECT_EQ(constant.FindSnapshot("Quiet"), 1);
    // A different case is a different name here: the lookups go by hash, and "quiet" does not hash
    // like "Quiet". -1 means not found, as 0 is a valid index.
    EXPECT_EQ(constant.FindSnapshot("quiet"), -1);
    EXPECT_EQ(constant.FindExposedParameter("MusicVolume"), 0);
    EXPECT_EQ(constant.FindExposedParameter("musicVolume"), -1);
    EXPECT_EQ(constant.FindGroup(built.groups[2]->m_GroupID), 2);
    EXPECT_EQ(constant.FindGroup(core::GUID{}), -1);
    EXPECT_STREQ(constant.GetGroupName(3), "Hits");
    // With four groups the valid indices are 0 to 3. Index 4 yields an empty string rather than
    // null, so callers can compare or print the result without a check.
    EXPECT_STREQ(constant.GetGroupName(4), "") << "past the last name";
    EXPECT_EQ(built.mixer->FindSnapshot("Quiet").GetInstanceID(), built.snapshots[1]->GetInstanceID());
    EXPECT_TRUE(built.mixer->FindSnapshot("QUIET").IsNull());

    const core::GUID master = built.groups[0]->m_GroupID, music = built.groups[1]->m_GroupID,
                     sfx = built.groups[2]->m_GroupID, hits = built.groups[3]->m_GroupID;
    struct Case
    {
        const char* part;
        std::vector<core::GUID> expected;
    };
    // A match brings its whole subtree: "/SFX" gives SFX and then Hits, while "Music" has no
    // children and gives itself alone. An empty path selects the whole tree from the master, and
    // "sfx" finds nothing because the case differs.
    for (const Case& c : {Case{"Master", {master, music, sfx, hits}}, Case{"", {master, music, sfx, hits}},
                          Case{"/SFX", {sfx, hits}}, Case{"sfx", {}}, Case{"Music", {music}}})
    {
        dynamic_array<core::GUID> found(kMemTempAlloc);
        // Puts in a leftover entry. If the lookup appended instead of clearing, "sfx" would end
        // with one GUID instead of none, and the other cases with one too many.
        found.push_back(master); // cleared first
        constant.FindGroupsByPath(c.part, found);
        ASSERT_EQ(found.size(), c.expected.size()) << c.part;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], c.expected[i]) << c.part << " " << i;
    }
    // The group objects in pre-order, from the master.
    dynamic_array<core::GUID> wanted(kMemTempAlloc);
    // The wanted GUIDs are deliberately out of tree order and leave Music out. The result must
    // come as master, SFX, Hits, which shows that the order follows the walk and not this list.
    for (const core::GUID& guid : {hits, master, sfx})
        wanted.push_back(guid);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    built.mixer->CollectGroupsByGUID(built.groups[0], wanted, ids);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], built.groups[0]->GetInstanceID());
    EXPECT_EQ(ids[1], built.groups[2]->GetInstanceID());
    EXPECT_EQ(ids[2], built.groups[3]->GetInstanceID());
    // A group list that loops (a damaged file) visits each group once.
    built.groups[3]->m_Children.push_back(built.groups[0]);
    // Emptied by hand so that the three IDs counted below come from the second walk alone. Hits
    // now lists the master as its child, so a walk without a record of visited groups would not
    // end.
    ids.clear();
    built.mixer->CollectGroupsByGUID(built.groups[0], wanted, ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(AudioMixerRoadTest, TheStartSnapshotDefaultsToTheFirstAndObjectsMadeByCodeGetFreshGUIDs)
{
    AudioMixerDescription description = MasterMusicSFXMixer();
    // -1 leaves the start snapshot unset, which is the state that CheckConsistency repairs below.
    // With the default 0 the test would pass without any repair.
    description.startSnapshot = -1;
    BuiltAudioMixer& built = Build(description);
    built.mixer->CheckConsistency();
    EXPECT_EQ(built.mixer->m_StartSnapshot.GetInstanceID(), built.snapshots[0]->GetInstanceID());
    EXPECT_EQ(built.mixer->GetStartSnapshotIndex(), 0);
    // Without snapshots there is no first one to fall back on, so the reference has to stay null
    // instead of pointing at a missing element.
    AudioMixer& empty = Make<AudioMixer>();
    empty.CheckConsistency();
    EXPECT_TRUE(empty.m_StartSnapshot.IsNull());

    // Loaded objects keep their stored GUIDs; one made by code gets its own.
    AudioMixerGroup& loaded = Make<AudioMixerGroup>();
    // Two live groups now share one GUID on purpose. The default awake mode must keep it, since
    // the constant finds its groups by these GUIDs and a fresh one would cut the link.
    Read<StreamReadTransfer>(loaded, Write(*built.groups[1]));
    loaded.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(loaded.m_GroupID, built.groups[1]->m_GroupID);
    AudioMixerGroup& made = Make<AudioMixerGroup>();
    // The mode decides: kDidLoadFromCode stands for an object with no stored data, so this is
    // where a GUID is assigned. The checks below compare it with the snapshot's and with those of
    // the built objects, as a repeated value would make lookups ambiguous.
    made.AwakeFromLoad(kDidLoadFromCode);
    AudioMixerSnapshot& snapshot = Make<AudioMixerSnapshot>();
    snapshot.AwakeFromLoad(kDidLoadFromCode);
    EXPECT_FALSE(made.m_GroupID.IsZero());
    EXPECT_NE(made.m_GroupID, snapshot.m_SnapshotID);
    for (AudioMixerGroup* group : built.groups)
        EXPECT_NE(made.m_GroupID, group->m_GroupID);
    for (AudioMixerSnapshot* stored : built.snapshots)
        EXPECT_NE(snapshot.m_SnapshotID, stored->m_SnapshotID);
}

TEST_F(AudioMixerRoadTest, TheConstantRoundTripsThroughEveryTransferInTheMixersOwnMemory)
{
    BuiltAudioMixer& built = Build(WithHits());
    AudioMixer& source = *built.mixer;
    // The one set of bytes behind all three reads: it is read as it is, swapped, and matched
    // through the tree. A difference between the ways therefore lies in the reader and not in the
    // data.
    const dynamic_array<uint8_t> bytes = Write(source);
    TypeTree tree;
    GenerateTree(source, tree);
    const TypeTreeIterator root = tree.Root();
    struct Node
    {
        const char* path;
        const char* type;
    };
    // These names and types are the stored format that the tolerant reader matches by, so renaming
    // a field in the transfer shows up here. "Array.data" is the step from a list to its element,
    // and it repeats for a list inside a list, as with an effect's parameterIndices.
    for (const Node& node : {Node{"m_OutputGroup", "PPtr<AudioMixerGroup>"}, Node{"m_Snapshots", "vector"},
                             Node{"m_StartSnapshot", "PPtr<AudioMixerSnapshot>"}, Node{"m_MixerConstant", "AudioMixerConstant"},
                             Node{"m_MixerConstant.groups.Array.data", "GroupConstant"},
                             Node{"m_MixerConstant.groupGUIDs.Array.data", "GUID"},
                             Node{"m_MixerConstant.effects.Array.data.parameterIndices.Array.data", "unsigned int"},
                             Node{"m_MixerConstant.numSideChainBuffers", "unsigned int"},
                             Node{"m_MixerConstant.snapshots.Array.data.values.Array.data", "float"},
                             Node{"m_MixerConstant.groupNameBuffer.Array.data", "char"}})
    {
        const TypeTreeIterator found = root.FindChildByPath(node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(found.Type(), node.type) << node.path;
    }

    struct Way
    {
        const char* name;
        std::function<void(AudioMixer&)> read;
    };
    // Turns the bytes field by field according to the tree, because the width of each value
    // decides how it is swapped; GUIDs and characters cannot be treated as one run of words.
    const dynamic_array<uint8_t> swapped = SwapByTypeTree(bytes, tree);
    for (const Way& way : {Way{"read", [&](AudioMixer& m) { Read<StreamReadTransfer>(m, bytes); }},
                           Way{"swapped", [&](AudioMixer& m) { Read<SwappedStreamReadTransfer>(m, swapped); }},
                           Way{"tolerant", [&](AudioMixer& m) { SafeRead(m, bytes, tree); }}})
    {
        AudioMixer& read = Make<AudioMixer>();
        // Created after the mixer and before the read, and it lives for one pass of the loop. The
        // unload must happen inside this scope, or its frees would go unseen.
        MixerBlockCounter counter(AudioMixer::kConstantLabel);
        way.read(read);
        ASSERT_NE(read.GetConstant(), nullptr) << way.name;
        ExpectSameConstant(*source.GetConstant(), *read.GetConstant());
        EXPECT_EQ(read.m_Snapshots.size(), 2u) << way.name;
        // 12 arrays and the record, one array per effect and three per snapshot, every one from
        // the mixer's allocator, and all of them back after the unload.
        EXPECT_GT(counter.allocations, 13) << way.name;
        // Gives the constant back while the mixer object itself lives on; TearDown destroys the
        // object later. Empty blocks and equal totals together mean that each counted allocation
        // was freed once.
        read.UnloadRuntime();
        EXPECT_EQ(read.GetConstant(), nullptr);
        EXPECT_TRUE(counter.blocks.empty()) << way.name;
        EXPECT_EQ(counter.frees, counter.allocations) << way.name;
    }

    // The remap visits the mixer's four references and none inside the constant.
    RecordingRemap functor;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&functor);
    source.VirtualTransfer(remap);
    // Five visits: the unset output group as 0, the master group, both snapshots from the list,
    // and the first snapshot again as the start snapshot. The order is that of the fields in the
    // transfer. GUIDs inside the constant are plain data and must not appear here.
    const std::vector<InstanceID> expected = {0, built.groups[0]->GetInstanceID(), built.snapshots[0]->GetInstanceID(),
                                              built.snapshots[1]->GetInstanceID(), built.snapshots[0]->GetInstanceID()};
    EXPECT_EQ(functor.visited, expected) << "output, master, the snapshots, start";
}

TEST_F(AudioMixerRoadTest, AnEmptyConstantReadsAsNullArraysAndIsOneBlock)
{
    AudioMixerDescription description;
    // The description has no snapshots, so its default start index 0 would point at nothing; -1
    // says that there is none.
    description.startSnapshot = -1;
    BuiltAudioMixer& built = Build(description);
    AudioMixer& read = Make<AudioMixer>();
    MixerBlockCounter counter(AudioMixer::kConstantLabel);
    Read<StreamReadTransfer>(read, Write(*built.mixer));
    const AudioMixerConstant* constant = read.GetConstant();
    ASSERT_NE(constant, nullptr);
    // The counts are unsigned and cannot cancel each other as negative numbers could, so a zero
    // sum stands for seven zero counts.
    EXPECT_EQ(constant->groupCount + constant->effectCount + constant->snapshotCount + constant->numExposedParameters +
                  constant->groupNameBufferSize + constant->snapshotNameBufferSize + constant->pluginEffectNameBufferSize,
              0u);
    EXPECT_TRUE(constant->groups.IsNull() && constant->groupGUIDs.IsNull() && constant->effects.IsNull() &&
                constant->effectGUIDs.IsNull() && constant->snapshots.IsNull() && constant->snapshotGUIDs.IsNull() &&
                constant->groupNameBuffer.IsNull() && constant->snapshotNameBuffer.IsNull() &&
                constant->pluginEffectNameBuffer.IsNull() && constant->exposedParameterNames.IsNull() &&
                constant->exposedParameterIndices.IsNull());
    // The lookup has to respect the count before it touches the names, as the name array is null
    // here.
    EXPECT_EQ(constant->FindExposedParameter("MusicVolume"), -1);
    // Zero-length arrays must not cost a block each. The Write above also runs under this counter,
    // so it may not allocate constant memory either.
    EXPECT_EQ(counter.allocations, 1) << "the record alone";
    read.SetConstant(nullptr);
    EXPECT_EQ(counter.frees, 1);
}

TEST_F(AudioMixerRoadTest, AMixerWithoutAConstantWritesAnEmptyOneAndAMissingSnapshotIsIndexZero)
{
    AudioMixer& mixer = Make<AudioMixer>();
    mixer.SetName("Bare");
    // The capture starts before Write, as the message is logged during the transfer.
    LogCapture log;
    const dynamic_array<uint8_t> bytes = Write(mixer);
    EXPECT_EQ(log.CountContaining("Unable to generate valid runtime data for serialization of AudioMixer: Bare."), 1u);
    // Write has stored the empty constant on the mixer itself, so the object is changed by being
    // saved, and a second save would find a constant in place.
    ASSERT_NE(mixer.GetConstant(), nullptr) << "kept";
    AudioMixer& read = Make<AudioMixer>();
    Read<StreamReadTransfer>(read, bytes);
    ASSERT_NE(read.GetConstant(), nullptr);
    EXPECT_EQ(read.GetConstant()->groupCount, 0u);

    BuiltAudioMixer& built = Build(MasterMusicSFXMixer());
    AudioMixerSnapshot& stray = Make<AudioMixerSnapshot>();
    stray.SetName("Loud");
    // 0 is also the index of a real snapshot, so the result alone does not tell a missing one from
    // the first; the logged message does. The built snapshot at index 1 is checked afterwards
    // because its result cannot be mistaken for this fallback.
    EXPECT_EQ(built.mixer->GetSnapshotIndex(stray), 0);
    EXPECT_EQ(log.CountContaining("Snapshot name does not exist: Loud"), 1u);
    EXPECT_EQ(built.mixer->GetSnapshotIndex(*built.snapshots[1]), 1);
}

// The stored bytes of a mixer with one 32-bit word changed: the first word after the bytes of
// marker (found in the data), moved by offset words.
dynamic_array<uint8_t> Patched(dynamic_array<uint8_t> bytes, const void* marker, size_t markerSize, int offsetWords,
                               uint32_t value)
{
    // The array is taken by value, so each case changes its own copy. The bound is written as a
    // sum because bytes.size() - markerSize would wrap around for data shorter than the marker.
    for (size_t i = 0; i + markerSize <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, marker, markerSize) == 0)
        {
            // The offset counts from the marker's first byte, so 0 would overwrite the marker
            // itself and -1 replaces the word right before it. The position is signed to allow
            // going back, and the caller must choose an offset that stays inside the data.
            const long at = long(i) + offsetWords * 4;
            std::memcpy(bytes.data() + at, &value, 4);
            return bytes;
        }
    // A missing marker fails the test and returns the bytes unchanged. Without the failure the
    // case would read an undamaged mixer and report a puzzling result.
    ADD_FAILURE() << "marker not found";
    return bytes;
}

TEST_F(AudioMixerRoadTest, ADamagedConstantIsRefusedAtLoad)
{
    AudioMixerDescription description = MasterMusicSFXMixer();
    BuiltAudioMixer& built = Build(description);
    const dynamic_array<uint8_t> bytes = Write(*built.mixer);
    AudioMixerDescription shortSnapshot = MasterMusicSFXMixer();
    // The first snapshot keeps its full value list, so the two lengths differ. Building and
    // writing accept this; the refusal is expected from the read.
    shortSnapshot.snapshots[1].values.resize(3);
    // Fresh GUIDs serve as markers because they will not turn up by chance elsewhere in the bytes.
    // The first entry of a GUID list sits right after the list's count, which makes the words
    // before it reachable by small negative offsets.
    const core::GUID master = built.groups[0]->m_GroupID;
    const core::GUID firstEffect = built.mixer->GetConstant()->effectGUIDs[0];
    // The mixer has three groups and two effects, so a parent of 7, an effect's group of 9, a send
    // target of 4 and a previous effect of 17 all lie outside. A GUID count of 2 disagrees with
    // three groups, and 0x40000000 GUIDs of 16 bytes would need 16 GiB, far more than the data
    // holds.
    struct Case
    {
        const char* what;
        dynamic_array<uint8_t> bytes;
        const char* reason;
    };
    // Words counted back from a list's first GUID: -1 is the list's count, before it the last
    // element. The last group's parent is word -5; the last effect (a Send without parameters)
    // has its group at -7, its send target at -6 and its previous effect at -4.
    const Case cases[] = {
        {"GUIDs fewer than groups", Patched(bytes, &master, 16, -1, 2), "a parallel array's count differs from its partner's at groupGUIDs"},
        {"parent past the groups", Patched(bytes, &master, 16, -5, 7), "a group's parent index is outside the groups"},
        {"group of an effect past the groups", Patched(bytes, &firstEffect, 16, -7, 9),
         "an effect's group index is outside the groups"},
        {"count past the data", Patched(bytes, &master, 16, -1, 0x40000000u), "a count is larger than the bytes left"},
        {"send past the effects", Patched(bytes, &firstEffect, 16, -6, 4),
         "an effect's send target or previous effect is outside the effects"},
        {"previous past the effects", Patched(bytes, &firstEffect, 16, -4, 17),
         "an effect's send target or previous effect is outside the effects"},
        {"a snapshot short of values", Write(*Build(shortSnapshot).mixer),
         "a snapshot's value count differs from the first snapshot's"},
    };
    for (const Case& c : cases)
    {
        AudioMixer& read = Make<AudioMixer>();
        read.SetName("Mix");
        MixerBlockCounter counter(AudioMixer::kConstantLabel);
        LogCapture log;
        Read<StreamReadTransfer>(read, c.bytes);
        EXPECT_EQ(read.GetConstant(), nullptr) << c.what;
        // The text is matched up to the reason, so it must name this mixer and this cause. A count
        // of exactly one also rules out a second report of the same damage.
        EXPECT_EQ(log.CountContaining(std::string("The audio mixer constant of 'Mix' is damaged (") + c.reason), 1u)
            << c.what;
        // Some arrays may already be read when the damage is found, as the bad word can sit late
        // in the data. They have to be freed along with the record.
        EXPECT_TRUE(counter.blocks.empty()) << c.what << ": nothing of the refused constant is kept";
    }
}

TEST_F(AudioMixerRoadTest, UnloadingAMixerUnloadsTheMixersRoutedIntoItEvenInALoop)
{
    // The manager has to exist before the mixers awake, since AwakeFromLoad enters them into its
    // list.
    AudioManager* manager = audiotests::ProduceAudioManager();
    BuiltAudioMixer& a = Build(MasterMusicSFXMixer());
    BuiltAudioMixer& b = Build(MasterMusicSFXMixer());
    BuiltAudioMixer& c = Build(MasterMusicSFXMixer());
    BuiltAudioMixer& alone = Build(MasterMusicSFXMixer());
    // b into a's Music, c into b's SFX, and a into c's Master: a loop; the fourth apart.
    b.mixer->m_OutputGroup = a.groups[1];
    // The output group belongs to another mixer, and that is the whole link: c feeds b, b feeds a.
    // The first two links alone form a chain; the next line closes it.
    c.mixer->m_OutputGroup = b.groups[2];
    a.mixer->m_OutputGroup = c.groups[0];
    for (BuiltAudioMixer* made : {&a, &b, &c, &alone})
        made->mixer->AwakeFromLoad(kDefaultAwakeFromLoad); // into the manager's list
    // The unload spreads against the routing: a takes b with it, b takes c, and c is what a itself
    // feeds, which leads back to the start. It has to stop at a mixer that is already being
    // unloaded, or the recursion would not end.
    a.mixer->UnloadRuntime();
    EXPECT_EQ(a.mixer->GetConstant(), nullptr);
    EXPECT_EQ(b.mixer->GetConstant(), nullptr);
    EXPECT_EQ(c.mixer->GetConstant(), nullptr);
    // The fourth mixer is in the same manager list but has no output group, so it shows that the
    // unload follows the routing and does not clear the whole list.
    EXPECT_NE(alone.mixer->GetConstant(), nullptr);
    // The mixers go before the manager whose list they are in, so this cannot wait for TearDown.
    // TearDown calls the same function on these entries again, which requires it to leave an entry
    // in a state it can take twice.
    for (BuiltAudioMixer& made : m_Made)
        DestroyBuiltAudioMixer(made);
    // The slot is emptied first so that the context does not hold a pointer to a destroyed
    // manager, for later tests as well.
    GetManagerContext().SetManager(kManagerAudioManager, nullptr);
    DestroyObjectChecked(manager, true);
}
} // namespace

namespace
{
TEST(AudioMixerDescriptionText, AGameFoldersMixerReadsIntoItsDescriptionAndAMistakeNamesItsPlace)
{
    // Separates two kinds of failure: text that is not valid JSON fails the test right here, while
    // a well-formed text with a wrong description comes back as false with the position in
    // failure.
    const auto read = [](const char* text, AudioMixerDescription& description, GameFolderError& failure)
    {
        GameJsonValue root;
        core::string parseError;
        EXPECT_TRUE(ParseGameJson(text, std::strlen(text), root, parseError)) << parseError.c_str();
        return ReadAudioMixerDescription(root, description, failure);
    };
    AudioMixerDescription description;
    GameFolderError failure;
    ASSERT_TRUE(read(R"({"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master", "volumeSlot": 9}],
        "effects": [{"type": -5, "group": "Music", "parameters": [6, 7]}], "snapshots": [{"name": "Snapshot"}, {"name": "Quiet", "values": [0, 1]}],
        "exposedParameters": [{"name": "MusicVolume", "slot": 2}], "startSnapshot": "Quiet"})",
                     description, failure))
        << failure.message.c_str();
    ASSERT_EQ(description.groups.size(), 3u);
    EXPECT_EQ(description.groups[1].parent, 0);
    // Default slots come from the group's index: Music is group 1, so its volume takes slot 2 * 1
    // = 2 and its pitch 2 * 1 + 1 = 3.
    EXPECT_EQ(description.groups[1].volumeIndex, 2u);
    EXPECT_EQ(description.groups[1].pitchIndex, 3u);
    // An explicit volumeSlot replaces just the volume's default 4. The pitch is still derived from
    // the index, 2 * 2 + 1 = 5.
    EXPECT_EQ(description.groups[2].volumeIndex, 9u);
    ASSERT_EQ(description.effects.size(), 1u);
    EXPECT_EQ(description.effects[0].group, 1u);
    EXPECT_EQ(description.effects[0].parameterIndices, (std::vector<uint32_t>{6, 7}));
    // A snapshot without values: every group at 0 dB and pitch 1 (SFX's pitch keeps slot 5).
    EXPECT_EQ(description.groups[2].pitchIndex, 5u);
    // The highest slot in use is SFX's volume at 9, so the list has ten values. Pitches 1, 3 and 5
    // get 1; the volumes 0, 2 and 9, the effect's parameters 6 and 7 and the unused slots 4 and 8
    // get 0.
    EXPECT_EQ(description.snapshots[0].values, (std::vector<float>{0, 1, 0, 1, 0, 1, 0, 0, 0, 0}));
    // "Quiet" is the second snapshot. Naming it rather than the first makes the check differ from
    // the default index 0.
    EXPECT_EQ(description.startSnapshot, 1);

    struct Case
    {
        const char* text;
        const char* message;
        uint32_t column;
    };
    // Columns count from 1 and point at the part that is wrong: the value "Drums" at 61, the
    // opening bracket of the empty list at 12, the type 0 at 55. For an unknown member it is the
    // key itself, "volume" at 32, and not its value.
    for (const Case& c : {Case{R"({"groups": [{"name": "Master"}, {"name": "Music", "parent": "Drums"}]})", "names no earlier group", 61},
                          Case{R"({"groups": []})", "a mixer has its groups", 12},
                          Case{R"({"groups": [{"name": "Master"}], "effects": [{"type": 0, "group": "Master"}]})", "non-zero integer", 55},
                          Case{R"({"groups": [{"name": "Master", "volume": 1}]})", "'volume' is not a member of a group", 32},
                          Case{R"({"groups": [{"name": "Master"}], "startSnapshot": "Loud"})", "names no snapshot", 51}})
    {
        // Description and error are new for each case, so a message or position left from the case
        // before cannot satisfy the checks.
        AudioMixerDescription wrong;
        GameFolderError error;
        EXPECT_FALSE(read(c.text, wrong, error)) << c.text;
        EXPECT_NE(std::string(error.message.c_str()).find(c.message), std::string::npos) << error.message.c_str();
        EXPECT_EQ(error.position.column, c.column) << c.text;
    }
}
} // namespace
