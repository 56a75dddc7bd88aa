/*
 * Builds, for each node in a render queue, a score-sorted list of the lights that reach it, and
 * also supplies the filters and tests used to cull shadow casters. SetupPerObjectLights marks the
 * nodes that need lists, splits the queue into blocks and submits PerObjectLightsJob. Each job
 * fills its own light array and block-relative offsets, which CombinePerObjectLights then joins
 * into the shared output before deleting the job record. Light lists are read by position, so they
 * must hold directional lights first, then on-screen spots and points, then off-screen spots and
 * points. The shadow filters shrink an index array in place and share one range test and one
 * compaction loop.
 */
#include "Runtime/Rendering/PerObjectLights.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// A node counts as lightmapped only when its index is below this value, so 0xFFFE and 0xFFFF both
// mean that it is not.
constexpr uint16_t kLightListNoLightmap = 0xFFFE;
constexpr int kLightListPairsPerJob = 500;
constexpr int kLightListReservedPerNode = 5;

// Separating-axis test on centres and half sizes. Boxes that just touch count as overlapping,
// because only a strictly larger distance rejects them.
bool LightListBoxesOverlap(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.m_Center[i] - b.m_Center[i]) > a.m_Extent[i] + b.m_Extent[i])
            return false;
    return true;
}

inline float LightListAxisGap(float c, float lo, float hi)
{
    return c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
}

