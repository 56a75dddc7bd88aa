#pragma once
// The process-wide map from texture ids to the native API textures of the executing device. It
// exists from the main device's creation to its destruction; registration and removal happen on
// the main thread or on the thread that executes the device, in command order, so it takes no
// lock. Outside that lifetime setting does nothing and lookups answer 0.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class NativeTextureMap : public HashMap<uint32_t, intptr_t>
{
public:
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;   // -1
    static constexpr uint32_t kDeletedKey = 0xFFFFFFFEu; // -2

    NativeTextureMap();

    // Replaces the value of an existing id, else inserts the pair (growing the table first).
    static void Set(TextureID texture, intptr_t nativeTexture);
};

class TextureIdMap
{
public:
    static void Initialize();
    static void Uninitialize();
    static bool IsInitialized();
    // Rebuilds the map at its minimum size when it holds elements.
    static void Reset();

    // The id's entry becomes a deleted one; nothing when absent.
    static void Remove(TextureID texture);
    static intptr_t QueryNativeTexture(TextureID texture);

    // Null outside the map's lifetime.
    static NativeTextureMap* GetMap();
};
