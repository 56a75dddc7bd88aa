/*
 * Turns particles into mesh geometry: one mesh copy per particle, cut into batches that 16-bit
 * indices can address. On the main thread, PrepareMeshBatches picks the usable meshes, takes
 * references to their data and fixes the cumulative batch ends. On the workers, WriteMeshParticles
 * unpacks the meshes into plain arrays, builds a matrix per particle and hands it to one of
 * sixteen kernels, which write vertices and advance a shared cursor. Cut and writer must agree on
 * the mesh chosen for a seed and on the sort mode, or the batch offsets no longer match the data.
 * ReleaseParticleMeshReferences may run only after the writers finish.
 */
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

// One step of a xorshift generator whose four state words are seed, y, z and w, so a given seed
// yields the same fraction in the cut and in the writer. The multiplications rely on unsigned
// wraparound. Seed 0 is valid too, because the added 1 keeps the other three words from all being
// zero.
float ParticleSeedFraction(uint32_t seed)
{
    const uint32_t y = seed * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    const uint32_t t = seed ^ (seed << 11);
    const uint32_t result = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Keeps 23 bits, which a float holds exactly, and divides by 2^23. The largest result is
    // 8388607 / 8388608, so 1 itself is not reached.
    return float(result & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

// Splits 0 to 1 into meshCount equal bands and returns the band the seed's fraction falls in. With
// four meshes a fraction of 0.6 lies between 0.5 and 0.75 and gives mesh 2. It depends on nothing
// but its arguments, which lets the writer repeat the choice the cut made instead of storing it
// per particle.
int ChooseParticleMesh(uint32_t seed, int meshCount)
{
    if (meshCount <= 1)
        return 0;
    // The offset makes this draw differ from one taken with the bare seed. Small seeds wrap
    // around, which unsigned arithmetic defines.
    const float r = ParticleSeedFraction(seed - 0x43ADB1A1u);
    const float f = 1.0f / float(meshCount);
    // Both ends of a band are included and the lower band is tested first, so a fraction of
    // exactly 0.25 with four meshes gives mesh 0, not mesh 1.
    for (int j = 0; j < meshCount; ++j)
        if (float(j) * f <= r && r <= float(j + 1) * f)
            return j;
    return meshCount - 1; // rounding of the last product below 1
}

// Gives the index size of a fixed slot to both the cut and the writer, so the two must keep using
// this one function. It returns 0 when there are no meshes.
uint32_t LargestParticleMeshIndexCount(const ParticleMeshBatchInfo& info)
{
    uint32_t largest = 0;
    for (int m = 0; m < info.meshCount; ++m)
        largest = std::max(largest, info.meshes[m].indexCount);
    return largest;
}

// Walks the particles in buffer order and closes a batch before the particle that would bring it
// to 65535 vertices. With a 24-vertex mesh a batch takes 2730 particles (65520 vertices), as one
// more would make 65544. Each mesh must have fewer than 65535 vertices, or a single particle could
// not fit and an empty batch would be cut. Returns true when the batch table fills up and the
// remaining particles are left out.
bool CutParticleMeshBatches(ParticleMeshBatchInfo& info, const uint32_t* seeds, uint32_t particleCount,
                            const uint32_t* vertexCounts, bool fixedSlots)
{
    info.batchCount = 0;
    const uint32_t largestIndices = LargestParticleMeshIndexCount(info);
    // Running totals over all batches, not per batch; batchStart is the vertex total at which the
    // open batch began. They are 64 bits wide so that the sums in the comparison cannot wrap.
    uint64_t v = 0, i = 0, batchStart = 0;
    for (uint32_t p = 0; p < particleCount; ++p)
    {
        // With fixed slots each particle is charged the largest vertex and index count, whichever
        // mesh it has. The batch ends then hold for any drawing order, while this loop sees only
        // the unsorted one.
        const int m = fixedSlots ? 0 : ChooseParticleMesh(seeds[p], info.meshCount);
        const uint32_t vertices = fixedSlots ? info.maxVertexCount : vertexCounts[m];
        const uint32_t indices = fixedSlots ? largestIndices : info.meshes[m].indexCount;
        if (v + vertices >= batchStart + 65535u)
        {
            // An entry stores where the batch ends: the first particle after it and the vertex and
            // index totals so far. The next batch starts at those same values.
            info.batches[info.batchCount++] = {p, uint32_t(v), uint32_t(i)};
            batchStart = v;
            // Tested before particle p is counted, so p and those after it belong to no batch. The
            // writer stops at the last batch's endParticle and thereby skips them too.
            if (info.batchCount == kParticleMaxMeshBatches)
                return true;
        }
        v += vertices;
        i += indices;
    }
    // The return above leaves a free entry for this one. It is written even for zero particles, so
    // batchCount is at least 1 after a cut.
    info.batches[info.batchCount++] = {particleCount, uint32_t(v), uint32_t(i)};
    return false;
}

// ---- Preparation (main thread)

void ParticleSystemRenderer::PrepareMeshBatches(ParticleGeometryJobData& record,
                                                const ParticleSystemParticles& particles) const
{
    // Fills the record's mesh table, index copies, references and batches. When not one mesh is
    // usable it returns with meshCount and batchCount at 0, which the writer takes as nothing to
    // draw.
    ParticleMeshBatchInfo& info = record.meshBatches;
    info = ParticleMeshBatchInfo{};
    uint32_t vertexCounts[kParticleMaxMeshes] = {};
    // The converted strip lists belong to the renderer's cache: the job gets its own copies.
    size_t copiedIndices = 0;
    int n = 0;
    // Stops at the first missing or unusable mesh instead of skipping it, so the entries 0 to n -
    // 1 have no gaps and ChooseParticleMesh can return any of them. Meshes after the gap are not
    // used.
    for (; n < kParticleMaxMeshes; ++n)
    {
        const Mesh* mesh = m_CachedMeshes[n];
        if (mesh == nullptr)
            break;
        const SharedMeshData* data = mesh->GetSharedMeshData();
        const uint32_t vertexCount = data->m_VertexData.GetVertexCount();
        if (vertexCount == 0 || !data->m_VertexData.HasChannel(kShaderChannelVertex))
            break;
        // A non-empty cached list replaces the mesh's own indices; an empty one means the mesh's
        // list is used as it is.
        const bool converted = !m_CachedIndices[n].empty();
        const uint16_t* indices = converted ? m_CachedIndices[n].data() : data->GetIndices();
        const uint32_t indexCount = converted ? uint32_t(m_CachedIndices[n].size()) : data->GetIndexCount();
        // A list naming a vertex the streams do not hold is refused: the kernels never read past them.
        bool inRange = true;
        for (uint32_t k = 0; k < indexCount && inRange; ++k)
            inRange = indices[k] < vertexCount;
        // The vertex limit matches the cut: a mesh of 65534 vertices just fits a batch of its own,
        // and one of 65535 would not.
        if (!inRange || vertexCount >= 65535u)
            break;
        // The data pointer stays null until the whole table is settled, so the early return below
        // has no references to give back.
        info.meshes[n] = {indexCount, indices, nullptr};
        vertexCounts[n] = vertexCount;
        info.maxVertexCount = std::max(info.maxVertexCount, vertexCount);
        if (converted)
            copiedIndices += indexCount;
    }
    if (n == 0)
        return;
    info.meshCount = uint16_t(n);
    if (copiedIndices > 0)
    {
        // One block holds the converted lists back to back. The record keeps its start for the
        // later free, while the local pointer moves on past each copy.
        auto* block = static_cast<uint16_t*>(NIMBO_MALLOC(kMemTempJobAlloc, copiedIndices * sizeof(uint16_t)));
        record.meshIndexBlock = block;
        for (int m = 0; m < n; ++m)
            if (!m_CachedIndices[m].empty())
            {
                std::memcpy(block, info.meshes[m].indices, info.meshes[m].indexCount * sizeof(uint16_t));
                // The copy reads from the cache through this pointer, so it may be redirected only
                // after the memcpy.
                info.meshes[m].indices = block;
                block += info.meshes[m].indexCount;
            }
    }
    // One reference per entry, even if two entries share a mesh, matched by one Release per entry
    // later. Besides the vertices it keeps alive the index lists that were not copied and still
    // point into the shared data.
    for (int m = 0; m < n; ++m)
        info.meshes[m].data = m_CachedMeshes[m]->AcquireSharedData();

    const uint32_t count = uint32_t(particles.array_size());
    // A single mesh gives equal particles, so sorting cannot move its batch ends and no padding is
    // needed. The writer derives the same condition from its own settings; a different sort mode
    // there would shift the offsets against this cut.
    const bool fixedSlots = n >= 2 && record.rendererData.sortMode != kParticleSortNone;
    if (CutParticleMeshBatches(info, particles.randomSeed.data(), count, vertexCounts, fixedSlots))
    {
        // The figure is an estimate that counts each particle as the first mesh. The lower bound
        // keeps the message consistent when that mesh is a small one: the number shown is above
        // the limit.
        const size_t wanted = std::max<size_t>(size_t(count) * vertexCounts[0], kParticleMeshVertexLimit + 1);
        ReportLogMessage(Format("Mesh particle system has too many vertices - some particles will be ignored (%zu "
                                "exceeds limit of %d)",
                                wanted, int(kParticleMeshVertexLimit)),
                         0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    }
}

// Undoes the acquisitions and the index copy of PrepareMeshBatches. Both pointers are cleared, so
// a second call does nothing. The entries' index pointers are left as they were and lead into the
// freed block or the released data, so no writer may still be running or start afterwards.
void ReleaseParticleMeshReferences(ParticleGeometryJobData& record)
{
    ParticleMeshBatchInfo& info = record.meshBatches;
    for (int m = 0; m < info.meshCount && m < kParticleMaxMeshes; ++m)
        if (SharedMeshData* data = info.meshes[m].data)
        {
            // Cleared before the release, so the record no longer names data that the release may
            // destroy.
            info.meshes[m].data = nullptr;
            data->Release();
        }
    if (record.meshIndexBlock != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, record.meshIndexBlock);
    record.meshIndexBlock = nullptr;
}

// ---- Kernels (workers)

namespace
{
// Widens a 16-bit half float by rearranging its bits; no rounding occurs, as a float can hold each
// half value. The exponent bias changes from 15 to 127, hence the 112: 0x3C00 has exponent 15,
// becomes 127 and reads as 1.0.
float HalfBitsToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // A subnormal half has no implicit leading one, but as a float it is a normal number.
            // The loop shifts the mantissa until bit 10 is set and lowers the exponent to match.
            // For 0x0001 that takes ten shifts, e ends at 9 and the exponent is 103, which is
            // 2^-24.
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | mantissa << 13;
    else
        bits = sign | (exponent + 112u) << 23 | mantissa << 13;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Up to four components of vertex v; components the channel lacks keep what out holds.
inline void ReadMeshChannel(const ParticleMeshSource::Channel& channel, uint32_t v, float* out, int wanted)
{
    // A missing channel leaves the caller's defaults in place: zeros for the float arrays, white
    // for colours. A format outside the switch does the same.
    if (channel.data == nullptr)
        return;
    const uint8_t* p = channel.data + size_t(v) * channel.stride;
    const int n = std::min<int>(channel.dimension, wanted);
    switch (channel.format)
    {
    case kChannelFormatFloat:
        // Copied bytewise because a channel's offset and stride need not align it for a float
        // load.
        std::memcpy(out, p, size_t(n) * 4);
        break;
    case kChannelFormatFloat16:
        for (int k = 0; k < n; ++k)
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * k, 2);
            out[k] = HalfBitsToFloat(h);
        }
        break;
    case kChannelFormatColor:
        for (int k = 0; k < n; ++k)
            out[k] = float(p[k]) * (1.0f / 255.0f);
        break;
    case kChannelFormatByte:
        // A signed byte reaches from -128 to 127, so -128 / 127 falls just below -1 and is
        // clamped.
        for (int k = 0; k < n; ++k)
            out[k] = std::max(float(int8_t(p[k])) * (1.0f / 127.0f), -1.0f);
        break;
    default:
        break;
    }
}

// Returns a vertex colour as four bytes in the order the device wants. Four-component byte colours
// are copied as they are; other layouts go through floats, where components the channel lacks
// count as 1, so a colour without alpha becomes opaque.
inline uint32_t ReadMeshColor(const ParticleMeshSource::Channel& channel, uint32_t v, bool bgra)
{
    uint8_t c[4] = {255, 255, 255, 255};
    if (channel.data != nullptr && channel.format == kChannelFormatColor && channel.dimension == 4)
        std::memcpy(c, channel.data + size_t(v) * channel.stride, 4);
    else if (channel.data != nullptr)
    {
        float f[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        ReadMeshChannel(channel, v, f, 4);
        for (int k = 0; k < 4; ++k)
            c[k] = NormalizedFloatToByte(f[k]);
    }
    // Swaps red and blue for the whole mesh here, so ModulateColor can multiply byte by byte. The
    // particle's colour must already be in the same order.
    if (bgra)
        std::swap(c[0], c[2]);
    uint32_t packed;
    std::memcpy(&packed, c, 4);
    return packed;
}

// Each byte ((mesh + 1) × particle) >> 8; the products stay below 2^16, so 16-bit lanes hold them.
inline uint32_t ModulateColor(uint32_t mesh, uint32_t particle)
{
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero widens the four bytes to 16-bit lanes. The added 1 makes a white mesh
    // colour neutral: (255 + 1) × 200 >> 8 is 200, where a plain product would give 199. A mesh
    // byte of 0 still gives 0, as particle >> 8 is 0.
    const __m128i m = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(mesh)), zero), _mm_set1_epi16(1));
    const __m128i p = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(particle)), zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(m, p), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// Appends bytes at the cursor and moves it on. The copy makes no demand on alignment, which vertex
