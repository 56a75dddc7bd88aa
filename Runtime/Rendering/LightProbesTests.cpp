/*
 * Checks the light-probe asset mostly on one hand-made tetrahedron with an outer cell on each
 * face, small enough for its weights to be worked out by hand. Most tests build probe data, hand
 * it to SetData, which checks the links and runs the changed callbacks, and then search,
 * interpolate or look up through the public methods. A counter registered with the engine's
 * callback array records notifications, and the fixture destroys what the tests create. The
 * remaining cases cover the stored layout, the lookup by hash, the triangle weights and the list
 * of enabled probe groups.
 */
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The comma expression calls the registrars while statics are initialized, before any SetUp runs,
// and ends in true so that the flag can be asserted there. The class lists have to be added before
// EnsureObjectModelInitialized is called.
const bool s_LightProbesClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                                        AddClassListRegistrar(&RegisterShaderClasses),
                                        AddClassListRegistrar(&RegisterMeshClasses),
                                        AddClassListRegistrar(&RegisterRendererClasses),
                                        AddClassListRegistrar(&RegisterRenderingClasses), true);

// Shared by all tests of the fixture. SetData notifies too, so a test that counts the effect of a
// single call zeroes this after its setup.
int s_LightProbesChangedCount = 0;
void CountLightProbesChanged()
{
    ++s_LightProbesChangedCount;
}

// The unit corner tetrahedron: p0 at the origin, p1..p3 on the axes. Inside it the weights are
// (1 - x - y - z, x, y, z); the hull face z = 0 is the one opposite p3.
constexpr Vector3f kCornerProbes[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};

