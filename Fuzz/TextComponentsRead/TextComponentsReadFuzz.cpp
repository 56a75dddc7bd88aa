// A TextMesh, a GUIText or a GUILayer as a scene file stores it, read with the stream readers
// (either byte order) or the tolerant reader over a stored tree into a detached object, its values
// copied into the live one of a small scene (a camera with a GUI layer, a text mesh with its mesh
// renderer, a GUI text) and taken as a load takes them: the consistency check, the text mesh's
// rebuild and the GUI text's draw and screen rectangle on the recording device. The tab sizes must
// come out finite and in [0, 1000]. The first byte picks the reader (its low two bits) and the
// component (bits 6 and 7: 0 the text mesh, 1 the GUI text, 2 the GUI layer).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/GUIElement.h"
#include "Runtime/UI/GUIText.h"
#include "Runtime/UI/TextMesh.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
template <typename T>
T* NewDetachedText()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

template <typename T>
T* TextComponent(GameObject& object)
{
    return static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
}

struct TextFuzzScene
{
    GUILayer* layer = nullptr;
    TextMesh* mesh = nullptr;
    GUIText* text = nullptr;
};

TextFuzzScene& GetTextScene()
{
    static TextFuzzScene scene = [] {
        TextFuzzScene made;
        GameObject* eye = CreateGameObject("Camera", true, 0, "Transform", "Camera", "GUILayer", nullptr);
        GameObject* sign = CreateGameObject("Sign", true, 0, "Transform", "TextMesh", "MeshRenderer", nullptr);
        GameObject* label = CreateGameObject("Label", true, 0, "Transform", "GUIText", nullptr);
        made.layer = TextComponent<GUILayer>(*eye);
        made.mesh = TextComponent<TextMesh>(*sign);
        made.text = TextComponent<GUIText>(*label);
        return made;
    }();
    return scene;
}

void CheckTabSize(float tabSize)
{
    if (!(tabSize >= 0.0f && tabSize <= TextMesh::kMaxTabSize))
        std::abort();
}

template <typename T>
void ReadInto(T& live, uint8_t mode, const uint8_t* begin, const uint8_t* end)
{
    T* read = NewDetachedText<T>();
    FuzzReadObjectEitherOrder(*read, mode, begin, end);
    FuzzCopyStoredValues(*read, live);
    DestroyDetachedComponent(*read);
    live.CheckConsistency();
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    TextFuzzScene& scene = GetTextScene();
    WriteObjectFuzzSeeds(folder, "text-mesh-default", *scene.mesh, sizeof(TextMesh), 0x00);
    WriteObjectFuzzSeeds(folder, "gui-text-default", *scene.text, sizeof(GUIText), 0x40);
    WriteObjectFuzzSeeds(folder, "gui-layer", *scene.layer, sizeof(GUILayer), 0x80);
    // Every field set.
    TextMesh* mesh = scene.mesh;
    mesh->SetText("Every\tfield <b>set</b>");
    mesh->SetAnchor(4);
    mesh->SetAlignment(2);
    mesh->SetCharacterSize(2.5f);
    mesh->SetLineSpacing(1.5f);
    mesh->SetOffsetZ(-3.0f);
    mesh->SetTabSize(8.0f);
    mesh->SetFontSize(24);
    mesh->SetFontStyle(3);
    mesh->SetRichText(false);
    mesh->SetColor(ColorRGBA32(10, 20, 30, 40));
    WriteObjectFuzzSeeds(folder, "text-mesh-every", *mesh, sizeof(TextMesh), 0x00);
    GUIText* text = scene.text;
    text->SetText("HI\tthere");
    text->SetAnchor(8);
    text->SetAlignment(1);
    text->SetPixelOffset(Vector2f(3.5f, -2.0f));
    text->SetFontSize(32);
    text->SetColor(ColorRGBA32(200, 100, 50, 255));
    text->SetPixelCorrect(false);
    WriteObjectFuzzSeeds(folder, "gui-text-every", *text, sizeof(GUIText), 0x40);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    TextFuzzScene& scene = GetTextScene();
    const uint8_t mode = data[0] & 3;
    const int component = data[0] >> 6;
    if (component == 0)
    {
        ReadInto(*scene.mesh, mode, data + 1, data + size);
        CheckTabSize(scene.mesh->GetTabSize());
        scene.mesh->ApplyToMesh();
    }
    else if (component == 1)
    {
        ReadInto(*scene.text, mode, data + 1, data + size);
        CheckTabSize(scene.text->GetTabSize());
        RecordingGfxDevice device;
        ScopedCurrentGfxDevice current(device);
        ShaderStateContext state;
        scene.text->RenderGUIElement(Rectf(0.0f, 0.0f, 640.0f, 480.0f), state);
        (void)scene.text->GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    }
    else
    {
        ReadInto(*scene.layer, mode, data + 1, data + size);
        (void)scene.layer->HitTest(Vector3f(10.0f, 10.0f, 0.0f));
    }
    return 0;
}