// layouts of mixed parts need.
inline void Put(uint8_t*& out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    out += bytes;
}
inline void PutFloats(uint8_t*& out, float a, float b)
{
    const float v[2] = {a, b};
    Put(out, v, 8);
}
inline void PutVector(uint8_t*& out, const Vector3f& v)
{
    Put(out, &v, 12);
}

// The custom streams (bits 6 to 13) of one vertex, in bit order; returns the byte after them.
uint8_t* WriteCustomStreams(const ParticleMeshKernelArgs& a, int32_t mask, uint32_t vertex, uint8_t* out)
{
    const ParticleSystemParticles& ps = *a.particles;
    const uint32_t i = a.particle;
    if ((mask & kParticleStreamCenterAndVertexID) != 0)
    {
        // The matrix's translation is the particle's position without the pivot. The vertex number
        // restarts at 0 for each particle, and a float holds it exactly at these mesh sizes.
        const float v[4] = {a.matrix->Get(0, 3), a.matrix->Get(1, 3), a.matrix->Get(2, 3), float(vertex)};
        Put(out, v, 16);
    }
    if ((mask & kParticleStreamSize) != 0)
    {
        const float x = ps.size[0][i];
        // The stored size, not the scratch size that scales the mesh. Particles with one size or
        // one angle repeat it in all three components, so the stream keeps its 12 bytes.
        PutVector(out, ps.usesSize3D ? Vector3f(x, ps.size[1][i], ps.size[2][i]) : Vector3f(x, x, x));
    }
    if ((mask & kParticleStreamRotation) != 0)
    {
        const float z = ps.rotation[2][i];
        PutVector(out, ps.usesRotation3D ? Vector3f(ps.rotation[0][i], ps.rotation[1][i], z) : Vector3f(z, z, z));
    }
    if ((mask & kParticleStreamVelocity) != 0)
    {
        const Vector3f velocity(ps.velocity[0][i] + ps.animatedVelocity[0][i],
                                ps.velocity[1][i] + ps.animatedVelocity[1][i],
                                ps.velocity[2][i] + ps.animatedVelocity[2][i]);
        // Both velocity parts are summed first and then turned by the particle's own rotation.
        PutVector(out, a.rotation->MultiplyVector3(velocity));
    }
    if ((mask & kParticleStreamAgeAndLifetime) != 0)
        PutFloats(out, ps.lifetime[i] * 0.01f, ps.inverseStartLifetime[i]);
    for (int set = 0; set < 2; ++set)
        if ((mask & (kParticleStreamCustom1 << set)) != 0)
        {
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // A particle without custom data gets zeros, since the 16 bytes must be written for
            // the layout to hold.
            if (ps.HasCustomData(set) && i < ps.customData[set].size())
                std::memcpy(v, &ps.customData[set][i], 16);
            Put(out, v, 16);
        }
    if ((mask & kParticleStreamRandom) != 0)
    {
        const uint32_t seed = ps.randomSeed[i];
        const float age = ps.lifetime[i] * 100000.0f;
        // Converting a negative, too large or NaN float to an unsigned integer is undefined, so
        // those become 0. The bound is the largest float below 2^32.
        const uint32_t ageSteps = std::isfinite(age) && age >= 0.0f && age < 4294967040.0f ? uint32_t(age) : 0u;
        // The first three values stay the same for the particle's life. The fourth is drawn from a
        // seed that moves with age, so it changes as the particle grows older.
        const float v[4] = {RandomFloatFromSeed(seed), RandomFloatFromSeed(seed + 1u), RandomFloatFromSeed(seed + 2u),
                            RandomFloatFromSeed(seed + ageSteps)};
        Put(out, v, 16);
    }
    return out;
}