// Squares the distance from the sphere's centre to the nearest point of the box, so no root is
// needed. With gaps of 3, 4 and 0 the sum is 25, and a radius of 5 still hits. A centre inside the
// box has no gap on any axis and hits at any radius.
inline bool LightListBoxHitsSphere(const AABB& box, const Vector3f& centre, float radius)
{
    const float dx = LightListAxisGap(centre.x, box.m_Center.x - box.m_Extent.x, box.m_Center.x + box.m_Extent.x);
    const float dy = LightListAxisGap(centre.y, box.m_Center.y - box.m_Extent.y, box.m_Center.y + box.m_Extent.y);
    const float dz = LightListAxisGap(centre.z, box.m_Center.z - box.m_Extent.z, box.m_Center.z + box.m_Extent.z);
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

// The node's local box placed by its world matrix: centre, unit axes and extents along them,
// taken once per node so each light's sphere test is three dot products.
struct LightListOrientedBox
{
    Vector3f centre;
    Vector3f axes[3];
    float extents[3];
    // False once any matrix column has zero length, since that axis then has no direction to
    // project on.
    bool valid;
    // Must be checked before HitsSphere is called: when it is true the constructor returns early,
    // leaving the centre, axes and extents unfilled while valid is still true.
    bool axisAligned;

    explicit LightListOrientedBox(const RenderNode& node)
    {
        const Matrix4x4f& m = node.GetWorldMatrix();
        // Without rotation the placed box is the world box, whose test came first; the placed
        // box, never read then, is not worked out (three roots and divides per node).
        axisAligned = m.Get(1, 0) == 0.0f && m.Get(2, 0) == 0.0f && m.Get(0, 1) == 0.0f &&
                      m.Get(2, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 2) == 0.0f;
        valid = true;
        if (axisAligned)
            return;
        const AABB& local = node.rendererData.localAABB;
        centre = m.MultiplyPoint3(local.m_Center);
        for (int axis = 0; axis < 3; ++axis)
        {
            // Each matrix column is a local axis carried into world space, and its length is the
            // scale along that axis. A column (0, 2, 0) with a local extent of 3 gives the unit
            // axis (0, 1, 0) and a world extent of 6.
            const Vector3f column(m.Get(0, axis), m.Get(1, axis), m.Get(2, axis));
            const float scale = std::sqrt(SqrMagnitude(column));
            valid = valid && scale > 0.0f;
            axes[axis] = scale > 0.0f ? column / scale : column;
            extents[axis] = local.m_Extent[axis] * scale;
        }
    }

    // A degenerate matrix keeps the world box's answer.
    bool HitsSphere(const Vector3f& sphereCentre, float radius) const
    {
        if (!valid)
            return true;
        // Projecting the offset on each unit axis and taking off the extent leaves the distance
        // outside the box on that axis, or 0 within it. A projection of -5 against an extent of 3
        // leaves 2, so a sphere of radius 2 just hits when the other two axes leave 0.
        const Vector3f rel = sphereCentre - centre;
        const float d0 = std::max(std::fabs(Dot(rel, axes[0])) - extents[0], 0.0f);
        const float d1 = std::max(std::fabs(Dot(rel, axes[1])) - extents[1], 0.0f);
        const float d2 = std::max(std::fabs(Dot(rel, axes[2])) - extents[2], 0.0f);
        return d0 * d0 + d1 * d1 + d2 * d2 <= radius * radius;
    }
};

// LightScoreAtPosition, inline for the per-pair loop.
inline float LightListScore(const VisibleLight& light, const Vector3f& position, float baseScore)
{
    // A directional light has no distance to fall off with, so it keeps its base score, times 16
    // if it casts shadows: 0.5 becomes 8. Other types fade with the squared distance to the light.
    // The render mode bonus is not included; callers building lists add it afterwards.
    const SharedLightData& data = *light.light;
    if (data.type == kLightDirectional)
        return data.shadows.m_Type != kShadowNone ? baseScore * 16.0f : baseScore;
    const Vector3f d = position - data.GetWorldPosition();
    const float range = data.GetRange();
    return baseScore * LightAttenuation(d.x * d.x + d.y * d.y + d.z * d.z, range * range);
}

// The point lights of both passes in blocks of four, laid out by field, so one node tests and
// scores four lights at once. Taken from the list once per job.
struct LightListPointBlock
{
    // The bounding sphere used for the hit test is held apart from the light position and range
    // used for the score, because the two centres need not be the same point.
    float cx[4], cy[4], cz[4], radius[4], radiusSq[4];
    float px[4], py[4], pz[4], rangeSq[4];
    float base[4], bonus[4];
    uint32_t cullingMask[4], mixed[4];
};

struct LightListPointTable
{
    dynamic_array<LightListPointBlock> blocks{kMemTempJobAlloc};
    // Entry 0 of these arrays is the on-screen pass and entry 1 the off-screen pass. Blocks never
    // mix passes, so the second pass starts on a fresh block.
    int firstIndex[2] = {0, 0};
    int firstBlock[2] = {0, 0};
    int blockCount[2] = {0, 0};
    // A point range holding a directional light (scored without attenuation) or a record without
    // its light keeps the per-light loop.
    bool usable = true;

    explicit LightListPointTable(const VisibleLightList& list)
    {
        const int counts[2] = {list.onScreenPointCount, list.offScreenPointCount};
        // With 1 directional light, 2 spots and 5 points on screen, then 1 spot and 3 points off
        // screen, the point ranges start at list indices 3 and 9. They take 2 blocks and 1 block,
        // so the second pass starts at block 2.
        firstIndex[0] = list.directionalCount + list.onScreenSpotCount;
        firstIndex[1] = firstIndex[0] + list.onScreenPointCount + list.offScreenSpotCount;
        blockCount[0] = (counts[0] + 3) / 4;
        blockCount[1] = (counts[1] + 3) / 4;
        firstBlock[1] = blockCount[0];
        // Padding lanes have no culling mask, so no node considers them.
        blocks.resize_initialized(size_t(blockCount[0] + blockCount[1]), LightListPointBlock{});
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < counts[pass]; ++k)
            {
                const VisibleLight& light = list.lights[size_t(firstIndex[pass] + k)];
                if (light.light == nullptr || light.light->type == kLightDirectional)
                {
                    usable = false;
                    continue;
                }
                const SharedLightData& data = *light.light;
                LightListPointBlock& b = blocks[size_t(firstBlock[pass] + k / 4)];
                const int lane = k % 4;
                b.cx[lane] = light.boundingSphere.x;
                b.cy[lane] = light.boundingSphere.y;
                b.cz[lane] = light.boundingSphere.z;
                b.radius[lane] = light.boundingSphere.w;
                b.radiusSq[lane] = light.boundingSphere.w * light.boundingSphere.w;
                const Vector3f p = data.GetWorldPosition();
                b.px[lane] = p.x;
                b.py[lane] = p.y;
                b.pz[lane] = p.z;
                const float range = data.GetRange();
                b.rangeSq[lane] = range * range;
                b.base[lane] = light.luminance;
                b.bonus[lane] = GetLightRenderModeBonus(light.renderMode);
                b.cullingMask[lane] = light.cullingMask;
                // All bits set or none, so that the lane can be used directly as a SIMD mask.
                b.mixed[lane] = light.lightmapKind == kVisibleLightMixed ? 0xFFFFFFFFu : 0u;
            }
    }
};

