/*
 * Makes the two occlusion objects a built data folder can carry: the baked data, produced from a
 * bake description, and the level's settings, read from JSON text. Both functions produce an
 * object, fill it, and destroy it again if filling fails, so a caller receives either a finished
 * object or none. The data function reports failure by null alone, the settings function through
 * FailOcclusion.
 */
#include "Tools/DataFolderBuilder/OcclusionBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"

namespace
{
// Returns false in every case, so a caller can report and leave in one return statement; a null
// error drops the message.
bool FailOcclusion(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}
} // namespace

OcclusionCullingData* MakeBuilderOcclusionData(const OcclusionBakeDescription* bake, const OcclusionScene& scene)
{
    auto* data = static_cast<OcclusionCullingData*>(
        Object::Produce(TypeOf<OcclusionCullingData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (data == nullptr)
        return nullptr;
    data->SetName("OcclusionCullingData");
    if (bake != nullptr)
    {
        // The writer asks the interface for the blob's bytes: the builder needs the module too.
        if (GetOcclusionCullingInterface() == nullptr)
            CreateOcclusionInterface();
        const std::vector<uint8_t> bytes = WriteOcclusionData(*bake);
        data->SetData(bytes.data(), bytes.size());
        // SetData returns nothing that is checked here, so a missing blob is the sign that the
        // bytes were not accepted. Without a bake this test is skipped, and an object with no blob
        // is a valid result.
        if (data->GetBlob() == nullptr)
        {
            DestroyObjectChecked(data, true);
            return nullptr;
        }
    }
    data->m_Scenes.push_back(scene);
    return data;
}

bool AddLevelOcclusionSettings(const core::string& described, const GameReferenceResolver& resolve,
                               SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error)
{
    // Cleared before anything can fail, so after a false return the caller has nothing to destroy.
    made = nullptr;
    GameJsonValue text;
    core::string parseError;
    // Text that parses but is, say, an array leaves parseError empty, hence the "not an object"
    // wording.
    if (!ParseGameJson(described.data(), described.size(), text, parseError) || !text.IsObject())
        return FailOcclusion(error, Format("The occlusion settings of level0 do not read: %s",
                                           parseError.empty() ? "not an object" : parseError.c_str()));
    auto* settings = static_cast<OcclusionCullingSettings*>(
        Object::Produce(TypeOf<OcclusionCullingSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (settings == nullptr)
        return FailOcclusion(error, "Could not make the occlusion settings of level0.");
    settings->Reset();
    GameFolderError failure;
    if (!ReadObjectDescription(*settings, text, {}, resolve, failure))
    {
        // The caller has not been given the object yet, so it must be destroyed here.
        DestroyObjectChecked(settings, true);
        return FailOcclusion(error, Format("The occlusion settings of level0: %u:%u: %s", failure.position.line,
                                           failure.position.column, failure.message.c_str()));
    }
    // next advances only on success: entering with 8 adds the settings under 8 and leaves 9, while
    // a failed read leaves 8 free.
    level.AddObject(next++, *settings);
    made = settings;
    return true;
}
