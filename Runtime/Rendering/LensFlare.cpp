/*
 * Draws lens flares as camera-facing textured quads, with a fade value kept per camera and per
 * flare. LensFlare components hold a slot in one shared FlareManager and push their state into it,
 * while FlareLayer components register the cameras whose fades are tracked. When a registered
 * camera renders, the manager casts rays on jobs to move each fade towards shown or hidden, copies
 * the visible flares into one block of memory, fills vertices and indices on geometry jobs, and
 * draws neighbouring flares of equal texture together. Slots have to be added before they can be
 * updated, and a camera that was not registered gets no flares.
 */
#include "Runtime/Rendering/LensFlare.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <type_traits>

TypeRecord Flare::s_TypeRecord{};
TypeRecord LensFlare::s_TypeRecord{};
TypeRecord FlareLayer::s_TypeRecord{};

namespace
{
// Created on first use by GetFlareManager and deleted by CleanupFlareManager. Code that must not
// bring the manager back to life tests this pointer directly instead of calling the accessor.
FlareManager* s_FlareManager = nullptr;
Material* s_FlareMaterial = nullptr;
// Kept beside the pointer so that cleanup can ask the object table whether the material still
// exists without dereferencing a pointer that may have gone stale.
InstanceID s_FlareMaterialID = 0;

// The same mask requests the vertex format, starts off the pass channels and describes the buffer
// to DrawChunk. It therefore has to agree with the position, colour and texture coordinate layout
// that the lane writers store.
constexpr uint32_t kFlareChannelMask = 0x0d;
VertexFormatPreset s_FlareVertexFormat;
const bool s_FlareVertexFormatRegistered = RegisterVertexFormatPreset(s_FlareVertexFormat, kFlareChannelMask);

// The format is looked up lazily because the runtime's oneStreamFormat hook may not be set yet.
// Until it is, the result is null, nothing is cached and the next call tries again; RenderFlares
// then passes a null vertex declaration.
const VertexFormat* FlareVertexFormat()
{
    if (s_FlareVertexFormat.format == nullptr)
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat != nullptr)
            s_FlareVertexFormat.format = runtime.oneStreamFormat(kFlareChannelMask);
    }
    return s_FlareVertexFormat.format;
}

void OnLensFlareTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<LensFlare*>(receiver)->OnTransformChanged();
}

// ---- Visibility

struct FlareVisibilityItem
{
    // Points into the camera's fade vector. Each item has its own slot, so parallel jobs write
    // without locking, but the vector must not be resized until the jobs have been waited for.
    float* fade;
    Vector3f viewport;
    // A world position for a local flare. For a directional one it is a direction, which the job
    // negates to look towards the source.
    Vector3f position;
    uint32_t ignoreLayers;
    float fadeSpeed;
    bool directional;
};

struct FlareVisibilityBatch
{
    FlareVisibilityItem items[kFlaresPerVisibilityJob];
    int count;
    float farClip;
    Vector3f cameraPosition;
    float deltaTime;
};

// Handles one batch, chosen by the job index. A flare's target is 1 when it is on screen and
// nothing blocks it and 0 otherwise, and the stored fade takes one step towards that target, so
// flares never pop in or out unless the step is large.
void FlareVisibilityJob(void* data, unsigned index)
{
    FlareVisibilityBatch& batch = static_cast<FlareVisibilityBatch*>(data)[index];
    // Read-only queries: the main thread waits for these jobs and changes no collider meanwhile.
    IRaycast* physics = GetRaycastInterface();
    for (int i = 0; i < batch.count; ++i)
    {
        FlareVisibilityItem& item = batch.items[i];
        // Fading out runs at half the speed of fading in. With fadeSpeed 3 and a delta time of
        // 0.02 the steps are 0.06 up and 0.03 down, so a full fade in takes 17 updates and a full
        // fade out takes 34.
        const float in = item.fadeSpeed * batch.deltaTime;
        const float out = in * 0.5f;
        const Vector3f& vp = item.viewport;
        // The borders themselves count as off screen. The far plane only limits local flares,
        // since a directional source has no distance.
        bool onScreen = vp.x > 0.0f && vp.x < 1.0f && vp.y > 0.0f && vp.y < 1.0f;
        if (!item.directional)
            onScreen = onScreen && vp.z < batch.farClip;
        float target = 0.0f;
        if (onScreen)
        {
            target = 1.0f;
            // Without a physics module there is nothing to test against, so being on screen is
            // enough to be visible.
            if (physics != nullptr)
            {
                RaycastHit hit;
                const uint32_t mask = ~item.ignoreLayers;
                if (item.directional)
                {
                    // The stored direction is the way the light travels, so the ray runs against
                    // it, and anything hit within 10000 units hides the flare.
                    const Ray ray(batch.cameraPosition, -item.position);
                    if (physics->Raycast(ray, 10000.0f, mask, 0, hit))
                        target = 0.0f;
                }
                else
                {
                    // The ray stops at the source, so colliders behind it do not hide the flare. A
                    // camera exactly at the source has no direction to normalise: the distance
                    // test skips both the division by zero and the ray, and the flare stays
                    // visible.
                    const Vector3f toSource = item.position - batch.cameraPosition;
                    const float distance = Magnitude(toSource);
                    if (distance > 0.0f &&
                        physics->Raycast(Ray(batch.cameraPosition, toSource / distance), distance, mask, 0, hit))
                        target = 0.0f;
                }
            }
        }
        float& fade = *item.fade;
        // The clamps keep the fade within 0 to 1 however large the step is. A fade already at its
        // target is left as it is.
        if (target > fade)
            fade = std::min(fade + in, 1.0f);
        else if (target < fade)
            fade = std::max(fade - out, 0.0f);
    }
}

// ---- Geometry

struct FlareJobMemory
{
    // This struct sits at the very start of the block that also holds the entries, records and
    // copied elements. The header's userData points back to it, which is how the geometry job
    // finds the records and how the block is released.
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry* entries;
    FlareJobRecord* records;
};

// Receives the header but frees userData, the start of the whole allocation, so entries, records
// and elements all go with it. Nothing may read them afterwards.
void FreeFlareJobMemory(void* data)
{
    NIMBO_FREE(kMemTempJobAlloc, static_cast<DynamicGeometryJobHeader*>(data)->userData);
}

// A gamma byte's linear byte: the conversion depends on the byte alone, so it is worked out once
// for all 256 rather than by a power function per channel of every element.
const uint8_t* FlareLinearBytes()
{
    // A function-local static is initialised once even when several geometry jobs arrive here
    // together, and the later ones wait until the table is complete.
    static const std::array<uint8_t, 256> s_Bytes = [] {
        std::array<uint8_t, 256> bytes{};
        for (int i = 0; i < 256; ++i)
            bytes[size_t(i)] = NormalizedToByte(GammaToLinearSpace(float(i) / 255.0f));
        return bytes;
    }();
    return s_Bytes.data();
}

// The rectangles of layouts 0 and 1 (a large image on top, smaller ones below) before the
// half-texel inset: GetFlareElementUVRect adds the inset to the minimum where "inset" is set and
// takes it from the maximum. Layout 0's first minimum is the inset alone, kept exact by adding it
// to -0.
struct FlareUVBase
{
    // The four floats must stay adjacent and in this order, because the geometry writer loads them
    // as one SSE vector and transposes four rectangles at once.
    float minX, minY, maxX, maxY;
    int32_t inset; // all ones or zero
};

