/*
 * Turns the optional JSON text of a description's render settings into a RenderSettings object
 * stored in the level file. The text is parsed before an object is produced; the object is then
 * reset, named and filled through ReadObjectDescription, and reaches the builder once that read
 * succeeds. Failures share one helper that sets the message when the caller wants one and returns
 * false, with `made` left null.
 */
#include "Tools/DataFolderBuilder/RenderSettingsBuilder.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
bool FailRenderSettings(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}
} // namespace

bool AddLevelRenderSettings(const DataFolderDescription& description, const GameReferenceResolver& resolve,
                            SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error)
{
    made = nullptr;
    // Absent settings count as success: `made` stays null and `next` does not move.
    if (!description.renderSettings.has_value())
        return true;
    const core::string& described = *description.renderSettings;
    GameJsonValue text;
    core::string parseError;
    if (!ParseGameJson(described.data(), described.size(), text, parseError) || !text.IsObject())
        return FailRenderSettings(error, Format("The render settings of level0 do not read: %s",
                                                parseError.empty() ? "not an object" : parseError.c_str()));
    auto* settings = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (settings == nullptr)
        return FailRenderSettings(error, "Could not make the render settings of level0.");
    settings->Reset();
    settings->SetName("RenderSettings");
    // Stored as described; the player's reader applies the clamps.
    GameFolderError failure;
    if (!ReadObjectDescription(*settings, text, {}, resolve, failure))
    {
        // Neither the builder nor the caller has seen the half-read object yet, so it has to be
        // destroyed here.
        DestroyObjectChecked(settings, true);
        return FailRenderSettings(error,
                                  Format("The render settings of level0: %u:%u: %s", failure.position.line,
                                         failure.position.column, failure.message.c_str()));
    }
    // The object takes the current value of `next`, and the caller goes on with the one after it.
    level.AddObject(next++, *settings);
    made = settings;
    return true;
}