// A 3×3 linear part as three columns, lane 3 zero. Turn sums the column products in the order of
// the matrices' own MultiplyVector3 ((c0 x + c1 y) + c2 z), so every lane rounds as it does.
struct LaneColumns
{
    __m128 c0, c1, c2;
};
// Takes the upper left 3×3 part and leaves the translation out; callers that need it add it as a
// separate vector.
inline LaneColumns ColumnsOf(const Matrix4x4f& m)
{
    return {_mm_setr_ps(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f),
            _mm_setr_ps(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), 0.0f),
            _mm_setr_ps(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f)};
}
inline LaneColumns ColumnsOf(const Matrix3x3f& m)
{
    return {_mm_setr_ps(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f),
            _mm_setr_ps(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), 0.0f),
            _mm_setr_ps(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f)};
}
// Reads exactly three floats from p, so it can be used on the last vertex of a packed array and on
// the first three components of a tangent.
inline __m128 Turn(const LaneColumns& m, const float* p)
{
    const __m128 xy = _mm_add_ps(_mm_mul_ps(m.c0, _mm_set1_ps(p[0])), _mm_mul_ps(m.c1, _mm_set1_ps(p[1])));
    return _mm_add_ps(xy, _mm_mul_ps(m.c2, _mm_set1_ps(p[2])));
}
// Lanes 0-2 as 12 bytes, straight from the register.
inline void PutLanes3(uint8_t*& out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(v, v));
    out += 12;
}