// Gives image k of layout 0 or 1 with v counted from the top. For layout 0 and k = 4 the column is
// 1 and the row 1, giving (0.5, 0.75) to (1, 1); for layout 1 and k = 10 they are 1 and 3, giving
// (0.75, 0.875) to (1, 1).
constexpr FlareUVBase MakeFlareUVBase(int layout, uint32_t k)
{
    if (layout == 0)
    {
        if (k == 0)
            return {-0.0f, -0.0f, 1.0f, 0.5f, -1};
        // After image 0 the images run in pairs, so odd k is the left column and even k the right
        // one: k = 1, 2 form row 0 and k = 3, 4 form row 1.
        const float c = (k % 2 == 1) ? 0.0f : 1.0f;
        const float r = float((k - 1) / 2);
        return {0.5f * c, 0.5f + 0.25f * r, 0.5f * (c + 1.0f), 0.5f + 0.25f * (r + 1.0f), -1};
    }
    if (k == 0)
        return {0.0f, 0.0f, 1.0f, 0.5f, 0};
    // Images 1 and 2 are stacked in the left half below the large one, and only their maximum gets
    // the half-texel taken off, hence an inset of 0.
    if (k == 1 || k == 2)
        return {0.0f, k == 1 ? 0.5f : 0.75f, 0.5f, k == 1 ? 0.75f : 1.0f, 0};
    const float c = (k % 2 == 1) ? 0.0f : 1.0f;
    const float r = float((k - 3) / 2);
    return {0.5f + 0.25f * c, 0.5f + 0.125f * r, 0.5f + 0.25f * (c + 1.0f), 0.5f + 0.125f * (r + 1.0f), -1};
}

// Layout 0's 5 images, then layout 1's 11.
constexpr std::array<FlareUVBase, 16> kFlareFixedLayoutRects = [] {
    std::array<FlareUVBase, 16> rects{};
    for (uint32_t k = 0; k < 5; ++k)
        rects[k] = MakeFlareUVBase(0, k);
    for (uint32_t k = 0; k < 11; ++k)
        rects[5 + k] = MakeFlareUVBase(1, k);
    return rects;
}();

// Layouts 2 and up are n by n grids: image k sits in column k % n and row k / n. For n a power of
// two the row is a shift and the rectangle's divisions by n are exact multiplications by 1 / n;
// otherwise the row comes from a multiply by the layout's reciprocal (exact for every 32-bit k and
// n > 1) rather than an integer division per element.
struct FlareGrid
{
    // Layout 2 is a single image and layout 5 a 4 by 4 grid. Layouts 0 and 1 do not use the grid,
    // but n is still forced to 1 so that the divisions in this constructor are defined.
    explicit FlareGrid(int layout) : n(layout > 1 ? uint32_t(layout - 1) : 1u)
    {
        powerOfTwo = (n & (n - 1)) == 0;
        if (powerOfTwo)
        {
            // For n = 4 the shift is 2 and the inverse 0.25, so image 6 is in row 6 >> 2 = 1 and
            // column 6 & 3 = 2.
            shift = uint32_t(__builtin_ctz(n));
            inverse = 1.0f / float(n);
        }
        else
            reciprocal = ~uint64_t(0) / n + 1;
    }
    // The reciprocal is 2^64 / n rounded up, so the high 64 bits of the 128-bit product are the
    // quotient. For n = 3 and k = 5 the product is just above 5/3 of 2^64, and the row comes out
    // as 1.
    uint32_t Row(uint32_t k) const
    {
        return powerOfTwo ? k >> shift : uint32_t((static_cast<unsigned __int128>(reciprocal) * k) >> 64);
    }
    uint32_t n;
    bool powerOfTwo = false;
    uint32_t shift = 0;
    float inverse = 1.0f;
    uint64_t reciprocal = 0;
};

// Four elements at a time, one per SSE lane. Lane-wise add, multiply, divide and square root round
// exactly as the scalar float operations do, and each lane performs the scalar formulas'
// operations in their order, so every lane gets the scalar bits (the library is built without
// fused multiply-adds, which would round some of them once instead of twice).
struct FlareLaneVector
{
    __m128 x, y, z;
};

inline FlareLaneVector FlareLaneCross(const FlareLaneVector& a, const FlareLaneVector& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

// Adds x and y before z. Another grouping could round differently and break the match with the
// scalar bits.
inline __m128 FlareLaneSqrMagnitude(const FlareLaneVector& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}

// What every group of a flare shares, each value in all four lanes.
struct FlareLaneConstants
{
    FlareLaneConstants(const FlareJobRecord& r, const Vector3f& view, const Vector3f& camera)
    {
        // The matrix is stored column by column, so element (row, column) lives at column * 4 +
        // row. The camera's position is therefore in elements 12 to 14.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                m[row][column] = _mm_set1_ps(r.cameraToWorld[column * 4 + row]);
        viewX = _mm_set1_ps(view.x), viewY = _mm_set1_ps(view.y), viewZ = _mm_set1_ps(view.z);
        cameraX = _mm_set1_ps(camera.x), cameraY = _mm_set1_ps(camera.y), cameraZ = _mm_set1_ps(camera.z);
        cameraPosition = camera;
    }
    __m128 m[3][4];
    __m128 viewX, viewY, viewZ;
    __m128 cameraX, cameraY, cameraZ;
    Vector3f cameraPosition;
};

// Four elements' centres and billboard axes.
struct FlareLaneAxes
{
    FlareLaneVector centre, right, up;
};

// The centres, camera-to-world, of (view.x (1 - position), view.y (1 - position), view.z), and
// the axes LookRotationToAxes gives them towards the camera with up (0, 1, 0). A lane where that
// fails (looking along up, or from the camera itself) takes the scalar form and its (1, 0, 0) retry.
[[gnu::always_inline]] inline void ComputeFlareLaneAxes(const FlareLaneConstants& k, __m128 position, int count, FlareLaneAxes& out)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    // Elements lie on the line from the source through the view axis, all at the source's depth.
    // With view.x = 4, position 0 gives 4 (on the source), 0.25 gives 3, 1 gives 0 (the screen
    // centre) and 2 gives -4 (the opposite side).
    const __m128 along = _mm_sub_ps(one, position);
    const __m128 cx = _mm_mul_ps(k.viewX, along);
    const __m128 cy = _mm_mul_ps(k.viewY, along);
    __m128 p[3];
    for (int row = 0; row < 3; ++row)
        p[row] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m[row][0], cx), _mm_mul_ps(k.m[row][1], cy)),
                                       _mm_mul_ps(k.m[row][2], k.viewZ)),
                            k.m[row][3]);
    const FlareLaneVector look{_mm_sub_ps(k.cameraX, p[0]), _mm_sub_ps(k.cameraY, p[1]), _mm_sub_ps(k.cameraZ, p[2])};
    const __m128 lookLength = _mm_sqrt_ps(FlareLaneSqrMagnitude(look));
    const FlareLaneVector z{_mm_div_ps(look.x, lookLength), _mm_div_ps(look.y, lookLength),
                            _mm_div_ps(look.z, lookLength)};
    const FlareLaneVector cross = FlareLaneCross(FlareLaneVector{zero, one, zero}, z);
    const __m128 xLength = _mm_sqrt_ps(FlareLaneSqrMagnitude(cross));
    const FlareLaneVector x{_mm_div_ps(cross.x, xLength), _mm_div_ps(cross.y, xLength),
                            _mm_div_ps(cross.z, xLength)};
    const FlareLaneVector y = FlareLaneCross(z, x);
    // The and-not with -0.0 clears the sign bit, which gives the absolute value of the up axis's
    // squared length minus 1.
    const __m128 unitError = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(FlareLaneSqrMagnitude(y), one));
    const __m128 tiny = _mm_set1_ps(1e-5f);
    // The look length needs its own test. When it is 0 the divisions give NaN, and the comparisons
    // on values derived from them are then false, so they would not report the lane.
    const __m128 failed = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(lookLength, tiny), _mm_cmplt_ps(xLength, tiny)),
                                    _mm_cmpgt_ps(unitError, _mm_set1_ps(1e-6f)));
    out = FlareLaneAxes{{p[0], p[1], p[2]}, x, y};
    // Keeps only the lanes that hold real elements; with count 3 the mask is binary 111. Repeated
    // lanes past the end never trigger the slow path.
    const int retry = _mm_movemask_ps(failed) & ((1 << count) - 1);
    if (retry != 0)
    {
        // The vectors are spilled to memory, patched in the failing lanes only and loaded again,
        // so the lanes that succeeded keep their values. Row order is centre, right, up, three
        // rows each.
        alignas(16) float lanes[9][4];
        __m128* rows[9] = {&out.centre.x, &out.centre.y, &out.centre.z, &out.right.x, &out.right.y,
                           &out.right.z,  &out.up.x,     &out.up.y,     &out.up.z};
        for (int i = 0; i < 9; ++i)
            _mm_store_ps(lanes[i], *rows[i]);
        for (int lane = 0; lane < count; ++lane)
        {
            if ((retry >> lane & 1) == 0)
                continue;
            const Vector3f centre(lanes[0][lane], lanes[1][lane], lanes[2][lane]);
            // Begins as the identity so that the axes hold defined values before either attempt.
            // The second attempt uses x as the up hint, which works when the look direction is
            // parallel to y.
            Vector3f axes[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
            if (!LookRotationToAxes(k.cameraPosition - centre, Vector3f(0.0f, 1.0f, 0.0f), axes))
                LookRotationToAxes(k.cameraPosition - centre, Vector3f(1.0f, 0.0f, 0.0f), axes);
            // Only the right and up axes are copied back; a billboard's corners do not need the
            // forward one.
            for (int c = 0; c < 3; ++c)
                lanes[3 + c][lane] = axes[0][c], lanes[6 + c][lane] = axes[1][c];
        }
        for (int i = 0; i < 9; ++i)
            *rows[i] = _mm_load_ps(lanes[i]);
    }
}

