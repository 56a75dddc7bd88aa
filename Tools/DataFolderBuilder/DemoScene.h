#pragma once
// Every value of the demo scene, in one place: the builder writes the scene from these, and the
// end-to-end test computes what the captured frame must show from the same values.
//   A camera at kCameraPosition looking at kCameraTarget, clearing to kClearColor, over the
//   whole kScreenWidth x kScreenHeight window, forward path (deferred shading with the builder's
//   --deferred).
//   One white directional light at kLightEulerDegrees with hard shadows up to kShadowDistance.
//   A unit cube at kCubePosition (kCubeAlbedo) on a kPlaneSize x kPlaneSize plane at y = 0
//   (kPlaneAlbedo), both drawn with the built-in "Standard" shader (smoothness 0.5, metallic 0):
//   albedo x ambient + its direct light x shadow, the ambient flat from the render settings.
//   The cube's DemoSpinner script fixes the frame time at kCaptureFramerate, turns the cube by
//   kSpinDegreesPerSecond about world Y each frame, captures frame kCaptureFrame into
//   kScreenshotFileName (relative to the data folder) and quits two frames later.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

namespace DemoScene
{
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 720;

inline constexpr Vector3f kCameraPosition{0.0f, 2.0f, -6.0f};
inline constexpr Vector3f kCameraTarget{0.0f, 0.5f, 0.0f};
inline constexpr float kFieldOfViewDegrees = 60.0f;
inline constexpr float kNearClip = 0.3f;
inline constexpr float kFarClip = 100.0f;
inline constexpr ColorRGBAf kClearColor{0.19f, 0.30f, 0.47f, 1.0f};

// Applied about Z, then X, then Y, as a transform's Euler angles are.
inline constexpr Vector3f kLightEulerDegrees{50.0f, -30.0f, 0.0f};
inline constexpr ColorRGBAf kLightColor{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kLightIntensity = 1.0f;
// Every quality level's: the scene lies within it, so the map's texels stay small.
inline constexpr float kShadowDistance = 20.0f;

inline constexpr Vector3f kCubePosition{0.0f, 0.5f, 0.0f};
inline constexpr float kCubeSize = 1.0f;
inline constexpr ColorRGBAf kCubeAlbedo{0.8f, 0.2f, 0.2f, 1.0f};
inline constexpr float kPlaneSize = 10.0f;
inline constexpr ColorRGBAf kPlaneAlbedo{0.6f, 0.6f, 0.6f, 1.0f};
inline constexpr ColorRGBAf kAmbient{0.2f, 0.2f, 0.2f, 1.0f};

inline constexpr int kCaptureFramerate = 30;
inline constexpr int kCaptureFrame = 30;
inline constexpr float kSpinDegreesPerSecond = 45.0f;
inline constexpr const char* kScreenshotFileName = "DemoFrame.png";

// The cube's turn when the capture is taken: one fixed frame time per update.
inline constexpr float CaptureSpinDegrees()
{
    return kSpinDegreesPerSecond * float(kCaptureFrame) / float(kCaptureFramerate);
}
} // namespace DemoScene
