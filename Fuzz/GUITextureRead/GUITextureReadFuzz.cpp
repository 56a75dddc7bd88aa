// A GUITexture as a scene file stores it, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree into a detached object, its values copied into the live one
// of a small scene and taken as a load takes them: the sheet rebuild, the screen rectangle and one
// draw on the recording device. Negative or huge borders and insets must give finite geometry.
// The first byte's low two bits pick the reader; bit 2 gives the element a 3 x 5 texture before the
// draw, so that the grid is built from the read borders.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElement.h"

#include <string>

namespace
{
GUITexture& GetFuzzElement()
{
    static GUITexture* element = [] {
        GameObject* object = CreateGameObject("Square", true, 0, "Transform", "GUITexture", nullptr);
        return static_cast<GUITexture*>(object->QueryComponentByType(GUITexture::s_TypeRecord));
    }();
    return *element;
}
Texture2D& GetFuzzTexture()
{
    static Texture2D* texture = [] {
        auto* made = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        made->Resize(3, 5, kTexFormatRGBA32, false);
        return made;
    }();
    return *texture;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GUITexture& element = GetFuzzElement();
    WriteObjectFuzzSeeds(folder, "gui-texture-default", element, sizeof(GUITexture), 0x00);
    element.SetColor(ColorRGBAf(1.0f, 0.25f, 0.5f, 0.75f));
    element.SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    element.SetBorders(1, 2, 3, 4);
    WriteObjectFuzzSeeds(folder, "gui-texture-every", element, sizeof(GUITexture), 0x00);
    element.SetBorders(-8, -1, -100000, -2147483647);
    WriteObjectFuzzSeeds(folder, "gui-texture-negative-borders", element, sizeof(GUITexture), 0x04);
    element.Reset();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    GUITexture& live = GetFuzzElement();
    GUITexture* read = static_cast<GUITexture*>(
        Object::Produce(TypeOf<GUITexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    read->Reset();
    FuzzReadObjectEitherOrder(*read, data[0] & 3, data + 1, data + size);
    FuzzCopyStoredValues(*read, live);
    DestroyDetachedComponent(*read);
    live.CheckConsistency();
    if ((data[0] & 4) != 0)
        live.SetTexture(&GetFuzzTexture());
    live.RebuildSheet();
    (void)live.GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    ShaderStateContext state;
    live.RenderGUIElement(Rectf(0.0f, 0.0f, 640.0f, 480.0f), state);
    return 0;
}