// The four lanes' quads, lane l's four vertices at out + 96 l: corners p - right a - up b,
// p + right b - up a, p + right a + up b and p - right b + up a with texture coordinates
// (u0, t0), (u1, t0), (u1, t1), (u0, t1). A vertex is 12 bytes of position, 4 of colour and 8 of
// texture coordinate.
struct FlareLaneQuads
{
    // Corner offsets along right and up. With a = b = s the quad is an upright square of half-size
    // s; with a and b different, the offsets (-a, -b), (b, -a), (a, b) and (-b, a) are quarter
    // turns of one another, so it is still a square but a rotated one.
    __m128 a, b;
    __m128 colors; // four packed ColorRGBA32
    __m128 u0, u1, t0, t1;
};

// Two consecutive vertices of each lane, 48 bytes as three 16-byte stores: (x0 y0 z0 c0),
// (u0 t0 x1 y1), (z1 c1 u1 t1). Corners come one vector per coordinate, the lanes across.
struct FlareLaneCorner
{
    __m128 x, y, z, u, t;
};

// Writes one lane's two vertices. The lane is a template argument because the shuffle selectors
// have to be compile-time constants.
template <int kLane>
[[gnu::always_inline]] inline void StoreFlareLanePair(__m128 first, __m128 second, __m128 uvFirst, __m128 uvSecond,
                                                      uint8_t* out)
{
    // The lane's (u, t) is the low half of its unpacked pair for even lanes and the high half for odd.
    constexpr int kHalf = (kLane & 1) != 0 ? _MM_SHUFFLE(1, 0, 3, 2) : _MM_SHUFFLE(1, 0, 1, 0);
    // Picks z and colour from the second vertex, followed by that vertex's (u, t), again from the
    // low or high half according to the lane's parity.
    constexpr int kTail = (kLane & 1) != 0 ? _MM_SHUFFLE(3, 2, 3, 2) : _MM_SHUFFLE(1, 0, 3, 2);
    // One quad is 4 vertices of 24 bytes, so lane 2 starts at byte 192. The unaligned stores are
    // needed since the output carries no alignment guarantee here.
    float* at = reinterpret_cast<float*>(out + kLane * 96);
    _mm_storeu_ps(at, first);
    _mm_storeu_ps(at + 4, _mm_shuffle_ps(uvFirst, second, kHalf));
    _mm_storeu_ps(at + 8, _mm_shuffle_ps(second, uvSecond, kTail));
}

[[gnu::always_inline]] inline void StoreFlareLanePairs(FlareLaneCorner a, FlareLaneCorner b, __m128 colors, int count,
                                                       uint8_t* out)
{
    // The transposes overwrite their arguments, so each corner needs its own copy of the colours.
    __m128 colorA = colors, colorB = colors;
    // Turns one vector per coordinate into one per lane: afterwards a.x holds lane 0's x, y, z and
    // colour, a.y lane 1's, a.z lane 2's and colorA lane 3's. The names no longer describe the
    // contents from here on.
    _MM_TRANSPOSE4_PS(a.x, a.y, a.z, colorA);
    _MM_TRANSPOSE4_PS(b.x, b.y, b.z, colorB);
    // The first entry holds (u, t) of lanes 0 and 1, the second those of lanes 2 and 3.
    const __m128 uvA[2] = {_mm_unpacklo_ps(a.u, a.t), _mm_unpackhi_ps(a.u, a.t)};
    const __m128 uvB[2] = {_mm_unpacklo_ps(b.u, b.t), _mm_unpackhi_ps(b.u, b.t)};
    StoreFlareLanePair<0>(a.x, b.x, uvA[0], uvB[0], out);
    // The count checks stop a partial group from writing beyond its last element, where the next
    // flare's vertices or the end of the buffer would be. Lane 0 needs no check because a group
    // has at least one element.
    if (count > 1)
        StoreFlareLanePair<1>(a.y, b.y, uvA[0], uvB[0], out);
    if (count > 2)
        StoreFlareLanePair<2>(a.z, b.z, uvA[1], uvB[1], out);
    if (count > 3)
        StoreFlareLanePair<3>(colorA, colorB, uvA[1], uvB[1], out);
}

[[gnu::always_inline]] inline void WriteFlareLaneQuads(const FlareLaneAxes& axes, const FlareLaneQuads& q, int count,
                                                       uint8_t* out)
{
    const FlareLaneVector& p = axes.centre;
    const FlareLaneVector& right = axes.right;
    const FlareLaneVector& up = axes.up;
    // The eight-odd products per axis are worked out once and shared: the first and third corners
    // use the same offsets with opposite signs, and so do the second and fourth.
    const __m128 rax = _mm_mul_ps(right.x, q.a), ray = _mm_mul_ps(right.y, q.a), raz = _mm_mul_ps(right.z, q.a);
    const __m128 rbx = _mm_mul_ps(right.x, q.b), rby = _mm_mul_ps(right.y, q.b), rbz = _mm_mul_ps(right.z, q.b);
    const __m128 uax = _mm_mul_ps(up.x, q.a), uay = _mm_mul_ps(up.y, q.a), uaz = _mm_mul_ps(up.z, q.a);
    const __m128 ubx = _mm_mul_ps(up.x, q.b), uby = _mm_mul_ps(up.y, q.b), ubz = _mm_mul_ps(up.z, q.b);
    StoreFlareLanePairs(FlareLaneCorner{_mm_sub_ps(_mm_sub_ps(p.x, rax), ubx), _mm_sub_ps(_mm_sub_ps(p.y, ray), uby),
                                        _mm_sub_ps(_mm_sub_ps(p.z, raz), ubz), q.u0, q.t0},
                        FlareLaneCorner{_mm_sub_ps(_mm_add_ps(p.x, rbx), uax), _mm_sub_ps(_mm_add_ps(p.y, rby), uay),
                                        _mm_sub_ps(_mm_add_ps(p.z, rbz), uaz), q.u1, q.t0},
                        q.colors, count, out);
    // The other two corners of each quad go 48 bytes further on, right after the pair already
    // written.
    StoreFlareLanePairs(FlareLaneCorner{_mm_add_ps(_mm_add_ps(p.x, rax), ubx), _mm_add_ps(_mm_add_ps(p.y, ray), uby),
                                        _mm_add_ps(_mm_add_ps(p.z, raz), ubz), q.u1, q.t1},
                        FlareLaneCorner{_mm_add_ps(_mm_sub_ps(p.x, rbx), uax), _mm_add_ps(_mm_sub_ps(p.y, rby), uay),
                                        _mm_add_ps(_mm_sub_ps(p.z, rbz), uaz), q.u0, q.t1},
                        q.colors, count, out + 2 * kFlareVertexStride);
}