// The position-only layout (12-byte vertices): four vertices a step from the position groups,
// each lane the sums Turn makes, rearranged into three stores; the last vertices one by one.
// Returns the byte after the vertices.
uint8_t* WritePositionOnlyVertices(const ParticleMeshSource& mesh, const Matrix4x4f& matrix, const Vector3f& offset,
                                   uint8_t* out)
{
    const auto all = [](float value) { return _mm_set1_ps(value); };
    const __m128 m00 = all(matrix.Get(0, 0)), m01 = all(matrix.Get(0, 1)), m02 = all(matrix.Get(0, 2));
    const __m128 m10 = all(matrix.Get(1, 0)), m11 = all(matrix.Get(1, 1)), m12 = all(matrix.Get(1, 2));
    const __m128 m20 = all(matrix.Get(2, 0)), m21 = all(matrix.Get(2, 1)), m22 = all(matrix.Get(2, 2));
    const __m128 ox = all(offset.x), oy = all(offset.y), oz = all(offset.z);
    const float* group = mesh.positionLanes;
    const uint32_t vertexCount = mesh.vertexCount;
    uint32_t v = 0;
    // Takes whole groups only: of 10 vertices this loop writes 8 and the scalar loop below the
    // other 2. A group holds four x, then four y, then four z.
    for (; v + 4 <= vertexCount; v += 4, group += 12)
    {
        // Aligned loads, which fault on other addresses. They depend on the groups lying first in
        // a block allocated on 16 bytes.
        const __m128 px = _mm_load_ps(group), py = _mm_load_ps(group + 4), pz = _mm_load_ps(group + 8);
        const __m128 x =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m00, px), _mm_mul_ps(m01, py)), _mm_mul_ps(m02, pz)), ox);
        const __m128 y =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m10, px), _mm_mul_ps(m11, py)), _mm_mul_ps(m12, pz)), oy);
        const __m128 z =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m20, px), _mm_mul_ps(m21, py)), _mm_mul_ps(m22, pz)), oz);
        // Turns three registers of x, y and z into packed vertices. The stores receive x0 y0 z0
        // x1, then y1 z1 x2 y2, then z2 x3 y3 z3, which is 48 bytes without gaps.
        const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);
        const __m128 z0x1 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128 y1z1 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z2x3 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 y3z3 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 32), _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
        out += 48;
    }
    const LaneColumns scaled = ColumnsOf(matrix);
    const __m128 shift = _mm_setr_ps(offset.x, offset.y, offset.z, 0.0f);
    // The remainder reads the packed positions, not the lanes, and adds in the same order, so a
    // vertex gets the same bits whichever loop handles it.
    for (; v < vertexCount; ++v)
        PutLanes3(out, _mm_add_ps(Turn(scaled, mesh.positions + size_t(v) * 3), shift));
    return out;
}

template <bool kSheet, bool kNormal, bool kColor, bool kTangent>
void MeshVertexKernel(const ParticleMeshKernelArgs& a, uint8_t*& cursor)
{
    // A local cursor: the byte writes may alias the caller's pointer, and would otherwise make
    // every vertex wait on storing and reloading it.
    uint8_t* out = cursor;
    const ParticleMeshSource& mesh = *a.mesh;
    const ParticleGeometryJobData& job = *a.job;
    const int32_t mask = a.settings->effectiveStreamMask;
    const int texCoords = std::min<int>(a.settings->meshTexCoordCount, 4);
    // The short path applies only if position is the sole thing to write: no custom bits, no
    // texture coordinates and none of the template parts. Anything more would make its 12-byte
    // vertices wrong.
    if constexpr (!kSheet && !kNormal && !kColor && !kTangent)
        if ((mask & ~0x3F) == 0 && (mask & kParticleStreamPosition) != 0 && texCoords == 0 &&
            mesh.positionLanes != nullptr)
        {
            const Matrix4x4f& m = *a.matrix;
            // M (p + pivot) = M p + M pivot: the pivot joins the translation once.
            const Vector3f offset = m.MultiplyVector3(a.pivotOffset) + Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
            cursor = WritePositionOnlyVertices(mesh, m, offset, out);
            return;
        }
    // A first channel with four floats: the layout of the second channel's bit without the first's.
    const bool wideFirst = (mask & kParticleStreamUV2BlendAndFrame) != 0 && (mask & kParticleStreamUV) == 0;
    const bool custom = (mask & ~0x3F) != 0;
    // A custom mesh layout may leave the position out.
    const bool hasPosition = (mask & kParticleStreamPosition) != 0;

    // The sheet frame of this particle: column, row and the blend pair after channel 1.
    float frame = 0.0f, frameIndex = 0.0f, column = 0.0f, row = 0.0f;
    uint32_t sheetChannels = 0;
    if constexpr (kSheet)
    {
        // A tile count of 0 is raised to 1, as it divides the frame index below.
        const uint32_t tilesX = std::max<uint32_t>(job.flags & kParticleJobSheetTilesXMask, 1u);
        // For a 4×4 sheet with 16 frames, a value of 0.4 gives frame 6.4, so index 6, row 1 and
        // column 2. The clamp keeps a value of 1 on the last frame, 15, instead of a tile past the
        // end.
        frame = a.scratch->sheetValue != nullptr ? a.scratch->sheetValue[a.particle] * job.sheetFrameCount : 0.0f;
        const float clamped = std::clamp(frame, 0.0f, std::max(job.sheetFrameCount - 1.0f, 0.0f));
        const uint32_t index = uint32_t(clamped);
        frameIndex = float(index);
        row = float(index / tilesX);
        column = float(index - (index / tilesX) * tilesX);
        sheetChannels = (job.flags >> kParticleJobUVChannelShift) & 0xFu;
    }
    // The blend pair is the fraction towards the next frame and the frame itself, 0.4 and 6.4 in
    // that example. Without a sheet both are 0 but are still written where the layout has room for
    // them.
    const float extra0 = kSheet ? frame - frameIndex : 0.0f;
    const float extra1 = kSheet ? frame : 0.0f;

    // Local copies: the byte writes below may alias anything reached through a pointer, and
    // would make the compiler load the matrices again for every vertex.
    const Matrix4x4f matrix = *a.matrix;
    const Matrix3x3f rotation = *a.rotation;
    // M (p + pivot) = M p + M pivot: the pivot joins the translation once.
    const Vector3f offset = matrix.MultiplyVector3(a.pivotOffset) +
                            Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    const float* const positions = mesh.positions;
    const float* const normals = mesh.normals;
    const float* const tangents = mesh.tangents;
    const uint32_t* const colors = mesh.colors;
    const uint32_t particleColor = a.color;
    const uint32_t vertexCount = mesh.vertexCount;
    const LaneColumns scaled = ColumnsOf(matrix);
    const LaneColumns turn = ColumnsOf(rotation);
    const __m128 shift = _mm_setr_ps(offset.x, offset.y, offset.z, 0.0f);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        if (hasPosition)
            PutLanes3(out, _mm_add_ps(Turn(scaled, positions + size_t(v) * 3), shift));
        if constexpr (kNormal)
            PutLanes3(out, Turn(turn, normals + size_t(v) * 3));
        if constexpr (kColor)
        {
            // Without mesh colours the particle's colour is written unchanged, with no
            // multiplication.
            const uint32_t c = colors != nullptr ? ModulateColor(colors[v], particleColor) : particleColor;
            Put(out, &c, 4);
        }
        for (int t = 0; t < texCoords; ++t)
        {
            const float* source = mesh.uvs[t] + size_t(v) * 2;
            float uv[2] = {source[0], source[1]};
            // Each channel has its own bit, so only those selected are moved into the tile; the
            // others pass through unchanged.
            if (kSheet && ((sheetChannels >> t) & 1u) != 0)
            {
                uv[0] = (column + uv[0]) * job.sheetInvTilesX;
                // Rows count from the top while v grows upwards. With four rows, row 0 covers v
                // from 0.75 to 1 and row 1 from 0.5 to 0.75.
                uv[1] = 1.0f - (row + 1.0f) * job.sheetInvTilesY + uv[1] * job.sheetInvTilesY;
            }
            PutFloats(out, uv[0], uv[1]);
            if (t == 1 || (t == 0 && wideFirst))
                PutFloats(out, extra0, extra1);
        }
        if (custom)
            out = WriteCustomStreams(a, mask, v, out);
        if constexpr (kTangent)
        {
            const float* t = tangents + size_t(v) * 4;
            PutLanes3(out, Turn(turn, t));
            // The fourth tangent component is copied, not turned, since it is no part of the
            // direction.
            Put(out, t + 3, 4);
        }
    }
    cursor = out;
}
} // namespace

