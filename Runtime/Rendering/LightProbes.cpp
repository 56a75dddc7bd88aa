/*
 * Stores a scene's light probes and blends their lighting at a point in space. The probes are the
 * corners of tetrahedral cells, and outer cells cover the space beyond the hull. A query walks
 * from cell to cell until its weights fit, then mixes the coefficients or occlusion of that cell's
 * corners with those weights. Loading and SetData both validate the cell links before listeners
 * are notified, and a failed check makes the set count as having no cells. Probe sets are found
 * separately, by binary search over hashes.
 */
#include "Runtime/Rendering/LightProbes.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Serialization/TransferArrayOfType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

TypeRecord LightProbes::s_TypeRecord{};

namespace
{
// A fixed vector of one element stored as "staticvector" holding an "Array"; a stored count
// above one keeps the first element.
template <typename TransferFunction, typename T>
void TransferOneElementVector(TransferFunction& transfer, T& value, const char* name)
{
    // The list is seeded with the current value, so a write stores exactly one element.
    dynamic_array<T> items(kMemTempAlloc);
    items.push_back(value);
    TransferArrayOfType(transfer, items, name, "staticvector");
    if constexpr (TransferFunction::IsReading())
    {
        // An empty stored list leaves value as it was. A stored list of 7 and 9 yields 7.
        if (!items.empty())
            value = items[0];
    }
}

// The stored form of one probe's coefficients: "sh[ 0]" .. "sh[ 9]" keep the space of the
// one-digit names.
struct StoredProbeCoefficients
{
    SphericalHarmonicsL2 value;

    static constexpr const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[27] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            transfer.Transfer(value.sh[i], kNames[i]);
    }
};

uint64_t Hash128Half(const Hash128& hash, int half)
{
    uint64_t value = 0;
    // Copying the bytes avoids any alignment demand on the hash. The resulting number depends on
    // the machine's byte order, and so does the ordering built on it.
    std::memcpy(&value, hash.bytes + half * 8, 8);
    return value;
}

// The real roots of t³ + a t² + b t + c = 0 (Cardano): the one real root, or of three the
// smallest that is 0 or more, else the largest.
float SolveOuterCellCubic(float a, float b, float c)
{
    const double A = a, B = b, C = c;
    // Substituting t = x + shift removes the squared term and leaves x³ + p x + q = 0. The work is
    // done in double because these differences cancel heavily in float.
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double shift = -A / 3.0;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    if (discriminant > 0.0)
    {
        // A positive discriminant means one real root. cbrt accepts negative arguments, which pow
        // would not. For t³ - 8 = 0, p is 0, q is -8 and s is 4, giving cbrt(8) + cbrt(0) = 2.
        const double s = std::sqrt(discriminant);
        return static_cast<float>(std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) + shift);
    }
    double roots[3];
    // With the discriminant at zero or below, p = 0 means a triple root at shift. It is split off
    // because the trigonometric form below divides by p * r.
    if (p == 0.0)
        roots[0] = roots[1] = roots[2] = shift;
    else
    {
        const double r = 2.0 * std::sqrt(-p / 3.0);
        // Rounding can push the ratio slightly past 1 in magnitude, where acos would return NaN,
        // hence the clamp. For t³ - 6t² + 11t - 6 = 0, p is -1, q is 0 and shift is 2. The angle
        // phi is then 30 degrees, the roots come out as 3, 2 and 1, and the function returns 1.
        const double argument = std::clamp(3.0 * q / (p * r), -1.0, 1.0);
        const double phi = std::acos(argument) / 3.0;
        constexpr double kTwoThirdsPi = 2.0943951023931953;
        for (int k = 0; k < 3; ++k)
            roots[k] = r * std::cos(phi - kTwoThirdsPi * k) + shift;
    }
    // The roots are not in ascending order, so one pass tracks both the smallest non-negative root
    // and the largest overall. The largest is returned when all three are negative.
    double best = -1.0;
    bool found = false;
    double largest = roots[0];
    for (double root : roots)
    {
        largest = std::max(largest, root);
        if (root >= 0.0 && (!found || root < best))
        {
            best = root;
            found = true;
        }
    }
    return static_cast<float>(found ? best : largest);
}

