/*
 * Checks the canvas itself: its defaults and stored form, its placement on the screen or before a
 * camera, the rules of its setters, nesting, element order, group alpha and the frame hooks. The
 * tests build real game object trees with the CanvasTest fixture, whose fake screen starts at 1920
 * by 1080, and the expected sizes and positions are worked out from that. MakeCanvas puts the
 * stored fields in while the object is inactive, so activation already sees them. Objects without
 * a parent must be in the fixture's list to be destroyed at tear-down.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// NaN fails every ordered comparison, so it slips through a clamp written as plain comparisons;
// the setters need an answer of their own for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// For values that went through trigonometry or matrices and so carry rounding. The default of
// 0.001 suits positions in pixels; the camera scale near 0.1 is given a tighter one.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 0.001f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A layout with only the enabled flag, the mode and the order.
struct OlderCanvasLayout
{
    // The initial values are what gets written: mode 1 and order 7 are the ones the reading test
    // looks for.
    uint8_t enabled = 1;
    int32_t mode = 1;
    int16_t order = 7;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fields are matched by name on reading, so these must be spelled as the canvas spells
        // them. The flag pads the single byte so that the mode starts on an aligned boundary.
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        transfer.Transfer(mode, "m_RenderMode");
        transfer.Transfer(order, "m_SortingOrder");
    }
};

RenderingStoredForm WriteCanvasForm(Canvas& canvas)
{
    return WriteRenderingStoredForm([&](auto& transfer) { canvas.VirtualTransfer(transfer); });
}
} // namespace

TEST_F(CanvasTest, ANewCanvasHasTheDefaultsAndItsTransferListsTheElevenFieldsInOrder)
{
    GameObject* object = Make("Canvas");
    Canvas* canvas = Add<Canvas>(*object);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetStoredRenderMode(), kCanvasWorldSpace);
    EXPECT_EQ(canvas->GetStoredScaleFactor(), 1.0f);
    EXPECT_EQ(canvas->GetStoredReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(canvas->GetPlaneDistance(), 100.0f);
    EXPECT_TRUE(canvas->GetReceivesEvents());
    EXPECT_FALSE(canvas->GetStoredPixelPerfect() || canvas->GetOverridePixelPerfect() || canvas->GetOverrideSorting());
    EXPECT_EQ(canvas->GetStoredSortingLayerID(), 0);
    EXPECT_EQ(canvas->GetStoredSortingOrder(), 0);
    EXPECT_EQ(canvas->GetStoredTargetDisplay(), 0);
    EXPECT_EQ(canvas->GetStoredSortingBucketNormalizedSize(), 0.0f);
    EXPECT_EQ(canvas->GetSortingBucketNormalizedSize(), 0.1f);

    RenderingStoredForm form = WriteCanvasForm(*canvas);
    const TypeTreeIterator root = form.tree->Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // m_Enabled comes from the Behaviour part, followed by the canvas's own eleven. Order and
    // types are part of the stored format, so a change here means a change in what gets written.
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_Enabled:UInt8", "m_RenderMode:int",
                          "m_Camera:PPtr<Camera>", "m_PlaneDistance:float", "m_PixelPerfect:bool",
                          "m_ReceivesEvents:bool", "m_OverrideSorting:bool", "m_OverridePixelPerfect:bool",
                          "m_SortingBucketNormalizedSize:float", "m_SortingLayerID:int", "m_SortingOrder:SInt16",
                          "m_TargetDisplay:SInt8"}));
    EXPECT_NE(root.FindChildByPath("m_SortingBucketNormalizedSize").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    for (const char* flagged : {"m_SortingLayerID", "m_SortingOrder", "m_TargetDisplay"})
        EXPECT_NE(root.FindChildByPath(flagged).GetNode().m_MetaFlags & kMetaFlagHideInEditor, 0u) << flagged;
    // Neither of these is stored, so a load cannot bring their values.
    EXPECT_TRUE(root.FindChildByPath("m_ScaleFactor").IsNull());
    EXPECT_TRUE(root.FindChildByPath("m_ReferencePixelsPerUnit").IsNull());
}

TEST_F(CanvasTest, TheTolerantReaderTakesOnlyTheStoredFieldsAndKeepsANaNDistanceOut)
{
    GameObject* object = Make("Canvas");
    object->SetActive(false);
    Canvas* source = Add<Canvas>(*object);
    CanvasStoredFields fields = Mode(kCanvasScreenSpaceCamera, 7);
    fields.planeDistance = 42.0f;
    fields.targetDisplay = 3;
    source->SetStoredFields(fields);
    // An older layout: only the Behaviour part, the mode and the order.
    OlderCanvasLayout older;
    RenderingStoredForm partial =
        WriteRenderingStoredForm([&](auto& transfer) { TransferObjectRoot(transfer, older, "Canvas"); });
    GameObject* other = Make("Read");
    other->SetActive(false);
    Canvas* read = Add<Canvas>(*other);
    CanvasStoredFields before;
    before.planeDistance = 5.0f;
    before.targetDisplay = 2;
    // The values 5 and 2 are there to survive: the older layout has no such fields, so the read
    // must leave them alone.
    read->SetStoredFields(before);
    SafeReadRenderingStoredForm(partial, *read);
    EXPECT_EQ(read->GetStoredRenderMode(), 1);
    EXPECT_EQ(read->GetStoredSortingOrder(), 7);
    EXPECT_EQ(read->GetPlaneDistance(), 5.0f);
    EXPECT_EQ(read->GetStoredTargetDisplay(), 2);

    // A NaN distance in the file: the load keeps the last applied one.
    fields.planeDistance = kNaN;
    // SetStoredFields lets the NaN through unchecked, which is what gets it into the stored form
    // at all.
    source->SetStoredFields(fields);
    RenderingStoredForm nanForm = WriteCanvasForm(*source);
    SafeReadRenderingStoredForm(nanForm, *read);
    read->AwakeFromLoad(static_cast<AwakeFromLoadMode>(0x10));
    // The result is the default 100, not the 5 put in earlier, since SetStoredFields stores a
    // distance without applying it. The display from the same form is still taken, so one bad
    // field does not spoil the rest.
    EXPECT_EQ(read->GetPlaneDistance(), 100.0f);
    EXPECT_EQ(read->GetStoredTargetDisplay(), 3);
}

TEST_F(CanvasTest, ARootOverlayCanvasDrivesItsRectTransformToTheScreen)
{
    Canvas* canvas = MakeCanvas("Overlay", Mode(kCanvasScreenSpaceOverlay));
    canvas->SetScaleFactor(2.0f);
    RectTransform* rect = RectOf(canvas->GetGameObject());
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rect->GetAnchorMax(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    // The size is the screen divided by the scale factor, 1920 / 2 = 960 and 1080 / 2 = 540, so
    // scaling by 2 fills the screen again. The position is the middle of the screen in pixels and
    // does not depend on the scale; the numbers agree just because the factor is 2.
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(960.0f, 540.0f));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(960.0f, 540.0f));
    ExpectVector(rect->GetPosition(), Vector3f(960.0f, 540.0f, 0.0f));
    ExpectVector(rect->GetLossyScale(), Vector3f(2.0f, 2.0f, 2.0f));
}

TEST_F(CanvasTest, ACameraCanvasIsScaledToThePlaneAndPlacedInFrontOfItsCamera)
{
    GameObject* eye = Make("Camera", nullptr, false);
    TransformOf(*eye)->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // A turn of 0.5 radians about the y axis: a quaternion holds the sine and cosine of half the
    // angle.
    TransformOf(*eye)->SetRotation(Quaternionf(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f)));
    Camera* camera = Add<Camera>(*eye);
    camera->SetFieldOfView(60.0f);
    CanvasStoredFields fields = Mode(kCanvasScreenSpaceCamera);
    fields.camera = camera->GetInstanceID();
    Canvas* canvas = MakeCanvas("CameraCanvas", fields);
    canvas->UpdateCanvasRectTransform(true);
    RectTransform* rect = RectOf(canvas->GetGameObject());
    // At distance 100 the view is 2 x 100 x tan(30 degrees), about 115.5 units, high. Spread over
    // 1080 pixels that gives a scale of about 0.107, while the size stays at 1920 by 1080.
    const float scale = std::tan(30.0f / 180.0f * 3.14159265f) * 200.0f / 1080.0f;
    ExpectVector(rect->GetLossyScale(), Vector3f(scale, scale, scale), 1e-5f);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1920.0f, 1080.0f));
    const Vector3f expected =
        TransformOf(*eye)->GetPosition() + TransformOf(*eye)->TransformDirection(Vector3f(0.0f, 0.0f, 100.0f));
    ExpectVector(rect->GetPosition(), expected);
    const Quaternionf rotation = rect->GetRotation();
    EXPECT_NEAR(rotation.y, std::sin(0.25f), 1e-5f);

    // A camera that does not resolve: driven as an overlay.
    CanvasStoredFields lost = Mode(kCanvasScreenSpaceCamera);
    lost.camera = 987654;
    Canvas* orphan = MakeCanvas("NoCamera", lost);
    orphan->UpdateCanvasRectTransform(true);
    // The mode in effect falls back to overlay, and the canvas sits at the screen's middle as an
    // overlay would.
    EXPECT_EQ(orphan->GetRenderMode(), kCanvasScreenSpaceOverlay);
    ExpectVector(RectOf(orphan->GetGameObject())->GetPosition(), Vector3f(960.0f, 540.0f, 0.0f));

    // A canvas that holds its own camera is never moved in front of it.
    Canvas* holder = MakeCanvas("Holder", Mode(kCanvasScreenSpaceCamera));
    // The camera is a child of the canvas, so moving the canvas would carry the camera along and
    // the target would run away with each alignment. AlignWithCamera returns 0 and leaves the
    // position.
    GameObject* inner = Make("InnerCamera", &holder->GetGameObject(), false);
    Camera* innerCamera = Add<Camera>(*inner);
    holder->SetCamera(innerCamera->GetInstanceID());
    const Vector3f held = RectOf(holder->GetGameObject())->GetPosition();
    EXPECT_EQ(holder->AlignWithCamera(), 0);
    ExpectVector(RectOf(holder->GetGameObject())->GetPosition(), held);
}

TEST_F(CanvasTest, TheSettersFollowTheirRules)
{
    Canvas* root = MakeCanvas("Root", Mode(kCanvasWorldSpace));
    Canvas* nested = MakeCanvas("Nested", Mode(kCanvasWorldSpace), &root->GetGameObject());
    ASSERT_EQ(nested->GetParentCanvas(), root);

    root->SetSortingLayerID(123456); // unknown to the tag manager: 0
    EXPECT_EQ(root->GetStoredSortingLayerID(), 0);
    // A nested canvas passes the mode on to its root. Switching to overlay also sets the root's
    // sorting layer to the default one, taken as 0 when there is no tag manager.
    nested->SetRenderMode(kCanvasScreenSpaceOverlay);
    EXPECT_EQ(root->GetStoredRenderMode(), kCanvasScreenSpaceOverlay);
    const TagManager* tags = GetTagManager();
    EXPECT_EQ(root->GetStoredSortingLayerID(),
              tags != nullptr ? static_cast<int>(tags->SortingLayerNameToID("Default")) : 0);

    root->SetSortingLayerID(5); // an overlay canvas: ignored
    EXPECT_EQ(root->GetStoredSortingLayerID(), tags != nullptr ? static_cast<int>(tags->SortingLayerNameToID("Default")) : 0);
    nested->SetTargetDisplay(2); // nested: ignored
    EXPECT_EQ(nested->GetStoredTargetDisplay(), 0);
    root->SetTargetDisplay(2);
    EXPECT_EQ(root->GetStoredTargetDisplay(), 2);

    struct ScaleCase
    {
        float value;
        float stored;
    };
    // The order matters: a NaN keeps whatever is stored, so it gives 0.0001 after the first case
    // and 3 after the third. Zero and negative values rise to the minimum of 0.0001.
    for (const ScaleCase& c : {ScaleCase{0.0f, 0.0001f}, ScaleCase{kNaN, 0.0001f}, ScaleCase{3.0f, 3.0f},
                               ScaleCase{kNaN, 3.0f}, ScaleCase{-2.0f, 0.0001f}})
    {
        root->SetScaleFactor(c.value);
        EXPECT_EQ(root->GetStoredScaleFactor(), c.stored) << c.value;
    }

    struct BucketCase
    {
        float value;
        float stored;
        float effective;
    };
    // The value is clamped to 0 to 1, and a stored 0 takes effect as 0.1. Unlike with the scale
    // factor, NaN becomes 0 rather than keeping the 0.25 before it.
    for (const BucketCase& c : {BucketCase{1.5f, 1.0f, 1.0f}, BucketCase{-1.0f, 0.0f, 0.1f},
                                BucketCase{0.25f, 0.25f, 0.25f}, BucketCase{kNaN, 0.0f, 0.1f}})
    {
        root->ClearDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
        root->SetSortingBucketNormalizedSize(c.value);
        EXPECT_EQ(root->GetStoredSortingBucketNormalizedSize(), c.stored) << c.value;
        EXPECT_EQ(root->GetSortingBucketNormalizedSize(), c.effective) << c.value;
        EXPECT_EQ(root->GetDirtyBits() & (kCanvasDirtyBatches | kCanvasDirtyElements),
                  kCanvasDirtyBatches | kCanvasDirtyElements)
            << c.value;
    }
    nested->SetSortingBucketNormalizedSize(0.5f); // nested: ignored
    EXPECT_EQ(nested->GetStoredSortingBucketNormalizedSize(), 0.0f);

    nested->SetSortingOrder(9); // nested without override: ignored
    EXPECT_EQ(nested->GetStoredSortingOrder(), 0);
    root->SetPlaneDistance(kNaN);
    EXPECT_EQ(root->GetPlaneDistance(), 100.0f);
}

TEST_F(CanvasTest, CheckConsistencyRaisesTheScaleFactorAndAddsTheRectTransform)
{
    // Without a game object there is no RectTransform to measure: the minimum cell is 120.
    auto* loose = static_cast<Canvas*>(
        Object::Produce(TypeOf<Canvas>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    EXPECT_EQ(CanvasMinCellSize(*loose, 0.1f), 120);
    DeleteObjectImmediate(loose);

    // Added to a game object with a plain Transform, the canvas's consistency check swaps it.
    GameObject* plain = Make("Plain", nullptr, false);
    Canvas* canvas = Add<Canvas>(*plain);
    ASSERT_NE(Get<RectTransform>(*plain), nullptr);
    // The setter's minimum is 0.0001, so 0.0005 passes; the consistency check is stricter and
    // raises it to 0.001.
    canvas->SetScaleFactor(0.0005f);
    EXPECT_EQ(canvas->GetStoredScaleFactor(), 0.0005f);
    canvas->CheckConsistency();
    EXPECT_EQ(canvas->GetStoredScaleFactor(), 0.001f);
    RectOf(*plain)->SetSizeDelta(Vector2f(0.0f, 0.0f));
    // An empty rectangle would give a cell of 0, so the result is raised to 1.
    EXPECT_EQ(CanvasMinCellSize(*canvas, 0.1f), 1);
    RectOf(*plain)->SetSizeDelta(Vector2f(300.0f, 700.0f));
    // The longer side counts: 700 x 0.1 = 70, where the width would give 30.
    EXPECT_EQ(CanvasMinCellSize(*canvas, 0.1f), 70);
}

TEST_F(CanvasTest, NestedCanvasesJoinTheirParentOrTheListAndTheParentIsFoundAgainOnAMove)
{
    Canvas* root = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    root->ClearDirtyBits(kCanvasDirtyElements);
    Canvas* child = MakeCanvas("Child", Mode(kCanvasWorldSpace), &root->GetGameObject());
    EXPECT_EQ(child->GetParentCanvas(), root);
    EXPECT_EQ(root->GetChildCanvases().size(), 1u);
    EXPECT_NE(root->GetDirtyBits() & kCanvasDirtyElements, 0);
    EXPECT_FALSE(Manager().IsListed(*child));

    CanvasStoredFields overriding = Mode(kCanvasWorldSpace);
    overriding.overrideSorting = true;
    // A canvas that overrides sorting still knows its parent but is listed with the manager and
    // stays out of the parent's children, so their count remains 1.
    Canvas* sorted = MakeCanvas("Sorted", overriding, &root->GetGameObject());
    EXPECT_EQ(sorted->GetParentCanvas(), root);
    EXPECT_TRUE(Manager().IsListed(*sorted));
    EXPECT_EQ(root->GetChildCanvases().size(), 1u);
    // Switching the override moves it into the child list.
    sorted->SetOverrideSorting(false);
    EXPECT_FALSE(Manager().IsListed(*sorted));
    EXPECT_EQ(root->GetChildCanvases().size(), 2u);

    // Moved out of the tree: a root of its own, listed.
    TransformOf(child->GetGameObject())->SetParent(nullptr, Transform::kWorldPositionStays);
    EXPECT_EQ(child->GetParentCanvas(), nullptr);
    EXPECT_TRUE(Manager().IsListed(*child));
    EXPECT_EQ(root->GetChildCanvases().size(), 1u);
    // No parent destroys it any longer, so it has to join the tear-down list.
    m_Objects.push_back(&child->GetGameObject());

    // The middle canvas disabled and destroyed: its child takes the next one up and keeps no
    // pointer to it.
    Canvas* middle = MakeCanvas("Middle", Mode(kCanvasWorldSpace), &root->GetGameObject());
    Canvas* deep = MakeCanvas("Deep", Mode(kCanvasWorldSpace), &middle->GetGameObject());
    EXPECT_EQ(deep->GetParentCanvas(), middle);
    // This destroys the canvas component and leaves its game object, so Deep stays in the tree and
    // finds Root further up.
    DestroyObjectChecked(middle, true);
    EXPECT_EQ(deep->GetParentCanvas(), root);
}

TEST_F(CanvasTest, RebuildElementsAppendsOneNestedElementPerReachedChildInDepthFirstOrder)
{
    Canvas* root = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    GameObject* branch = Make("Branch", &root->GetGameObject());
    Canvas* second = MakeCanvas("Second", Mode(kCanvasWorldSpace), branch);
    Canvas* first = MakeCanvas("First", Mode(kCanvasWorldSpace), &root->GetGameObject());
    // First is made after Branch but moved before it, so the result shows the order of the
    // hierarchy and not of creation.
    TransformOf(first->GetGameObject())->SetSiblingIndex(0, true);
    Canvas* unreached = MakeCanvas("Unreached", Mode(kCanvasWorldSpace), &root->GetGameObject());
    // Renderers make the walk reach the nested canvases; the unreached one has none.
    for (Canvas* nested : {first, second})
    {
        GameObject* leaf = Make("Leaf", &nested->GetGameObject());
        Add<CanvasRenderer>(*leaf);
    }
    root->RebuildElements();
    // Each reached canvas takes one place in the root's list; the renderer on its leaf belongs to
    // the nested canvas and adds nothing here.
    ASSERT_EQ(root->GetElements().size(), 2u);
    EXPECT_TRUE(root->GetElements()[0].nested && root->GetElements()[1].nested);
    EXPECT_EQ(first->GetHierarchyOrder(), 0.0f);
    EXPECT_EQ(second->GetHierarchyOrder(), 1.0f);
    // A child the walk does not reach has -1 and goes to the end of the child list.
    EXPECT_EQ(unreached->GetHierarchyOrder(), -1.0f);
    EXPECT_EQ(root->GetChildCanvases().back(), unreached);
    // The rebuild settles the request for elements but asks for new batches, since those are built
    // from the elements.
    EXPECT_EQ(root->GetDirtyBits() & kCanvasDirtyElements, 0);
    EXPECT_NE(root->GetDirtyBits() & kCanvasDirtyBatches, 0);

}

TEST_F(CanvasTest, CanvasGroupsMultiplyAndAnIgnoringGroupEndsTheWalk)
{
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    GameObject* outer = Make("Outer", &canvas->GetGameObject());
    GameObject* inner = Make("Inner", outer);
    GameObject* leaf = Make("Leaf", inner);
    CanvasGroup* outerGroup = Add<CanvasGroup>(*outer);
    CanvasGroup* innerGroup = Add<CanvasGroup>(*inner);
    outerGroup->SetAlpha(0.5f);
    innerGroup->SetAlpha(0.5f);
    Transform* stop = TransformOf(canvas->GetGameObject());
    // The walk goes from the leaf upwards and multiplies what it meets: 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(GetGroupAlpha(TransformOf(*leaf), stop, 1.0f), 0.25f);
    innerGroup->SetIgnoreParentGroups(true);
    // The inner group's own 0.5 is the whole result. Neither the outer 0.5 nor the 0.5 passed in
    // is multiplied, either of which would give 0.25.
    EXPECT_FLOAT_EQ(GetGroupAlpha(TransformOf(*leaf), stop, 0.5f), 0.5f);
    innerGroup->SetIgnoreParentGroups(false);
    // A disabled group neither fades nor cuts off.
    innerGroup->SetIgnoreParentGroups(true);
    innerGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(GetGroupAlpha(TransformOf(*leaf), stop, 1.0f), 0.5f);
    innerGroup->SetEnabled(true);
    innerGroup->SetIgnoreParentGroups(false);

    // A group on the canvas's own game object fades the canvas, not its renderers.
    CanvasGroup* own = Add<CanvasGroup>(canvas->GetGameObject());
    own->SetAlpha(0.4f);
    EXPECT_FLOAT_EQ(canvas->GetCanvasGroupAlpha(), 0.4f);
    // The stop transform itself is left out, so this stays 0.25 instead of falling to 0.1.
    EXPECT_FLOAT_EQ(GetGroupAlpha(TransformOf(*leaf), stop, 1.0f), 0.25f);

    struct AlphaCase
    {
        float value;
        float stored;
    };
    // Alpha is clamped to 0 to 1, and NaN ends as 0.
    for (const AlphaCase& c : {AlphaCase{1.7f, 1.0f}, AlphaCase{-3.0f, 0.0f}, AlphaCase{kNaN, 0.0f}, AlphaCase{0.3f, 0.3f}})
    {
        outerGroup->SetAlpha(c.value);
        EXPECT_EQ(outerGroup->GetAlpha(), c.stored) << c.value;
    }

    RenderingStoredForm form = WriteRenderingStoredForm([&](auto& transfer) { outerGroup->VirtualTransfer(transfer); });
    std::vector<std::string> fields;
    for (TypeTreeIterator child = form.tree->Root().Children(); child; child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Enabled", "m_Alpha", "m_Interactable",
                                                "m_BlocksRaycasts", "m_IgnoreParentGroups"}));
    EXPECT_NE(form.tree->Root().FindChildByPath("m_IgnoreParentGroups").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
}

TEST_F(CanvasTest, TheModuleInstallsTheFrameHooks)
{
    EXPECT_NE(GetPlayerLoopHooks()[23], nullptr);
    EXPECT_EQ(GetPlayerLoopHooks()[23], GetPlayerLoopHooks()[66]);
    const PlayerLoopExtensionCallbacks& extensions = GetPlayerLoopExtensionCallbacks();
    EXPECT_NE(extensions.canvasB1, nullptr);
    EXPECT_NE(extensions.canvasB2, nullptr);
    EXPECT_NE(extensions.canvasC1, nullptr);
    EXPECT_NE(extensions.canvasC2, nullptr);
    EXPECT_NE(extensions.canvasRenderPerDisplay, nullptr);
    // Slot 23 brings a listed canvas to the screen.
    Canvas* canvas = MakeCanvas("Overlay", Mode(kCanvasScreenSpaceOverlay));
    // The canvas was fitted to 1920 by 1080 when it was made. The screen changes after that, so
    // 640 by 480 shows the hook's call at work; SetUp restores the size for the next test.
    CanvasTestScreen::Width() = 640;
    CanvasTestScreen::Height() = 480;
    GetPlayerLoopHooks()[23]();
    EXPECT_EQ(RectOf(canvas->GetGameObject())->GetSizeDelta(), Vector2f(640.0f, 480.0f));
}
