/*
 * Turns the demo scene's constants into a DataFolderDescription and hands it to the folder writer.
 * WriteDemoDataFolder overwrites the scene fields of the caller's description, so what it does not
 * assign is passed on as received. Roots, scripts, meshes and materials refer to each other by
 * position in their lists, so reordering one list means changing the indices that point into it.
 * The two meshes are live objects made just before the write and destroyed right after it.
 */
#include "Tools/DataFolderBuilder/DemoSceneBuilder.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/DemoScene.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// EulerToQuaternion is given radians, so the light's 50 degrees go in as about 0.873.
constexpr float kDemoDegreesToRadians = 3.14159265358979f / 180.0f;

// The builder's cube, 24 vertices with normals and 36 indices, is a unit cube.
static_assert(DemoScene::kCubeSize == 1.0f);
Mesh* MakeDemoCube()
{
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kCube;
    options.channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    return MakeBuilderMesh("Cube", options);
}

// A square at y = 0 facing up, the plane's size across.
Mesh* MakeDemoPlane()
{
    Mesh* plane = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    plane->SetName("Plane");
    // Half of 10 is 5, so the corners run from -5 to 5 in x and z and the plane is centred on its
    // root.
    const float half = DemoScene::kPlaneSize * 0.5f;
    const Vector3f positions[4] = {{-half, 0.0f, -half}, {half, 0.0f, -half}, {half, 0.0f, half}, {-half, 0.0f, half}};
    const Vector3f normals[4] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // Corners 0, 3, 2 run clockwise seen from above: the edges (0, 0, 10) and (10, 0, 10) have a
    // cross product along +y, the side the normals point to. Swapping two indices of a triangle
    // would turn its face downwards.
    const uint32_t indices[6] = {0, 3, 2, 0, 2, 1};
    plane->SetVertices(positions, 4);
    plane->SetNormals(normals, 4);
    plane->SetUVs(0, uvs, 2, 4);
    plane->SetSubMeshCount(1, true);
    plane->SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
    plane->RecalculateBounds();
    return plane;
}

ColorRGBAf DemoOpaque(const ColorRGBAf& color)
{
    return ColorRGBAf(color.r, color.g, color.b, 1.0f);
}
} // namespace

bool WriteDemoDataFolder(const core::string& folder, DataFolderDescription description, const DemoSceneFiles& files,
                         core::string* error, int renderingPath)
{
    using namespace DemoScene;
    description.defaultScreenWidth = kScreenWidth;
    description.defaultScreenHeight = kScreenHeight;
    description.defaultIsFullScreen = false;
    description.defaultIsNativeResolution = false;
    description.displayResolutionDialog = 0;
    // Single-sampled, so the silhouette's pixels are the cube's own colours.
    description.antiAliasing = 0;
    description.shadowDistance = kShadowDistance;

    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = files.runtimeLibrary;
    description.scripting.corlib = files.corlib;
    description.scripting.engineAssembly = files.engineAssembly;
    description.scripting.gameAssemblies = {files.scriptsAssembly};
    // The script entry names its assembly by file name alone: "/build/Game.dll" gives "Game.dll",
    // and a path without a slash is used whole.
    const core::string& assembly = files.scriptsAssembly;
    const size_t slash = assembly.rfind('/');
    description.scripting.scripts = {{"DemoSpinner", "", slash == core::string::npos ? assembly : assembly.substr(slash + 1)}};

    // Roots: the cube, the plane, the camera, the light.
    description.rootName = "Cube";
    // The behaviour, the camera, the light and the renderers below use these root indices: 0 cube,
    // 1 plane, 2 camera, 3 light. Positions and rotations must stay in the same order.
    description.rootCount = 4;
    Quaternionf cameraRotation = Quaternionf::identity();
    LookRotationToQuaternion(kCameraTarget - kCameraPosition, Vector3f(0.0f, 1.0f, 0.0f), cameraRotation);
    const Quaternionf lightRotation = EulerToQuaternion(kLightEulerDegrees * kDemoDegreesToRadians);
    description.rootPositions = {kCubePosition, Vector3f(0.0f, 0.0f, 0.0f), kCameraPosition, Vector3f(0.0f, 3.0f, 0.0f)};
    description.rootRotations = {Quaternionf::identity(), Quaternionf::identity(), cameraRotation, lightRotation};

    DataFolderBehaviour spinner;
    spinner.root = 0;
    spinner.script = 0;
    DataFolderBehaviour::Field path;
    path.name = "screenshotPath";
    path.kind = DataFolderBehaviour::Field::kString;
    path.stringValue = kScreenshotFileName;
    DataFolderBehaviour::Field frame;
    // Both integer fields leave kind at its default and set intValue; the string and float fields
    // set kind along with their value.
    frame.name = "captureFrame";
    frame.intValue = kCaptureFrame;
    DataFolderBehaviour::Field framerate;
    framerate.name = "captureFramerate";
    framerate.intValue = kCaptureFramerate;
    DataFolderBehaviour::Field speed;
    speed.name = "degreesPerSecond";
    speed.kind = DataFolderBehaviour::Field::kFloat;
    speed.floatValue = kSpinDegreesPerSecond;
    spinner.fields = {path, frame, framerate, speed};
    description.behaviours = {spinner};

    DataFolderCamera camera;
    camera.root = 2;
    camera.clearFlags = 2; // solid colour
    camera.backgroundColor = kClearColor;
    camera.fieldOfView = kFieldOfViewDegrees;
    camera.nearClipPlane = kNearClip;
    camera.farClipPlane = kFarClip;
    camera.renderingPath = renderingPath;
    description.cameras = {camera};

    DataFolderLight light;
    light.root = 3;
    light.type = 1; // directional
    light.color = kLightColor;
    light.intensity = kLightIntensity;
    light.shadowType = 1; // hard
    light.shadowStrength = 1.0f;
    description.lights = {light};

    DataFolderRenderSettings settings;
    settings.ambientMode = 3; // flat
    settings.ambientSkyColor = settings.ambientEquatorColor = settings.ambientGroundColor = DemoOpaque(kAmbient);
    settings.ambientIntensity = 1.0f;
    settings.sun = 0;
    description.renderSettings = settings;

    Mesh* cube = MakeDemoCube();
    Mesh* plane = MakeDemoPlane();
    // The cube has index 0 and the plane index 1 in assets, materials and roots alike, and the
    // renderers below depend on that.
    description.assets = {cube, plane};
    description.materials = {{"Cube", 0, {{"_Color", DemoOpaque(kCubeAlbedo)}}},
                             {"Plane", 0, {{"_Color", DemoOpaque(kPlaneAlbedo)}}}};
    description.materialShaderNames = {{0, ShaderBuilder::kStandardShaderName}, {1, ShaderBuilder::kStandardShaderName}};
    description.meshRenderers = {{0, 0, {0}}, {1, 1, {1}}};
    // The result is held until both meshes are destroyed, so a failed write frees them too.
    const bool written = WriteDataFolder(folder, description, error);
    DestroyObjectChecked(cube, true);
    DestroyObjectChecked(plane, true);
    return written;
}
