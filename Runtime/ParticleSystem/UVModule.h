#pragma once
// `UVModule` (texture sheet animation): each particle's position v in [0, 1) on a sheet of
// tilesX × tilesY tiles, over the whole sheet or inside one row, from its normalized age, its
// start frame and its random draws. The billboard generation turns v into the tile's texture
// coordinates and applies the flips ("flipU", "flipV") and the channel mask ("uvChannelMask"),
// which this module only stores.
//
// Threads: Evaluate runs in geometry jobs on workers, several at once for one system; it only
// reads the module (the curve path with caches of its own) and writes the renderer's array.
// Transfers, Reset, CheckConsistency and writers run on the main thread after the particle jobs
// and the render fence were waited for.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystemParticles;

// Added to each particle's randomSeed for its start, progress and row draws.
inline constexpr uint32_t kUVModuleStartSeedOffset = 0x56B3DBB0u;
inline constexpr uint32_t kUVModuleProgressSeedOffset = 0x13740583u;
inline constexpr uint32_t kUVModuleRowSeedOffset = 0xAF502044u;

enum UVAnimationType : int32_t
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

class alignas(16) UVModule : public ParticleSystemModule
{
public:
    // Disabled; a 1 × 1 sheet over one cycle of the ramp times 0.9999 from start frame 0, a random
    // row, every channel, no flips.
    UVModule();
    void Reset();
    // animationType within [0, 1], tiles at least 1, cycles a whole number of at least 1, rowIndex
    // within the rows, both curves' scalars within [0, 0.9999] (fast forms rebuilt), the flips
    // within [0, 1]. Values that are not numbers take the lower end.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "UVModule"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(startFrame, "startFrame");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(uvChannelMask, "uvChannelMask");
        transfer.Transfer(flipU, "flipU");
        transfer.Transfer(flipV, "flipV");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }

    // One sheet value per particle into out, in groups of four up to the count rounded up to 4.
    void Evaluate(const ParticleSystemParticles& particles, float* out) const;
    // The sheet the renderer divides the texture into: the tiles while enabled, else 1 × 1.
    void GetNumTiles(int32_t& x, int32_t& y) const;

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    bool randomRow;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
};
