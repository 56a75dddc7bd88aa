#pragma once
// What the tests of the player's frames share: a fresh folder under /tmp, the folder written by
// our builder in a child process (so the test's own process starts the engine from nothing), the
// start-up as the player's main routine does it on OpenGL core (Mesa's llvmpipe through EGL, a
// pbuffer as the back buffer), frames through the player loop, the back buffer read back, and the
// shut-down. The run-time is set up by the first start and shut down after the process's last
// test, as the player does once in its life; between the two the engine may quit and start again
// (a folder written after that is written by the engine's classes, brought up again in the child).
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class Camera;
class GfxDevice;
class Light;
class LocalFileSystemHandlerInterface;
class Mesh;

// The back buffer's width and height.
constexpr int kPlayerFrameSize = 32;

LocalFileSystemHandlerInterface* MakePlayerFrameLocalHandler();

// The headless desktop: the size of the device's pbuffer back buffer.
class PbufferScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kPlayerFrameSize; }
    int GetHeight() const override { return kPlayerFrameSize; }
};

// A fresh folder from a mkdtemp pattern (TemporaryPath("<name>-XXXXXX")); empty when none could be made.
std::string MakePlayerFrameRoot(const std::string& pattern);

// Runs `run` in a child process; true when it exited with 0.
bool RunInChildProcess(const std::function<int()>& run);

// In the writer's child: the classes the engine's start-up registers and the local disk as the
// file system, as the builder needs them.
void PrepareFolderWriter();
// The writer child's exit code: 0 once the folder is written, 1 with the builder's error on stderr.
int WriteFolderForPlayer(const std::string& data, const DataFolderDescription& description);
// The builder's quad mesh "Quad", for QuadFrameDescription.
Mesh* MakeFrameQuad();
// A first scene in which the quad fills the frame: root 0 at the origin is for its renderer
// (AddFrameQuadRenderer), root 1 one unit before it an orthographic camera of size 0.5 that clears
// to black; the quad is the first asset.
DataFolderDescription QuadFrameDescription(Mesh* quad);
// The quad's filter and renderer on root 0, after the components described so far: the renderer
// draws with the material of that name and the further members given as text (none, or such as
// R"("m_LightmapIndex": 0)").
void AddFrameQuadRenderer(DataFolderDescription& description, const char* material, const char* rendererFields = "");

// Starts the engine on the folder as the player does: the software rasterizer, the command line
// ("player" and `arguments`), the OpenGL device's factory, the run-time set-up, the managed
// runtime from the folder's "Mono" and "Managed" folders when it has scripting (a folder without
// "Mono/mono.dll" starts without), the engine without and with graphics, and the first scene,
// which has `onscreenCameras` onscreen cameras. False, with the test's failure, when a step
// failed; the device not being OpenGL core fails the test but not the start.
bool StartPlayer(const std::string& data, std::initializer_list<const char*> arguments = {},
                 size_t onscreenCameras = 1);
// `count` frames through the player loop.
void StepPlayerFrames(int count);
// The player's quit (forced, so its quit event runs before the engine's clean-up), the device's
// destruction and the managed runtime's unloading when it was loaded, then the root's removal
// when one is named. The run-time stays up for a later start.
void StopPlayer(const std::string& root = {});

// The back buffer as RGBA rows, numbered from the bottom as the readback gives them.
std::vector<uint8_t> ReadBackBuffer(GfxDevice& device);
// The RGB of one pixel of a read back buffer, or of the back buffer itself.
std::vector<int> PixelAt(const std::vector<uint8_t>& rgba, int x, int y);
std::vector<int> ReadPixel(GfxDevice& device, int x, int y);

// The pixel position of a world point through the camera's view and projection.
Vector2f ScreenPosition(Camera& camera, const Vector3f& point);
Quaternionf RotationAboutY(float degrees);
// The loaded scene's one light (the test fails when it has another count).
Light* FindTheSceneLight();
