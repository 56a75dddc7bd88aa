// BillboardAsset and BillboardRenderer over the real runtime: a script-made asset takes its size
// and arrays, a null array raises System.ArgumentNullException naming the parameter and changes
// nothing, and the renderer caches the asset a script gives it; a size set to its current value
// leaves the shared data and the renderers alone; the shader values of a camera fill a block.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The managed Run method does its work on the renderer's wrapper and answers with one string, so a
// missing exception or a changed order shows in a single comparison. The native checks after it
// look at the state the script left behind.
TEST(BillboardLive, ScriptArraysGoThroughAndNullArraysRaiseNamingTheirParameter)
{
    GameObject* go = CreateGameObject("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
    ASSERT_NE(go, nullptr);
    auto* renderer = static_cast<BillboardRenderer*>(go->QueryComponentByType(BillboardRenderer::s_TypeRecord));
    ScriptingInvocation call("Assembly - Probe.dll", "", "BillboardProbe", "Run");
    call.AddObject(ScriptingWrapperFor(renderer));
    ScriptingObjectPtr result = call.Invoke();
    // A null result becomes an empty string, so a call that gave nothing back fails the comparison
    // instead of being dereferenced.
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "2 3 1 2 3 3 -1 2 1\n"
                    "imageTexCoords\n"
                    "vertices\n"
                    "indices\n"
                    "vertices\n"
                    "3 True\n"
                    "1 1 -1 3\n"
                    "True");
    // The script made this asset, so the renderer's cache is the test's way to it. It has to be
    // fetched before the game object, and the renderer with it, is destroyed.
    BillboardAsset* asset = renderer->GetCachedBillboard();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetUserCount(), 1);
    // This agrees with a height of 3 standing on a bottom of 1: the middle is at 1 + 3 / 2 = 2.5.
    EXPECT_EQ(asset->GetBounds().m_Center.y, 2.5f);
    DestroyObjectChecked(go, false);
    DestroyObjectChecked(asset, false);
}
// Builds an asset without a script, with only the width chosen; height and bottom keep what the
// set-up calls give them. The caller destroys the result.
BillboardAsset* NewBillboardAssetForTest(float width)
{
    auto* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The width is set last, on an object that is already initialised, so that neither set-up call
    // can replace it.
    asset->Reset();
    asset->AwakeFromLoad(kDidLoadFromCode);
    asset->SetWidth(width);
    return asset;
}