// Four elements' fields, one element per lane (a lane past the last element repeats it).
struct FlareLaneElements
{
    __m128i image;
    __m128 position, size;
    __m128 r, g, b, a;
    __m128i flags; // bytes: use light colour, rotate, zoom, fade
};

// The loader below reads an element as two blocks of 16 bytes, so a field that moves in
// FlareElement would silently end up in the wrong lane vector. These checks turn that into a build
// error.
static_assert(offsetof(FlareElement, m_ImageIndex) == 0 && offsetof(FlareElement, m_Position) == 4 &&
              offsetof(FlareElement, m_Size) == 8 && offsetof(FlareElement, m_Color) == 12 &&
              offsetof(FlareElement, m_UseLightColor) == 28 && offsetof(FlareElement, m_Rotate) == 29 &&
              offsetof(FlareElement, m_Zoom) == 30 && offsetof(FlareElement, m_Fade) == 31);

[[gnu::always_inline]] inline FlareLaneElements LoadFlareLaneElements(const FlareElement* const lanes[4])
{
    __m128 front[4], back[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // The image index and the flag bytes travel through float registers as raw bits. Loads and
        // shuffles do not alter them, and the casts at the end give them back as integers without
        // conversion.
        const auto* bytes = reinterpret_cast<const float*>(lanes[lane]);
        front[lane] = _mm_loadu_ps(bytes), back[lane] = _mm_loadu_ps(bytes + 4);
    }
    // Four elements by four fields become four fields by four elements. The front half yields
    // image, position, size and red; the back half yields green, blue, alpha and the flags.
    _MM_TRANSPOSE4_PS(front[0], front[1], front[2], front[3]);
    _MM_TRANSPOSE4_PS(back[0], back[1], back[2], back[3]);
    return {_mm_castps_si128(front[0]), front[1], front[2], front[3], back[0], back[1], back[2],
            _mm_castps_si128(back[3])};
}

// All ones in the lanes whose flag byte (0 to 3) is set.
inline __m128 FlareLaneFlag(__m128i flags, int byte)
{
    // A flag counts as set for any nonzero byte. For flags 0x00010001, byte 0 and byte 2 give all
    // ones and byte 1 gives zero, since the comparison with zero is inverted.
    const __m128i bits = _mm_and_si128(flags, _mm_set1_epi32(0xFF << (8 * byte)));
    return _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()), _mm_set1_epi32(-1)));
}