// The flags run sheet, normal, colour, tangent, with true before false, so a missing part adds 8,
// 4, 2 or 1 to the index. ParticleMeshKernelMember and both dispatchers compute positions from
// this order; reordering the rows breaks all three.
const ParticleMeshVertexKernel kParticleMeshVertexKernels[16] = {
    &MeshVertexKernel<true, true, true, true>,    &MeshVertexKernel<true, true, true, false>,
    &MeshVertexKernel<true, true, false, true>,   &MeshVertexKernel<true, true, false, false>,
    &MeshVertexKernel<true, false, true, true>,   &MeshVertexKernel<true, false, true, false>,
    &MeshVertexKernel<true, false, false, true>,  &MeshVertexKernel<true, false, false, false>,
    &MeshVertexKernel<false, true, true, true>,   &MeshVertexKernel<false, true, true, false>,
    &MeshVertexKernel<false, true, false, true>,  &MeshVertexKernel<false, true, false, false>,
    &MeshVertexKernel<false, false, true, true>,  &MeshVertexKernel<false, false, true, false>,
    &MeshVertexKernel<false, false, false, true>, &MeshVertexKernel<false, false, false, false>,
};

// Returns a number from 1 to 16, so callers subtract 1 before indexing the table. Without a sheet,
// and with normal and tangent but no colour, it is 9 + 2 = 11.
int ParticleMeshKernelMember(bool sheetAnimated, int32_t streamMask)
{
    const bool n = (streamMask & kParticleStreamNormal) != 0;
    const bool c = (streamMask & kParticleStreamColor) != 0;
    const bool t = (streamMask & kParticleStreamTangent) != 0;
    const int within = (n ? 0 : 4) + (c ? 0 : 2) + (t ? 0 : 1);
    return (sheetAnimated ? 1 : 9) + within;
}

// Covers numbers 9 to 12, the kernels with a normal and without a sheet. The caller must have
// tested both conditions, as neither is checked here.
void ParticleSystemRenderer::DispatchMeshKernelsNormal(const ParticleMeshKernelArgs& args, uint8_t*& out)
{
    const int32_t mask = args.settings->effectiveStreamMask;
    const bool c = (mask & kParticleStreamColor) != 0, t = (mask & kParticleStreamTangent) != 0;
    kParticleMeshVertexKernels[(c ? (t ? 9 : 10) : (t ? 11 : 12)) - 1](args, out);
}

// The counterpart for layouts without a normal, numbers 13 to 16; again the sheet must be off.
void ParticleSystemRenderer::DispatchMeshKernelsNoNormal(const ParticleMeshKernelArgs& args, uint8_t*& out)
{
    const int32_t mask = args.settings->effectiveStreamMask;
    const bool c = (mask & kParticleStreamColor) != 0, t = (mask & kParticleStreamTangent) != 0;
    kParticleMeshVertexKernels[(c ? (t ? 13 : 14) : (t ? 15 : 16)) - 1](args, out);
}