// Solves a t² + b t + c = 0 for one root. A nearly zero a falls back to the linear equation, and 0
// is returned when that has no usable slope or when there is no real root. With a = 1, b = -3, c =
// 2 the discriminant is 1 and the result is (1 + 3) / 2 = 2. For a negative a the same formula
// gives the smaller root.
float SolveOuterCellQuadratic(float a, float b, float c)
{
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (std::sqrt(discriminant) - b) / (2.0f * a);
}
} // namespace

// Orders hashes by their first eight bytes, then by the last eight. The sort and both binary
// searches below must share this one ordering, or lookups would miss entries that exist.
bool Hash128Less(const Hash128& a, const Hash128& b)
{
    const uint64_t a0 = Hash128Half(a, 0), b0 = Hash128Half(b, 0);
    if (a0 != b0)
        return a0 < b0;
    return Hash128Half(a, 1) < Hash128Half(b, 1);
}

template <typename TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    // The digits are row, then column, so e12 is row 1, column 2.
    static constexpr const char* kNames[3][4] = {{"e00", "e01", "e02", "e03"},
                                                 {"e10", "e11", "e12", "e13"},
                                                 {"e20", "e21", "e22", "e23"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row][column]);
}

template <typename TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static constexpr const char* kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static constexpr const char* kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]",
                                                      "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template <typename TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template <typename TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    TransferOneElementVector(transfer, m_BakedLightIndex, "m_BakedLightIndex");
    TransferOneElementVector(transfer, m_Occlusion, "m_Occlusion");
}

template <typename TransferFunction>
void ProbeSetHashIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

template <typename TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template <typename TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    TransferArrayOfType(transfer, m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap",
                        "map");
}

LightProbes::LightProbes(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

LightProbes::~LightProbes() = default;

template <typename TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // RemapTransfer gets just the base class's fields. What is skipped here consists of indices,
    // numbers and hashes.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Data, "m_Data");
        dynamic_array<StoredProbeCoefficients> stored(kMemTempAlloc);
        // The temporary array gives each probe the stored field names without changing the type
        // used at run time. Its elements start uninitialized, so the loop below has to fill each
        // one before the transfer.
        stored.resize_uninitialized(m_BakedCoefficients.size());
        for (size_t i = 0; i < m_BakedCoefficients.size(); ++i)
            stored[i].value = m_BakedCoefficients[i];
        transfer.Transfer(stored, "m_BakedCoefficients");
        if constexpr (TransferFunction::IsReading())
        {
            m_BakedCoefficients.resize_uninitialized(stored.size());
            for (size_t i = 0; i < stored.size(); ++i)
                m_BakedCoefficients[i] = stored[i].value;
        }
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
        // Must follow the read of m_Data, since it checks the freshly loaded cells against the
        // loaded arrays. The walk itself does no bounds checks on the links.
        if constexpr (TransferFunction::IsReading())
            ValidateTetrahedralization();
    }
    NotifyLightProbesChanged();
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LightProbes, "LightProbes")

void LightProbes::NotifyLightProbesChanged()
{
    GetEngineEventCallbacks().lightProbesChanged.Invoke();
}

