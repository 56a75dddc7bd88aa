#pragma once
// Writes player data folders from live engine objects: each object goes through its own class
// Transfer (with its generated type tree) into a serialized file of format version 17, so the
// files are exactly what the player's reader expects. Used by tests, later tools and the demo.
// Needs the object model initialized; main thread only.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class Object;

// One serialized file being assembled. References between objects added to the same builder
// are stored as local references (file id 0); any other reference is stored as null.
class SerializedFileBuilder
{
public:
    // The object stays owned by the caller and must live until Build returns.
    void AddObject(int64_t localIdentifier, Object& object);
    // The whole file; empty when an object could not be written.
    std::vector<uint8_t> Build() const;
    // False, with the error logged, when the file cannot be written.
    bool WriteToFile(const core::string& path) const;

private:
    struct Entry
    {
        int64_t localIdentifier;
        Object* object;
    };
    std::vector<Entry> m_Objects;
};

// What goes into a data folder.
struct DataFolderDescription
{
    // Scene paths in build order; scene 0 is the one written as "level0".
    std::vector<core::string> scenes{"Assets/Scenes/Main.nimbo"};
    core::string engineVersion = "5.5.0f3";
    // The name of the one root game object (with a Transform) of "level0".
    core::string rootName = "Root";
    // The TimeManager's stored settings.
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1.0f;
    float maximumParticleDeltaTime = 0.03f;
};

// Writes "globalgamemanagers" (the InputManager with its default axes, the TimeManager and the
// BuildSettings, each at its manager slot's local id),
// "sharedassets0.assets" (a PreloadData at local id 1) and "level0" into an existing folder.
// False, with the error logged, on the first file that fails.
bool WriteDataFolder(const core::string& folder, const DataFolderDescription& description);

// Local identifiers of what WriteDataFolder writes.
inline constexpr int64_t kInputManagerLocalIdentifier = 2;   // manager slot 1 + 1
inline constexpr int64_t kTimeManagerLocalIdentifier = 8;    // manager slot 7 + 1
inline constexpr int64_t kBuildSettingsLocalIdentifier = 11; // manager slot 10 + 1
inline constexpr int64_t kPreloadDataLocalIdentifier = 1;
inline constexpr int64_t kLevelRootLocalIdentifier = 1;
inline constexpr int64_t kLevelRootTransformLocalIdentifier = 2;