// Unpacks one mesh into a single block of plain arrays, so the kernels need not decode formats per
// particle. The caller frees it with FreeParticleMeshSource. It overwrites out without freeing, so
// a source that still owns a block must not be passed in. False means that no block is held.
bool MakeParticleMeshSource(const ParticleMeshBatchInfo::MeshEntry& entry, ParticleMeshSource& out)
{
    out = ParticleMeshSource();
    if (entry.data == nullptr)
        return false;
    const VertexData& vertices = entry.data->m_VertexData;
    out.vertexCount = vertices.GetVertexCount();
    out.indexCount = entry.indexCount;
    out.indices = entry.indices;
    const auto channel = [&vertices](int c) {
        ParticleMeshSource::Channel result;
        if (const uint8_t* data = vertices.GetChannelDataPtr(c))
        {
            const ChannelInfo& info = vertices.GetChannel(c);
            result = {data, vertices.GetChannelStride(c), info.format, info.dimension};
        }
        return result;
    };
    out.position = channel(kShaderChannelVertex);
    out.normal = channel(kShaderChannelNormal);
    out.color = channel(kShaderChannelColor);
    out.tangent = channel(kShaderChannelTangent);
    for (int t = 0; t < 4; ++t)
        out.uv[t] = channel(kShaderChannelTexCoord0 + t);

    // The position groups (12 floats per 4 vertices) first, for their alignment; then 3 + 3 + 4 +
    // 4 × 2 floats and one colour word a vertex.
    const size_t n = out.vertexCount;
    // Rounded up to whole groups: 5 vertices take two groups, 24 floats. With 18 more floats per
    // vertex that makes 114 floats, followed by 5 colour words.
    const size_t laneFloats = (n + 3) / 4 * 12;
    const size_t floats = laneFloats + n * (3 + 3 + 4 + 8);
    auto* block = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, floats * 4 + n * 4 + 16, 16));
    if (block == nullptr)
    {
        out.vertexCount = 0;
        return false;
    }
    out.block = block;
    auto* f = reinterpret_cast<float*>(block);
    // Zeroes what a missing channel, or one with fewer components, will not fill, and the unused
    // lanes of the last group. The colour words need no clearing, as the loop writes each of them.
    std::memset(f, 0, floats * 4);
    float* lanes = f;
    float* positions = lanes + laneFloats;
    float* normals = positions + n * 3;
    float* tangents = normals + n * 3;
    float* uvs = tangents + n * 4;
    auto* colors = reinterpret_cast<uint32_t*>(uvs + n * 8);
    const bool bgra = GetGraphicsCaps().vertexColorsBGRA;
    for (uint32_t v = 0; v < n; ++v)
    {
        ReadMeshChannel(out.position, v, positions + size_t(v) * 3, 3);
        ReadMeshChannel(out.normal, v, normals + size_t(v) * 3, 3);
        ReadMeshChannel(out.tangent, v, tangents + size_t(v) * 4, 4);
        // Each texture channel has its own run of n pairs, one run after the other, so a kernel
        // steps through a channel two floats at a time.
        for (int t = 0; t < 4; ++t)
            ReadMeshChannel(out.uv[t], v, uvs + size_t(t) * n * 2 + size_t(v) * 2, 2);
        colors[v] = ReadMeshColor(out.color, v, bgra);
        // Repeats the positions in lane order. Vertex 5 lies in group 1, lane 1, so its x, y and z
        // go to floats 13, 17 and 21.
        for (int c = 0; c < 3; ++c)
            lanes[v / 4 * 12 + size_t(c) * 4 + v % 4] = positions[size_t(v) * 3 + size_t(c)];
    }
    out.positionLanes = lanes;
    out.positions = positions;
    out.normals = normals;
    out.tangents = tangents;
    for (int t = 0; t < 4; ++t)
        out.uvs[t] = uvs + size_t(t) * n * 2;
    // Null tells the kernels that the mesh has no colours. The other arrays are set even without a
    // channel behind them and then read as zeros.
    out.colors = out.color.data != nullptr ? colors : nullptr;
    return true;
}

// Also accepts a source whose unpacking failed or that was freed before, because the reset leaves
// its block null.
void FreeParticleMeshSource(ParticleMeshSource& source)
{
    if (source.block != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, source.block);
    source = ParticleMeshSource();
}

// ---- Writers (workers)

