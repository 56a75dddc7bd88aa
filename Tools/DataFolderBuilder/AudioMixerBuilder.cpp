/*
 * Builds audio mixer objects from a plain description, and reads such a description from a game
 * folder's JSON. The JSON reader resolves group and snapshot names to indices and fills in default
 * slots, stopping at the first error with its position. The builder then creates the mixer, group
 * and snapshot objects, links them, and writes the same data into one constant held in the mixer's
 * allocator. Groups, effects and snapshots are tied together by their position in the
 * description's lists, so that order must be the same in the objects and in the constant. A
 * ready-made three-group description is included as well.
 */
#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace
{
// Objects made in code skip loading, so Reset and then AwakeFromLoad are called by hand to bring
// them to the state of a loaded object before their fields are set.
template <typename T>
T* MakeByCode()
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    object->AwakeFromLoad(kDidLoadFromCode);
    return object;
}

// n default elements in place of array's, from the mixer's allocator (none for 0).
template <typename T>
T* Fill(RuntimeAllocator& allocator, uint32_t& count, OffsetPtr<T>& array, uint32_t n)
{
    // The size is multiplied as size_t, so a large n does not overflow 32 bits. Parallel arrays
    // that share one count call this once per array with the same n, and the second call writes
    // the same count again.
    T* elements = n != 0 ? blob_transfer_detail::ConstructElements<T>(
                               allocator.Allocate(sizeof(T) * size_t(n), blob_transfer_detail::ElementAlignment<T>()), n)
                         : nullptr;
    array.Set(elements);
    count = n;
    return elements;
}

// An empty values list gives an array of size 0, and the copy then does nothing.
template <typename T>
void FillValues(RuntimeAllocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    T* elements = array.Resize(allocator, uint32_t(values.size()));
    std::copy(values.begin(), values.end(), elements);
}

// Packs the names into one buffer, each ended by a zero byte, in list order. Master, Music and SFX
// take 7 + 6 + 4 = 17 bytes, and the size counts the terminators. A name is found by its position,
// so the order must match the array it belongs to.
void FillNames(RuntimeAllocator& allocator, uint32_t& size, OffsetPtr<char>& buffer, const std::vector<core::string>& names)
{
    core::string joined;
    for (const core::string& name : names)
    {
        joined += name;
        joined.push_back('\0');
    }
    char* bytes = Fill(allocator, size, buffer, uint32_t(joined.size()));
    // An empty list of names gives a null buffer of size 0, which must not reach memcpy.
    if (bytes != nullptr)
        std::memcpy(bytes, joined.data(), joined.size());
}
} // namespace

// The mixer comes first, then groups and snapshots in description order. The mixer's entry is
// there even when the pointer is null, so users of the list check for null.
std::vector<Object*> BuiltAudioMixer::Objects() const
{
    std::vector<Object*> objects{mixer};
    objects.insert(objects.end(), groups.begin(), groups.end());
    objects.insert(objects.end(), snapshots.begin(), snapshots.end());
    return objects;
}

