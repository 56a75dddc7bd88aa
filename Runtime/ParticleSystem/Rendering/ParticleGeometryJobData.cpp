/*
 * Prepares the values a particle geometry job works from: the renderer's settings, the packed
 * texture sheet, the quad axes and normal terms, and the scratch memory. The two setters write
 * into the job record and can be called again when a setting changes. The quad constants are
 * derived from the record's camera matrices, so those must be filled in first. The scratch arrays
 * are all cut from one block, which Allocate creates and Free returns. The stride function gives
 * the size of a vertex for a stream mask, and the settings copy uses it for every mode but meshes.
 */
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"

#include <cmath>

ParticleSystemRendererData MakeParticleSystemRendererData(const ParticleSystemRenderer& renderer)
{
    ParticleSystemRendererData data;
    data.renderMode = renderer.renderMode;
    data.sortMode = renderer.sortMode;
    data.minParticleSize = renderer.minParticleSize;
    data.maxParticleSize = renderer.maxParticleSize;
    data.cameraVelocityScale = renderer.cameraVelocityScale;
    data.velocityScale = renderer.velocityScale;
    data.lengthScale = renderer.lengthScale;
    data.sortingFudge = renderer.sortingFudge;
    data.normalDirection = renderer.normalDirection;
    data.renderAlignment = renderer.renderAlignment;
    data.pivot = renderer.pivot;
    data.useCustomVertexStreams = renderer.useCustomVertexStreams;
    data.cachedUseCustomVertexStreams = renderer.useCustomVertexStreams;
    data.vertexStreamMask = renderer.vertexStreamMask;
    // The stride below is worked out from this mask and not from vertexStreamMask, so the two
    // fields must stay a pair.
    data.effectiveStreamMask = renderer.GetEffectiveStreamMask();
    // Mesh layouts add the mesh's texture coordinates (and may leave out the position).
    data.vertexStride = renderer.renderMode == kParticleRenderMesh
                            ? renderer.GetVertexStride()
                            : static_cast<uint16_t>(ParticleVertexStride(data.effectiveStreamMask));
    data.meshTexCoordCount = renderer.GetMeshTexCoordCount();
    return data;
}

void SetParticleJobSheet(ParticleGeometryJobData& job, int tilesX, int tilesY, uint32_t uvChannelMask,
                         bool hasSheetValues, bool flipping)
{
    // Clears only the sheet's own bits, so that a second call leaves no old tile counts behind and
    // other flags, such as uniform rotation, survive.
    job.flags &= ~(kParticleJobSheetTilesXMask | (kParticleJobSheetTilesXMask << kParticleJobSheetTilesYShift) |
                   (0xFu << kParticleJobUVChannelShift) | kParticleJobHasSheetValues | kParticleJobSheetFlipping);
    // Each count gets 12 bits, hence the limit of 4095; a larger one would spill into the
    // neighbouring field.
    const bool valid = tilesX > 0 && tilesY > 0 && tilesX <= 0xFFF && tilesY <= 0xFFF;
    if (!valid)
    {
        // No sheet: whole-texture frames, and nothing reads the reciprocals.
        job.sheetFrameCount = 1.0f;
        job.sheetInvTilesX = 1.0f;
        job.sheetInvTilesY = 1.0f;
        return;
    }
    job.flags |= static_cast<uint32_t>(tilesX) | (static_cast<uint32_t>(tilesY) << kParticleJobSheetTilesYShift);
    // At most 4095 × 4095 = 16769025, which is below 2^24 and so still exact as a float.
    job.sheetFrameCount = static_cast<float>(tilesX * tilesY);
    job.sheetInvTilesX = 1.0f / static_cast<float>(tilesX);
    job.sheetInvTilesY = 1.0f / static_cast<float>(tilesY);
    // Only four channels exist. With none chosen, the sheet value and flip flags stay clear, since
    // there is no UV to apply them to.
    const uint32_t channels = uvChannelMask & 0xFu;
    job.flags |= channels << kParticleJobUVChannelShift;
    if (channels != 0)
        job.flags |= (hasSheetValues ? kParticleJobHasSheetValues : 0u) | (flipping ? kParticleJobSheetFlipping : 0u);
}