// Every link the walk follows must name an entry of the arrays; otherwise the whole set is
// refused so that no search ever indexes past them.
void LightProbes::ValidateTetrahedralization()
{
    const int probeCount = GetProbeCount();
    const int cellCount = static_cast<int>(m_Data.m_Tetrahedralization.m_Tetrahedra.size());
    const int rayCount = static_cast<int>(m_Data.m_Tetrahedralization.m_HullRays.size());
    m_TetrahedralizationValid = true;
    for (int c = 0; c < cellCount && m_TetrahedralizationValid; ++c)
    {
        const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[c];
        // An outer cell has three real corners. Its fourth index is left unchecked because the
        // walk uses it just to choose between the two solvers, never as an array position. The
        // three corners must also have a hull ray: with 10 probes and 4 rays, corner 6 is fine in
        // an inner cell but fails in an outer one.
        const int vertexCount = cell.IsOuterCell() ? 3 : 4;
        for (int i = 0; i < vertexCount; ++i)
        {
            const int index = cell.indices[i];
            if (index < 0 || index >= probeCount || (cell.IsOuterCell() && index >= rayCount))
                m_TetrahedralizationValid = false;
        }
        // All four neighbors are checked for outer cells too, because the walk can leave through
        // any of them. A negative "no neighbor" marker is therefore not accepted.
        for (int i = 0; i < 4; ++i)
        {
            const int neighbor = cell.neighbors[i];
            if (neighbor < 0 || neighbor >= cellCount)
                m_TetrahedralizationValid = false;
        }
    }
    if (!m_TetrahedralizationValid)
        ReportLogMessage(Format("Light probes '%s' have a damaged tetrahedralization and will not be used.",
                                GetName()),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
}

// Acts as the gate for a refused set: it reports 0 cells, so the query methods return before they
// index anything.
int LightProbes::GetTetrahedraCount() const
{
    return m_TetrahedralizationValid ? static_cast<int>(m_Data.m_Tetrahedralization.m_Tetrahedra.size()) : 0;
}

// Finds the cell around position by stepping through the neighbor opposite the most negative
// weight. On input tetIndex is a starting guess, and passing back the last result keeps the walk
// short for a slowly moving point. With no cells, tetIndex, weights and t are left untouched, so
// the caller must have set them.
void LightProbes::GetTetrahedronWeights(const Vector3f& position, int& tetIndex, float weights[4], float& t) const
{
    const int count = GetTetrahedraCount();
    if (count == 0)
        return;
    const Tetrahedron* cells = m_Data.m_Tetrahedralization.m_Tetrahedra.data();
    const Vector3f* positions = m_Data.m_Positions.data();
    const Vector3f* rays = m_Data.m_Tetrahedralization.m_HullRays.data();
    int current = tetIndex >= 0 && tetIndex < count ? tetIndex : 0;
    int previous = -1, beforePrevious = -1;
    t = 0.0f;
    // The step limit guarantees an end even if the links form a loop.
    for (int step = 0; step < count; ++step)
    {
        const Tetrahedron& cell = cells[current];
        const Matrix3x4f& m = cell.matrix;
        if (!cell.IsOuterCell())
        {
            // The matrix turns the offset from corner 3 into the weights of the other three
            // corners, and the fourth weight is whatever brings the sum to 1. Weights of 0.5, 0.4
            // and 0.3 leave -0.2, so the point lies beyond the face opposite corner 3 and the walk
            // takes neighbors[3]. The matrix's last column is not used for inner cells.
            const Vector3f d = position - positions[cell.indices[3]];
            weights[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            weights[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            weights[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
            t = 0.0f;
        }
        else
        {
            const Vector3f& p0 = positions[cell.indices[0]];
            const Vector3f& p1 = positions[cell.indices[1]];
            const Vector3f& p2 = positions[cell.indices[2]];
            // The order of the cross product fixes the sign of side, and negative means the point
            // is behind the hull triangle. Swapping the operands would send the walk the wrong
            // way.
            const Vector3f n = Cross(p2 - p0, p1 - p0);
            const float side = Dot(position - p0, n);
            if (side < 0.0f)
            {
                // These weights make the fourth one the smallest, which forces the step through
                // neighbors[3]. Here t holds the signed side value, not a distance along the rays.
                weights[0] = weights[1] = weights[2] = 0.0f;
                weights[3] = -1.0f;
                t = side;
            }
            else
            {
                // Moving each corner along its hull ray by t sweeps the triangle outwards, and t
                // is wanted where that triangle's plane contains the point. The matrix rows, last
                // column included, give the polynomial's coefficients as functions of position.
                float coefficients[3];
                for (int row = 0; row < 3; ++row)
                    coefficients[row] = m.Get(row, 0) * position.x + m.Get(row, 1) * position.y +
                                        m.Get(row, 2) * position.z + m.Get(row, 3);
                t = cell.indices[3] == -1 ? SolveOuterCellCubic(coefficients[0], coefficients[1], coefficients[2])
                                          : SolveOuterCellQuadratic(coefficients[0], coefficients[1],
                                                                    coefficients[2]);
                // The weights are taken in the moved triangle, so they vary smoothly with the
                // point outside the hull. A negative weight means the point belongs to a
                // neighboring outer cell.
                const Vector3f uvw = TriangleBarycentricCoordinates(
                    p0 + rays[cell.indices[0]] * t, p1 + rays[cell.indices[1]] * t, p2 + rays[cell.indices[2]] * t,
                    position);
                weights[0] = uvw.x;
                weights[1] = uvw.y;
                weights[2] = uvw.z;
                // Zero passes the test below and cannot be the smallest when another weight is
                // negative, so an outer cell passes the walk on sideways.
                weights[3] = 0.0f;
            }
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            break;
        // Near a shared face, rounding can make two cells each point to the other. On a path 5, 8,
        // 5 the third step sees that 5 was also the cell two steps back and stops there. The
        // weights then match cell 5, though one may be slightly negative.
        if (current == beforePrevious)
            break;
        int next;
        // Picks the smallest weight. The comparisons are strict, so a tie goes to the higher
        // index.
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = cell.neighbors[0];
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = cell.neighbors[1];
        else if (weights[2] < weights[3])
            next = cell.neighbors[2];
        else
            next = cell.neighbors[3];
        beforePrevious = previous;
        previous = current;
        current = next;
    }
    tetIndex = current;
}

void LightProbes::InterpolateProbeSH(int tetIndex, const float weights[4], float realtimeFactor,
                                     SphericalHarmonicsL2& sh) const
{
    // Cleared first because the sums below accumulate, and so that an index out of range yields
    // zero lighting.
    sh.SetZero();
    if (tetIndex < 0 || tetIndex >= GetTetrahedraCount())
        return;
    const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[tetIndex];
    const int vertexCount = cell.IsOuterCell() ? 3 : 4;
    const int bakedCount = GetBakedCoefficientCount();
    const RealtimeProbeCoefficients* realtime = m_RealtimeCoefficients;
    for (int i = 0; i < vertexCount; ++i)
    {
        const int probe = cell.indices[i];
        // Validation compares corners with the probe count alone, so the baked and realtime arrays
        // each need their own bound. A probe without data in one array simply adds nothing from
        // it.
        if (probe < bakedCount)
            sh.AddWeighted(m_BakedCoefficients[probe], weights[i]);
        if (realtime != nullptr && realtime->coefficients != nullptr && probe < realtime->probeCount)
            sh.AddWeighted(realtime->coefficients[probe], weights[i] * realtimeFactor);
    }
}

// Runs the walk and then the blend. tetIndex carries the found cell back for reuse as the next
// guess. Without usable cells it becomes -1, sh is zero and the result is false.
bool LightProbes::InterpolateProbeSH(const Vector3f& position, int& tetIndex, float realtimeFactor,
                                     SphericalHarmonicsL2& sh) const
{
    if (GetTetrahedraCount() == 0)
    {
        sh.SetZero();
        tetIndex = -1;
        return false;
    }
    float weights[4] = {};
    float t = 0.0f;
    GetTetrahedronWeights(position, tetIndex, weights, t);
    InterpolateProbeSH(tetIndex, weights, realtimeFactor, sh);
    return true;
}

// Blends the occlusion of one baked light. A probe that has no entry, or whose entry is for
// another light, counts as 1. With weights 0.5 and 0.5, where one probe stores 0.2 for this light
// and the other belongs to a different light, the result is 0.1 + 0.5 = 0.6.
float LightProbes::InterpolateProbeOcclusion(int tetIndex, const float weights[4], int bakedLightIndex) const
{
    if (tetIndex < 0 || tetIndex >= GetTetrahedraCount() || m_BakedLightOcclusion.empty())
        return 1.0f;
    const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[tetIndex];
    const int vertexCount = cell.IsOuterCell() ? 3 : 4;
    const int occlusionCount = GetBakedLightOcclusionCount();
    float occlusion = 0.0f;
    for (int i = 0; i < vertexCount; ++i)
    {
        const int probe = cell.indices[i];
        const bool stored = probe < occlusionCount && m_BakedLightOcclusion[probe].m_BakedLightIndex == bakedLightIndex;
        occlusion += weights[i] * (stored ? m_BakedLightOcclusion[probe].m_Occlusion : 1.0f);
    }
    return occlusion;
}

// Keeps the pointer rather than a copy, so the coefficients must outlive their use here. Null
// counts as zero probes and is accepted only if this object has none. A mismatched count changes
// nothing and returns false.
bool LightProbes::SetRealtimeCoefficients(const RealtimeProbeCoefficients* coefficients)
{
    const int count = coefficients != nullptr ? coefficients->probeCount : 0;
    if (count != GetProbeCount())
        return false;
    // No render job may still read the coefficients being replaced.
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->ReleasePendingGeometryFences();
    m_RealtimeCoefficients = coefficients;
    NotifyLightProbesChanged();
    return true;
}

// Fills the sorted table that FindProbeSetOffset searches. The entries are copies, so the table
// must be rebuilt after m_ProbeSets changes. The sort is not stable: among equal hashes, which
// entry is found is unspecified.
void LightProbes::BuildProbeSetLookup()
{
    m_ProbeSetLookup.resize_uninitialized(0);
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.push_back(ProbeSetLookupEntry{set.m_Hash, set});
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const ProbeSetLookupEntry& a, const ProbeSetLookupEntry& b) { return Hash128Less(a.hash, b.hash); });
}

int LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    const auto found = std::lower_bound(
        m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
        [](const ProbeSetLookupEntry& entry, const Hash128& key) { return Hash128Less(entry.hash, key); });
    // lower_bound gives the first entry not below the key, which may be a different hash, hence
    // the equality test. A table that has not been built is empty and gives -1.
    return found != m_ProbeSetLookup.end() && found->hash == hash ? found->set.m_Offset : -1;
}

// Goes from hash to set index to that set's offset and size. The map must already be in
// Hash128Less order, as it is searched without sorting. If the hash maps to 2 and set 2 has offset
// 40 and size 8, the result is {40, 8}. An unknown hash or an index outside m_ProbeSets gives {-1,
// 0}.
std::pair<int, int> LightProbes::GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const
{
    const auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    const auto found = std::lower_bound(
        map.begin(), map.end(), hash,
        [](const ProbeSetHashIndex& entry, const Hash128& key) { return Hash128Less(entry.first, key); });
    if (found == map.end() || found->first != hash || found->second < 0 ||
        found->second >= static_cast<int>(m_Data.m_ProbeSets.size()))
        return {-1, 0};
    const ProbeSetIndex& set = m_Data.m_ProbeSets[found->second];
    return {set.m_Offset, set.m_Size};
}

void LightProbes::SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                          const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data.m_Tetrahedralization.m_Tetrahedra = data.m_Tetrahedralization.m_Tetrahedra;
    m_Data.m_Tetrahedralization.m_HullRays = data.m_Tetrahedralization.m_HullRays;
    m_Data.m_ProbeSets = data.m_ProbeSets;
    m_Data.m_Positions = data.m_Positions;
    m_Data.m_NonTetrahedralizedProbeSetIndexMap = data.m_NonTetrahedralizedProbeSetIndexMap;
    m_BakedCoefficients = coefficients;
    m_BakedLightOcclusion = occlusion;
    // Runs after all the arrays are replaced, because it compares them with one another, and
    // before the notification, so that listeners see the final state.
    ValidateTetrahedralization();
    NotifyLightProbesChanged();
}

// Replaces just the baked lighting with a copy of the input. The count must equal the probe count,
// and the cells need no new check since positions and links stay the same.
bool LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int count)
{
    if (count != GetProbeCount())
        return false;
    m_BakedCoefficients.assign(coefficients, coefficients + count);
    NotifyLightProbesChanged();
    return true;
}

// Returns the probes of the current lightmap settings, or null if there are none.
LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Returns the weights of a, b and c for p, from ratios of areas projected onto a coordinate plane.
// For a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,0.25,0), the normal is (0,0,1), u is
// 0.5, v is 0.25 and the last weight is 0.25.
Vector3f TriangleBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // (s, t) coordinates of the plane that drops the dominant axis.
    int s = 0, t = 1;
    // Dropping the axis where the normal is largest keeps the projected triangle, and so the
    // divisor, as large as possible.
    float denominator = n.z;
    if (ax >= ay && ax >= az)
    {
        s = 1;
        t = 2;
        denominator = n.x;
    }
    else if (ay >= az)
    {
        s = 0;
        t = 2;
        // The x and z axes taken in this order reverse the orientation, so the sign flips to match
        // the areas computed below.
        denominator = -n.y;
    }
    const auto area = [s, t](const Vector3f& P, const Vector3f& Q, const Vector3f& R) {
        return (P[s] - Q[s]) * (Q[t] - R[t]) - (P[t] - Q[t]) * (Q[s] - R[s]);
    };
    const float u = area(p, b, c) / denominator;
    const float v = area(p, c, a) / denominator;
    return Vector3f(u, v, 1.0f - u - v);
}