// Works in two passes over the description: first the objects and the links between them, then the
// constant with the same data as flat arrays. The GUIDs in the constant are copied from the
// objects, so the objects must exist first. The caller owns the result and can release it with
// DestroyBuiltAudioMixer.
BuiltAudioMixer BuildAudioMixer(const AudioMixerDescription& d)
{
    BuiltAudioMixer built;
    built.mixer = MakeByCode<AudioMixer>();
    AudioMixer& mixer = *built.mixer;
    mixer.SetName(d.name.c_str());
    mixer.m_SuspendThreshold = d.suspendThreshold;
    mixer.m_EnableSuspend = d.enableSuspend;
    mixer.m_UpdateMode = d.updateMode;
    for (const AudioMixerDescription::Group& group : d.groups)
    {
        AudioMixerGroup* object = MakeByCode<AudioMixerGroup>();
        object->SetName(group.name.c_str());
        object->m_AudioMixer = &mixer;
        built.groups.push_back(object);
    }
    // Linking waits until all groups exist, so a parent may stand anywhere in the list. Children
    // are added in description order: with parents -1, 0, 0 the first group gets the other two. A
    // parent of -1 or beyond the list adds no link.
    for (size_t i = 0; i < d.groups.size(); ++i)
        if (d.groups[i].parent >= 0 && size_t(d.groups[i].parent) < built.groups.size())
            built.groups[size_t(d.groups[i].parent)]->m_Children.push_back(built.groups[i]);
    // The first group is taken as the master whatever its parent says, so a description must list
    // the master first.
    if (!built.groups.empty())
        mixer.m_MasterGroup = built.groups[0];
    for (const AudioMixerDescription::Snapshot& snapshot : d.snapshots)
    {
        AudioMixerSnapshot* object = MakeByCode<AudioMixerSnapshot>();
        object->SetName(snapshot.name.c_str());
        object->m_AudioMixer = &mixer;
        built.snapshots.push_back(object);
        mixer.m_Snapshots.push_back(object);
    }
    // An index of -1 or past the end leaves the mixer's start snapshot as it was after creation.
    if (d.startSnapshot >= 0 && size_t(d.startSnapshot) < built.snapshots.size())
        mixer.m_StartSnapshot = built.snapshots[size_t(d.startSnapshot)];

    // The constant and its arrays come from the mixer's own allocator, because the mixer is handed
    // the result at the end and keeps using that memory.
    RuntimeAllocator& allocator = mixer.GetConstantAllocator();
    AudioMixerConstant* constant = NewBlobRoot<AudioMixerConstant>(allocator);
    const uint32_t groupCount = uint32_t(d.groups.size());
    // Groups and their GUIDs are parallel arrays under one groupCount, so entry i of both
    // describes group i.
    GroupConstant* groups = Fill(allocator, constant->groupCount, constant->groups, groupCount);
    core::GUID* groupGUIDs = Fill(allocator, constant->groupCount, constant->groupGUIDs, groupCount);
    std::vector<core::string> groupNames;
    for (uint32_t i = 0; i < groupCount; ++i)
    {
        const AudioMixerDescription::Group& group = d.groups[i];
        // The parent index can be copied unchanged because the constant keeps the groups in the
        // description's order.
        groups[i].parentConstantIndex = group.parent;
        groups[i].volumeIndex = group.volumeIndex;
        groups[i].pitchIndex = group.pitchIndex;
        groups[i].mute = group.mute;
        groups[i].solo = group.solo;
        groups[i].bypassEffects = group.bypassEffects;
        // Uses the ID the group object already has, so the object and its constant entry can be
        // matched. A newly created GUID here would break that match.
        groupGUIDs[i] = built.groups[i]->m_GroupID;
        groupNames.push_back(group.name);
    }
    const uint32_t effectCount = uint32_t(d.effects.size());
    EffectConstant* effects = Fill(allocator, constant->effectCount, constant->effects, effectCount);
    core::GUID* effectGUIDs = Fill(allocator, constant->effectCount, constant->effectGUIDs, effectCount);
    for (uint32_t i = 0; i < effectCount; ++i)
    {
        const AudioMixerDescription::Effect& effect = d.effects[i];
        effects[i].type = effect.type;
        effects[i].groupConstantIndex = effect.group;
        effects[i].sendTargetEffectIndex = effect.sendTarget;
        effects[i].wetMixLevelIndex = effect.wetMixLevelIndex;
        effects[i].prevEffectIndex = effect.prevEffect;
        effects[i].bypass = effect.bypass;
        // These are slots in a snapshot's values, not the parameter values themselves.
        FillValues(allocator, effects[i].parameterIndices, effect.parameterIndices);
        // Effects have no object of their own to take an ID from, so each gets a new GUID. Two
        // builds of one description therefore differ in these bytes.
        effectGUIDs[i] = core::GUID::Create();
    }
    constant->numSideChainBuffers = d.numSideChainBuffers;
    const uint32_t snapshotCount = uint32_t(d.snapshots.size());
    SnapshotConstant* snapshots = Fill(allocator, constant->snapshotCount, constant->snapshots, snapshotCount);
    core::GUID* snapshotGUIDs = Fill(allocator, constant->snapshotCount, constant->snapshotGUIDs, snapshotCount);
    std::vector<core::string> snapshotNames;
    for (uint32_t i = 0; i < snapshotCount; ++i)
    {
        const AudioMixerDescription::Snapshot& snapshot = d.snapshots[i];
        // The constant identifies a snapshot by the CRC32 of its exact name, so a change of letter
        // case gives a different hash. The readable name goes into the name buffer below.
        snapshots[i].nameHash = ComputeCRC32OfString(snapshot.name.c_str());
        FillValues(allocator, snapshots[i].values, snapshot.values);
        const uint32_t transitions = uint32_t(snapshot.transitions.size());
        // The pairs are split into two parallel arrays under one count: a transition {1, 2}
        // becomes type 1 and index 2 at the same position.
        uint32_t* types = Fill(allocator, snapshots[i].transitionCount, snapshots[i].transitionTypes, transitions);
        uint32_t* indices = Fill(allocator, snapshots[i].transitionCount, snapshots[i].transitionIndices, transitions);
        for (uint32_t k = 0; k < transitions; ++k)
        {
            types[k] = snapshot.transitions[k].first;
            indices[k] = snapshot.transitions[k].second;
        }
        snapshotGUIDs[i] = built.snapshots[i]->m_SnapshotID;
        snapshotNames.push_back(snapshot.name);
    }
    FillNames(allocator, constant->groupNameBufferSize, constant->groupNameBuffer, groupNames);
    FillNames(allocator, constant->snapshotNameBufferSize, constant->snapshotNameBuffer, snapshotNames);
    FillNames(allocator, constant->pluginEffectNameBufferSize, constant->pluginEffectNameBuffer, d.pluginEffectNames);
    const uint32_t exposed = uint32_t(d.exposedParameters.size());
    // Exposed names are kept just as CRC32 hashes, without their text. The pair MusicVolume and 2
    // becomes the hash of that name in one array and slot 2 at the same position in the other.
    uint32_t* names = Fill(allocator, constant->numExposedParameters, constant->exposedParameterNames, exposed);
    uint32_t* indices = Fill(allocator, constant->numExposedParameters, constant->exposedParameterIndices, exposed);
    for (uint32_t i = 0; i < exposed; ++i)
    {
        names[i] = ComputeCRC32OfString(d.exposedParameters[i].first.c_str());
        indices[i] = d.exposedParameters[i].second;
    }
    // Comes last, so the mixer receives the constant with all its arrays and counts in place.
    mixer.SetConstant(constant);
    return built;
}

