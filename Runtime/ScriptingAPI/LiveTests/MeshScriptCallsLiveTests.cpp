// The mesh calls beside the channel arrays, from scripts over the real runtime: channels and
// triangles through lists with the sub-mesh topology, the access refusals a script meets on a
// non-readable mesh loaded from a folder our builder wrote, and the device buffers handed to
// native plug-ins.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/LiveTests/MeshLiveTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Calls probe methods that return either a float array or a text, and checks them against expected
// answers, the captured log and the native mesh. Two helpers carry most tests: one passes a mesh
// to a named probe method, the other turns a returned array into a vector. Refusals reach the
// script in two ways, as a logged message after which the probe carries on, or as an exception
// whose text is part of the answer. The fixture runs on a device whose native handles are the
// buffer addresses, which the test of the device buffers relies on.
constexpr const char* kMeshScriptCallsProbe = "Assembly - Probe.dll";

// Hands out each buffer's own address as its native handle, so the script's answers can be
// matched with the mesh's buffers.
class NativeHandleDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override { return buffer; }
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override { return buffer; }
};

// The device type is fixed per fixture, so the whole suite runs on the handle device although only
// the buffer test looks at handles.
class MeshScriptCallsLive : public MeshLiveTest<NativeHandleDevice>
{
};

// Copies the floats out of the managed array a probe returned. A null result gives an empty
// vector, which matches none of the expected lists, so a failed call ends as a failed comparison
// and not as a crash.
std::vector<float> FloatAnswers(ScriptingObjectPtr result)
{
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
    if (array == nullptr)
        return {};
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    return std::vector<float>(got, got + GetScriptingArrayLength(array));
}

// Passes the mesh as the only argument and returns the raw result, because the probe methods
// differ in what they return and the caller has to pick the conversion.
ScriptingObjectPtr CallWithMesh(const char* method, Mesh* mesh)
{
    ScriptingInvocation call(kMeshScriptCallsProbe, "", "MeshScriptCallsProbe", method);
    call.AddObject(ScriptingWrapperFor(mesh));
    return call.Invoke();
}
} // namespace

TEST_F(MeshScriptCallsLive, AScriptEditsChannelsAndTrianglesThroughListsAndReadsTopologies)
{
    Mesh* mesh = MakeBuilderMesh("script lists");
    LogCapture log;
    // The answers add up to 2 + 1 + 3 + 6 + 3 + 1 = 16 floats. A refused topology read gives 0, so
    // the log count below is what tells it from a real answer.
    const std::vector<float> expected = {100, 99,         // vertices into a list of capacity 2
                                         100,             // normals kept after a wrong count
                                         100, 99, 200,    // Color32 list
                                         0, 1, 2, 2, 1, 3, // triangles from a list
                                         3, 0, 0,         // topologies of sub-mesh 1, -1 and 2
                                         0};              // tangents the mesh lacks
    EXPECT_EQ(FloatAnswers(CallWithMesh("Lists", mesh)), expected);
    EXPECT_EQ(log.CountContaining("Mesh.normals is out of bounds. The supplied array needs to be the same size as "
                                  "the Mesh.vertices array."),
              1u);
    // One message each for sub-mesh -1 and sub-mesh 2; sub-mesh 1 is valid and adds none.
    EXPECT_EQ(log.CountContaining("Failed getting topology. Submesh index is out of bounds."), 2u);
    EXPECT_EQ(mesh->GetVertexCount(), 100u);
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kPrimitiveLines);
    // Editing from a script marks the mesh dynamic. The test of the non-readable mesh checks the
    // opposite, that refused accesses leave the flag unset.
    EXPECT_NE(mesh->GetFlags() & kMeshDynamic, 0u);
    DestroyObjectChecked(mesh, true);
}

TEST_F(MeshScriptCallsLive, VertexAndIndexLimitsAreLoggedAndLeaveTheMeshAsItWas)
{
    Mesh* mesh = MakeBuilderMesh("script limits");
    LogCapture log;
    // The count of 65535 is taken, and it stays when one vertex more is tried. The later steps
    // work on a mesh of 4 vertices.
    const std::vector<float> expected = {65535, 65535, // 65536 vertices refused
                                         4, 0,         // normals, then none
                                         4,            // a vertex array the triangles reach past
                                         1, 0, 1, 2, 0, 2, 3, // sub-mesh -1
                                         5,            // points take any count
                                         6, 6,         // 5 triangle indices, a negative index
                                         4};           // uv4
    EXPECT_EQ(FloatAnswers(CallWithMesh("Limits", mesh)), expected);
    EXPECT_EQ(log.CountContaining("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1u);
    EXPECT_EQ(log.CountContaining("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array."),
              1u);
    // Five indices leave a remainder of 2 when divided by 3, so they are refused for triangles,
    // while the same count was accepted for points.
    EXPECT_EQ(log.CountContaining("Failed setting triangles. The number of supplied triangle indices must be a "
                                  "multiple of 3."),
              1u);
    // Three indices pass the multiple-of-3 check, so the negative index among them is caught by
    // the range check that names both counts.
    EXPECT_EQ(log.CountContaining("Failed setting triangles. Some indices are referencing out of bounds vertices. "
                                  "IndexCount: 3, VertexCount: 4"),
              1u);
    // Setting no normals removes the channel itself; it does not leave one filled with zeros.
    EXPECT_FALSE(mesh->HasChannel(kShaderChannelNormal));
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kPrimitivePoints);
    DestroyObjectChecked(mesh, true);
}

TEST_F(MeshScriptCallsLive, AScriptCombinesMeshesThroughTheirTransformsAndBadInputsAreLogged)
{
    LogCapture log;
    // This probe takes no mesh argument, so the invocation is built here and not through
    // CallWithMesh.
    ScriptingInvocation call(kMeshScriptCallsProbe, "", "MeshScriptCallsProbe", "Combine");
    // The first numbers fit two quads merged into one: 2 * 4 = 8 vertices, one sub-mesh and 2 * 6
    // = 12 indices. The 4, 6, 7 are a quad's closing 0, 2, 3 raised by the 4 vertices that come
    // before the second instance.
    const std::vector<float> expected = {8, 1, 12, 4, 6, 7, 11, 8, // merged, the second moved
                                         2, 4,                     // one sub-mesh per instance
                                         1,                        // without the matrices
                                         4,                        // a null instance skipped
                                         4};                       // the target as an input
    EXPECT_EQ(FloatAnswers(call.Invoke()), expected);
    // A null instance is logged with its index and skipped, so the remaining input still yields
    // the 4 in the answers.
    EXPECT_EQ(log.CountContaining("Combine mesh instance 1 is null."), 1u);
    EXPECT_EQ(log.CountContaining("Cannot combine into a mesh that is also in the CombineInstances input: "), 1u);
}

TEST_F(MeshScriptCallsLive, ABlendShapeTakesOnlyHeavierFramesAndBadShapeIndicesRaise)
{
    Mesh* mesh = MakeBuilderMesh("script frames");
    const std::string argument = "System.ArgumentException: ";
    // The c_str() pointer belongs to a temporary string that lives until the end of this
    // statement, so it has to be compared here and not stored as a pointer.
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallWithMesh("BlendShapeFrames", mesh))).c_str(),
              argument + "Blend shape frame weight must be greather than previous frame weight\n1 2 True\n" +
                  argument + "Blend shape index out of range.\n" + argument +
                  "AddBlendShape() input arrays size must match mesh vertex count");
    // The refused calls neither add a shape nor remove the one that was accepted.
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 1);
    DestroyObjectChecked(mesh, true);
}