namespace
{
// Gives one particle's rotation, with angles in radians. With three angles the product turns about
// z first, then x, then y. With one angle it turns about the stored axis, or about (0, 1, 0) if
// there is none or it is too short to be normalised.
Matrix3x3f ParticleRotation(const ParticleSystemParticles& ps, uint32_t i)
{
    Quaternionf q;
    if (ps.usesRotation3D)
    {
        const auto half = [](float angle) { return angle * 0.5f; };
        const float x = half(ps.rotation[0][i]), y = half(ps.rotation[1][i]), z = half(ps.rotation[2][i]);
        const Quaternionf qx(std::sin(x), 0.0f, 0.0f, std::cos(x));
        const Quaternionf qy(0.0f, std::sin(y), 0.0f, std::cos(y));
        const Quaternionf qz(0.0f, 0.0f, std::sin(z), std::cos(z));
        q = qy * qx * qz;
    }
    else
    {
        Vector3f axis(0.0f, 1.0f, 0.0f);
        if (ps.usesAxisOfRotation && i < ps.axisOfRotation[0].size())
        {
            const Vector3f stored(ps.axisOfRotation[0][i], ps.axisOfRotation[1][i], ps.axisOfRotation[2][i]);
            const float length = Magnitude(stored);
            if (length > 1e-5f)
                axis = stored / length;
        }
        const float half = ps.rotation[2][i] * 0.5f;
        const float s = std::sin(half);
        q = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    }
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

// The writer's array holds this many matrices. It is a multiple of four, so a full block makes two
// whole steps in ParticleRotations.
constexpr uint32_t kRotationBlock = 8;

// The rotations of particles first to end (buffer order through pairs when sorted), as
// ParticleRotation gives them: single-axis rotations four particles a step, since their length,
// division and matrix terms wait on each other within a particle but not between particles. Each
// lane repeats the scalar operations in their order (no fused terms), so the bits are the same;
// the sine and cosine stay the library's, one particle at a time.
void ParticleRotations(const ParticleSystemParticles& ps, const uint32_t* pairs, uint32_t first, uint32_t end,
                       Matrix3x3f* out)
{
    // Sorted pairs hold the particle's index in their first word, hence the step of 2; without
    // pairs the position is the index.
    const auto particle = [pairs](uint32_t j) { return pairs != nullptr ? pairs[2 * j] : j; };
    if (ps.usesRotation3D)
    {
        for (uint32_t j = first; j < end; ++j)
            out[j - first] = ParticleRotation(ps, particle(j));
        return;
    }
    const size_t axes = ps.usesAxisOfRotation ? ps.axisOfRotation[0].size() : 0;
    for (uint32_t j = first; j < end; j += 4)
    {
        alignas(16) float x[4] = {0.0f, 0.0f, 0.0f, 0.0f}, y[4] = {0.0f, 0.0f, 0.0f, 0.0f},
                          z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Lanes past the last particle keep sine 0 and cosine 1, which yields a harmless identity
        // matrix that is not copied out.
        alignas(16) float sines[4] = {0.0f, 0.0f, 0.0f, 0.0f}, cosines[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        alignas(16) uint32_t stored[4] = {0, 0, 0, 0};
        const uint32_t lanes = std::min(end - j, 4u);
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const uint32_t i = particle(j + k);
            if (i < axes)
            {
                x[k] = ps.axisOfRotation[0][i];
                y[k] = ps.axisOfRotation[1][i];
                z[k] = ps.axisOfRotation[2][i];
                // All bits set, so that the word serves as a lane mask in the selection below.
                stored[k] = ~0u;
            }
            const float half = ps.rotation[2][i] * 0.5f;
            sines[k] = std::sin(half);
            cosines[k] = std::cos(half);
        }
        const __m128 ax = _mm_load_ps(x), ay = _mm_load_ps(y), az = _mm_load_ps(z);
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az)));
        // A stored axis longer than 1e-5 is divided by its length; others turn about (0, 1, 0).
        const __m128 use =
            _mm_and_ps(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(stored))),
                       _mm_cmpgt_ps(length, _mm_set1_ps(1e-5f)));
        // Chooses by mask, not by branch. A zero axis makes the division 0 / 0, but the NaN is
        // masked away and the default component takes its place.
        const auto pick = [use](__m128 divided, float otherwise) {
            return _mm_or_ps(_mm_and_ps(use, divided), _mm_andnot_ps(use, _mm_set1_ps(otherwise)));
        };
        const __m128 nx = pick(_mm_div_ps(ax, length), 0.0f);
        const __m128 ny = pick(_mm_div_ps(ay, length), 1.0f);
        const __m128 nz = pick(_mm_div_ps(az, length), 0.0f);
        const __m128 sine = _mm_load_ps(sines);
        const __m128 qx = _mm_mul_ps(nx, sine), qy = _mm_mul_ps(ny, sine), qz = _mm_mul_ps(nz, sine);
        const __m128 qw = _mm_load_ps(cosines);
        // The quaternion's matrix, term for term.
        const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f);
        const __m128 x2 = _mm_mul_ps(qx, two), y2 = _mm_mul_ps(qy, two), z2 = _mm_mul_ps(qz, two);
        const __m128 xx = _mm_mul_ps(qx, x2), yy = _mm_mul_ps(qy, y2), zz = _mm_mul_ps(qz, z2);
        const __m128 xy = _mm_mul_ps(qx, y2), xz = _mm_mul_ps(qx, z2), yz = _mm_mul_ps(qy, z2);
        const __m128 wx = _mm_mul_ps(qw, x2), wy = _mm_mul_ps(qw, y2), wz = _mm_mul_ps(qw, z2);
        alignas(16) float terms[9][4];
        _mm_store_ps(terms[0], _mm_sub_ps(one, _mm_add_ps(yy, zz))); // (0, 0)
        _mm_store_ps(terms[1], _mm_add_ps(xy, wz));                  // (1, 0)
        _mm_store_ps(terms[2], _mm_sub_ps(xz, wy));                  // (2, 0)
        _mm_store_ps(terms[3], _mm_sub_ps(xy, wz));                  // (0, 1)
        _mm_store_ps(terms[4], _mm_sub_ps(one, _mm_add_ps(xx, zz))); // (1, 1)
        _mm_store_ps(terms[5], _mm_add_ps(yz, wx));                  // (2, 1)
        _mm_store_ps(terms[6], _mm_add_ps(xz, wy));                  // (0, 2)
        _mm_store_ps(terms[7], _mm_sub_ps(yz, wx));                  // (1, 2)
        _mm_store_ps(terms[8], _mm_sub_ps(one, _mm_add_ps(xx, yy))); // (2, 2)
        for (uint32_t k = 0; k < lanes; ++k)
        {
            Matrix3x3f& m = out[j - first + k];
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    m.Get(r, c) = terms[c * 3 + r][k];
        }
    }
}

