// GUIStyle records as script fields and the serialized files carry them: fuzzed bytes read into a
// style by the stream reader, the byte-swapping reader and the tolerant reader (against the
// style's own type tree), and into a vector of styles as a script field's array reads it, whose
// count is checked against the bytes left before the vector is sized.
//
// Every single style read is then measured (CalcSize, CalcHeight) and drawn once on the recording
// device with a text and image content, its text laid out by the built-in DejaVu face served as
// the GUI font: hostile sizes, offsets, alignments and fonts must give finite work, never a crash.
//
// The first input byte chooses: bits 0-1 stream, swapped, tolerant, style array (stream); bit 2
// marks the data byte-swapped for the tolerant reader and the array; bit 3 draws with the GUI
// disabled. The rest is the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/TextModuleTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <iterator>
#include <string>
#include <vector>

namespace
{
GUIStyle SeedStyle()
{
    GUIStyle style;
    style.m_Name = "button";
    style.m_Hover.background.SetInstanceID(3);
    style.m_Hover.textColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    style.m_Padding = RectOffset{4, 4, 2, 2};
    style.m_Font.SetInstanceID(9);
    style.m_FontSize = 14;
    style.m_WordWrap = true;
    style.m_ContentOffset = Vector2f(1.0f, -1.0f);
    style.m_StretchHeight = true;
    return style;
}

const TypeTree& StyleTree()
{
    static TypeTree* tree = [] {
        auto* made = new TypeTree();
        GUIStyle style;
        TypeTreeTransfer transfer(*made, 0);
        transfer.Transfer(style, "Base");
        return made;
    }();
    return *tree;
}

template <typename Write>
std::vector<uint8_t> Written(uint8_t mode, Write write)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    write(transfer);
    transfer.CompleteWriting();
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

// The GUI font: DejaVu Sans as a dynamic font, served as the built-in "Arial.ttf".
class FuzzFontResources final : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        return std::string(name) == "Arial.ttf" ? font : nullptr;
    }
    Object* font = nullptr;
};

template <typename T>
T* Produced()
{
    auto* made = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    made->Reset();
    return made;
}

struct DrawWorld
{
    FuzzFontResources resources;
    ScopedTextModule* textModule = nullptr;
    Texture2D* image = nullptr;
    GUIContent content;
};

DrawWorld& GetDrawWorld()
{
    static DrawWorld* world = [] {
        auto* made = new DrawWorld();
        if (!IsFontEngineStarted())
            InitializeFontEngine();
        SetOSFontFoldersForTests({"/nonexistent/fuzz-font-folder"});
        Font* font = Produced<Font>();
        font->SetName("Builtin");
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames = {core::string("Builtin")};
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        font->SetTexture(PPtr<Texture>(Produced<Texture2D>()));
        font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        made->resources.font = font;
        SetBuiltinResourceManager(&made->resources);
        made->textModule = new ScopedTextModule();
        made->image = Produced<Texture2D>();
        made->image->Resize(3, 5, kTexFormatRGBA32, false);
        made->content.text = UTF16String("Fuzzed style\ttext that wraps", kMemUTF16String);
        made->content.image = made->image->GetInstanceID();
        CreateGUIStates();
        return made;
    }();
    return *world;
}

// A style's measures and one draw, as a repaint pass asks for them.
void MeasureAndDraw(const GUIStyle& style, bool disabled)
{
    DrawWorld& world = GetDrawWorld();
    DisplayGUIState& state = *GetGUIState(0);
    InputEvent event;
    event.type = InputEvent::kMouseMove;
    event.mousePosition = Vector2f(20.0f, 10.0f);
    SetCurrentEvent(state, &event);
    state.clip.BeginOnGUI(event, 1.0f);
    state.enabled = disabled ? 0 : 1;
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    (void)IMGUI::CalcSize(style, state, world.content);
    (void)IMGUI::CalcHeight(style, state, world.content, 120.0f);
    IMGUI::DrawWithControl(style, state, Rectf(4.0f, 3.0f, 120.0f, 40.0f), world.content, 1, false);
    IMGUI::DrawWithTextSelection(style, state, Rectf(4.0f, 50.0f, 60.0f, 40.0f), world.content, false, false,
                                 false, true, true, 2, 40, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    state.clip.Clear();
    SetCurrentEvent(state, nullptr);
    FlushTextMeshGenerators();
}

template <typename Reader>
void StreamRead(const dynamic_array<uint8_t>& memory, bool array, bool disabled)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    if (array)
    {
        std::vector<GUIStyle> styles;
        TransferRecordArray(transfer, styles);
    }
    else
    {
        GUIStyle style;
        transfer.Transfer(style, "Base");
        transfer.EndRead();
        MeasureAndDraw(style, disabled);
        return;
    }
    transfer.EndRead();
}