void DestroyBuiltAudioMixer(BuiltAudioMixer& built)
{
    // Objects returns a separate list of pointers, so destroying objects while looping does not
    // disturb the loop.
    for (Object* object : built.Objects())
        if (object != nullptr)
            DestroyObjectChecked(object, true);
    // Clears the pointers to the destroyed objects, so built holds none of them afterwards.
    built = BuiltAudioMixer{};
}

// The slots are shared by hand between the groups, effects and snapshot values below. Slots 0 to 5
// are volume and pitch pairs for the three groups, 6 to 12 belong to the duck effect and 13 to the
// send, which makes 14 values in a snapshot. Adding a slot means extending those value lists too.
AudioMixerDescription MasterMusicSFXMixer()
{
    AudioMixerDescription d;
    d.name = "Mix";
    d.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}, {"SFX", 0, 4, 5}};
    // Music: its fader, then Duck Volume (parameters in slots 6..12, wet level none); SFX: its
    // fader, then a Send into the Duck Volume at the send level in slot 13.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    AudioMixerDescription::Effect musicFader{-2, 1, kNone, kNone, kNone, false, {}};
    AudioMixerDescription::Effect duck{-5, 1, kNone, kNone, 0, false, {6, 7, 8, 9, 10, 11, 12}};
    AudioMixerDescription::Effect sfxFader{-2, 2, kNone, kNone, kNone, false, {}};
    AudioMixerDescription::Effect send{-3, 2, 1, 13, 2, false, {}};
    // The effects refer to each other by position in this list: the send targets 1, the duck, and
    // follows 2, the SFX fader, while the duck follows 0, the music fader. Reordering the list
    // means changing those numbers.
    d.effects = {musicFader, duck, sfxFader, send};
    d.numSideChainBuffers = 1;
    const std::vector<float> loud = {0, 1, 0, 1, 0, 1, -10, 2, 0.1f, 0.3f, 0, 10, 1, 0};
    std::vector<float> quiet = loud;
    // Slot 2 is the Music group's volume, so the two snapshots differ in that one value. The
    // transition {1, 2} of the second snapshot and the exposed MusicVolume name the same slot.
    quiet[2] = -20.0f;
    d.snapshots = {{"Snapshot", loud, {}}, {"Quiet", quiet, {{1, 2}}}};
    d.exposedParameters = {{"MusicVolume", 2}};
    return d;
}

// ---- The game folder's description