// One pass's point lights for one node: the same sphere tests and the same score, operation for
// operation, as the per-light loop, so the lists keep their bits. Entries go through `write`,
// which has room for three more than the lights it can keep (each block stores all four lanes).
ForwardLightIndex* CollectPointLightBlocks(ForwardLightIndex* write, const LightListPointTable& table,
                                           int pass, const AABB& bounds, const LightListOrientedBox& box,
                                           uint32_t layerBit, bool includeMixed, bool& added)
{
    const __m128 loX = _mm_set1_ps(bounds.m_Center.x - bounds.m_Extent.x);
    const __m128 loY = _mm_set1_ps(bounds.m_Center.y - bounds.m_Extent.y);
    const __m128 loZ = _mm_set1_ps(bounds.m_Center.z - bounds.m_Extent.z);
    const __m128 hiX = _mm_set1_ps(bounds.m_Center.x + bounds.m_Extent.x);
    const __m128 hiY = _mm_set1_ps(bounds.m_Center.y + bounds.m_Extent.y);
    const __m128 hiZ = _mm_set1_ps(bounds.m_Center.z + bounds.m_Extent.z);
    const __m128 posX = _mm_set1_ps(bounds.m_Center.x);
    const __m128 posY = _mm_set1_ps(bounds.m_Center.y);
    const __m128 posZ = _mm_set1_ps(bounds.m_Center.z);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 twentyFive = _mm_set1_ps(25.0f);
    const __m128i layer = _mm_set1_epi32(int(layerBit));
    const __m128i zero = _mm_setzero_si128();
    const __m128i mixedAllowed = includeMixed ? _mm_set1_epi32(-1) : zero;
    // The gap from the box along one axis: lo - c below it, c - hi above it, else 0.
    const auto gap = [](__m128 c, __m128 lo, __m128 hi)
    {
        const __m128 below = _mm_cmplt_ps(c, lo);
        // Leaving out the lanes already below gives that case priority, as in LightListAxisGap.
        const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(c, hi));
        return _mm_or_ps(_mm_and_ps(below, _mm_sub_ps(lo, c)), _mm_and_ps(above, _mm_sub_ps(c, hi)));
    };
    int index = table.firstIndex[pass];
    const LightListPointBlock* block = table.blocks.data() + table.firstBlock[pass];
    for (int j = 0; j < table.blockCount[pass]; ++j, ++block, index += 4)
    {
        const __m128 cx = _mm_loadu_ps(block->cx), cy = _mm_loadu_ps(block->cy), cz = _mm_loadu_ps(block->cz);
        const __m128 gx = gap(cx, loX, hiX), gy = gap(cy, loY, hiY), gz = gap(cz, loZ, hiZ);
        const __m128 reach =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)), _mm_mul_ps(gz, gz));
        const __m128i masks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->cullingMask));
        const __m128i mixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->mixed));
        // A lane is skipped when the light's culling mask lacks the node's layer, or when the
        // light is mixed and mixed lights are not wanted. This is the vector form of the
        // `considered` test in CollectNodeLightsWith, and the two must stay in step.
        const __m128i skipped = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(masks, layer), zero),
                                             _mm_andnot_si128(mixedAllowed, mixed));
        const __m128 hits =
            _mm_andnot_ps(_mm_castsi128_ps(skipped), _mm_cmple_ps(reach, _mm_loadu_ps(block->radiusSq)));
        int keep = _mm_movemask_ps(hits);
        if (keep == 0)
            continue;
        // The world box of a rotated node is larger than the node itself, so lanes that passed the
        // first test are checked again against the oriented box. This can only clear bits; if none
        // remain, the store below still runs but advances nothing.
        if (!box.axisAligned)
            for (int lane = 0; lane < 4; ++lane)
                if (((keep >> lane) & 1) != 0 &&
                    !box.HitsSphere(Vector3f(block->cx[lane], block->cy[lane], block->cz[lane]),
                                    block->radius[lane]))
                    keep &= ~(1 << lane);
        const __m128 dx = _mm_sub_ps(posX, _mm_loadu_ps(block->px));
        const __m128 dy = _mm_sub_ps(posY, _mm_loadu_ps(block->py));
        const __m128 dz = _mm_sub_ps(posZ, _mm_loadu_ps(block->pz));
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // The falloff is 1 / (1 + 25 * d² / range²): 1 at the light, about 0.138 at half its range
        // and about 0.038 at the full range. It has to match what LightAttenuation gives the
        // per-light loop, or scores would depend on which loop ran.
        const __m128 attenuation = _mm_div_ps(
            one, _mm_add_ps(one, _mm_div_ps(_mm_mul_ps(twentyFive, d2), _mm_loadu_ps(block->rangeSq))));
        const __m128 score =
            _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(block->base), attenuation), _mm_loadu_ps(block->bonus));
        alignas(16) float scores[4];
        _mm_store_ps(scores, score);
        // Every lane is stored but the pointer moves only for kept ones, so the next store
        // overwrites a rejected entry without a branch. With lanes 1 and 3 kept, lane 1 replaces
        // lane 0, lane 3 replaces lane 2, and two entries remain.
        for (int lane = 0; lane < 4; ++lane)
        {
            *write = {index + lane, scores[lane]};
            write += (keep >> lane) & 1;
        }
        added = added || keep != 0;
    }
    return write;
}

// Declared ahead because PerObjectLightsJob and CollectNodeLights call it before its body appears.
bool CollectNodeLightsWith(dynamic_array<ForwardLightIndex>& out, const VisibleLightList& list,
                           const LightListPointTable& points, const RenderNode& node, uint32_t layerBit,
                           bool includeMixed);