void SafeRead(const dynamic_array<uint8_t>& memory, uint32_t flags, bool disabled)
{
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(StyleTree().Root(), 0, memory.size(), flags, kMemSerialization).InitRead(source, 0, memory.size());
    GUIStyle style;
    transfer.Transfer(style, "Base");
    if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
        std::abort(); // a field was left open
    MeasureAndDraw(style, disabled);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    GUIStyle style = SeedStyle();
    auto one = [&](StreamWriteTransfer& transfer) { transfer.Transfer(style, "Base"); };
    WriteSeedFile(folder, "stream", Written(0, one));
    WriteSeedFile(folder, "tolerant", Written(2, one));
    WriteSeedFile(folder, "default-tolerant", Written(2, [](StreamWriteTransfer& transfer) {
                      GUIStyle defaults;
                      transfer.Transfer(defaults, "Base");
                  }));
    WriteSeedFile(folder, "array", Written(3, [&](StreamWriteTransfer& transfer) {
                      std::vector<GUIStyle> styles{style, GUIStyle()};
                      TransferRecordArray(transfer, styles);
                  }));
    // What drawing reads: clipping, wrapping, every image position and alignment edge, a capped
    // font size, negative padding and overflow, and fixed sizes that are no number or huge.
    GUIStyle hostile = style;
    hostile.m_TextClipping = 1;
    hostile.m_ImagePosition = 0;
    hostile.m_Alignment = 8;
    hostile.m_FontSize = 600;
    hostile.m_Padding = RectOffset{-40, 70000, -2147483647, 5};
    hostile.m_Overflow = RectOffset{2147483647, -3, 1, 1};
    hostile.m_Border = RectOffset{-8, 100000, 3, -1};
    hostile.m_ContentOffset = Vector2f(-1.0e30f, 7.0f);
    auto draw = [&](StreamWriteTransfer& transfer) { transfer.Transfer(hostile, "Base"); };
    WriteSeedFile(folder, "draw-hostile", Written(0, draw));
    hostile.m_FixedWidth = std::numeric_limits<float>::quiet_NaN();
    hostile.m_FixedHeight = 1.0e38f;
    hostile.m_ImagePosition = 1;
    hostile.m_Alignment = -3;
    WriteSeedFile(folder, "draw-fixed-sizes", Written(8, draw));
    hostile.m_FixedWidth = 0.0f;
    hostile.m_FixedHeight = 0.0f;
    hostile.m_ImagePosition = 2;
    hostile.m_WordWrap = true;
    hostile.m_FontSize = -12;
    WriteSeedFile(folder, "draw-image-only-tolerant", Written(2, draw));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data + 1, data + size);
    const bool swapped = (mode & 4) != 0;
    const bool disabled = (mode & 8) != 0;
    switch (mode & 3)
    {
    case 0: StreamRead<StreamReadTransfer>(memory, false, disabled); break;
    case 1: StreamRead<SwappedStreamReadTransfer>(memory, false, disabled); break;
    case 2: SafeRead(memory, swapped ? static_cast<int>(kSwapEndianess) : 0, disabled); break;
    default:
        if (swapped)
            StreamRead<SwappedStreamReadTransfer>(memory, true, false);
        else
            StreamRead<StreamReadTransfer>(memory, true, false);
        break;
    }
    return 0;
}