// A bitwise choice, so each mask lane has to be all ones or all zeros; a partly set lane would mix
// the bits of both values.
inline __m128 FlareLaneSelect(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// NormalizedToByte lane-wise: clamped to [0, 1] (NaN to 0: max returns its second operand when
// either is NaN), x 255, + 0.5, truncated.
inline __m128i FlareLaneBytes(__m128 c)
{
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    // For example 0.5 becomes 127.5 + 0.5 = 128, and 1 becomes 255.5, truncated to 255.
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

void FlareGeometryJob(void* data, unsigned index)
{
    // Entry and record share the index, because RenderFlares fills both arrays in the same loop.
    // An entry whose output pointers are null is skipped.
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const auto* memory = static_cast<const FlareJobMemory*>(header->userData);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    if (entry.vertexData == nullptr || entry.indexData == nullptr)
        return;
    WriteFlareGeometry(memory->records[index], static_cast<uint8_t*>(entry.vertexData), entry.indexData);
}

const Flare* ResolveFlare(InstanceID id)
{
    return id != 0 ? static_cast<Flare*>(PPtr<Flare>::FromInstanceID(id)) : nullptr;
}
} // namespace

// Fills elementCount * 4 vertices and elementCount * 6 indices, and the caller must supply room
// for exactly that many. Every element gets its quad, even one whose image does not exist, so the
// counts reserved beforehand always hold. Only the record and its elements are read, so several
// records can be written in parallel.
void WriteFlareGeometry(const FlareJobRecord& r, uint8_t* vertices, uint16_t* indices)
{
    // The source in camera space. A directional flare is rotated only, without the camera's
    // translation, and placed nearDistance away against the light's direction, so it moves with
    // the camera.
    Vector3f view;
    if (r.directional)
        view = r.worldToCamera.MultiplyVector3(-r.position * r.nearDistance);
    else
        view = r.worldToCamera.MultiplyPoint3(r.position);
    Vector2f d(view.x, view.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // The direction from the screen centre to the source, used to turn rotating elements. At the
    // centre it is undefined, so (1, 0) stands in and the division by a length near zero is
    // avoided.
    d = length > 1e-05f ? Vector2f(d.x / length, d.y / length) : Vector2f(1.0f, 0.0f);
    float intensity = r.intensity;
    if (r.useFog)
    {
        // Exponential-squared fog: a density of 0.02 at depth 50 gives 1, and the intensity falls
        // to exp(-1), about 0.37. Squaring makes the sign of view.z irrelevant, and a density of 0
        // leaves the intensity unchanged.
        const float fog = r.fogDensity * view.z;
        intensity *= std::exp(-(fog * fog));
    }
    const float gamma = LinearToGammaSpace(intensity);
    const Vector3f cameraPosition(r.cameraToWorld[12], r.cameraToWorld[13], r.cameraToWorld[14]);
    const uint32_t imageCount = GetFlareLayoutImageCount(r.layout);
    const FlareGrid grid(r.layout);
    const FlareLaneConstants constants(r, view, cameraPosition);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 gammas = _mm_set1_ps(gamma);
    // Element sizes are hundredths of the depth, which keeps the size on screen constant with
    // distance. Zooming elements also shrink with the intensity, so they grow as the flare fades
    // in.
    const __m128 zoomScale = _mm_set1_ps(0.01f * intensity);
    const __m128 plainScale = _mm_set1_ps(0.01f);
    // The factor 1.4 approximates the square root of 2. An upright square of half-size s has its
    // corners about 1.414 s from the centre, so rotated and upright quads have nearly the same
    // size.
    const __m128 rotateX = _mm_set1_ps(d.x * 1.4f);
    const __m128 rotateY = _mm_set1_ps(d.y * 1.4f);
    // SSE2 compares integers only as signed. Flipping the top bit of both sides gives the unsigned
    // order: index 4 against a limit of 5 becomes 0x80000004 < 0x80000005, while 0xFFFFFFFF
    // becomes the largest signed value and fails.
    const __m128i sign = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i imageLimit = _mm_xor_si128(_mm_set1_epi32(int32_t(imageCount)), sign);
    const __m128 collapsed[3] = {_mm_setr_ps(cameraPosition.x, cameraPosition.y, cameraPosition.z, 0.0f),
                                 _mm_setr_ps(0.0f, 0.0f, cameraPosition.x, cameraPosition.y),
                                 _mm_setr_ps(cameraPosition.z, 0.0f, 0.0f, 0.0f)};
    // Where each channel's byte goes in the packed colour.
    const int redShift = r.swapRedBlue ? 16 : 0;
    const int blueShift = r.swapRedBlue ? 0 : 16;
    // The elements in runs of up to 16: first every group's centres and axes, whose chains of
    // square roots and divisions overlap when nothing else is in between; then the vertices.
    constexpr int kRun = 16;
    // With 21 elements the first run has 16 in four full groups, and the second has 5 in a group
    // of 4 and a group of 1. Both inner loops must divide a run in the same way, since the second
    // picks up the axes by group number.
    for (int first = 0; first < r.elementCount; first += kRun)
    {
        const int runCount = std::min(kRun, r.elementCount - first);
        FlareLaneAxes axes[kRun / 4];
        for (int group = 0; group * 4 < runCount; ++group)
        {
            // Lanes past the last element repeat it: computed, never stored.
            const int count = std::min(4, runCount - group * 4);
            const FlareElement* e = r.elements + first + group * 4;
            // For a group of 2 the elements are taken as 0, 1, 1, 1, so nothing beyond the array
            // is read.
            const __m128 position = _mm_setr_ps(e[0].m_Position, e[std::min(1, count - 1)].m_Position,
                                                e[std::min(2, count - 1)].m_Position,
                                                e[std::min(3, count - 1)].m_Position);
            ComputeFlareLaneAxes(constants, position, count, axes[group]);
        }
        for (int group = 0; group * 4 < runCount; ++group)
        {
            const int count = std::min(4, runCount - group * 4);
            const int base = first + group * 4;
            const FlareElement* lanes[4];
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = &r.elements[base + std::min(lane, count - 1)];
            const FlareLaneElements e = LoadFlareLaneElements(lanes);
            const __m128 useLight = FlareLaneFlag(e.flags, 0);
            const __m128 rotate = FlareLaneFlag(e.flags, 1);
            const __m128 zoom = FlareLaneFlag(e.flags, 2);
            // The fade flag only matters together with the light colour. Elements without the
            // light colour are multiplied by gamma in any case, and this mask prevents it from
            // being applied twice.
            const __m128 fadeLight = _mm_and_ps(useLight, FlareLaneFlag(e.flags, 3));
            // One bit per lane whose image index is not below the layout's image count. Such lanes
            // are still calculated, then overwritten at the end of the group.
            const unsigned missing =
                ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(_mm_xor_si128(e.image, sign), imageLimit)))) &
                0xFu;

            FlareLaneQuads quads;
            // With size 20, viewZ 10 and intensity 0.5, a zooming element gets 20 * 10 * 0.005 = 1
            // and a plain one 2. This is a half-extent, so the upright quad is twice as wide.
            const __m128 s = _mm_mul_ps(_mm_mul_ps(e.size, constants.viewZ), FlareLaneSelect(zoom, zoomScale, plainScale));
            quads.a = FlareLaneSelect(rotate, _mm_mul_ps(rotateX, s), s);
            quads.b = FlareLaneSelect(rotate, _mm_mul_ps(rotateY, s), s);

            // As GetFlareElementUVRect: each rectangle's minimum plus the half-texel inset (where
            // the layout insets it) and its maximum minus it.
            __m128 minX, minY, maxX, maxY, inset;
            if (r.layout >= 2)
            {
                // Column and row of an n by n grid over n. Both stay below 2^31 for any image the
                // layout holds; other lanes are never kept.
                __m128 column, row;
                if (grid.powerOfTwo)
                {
                    column = _mm_cvtepi32_ps(_mm_and_si128(e.image, _mm_set1_epi32(int32_t(grid.n - 1))));
                    row = _mm_cvtepi32_ps(_mm_srl_epi32(e.image, _mm_cvtsi32_si128(int(grid.shift))));
                }
                else
                {
                    uint32_t rows[4], columns[4];
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        // For n = 3, image 5 gives row 1 and column 5 - 3 = 2.
                        const uint32_t k = lanes[lane]->m_ImageIndex;
                        rows[lane] = grid.Row(k), columns[lane] = k - rows[lane] * grid.n;
                    }
                    column = _mm_cvtepi32_ps(_mm_setr_epi32(int32_t(columns[0]), int32_t(columns[1]),
                                                            int32_t(columns[2]), int32_t(columns[3])));
                    row = _mm_cvtepi32_ps(
                        _mm_setr_epi32(int32_t(rows[0]), int32_t(rows[1]), int32_t(rows[2]), int32_t(rows[3])));
                }
                const __m128 nextColumn = _mm_add_ps(column, one);
                const __m128 nextRow = _mm_add_ps(row, one);
                if (grid.powerOfTwo)
                {
                    const __m128 inverse = _mm_set1_ps(grid.inverse);
                    minX = _mm_mul_ps(column, inverse), minY = _mm_mul_ps(row, inverse);
                    maxX = _mm_mul_ps(nextColumn, inverse), maxY = _mm_mul_ps(nextRow, inverse);
                }
                else
                {
                    const __m128 n = _mm_set1_ps(float(grid.n));
                    minX = _mm_div_ps(column, n), minY = _mm_div_ps(row, n);
                    maxX = _mm_div_ps(nextColumn, n), maxY = _mm_div_ps(nextRow, n);
                }
                // Every grid image gets the half-texel at its minimum too, unlike some images of
                // layout 1.
                inset = _mm_castsi128_ps(_mm_set1_epi32(-1));
            }
            else
            {
                const FlareUVBase* rects = kFlareFixedLayoutRects.data() + (r.layout == 0 ? 0 : 5);
                const FlareUVBase* rect[4];
                // A missing image index could point beyond the fixed table, so those lanes read
                // rectangle 0 instead. The values do not matter because the quad is collapsed
                // later.
                for (int lane = 0; lane < 4; ++lane)
                    rect[lane] = &rects[(missing >> lane & 1u) != 0 ? 0 : lanes[lane]->m_ImageIndex];
                // Each load brings in one lane's whole rectangle, so the variables match their
                // names only after the transpose.
                minX = _mm_loadu_ps(&rect[0]->minX), minY = _mm_loadu_ps(&rect[1]->minX);
                maxX = _mm_loadu_ps(&rect[2]->minX), maxY = _mm_loadu_ps(&rect[3]->minX);
                _MM_TRANSPOSE4_PS(minX, minY, maxX, maxY);
                inset = _mm_castsi128_ps(
                    _mm_setr_epi32(rect[0]->inset, rect[1]->inset, rect[2]->inset, rect[3]->inset));
            }
            const __m128 hx = _mm_set1_ps(r.halfTexel.x);
            const __m128 hy = _mm_set1_ps(r.halfTexel.y);
            // The half-texel inset keeps filtering from sampling the neighbouring image. The
            // layouts count v from the top, so t is 1 - v: image 0 of layout 0 with a half-texel
            // of (0.001, 0.002) spans u 0.001 to 0.999 and t 0.998 down to 0.502.
            quads.u0 = _mm_add_ps(minX, _mm_and_ps(inset, hx));
            quads.t0 = _mm_sub_ps(one, _mm_add_ps(minY, _mm_and_ps(inset, hy)));
            quads.u1 = _mm_sub_ps(maxX, hx);
            quads.t1 = _mm_sub_ps(one, _mm_sub_ps(maxY, hy));

            // Colour x light colour (x gamma when it fades), or colour x gamma; then bytes.
            // (Times 1 where it does not fade: exact.)
            const __m128 fade = FlareLaneSelect(fadeLight, gammas, one);
            // The cases are colour * light * gamma, colour * light, and colour * gamma for
            // elements that ignore the light's colour. The multiplication order is fixed because
            // it affects the rounding.
            const auto channel = [&](__m128 c, __m128 lightChannel) {
                return FlareLaneBytes(_mm_mul_ps(_mm_mul_ps(c, FlareLaneSelect(useLight, lightChannel, gammas)), fade));
            };
            __m128i red = channel(e.r, _mm_set1_ps(r.color.r));
            const __m128i green = channel(e.g, _mm_set1_ps(r.color.g));
            __m128i blue = channel(e.b, _mm_set1_ps(r.color.b));
            const __m128i alpha = channel(e.a, _mm_set1_ps(r.color.a));
            // Converts red, green and blue to linear after they have become bytes; alpha is left
            // as it is. FlareLaneBytes limits the values to 0 to 255, so they are valid indices
            // into the table.
            if (r.colorSpace == 1)
            {
                const uint8_t* linear = FlareLinearBytes();
                alignas(16) int32_t channels[3][4];
                _mm_store_si128(reinterpret_cast<__m128i*>(channels[0]), red);
                _mm_store_si128(reinterpret_cast<__m128i*>(channels[1]), green);
                _mm_store_si128(reinterpret_cast<__m128i*>(channels[2]), blue);
                for (auto& values : channels)
                    for (int32_t& value : values)
                        value = linear[value];
                red = _mm_load_si128(reinterpret_cast<const __m128i*>(channels[0]));
                blue = _mm_load_si128(reinterpret_cast<const __m128i*>(channels[2]));
                quads.colors = _mm_castsi128_ps(_mm_or_si128(
                    _mm_or_si128(_mm_sll_epi32(red, _mm_cvtsi32_si128(redShift)),
                                 _mm_slli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(channels[1])), 8)),
                    _mm_or_si128(_mm_sll_epi32(blue, _mm_cvtsi32_si128(blueShift)), _mm_slli_epi32(alpha, 24))));
            }
            else
                quads.colors = _mm_castsi128_ps(
                    _mm_or_si128(_mm_or_si128(_mm_sll_epi32(red, _mm_cvtsi32_si128(redShift)), _mm_slli_epi32(green, 8)),
                                 _mm_or_si128(_mm_sll_epi32(blue, _mm_cvtsi32_si128(blueShift)), _mm_slli_epi32(alpha, 24))));
            WriteFlareLaneQuads(axes[group], quads, count, vertices + size_t(base) * 4 * kFlareVertexStride);
            // Each quad's six indices from its first vertex, in 16 bits as they wrap.
            const uint32_t vertex = r.firstVertex + uint32_t(base) * 4;
            if (count == 4)
            {
                // A full group's 24 indices fit in three stores of eight. Each quad is the
                // triangles 0 1 2 and 0 2 3, offset by 4 per quad, which is why the second store
                // begins with the 6 that ends quad 1's first triangle.
                const __m128i start = _mm_set1_epi16(int16_t(uint16_t(vertex)));
                auto* out = reinterpret_cast<__m128i*>(indices + size_t(base) * 6);
                _mm_storeu_si128(out, _mm_add_epi16(start, _mm_setr_epi16(0, 1, 2, 0, 2, 3, 4, 5)));
                _mm_storeu_si128(out + 1, _mm_add_epi16(start, _mm_setr_epi16(6, 4, 6, 7, 8, 9, 10, 8)));
                _mm_storeu_si128(out + 2, _mm_add_epi16(start, _mm_setr_epi16(10, 11, 12, 13, 14, 12, 14, 15)));
            }
            else
                for (int lane = 0; lane < count; ++lane)
                {
                    const uint32_t at = vertex + uint32_t(lane) * 4;
                    uint16_t* quad = indices + size_t(base + lane) * 6;
                    quad[0] = uint16_t(at), quad[1] = uint16_t(at + 1), quad[2] = uint16_t(at + 2);
                    quad[3] = uint16_t(at), quad[4] = uint16_t(at + 2), quad[5] = uint16_t(at + 3);
                }
            // This has to come after WriteFlareLaneQuads, which has already stored an ordinary
            // quad for these lanes. All four corners now coincide, so the triangles cover no area
            // while the vertex and index counts stay as reserved.
            for (int lane = 0; lane < count; ++lane)
                if ((missing >> lane & 1u) != 0)
                {
                    // An image the layout does not hold: a collapsed quad at the camera, transparent,
                    // texture coordinates 0. Two vertices are (x y z 0) (0 0 x y) (z 0 0 0).
                    auto* out = reinterpret_cast<float*>(vertices + size_t(base + lane) * 4 * kFlareVertexStride);
                    for (int pair = 0; pair < 2; ++pair, out += 12)
                    {
                        _mm_storeu_ps(out, collapsed[0]);
                        _mm_storeu_ps(out + 4, collapsed[1]);
                        _mm_storeu_ps(out + 8, collapsed[2]);
                    }
                }
        }
    }
}

