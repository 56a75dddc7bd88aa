/*
 * Draws a sky by placing a huge mesh around the camera, loading the sun into the device's built-in
 * shader values and then drawing one of two cached meshes pass by pass. RenderSkybox drives this
 * order, with matrices and lighting in place before the first pass is set. The mesh buffers live
 * in file-level state together with the device that made them, and each getter checks that device
 * before it touches a buffer. The reflection probe flag is the other shared state and affects the
 * sun colour alone. Scene settings are read through two small functions that accept missing
 * settings.
 */
#include "Runtime/Rendering/SkyboxDrawing.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Light modes the sky tests, as the shader system numbers them.
constexpr int kSkyLightModeAlways = 0;
constexpr int kSkyLightModeVertex = 1;
constexpr int kSkyLightModeForwardBase = 4;
constexpr int kSkyLightModeForwardAdd = 5;
constexpr int kSkyLightModePrePassBase = 6;
constexpr int kSkyLightModePrePassFinal = 7;
constexpr uint32_t kSkyOpaqueWhite = 0xFFFFFFFFu;

struct SkyCubeVertex
{
    float position[3];
    uint32_t color;
    float uv[2];
};
// 12 bytes of position, 4 of colour and 8 of uv. SkyVertexFormat hard-codes the offsets 0, 12 and
// 16, so padding or a reordered field would make the shader read the wrong bytes.
static_assert(sizeof(SkyCubeVertex) == 24);

// Shares its first 16 bytes of layout with SkyCubeVertex, so one format function serves both. Only
// the size of the last field differs, 12 bytes instead of 8.
struct SkySphereVertex
{
    float position[3];
    uint32_t color;
    float direction[3];
};
static_assert(sizeof(SkySphereVertex) == 28);

// Each face as seen from inside: top-left, top-right, bottom-right, top-left, bottom-right,
// bottom-left, in face order +Z, -Z, +X, -X, +Y, -Y.
constexpr float kSkyCubeCorners[6][6][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
// Indexed by corner alone, in the corner order of the table above, so all six faces share one
// mapping: top-left is (0, 1) and bottom-right is (1, 0).
constexpr float kSkyCubeUVs[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};

// The cached meshes and their owner. Both buffers belong to the recorded device, and the vertex
// count is kept because the positions are not kept after the sphere is built.
struct SkyBuffers
{
    GfxDevice* device = nullptr;
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    uint32_t sphereVertexCount = 0;
};
SkyBuffers s_SkyBuffers;
bool s_SkyRenderingReflectionProbe = false;

// Buffers of a device that is no longer current cannot be deleted through another one: they
// are dropped with it.
void ForgetSkyBuffersOfOtherDevice(GfxDevice& device)
{
    // Replacing the whole struct also nulls both buffers and the count, which makes the getters
    // build again on the new device.
    if (s_SkyBuffers.device != &device)
        s_SkyBuffers = SkyBuffers{&device};
}

// Takes the cache slot by reference: the lost buffer is deleted and its slot nulled, and that null
// is what tells the getter to rebuild.
void DropIfLost(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer != nullptr && buffer->IsContentsLost())
    {
        device.DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

Vector3f MidpointOnSphere(const Vector3f& a, const Vector3f& b)
{
    // The flat midpoint lies inside the sphere, so it is pushed out again: (1,0,0) and (0,1,0)
    // give (0.5,0.5,0), then about (0.707,0.707,0).
    return Normalized(Vector3f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f));
}

float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

struct SkyTriangle
{
    Vector3f v[3];
};

// Cuts a triangle into three corner triangles and a middle one, each listed in the winding of the
// input. The corners are read through references into t while out grows, so out must not be the
// vector that holds t.
void SubdivideSkyTriangle(const SkyTriangle& t, std::vector<SkyTriangle>& out)
{
    const Vector3f& a = t.v[0];
    const Vector3f& b = t.v[1];
    const Vector3f& c = t.v[2];
    const Vector3f ab = MidpointOnSphere(a, b), bc = MidpointOnSphere(b, c), ca = MidpointOnSphere(c, a);
    out.push_back({{a, ab, ca}});
    out.push_back({{ab, b, bc}});
    out.push_back({{bc, ca, ab}});
    out.push_back({{c, ca, bc}});
}

// Splits off the corner that lies apart from the two closest heights, so rows near the horizon
// get finer.
void SplitSkyTriangleAtHorizon(const SkyTriangle& t, std::vector<SkyTriangle>& out)
{
    // a and b become the pair that stays together and c the corner cut off. With heights 0, 0 and
    // 0.4 for p, q and r, the first branch makes r the corner and puts the new edge between the
    // two rows. Each branch assigns a, b, c in the reverse winding of p, q, r, and the triangles
    // pushed below reverse it once more, so the input's winding survives. A new branch must keep
    // to this.
    const Vector3f &p = t.v[0], &q = t.v[1], &r = t.v[2];
    const float dPQ = std::fabs(p.y - q.y), dQR = std::fabs(q.y - r.y), dPR = std::fabs(p.y - r.y);
    Vector3f a, b, c;
    if (dQR > dPQ && dPQ < dPR)
    {
        c = r, b = p, a = q;
    }
    else if (dQR >= dPQ || dPR <= dQR)
    {
        c = q, b = r, a = p;
    }
    else
    {
        c = p, b = q, a = r;
    }
    const Vector3f m1 = MidpointOnSphere(b, c), m2 = MidpointOnSphere(a, c);
    out.push_back({{c, m1, m2}});
    // What is left after the corner is the quad a, b, m1, m2. It is cut along its shorter
    // diagonal, which avoids long thin triangles.
    if (DistanceSquared(m2, b) > DistanceSquared(m1, a))
    {
        out.push_back({{m1, b, a}});
        out.push_back({{m2, m1, a}});
    }
    else
    {
        out.push_back({{m2, m1, b}});
        out.push_back({{m2, b, a}});
    }
}

// Position, colour and texture coordinate in one stream.
const VertexFormat* SkyVertexFormat(int texCoordDimension)
{
    // The third component count is the caller's: 2 for the cube's uv, 3 for the sphere's
    // direction. Both start at byte 16, behind position and colour.
    ChannelInfo layout[kShaderChannelCount] = {};
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, uint8_t(texCoordDimension)};
    return VertexFormatCache::GetVertexFormat(layout);
}

