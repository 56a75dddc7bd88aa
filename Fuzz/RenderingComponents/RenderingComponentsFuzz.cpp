// One object of each rendering component class as a serialized file stores it, read with the
// stream readers (either byte order) or the tolerant reader over a stored tree, then awoken as
// after a load and asked for what rendering asks of it: its matrices, rectangles and point
// conversions against a small screen. Every input is read into one object of each class. Clip
// planes, sizes and the viewport come from the input; NaN or infinite values may make the
// matrices NaN, and nothing indexes by them. The first input byte picks the reader (0 native
// stream, 1 swapped stream, else a tree blob and data).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <limits>
#include <string>

namespace
{
template <typename T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void ExerciseCamera(Camera& camera)
{
    camera.AwakeFromLoad(kDidLoadFromDisk);
    camera.GetProjectionMatrix();
    camera.GetWorldToClipMatrix();
    camera.GetSkyboxProjectionMatrix(camera.GetNear());
    camera.GetCullingMatrix();
    camera.GetPixelRect();
    camera.GetRenderingPath();
    camera.WorldToScreenPoint(Vector3f(1.0f, 2.0f, 3.0f));
    camera.ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f));
    camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
    camera.ScreenToViewportPoint(Vector3f(0.0f, 0.0f, 1.0f));
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, Camera::kStereoEyeMono, corners);
    camera.GetProjectionNear();
    camera.GetProjectionFar();
    camera.GetFarPlaneWorldWidth();
}

void WriteCameraSeed(const std::string& folder, const char* name, bool orthographic, float nearPlane, float farPlane,
                     const Rectf& viewport, uint32_t cullingMask)
{
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetOrthographic(orthographic);
    camera->SetNear(nearPlane);
    camera->SetFar(farPlane);
    camera->SetNormalizedViewportRect(viewport);
    camera->SetCullingMask(cullingMask);
    camera->SetRenderingPath(3);
    WriteObjectFuzzSeeds(folder, name, *camera, sizeof(Camera));
    DeleteObjectLocked(camera);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static ScopedCameraTestScreen screen(64, 48);
    if (size == 0)
        return 0;
    // Later rendering component classes join here, each reading the same input.
    Camera* camera = NewObject<Camera>();
    FuzzReadObject(*camera, data[0], data + 1, data + size);
    ExerciseCamera(*camera);
    DeleteObjectLocked(camera);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    WriteCameraSeed(folder, "camera_perspective", false, 0.3f, 1000.0f, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    WriteCameraSeed(folder, "camera_ortho_half", true, -5.0f, 5.0f, Rectf(0.5f, 0.0f, 0.5f, 1.0f), 0x20u);
    WriteCameraSeed(folder, "camera_zero_planes", false, 0.0f, 0.0f, Rectf(0.8f, 0.2f, 0.5f, 0.0f), 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    WriteCameraSeed(folder, "camera_nan_planes", false, nan, inf, Rectf(nan, -inf, inf, nan), 0x20u);
    WriteCameraSeed(folder, "camera_ortho_inf", true, -inf, nan, Rectf(0.0f, 0.0f, inf, 1.0f), 1u);
}
