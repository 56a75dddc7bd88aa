#pragma once
// The baked light probes of the loaded scenes: probe positions, one set of spherical-harmonics
// coefficients and one baked light occlusion per probe, and a tetrahedralization of the
// positions that turns any point of space into four (or, outside the hull, three) probes with
// barycentric weights. The scene's LightmapSettings references the active asset.
//
// Every change of the data (each transfer, a script replacing the baked probes, the realtime GI
// attaching its coefficients) invokes the engine's light-probes-changed array once, so that
// consumers such as the proxy volumes refresh.
//
// The tetrahedra arrive from a file: after every read the links ("indices", "neighbors") are
// checked against the arrays, and a tetrahedralization that does not hold together is refused
// with an error and never searched (the asset then offers no cells). The walk is bounded by the
// cell count, so no data can make it run forever.
//
// Threads: the data change on the main thread only; searches and interpolation only read and run
// on worker jobs (proxy-volume filling, render-node setup).
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>
#include <utility>

// 3 rows and 4 columns, stored column by column; serialized row by row as "e00" .. "e23".
struct Matrix3x4f
{
    float m_Data[12] = {};

    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& Get(int row, int column) { return m_Data[row + column * 3]; }

    static constexpr const char* GetTypeString() { return "Matrix3x4f"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One cell of the tetrahedralization. A negative fourth index marks an outer cell: a hull
// triangle extended along its three hull rays; -1 selects the cubic form of its polynomial, any
// other negative value the quadratic form. Neighbor i lies across the face opposite vertex i
// (neighbor 3 of an outer cell is the inner tetrahedron behind the hull face).
struct Tetrahedron
{
    int32_t indices[4] = {};
    int32_t neighbors[4] = {};
    // Inner cell: the left 3 x 3 part maps (position - probe indices[3]) to the first three
    // weights. Outer cell: its rows applied to (position, 1) give the polynomial's coefficients.
    Matrix3x4f matrix;

    bool IsOuterCell() const { return indices[3] < 0; }

    static constexpr const char* GetTypeString() { return "Tetrahedron"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0; // first probe of the set
    int32_t m_Size = 0;   // probe count of the set

    static constexpr const char* GetTypeString() { return "ProbeSetIndex"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The probe's visibility of one baked light's shadowing, both stored as fixed vectors of one.
struct LightProbeOcclusion
{
    int32_t m_BakedLightIndex = -1;
    float m_Occlusion = 1.0f;

    static constexpr const char* GetTypeString() { return "LightProbeOcclusion"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Both probe-set maps order hashes by the first 64-bit half as an unsigned number, then the second.
bool Hash128Less(const Hash128& a, const Hash128& b);

// One entry of m_NonTetrahedralizedProbeSetIndexMap, serialized as a "pair".
struct ProbeSetHashIndex
{
    Hash128 first;
    int32_t second = 0; // index into m_ProbeSets

    static constexpr const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetLookupEntry
{
    Hash128 hash;
    ProbeSetIndex set;
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemRenderer};
    // One direction per probe index: where an outer cell extends from that hull probe.
    dynamic_array<Vector3f> m_HullRays{kMemRenderer};

    static constexpr const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemRenderer};
    // The probe count is its size.
    dynamic_array<Vector3f> m_Positions{kMemRenderer};
    // Hash -> index into m_ProbeSets, ordered by Hash128Less.
    dynamic_array<ProbeSetHashIndex> m_NonTetrahedralizedProbeSetIndexMap{kMemRenderer};

    static constexpr const char* GetTypeString() { return "LightProbeData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The realtime GI's probe coefficients attached to the asset (not owned): one
// SphericalHarmonicsL2 per probe, in the same order.
struct RealtimeProbeCoefficients
{
    const SphericalHarmonicsL2* coefficients = nullptr;
    int probeCount = 0;
};

class LightProbes final : public NamedObject
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("LightProbes");
    static constexpr int kVersion = 1;

    LightProbes(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbes() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The tetrahedral search. tetIndex is in/out: the start cell (out of range starts at 0) and
    // the last cell visited, which the caller keeps as the start of its next search. With no
    // cells nothing is written. t is the outer cell's parameter (0 for an inner cell).
    void GetTetrahedronWeights(const Vector3f& position, int& tetIndex, float weights[4], float& t) const;

    // The coefficients at a position: the search from tetIndex (in/out as above), then the sum
    // of the cell's probes' baked coefficients (plus the realtime ones times realtimeFactor when
    // attached) times their weights. False (sh zeroed) when there are no cells.
    bool InterpolateProbeSH(const Vector3f& position, int& tetIndex, float realtimeFactor,
                            SphericalHarmonicsL2& sh) const;
    // The same sum for weights found earlier in cell tetIndex.
    void InterpolateProbeSH(int tetIndex, const float weights[4], float realtimeFactor,
                            SphericalHarmonicsL2& sh) const;
    // A renderer's visibility of one baked light: 1 without occlusion data or a valid cell.
    float InterpolateProbeOcclusion(int tetIndex, const float weights[4], int bakedLightIndex) const;

    // Attaches (or, with null, detaches) the realtime GI's coefficients; refused (false) unless
    // their probe count (0 for null) equals the probe count.
    bool SetRealtimeCoefficients(const RealtimeProbeCoefficients* coefficients);
    const RealtimeProbeCoefficients* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    void BuildProbeSetLookup();
    // m_Offset of the set with that hash, -1 when absent.
    int FindProbeSetOffset(const Hash128& hash) const;
    // (m_Offset, m_Size) of the set the map names for that hash, (-1, 0) when absent.
    std::pair<int, int> GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const;

    int GetProbeCount() const { return static_cast<int>(m_Data.m_Positions.size()); }
    // Outer cells included; 0 while the tetrahedralization is refused.
    int GetTetrahedraCount() const;
    const Vector3f* GetPositions() const { return m_Data.m_Positions.data(); }
    const SphericalHarmonicsL2* GetBakedCoefficients() const { return m_BakedCoefficients.data(); }
    int GetBakedCoefficientCount() const { return static_cast<int>(m_BakedCoefficients.size()); }
    const LightProbeOcclusion* GetBakedLightOcclusion() const { return m_BakedLightOcclusion.data(); }
    int GetBakedLightOcclusionCount() const { return static_cast<int>(m_BakedLightOcclusion.size()); }
    const LightProbeData& GetData() const { return m_Data; }
    // False when the last read's tetrahedralization failed the link checks.
    bool IsTetrahedralizationValid() const { return m_TetrahedralizationValid; }

    // Replaces the whole data set (builder and tests), checks it and runs the changed callbacks.
    void SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                 const dynamic_array<LightProbeOcclusion>& occlusion);
    // A script's replacement of the baked coefficients: refused (false, nothing changed) unless
    // count equals the probe count; then copied and the changed callbacks run.
    bool SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int count);

    static TypeRecord s_TypeRecord;

private:
    void ValidateTetrahedralization();
    void NotifyLightProbesChanged();

    LightProbeData m_Data;
    dynamic_array<ProbeSetLookupEntry> m_ProbeSetLookup{kMemRenderer};
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemRenderer};
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion{kMemRenderer};
    const RealtimeProbeCoefficients* m_RealtimeCoefficients = nullptr;
    bool m_TetrahedralizationValid = true;
};

// The LightProbes of the active scene's LightmapSettings, or null.
LightProbes* GetLightProbes();

// The weights (u, v, w) of A, B and C for P, in the coordinate plane in which the triangle's
// projection is largest. P need not lie inside; a degenerate triangle is the caller's concern.
Vector3f TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                        const Vector3f& p);