// Looks through every subshader, not just the one about to be drawn, so a single lit pass in an
// inactive subshader is enough to send a six-pass shader to the sphere.
bool SkyShaderHasLitPass(const RuntimeShader& runtime)
{
    for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = runtime.GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const int mode = subShader.GetPass(p)->GetLightMode();
            if (mode == kSkyLightModeVertex || mode == kSkyLightModeForwardBase || mode == kSkyLightModeForwardAdd ||
                mode == kSkyLightModePrePassBase || mode == kSkyLightModePrePassFinal)
                return true;
        }
    }
    return false;
}

void DrawSkyRange(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, const VertexFormat* format,
                  const uint32_t* channels, uint32_t firstVertex, uint32_t vertexCount)
{
    // A missing buffer or a pass that could not be set skips this one draw; the caller's loop goes
    // on with the next pass.
    if (buffer == nullptr || format == nullptr || channels == nullptr)
        return;
    VertexStreamSource stream{buffer, stride};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, format->GetVertexDeclaration(*channels, nullptr), *channels);
}

// Sets world and projection but not the view matrix, so the caller must already have put the
// camera's view on the device.
void SetupSkyboxMatrices(GfxDevice& device, Camera& camera)
{
    const float farClip = camera.GetFar();
    const float nearClip = camera.GetNear() * 0.01f;
    Matrix4x4f world;
    // The scale makes the unit meshes reach ten times the far distance, and the translation below
    // centres them on the eye. No rotation is added, so mesh axes stay world axes and the view
    // matrix alone turns the sky.
    world.SetScale(Vector3f(10.0f * farClip, 10.0f * farClip, 10.0f * farClip));
    const Vector3f position = camera.GetPosition();
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection = camera.GetSkyboxProjectionMatrix(nearClip);
    // Depth pinned just inside the far plane.
    projection.Get(2, 2) = -0.999999f;
    // For a perspective camera a point at distance d gets clip z 0.999999d - 1.999999n and w d,
    // where n is the reduced near distance. Depth is then 0.999999 - 1.999999n/d: with n 0.003 and
    // d 10000 about 0.9999984, so it hardly depends on the mesh's size.
    projection.Get(2, 3) = -1.999999f * nearClip;
    // This also makes w grow with distance for an orthographic camera, which started from the
    // identity, so its sky is still seen in perspective.
    projection.Get(3, 2) = -1.0f;
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    UpdateDeviceFrustumPlanes(device);
}

void SetupSkyboxLighting(GfxDevice& device, ShaderStateContext& state)
{
    const SkyboxSun sun = GetSceneSkyboxSun();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Inside a probe render only the colour is dropped; the direction below still follows the sun,
    // so a shader can rely on it in both cases.
    const bool lit = sun.present && !s_SkyRenderingReflectionProbe;
    values.SetVectorParam(kShaderVecLightColor0Forward,
                          lit ? Vector4f(sun.color.r, sun.color.g, sun.color.b, sun.color.a) : Vector4f(0, 0, 0, 0));
    const Vector3f direction = sun.present ? sun.direction : Vector3f(0.0f, 0.0f, -1.0f);
    // The zero in w marks this as a direction, not a position.
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    SetupVertexLitLights(0, nullptr, state, device, nullptr, false);
    // The sky is not lit by the ambient probe it feeds.
    for (int i = kShaderVecSHAr; i <= kShaderVecSHC; ++i)
        values.SetVectorParam(BuiltinShaderVectorParam(i), Vector4f(0, 0, 0, 0));
}