// ---- Flare asset

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

template <typename TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    // The remapping pass visits only the texture reference.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_TextureLayout, "m_TextureLayout");
        TransferStdVector<32>(transfer, m_Elements, "m_Elements", "vector");
        transfer.Transfer(m_UseFog, "m_UseFog", kMetaFlagAlignBytes);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Flare, "Flare")

void Flare::Reset()
{
    NamedObject::Reset();
    FlareElement element;
    element.m_ImageIndex = 0;
    element.m_Position = 0.0f;
    element.m_Size = 0.5f;
    element.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    element.m_UseLightColor = true;
    element.m_Rotate = false;
    element.m_Zoom = true;
    element.m_Fade = true;
    // Replaces whatever was there, so a reset asset has exactly one element. Its image index 0 is
    // valid in layout 0, which holds five images.
    m_Elements.assign(1, element);
    m_TextureLayout = 0;
    m_UseFog = true;
}

// The count is the limit against which image indices are checked. Layout 4, for instance, is a 3
// by 3 grid with 9 images, and a negative layout has none, so all its elements collapse.
uint32_t GetFlareLayoutImageCount(int layout)
{
    if (layout == 0)
        return 5;
    if (layout == 1)
        return 11;
    if (layout < 0)
        return 0;
    const uint32_t n = uint32_t(layout - 1);
    // Saturates instead of overflowing: 65535 squared still fits in 32 bits, but 65536 squared
    // would wrap to 0 and make every image look missing.
    return n > 0xFFFFu ? 0xFFFFFFFFu : n * n;
}

// The scalar form of the rectangles, with k below the layout's image count and h half a texel. It
// returns v counted from the top, before the flip that WriteFlareGeometry applies. A change to a
// layout here also has to be made in MakeFlareUVBase or the grid path there.
void GetFlareElementUVRect(uint32_t k, const Vector2f& h, int layout, Vector2f& min, Vector2f& max)
{
    if (layout == 0)
    {
        if (k == 0)
        {
            min = Vector2f(h.x, h.y);
            max = Vector2f(1.0f - h.x, 0.5f - h.y);
            return;
        }
        const float c = (k % 2 == 1) ? 0.0f : 1.0f;
        const float r = float((k - 1) / 2);
        min = Vector2f(0.5f * c + h.x, 0.5f + 0.25f * r + h.y);
        max = Vector2f(0.5f * (c + 1.0f) - h.x, 0.5f + 0.25f * (r + 1.0f) - h.y);
        return;
    }
    if (layout == 1)
    {
        if (k == 0)
        {
            min = Vector2f(0.0f, 0.0f);
            max = Vector2f(1.0f - h.x, 0.5f - h.y);
            return;
        }
        if (k == 1 || k == 2)
        {
            min = Vector2f(0.0f, k == 1 ? 0.5f : 0.75f);
            max = Vector2f(0.5f - h.x, (k == 1 ? 0.75f : 1.0f) - h.y);
            return;
        }
        // Images 3 to 10 fill the lower right quarter in two columns and four rows. For k = 6 the
        // column is 1 and the row 1, giving (0.75, 0.625) to (1, 0.75) before the inset.
        const float c = (k % 2 == 1) ? 0.0f : 1.0f;
        const float r = float((k - 3) / 2);
        min = Vector2f(0.5f + 0.25f * c + h.x, 0.5f + 0.125f * r + h.y);
        max = Vector2f(0.5f + 0.25f * (c + 1.0f) - h.x, 0.5f + 0.125f * (r + 1.0f) - h.y);
        return;
    }
    // Forcing n to at least 1 keeps the modulo and the divisions defined for layouts below 2.
    const uint32_t n = layout > 1 ? uint32_t(layout - 1) : 1u;
    const float column = float(k % n);
    const float row = float(k / n);
    min = Vector2f(column / float(n) + h.x, row / float(n) + h.y);
    max = Vector2f((column + 1.0f) / float(n) - h.x, (row + 1.0f) / float(n) - h.y);
}