// Brings up the object model, listens for light-probe changes and keeps the created objects until
// TearDown. References returned by Make and MakeCorner are therefore valid to the end of the test
// body.
class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightProbesClassesAdded);
        EnsureObjectModelInitialized();
        s_LightProbesChangedCount = 0;
        GetEngineEventCallbacks().lightProbesChanged.Register(&CountLightProbesChanged);
    }
    void TearDown() override
    {
        // Unregistered before the objects are destroyed, so nothing that happens during
        // destruction reaches the counter.
        GetEngineEventCallbacks().lightProbesChanged.Unregister(&CountLightProbesChanged);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
    }

    // Returns an asset without probes or cells; it stays that way until the test calls SetData.
    LightProbes& Make()
    {
        auto* probes = static_cast<LightProbes*>(
            Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        probes->Reset();
        m_Made.push_back(probes);
        return *probes;
    }
    // Cell 0 is the inner tetrahedron and cell 1 + i the outer cell opposite probe i, so cell 4
    // lies below the z = 0 face. outerForm becomes the fourth index of the outer cells: -1 for the
    // cubic polynomial, another negative value for the quadratic.
    LightProbes& MakeCorner(int outerForm = -2)
    {
        LightProbes& probes = Make();
        dynamic_array<SphericalHarmonicsL2> coefficients = MakeConstantProbeCoefficients(4, 0, 0, 0);
        // Probe i gets red i + 1, all different, so an interpolated red value shows which probes
        // were weighted and by how much.
        for (int i = 0; i < 4; ++i)
            coefficients[i].GetCoefficient(0, 0) = float(i + 1);
        LightProbeData data = MakeOneTetrahedronProbeData(kCornerProbes, outerForm);
        // The bottom face moves straight down, so its projection along z keeps the weights.
        for (int i = 0; i < 3; ++i)
            data.m_Tetrahedralization.m_HullRays[i] = Vector3f(0, 0, -1);
        probes.SetData(data, coefficients, dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
        return probes;
    }

    // Everything listed here is destroyed by TearDown, so a test must not destroy these objects
    // itself.
    std::vector<Object*> m_Made;
};

TEST_F(LightProbesTest, SearchEndsInTheCellHoldingThePoint)
{
    const LightProbes& probes = MakeCorner();
    // One inner cell and four outer ones. The valid start cells are 0 to 4, which makes -1 and 5
    // in the table the nearest out-of-range starts on either side; both begin at cell 0.
    ASSERT_EQ(probes.GetTetrahedraCount(), 5);
    const struct
    {
        Vector3f position;
        int start;
        int cell;
        float weights[4];
        float t;
    } cases[] = {
        {{0.1f, 0.2f, 0.3f}, 0, 0, {0.4f, 0.1f, 0.2f, 0.3f}, 0.0f},
        {{0.1f, 0.2f, 0.3f}, -1, 0, {0.4f, 0.1f, 0.2f, 0.3f}, 0.0f},
        {{0.1f, 0.2f, 0.3f}, 5, 0, {0.4f, 0.1f, 0.2f, 0.3f}, 0.0f},
        // From the outer cell of the z = 0 face the point is behind it: one step to the inside.
        {{0.1f, 0.2f, 0.3f}, 4, 0, {0.4f, 0.1f, 0.2f, 0.3f}, 0.0f},
        // Below the z = 0 face: its outer cell, three weights projected along z, t the distance.
        {{0.2f, 0.3f, -3.0f}, -1, 4, {0.5f, 0.2f, 0.3f, 0.0f}, 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " z " << c.position.z);
        int cell = c.start;
        // Values no search returns here: a weight left unwritten would stay at -9 and fail the
        // check for non-negative weights, including the fourth one of an outer cell.
        float weights[4] = {-9, -9, -9, -9};
        float t = -9.0f;
        probes.GetTetrahedronWeights(c.position, cell, weights, t);
        EXPECT_EQ(cell, c.cell);
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_GE(weights[i], 0.0f);
            sum += weights[i];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        // The outer cell's vertex order is its own: compare the weight of each probe.
        const Tetrahedron& found = probes.GetData().m_Tetrahedralization.m_Tetrahedra[cell];
        // The fourth index of an outer cell is negative and names no probe, so only three weights
        // are compared. The sum above already forces the fourth to be about 0.
        for (int i = 0; i < (found.IsOuterCell() ? 3 : 4); ++i)
            EXPECT_NEAR(weights[i], c.weights[found.indices[i]], 1e-5f) << "probe " << found.indices[i];
        // For z = -3 the cell's rows give a = 0, b = -1 and c = 3, so t = -c / b = 3. The face
        // moved down by 3 then has the point at x = 0.2, y = 0.3, hence the weights 0.5, 0.2 and
        // 0.3.
        EXPECT_NEAR(t, c.t, 1e-5f);
    }
}

// An outer cell whose rows are constants: its polynomial is the same everywhere.
TEST_F(LightProbesTest, OuterCellPolynomialsPickTheSpecifiedRoot)
{
    // Form -1 solves t³ + a t² + b t + c = 0 and form -2 solves a t² + b t + c = 0. The first case
    // checks as 8 - 24 + 6 + 10 = 0 for t = 2. Where the quadratic has no usable solution, t is
    // expected to be 0.
    const struct
    {
        int form;
        float a, b, c;
        float t;
    } cases[] = {
        {-1, -6.0f, 3.0f, 10.0f, 2.0f},  // roots -1, 2, 5: the smallest non-negative
        {-1, 6.0f, 11.0f, 6.0f, -1.0f},  // roots -1, -2, -3: all negative, the largest
        {-1, 3.0f, 1.0f, 3.0f, -3.0f},   // (t + 3)(t² + 1): the one real root
        {-2, 1.0f, -1.0f, -6.0f, 3.0f},  // t² - t - 6: (sqrt(25) + 1) / 2
        {-2, 1.0f, 0.0f, 1.0f, 0.0f},    // negative discriminant
        {-2, 0.0f, 2.0f, -4.0f, 2.0f},   // a = 0: -c / b
        {-2, 0.0f, 0.0f, 4.0f, 0.0f},    // a = b = 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "form " << c.form << " a " << c.a << " b " << c.b << " c " << c.c);
        LightProbeData data = MakeOneTetrahedronProbeData(kCornerProbes, c.form);
        Tetrahedron& bottom = data.m_Tetrahedralization.m_Tetrahedra[4];
        // Clearing the matrix removes the face normal from the third row. Only the last column is
        // then filled, and it multiplies the constant 1 of (position, 1), so the position no
        // longer affects the polynomial.
        bottom.matrix = Matrix3x4f();
        bottom.matrix.Get(0, 3) = c.a;
        bottom.matrix.Get(1, 3) = c.b;
        bottom.matrix.Get(2, 3) = c.c;
        LightProbes& probes = Make();
        probes.SetData(data, MakeConstantProbeCoefficients(4, 1, 1, 1), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
        int cell = 4;
        float weights[4];
        float t = 0.0f;
        // The point lies below the z = 0 face. In the inner cell p3 would get weight -1, the only
        // negative one, and the neighbor opposite p3 is cell 4, so even the cases with negative t
        // are expected to end there.
        probes.GetTetrahedronWeights(Vector3f(0.2f, 0.3f, -1.0f), cell, weights, t);
        EXPECT_EQ(cell, 4);
        EXPECT_NEAR(t, c.t, 1e-4f);
        EXPECT_EQ(weights[3], 0.0f);
    }
}

TEST_F(LightProbesTest, InterpolationWeighsTheCellsProbes)
{
    const LightProbes& probes = MakeCorner();
    SphericalHarmonicsL2 sh;
    int cell = -1;
    // Nothing is attached yet, so the factor of 1 has no effect; the zero green value below
    // confirms it.
    ASSERT_TRUE(probes.InterpolateProbeSH(Vector3f(0.1f, 0.2f, 0.3f), cell, 1.0f, sh));
    // 0.4 * 1 + 0.1 * 2 + 0.2 * 3 + 0.3 * 4
    EXPECT_NEAR(sh.GetCoefficient(0, 0), 2.4f, 1e-5f);
    EXPECT_EQ(sh.GetCoefficient(1, 0), 0.0f);

    // Realtime coefficients add scaled by the factor; a count that differs is refused.
    dynamic_array<SphericalHarmonicsL2> realtime = MakeConstantProbeCoefficients(4, 0, 1, 0);
    // The asset keeps only a pointer to this struct, which in turn points into the array, so both
    // must outlive every interpolation that uses them.
    RealtimeProbeCoefficients attached{realtime.data(), 4};
    RealtimeProbeCoefficients wrong{realtime.data(), 3};
    LightProbes& writable = const_cast<LightProbes&>(probes);
    s_LightProbesChangedCount = 0;
    EXPECT_FALSE(writable.SetRealtimeCoefficients(&wrong));
    EXPECT_EQ(s_LightProbesChangedCount, 0);
    EXPECT_TRUE(writable.SetRealtimeCoefficients(&attached));
    EXPECT_EQ(s_LightProbesChangedCount, 1);
    // The cell found by the first search serves as the start of this one. Each probe has realtime
    // green 1 and the weights sum to 1, so the result is the factor itself, 0.5.
    ASSERT_TRUE(probes.InterpolateProbeSH(Vector3f(0.1f, 0.2f, 0.3f), cell, 0.5f, sh));
    EXPECT_NEAR(sh.GetCoefficient(1, 0), 0.5f, 1e-5f);
    // Null counts as 0 probes, which differs from the 4 of this asset, so the detach is refused
    // and the coefficients stay attached.
    EXPECT_FALSE(writable.SetRealtimeCoefficients(nullptr)) << "none has 0 probes";

    // Without cells there is nothing to interpolate.
    LightProbes& empty = Make();
    cell = 3;
    EXPECT_FALSE(empty.InterpolateProbeSH(Vector3f(0, 0, 0), cell, 1.0f, sh));
    // InterpolateProbeSH resets the index to -1 when there are no cells, whereas
    // GetTetrahedronWeights leaves the caller's index as it was.
    EXPECT_EQ(cell, -1);
}

TEST_F(LightProbesTest, OcclusionWeighsTheMatchingLightOnly)
{
    LightProbes& probes = Make();
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    // Probes 0 to 2 store light 2 and probe 3 stores light 7, all with occlusion 0. A probe that
    // stores another light counts as fully visible, so light 2 gets only probe 3's weight, 0.3,
    // and light 7 gets 0.4 + 0.1 + 0.2 = 0.7.
    for (int i = 0; i < 4; ++i)
        occlusion.push_back(LightProbeOcclusion{i == 3 ? 7 : 2, 0.0f});
    probes.SetData(MakeOneTetrahedronProbeData(kCornerProbes), MakeConstantProbeCoefficients(4, 0, 0, 0), occlusion);
    const float weights[4] = {0.4f, 0.1f, 0.2f, 0.3f};
    EXPECT_NEAR(probes.InterpolateProbeOcclusion(0, weights, 2), 0.3f, 1e-6f);
    EXPECT_NEAR(probes.InterpolateProbeOcclusion(0, weights, 7), 0.7f, 1e-6f);
    EXPECT_EQ(probes.InterpolateProbeOcclusion(-1, weights, 2), 1.0f);
}

TEST_F(LightProbesTest, DamagedTetrahedralizationIsRefusedAndNeverWalked)
{
    // Fields 0 to 3 select indices and 4 to 7 select neighbors, so 4 + 1 is neighbor 1. The bad
    // values sit just outside the valid ranges: probes run from 0 to 3, cells from 0 to 4, and a
    // negative index is allowed only in the fourth slot.
    const struct
    {
        const char* name;
        int cell, field, value;
    } cases[] = {
        {"probe index past the positions", 0, 3, 4},
        {"negative inner probe index", 0, 0, -1},
        {"neighbour past the cells", 2, 4 + 1, 5},
        {"negative neighbour", 0, 4 + 3, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightProbeData data = MakeOneTetrahedronProbeData(kCornerProbes);
        Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[size_t(c.cell)];
        (c.field < 4 ? cell.indices[c.field] : cell.neighbors[c.field - 4]) = c.value;
        LightProbes& probes = Make();
        // The capture has to exist before SetData, because the links are checked and the error is
        // logged inside that call.
        LogCapture log;
        probes.SetData(data, MakeConstantProbeCoefficients(4, 1, 0, 0), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
        EXPECT_TRUE(log.Contains("have a damaged tetrahedralization and will not be used."));
        EXPECT_FALSE(probes.IsTetrahedralizationValid());
        EXPECT_EQ(probes.GetTetrahedraCount(), 0);
        int index = 2;
        float weights[4] = {7, 7, 7, 7};
        float t = 7.0f;
        probes.GetTetrahedronWeights(Vector3f(5, 5, 5), index, weights, t);
        // A refused tetrahedralization behaves like one without cells: the index and the weights
        // keep the values the caller put in.
        EXPECT_EQ(index, 2);
        EXPECT_EQ(weights[0], 7.0f);
    }
}

// Cells whose links are valid but whose weights never agree: the walk stops after as many steps
// as there are cells instead of circling forever.
TEST_F(LightProbesTest, WalkOverACycleEnds)
{
    LightProbeData data = MakeOneTetrahedronProbeData(kCornerProbes);
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // Every cell becomes a copy of the inner one, and all its links lead to the next cell,
        // forming the ring 0, 1, 2, 3, 4, 0. At (5, 5, 5) the weight of p0 is 1 - 15 = -14 in each
        // of them, so no cell ever accepts the point.
        cells[i] = cells[0];
        for (int n = 0; n < 4; ++n)
            cells[i].neighbors[n] = int((i + 1) % cells.size());
    }
    LightProbes& probes = Make();
    probes.SetData(data, MakeConstantProbeCoefficients(4, 1, 0, 0), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    // Each link is in range, so the check accepts the data. Only the limit on the number of steps
    // ends this walk.
    ASSERT_TRUE(probes.IsTetrahedralizationValid());
    int index = 0;
    float weights[4];
    float t = 0.0f;
    probes.GetTetrahedronWeights(Vector3f(5, 5, 5), index, weights, t);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 5);
}

TEST_F(LightProbesTest, BakedProbesOfAnotherCountAreRefused)
{
    LightProbes& probes = MakeCorner();
    s_LightProbesChangedCount = 0;
    const dynamic_array<SphericalHarmonicsL2> shorter = MakeConstantProbeCoefficients(3, 9, 9, 9);
    EXPECT_FALSE(probes.SetBakedCoefficients(shorter.data(), 3));
    // Probe 0 still has its red of 1 from MakeCorner, so the refused call copied none of the 9s.
    EXPECT_EQ(probes.GetBakedCoefficients()[0].GetCoefficient(0, 0), 1.0f);
    EXPECT_EQ(s_LightProbesChangedCount, 0);
    const dynamic_array<SphericalHarmonicsL2> same = MakeConstantProbeCoefficients(4, 9, 9, 9);
    EXPECT_TRUE(probes.SetBakedCoefficients(same.data(), 4));
    EXPECT_EQ(probes.GetBakedCoefficients()[3].GetCoefficient(0, 0), 9.0f);
    EXPECT_EQ(s_LightProbesChangedCount, 1);
}

TEST_F(LightProbesTest, StoredFormReadsBackAndEveryTransferNotifies)
{
    LightProbes& written = MakeCorner();
    TypeTree tree;
    s_LightProbesChangedCount = 0;
    // Generating the type tree runs the asset's transfer, so it notifies even though no data
    // changes.
    GenerateTypeTree(written, tree, 0);
    EXPECT_EQ(s_LightProbesChangedCount, 1);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // Names, types and order together are the stored layout; renaming or reordering a transferred
    // field breaks this expectation.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_Data:LightProbeData",
                                                "m_BakedCoefficients:vector", "m_BakedLightOcclusion:vector"}));
    const TypeTreeIterator sh = tree.Root().FindChildByPath("m_BakedCoefficients.Array.data");
    ASSERT_FALSE(sh.IsNull());
    std::vector<std::string> names;
    for (TypeTreeIterator child = sh.Children(); child; child = child.Next())
        names.push_back(child.Name());
    // Nine coefficients for each of three color channels. The index in the name is padded to two
    // characters, so single digits carry a space.
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names[0], "sh[ 0]");
    EXPECT_EQ(names[9], "sh[ 9]");
    EXPECT_EQ(names[10], "sh[10]");
    EXPECT_EQ(names[26], "sh[26]");
    const TypeTreeIterator occlusion =
        tree.Root().FindChildByPath("m_BakedLightOcclusion.Array.data.m_Occlusion");
    ASSERT_FALSE(occlusion.IsNull());
    EXPECT_STREQ(occlusion.Type(), "staticvector");
    EXPECT_FALSE(tree.Root().FindChildByPath("m_Data.m_Tetrahedralization.m_Tetrahedra.Array.data.matrix.e23").IsNull());
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Data.m_NonTetrahedralizedProbeSetIndexMap").Type(), "map");

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, written, 0);
    // The counter was not zeroed since the type tree, so this is one notification for the tree and
    // one for the write.
    EXPECT_EQ(s_LightProbesChangedCount, 2);
    LightProbes& read = Make();
    s_LightProbesChangedCount = 0;
    ReadObjectFromBuffer(read, bytes, 0);
    EXPECT_EQ(s_LightProbesChangedCount, 1);
    EXPECT_EQ(read.GetProbeCount(), 4);
    EXPECT_EQ(read.GetTetrahedraCount(), 5);
    EXPECT_EQ(read.GetBakedCoefficients()[2].GetCoefficient(0, 0), 3.0f);
    int cell = -1;
    float weights[4];
    float t = 0.0f;
    // Repeats the search below the z = 0 face on the asset that was read, which needs the
    // matrices, links, positions and hull rays to have survived the round trip.
    read.GetTetrahedronWeights(Vector3f(0.2f, 0.3f, -3.0f), cell, weights, t);
    EXPECT_EQ(cell, 4);
    EXPECT_NEAR(t, 3.0f, 1e-5f);
}

