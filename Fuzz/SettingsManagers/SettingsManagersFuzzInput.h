#pragma once
// The input of the settings-managers fuzz target: one selector byte, then the stored data of one
// manager. Selector bit 0: 0 PlayerSettings, 1 QualitySettings. Bits 1-2: how the data is read:
// 0 the stream reader, 1 the byte-swapping reader, 2 the tolerant reader against the tree the
// class generates now, 3 the tolerant reader against the tree of an older layout (player
// settings with former field names; quality settings of manager version 3, or version 4 with
// bit 3 set). Bit 4 set selects the Physics2DSettings instead (its older layout for the
// tolerant reader: version 1 with the query switches and the callbacks switch under their former
// names). Bit 5 set selects the PhysicsManager (its older layout: version 1 with the trigger
// flag, the bounce threshold and the solver counts under their former names). Bit 6 set selects
// the AudioManager (it has no older layout: both tolerant readers use its current tree), whose
// clamped settings must then lie in their ranges. The seed writer
// and the target agree through these helpers.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SettingsLayoutsTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace settingsfuzz
{
enum Reader : uint8_t
{
    kStream = 0,
    kSwapped = 1,
    kSafeCurrent = 2,
    kSafeOld = 3,
};

inline uint8_t Selector(bool quality, Reader reader, bool version4 = false)
{
    return static_cast<uint8_t>((quality ? 1 : 0) | (reader << 1) | (version4 ? 8 : 0));
}
inline constexpr uint8_t kPhysics2DSelectorBit = 16;
inline uint8_t Physics2DSelector(Reader reader)
{
    return static_cast<uint8_t>(kPhysics2DSelectorBit | (reader << 1));
}
inline constexpr uint8_t kPhysicsSelectorBit = 32;
inline uint8_t PhysicsSelector(Reader reader)
{
    return static_cast<uint8_t>(kPhysicsSelectorBit | (reader << 1));
}

inline constexpr uint8_t kAudioSelectorBit = 64;
inline uint8_t AudioSelector(Reader reader)
{
    return static_cast<uint8_t>(kAudioSelectorBit | (reader << 1));
}

template <typename T>
T* Produce()
{
    T* object =
        static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

// The tree an older layout generates.
template <typename Layout>
void OldTree(TypeTree& tree)
{
    Layout layout;
    TypeTreeTransfer generate(tree, 0, &layout, sizeof(layout));
    generate.Transfer(layout, "Base");
}

template <typename Layout>
std::vector<uint8_t> OldBytes()
{
    Layout layout;
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(layout, "Base");
    writer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// The tree the 2D settings generate now, renamed as version 1 data stored them.
inline void OldPhysics2DTree(Object& settings, TypeTree& tree)
{
    TypeTreeTransfer generate(tree, 0, &settings, 0);
    settings.VirtualTransfer(generate);
    tree.GetNode(tree.Root().GetIndex()).m_Version = 1;
    const char* const renames[][2] = {{"m_QueriesHitTriggers", "m_RaycastsHitTriggers"},
                                      {"m_QueriesStartInColliders", "m_RaycastsStartInColliders"},
                                      {"m_ChangeStopsCallbacks", "m_DeleteStopsCallbacks"}};
    for (const auto& rename : renames)
    {
        const TypeTreeIterator field = tree.Root().FindChildByPath(rename[0]);
        if (!field.IsNull())
            tree.GetNode(field.GetIndex()).m_NameOffset = tree.FindOrAddString(rename[1]);
    }
}

// The tree the physics manager generates now, renamed as version 1 data stored it.
inline void OldPhysicsTree(Object& manager, TypeTree& tree)
{
    TypeTreeTransfer generate(tree, 0, &manager, 0);
    manager.VirtualTransfer(generate);
    tree.GetNode(tree.Root().GetIndex()).m_Version = 1;
    const char* const renames[][2] = {{"m_QueriesHitTriggers", "m_RaycastsHitTriggers"},
                                      {"m_BounceThreshold", "m_BounceTreshold"},
                                      {"m_DefaultSolverIterations", "m_SolverIterationCount"},
                                      {"m_DefaultSolverVelocityIterations", "m_SolverVelocityIterations"}};
    for (const auto& rename : renames)
    {
        const TypeTreeIterator field = tree.Root().FindChildByPath(rename[0]);
        if (!field.IsNull())
            tree.GetNode(field.GetIndex()).m_NameOffset = tree.FindOrAddString(rename[1]);
    }
}

inline void SafeRead(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    object.VirtualTransfer(transfer);
}

// Reads one input; the object model must be initialized. Never writes outside the objects.
inline void ReadInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t selector = data[0];
    const bool audio = (selector & kAudioSelectorBit) != 0;
    const bool physics = !audio && (selector & kPhysicsSelectorBit) != 0;
    const bool physics2D = !audio && !physics && (selector & kPhysics2DSelectorBit) != 0;
    const bool quality = !audio && !physics && !physics2D && (selector & 1) != 0;
    const Reader reader = static_cast<Reader>((selector >> 1) & 3);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(data + 1, data + size);

    Object* object = audio       ? static_cast<Object*>(Produce<AudioManager>())
                     : physics     ? static_cast<Object*>(Produce<PhysicsManager>())
                     : physics2D ? static_cast<Object*>(Produce<Physics2DSettings>())
                     : quality ? static_cast<Object*>(Produce<QualitySettings>())
                               : static_cast<Object*>(Produce<PlayerSettings>());
    if (reader == kStream || reader == kSwapped)
    {
        MemoryCacheReader source(bytes);
        if (reader == kStream)
        {
            StreamReadTransfer transfer(0);
            transfer.SetupRead(source, 0, bytes.size());
            object->VirtualTransfer(transfer);
            transfer.EndRead();
        }
        else
        {
            SwappedStreamReadTransfer transfer(0);
            transfer.SetupRead(source, 0, bytes.size());
            object->VirtualTransfer(transfer);
            transfer.EndRead();
        }
    }
    else
    {
        TypeTree tree;
        if (reader == kSafeCurrent || audio)
        {
            TypeTreeTransfer generate(tree, 0, object, 0);
            object->VirtualTransfer(generate);
        }
        else if (physics)
            OldPhysicsTree(*object, tree);
        else if (physics2D)
            OldPhysics2DTree(*object, tree);
        else if (!quality)
            OldTree<FormerNamesPlayerSettingsLayout>(tree);
        else if ((selector & 8) != 0)
            OldTree<Version4QualitySettingsLayout>(tree);
        else
            OldTree<Version3QualitySettingsLayout>(tree);
        SafeRead(*object, tree, bytes);
    }
    object->CheckConsistency();
    if (audio)
    {
        // What the output set-up sizes and chooses from: every clamp must hold after any input.
        const AudioManager& manager = *static_cast<AudioManager*>(object);
        if (manager.m_DefaultSpeakerMode < 1 || manager.m_DefaultSpeakerMode > 7 || manager.m_SampleRate < 0 ||
            manager.m_SampleRate > 96000 || manager.m_DSPBufferSize < 0 || manager.m_DSPBufferSize > 8192 ||
            manager.m_VirtualVoiceCount < 1 || manager.m_VirtualVoiceCount > 4095 || manager.m_RealVoiceCount < 1 ||
            manager.m_RealVoiceCount > 255 || !(manager.m_Volume >= 0.0f && manager.m_Volume <= 1.0f) ||
            !(manager.m_RolloffScale >= 0.0f && manager.m_RolloffScale <= 10.0f) ||
            !(manager.m_DopplerFactor >= 0.0f && manager.m_DopplerFactor <= 10.0f))
            __builtin_trap();
    }
    else if (physics)
    {
        // What the filter shader and the scene setup read after loading: the 32 matrix words.
        PhysicsManager& manager = *static_cast<PhysicsManager*>(object);
        for (int32_t layer = 0; layer < kPhysicsLayerCount; ++layer)
            (void)manager.GetIgnoreLayerCollision(layer, kPhysicsLayerCount - 1 - layer);
        manager.AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    else if (physics2D)
    {
        // What the layer queries and the contact filter read after loading: rows 0..31.
        Physics2DSettings& settings = *static_cast<Physics2DSettings*>(object);
        for (int32_t layer = 0; layer < kPhysics2DLayerCount; ++layer)
            (void)settings.GetIgnoreLayerCollision(layer, kPhysics2DLayerCount - 1 - layer);
    }
    else if (quality)
    {
        // What readers of the current level touch after loading.
        QualitySettings& settings = *static_cast<QualitySettings*>(object);
        (void)settings.GetCurrent().antiAliasing;
        (void)settings.GetQualitySettingsNames();
    }
    else
    {
        PlayerSettings& settings = *static_cast<PlayerSettings*>(object);
        (void)settings.IsAspectRatioSupported(settings.defaultScreenWidth, settings.defaultScreenHeight);
        (void)settings.m_SplashScreen.GetOverlayOpacity();
    }
    DeleteObjectLocked(object);
}
} // namespace settingsfuzz