// The entries highest score first. A short list whose scores are all distinct numbers has one
// such order, std::sort's, and each entry's place in it is the count of scores above its own:
// counted four at a time, without the mispredicted moves of an insertion sort. Ties, NaN and long
// lists keep std::sort, so every list comes out as before.
constexpr int kLightListRankedMost = 64;

void SortNodeLights(ForwardLightIndex* begin, ForwardLightIndex* end)
{
    const auto higher = [](const ForwardLightIndex& a, const ForwardLightIndex& b)
    { return a.score > b.score; };
    const int n = int(end - begin);
    if (n <= 1)
        return;
    if (n > kLightListRankedMost)
    {
        std::sort(begin, end, higher);
        return;
    }
    // NaN padding is neither above nor equal to any score.
    alignas(16) float scores[kLightListRankedMost];
    // Rounds up to whole groups of four, so 5 scores are compared as 8. At most 64 entries get
    // here and 64 is itself a multiple of four, so the padding fits the array.
    const int padded = (n + 3) & ~3;
    for (int i = 0; i < n; ++i)
        scores[i] = begin[i].score;
    for (int i = n; i < padded; ++i)
        scores[i] = std::numeric_limits<float>::quiet_NaN();
    // Entries are placed in a separate array so that `begin` is still complete if a tie or NaN
    // turns up midway and std::sort has to take over.
    ForwardLightIndex ranked[kLightListRankedMost];
    for (int i = 0; i < n; ++i)
    {
        const __m128 own = _mm_set1_ps(scores[i]);
        __m128i above = _mm_setzero_si128();
        __m128i equal = _mm_setzero_si128();
        for (int j = 0; j < padded; j += 4)
        {
            const __m128 other = _mm_load_ps(scores + j);
            // A true comparison yields -1 in its lane, so subtracting it adds one to the count.
            above = _mm_sub_epi32(above, _mm_castps_si128(_mm_cmpgt_ps(other, own)));
            equal = _mm_sub_epi32(equal, _mm_castps_si128(_mm_cmpeq_ps(other, own)));
        }
        // Lanes 0-1 of `sums` hold the above count's halves, lanes 2-3 the equal count's.
        __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(above, equal), _mm_unpackhi_epi64(above, equal));
        // Adds each pair's halves together: lane 0 now has the full count of higher scores and
        // lane 2 the full count of equal ones. For scores 2, 5 and 3, the entry scoring 2 has two
        // above it and goes to place 2.
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        // Only itself equals a distinct number; a NaN equals nothing.
        if (_mm_cvtsi128_si32(_mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 2, 2, 2))) != 1)
        {
            std::sort(begin, end, higher);
            return;
        }
        ranked[_mm_cvtsi128_si32(sums)] = begin[i];
    }
    std::memcpy(begin, ranked, size_t(n) * sizeof(ForwardLightIndex));
}

// Shared state of one SetupPerObjectLights call. The queue, light list and output are borrowed, so
// they must outlive the jobs and the combine step. While jobs run, each writes only its own entry
// of jobLights and the offsets of its own nodes, which is why no lock is needed.
struct PerObjectLightsJobRecord
{
    dynamic_array<uint8_t> needsLights{kMemTempJobAlloc};
    const RenderNodeQueue* queue = nullptr;
    const VisibleLightList* lights = nullptr;
    int renderingPath = 0;
    // The lightmap settings' light probes: with cells, present at all.
    bool probesWithTetrahedra = false;
    bool probesPresent = false;
    int nodeCount = 0;
    SharedSceneRenderData* output = nullptr;
    JobBlockRange blocks[kMaxJobsPerSplit];
    dynamic_array<ForwardLightIndex> jobLights[kMaxJobsPerSplit];
    // One per node. The low part counts from the start of the owning job's array until the combine
    // step rebases it; kForwardLightsOffscreenBit is carried alongside.
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
};

void PerObjectLightsJob(void* data, unsigned jobIndex)
{
    auto& job = *static_cast<PerObjectLightsJobRecord*>(data);
    const JobBlockRange& block = job.blocks[jobIndex];
    dynamic_array<ForwardLightIndex>& out = job.jobLights[jobIndex];
    const LightListPointTable points(*job.lights);
    for (int i = block.start; i < block.start + block.count; ++i)
    {
        const uint32_t at = uint32_t(out.size());
        if (job.needsLights[size_t(i)] == 0)
        {
            // The node still needs an offset: being equal to the start of the next node's entries,
            // it marks an empty range.
            job.offsets[size_t(i)] = at;
            continue;
        }
        const RenderNode& node = job.queue->GetNode(i);
        // Baked lighting already holds the mixed lights: a lightmapped node, or a probe-lit one
        // outside the vertex-lit path, leaves them out.
        const bool includeMixed =
            !(node.rendererData.lightmapIndex[0] < kLightListNoLightmap ||
              (job.renderingPath != 0 &&
               RenderNode::UsesLightProbes(node, job.probesWithTetrahedra, job.probesPresent)));
        // The mask keeps the shift within 0 to 31, since shifting a 32-bit value by 32 or more is
        // undefined.
        const uint32_t layerBit = 1u << (uint32_t(node.layer) & 31u);
        const bool offscreen = CollectNodeLightsWith(out, *job.lights, points, node, layerBit, includeMixed);
        job.offsets[size_t(i)] = at | (offscreen ? kForwardLightsOffscreenBit : 0u);
    }
}

