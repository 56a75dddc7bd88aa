// A game folder's texts as a game maker writes them: the input is a scene, read with a fixed
// game.json by the builder's game-folder reader (the JSON reader with positions, the objects,
// parents and their checks), and each component it describes is read into a new object of its
// class through the type-tree reader, its references answered by name or refused. An input that
// describes layers is also compiled as an animator controller, every motion naming one clip; one
// that describes groups is read as an audio mixer and, when it reads, built and destroyed.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"
#include "Tools/DataFolderBuilder/GameFolder.h"
#include "Tools/DataFolderBuilder/GameFolderController.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Components the reader may make without a game object: those whose stored form stands alone.
void ReadDescribedComponents(const GameJsonValue& scene)
{
    const GameJsonValue* objects = scene.Find("objects");
    if (objects == nullptr || !objects->IsArray())
        return;
    const GameReferenceResolver resolve = [](const GameJsonValue& value, const char*, int32_t& id, core::string& message) {
        if (value.text == "none")
        {
            id = 0;
            return true;
        }
        message = "refused";
        return false;
    };
    size_t count = 0;
    for (const GameJsonValue& object : objects->elements)
    {
        const GameJsonValue* components = object.Find("components");
        if (components == nullptr || !components->IsArray())
            continue;
        for (const GameJsonValue& component : components->elements)
        {
            const GameJsonValue* className = component.Find("class");
            if (className == nullptr || !className->IsString() || ++count > 16)
                continue;
            const TypeRecord* type = FindTypeByName(className->text.c_str());
            if (type == nullptr || type->isAbstract || !type->IsDerivedFrom(*TypeOf<Component>()))
                continue;
            Object* made = Object::Produce(type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
            if (made == nullptr)
                continue;
            made->Reset();
            GameFolderError error;
            ReadObjectDescription(*made, component, {"class"}, resolve, error);
            DestroyObjectChecked(made, true);
        }
    }
}
void CompileDescribedController(const GameJsonValue& description)
{
    if (description.Find("layers") == nullptr)
        return;
    Object* clip = Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* controller = Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (clip != nullptr && controller != nullptr)
    {
        clip->Reset();
        controller->Reset();
        const GameClipResolver clipOf = [clip](const GameJsonValue& value, core::string& message) -> AnimationClip* {
            if (!value.text.empty())
                return static_cast<AnimationClip*>(clip);
            message = "refused";
            return nullptr;
        };
        GameFolderError error;
        CompileGameController(*static_cast<AnimatorController*>(controller), description, clipOf, error);
    }
    if (controller != nullptr)
        DestroyObjectChecked(controller, true);
    if (clip != nullptr)
        DestroyObjectChecked(clip, true);
}

void BuildDescribedMixer(const GameJsonValue& description)
{
    if (description.Find("groups") == nullptr)
        return;
    AudioMixerDescription mixer;
    GameFolderError error;
    if (!ReadAudioMixerDescription(description, mixer, error))
        return;
    BuiltAudioMixer built = BuildAudioMixer(mixer);
    DestroyBuiltAudioMixer(built);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static const std::string folder = MakeScratchFolderForFuzzing("game-folder");
    static const bool written = [] {
        std::filesystem::create_directories(folder + "/Scenes");
        std::ofstream(folder + "/game.json") << R"({"productName": "Fuzz", "tags": ["Enemy"], "scenes": ["Main"]})";
        return true;
    }();
    (void)written;
    std::ofstream(folder + "/Scenes/Main.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    core::string error;
    CheckGameFolderTexts(folder.c_str(), error);
    GameJsonValue scene;
    if (ParseGameJson(reinterpret_cast<const char*>(data), size, scene, error))
    {
        ReadDescribedComponents(scene);
        CompileDescribedController(scene);
        BuildDescribedMixer(scene);
    }
    return 0;
}
