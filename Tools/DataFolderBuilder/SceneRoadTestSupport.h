#pragma once
// Common ground of the road tests that load a builder-written scene and step it through the
// player loop: the plain shader their renderers draw with, the folder loaded as the player's first
// scene with the folder as the working folder, one frame with the hooks and the camera cull the
// player's start-up installs, and the scenes' unload afterwards.
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <initializer_list>

class Camera;
class Scene;
struct TypeRecord;

// A GLSL shader, "Test/Plain", that draws positions in white.
ShaderBuilder::BuiltShader BuildPlainRoadShader();

// A device that records nothing and is always in a state to draw.
struct ReadyDeviceOnlyTestDevice final : DeviceOnlyTestDevice
{
    bool IsValidState() override { return true; }
};

// One player-loop frame whose cameras render through render; the loop's and the render manager's
// hooks are put back afterwards. A given device is the thread's current device for the frame only
// (none afterwards); without one the frame draws on the thread's current device.
void RunCameraCullFrame(void (*render)(Camera&, int), GfxDevice* device = nullptr);

// Unloads every loaded scene and ends the preload manager (the working folder stays).
void UnloadEveryScene();

// Deletes the persistent objects of these types (what the scene's load read from the folder).
void DeletePersistentObjectsOf(std::initializer_list<const TypeRecord*> types);

// For fixtures with another base (the OpenGL ones) as well as for SceneRoadTest.
class SceneRoadFolder : protected LocalDiskFolder
{
protected:
    // As the player does: the data folder becomes the working folder, which the scene's references
    // to its assets are relative to, and its "level0" loads as the first scene.
    Scene* LoadFirstScene();
    // Puts the working folder back, unloads every scene and ends the preload manager.
    void UnloadScenes();

    core::string m_PreviousDirectory;
};

class SceneRoadTest : public ::testing::Test, protected SceneRoadFolder
{
};