// Joins the jobs' arrays in block order, so it needs every job to be finished. Node i's entries
// then run from its offset to the next one's, with the off-screen bit masked off both. Deleting
// the record here ends its life, so nothing may use it afterwards.
void CombinePerObjectLights(void* data)
{
    auto* job = static_cast<PerObjectLightsJobRecord*>(data);
    SharedSceneRenderData& output = *job->output;
    size_t total = 0;
    int jobCount = 0;
    // Counts the used blocks by stopping at the first empty one. This relies on
    // SetupPerObjectLights having zeroed all the blocks before the split.
    for (int j = 0; j < kMaxJobsPerSplit && job->blocks[j].count > 0; ++j, ++jobCount)
        total += job->jobLights[j].size();
    output.forwardLights.resize_uninitialized(total);
    output.forwardLightOffsets.resize_uninitialized(size_t(job->nodeCount) + 1);
    uint32_t base = 0;
    for (int j = 0; j < jobCount; ++j)
    {
        const JobBlockRange& block = job->blocks[j];
        for (int i = block.start; i < block.start + block.count; ++i)
        {
            const uint32_t o = job->offsets[size_t(i)];
            // The flag is taken off before the base is added and put back after. If earlier jobs
            // produced 7 entries, a local offset of 3 becomes 10 with the flag unchanged.
            output.forwardLightOffsets[size_t(i)] = ((o & ~kForwardLightsOffscreenBit) + base) | (o & kForwardLightsOffscreenBit);
        }
        if (!job->jobLights[j].empty())
            std::memcpy(output.forwardLights.data() + base, job->jobLights[j].data(),
                        job->jobLights[j].size() * sizeof(ForwardLightIndex));
        base += uint32_t(job->jobLights[j].size());
    }
    // The extra last offset closes the final node's range, so that it can be read like the others.
    output.forwardLightOffsets[size_t(job->nodeCount)] = base;
    NIMBO_DELETE(job, kMemTempJobAlloc);
}
} // namespace

// Picks how many nodes a job takes, aiming at about 500 node-light pairs. With 100 nodes and 20
// lights there are 2000 pairs, so 4 jobs of 25 nodes. With 10 nodes and 1000 lights the division
// gives 0, which is raised to 1 because a block must hold at least one node.
int PerObjectLightsBlockSize(int nodeCount, int lightCount)
{
    if (nodeCount <= 0)
        return 1;
    // Multiplied in 64 bits because the product can exceed an int: 100000 nodes with 50000 lights
    // make 5 billion pairs.
    const long long pairs = (long long)nodeCount * (long long)std::max(lightCount, 0);
    const long long jobs = std::max(1LL, (pairs + kLightListPairsPerJob - 1) / kLightListPairsPerJob);
    return std::max(1, int(nodeCount / jobs));
}

float LightScoreAtPosition(const VisibleLight& light, const Vector3f& position, float baseScore)
{
    return LightListScore(light, position, baseScore);
}

// Appends one node's sorted lights to `out` and returns whether any off-screen light was among
// them. It builds the point table anew on each call, whereas the job builds it once for its whole
// block.
bool CollectNodeLights(dynamic_array<ForwardLightIndex>& out, const VisibleLightList& list, const RenderNode& node,
                       uint32_t layerBit, bool includeMixed)
{
    return CollectNodeLightsWith(out, list, LightListPointTable(list), node, layerBit, includeMixed);
}