ShaderStateContext& SkyShaderState()
{
    // Used when there is no global state. Being static, it keeps its contents from one call to the
    // next.
    static ShaderStateContext s_Fallback;
    ShaderStateContext* state = GetGlobalShaderState();
    return state != nullptr ? *state : s_Fallback;
}
} // namespace

// Starts from the eight faces of an octahedron wound to face the centre, where the camera sits.
// Three rounds of four-way subdivision give 32, 128 and then 512 triangles, and two more rounds
// split only the triangles near the horizon.
void BuildSkyboxSpherePositions(std::vector<Vector3f>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<SkyTriangle> triangles = {
        {{up, nz, px}},   {{up, px, pz}},   {{up, pz, nx}},   {{up, nx, nz}},
        {{down, px, nz}}, {{down, pz, px}}, {{down, nx, pz}}, {{down, nz, nx}},
    };
    std::vector<SkyTriangle> next;
    for (int pass = 0; pass < 3; ++pass)
    {
        next.clear();
        for (const SkyTriangle& t : triangles)
            SubdivideSkyTriangle(t, next);
        triangles.swap(next);
    }
    for (const float threshold : {0.5f, 0.25f})
    {
        next.clear();
        for (const SkyTriangle& t : triangles)
        {
            // The corner farthest from the horizon decides. Corner heights 0.1, 0.2 and 0.6 leave
            // a triangle whole in both rounds; 0.1, 0.2 and 0.4 split it in the first, and its
            // pieces are judged again against 0.25.
            const float height =
                std::max({std::fabs(t.v[0].y), std::fabs(t.v[1].y), std::fabs(t.v[2].y)});
            if (height > threshold)
                next.push_back(t);
            else
                SplitSkyTriangleAtHorizon(t, next);
        }
        triangles.swap(next);
    }
    out.clear();
    out.reserve(triangles.size() * 3);
    for (const SkyTriangle& t : triangles)
        for (const Vector3f& v : t.v)
            out.push_back(Normalized(v));
}

GfxBuffer* GetSkyboxCubeBuffer(GfxDevice& device)
{
    // Must come first: the next line may delete the buffer through this device, which is only
    // right once buffers of another device have been forgotten.
    ForgetSkyBuffersOfOtherDevice(device);
    DropIfLost(device, s_SkyBuffers.cube);
    if (s_SkyBuffers.cube != nullptr)
        return s_SkyBuffers.cube;
    SkyCubeVertex vertices[36];
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            // Faces lie six vertices apart, which is what lets RenderSkybox draw face 2 as
            // vertices 12 to 17.
            SkyCubeVertex& v = vertices[face * 6 + i];
            std::memcpy(v.position, kSkyCubeCorners[face][i], sizeof(v.position));
            v.color = kSkyOpaqueWhite;
            v.uv[0] = kSkyCubeUVs[i][0];
            v.uv[1] = kSkyCubeUVs[i][1];
        }
    // If creation fails the slot stays null, the caller draws nothing and the next call tries
    // again.
    s_SkyBuffers.cube = device.CreateVertexBuffer();
    if (s_SkyBuffers.cube != nullptr)
        device.UpdateBuffer(s_SkyBuffers.cube, 0, 0, sizeof(vertices), vertices, 0);
    return s_SkyBuffers.cube;
}

GfxBuffer* GetSkyboxSphereBuffer(GfxDevice& device, uint32_t& vertexCount)
{
    ForgetSkyBuffersOfOtherDevice(device);
    DropIfLost(device, s_SkyBuffers.sphere);
    if (s_SkyBuffers.sphere == nullptr)
    {
        std::vector<Vector3f> positions;
        BuildSkyboxSpherePositions(positions);
        std::vector<SkySphereVertex> vertices(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Vector3f& p = positions[i];
            // On a unit sphere around the origin a point is also its own direction, so the
            // position doubles as the texture coordinate.
            vertices[i] = SkySphereVertex{{p.x, p.y, p.z}, kSkyOpaqueWhite, {p.x, p.y, p.z}};
        }
        s_SkyBuffers.sphere = device.CreateVertexBuffer();
        s_SkyBuffers.sphereVertexCount = static_cast<uint32_t>(vertices.size());
        if (s_SkyBuffers.sphere != nullptr)
            device.UpdateBuffer(s_SkyBuffers.sphere, 0, 0, vertices.size() * sizeof(SkySphereVertex), vertices.data(),
                                0);
    }
    // Written on every call, also when the buffer was already there, since the caller starts from
    // zero.
    vertexCount = s_SkyBuffers.sphereVertexCount;
    return s_SkyBuffers.sphere;
}

