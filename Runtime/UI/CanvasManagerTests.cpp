/*
 * Tests the canvas manager with real canvases, cameras and renderers built by the shared fixture.
 * Ordering is read back from the manager's list, while drawing is checked through a recording
 * device, the global shader state and the intermediate renderers that the cameras receive. Batch
 * data is filled in by hand, so the drawing tests do not depend on the batch builder. Helpers that
 * replace global state must be undone within the test that uses them.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Copies the list into a vector, which can be compared with a braced expectation in one EXPECT_EQ.
std::vector<Canvas*> Listed()
{
    const dynamic_array<Canvas*>& canvases = GetCanvasManager()->GetCanvases();
    return std::vector<Canvas*>(canvases.begin(), canvases.end());
}

float GUIZTestMode()
{
    FastPropertyName name;
    name.Init("nimbo_GUIZTestMode");
    const ShaderStateContext* state = GetGlobalShaderState();
    // A missing state or property gives -1, which no pass sets, so it cannot be mistaken for the
    // expected 4 or 8.
    const int index = state != nullptr ? state->properties.FindFloat(name) : -1;
    return index >= 0 ? state->properties.GetFloat(index) : -1.0f;
}

// A geometry holder over no device buffer, as the batches share it.
CanvasGeometryBuffer* MakeHolder()
{
    return NIMBO_NEW(CanvasGeometryBuffer, kMemGeometry, nullptr, 60, nullptr);
}

// Batch data as the batch builder leaves it: a group of two batches, a nested-canvas group, a
// group of one batch, with bounds and both buffers.
void FillBatches(Canvas& canvas)
{
    CanvasBatchData& data = canvas.GetBatchData();
    // The last two numbers are the first batch and the batch count: batches 0 and 1 belong to the
    // first group and batch 2 to the third. The leading 1 marks the nested-canvas group, which has
    // no batches.
    data.groups.push_back(CanvasBatchGroup{0, 0, 0, 2});
    data.groups.push_back(CanvasBatchGroup{1, 0, 0, 0});
    data.groups.push_back(CanvasBatchGroup{0, 0, 2, 1});
    for (int i = 0; i < 3; ++i)
    {
        CanvasBatch batch;
        // The ranges start at bytes 0, 12 and 24, which puts six two-byte indices each back to
        // back.
        batch.range.firstIndexByte = static_cast<uint32_t>(i * 12);
        batch.range.indexCount = 6;
        batch.range.vertexCount = 4;
        data.batches.push_back(batch);
    }
    // Has to match the three batches pushed above, as the count is kept apart from the vector's
    // size.
    data.batchesInUse = 3;
    data.bounds = MinMaxAABB(Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f));
    data.vertexBuffer = MakeHolder();
    data.indexBuffer = MakeHolder();
    // The bounds were written straight into the data, so the canvas and its parents have to be
    // told that theirs are out of date.
    canvas.MarkBoundsDirtyUpTheChain();
}

// Counts calls across tests, so a test sets it to zero before relying on it.
int s_MethodLookups = 0;
ScriptingMethodHandle MissingMethod(const char* assembly, const char* ns, const char* klass, const char* method,
                                    bool required)
{
    // Stands in for the real method lookup: it counts the call, logs an error when the method is
    // required and returns an empty handle, which the manager treats as missing.
    ++s_MethodLookups;
    if (required)
        ErrorString(Format("Unable to find method %s in [%s]%s.%s", method, assembly, ns, klass));
    return ScriptingMethodHandle{};
}

class CanvasManagerTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // The shader state is global and may already exist from an earlier test, so it is created
        // only when absent.
        if (GetGlobalShaderState() == nullptr)
            CreateGlobalShaderState();
    }
};
} // namespace

TEST_F(CanvasManagerTest, OverlaysAreListedByOrderThenCameraByDistanceThenWorld)
{
    Canvas* world = MakeCanvas("World", Mode(kCanvasWorldSpace));
    Canvas* five = MakeCanvas("Five", Mode(kCanvasScreenSpaceOverlay, 5));
    Canvas* minusThree = MakeCanvas("MinusThree", Mode(kCanvasScreenSpaceOverlay, -3));
    Canvas* alsoFive = MakeCanvas("AlsoFive", Mode(kCanvasScreenSpaceOverlay, 5));
    // World was added first but ends last, because overlays are inserted before any other mode.
    // MinusThree goes in front of Five, and AlsoFive behind it as the later of two equal orders.
    EXPECT_EQ(Listed(), (std::vector<Canvas*>{minusThree, five, alsoFive, world}));

    GameObject* eye = Make("Camera", nullptr, false);
    Camera* camera = Add<Camera>(*eye);
    CanvasStoredFields near = Mode(kCanvasScreenSpaceCamera);
    near.camera = camera->GetInstanceID();
    near.planeDistance = 10.0f;
    CanvasStoredFields far = near;
    far.planeDistance = 50.0f;
    Canvas* nearCanvas = MakeCanvas("Near", near);
    Canvas* farCanvas = MakeCanvas("Far", far);
    // Near was appended before Far, so only the sort brings the canvas at distance 50 in front of
    // the one at 10.
    Manager().SortCanvases();
    // Equal orders fall back to instance ids after a full sort.
    Canvas* firstFive = five->GetInstanceID() < alsoFive->GetInstanceID() ? five : alsoFive;
    Canvas* secondFive = firstFive == five ? alsoFive : five;
    EXPECT_EQ(Listed(), (std::vector<Canvas*>{minusThree, firstFive, secondFive, farCanvas, nearCanvas, world}));

    // Three overlays take indices 0 to 2, so the farther camera canvas is at 3.
    EXPECT_EQ(Manager().GetRenderOrder(*farCanvas), 3);
    Canvas* nested = MakeCanvas("Nested", Mode(kCanvasWorldSpace), &world->GetGameObject());
    // The nested canvas does not override sorting and is therefore not listed; the result is the
    // list's length, six canvases.
    EXPECT_EQ(Manager().GetRenderOrder(*nested), 6);

    // Removing keeps the order of the rest and drops the canvas's dirty set.
    CanvasRenderer* renderer = Add<CanvasRenderer>(*Make("Renderer", &five->GetGameObject()));
    Manager().MarkDirty(five, renderer);
    EXPECT_EQ(Manager().GetDirtyRendererCount(five), 1u);
    Manager().RemoveCanvas(*five);
    EXPECT_EQ(Manager().GetDirtyRendererCount(five), 0u);
    EXPECT_EQ(Listed(), (std::vector<Canvas*>{minusThree, alsoFive, farCanvas, nearCanvas, world}));
    // Goes in behind AlsoFive this time, since equal orders follow the order of adding.
    Manager().AddCanvas(*five);

    // A canvas of an inactive game object takes no dirty renderer.
    world->GetGameObject().SetActive(false);
    Manager().MarkDirty(world, renderer);
    EXPECT_EQ(Manager().GetDirtyRendererCount(world), 0u);
}

TEST_F(CanvasManagerTest, TheWillRenderPassLooksTheMethodUpOnceAndUpdatesEveryCanvas)
{
    // A full copy, so that the real lookup functions can be put back at the end.
    CommonScriptingClassLookups saved = GetCommonScriptingClassLookups();
    GetCommonScriptingClassLookups().getMethod = &MissingMethod;
    // Without this, a result remembered from an earlier test would keep the lookup from running
    // and the count would stay at 0.
    ForgetWillRenderCanvasesMethod();
    s_MethodLookups = 0;
    Canvas* root = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    Canvas* child = MakeCanvas("Child", Mode(kCanvasWorldSpace), &root->GetGameObject());
    {
        LogCapture log;
        // The first pass looks the method up and stores the miss. The second finds lookedUp set,
        // so it neither calls the lookup nor logs again.
        Manager().WillRenderCanvases();
        Manager().WillRenderCanvases();
        EXPECT_EQ(s_MethodLookups, 1);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Unable to find method SendWillRenderCanvases in [NimboEngine.dll]NimboEngine.Canvas");
    }
    // Both canvases are up to date, the child through its parent.
    EXPECT_EQ(root->GetDirtyBits(), 0);
    EXPECT_EQ(child->GetDirtyBits(), 0);
    GetCommonScriptingClassLookups() = saved;
    // Drops the stored miss as well, or later tests would go on with an empty handle although the
    // real lookup is back.
    ForgetWillRenderCanvasesMethod();
}

TEST_F(CanvasManagerTest, ACanvasWithoutAlphaResetsItsBatchDataAndTheNextUpdateBuildsNothing)
{
    Canvas* canvas = MakeCanvas("Faded", Mode(kCanvasScreenSpaceOverlay));
    // The group sits on the canvas's own object and takes its alpha to 0.
    Add<CanvasGroup>(canvas->GetGameObject())->SetAlpha(0.0f);
    // Groups, batches and valid bounds exist beforehand, so the empty data checked below can only
    // come from the update.
    FillBatches(*canvas);
    canvas->SetDirtyBits(kCanvasDirtyBatches);
    canvas->UpdateCanvas(false);
    EXPECT_TRUE(canvas->GetBatchData().groups.empty());
    EXPECT_EQ(canvas->GetBatchData().batchesInUse, 0);
    EXPECT_FALSE(canvas->GetBatchData().bounds.IsValid());
}

TEST_F(CanvasManagerTest, OverlaysDrawOnTheirDisplayWithTheScreenStateAndNestedGroupsInPlace)
{
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    CanvasStoredFields second = Mode(kCanvasScreenSpaceOverlay);
    // Puts the only root canvas on display 1, so the pass for display 0 has nothing to draw.
    second.targetDisplay = 1;
    Canvas* canvas = MakeCanvas("Second", second);
    Canvas* child = MakeCanvas("Child", Mode(kCanvasWorldSpace), &canvas->GetGameObject());
    FillBatches(*canvas);
    CanvasTestScreen::Displays() = 2;

    device.ClearCalls();
    Manager().RenderOverlays(0);
    // No projection is set without a canvas to draw, yet the viewport and screen parameters are
    // still written for the display.
    EXPECT_EQ(device.CountOf("SetProjectionMatrix"), 0u);
    ASSERT_EQ(device.CallsOf("SetViewport").size(), 1u);
    EXPECT_EQ(device.CallsOf("SetViewport")[0].arguments, "(0 0 1920 1080)");
    const Vector4f screen = device.GetBuiltinParamValues().GetVectorParam(kShaderVecScreenParams);
    EXPECT_FLOAT_EQ(screen.x, 1920.0f);
    EXPECT_FLOAT_EQ(screen.w, 1.0f + 1.0f / 1080.0f);
    EXPECT_EQ(GUIZTestMode(), 8.0f);

    device.ClearCalls();
    Manager().RenderOverlays(1);
    // The two non-nested groups each set the overlay projection; the nested one draws the child,
    // which has no groups of its own.
    EXPECT_EQ(device.CountOf("SetProjectionMatrix"), 2u);
    EXPECT_EQ(device.CallsOf("SetViewport")[0].arguments, "(0 0 800 600)");
    Matrix4x4f expected;
    // Display 1 is 800 by 600, so the projection spans exactly those pixels. The canvas's matrix
    // is this projection times its local-to-world matrix.
    expected.SetOrtho(0.0f, 800.0f, 0.0f, 600.0f, -1000.0f, 1000.0f);
    Matrix4x4f placed;
    MultiplyMatrices4x4(expected, TransformOf(canvas->GetGameObject())->GetLocalToWorldMatrix(), placed);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(canvas->GetOverlayMatrix()[i], placed[i], 1e-6f) << i;
    // The child is drawn from inside its parent's nested group and takes over the parent's overlay
    // matrix.
    EXPECT_EQ(child->GetOverlayMatrix()[0], canvas->GetOverlayMatrix()[0]);

    // With one display the frame renderer never asks for display 1.
    CanvasTestScreen::Displays() = 1;
    // An index beyond the display count falls back to the main size instead of the 800 by 600 seen
    // above.
    EXPECT_EQ(GetCanvasDisplaySize(1), Vector2f(1920.0f, 1080.0f));
}

TEST_F(CanvasManagerTest, CamerasGetTheirCanvasesAsIntermediateRenderersAndLoseThemOnRelease)
{
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    GameObject* firstEye = Make("First", nullptr, false);
    Camera* first = Add<Camera>(*firstEye);
    GameObject* secondEye = Make("Second", nullptr, false);
    Camera* second = Add<Camera>(*secondEye);
    CanvasStoredFields cameraSpace = Mode(kCanvasScreenSpaceCamera);
    cameraSpace.camera = first->GetInstanceID();
    Canvas* onFirst = MakeCanvas("OnFirst", cameraSpace);
    // The sorting order of 3 returns in the lower half of the sorting key checked below.
    CanvasStoredFields worldFields = Mode(kCanvasWorldSpace, 3);
    Canvas* world = MakeCanvas("World", worldFields);
    FillBatches(*onFirst);
    FillBatches(*world);
    Canvas* empty = MakeCanvas("Empty", Mode(kCanvasWorldSpace));
    (void)empty;
    first->ClearIntermediateRenderers();
    second->ClearIntermediateRenderers();

    Manager().AddCanvasesToCameras(CanvasManager::kOnscreenCameras);
    EXPECT_EQ(GUIZTestMode(), 4.0f);
    // Two drawn groups each; the camera-space canvas only in its own camera; the empty canvas
    // hands nothing over.
    ASSERT_EQ(first->GetIntermediateRenderers().GetCount(), 4);
    ASSERT_EQ(second->GetIntermediateRenderers().GetCount(), 2);
    auto* batch = static_cast<CanvasBatchIntermediateRenderer*>(second->GetIntermediateRenderers().Get(0));
    EXPECT_EQ(batch->GetDrawCallCount(), 2);
    // Each half adds 32768 to a signed 16-bit value, so negative values still sort below positive
    // ones as unsigned numbers. Here 0 gives 0x8000 and 3 gives 0x8003, making 0x80008003.
    EXPECT_EQ(batch->GetRendererData().sortingKey, (static_cast<uint32_t>(0 + 32768) << 16) | (3 + 32768));
    auto* last = static_cast<CanvasBatchIntermediateRenderer*>(second->GetIntermediateRenderers().Get(1));
    EXPECT_EQ(last->GetDrawCallCount(), 1);

    // The device drops its dynamic resources: every canvas's renderers let go of the buffers.
    ReleaseAllCanvasBatches();
    // The renderers are still in the camera's list after the release, so the pointers stay usable;
    // they merely have nothing left to draw.
    EXPECT_EQ(batch->GetDrawCallCount(), 0);
    EXPECT_EQ(last->GetDrawCallCount(), 0);
    // The dirty bits make the next update build the dropped batches again.
    EXPECT_NE(world->GetDirtyBits() & (kCanvasDirtyBatches | kCanvasDirtyElements), 0);
    EXPECT_EQ(world->GetBatchData().vertexBuffer, nullptr);

    // Handed over again and then destroyed before the camera renders.
    FillBatches(*world);
    second->ClearIntermediateRenderers();
    Manager().AddCanvasesToCamera(*second);
    ASSERT_EQ(second->GetIntermediateRenderers().GetCount(), 2);
    // Clearing the camera's list ended the earlier renderers, so the pointer has to be fetched
    // again.
    batch = static_cast<CanvasBatchIntermediateRenderer*>(second->GetIntermediateRenderers().Get(0));
    GameObject* worldObject = &world->GetGameObject();
    // Taken out of the fixture's list first, so that the list does not keep a pointer to a
    // destroyed object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), worldObject));
    DestroyObjectChecked(worldObject, true);
    // Destroying the canvas must detach it from renderers the camera still holds, or the camera
    // would later draw from freed buffers.
    EXPECT_EQ(batch->GetDrawCallCount(), 0);
    // Both lists are emptied while the recording device still exists, since it goes away at the
    // end of the test.
    second->ClearIntermediateRenderers();
    first->ClearIntermediateRenderers();
}