// Writes vertices and, if an index buffer is given, indices for the batches laid out by the cut.
// The loop must use up exactly the vertices and indices counted there, so even expired particles
// are written. Without vertices or meshes, or if a mesh cannot be unpacked, it returns with both
// buffers untouched.
template <bool kMulti>
void WriteMeshParticles(const ParticleMeshBatchInfo& info, const ParticleGeometryJobData& job,
                        const ParticleSystemParticles& ps, const ParticleRenderScratch& scratch,
                        const ParticleSystemRendererData& settings, void* vertices, uint16_t* indices, bool localSpace)
{
    const int meshCount = std::min<int>(info.meshCount, kParticleMaxMeshes);
    if (vertices == nullptr || meshCount == 0)
        return;
    ParticleMeshSource sources[kParticleMaxMeshes];
    bool unpacked = true;
    // The call stands before the && so that a failure does not keep the later meshes from being
    // tried; the cleanup then frees whichever succeeded.
    for (int m = 0; m < meshCount; ++m)
        unpacked = MakeParticleMeshSource(info.meshes[m], sources[m]) && unpacked;
    if (!unpacked)
    {
        for (int m = 0; m < meshCount; ++m)
            FreeParticleMeshSource(sources[m]);
        return;
    }
    const uint32_t stride = settings.vertexStride;
    // The last batch ends where the cut stopped, so particles it left out are not written past the
    // space it counted.
    const uint32_t count = uint32_t(std::min<size_t>(ps.array_size(), info.batchCount > 0
                                                                         ? info.batches[info.batchCount - 1].endParticle
                                                                         : 0));
    // Sorted with two or more meshes: each particle fills the slot of the largest mesh (the cut's).
    const bool fixedSlots = kMulti && settings.sortMode != kParticleSortNone;
    const uint32_t slotVertices = info.maxVertexCount;
    const uint32_t slotIndices = LargestParticleMeshIndexCount(info);
    // Pivot y and z change places and z changes sign: a pivot of (0, 0, 1) becomes (0, -1, 0). The
    // particle's size is multiplied in below.
    const Vector3f pivotFactors(settings.pivot.x, -settings.pivot.z, settings.pivot.y);
    const bool sheet = (job.flags & kParticleJobHasSheetValues) != 0;
    const int member = ParticleMeshKernelMember(sheet, settings.effectiveStreamMask);
    const bool hasNormal = (settings.effectiveStreamMask & kParticleStreamNormal) != 0;
    const uint32_t* pairs = scratch.sortPairs;
    const Vector3f scale = job.emitterScale;

    auto* out = static_cast<uint8_t*>(vertices);
    uint16_t* index = indices;
    uint32_t first = 0;
    for (int b = 0; b < info.batchCount && b < kParticleMaxMeshBatches; ++b)
    {
        const uint32_t end = std::min(info.batches[b].endParticle, count);
        uint32_t base = 0; // vertices of this batch so far: the indices count from the batch's first
        Matrix3x3f rotations[kRotationBlock];
        // An empty range at the start of each batch, so its first particle triggers a fill. Later
        // fills come every eight particles and stop at the batch's end.
        uint32_t rotationsFrom = first, rotationsEnd = first;
        for (uint32_t j = first; j < end; ++j)
        {
            if (j == rotationsEnd)
            {
                rotationsFrom = j;
                rotationsEnd = std::min(j + kRotationBlock, end);
                ParticleRotations(ps, pairs, rotationsFrom, rotationsEnd, rotations);
            }
            const uint32_t i = pairs != nullptr ? pairs[2 * j] : j;
            // Must repeat the cut's choice, so it takes the same seed and the same mesh count.
            const int m = kMulti ? ChooseParticleMesh(ps.randomSeed[i], meshCount) : 0;
            const ParticleMeshSource& mesh = sources[m];

            Vector3f size(scratch.sizeX[i], scratch.sizeY[i], scratch.sizeZ[i]);
            if (ps.lifetime[i] >= 100.0f)
                size = Vector3f(0.0f, 0.0f, 0.0f);
            const Vector3f pivotOffset(size.x * pivotFactors.x, size.y * pivotFactors.y, size.z * pivotFactors.z);
            const Matrix3x3f& rotation = rotations[j - rotationsFrom];
            Matrix4x4f matrix;
            matrix.Get(3, 3) = 1.0f;
            // In local space the emitter's scale is left out here; otherwise it multiplies the
            // size axis by axis.
            const float axisScale[3] = {size.x * (localSpace ? 1.0f : scale.x), size.y * (localSpace ? 1.0f : scale.y),
                                        size.z * (localSpace ? 1.0f : scale.z)};
            // Each column scaled at once; row 3 is set after, since an infinite size makes its lane NaN.
            for (int c = 0; c < 3; ++c)
                _mm_storeu_ps(&matrix.Get(0, c),
                              _mm_mul_ps(_mm_setr_ps(rotation.Get(0, c), rotation.Get(1, c), rotation.Get(2, c), 0.0f),
                                         _mm_set1_ps(axisScale[c])));
            matrix.Get(3, 0) = 0.0f;
            matrix.Get(3, 1) = 0.0f;
            matrix.Get(3, 2) = 0.0f;
            matrix.Get(0, 3) = ps.position[0][i];
            matrix.Get(1, 3) = ps.position[1][i];
            matrix.Get(2, 3) = ps.position[2][i];

            const ParticleMeshKernelArgs args{&mesh, i, &job, &scratch, scratch.colors[i], &settings,
                                              &matrix, &rotation, pivotOffset, &ps};
            // The two dispatchers know only the kernels without a sheet, so a sheet goes straight
            // to the table. Either way out ends up behind the particle's last vertex.
            if (sheet)
                kParticleMeshVertexKernels[member - 1](args, out);
            else if (hasNormal)
                ParticleSystemRenderer::DispatchMeshKernelsNormal(args, out);
            else
                ParticleSystemRenderer::DispatchMeshKernelsNoNormal(args, out);

            if (index != nullptr)
            {
                // Local bounds: the index stores could otherwise alias the mesh's fields.
                const uint16_t* const source = mesh.indices;
                const uint32_t indexCount = mesh.indexCount;
                // The addition cannot wrap: a batch has at most 65534 vertices and the mesh's
                // indices were checked against its vertex count, so the highest result is 65533.
                const __m128i add = _mm_set1_epi16(int16_t(uint16_t(base)));
                uint32_t k = 0;
                for (; k + 8 <= indexCount; k += 8)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + k),
                                     _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k)), add));
                // After the steps of eight at most one step of four is left, then up to three
                // single indices. A list of 36 takes four steps of eight and one of four.
                if (k + 4 <= indexCount)
                {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(index + k),
                                     _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + k)), add));
                    k += 4;
                }
                for (; k < indexCount; ++k)
                    index[k] = uint16_t(source[k] + base);
                index += indexCount;
            }
            uint32_t used = mesh.vertexCount;
            if (fixedSlots)
            {
                // The slot's tail: copies of the particle's last vertex and degenerate triangles.
                for (; used < slotVertices; ++used)
                {
                    std::memcpy(out, out - stride, stride);
                    out += stride;
                }
                if (index != nullptr)
                    for (uint32_t k = mesh.indexCount; k < slotIndices; ++k)
                        *index++ = uint16_t(base);
            }
            base += used;
        }
        first = end;
    }
    for (int m = 0; m < meshCount; ++m)
        FreeParticleMeshSource(sources[m]);
}
} // namespace

// Treats each particle as mesh 0 and ignores the seed, so it fits only a cut made with one mesh.
// With more, the sizes would differ from those the cut counted.
void ParticleSystemRenderer::WriteMeshParticlesSingleMesh(const ParticleMeshBatchInfo& info,
                                                          const ParticleGeometryJobData& job,
                                                          const ParticleSystemParticles& particles,
                                                          const ParticleRenderScratch& scratch,
                                                          const ParticleSystemRendererData& settings, void* vertices,
                                                          uint16_t* indices, bool localSpace)
{
    WriteMeshParticles<false>(info, job, particles, scratch, settings, vertices, indices, localSpace);
}

// Picks a mesh per particle by its seed and pads the slots when sorted. With a single mesh it
// gives the same output as the other writer, since the choice is 0 and the slot is exactly that
// mesh's size.
void ParticleSystemRenderer::WriteMeshParticlesMultiMesh(const ParticleMeshBatchInfo& info,
                                                         const ParticleGeometryJobData& job,
                                                         const ParticleSystemParticles& particles,
                                                         const ParticleRenderScratch& scratch,
                                                         const ParticleSystemRendererData& settings, void* vertices,
                                                         uint16_t* indices, bool localSpace)
{
    WriteMeshParticles<true>(info, job, particles, scratch, settings, vertices, indices, localSpace);
}