void ReleaseSkyboxBuffers()
{
    // Buffers are deleted only while their device is the current one; otherwise the pointers are
    // merely dropped by the reset below.
    if (s_SkyBuffers.device != nullptr && s_SkyBuffers.device == GetCurrentGfxDevice())
    {
        if (s_SkyBuffers.cube != nullptr)
            s_SkyBuffers.device->DeleteBuffer(s_SkyBuffers.cube);
        if (s_SkyBuffers.sphere != nullptr)
            s_SkyBuffers.device->DeleteBuffer(s_SkyBuffers.sphere);
    }
    s_SkyBuffers = SkyBuffers();
}

void SetSkyboxRenderingReflectionProbe(bool rendering)
{
    // The flag stays until it is set back, so whoever sets it for a probe must clear it
    // afterwards.
    s_SkyRenderingReflectionProbe = rendering;
}

void RenderSkybox(Material* material, Camera& camera)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A shader without subshaders has to stop here, because the clamp below needs an upper bound
    // of at least 0.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    // Takes the matrices before SetupSkyboxMatrices overwrites them and puts them back when the
    // function returns, so it must stay above that call.
    DeviceMatricesState savedMatrices(*device);
    const int savedStereo = device->GetSinglePassStereo();
    ShaderStateContext& state = SkyShaderState();
    SetupSkyboxMatrices(*device, camera);
    SetupSkyboxLighting(*device, state);

    // An index out of range is pulled to the nearest subshader: -1 becomes 0, and 3 becomes 1 when
    // there are two.
    const int subShaderIndex = std::clamp(runtime->GetActiveSubShaderIndex(), 0, runtime->GetSubShaderCount() - 1);
    const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    if (subShader.GetPassCount() == 6 && !SkyShaderHasLitPass(*runtime))
    {
        GfxBuffer* cube = GetSkyboxCubeBuffer(*device);
        const VertexFormat* format = SkyVertexFormat(2);
        for (int face = 0; face < 6; ++face)
        {
            // Pass number and face number are the same thing here. The pass must be set before the
            // draw, which needs the channel mask it returns.
            const uint32_t* channels = material->SetPass(face, state, subShaderIndex, true);
            DrawSkyRange(*device, cube, sizeof(SkyCubeVertex), format, channels, uint32_t(face * 6), 6);
        }
    }
    else
    {
        uint32_t vertexCount = 0;
        GfxBuffer* sphere = GetSkyboxSphereBuffer(*device, vertexCount);
        const VertexFormat* format = SkyVertexFormat(3);
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            // Additive, prepass and other passes are skipped. Each pass that remains draws the
            // whole sphere again over the one before.
            const int mode = subShader.GetPass(pass)->GetLightMode();
            if (mode != kSkyLightModeAlways && mode != kSkyLightModeVertex && mode != kSkyLightModeForwardBase)
                continue;
            const uint32_t* channels = material->SetPass(pass, state, subShaderIndex, true);
            DrawSkyRange(*device, sphere, sizeof(SkySphereVertex), format, channels, 0, vertexCount);
        }
    }
    // The stereo mode is not part of the saved matrices, so it is compared and restored by hand,
    // and set only if the draw changed it.
    if (device->GetSinglePassStereo() != savedStereo)
        device->SetSinglePassStereo(savedStereo);
}

Material* GetSceneSkyboxMaterial()
{
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings the result is null, which RenderSkybox takes as nothing to draw.
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

SkyboxSun GetSceneSkyboxSun()
{
    // Starts as no sun, with zero colour and direction (0, 0, -1); each early exit returns these
    // defaults.
    SkyboxSun sun;
    const RenderSettings* settings = GetRenderSettings();
    const Light* light = settings != nullptr ? settings->GetSun() : nullptr;
    // Only an active, enabled directional sun lights the sky.
    if (light == nullptr || !light->IsAddedToManager() || light->GetType() != kLightDirectional)
        return sun;
    const SharedLightData& data = light->GetLightData();
    sun.present = true;
    sun.color = ColorRGBAf(data.shaderData.color[0], data.shaderData.color[1], data.shaderData.color[2],
                           data.shaderData.color[3]);
    // Shaders want the direction towards the sun, the opposite of the way it shines: a sun shining
    // straight down, (0,-1,0), gives (0,1,0).
    sun.direction = -data.GetForward();
    return sun;
}