// The address of the shared data is the evidence here: the same address means no copy was made, a
// new one means the asset moved to a block of its own.
TEST(BillboardLive, AnUnchangedSizeKeepsTheSharedDataAndTellsNoRenderer)
{
    GameObject* go = CreateGameObject("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
    ASSERT_NE(go, nullptr);
    auto* renderer = static_cast<BillboardRenderer*>(go->QueryComponentByType(BillboardRenderer::s_TypeRecord));
    BillboardAsset* asset = NewBillboardAssetForTest(2.0f);
    // The renderer is given an instance ID, not a pointer, so the next line makes sure it resolved
    // to this asset before the dirty flags are relied on.
    renderer->SetBillboard(asset->GetInstanceID());
    ASSERT_EQ(renderer->GetCachedBillboard(), asset);
    // A render node's hold on the data, which a change must not write through.
    BillboardAssetData* held = asset->AcquireData();
    // Giving the renderer its asset may itself mark it dirty. Clearing the flags here means that
    // what is read below comes from the width calls.
    renderer->ClearDirtyBytes();

    // Goes through the managed setter rather than the native one. Each call builds a new
    // invocation, because arguments are appended to it.
    auto setWidth = [asset](float width) {
        ScriptingInvocation call("Assembly - Probe.dll", "", "BillboardProbe", "SetWidth");
        call.AddObject(ScriptingWrapperFor(asset));
        call.AddFloat(width);
        call.Invoke();
    };
    setWidth(2.0f);
    EXPECT_EQ(&asset->GetData(), held) << "made unique for an equal value";
    EXPECT_FALSE(renderer->IsTransformDirty() || renderer->IsBoundsDirty());

    // A real change while the block is still held: the asset must end with 3 in a new block, and
    // the held one must still read 2.
    setWidth(3.0f);
    EXPECT_NE(&asset->GetData(), held);
    EXPECT_EQ(held->width, 2.0f) << "the held block keeps what it had";
    EXPECT_EQ(asset->GetWidth(), 3.0f);
    EXPECT_TRUE(renderer->IsBoundsDirty());
    // Balances AcquireData. It comes after the last read through the held pointer, which must not
    // be used from here on.
    held->Release();
    DestroyObjectChecked(go, false);
    DestroyObjectChecked(asset, false);
}

TEST(BillboardLive, MaterialPropertiesHoldTheSixBillboardValuesForTheCamera)
{
    BillboardAsset* asset = NewBillboardAssetForTest(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(1.0f);
    const Vector4f images[] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, 0.5f, 1)};
    // The count of 2 is checked twice below: as the first info value and as the size of the array
    // in the sheet.
    asset->SetImageTexCoords(images, 2);
    GameObject* eye = CreateGameObject("Eye", true, 0, "Transform", "Camera", nullptr);
    ASSERT_NE(eye, nullptr);
    auto* camera = static_cast<Camera*>(eye->QueryComponentByType(Camera::s_TypeRecord));
    Transform* transform = static_cast<Transform*>(eye->QueryComponentByType(Transform::s_TypeRecord));
    transform->SetPosition(Vector3f(1, 2, 3));

    // Returns the native sheet behind the block the script filled, or null when no block came
    // back. The exception text is fetched by a second call and overwritten each time, so a text
    // from an earlier call can't be mistaken for this one's.
    auto make = [&](ScriptingObjectPtr cameraObject, bool disposedBlock, std::string& raised) {
        ScriptingInvocation call("Assembly - Probe.dll", "", "BillboardProbe", "MaterialProperties");
        call.AddObject(ScriptingWrapperFor(asset));
        call.AddObject(cameraObject);
        call.AddBoolean(disposedBlock);
        ScriptingObjectPtr block = call.Invoke();
        ScriptingInvocation read("Assembly - Probe.dll", "", "BillboardProbe", "LastRaised");
        ScriptingObjectPtr text = read.Invoke();
        raised = text != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str() : "";
        return block != nullptr ? MaterialPropertyBlockBindings::GetNativeSheet(block) : nullptr;
    };
    // A missing property fails the test and yields -99 in each component, so the comparison that
    // follows fails too instead of reading at index -1.
    auto vector = [](const ShaderPropertySheet& sheet, const char* name) {
        FastPropertyName property;
        property.Init(name);
        const int index = sheet.FindVector(property);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? sheet.GetVector(index) : Vector4f(-99, -99, -99, -99);
    };
    auto expectNear = [](const Vector4f& got, const Vector4f& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
        EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
    };

    // Looking along +z: the right direction is +x, the angle 3/2 pi.
    std::string raised;
    ShaderPropertySheet* sheet = make(ScriptingWrapperFor(camera), false, raised);
    EXPECT_EQ(raised, "");
    ASSERT_NE(sheet, nullptr);
    // The second value is images per radian, 2 / (2 pi), about 0.318. Multiplied by the camera
    // angle of 4.712 checked below, it gives 1.5 images.
    expectNear(vector(*sheet, "nimbo_BillboardInfo"), Vector4f(2, 2 / 6.2831855f, 0, 0), "info");
    expectNear(vector(*sheet, "nimbo_BillboardSize"), Vector4f(2, 3, 1, 0), "size");
    expectNear(vector(*sheet, "nimbo_BillboardTangent"), Vector4f(1, 0, 0, 0), "tangent");
    expectNear(vector(*sheet, "nimbo_BillboardNormal"), Vector4f(0, 0, 1, 0), "normal");
    // The first three values are the position set above; the last is the angle, 1.5 * 3.1415927 =
    // 4.712389.
    expectNear(vector(*sheet, "nimbo_BillboardCameraParams"), Vector4f(1, 2, 3, 4.712389f), "camera");
    FastPropertyName coords;
    coords.Init("nimbo_BillboardImageTexCoords");
    const int array = sheet->FindVector(coords);
    ASSERT_GE(array, 0);
    EXPECT_EQ(ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(array)), 2);
    Vector4f second;
    // Skips one Vector4f to reach the second element. Copying the bytes avoids treating the raw
    // value data as a vector in place.
    std::memcpy(&second, sheet->GetValueData(array) + sizeof(Vector4f), sizeof(second));
    expectNear(second, images[1], "second image");
    EXPECT_NE(sheet->GetHash(), 0u);

    // Turned a quarter about y, then looking straight down: the tangent is the camera's own right
    // axis (-z), not the vanished cross product.
    transform->SetRotation(Quaternionf(0.5f, 0.5f, -0.5f, 0.5f));
    sheet = make(ScriptingWrapperFor(camera), false, raised);
    ASSERT_NE(sheet, nullptr);
    expectNear(vector(*sheet, "nimbo_BillboardTangent"), Vector4f(0, 0, -1, 0), "tangent down");
    expectNear(vector(*sheet, "nimbo_BillboardNormal"), Vector4f(1, 0, 0, 0), "normal down");
    // The quarter turn takes the angle from 3/2 pi down to pi, even though the camera now looks
    // straight down.
    EXPECT_NEAR(vector(*sheet, "nimbo_BillboardCameraParams").w, 3.1415927f, 1e-5f);

    // A missing camera raises the empty exception before the block is looked at; a block without
    // its properties raises "GetRef".
    EXPECT_EQ(make(nullptr, true, raised), nullptr);
    EXPECT_EQ(raised, "System.NullReferenceException: ");
    EXPECT_EQ(make(ScriptingWrapperFor(camera), true, raised), nullptr);
    EXPECT_EQ(raised, "System.NullReferenceException: GetRef");
    DestroyObjectChecked(eye, false);
    DestroyObjectChecked(asset, false);
}
} // namespace
