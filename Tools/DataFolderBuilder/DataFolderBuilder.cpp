#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdio>
#include <map>
#include <memory>

namespace
{
// While a file is written, answers the local identifier of every object of that file, so that
// references between them are stored as (0, local identifier). Nothing loads meanwhile.
class FileWritingPersistentManager : public PersistentManager
{
public:
    explicit FileWritingPersistentManager(std::map<InstanceID, int64_t> identifiers)
        : m_Identifiers(std::move(identifiers)), m_Previous(SetPersistentManager(this))
    {
    }
    ~FileWritingPersistentManager() override { SetPersistentManager(m_Previous); }

    Object* LoadObject(InstanceID) override { return nullptr; }
    bool CanLoadObject(InstanceID) override { return false; }
    SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) override
    {
        auto it = m_Identifiers.find(id);
        return it != m_Identifiers.end() ? SerializedObjectIdentifier{0, it->second}
                                         : SerializedObjectIdentifier{0, 0};
    }
    InstanceID LocalIdentifierToInstanceID(int32_t, int64_t) override { return 0; }
    Object* LoadObjectThreadSafe(InstanceID id) override { return Object::IDToPointer(id); }
    Object* FindPendingObject(InstanceID) override { return nullptr; }
    void MakeObjectUnpersistent(InstanceID, int) override {}

private:
    std::map<InstanceID, int64_t> m_Identifiers;
    PersistentManager* m_Previous;
};

template <typename T>
T* ProduceObject()
{
    return static_cast<T*>(
        Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}
} // namespace

void SerializedFileBuilder::AddObject(int64_t localIdentifier, Object& object)
{
    m_Objects.push_back({localIdentifier, &object});
}

std::vector<uint8_t> SerializedFileBuilder::Build() const
{
    std::map<InstanceID, int64_t> identifiers;
    for (const Entry& entry : m_Objects)
        identifiers[entry.object->GetInstanceID()] = entry.localIdentifier;
    FileWritingPersistentManager writing(identifiers);

    SerializedFileLayout file;
    file.version = 17;
    file.typeTrees = true;
    file.engineVersion = kEngineVersionText;
    std::vector<std::unique_ptr<TypeTree>> trees;
    for (const Entry& entry : m_Objects)
    {
        const int32_t classID = entry.object->GetTypeRecord()->persistentTypeID;
        uint32_t typeIndex = 0;
        while (typeIndex < file.types.size() && file.types[typeIndex].classID != classID)
            ++typeIndex;
        if (typeIndex == file.types.size())
        {
            trees.push_back(std::make_unique<TypeTree>());
            GenerateTypeTree(*entry.object, *trees.back(), kReadWriteFromSerializedFile);
            SerializedFileLayoutType type;
            type.classID = classID;
            type.tree = trees.back().get();
            file.types.push_back(type);
        }

        dynamic_array<uint8_t> bytes(kMemSerialization);
        WriteObjectToBuffer(bytes, *entry.object, kReadWriteFromSerializedFile);
        SerializedFileLayoutObject object;
        object.localIdentifier = entry.localIdentifier;
        object.start = static_cast<uint32_t>(file.data.size());
        object.size = static_cast<uint32_t>(bytes.size());
        object.type = typeIndex;
        file.objects.push_back(object);
        file.data.insert(file.data.end(), bytes.begin(), bytes.end());
        // Each object starts on an 8-byte boundary, as the reader's block cache expects of data.
        file.data.resize((file.data.size() + 7) / 8 * 8, 0);
    }
    return file.Build();
}

bool SerializedFileBuilder::WriteToFile(const core::string& path) const
{
    const std::vector<uint8_t> bytes = Build();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
    {
        ErrorString(Format("Could not write the serialized file '%s'.", path.c_str()));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
    {
        ErrorString(Format("Could not write the serialized file '%s'.", path.c_str()));
        return false;
    }
    return true;
}

bool WriteDataFolder(const core::string& folder, const DataFolderDescription& description)
{
    const core::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";

    BuildSettings* settings = ProduceObject<BuildSettings>();
    settings->scenes = description.scenes;
    settings->m_Version = description.engineVersion;
    // Set as a script would, so the stored values are ones the player accepts.
    TimeManager* time = ProduceObject<TimeManager>();
    time->SetFixedDeltaTime(description.fixedDeltaTime);
    time->SetMaximumDeltaTime(description.maximumDeltaTime);
    time->SetTimeScale(description.timeScale);
    time->SetMaximumParticleDeltaTime(description.maximumParticleDeltaTime);
    // The default axes, as a new project has them.
    InputManager* input = ProduceObject<InputManager>();
    SerializedFileBuilder managers;
    managers.AddObject(kInputManagerLocalIdentifier, *input);
    managers.AddObject(kTimeManagerLocalIdentifier, *time);
    managers.AddObject(kBuildSettingsLocalIdentifier, *settings);
    bool ok = managers.WriteToFile(base + "globalgamemanagers");
    DestroyObjectChecked(settings, true);
    DestroyObjectChecked(time, true);
    DestroyObjectChecked(input, true);

    if (ok)
    {
        PreloadData* preload = ProduceObject<PreloadData>();
        SerializedFileBuilder shared;
        shared.AddObject(kPreloadDataLocalIdentifier, *preload);
        ok = shared.WriteToFile(base + "sharedassets0.assets");
        DestroyObjectChecked(preload, true);
    }

    if (ok)
    {
        GameObject* root = CreateGameObject(description.rootName.c_str(), false, 0, "Transform", nullptr);
        if (root == nullptr || root->GetComponentCount() != 1)
        {
            ErrorString("Could not make the root game object of the level.");
            DestroyObjectChecked(root, true);
            return false;
        }
        // Stored active, as a scene's objects are (it was made inactive so that building it woke
        // nothing).
        root->SetSelfActiveInternal(true);
        SerializedFileBuilder level;
        level.AddObject(kLevelRootLocalIdentifier, *root);
        level.AddObject(kLevelRootTransformLocalIdentifier, root->GetComponentAtIndex(0));
        ok = level.WriteToFile(base + "level0");
        DestroyObjectChecked(root, true);
    }
    return ok;
}