namespace
{
// Returns false so that a reader can record the error and fail in one statement. The position is
// that of the JSON value at fault.
bool Fail(GameFolderError& error, const GameJsonValue& at, const core::string& message)
{
    error.position = at.position;
    error.message = message;
    return false;
}

// Accepts whole numbers from 0 to 4294967295, the full uint32_t range, so the cast cannot
// overflow. On failure out is left alone, as in the readers below.
bool ReadUnsigned(const GameJsonValue& value, uint32_t& out, GameFolderError& error)
{
    if (!value.IsNumber() || !value.integer || value.number < 0 || value.number > 4294967295.0)
        return Fail(error, value, "expected a parameter slot or index (an integer from 0)");
    out = uint32_t(value.number);
    return true;
}

bool ReadFloat(const GameJsonValue& value, float& out, GameFolderError& error)
{
    if (!value.IsNumber())
        return Fail(error, value, "expected a number");
    out = float(value.number);
    return true;
}

// Just a JSON true or false will do; the numbers 0 and 1 are refused.
bool ReadBool(const GameJsonValue& value, bool& out, GameFolderError& error)
{
    if (value.kind != GameJsonValue::kBool)
        return Fail(error, value, "expected true or false");
    out = value.boolean;
    return true;
}

// Refuses unknown members, so a misspelt name such as volumeslot is an error at that member's
// position instead of being ignored. Missing members pass, and callers check for the ones they
// require.
bool CheckMembers(const GameJsonValue& value, std::initializer_list<const char*> allowed, const char* what,
                  GameFolderError& error)
{
    if (!value.IsObject())
        return Fail(error, value, Format("expected %s as an object", what));
    for (const GameJsonValue::Member& member : value.members)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return member.name == name; }))
        {
            error.position = member.position;
            error.message = Format("'%s' is not a member of %s", member.name.c_str(), what);
            return false;
        }
    return true;
}

// Has three outcomes: an absent member gives null with ok true, a list gives its value with ok
// true, and anything else records an error and sets ok to false. The pointer is not null in the
// last case, so callers must test ok before using it.
const GameJsonValue* ArrayMember(const GameJsonValue& text, const char* name, GameFolderError& error, bool& ok)
{
    const GameJsonValue* value = text.Find(name);
    ok = value == nullptr || value->IsArray() || Fail(error, *value, Format("'%s' is a list", name));
    return value;
}
} // namespace