TEST_F(LightProbesTest, ProbeSetsAreFoundByHash)
{
    LightProbeData data = MakeOneTetrahedronProbeData(kCornerProbes);
    ProbeSetIndex low, high;
    low.m_Hash.bytes[0] = 1;
    low.m_Offset = 0;
    low.m_Size = 2;
    high.m_Hash.bytes[7] = 1; // the first half compared as a number: above any low-byte value
    high.m_Offset = 2;
    high.m_Size = 2;
    // Stored in the reverse of Hash128Less order, so the lookup cannot rely on the order of
    // m_ProbeSets. The high set has index 0 here, which is what the map entry below refers to.
    data.m_ProbeSets.push_back(high);
    data.m_ProbeSets.push_back(low);
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back(ProbeSetHashIndex{high.m_Hash, 0});
    EXPECT_TRUE(Hash128Less(low.m_Hash, high.m_Hash));
    LightProbes& probes = Make();
    probes.SetData(data, MakeConstantProbeCoefficients(4, 0, 0, 0), dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    EXPECT_EQ(probes.FindProbeSetOffset(low.m_Hash), -1) << "the lookup is built on request";
    probes.BuildProbeSetLookup();
    EXPECT_EQ(probes.FindProbeSetOffset(low.m_Hash), 0);
    EXPECT_EQ(probes.FindProbeSetOffset(high.m_Hash), 2);
    EXPECT_EQ(probes.FindProbeSetOffset(Hash128()), -1);
    EXPECT_EQ(probes.GetNonTetrahedralizedProbeSetRange(high.m_Hash), std::make_pair(2, 2));
    // The low set exists in m_ProbeSets, but the map has no entry for its hash, and this query
    // answers from the map alone.
    EXPECT_EQ(probes.GetNonTetrahedralizedProbeSetRange(low.m_Hash), std::make_pair(-1, 0));
}

TEST(TriangleBarycentricCoordinates, ProjectsAlongTheDominantAxis)
{
    // The coordinate along the dominant axis is ignored: in the first case z = 5 plays no part and
    // (0.25, 0.25) gives 0.5, 0.25, 0.25. Outside the triangle the weights are not clamped; x = 2
    // gives -1 and 2, which still sum to 1.
    const struct
    {
        Vector3f a, b, c, p, expected;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 5}, {0.5f, 0.25f, 0.25f}},
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {7, 0.5f, 0.25f}, {0.25f, 0.5f, 0.25f}},   // along x
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, -2, 0.25f}, {0.25f, 0.25f, 0.5f}},  // along y
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {-1, 2, 0}},                   // outside
    };
    for (const auto& c : cases)
    {
        const Vector3f uvw = TriangleBarycentricCoordinates(c.a, c.b, c.c, c.p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(uvw[i], c.expected[i], 1e-6f) << "axis " << i << " of case p " << c.p.x;
    }
}

// The list of enabled groups is reached through free functions and is not part of the fixture, so
// the test takes both groups out again. The final null check also requires that no other test
// leaves a group enabled.
TEST_F(LightProbesTest, EnablingGroupsPutsTheLatestFirst)
{
    auto makeGroup = [this] {
        auto* group = static_cast<LightProbeGroup*>(
            Object::Produce(TypeOf<LightProbeGroup>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(group);
        return group;
    };
    LightProbeGroup* first = makeGroup();
    LightProbeGroup* second = makeGroup();
    EXPECT_FALSE(first->IsInEnabledList());
    first->RemoveFromManager(); // not linked: nothing happens
    first->AddToManager();
    second->AddToManager();
    EXPECT_EQ(GetFirstEnabledLightProbeGroup(), second);
    EXPECT_EQ(GetNextEnabledLightProbeGroup(*second), first);
    // Adding a listed group must relink it rather than insert it twice; otherwise the single
    // removals below would not empty the list.
    first->AddToManager(); // already listed: moves to the front
    EXPECT_EQ(GetFirstEnabledLightProbeGroup(), first);
    first->RemoveFromManager();
    second->RemoveFromManager();
    EXPECT_EQ(GetFirstEnabledLightProbeGroup(), nullptr);
}
} // namespace