TEST_F(MeshScriptCallsLive, ANonReadableMeshRefusesEveryAccessWithItsMessageAndStaysStatic)
{
    Mesh* grid = LoadHiddenGrid();
    ASSERT_NE(grid, nullptr);
    LogCapture log;
    // The refused reads raise nothing: the probe runs to its end and reports 0 for each, and only
    // the log tells why.
    EXPECT_EQ(FloatAnswers(CallWithMesh("RefusedAccesses", grid)), (std::vector<float>{0, 0, 0, 0}));
    for (const char* channel : {"vertices", "normals", "uv"})
        EXPECT_EQ(log.CountContaining(std::string("Not allowed to access ") + channel + " on mesh 'hidden grid'"), 1u)
            << channel;
    // Triangles and indices share one message text, so their refusals are counted together.
    EXPECT_EQ(log.CountContaining("Not allowed to access triangles/indices on mesh 'hidden grid'"), 2u);
    EXPECT_EQ(grid->GetFlags() & kMeshDynamic, 0u);

    // On a readable mesh a bad sub-mesh is reported once, by the managed side's check.
    Mesh* quad = MakeBuilderMesh("script quad");
    EXPECT_EQ(FloatAnswers(CallWithMesh("BadSubMeshReads", quad)), (std::vector<float>{0, 0}));
    EXPECT_EQ(log.CountContaining("Failed getting triangles. Submesh index is out of bounds."), 1u);
    EXPECT_EQ(log.CountContaining("Failed getting indices. Submesh index is out of bounds."), 1u);
    DestroyObjectChecked(quad, true);
}

TEST_F(MeshScriptCallsLive, AScriptGetsTheDeviceBuffersOfAnUploadedMeshAndBadIndicesRaise)
{
    Mesh* grid = LoadHiddenGrid();
    ASSERT_NE(grid, nullptr);
    // Zeroed and sized for the largest number of streams, since GetVertexBuffers fills the array
    // and returns how many entries it used.
    GfxBuffer* buffers[kMaxVertexStreams] = {};
    const int count = grid->GetVertexBuffers(buffers);
    // This stops the test before buffers[0] is read below. The index buffer is checked in the same
    // way before its address is used.
    ASSERT_GE(count, 1);
    ASSERT_NE(grid->GetDeviceBuffers()->indexBuffer, nullptr);
    const std::string answers =
        ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallWithMesh("Buffers", grid))).c_str();
    const std::string n = std::to_string(count);
    // Addresses are compared as signed decimal text. The index n is the first one past the
    // half-open range: with one buffer, index 1 is refused against [0,1), and -1 falls below it.
    EXPECT_EQ(answers, n + "\n" + std::to_string(reinterpret_cast<intptr_t>(buffers[0])) + "\n" +
                           std::to_string(reinterpret_cast<intptr_t>(grid->GetDeviceBuffers()->indexBuffer)) + "\n" +
                           "NimboEngine.NimboException: Invalid buffer index - got " + n + ", should be [0," + n +
                           ")\n" + "NimboEngine.NimboException: Invalid buffer index - got -1, should be [0," + n +
                           ")\n" + "System.NullReferenceException: (null)");
}

TEST_F(MeshScriptCallsLive, ANegativeSubMeshCountIsRefusedBeforeTheMeshIsLookedAt)
{
    LogCapture log;
    ScriptingInvocation call(kMeshScriptCallsProbe, "", "MeshScriptCallsProbe", "DestroyedSubMeshCount");
    const std::string answers = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str();
    // The empty first line means that the negative count raised no exception and was only logged.
    // The exception on the second line is the one a gone mesh gives, which shows that the sign is
    // checked first.
    EXPECT_EQ(answers, "\nSystem.NullReferenceException: ");
    EXPECT_EQ(log.CountContaining("subMeshCount can't be set to negative value"), 1u);
}
