#pragma once
// What the UI benchmarks set up alike: the engine, started once per process, and dynamic fonts
// over DejaVu Sans's face embedded, loaded as the player loads them, with the installed-font
// search pointed at an empty folder so no system face is opened behind the benchmark's back.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace uibench
{
inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline const std::vector<char>& DejaVuSansBytes()
{
    static const std::vector<char> bytes = [] {
        std::ifstream in(kDejaVuSansPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

inline void StartEngine()
{
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetOSFontFoldersForTests({"/nonexistent/benchmark-font-folder"});
        return true;
    }();
    (void)started;
}

// A new dynamic font of that name at 16 pixels with its own texture; each caller keeps its own,
// so one benchmark's atlas never warms another's.
inline Font* MakeDejaVuFont(const char* name)
{
    StartEngine();
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    auto* font = static_cast<Font*>(
        Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    font->Reset();
    font->SetName(name);
    font->SetFontSize(16);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontNames = {name};
    impl.m_FontData.assign(DejaVuSansBytes().data(), DejaVuSansBytes().data() + DejaVuSansBytes().size());
    font->SetTexture(PPtr<Texture>(texture));
    font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
    return font;
}
} // namespace uibench