void SetParticleJobQuadConstants(ParticleGeometryJobData& job, int renderMode, float normalDirection)
{
    const bool flat = renderMode == kParticleRenderHorizontalBillboard || renderMode == kParticleRenderVerticalBillboard;
    if (flat)
    {
        Vector3f a(-1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
        if (renderMode == kParticleRenderVerticalBillboard)
        {
            b = Vector3f(0.0f, 1.0f, 0.0f);
            const Vector3f side = Cross(b, job.worldToCamera.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
            const float length = Magnitude(side);
            // Parallel vectors have no side. The axis becomes zero, which avoids dividing by
            // almost nothing and collapses the quad.
            a = length > 1e-5f ? side / length : Vector3f(0.0f, 0.0f, 0.0f);
        }
        job.quadAxisA = job.worldToCamera.MultiplyVector3(a);
        job.quadAxisB = job.worldToCamera.MultiplyVector3(b);
    }
    // Maps a direction of 0 to 1 onto a quarter turn. At 0 the normal is all spread, at 1 all
    // base; at 0.5 a billboard gets a spread of 0.7071 × 0.7071 = 0.5 and a base of length 0.7071.
    const float angle = normalDirection * 1.57079637f;
    job.normalSpread = std::cos(angle) * (renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
    Vector3f n(0.0f, 0.0f, 1.0f);
    if (flat)
    {
        const Vector3f normal = Cross(job.quadAxisA, job.quadAxisB);
        const float length = Magnitude(normal);
        n = length > 1e-5f ? job.worldToCamera.MultiplyVector3(normal / length) : Vector3f(0.0f, 0.0f, 0.0f);
    }
    job.normalBase = job.cameraToWorld.MultiplyVector3(n) * std::sin(angle);
}

// Starts by forgetting the old pointers without freeing them, so Free must come first if a block
// is still held.
void ParticleRenderScratch::Allocate(size_t count, bool sheetAnimated, bool size3D, bool sorted)
{
    *this = ParticleRenderScratch();
    if (count == 0)
        return;
    // Rounds up to whole groups of four, 5 to 8. Each column is then a multiple of 16 bytes long
    // and starts on a 16-byte boundary like the block itself.
    const size_t n = (count + 3) & ~size_t(3);
    const size_t bytes = (size3D ? 4 : 2) * n * 4 + (sheetAnimated ? n * 4 : 0) + (sorted ? n * 8 : 0);
    uint8_t* block = static_cast<uint8_t*>(NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    colors = reinterpret_cast<uint32_t*>(block);
    block += n * 4;
    sizeX = reinterpret_cast<float*>(block);
    block += n * 4;
    // Without 3D sizes, y and z read the x column, and no memory is set aside for them.
    sizeY = sizeX;
    sizeZ = sizeX;
    if (size3D)
    {
        sizeY = reinterpret_cast<float*>(block);
        block += n * 4;
        sizeZ = reinterpret_cast<float*>(block);
        block += n * 4;
    }
    if (sheetAnimated)
    {
        sheetValue = reinterpret_cast<float*>(block);
        block += n * 4;
    }
    if (sorted)
        sortPairs = reinterpret_cast<uint32_t*>(block);
}

void ParticleRenderScratch::Free()
{
    // The colours come first, so their pointer is the block's address and frees every column.
    // Clearing the pointers afterwards makes a second call do nothing.
    if (colors != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, colors);
    *this = ParticleRenderScratch();
}

uint32_t ParticleVertexStride(int32_t mask)
{
    // Position is counted whatever bit 0 says, and the loop starts at 1 so as not to add it twice.
    // The default mask gives 12 + 12 + 4 + 8 = 36.
    uint32_t stride = kParticleStreamBytes[0];
    for (int bit = 1; bit < kParticleStreamCount; ++bit)
        if ((mask & (1 << bit)) != 0)
            stride += kParticleStreamBytes[bit];
    return stride;
}