// ---- Manager

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = new FlareManager();
    return *s_FlareManager;
}

void CleanupFlareManager()
{
    delete s_FlareManager;
    s_FlareManager = nullptr;
    // Only what still lives: at shutdown the object may already be gone with the others.
    if (s_FlareMaterial != nullptr && Object::IDToPointer(s_FlareMaterialID) == s_FlareMaterial)
        DestroyObjectChecked(s_FlareMaterial, true);
    s_FlareMaterial = nullptr;
    s_FlareMaterialID = 0;
}

// Returns a handle that is an index into m_Entries. The first free slot is reused before the array
// grows, and each camera's fade vector is kept at the same length as the array.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].used)
        {
            m_Entries[i].used = true;
            // The slot may still carry the fade of the flare that had it before. Clearing it for
            // each camera makes the new flare start dark.
            for (auto& [camera, fades] : m_Fades)
                fades[i] = 0.0f;
            return int(i);
        }
    m_Entries.emplace_back();
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return int(m_Entries.size() - 1);
}

// Only marks the slot as free. Erasing it would shift the later entries and invalidate the handles
// that other components hold.
void FlareManager::DeleteFlare(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].used = false;
}

// Overwrites the slot's whole state, so callers pass every value each time. The range check also
// turns the unregistered handle -1 into a no-op, and the fades are not touched, so moving a flare
// does not restart its fade.
void FlareManager::UpdateFlare(int index, InstanceID flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                               uint32_t ignoreLayers)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Adding a camera again restarts its fades at 0, and all its flares then fade in anew.
    m_Fades[&camera].assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Fades.erase(&camera);
}

// Null means the camera was never added or has been removed, which RenderFlares takes as nothing
// to draw.
const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    const auto it = m_Fades.find(&camera);
    return it != m_Fades.end() ? &it->second : nullptr;
}

// Advances this camera's fades by one time step and returns the number of jobs run. Each call
// applies the full delta time, so a camera updated twice in a frame fades twice as fast.
int FlareManager::UpdateVisibility(Camera& camera)
{
    const auto it = m_Fades.find(&camera);
    if (it == m_Fades.end())
        return 0;
    std::vector<float>& fades = it->second;
    // Has to happen before the loop takes addresses of elements, since a resize could move the
    // vector's storage.
    fades.resize(m_Entries.size(), 0.0f);
    const TimeManager* time = GetTimeManager();
    // Without a time manager a step of a whole second is used, which at the default fade speed of
    // 3 completes a fade in one update.
    const float dt = time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera.GetPosition();
    std::vector<FlareVisibilityBatch> batches;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.used)
            continue;
        // Opens a new batch when the last one is full. Growing the vector may move the batches, so
        // only back() is used here and data() is taken once all of them exist.
        if (batches.empty() || batches.back().count == kFlaresPerVisibilityJob)
        {
            FlareVisibilityBatch& batch = batches.emplace_back();
            batch.count = 0;
            batch.farClip = camera.GetFar();
            batch.cameraPosition = cameraPosition;
            batch.deltaTime = dt;
        }
        const Vector3f point = entry.directional ? cameraPosition + entry.position : entry.position;
        batches.back().items[batches.back().count++] =
            FlareVisibilityItem{&fades[i], camera.WorldToViewportPoint(point), entry.position, entry.ignoreLayers,
                                entry.fadeSpeed, entry.directional};
    }
    if (batches.empty())
        return 0;
    JobGroupFence fence;
    SubmitParallelJob(fence, &FlareVisibilityJob, batches.data(), int(batches.size()), nullptr);
    // The wait must come before returning: the jobs read the local batches and write through
    // pointers into the fade vector.
    WaitForFence(fence);
    return int(batches.size());
}

