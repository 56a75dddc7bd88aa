/*
 * Turns an optional JSON text into one LightmapSettings object and hands it to the level's file
 * builder under the next local id. The text is parsed before the object is produced, so a syntax
 * error leaves nothing to clean up; a field that fails to read destroys the object again. Both
 * outputs, the id counter and the made pointer, change to their final values only on success.
 */
#include "Tools/DataFolderBuilder/LightmapSettingsBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
// Returns false in every case, so a caller can report and leave in one statement; a null error
// just drops the message.
bool FailLightmapSettings(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}
} // namespace

GameReferenceResolver NoLevelReferences(const char* why)
{
    // The closure keeps its own copy of the text, so the resolver may outlive the buffer behind
    // why.
    const core::string message(why);
    return [message](const GameJsonValue&, const char*, int32_t&, core::string& out) {
        out = message;
        return false;
    };
}

bool AddLevelLightmapSettings(const core::string* described, const char* levelName, const GameReferenceResolver& resolve,
                              SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error)
{
    // Cleared first, so each failure return leaves the caller with null rather than a stale
    // pointer.
    made = nullptr;
    GameJsonValue text;
    if (described != nullptr)
    {
        core::string parseError;
        if (!ParseGameJson(described->data(), described->size(), text, parseError) || !text.IsObject())
            return FailLightmapSettings(error, Format("The lightmap settings of %s do not read: %s", levelName,
                                                      parseError.empty() ? "not an object" : parseError.c_str()));
    }
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (settings == nullptr)
        return FailLightmapSettings(error, Format("Could not make the lightmap settings of %s.", levelName));
    settings->Reset();
    GameFolderError failure;
    if (described != nullptr && !ReadObjectDescription(*settings, text, {}, resolve, failure))
    {
        DestroyObjectChecked(settings, true);
        return FailLightmapSettings(error, Format("The lightmap settings of %s: %u:%u: %s", levelName,
                                                  failure.position.line, failure.position.column,
                                                  failure.message.c_str()));
    }
    level.AddObject(next++, *settings);
    made = settings;
    return true;
}