// Appends to d and keeps its present values for optional members, so d should come in fresh:
// default slots are counted from the groups already in it. On failure d is left partly filled. The
// sections are read in a fixed order, since effects and default snapshot values need the groups,
// and startSnapshot needs the snapshots. The mixer's name is not read here.
bool ReadAudioMixerDescription(const GameJsonValue& text, AudioMixerDescription& d, GameFolderError& error)
{
    if (!CheckMembers(text,
                      {"groups", "effects", "snapshots", "exposedParameters", "pluginEffects", "sideChainBuffers",
                       "startSnapshot", "suspendThreshold", "enableSuspend", "updateMode"},
                      "a mixer", error))
        return false;
    bool ok = true;
    const GameJsonValue* groups = ArrayMember(text, "groups", error, ok);
    if (!ok)
        return false;
    // The error points at the empty list when there is one, and otherwise at the whole mixer.
    if (groups == nullptr || groups->elements.empty())
        return Fail(error, groups != nullptr ? *groups : text, "a mixer has its groups, the master first");
    // Searches the groups read so far. While groups are being read, a parent must therefore come
    // before its children, which rules out cycles and a group being its own parent. With equal
    // names the first one is found.
    const auto groupIndex = [&](const GameJsonValue& name, uint32_t& index) {
        for (size_t i = 0; i < d.groups.size(); ++i)
            if (name.IsString() && d.groups[i].name == name.text)
            {
                index = uint32_t(i);
                return true;
            }
        return Fail(error, name, "names no earlier group of the mixer");
    };
    for (const GameJsonValue& entry : groups->elements)
    {
        if (!CheckMembers(entry, {"name", "parent", "volumeSlot", "pitchSlot", "mute", "solo", "bypassEffects"}, "a group",
                          error))
            return false;
        AudioMixerDescription::Group group;
        const GameJsonValue* name = entry.Find("name");
        if (name == nullptr || !name->IsString() || name->text.empty())
            return Fail(error, entry, "a group has its name");
        group.name = name->text;
        // By default a group takes two neighbouring slots by its position: the third group has 2
        // groups before it and gets volume slot 4 and pitch slot 5. Both are set before the
        // explicit slots are read, so a volumeSlot of 9 there still leaves the pitch at 5.
        group.volumeIndex = uint32_t(2 * d.groups.size());
        group.pitchIndex = group.volumeIndex + 1;
        // A parent on the first group fails, since there is no earlier group to name. Without one,
        // the first group keeps the default parent.
        if (const GameJsonValue* parent = entry.Find("parent"))
        {
            uint32_t index = 0;
            if (!groupIndex(*parent, index))
                return false;
            group.parent = int32_t(index);
        }
        else if (!d.groups.empty())
            return Fail(error, entry, "a group after the master names its parent");
        // A missing member leaves its default in place, and the first bad one ends the reading
        // with its own error.
        if ((entry.Find("volumeSlot") && !ReadUnsigned(*entry.Find("volumeSlot"), group.volumeIndex, error)) ||
            (entry.Find("pitchSlot") && !ReadUnsigned(*entry.Find("pitchSlot"), group.pitchIndex, error)) ||
            (entry.Find("mute") && !ReadBool(*entry.Find("mute"), group.mute, error)) ||
            (entry.Find("solo") && !ReadBool(*entry.Find("solo"), group.solo, error)) ||
            (entry.Find("bypassEffects") && !ReadBool(*entry.Find("bypassEffects"), group.bypassEffects, error)))
            return false;
        d.groups.push_back(group);
    }
    const GameJsonValue* effects = ArrayMember(text, "effects", error, ok);
    if (!ok)
        return false;
    // A missing list is replaced by an empty span, so the loop runs zero times. The later sections
    // do the same.
    for (const GameJsonValue& entry : effects != nullptr ? effects->elements : GameJsonSpan<GameJsonValue>())
    {
        if (!CheckMembers(entry, {"type", "group", "sendTarget", "wetSlot", "previous", "bypass", "parameters"}, "an effect",
                          error))
            return false;
        AudioMixerDescription::Effect effect;
        const GameJsonValue* type = entry.Find("type");
        // The limits of one billion either way keep the cast to int32_t in range. Negative types
        // are allowed, and the ready-made mixer above uses them.
        if (type == nullptr || !type->IsNumber() || !type->integer || type->number == 0 || type->number < -1e9 ||
            type->number > 1e9)
            return Fail(error, type != nullptr ? *type : entry, "an effect has its type (a non-zero integer)");
        effect.type = int32_t(type->number);
        const GameJsonValue* group = entry.Find("group");
        if (group == nullptr)
            return Fail(error, entry, "an effect names its group");
        // All groups have been read by now, so an effect may name whichever group it likes.
        if (!groupIndex(*group, effect.group))
            return false;
        // sendTarget and previous are effect positions counted from 0, not names, so an effect may
        // refer to one that comes later in the list.
        if ((entry.Find("sendTarget") && !ReadUnsigned(*entry.Find("sendTarget"), effect.sendTarget, error)) ||
            (entry.Find("wetSlot") && !ReadUnsigned(*entry.Find("wetSlot"), effect.wetMixLevelIndex, error)) ||
            (entry.Find("previous") && !ReadUnsigned(*entry.Find("previous"), effect.prevEffect, error)) ||
            (entry.Find("bypass") && !ReadBool(*entry.Find("bypass"), effect.bypass, error)))
            return false;
        if (const GameJsonValue* parameters = entry.Find("parameters"))
        {
            if (!parameters->IsArray())
                return Fail(error, *parameters, "'parameters' is a list of slots");
            for (const GameJsonValue& slot : parameters->elements)
            {
                uint32_t index = 0;
                if (!ReadUnsigned(slot, index, error))
                    return false;
                effect.parameterIndices.push_back(index);
            }
        }
        d.effects.push_back(effect);
    }
    const GameJsonValue* snapshots = ArrayMember(text, "snapshots", error, ok);
    if (!ok)
        return false;
    for (const GameJsonValue& entry : snapshots != nullptr ? snapshots->elements : GameJsonSpan<GameJsonValue>())
    {
        if (!CheckMembers(entry, {"name", "values", "transitions"}, "a snapshot", error))
            return false;
        AudioMixerDescription::Snapshot snapshot;
        const GameJsonValue* name = entry.Find("name");
        if (name == nullptr || !name->IsString() || name->text.empty())
            return Fail(error, entry, "a snapshot has its name");
        snapshot.name = name->text;
        // A list that is given is taken as it stands, even when it is empty. The defaults below
        // apply just when the member is absent.
        if (const GameJsonValue* values = entry.Find("values"))
        {
            if (!values->IsArray())
                return Fail(error, *values, "'values' is a list of numbers");
            for (const GameJsonValue& value : values->elements)
            {
                float number = 0.0f;
                if (!ReadFloat(value, number, error))
                    return false;
                snapshot.values.push_back(number);
            }
        }
        else
            for (const AudioMixerDescription::Group& group : d.groups)
            {
                // Every group at 0 dB and pitch 1.
                const uint32_t needed = std::max(group.volumeIndex, group.pitchIndex) + 1;
                // Grows the list but never shrinks it, which would cut off values of earlier
                // groups. Three groups with default slots end up with 0, 1, 0, 1, 0, 1. The limit
                // of 4096 keeps one huge slot number from allocating a huge list.
                if (snapshot.values.size() < needed && needed <= 4096)
                    snapshot.values.resize(needed, 0.0f);
                // The check is needed because a group with a slot beyond the limit did not grow
                // the list, so its pitch slot may lie outside it.
                if (group.pitchIndex < snapshot.values.size())
                    snapshot.values[group.pitchIndex] = 1.0f;
            }
        if (const GameJsonValue* transitions = entry.Find("transitions"))
        {
            if (!transitions->IsArray())
                return Fail(error, *transitions, "'transitions' is a list of [law, slot] pairs");
            for (const GameJsonValue& pair : transitions->elements)
            {
                uint32_t law = 0, slot = 0;
                // The size is checked before elements 0 and 1 are read below.
                if (!pair.IsArray() || pair.elements.size() != 2)
                    return Fail(error, pair, "a transition is a [law, slot] pair");
                if (!ReadUnsigned(pair.elements[0], law, error) || !ReadUnsigned(pair.elements[1], slot, error))
                    return false;
                snapshot.transitions.push_back({law, slot});
            }
        }
        d.snapshots.push_back(snapshot);
    }
    const GameJsonValue* exposed = ArrayMember(text, "exposedParameters", error, ok);
    if (!ok)
        return false;
    for (const GameJsonValue& entry : exposed != nullptr ? exposed->elements : GameJsonSpan<GameJsonValue>())
    {
        if (!CheckMembers(entry, {"name", "slot"}, "an exposed parameter", error))
            return false;
        const GameJsonValue* name = entry.Find("name");
        const GameJsonValue* slot = entry.Find("slot");
        uint32_t index = 0;
        if (name == nullptr || !name->IsString() || slot == nullptr)
            return Fail(error, entry, "an exposed parameter has its name and slot");
        if (!ReadUnsigned(*slot, index, error))
            return false;
        d.exposedParameters.push_back({name->text, index});
    }
    const GameJsonValue* plugins = ArrayMember(text, "pluginEffects", error, ok);
    if (!ok)
        return false;
    for (const GameJsonValue& entry : plugins != nullptr ? plugins->elements : GameJsonSpan<GameJsonValue>())
    {
        if (!entry.IsString())
            return Fail(error, entry, "a plug-in effect is named");
        d.pluginEffectNames.push_back(entry.text);
    }
    // Without a startSnapshot member the first snapshot is used, or -1 if there are none, which
    // the builder takes as no start snapshot.
    d.startSnapshot = d.snapshots.empty() ? -1 : 0;
    if (const GameJsonValue* start = text.Find("startSnapshot"))
    {
        // Set back to -1 so that a name without a match can be told apart from the default of 0.
        // The loop does not stop at a match, so with equal names the last one counts.
        d.startSnapshot = -1;
        for (size_t i = 0; i < d.snapshots.size(); ++i)
            if (start->IsString() && d.snapshots[i].name == start->text)
                d.startSnapshot = int32_t(i);
        if (d.startSnapshot < 0)
            return Fail(error, *start, "names no snapshot of the mixer");
    }
    if ((text.Find("sideChainBuffers") && !ReadUnsigned(*text.Find("sideChainBuffers"), d.numSideChainBuffers, error)) ||
        (text.Find("suspendThreshold") && !ReadFloat(*text.Find("suspendThreshold"), d.suspendThreshold, error)) ||
        (text.Find("enableSuspend") && !ReadBool(*text.Find("enableSuspend"), d.enableSuspend, error)))
        return false;
    if (const GameJsonValue* mode = text.Find("updateMode"))
    {
        uint32_t value = 0;
        if (!ReadUnsigned(*mode, value, error))
            return false;
        // Values above 1 are lowered to 1 and not refused, so 7 is stored as 1.
        d.updateMode = int32_t(value > 1 ? 1 : value);
    }
    return true;
}