// Runs in stages: get the material, update the fades, gather visible flares, copy them for the
// jobs, fill the geometry and draw. Each stage returns early when it finds nothing to work with,
// and the draw call count has been reset to 0 by then.
void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    m_LastDrawCalls = 0;
    const GraphicsSettings* settings = GetGraphicsSettings();
    GfxDevice* device = GetCurrentGfxDevice();
    if (settings == nullptr || device == nullptr)
        return;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare)
        .EnsureMaterial(&s_FlareMaterial, &s_FlareMaterialID, 1);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (s_FlareMaterial == nullptr || s_FlareMaterial->GetShader() == nullptr || camera == nullptr)
        return;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    const RenderSettings* render = GetRenderSettings();
    // A density of 0 stands for fog being off, and the geometry writer's fog factor is then
    // exactly 1.
    const float fogDensity = render != nullptr && render->GetUseFog() ? render->GetFogDensity() : 0.0f;
    // Twice the near distance puts directional flares beyond the near plane, so it does not clip
    // them.
    const float nearDistance = 2.0f * camera->GetNear();

    // Must run before the fades are read. Besides moving them, it makes the vector as long as
    // m_Entries, which the indexing below depends on.
    UpdateVisibility(*camera);
    if (m_Entries.empty())
        return;
    const std::vector<float>* fades = GetFades(*camera);
    if (fades == nullptr)
        return;

    struct Drawable
    {
        // An index into both m_Entries and the camera's fades, which run in parallel.
        size_t entry;
        const Flare* flare;
        Texture* texture;
    };
    std::vector<Drawable> drawables;
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // Written as a negated greater-than so that a NaN fade is skipped as well as a zero one.
        if (!m_Entries[i].used || !((*fades)[i] > 0.0f))
            continue;
        const Flare* flare = ResolveFlare(m_Entries[i].flare);
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->m_FlareTexture) : nullptr;
        if (texture == nullptr)
            continue;
        drawables.push_back({i, flare, texture});
        elementTotal += flare->m_Elements.size();
    }
    if (drawables.empty())
        return;

    // One allocation: header, job entries, records, then the copied elements.
    const size_t n = drawables.size();
    // Rounds up to a multiple of 16, for example 40 to 48, so that every section of the block
    // starts on the alignment of the allocation itself.
    const size_t entriesOffset = (sizeof(FlareJobMemory) + 15) & ~size_t(15);
    const size_t recordsOffset = (entriesOffset + sizeof(DynamicGeometryJobEntry) * n + 15) & ~size_t(15);
    const size_t elementsOffset = (recordsOffset + sizeof(FlareJobRecord) * n + 15) & ~size_t(15);
    auto* bytes = static_cast<uint8_t*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, elementsOffset + sizeof(FlareElement) * elementTotal, 16));
    auto* memory = new (bytes) FlareJobMemory();
    memory->entries = reinterpret_cast<DynamicGeometryJobEntry*>(bytes + entriesOffset);
    memory->records = reinterpret_cast<FlareJobRecord*>(bytes + recordsOffset);
    auto* elements = reinterpret_cast<FlareElement*>(bytes + elementsOffset);
    memory->header.entries = memory->entries;
    // FreeFlareJobMemory frees exactly this pointer, so it has to remain the address returned by
    // the allocator.
    memory->header.userData = memory;
    const int colorSpace = GetActiveColorSpace();
    const bool swap = GetGraphicsCaps().vertexColorsBGRA;
    uint32_t firstVertex = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Drawable& drawable = drawables[j];
        const FlareEntry& entry = m_Entries[drawable.entry];
        const std::vector<FlareElement>& source = drawable.flare->m_Elements;
        // The jobs work on a copy, so they do not depend on the asset's vector staying in place
        // while they run.
        std::copy(source.begin(), source.end(), elements);
        const Vector2f texel = drawable.texture->GetTexelSize();
        // Fields are initialised by position, so this list has to follow the order in which
        // FlareJobRecord declares them. The elements pointer refers to the copy inside the block,
        // not to the asset.
        new (&memory->records[j]) FlareJobRecord{worldToCamera,
                                                 cameraToWorld,
                                                 (*fades)[drawable.entry] * entry.brightness,
                                                 entry.color,
                                                 drawable.flare->m_TextureLayout,
                                                 fogDensity,
                                                 nearDistance,
                                                 entry.directional,
                                                 drawable.flare->m_UseFog,
                                                 entry.position,
                                                 Vector2f(0.5f * texel.x, 0.5f * texel.y),
                                                 int(source.size()),
                                                 elements,
                                                 firstVertex,
                                                 colorSpace,
                                                 swap};
        const uint32_t count = uint32_t(source.size());
        // The output pointers start as null and FlareGeometryJob ignores an entry where they still
        // are. Sizes follow from four vertices and six indices per element.
        memory->entries[j] = DynamicGeometryJobEntry{nullptr, nullptr, count * 4, count * 6, kFlareVertexStride};
        elements += source.size();
        // Running total across flares: with 2, 3 and 1 elements the flares start at vertices 0, 8
        // and 20.
        firstVertex += count * 4;
    }
    memory->header.fence = device->GetGeometryJobFencePool().Allocate();
    // Copied to a local because the block, header included, may already have been freed by the
    // time the scheduling call returns.
    const uint32_t fence = memory->header.fence;
    DynamicGeometryChunk chunk;
    device->ScheduleDynamicGeometryJobs(&FlareGeometryJob, &FreeFlareJobMemory, &memory->header, int(n),
                                        kPrimitiveTriangles, chunk);
    // The vertices and indices must be complete before they are drawn. The chunk's pointers are
    // checked afterwards, and the early return there comes before any device state is changed.
    device->WaitOnGeometryJobFence(fence);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr || chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;

    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices are already in world space, so the world matrix has to be the identity while
    // they are drawn. The saved one is put back at the end.
    device->SetWorldMatrix(identity);
    const int subShader = s_FlareMaterial->GetShader()->GetActiveSubShaderIndex();
    ShaderStateContext* global = GetGlobalShaderState();
    const VertexFormat* format = FlareVertexFormat();
    const Texture* previous = nullptr;
    // Holds the channels the shader pass wants. It keeps the full flare mask until SetPass
    // supplies a value, and then carries that value from run to run.
    uint32_t pass = kFlareChannelMask;
    uint32_t runStart = 0;
    uint32_t runEnd = 0;
    // Draws the pending vertices and closes the run; an empty run costs nothing. Four vertices
    // correspond to six 2-byte indices, so a run from vertex 8 to 20 starts at index byte 8 / 4 *
    // 6 * 2 = 24 and has 12 / 4 * 6 = 18 indices.
    const auto drawRun = [&]() {
        if (runEnd == runStart)
            return;
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = runStart;
        range.vertexCount = runEnd - runStart;
        range.firstIndexByte = runStart / 4 * 6 * 2;
        range.indexCount = (runEnd - runStart) / 4 * 6;
        buffer->DrawChunk(chunk, pass, kFlareChannelMask,
                          format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr, &range, 1);
        ++m_LastDrawCalls;
        runStart = runEnd;
    };
    for (const Drawable& drawable : drawables)
    {
        // The pending run has to be drawn before the texture is replaced, or it would be drawn
        // with the new one. Flares keep their slot order and are not sorted, so textures A, A, B,
        // A take three draws.
        if (drawable.texture != previous)
        {
            drawRun();
            SetGlobalTexture(PropertyToID("_FlareTexture"), drawable.texture);
            if (global != nullptr)
                if (const uint32_t* channels = s_FlareMaterial->SetPass(0, *global, subShader, true))
                    pass = *channels;
            previous = drawable.texture;
        }
        runEnd += uint32_t(drawable.flare->m_Elements.size()) * 4;
    }
    // The loop only draws when the texture changes, so the last run is still pending here.
    drawRun();
    device->SetWorldMatrix(savedWorld);
}

// ---- LensFlare component

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <typename TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LensFlare, "LensFlare")

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    // SyncToManager passes these bits on and the visibility job inverts them into its ray mask.
    // The value 6 has bits 1 and 2 set, so colliders on layers 1 and 2 do not hide the flare by
    // default.
    m_IgnoreLayers = BitField(6);
    m_Directional = false;
}

void LensFlare::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void LensFlare::RegisterMessageCallbacks(MessageHandler& handler)
{
    // Lets a transform change reach the component, so the manager's copy of the position follows
    // the object without polling.
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnLensFlareTransformChanged,
                                    kOnTransformChanged.parameterType);
}

void LensFlare::AddToManager()
{
    // The handle must exist first, because SyncToManager does nothing while it is -1.
    m_Handle = GetFlareManager().AddFlare();
    SyncToManager();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        GetFlareManager().DeleteFlare(m_Handle);
    // Marks the component as unregistered, so a second removal or a later sync has no effect on a
    // slot that may by then belong to another flare.
    m_Handle = -1;
}

// Copies the component's state into its slot. The manager keeps no link back to the component, so
// every change has to be pushed through here to become visible.
void LensFlare::SyncToManager()
{
    if (m_Handle == -1 || m_GameObject == nullptr)
        return;
    const auto* transform = static_cast<Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()));
    // The zero vector remains if the object has no transform. A directional flare sends its
    // forward axis instead of a place, which is how the manager and the jobs interpret position
    // when the directional flag is set.
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    // Masking the layer with 31 keeps the shift within the 32-bit range.
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.GetInstanceID(), position, m_Directional, m_Brightness, m_Color,
                                  m_FadeSpeed, 1u << (m_GameObject->GetLayer() & 31), m_IgnoreLayers.m_Bits);
}

void LensFlare::OnTransformChanged()
{
    SyncIfRegistered();
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Pushes freshly loaded values to the manager, except when bit 0 of the mode is set.
    if ((mode & 1) == 0)
        SyncIfRegistered();
}

// ---- FlareLayer

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(FlareLayer, "FlareLayer")

void FlareLayer::AddToManager()
{
    if (m_GameObject == nullptr)
        return;
    // Without a camera on the same object there is nothing to register. The fades start at 0 here,
    // so flares fade in after the layer is enabled.
    if (auto* camera = static_cast<Camera*>(m_GameObject->QueryComponentByType(Camera::s_TypeRecord)))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    // Tests the pointer instead of calling GetFlareManager, so a layer removed after cleanup does
    // not create a new manager.
    if (m_GameObject == nullptr || s_FlareManager == nullptr)
        return;
    if (auto* camera = static_cast<Camera*>(m_GameObject->QueryComponentByType(Camera::s_TypeRecord)))
        s_FlareManager->RemoveCamera(*camera);
}

void RenderCameraHalosAndFlares(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                const Matrix4x4f& worldToCamera)
{
    // Halos are drawn first and do not depend on a FlareLayer, so flares come out on top of them.
    if (HaloManager* halos = GetHaloManager())
        halos->RenderHalos(results, state, worldToCamera);
    GameObject* object = camera.GetGameObjectPtr();
    auto* layer = object != nullptr ? static_cast<FlareLayer*>(object->QueryComponentByType(FlareLayer::s_TypeRecord))
                                    : nullptr;
    // RenderFlares works on the render manager's current camera and takes only the matrix from
    // here, so the given camera is expected to be the current one.
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares(worldToCamera);
}
