#pragma once
// Makes an audio mixer asset as a build would store it: the mixer, one group object per group
// (parents linked through "m_Children") and one snapshot object per snapshot, each with a fresh
// GUID, and the mixer's constant built from the description with the same GUIDs. The objects
// are made by code and belong to the caller (DestroyBuiltAudioMixer). Main thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <utility>
#include <vector>

class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;
class Object;

struct AudioMixerDescription
{
    core::string name = "Mixer";
    struct Group
    {
        core::string name;
        int32_t parent = -1; // an earlier group's index; -1 for the master (group 0)
        uint32_t volumeIndex = 0;
        uint32_t pitchIndex = 0;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
    };
    std::vector<Group> groups;
    struct Effect
    {
        int32_t type = -2;
        uint32_t group = 0;
        uint32_t sendTarget = 0xFFFFFFFFu;
        uint32_t wetMixLevelIndex = 0xFFFFFFFFu;
        uint32_t prevEffect = 0xFFFFFFFFu;
        bool bypass = false;
        std::vector<uint32_t> parameterIndices;
    };
    std::vector<Effect> effects;
    uint32_t numSideChainBuffers = 0;
    struct Snapshot
    {
        core::string name;
        std::vector<float> values;
        std::vector<std::pair<uint32_t, uint32_t>> transitions; // (law, parameter slot)
    };
    std::vector<Snapshot> snapshots;
    std::vector<core::string> pluginEffectNames;
    std::vector<std::pair<core::string, uint32_t>> exposedParameters; // (name, parameter slot)
    int32_t startSnapshot = 0; // index, -1 for none
    float suspendThreshold = -80.0f;
    bool enableSuspend = true;
    int32_t updateMode = 0;
};

struct BuiltAudioMixer
{
    AudioMixer* mixer = nullptr;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioMixerSnapshot*> snapshots;

    // The mixer, then its groups, then its snapshots: the order they are written in.
    std::vector<Object*> Objects() const;
};

BuiltAudioMixer BuildAudioMixer(const AudioMixerDescription& description);
void DestroyBuiltAudioMixer(BuiltAudioMixer& built);

// The Master group with the children Music and SFX (volumes in slots 0, 2, 4, pitches in 1, 3,
// 5), one Duck Volume on Music keyed by a Send on SFX, snapshots "Snapshot" and "Quiet", and the
// exposed parameter "MusicVolume" (slot 2): the tests' and fuzz seeds' mixer.
AudioMixerDescription MasterMusicSFXMixer();

// An audio mixer described in a game folder ("Assets/<name>.mixer.json"):
//   {"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "mute": false}, ...],
//    "effects": [{"type": -5, "group": "Music", "parameters": [6, 7, 8, 9, 10, 11, 12]}, ...],
//    "snapshots": [{"name": "Snapshot", "values": [0, 1, 0, 1]}],
//    "exposedParameters": [{"name": "MusicVolume", "slot": 2}], "startSnapshot": "Snapshot"}
// The first group is the master; a group's parent is an earlier group's name; group i's volume
// and pitch take slots 2i and 2i+1 unless "volumeSlot" / "pitchSlot" say otherwise. An effect's
// "sendTarget" and "previous" are effect indices, "wetSlot" its wet or send level's slot. Scene
// references name a group as "<mixer>/<group>". Every error names the member's position.
struct GameJsonValue;
struct GameFolderError;
bool ReadAudioMixerDescription(const GameJsonValue& text, AudioMixerDescription& description, GameFolderError& error);
