// The lens flare's script calls entered natively, with wrappers of a test double (a box holding
// its native object): each setter stores the field and writes the registered entry again.
#include "Runtime/Rendering/Bindings/LensFlareBindings.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
// The comma expression registers the rendering classes during static initialisation and then
// yields true, so the registration is done before the test initialises the object model.
const bool s_LensFlareBindingClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

// Stands in for a managed object: its address serves as the wrapper handle.
struct LensFlareBox
{
    Object* native = nullptr;
};
// A deque keeps existing elements in place when push_back grows it. Wrapper handles are addresses
// of these boxes, so a vector's reallocation would leave them dangling.
std::deque<LensFlareBox> s_LensFlareBoxes;

// Makes a new box on each call, so two wrappers of one object have different addresses.
ScriptingObjectPtr WrapLensFlareObject(Object* object)
{
    s_LensFlareBoxes.push_back(LensFlareBox{object});
    return reinterpret_cast<ScriptingObjectPtr>(&s_LensFlareBoxes.back());
}

TEST(LensFlareBindings, SettersStoreAndSyncTheEntry)
{
    ASSERT_TRUE(s_LensFlareBindingClassesAdded);
    EnsureObjectModelInitialized();
    // This is a copy, kept for restoring the hooks at the end, while the next line binds a
    // reference to the live table.
    const ScriptingWrapperRuntime previous = GetScriptingWrapperRuntime();
    ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
    wrappers.createWrapper = [](Object* object) { return WrapLensFlareObject(object); };
    wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) {
        // A null wrapper answers null instead of being dereferenced.
        return wrapper != nullptr ? reinterpret_cast<LensFlareBox*>(wrapper)->native : nullptr;
    };
    GameObject* object = CreateGameObject("Source", true, 0, "Transform", "LensFlare", nullptr);
    auto* source = static_cast<LensFlare*>(object->QueryComponentByType(*TypeOf<LensFlare>()));
    auto* flare = static_cast<Flare*>(
        Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const ScriptingObjectPtr self = WrapLensFlareObject(source);
    // The handle indexes the manager's entries and -1 means unregistered, which would make the
    // size_t cast below a huge index.
    ASSERT_NE(source->GetHandle(), -1);
    // Held by reference, so the expectations further down see what the setters wrote after this
    // point. No flare source is added or removed while it is in use.
    const FlareEntry& entry = GetFlareManager().GetEntries()[size_t(source->GetHandle())];

    LensFlareBindings::set_brightness(self, 2.5f);
    LensFlareBindings::set_fadeSpeed(self, 7.0f);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    LensFlareBindings::INTERNAL_set_color(self, &color);
    LensFlareBindings::set_flare(self, WrapLensFlareObject(flare));
    EXPECT_EQ(LensFlareBindings::get_brightness(self), 2.5f);
    EXPECT_EQ(LensFlareBindings::get_fadeSpeed(self), 7.0f);
    ColorRGBAf read;
    LensFlareBindings::INTERNAL_get_color(self, &read);
    EXPECT_EQ(read.b, 0.75f);
    // Compares the boxed objects, because get_flare may return a different box from the one passed
    // to set_flare.
    EXPECT_EQ(reinterpret_cast<LensFlareBox*>(LensFlareBindings::get_flare(self))->native, flare);
    EXPECT_EQ(entry.brightness, 2.5f);
    EXPECT_EQ(entry.fadeSpeed, 7.0f);
    EXPECT_EQ(entry.color.g, 0.5f);
    // The entry keeps the flare's instance id, not a pointer to it.
    EXPECT_EQ(entry.flare, flare->GetInstanceID());

    // Stays false both when nothing is raised and when the exception is of another kind.
    bool raised = false;
    try
    {
        LensFlareBindings::get_brightness(nullptr);
    }
    catch (const ScriptingExceptionRaised& exception)
    {
        raised = exception.GetKind() == ScriptingExceptionKind::kNullReference;
    }
    EXPECT_TRUE(raised);

    DestroyObjectChecked(object, true);
    DeleteObjectImmediate(flare);
    // The hooks are process-wide, so they go back before the boxes they hand out are freed.
    GetScriptingWrapperRuntime() = previous;
    s_LensFlareBoxes.clear();
}
} // namespace