namespace
{
// Walks the light list in its fixed order with one running index, so each loop must advance
// `index` past its whole range even when it adds nothing. Entries already in `out` are left alone,
// and only the new tail is sorted.
bool CollectNodeLightsWith(dynamic_array<ForwardLightIndex>& out, const VisibleLightList& list,
                           const LightListPointTable& points, const RenderNode& node, uint32_t layerBit,
                           bool includeMixed)
{
    const size_t first = out.size();
    const AABB& bounds = node.GetWorldAABB();
    const Vector3f position = bounds.m_Center;
    const LightListOrientedBox box(node);
    const VisibleLight* lights = list.lights.data();
    // Room for every light at once (growing geometrically), written through a pointer: the
    // per-pair loop has no capacity test.
    const size_t most = list.lights.size();
    // Three more for the point blocks' unkept lanes.
    if (out.capacity() < first + most + 3)
        out.reserve(std::max(out.capacity() * 2, first + most + 3));
    // Grows the array to the worst case, to be cut back to what was written once the loops end.
    // Until then nothing else may resize `out`, since `write` points into its storage.
    out.resize_uninitialized(first + most + 3);
    ForwardLightIndex* write = out.data() + first;
    const auto considered = [&](const VisibleLight& light)
    { return (light.cullingMask & layerBit) != 0 && (includeMixed || light.lightmapKind != kVisibleLightMixed); };
    const auto add = [&](const VisibleLight& light, int index)
    {
        *write++ = {index, LightListScore(light, position, light.luminance) + GetLightRenderModeBonus(light.renderMode)};
    };
    // One loop per light kind, in record order: the kinds' tests differ and each loop stays tight.
    int index = 0;
    for (const int end = index + list.directionalCount; index < end; ++index)
        if (considered(lights[index]))
            add(lights[index], index);
    bool offscreen = false;
    for (int pass = 0; pass < 2; ++pass)
    {
        bool added = false;
        for (const int end = index + (pass == 0 ? list.onScreenSpotCount : list.offScreenSpotCount); index < end; ++index)
        {
            // The cheap mask and box tests come first, because the frustum test builds a matrix
            // and extracts planes for each pair.
            const VisibleLight& light = lights[index];
            if (considered(light) && LightListBoxesOverlap(bounds, light.bounds) &&
                !IsOutsideSpotLightFrustum(light, node.rendererData.localAABB, node.GetWorldMatrix()))
            {
                add(light, index);
                added = true;
            }
        }
        if (points.usable)
        {
            write = CollectPointLightBlocks(write, points, pass, bounds, box, layerBit, includeMixed, added);
            // The block routine numbers lights from its own first index, so the range has to be
            // skipped here for the next pass to start at the right light. The loop below then has
            // nothing left to do.
            index += pass == 0 ? list.onScreenPointCount : list.offScreenPointCount;
        }
        for (const int end = points.usable
                                 ? index
                                 : index + (pass == 0 ? list.onScreenPointCount : list.offScreenPointCount);
             index < end; ++index)
        {
            const VisibleLight& light = lights[index];
            const Vector3f centre(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
            if (considered(light) && LightListBoxHitsSphere(bounds, centre, light.boundingSphere.w) &&
                (box.axisAligned || box.HitsSphere(centre, light.boundingSphere.w)))
            {
                add(light, index);
                added = true;
            }
        }
        // Stays false after the first pass; after the second it tells whether an off-screen spot
        // or point light was added.
        offscreen = pass == 1 && added;
    }
    out.resize_uninitialized(size_t(write - out.data()));
    SortNodeLights(out.begin() + first, out.end());
    return offscreen;
}
} // namespace

namespace
{
// Planes face inward: a box is outside when even its corner furthest along the normal is behind.
bool LightListBoxOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                        std::fabs(n.z) * box.m_Extent.z;
    return Dot(n, box.m_Center) + plane.distance + reach < 0.0f;
}
} // namespace

// Tests the node's local box against the spot light's frustum. Carrying the planes into the node's
// local space, instead of the box into the light's, keeps the box exact under rotation. The answer
// is conservative: a box that lies outside without being wholly behind any single plane is still
// reported as not outside.
bool IsOutsideSpotLightFrustum(const VisibleLight& light, const AABB& localBounds, const Matrix4x4f& nodeWorld)
{
    const SharedLightData& data = *light.light;
    const float range = data.GetRange();
    Matrix4x4f toClip;
    // The near plane scales with the range but never drops below 0.0001: a range of 20 gives
    // 0.0002, a range of 1 gives 0.0001.
    toClip.SetPerspective(data.spotAngle, 1.0f, std::max(range * 0.00001f, 0.0001f), range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The product is applied right to left: node local to world, world to light local, z negated,
    // then projection. Changing the order of these multiplications would leave the planes in the
    // wrong space.
    toClip *= flip;
    toClip *= data.worldToLocal;
    toClip *= nodeWorld;
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(toClip, planes);
    for (const Plane& plane : planes)
        if (LightListBoxOutsidePlane(localBounds, plane))
            return true;
    return false;
}

// Tells whether a box reaches into the shadow range, which is either a sphere or the half-space on
// the near side of a plane facing against the view direction. A box that straddles the limit is in
// range.
bool TestShadowRangeVolume(const ShadowCullData& cullData, const AABB& bounds)
{
    if (cullData.useSphere)
    {
        const Vector3f d = bounds.m_Center - cullData.sphereCenter;
        return SqrMagnitude(d) < cullData.sphereRadiusSq ||
               LightListBoxHitsSphere(bounds, cullData.sphereCenter, cullData.sphereRadius);
    }
    Plane plane;
    plane.normal = -cullData.viewDir;
    plane.distance = cullData.viewPlaneOffset + cullData.shadowDistance;
    return !LightListBoxOutsidePlane(bounds, plane);
}

// A single material is enough to require a light list: one without a usable runtime shader, one
// whose queue is above 2500, or one whose shader has no sub-shader for the given pass. A node
// without materials needs none.
bool NodeNeedsForwardLights(const RenderNode& node, int passKind)
{
    for (int m = 0; node.materials != nullptr && m < node.materialCount; ++m)
    {
        const auto* material = static_cast<const SharedMaterialData*>(node.materials[m].sharedMaterialData);
        const RuntimeShader* runtime =
            material != nullptr && material->shader != nullptr ? material->shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return true;
        const int custom = node.materials[m].customRenderQueue;
        // A custom queue of 0 or more overrides the shader's own, so a material set to 2600 needs
        // lights even if its shader says 2000. A value of exactly 2500 does not qualify by queue.
        if ((custom >= 0 ? custom : runtime->GetRenderQueue()) > 2500)
            return true;
        if (runtime->GetRenderPathSubShader(passKind) == -1)
            return true;
    }
    return false;
}

void NeedsForwardLightsBits(int renderingPath, dynamic_array<uint8_t>& bits, const RenderNodeQueue& queue, int count)
{
    bits.resize_uninitialized(size_t(count));
    // Paths below 2 mark every node without looking at its materials, so the pass kind only
    // matters from path 2 upwards.
    const int passKind = renderingPath == 2 ? kRenderPathPrePass : kRenderPathDeferred;
    for (int i = 0; i < count; ++i)
        bits[size_t(i)] = renderingPath < 2 || NodeNeedsForwardLights(queue.GetNode(i), passKind) ? 1 : 0;
}

// Starts the work and returns without waiting; the lists are ready once output.forwardLightsFence
// completes. Until then the queue, lights and output must stay alive and unchanged. With no nodes
// or no lights, both output arrays stay empty, without even the closing offset, and no job is
// submitted.
void SetupPerObjectLights(int renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights,
                          SharedSceneRenderData& output)
{
    const int n = queue.GetNodeCount();
    output.forwardLights.clear();
    output.forwardLightOffsets.clear();
    if (n == 0 || lights.lights.empty())
        return;
    auto* job = NIMBO_NEW(PerObjectLightsJobRecord, kMemTempJobAlloc);
    job->queue = &queue;
    job->lights = &lights;
    job->renderingPath = renderingPath;
    // Read once here, so the jobs use two plain flags and do not touch the settings themselves.
    // Without settings both flags stay false.
    if (const LightmapSettings* settings = GetLightmapSettings())
    {
        job->probesPresent = settings->HasLightProbes();
        job->probesWithTetrahedra = settings->HasLightProbeTetrahedra();
    }
    job->nodeCount = n;
    job->output = &output;
    for (JobBlockRange& b : job->blocks)
        b = {0, 0, 0};
    const int blockSize = PerObjectLightsBlockSize(n, int(lights.lights.size()));
    const int jobCount = SplitIntoJobBlocks(job->blocks, n, blockSize);
    job->offsets.resize_uninitialized(size_t(n));
    for (int j = 0; j < jobCount; ++j)
    {
        // The label has to be set before the reserve, which is the first allocation and should
        // come from the job allocator.
        job->jobLights[j].set_memory_label(kMemTempJobAlloc);
        job->jobLights[j].reserve(size_t(job->blocks[j].count) * kLightListReservedPerNode);
    }
    // Must be done before the submit, because the jobs read these flags as soon as they start.
    NeedsForwardLightsBits(renderingPath, job->needsLights, queue, n);
    SubmitParallelJob(output.forwardLightsFence, &PerObjectLightsJob, job, jobCount, &CombinePerObjectLights);
}

bool ShadowCasterRangeTest(const RenderNode& node, const ShadowCasterRangeRecord& record, const AABB& bounds)
{
    return ShadowCasterRangeTest(node.rendererData, uint32_t(node.layer), record, bounds);
}

// Decides whether a renderer may cast shadows within the given range, with the cheap flag,
// lightmap and layer checks ahead of the distance test. `bounds` must be in world space, like the
// camera position it is measured against.
bool ShadowCasterRangeTest(const RendererData& data, uint32_t nodeLayer, const ShadowCasterRangeRecord& record,
                           const AABB& bounds)
{
    if ((data.rendererFlags & kRendererShadowCastingMask) == 0)
        return false;
    if (record.excludeLightmapped && data.lightmapIndex[0] < kLightListNoLightmap)
        return false;
    const int layer = int(nodeLayer & 31u);
    if ((record.layerMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& cull = *record.cullData;
    const float distance =
        cull.cullingParameters != nullptr ? cull.cullingParameters->layerCullDistances[layer] : 0.0f;
    // A layer distance of 0 means no limit. Missing culling parameters also give 0, so this return
    // is what makes the dereference below valid.
    if (distance == 0.0f)
        return true;
    if (cull.cullingParameters->layerCullMode == kLayerCullSpherical)
        return SqrMagnitude(bounds.m_Center - cull.position) <= distance * distance;
    // The far plane of the layer faces the camera: normal minus the view direction.
    const Vector3f normal = -cull.viewDir;
    const float planeDistance = cull.viewPlaneOffset + distance;
    const float reach = std::fabs(normal.x) * bounds.m_Extent.x + std::fabs(normal.y) * bounds.m_Extent.y +
                        std::fabs(normal.z) * bounds.m_Extent.z;
    // The box passes if its corner furthest towards the camera is on the near side, so one that
    // straddles the layer's distance is kept.
    return Dot(normal, bounds.m_Center) + planeDistance + reach >= 0.0f;
}

namespace
{
// Compacts `indices` in place and returns the new count. The write position never passes the read
// position, so no unread index is lost and the order is kept: if 4, 7 and 9 go in and 7 fails, the
// array starts 4, 9 and the result is 2. Entries past the count are leftovers. `keep` runs only on
// nodes that passed the range test.
template <typename Keep>
int KeepShadowCasters(const RendererList& list, int* indices, int count, const ShadowCasterRangeRecord& range,
                      Keep&& keep)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        const SceneNode& node = list.nodes[index];
        if (node.renderer == nullptr)
            continue;
        const RendererData& data = node.renderer->GetRendererData();
        const AABB& bounds = list.bounds[index];
        if (ShadowCasterRangeTest(data, node.layer, range, bounds) && keep(data, bounds))
            indices[kept++] = index;
    }
    return kept;
}
} // namespace

// `userData` must point to a ShadowCasterRangeRecord here, while the point and spot filters expect
// a ShadowCasterLightFilterRecord. The cast is unchecked, so callback and record have to be paired
// correctly.
int FilterShadowCastersByRange(const CullingParameters&, const RendererList& list, int* indices, int count,
                               void* userData)
{
    const auto& record = *static_cast<const ShadowCasterRangeRecord*>(userData);
    return KeepShadowCasters(list, indices, count, record, [](const RendererData&, const AABB&) { return true; });
}

int FilterPointLightShadowCasters(const CullingParameters&, const RendererList& list, int* indices, int count,
                                  void* userData)
{
    const auto& record = *static_cast<const ShadowCasterLightFilterRecord*>(userData);
    const Vector4f& sphere = record.light->boundingSphere;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    return KeepShadowCasters(list, indices, count, record.range, [&](const RendererData&, const AABB& bounds)
                             { return LightListBoxHitsSphere(bounds, centre, sphere.w); });
}

int FilterSpotLightShadowCasters(const CullingParameters&, const RendererList& list, int* indices, int count,
                                 void* userData)
{
    const auto& record = *static_cast<const ShadowCasterLightFilterRecord*>(userData);
    const CullingParameters& planes = *record.lightPlanes;
    return KeepShadowCasters(list, indices, count, record.range,
                             [&](const RendererData& data, const AABB& bounds)
                             {
                                 // The planes test the world box and reject most cheaply; the
                                 // exact frustum test then uses the local box and world matrix, as
                                 // it does for light lists.
                                 return IntersectAABBOptimizedPlanes(bounds, planes.simdPlanes, planes.simdPlaneCount) &&
                                        !IsOutsideSpotLightFrustum(*record.light, data.localAABB, data.worldMatrix);
                             });
}

// Writes the indices of the visible boxes and returns how many there are. Indices are absolute,
// not relative to `begin`, and `output` needs room for end - begin entries.
int CullAABBRangeAgainstPlanes(int* output, const CullingParameters& planes, const AABB* bounds, int begin, int end)
{
    int count = 0;
    for (int i = begin; i < end; ++i)
        if (IntersectAABBOptimizedPlanes(bounds[i], planes.simdPlanes, planes.simdPlaneCount))
            output[count++] = i;
    return count;
}

// Records visibility as one bit per sphere and leaves the other seven bits of each flag byte
// alone. Without clearWhenOutside a sphere that fails keeps its earlier bit, so results from
// several calls add up; with it, the bit reflects this call alone.
void CullSpheresAgainstPlanes(const CullingParameters& planes, const Sphere* spheres, int begin, int end,
                              uint8_t* flags, uint8_t bit, bool clearWhenOutside)
{
    // Only the low three bits of `bit` count, so 10 selects the same bit as 2.
    const uint8_t mask = uint8_t(1u << (bit & 7u));
    for (int i = begin; i < end; ++i)
    {
        if (IntersectSphereOptimizedPlanes(spheres[i], planes.simdPlanes, planes.simdPlaneCount))
            flags[i] |= mask;
        else if (clearWhenOutside)
            flags[i] &= uint8_t(~mask);
    }
}
