/*
 * Turns a folder of JSON texts, images, sounds, movies and C# scripts into a player data folder.
 * WriteGameDataFolder lets a GameFolderReader read and check the texts, compiles the scripts if
 * there are some, and has Describe fill a description whose callbacks WriteDataFolder runs during
 * the write. Those callbacks capture the reader, so it must outlive the write. Assets are made
 * before scenes, and objects before their fields, so that names can refer forwards. Functions that
 * can fail return false and leave a message, mostly as path:line:column.
 */
#include "Tools/DataFolderBuilder/GameFolder.h"
#include "Tools/DataFolderBuilder/CacheEntryFile.h"

#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"
#include "Tools/DataFolderBuilder/GameFolderController.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"
#include "Tools/DataFolderBuilder/GameFolderScripts.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/TerrainDataBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <sstream>
#include <unistd.h>

namespace
{
// The sound files a game's Assets hold as clips: WAV decoded into the clip's PCM, the encoded
// kinds kept as they are (the kit decodes them when the clip loads).
bool IsClipExtension(const std::string& extension)
{
    // Expects the extension in lower case with its dot. ReadAssets lowers it first, so "Theme.WAV"
    // is found as ".wav"; a new caller has to do the same.
    return extension == ".wav" || extension == ".mp3" || extension == ".mod" || extension == ".it" || extension == ".s3m" ||
           extension == ".xm";
}
} // namespace

namespace
{
namespace fs = std::filesystem;

// Holds the temporary data folder while WriteDataFolder runs inside WriteGameDataFolder and is
// empty at other times. It is one value for the whole process, so two game folders cannot be
// written at the same time.
core::string s_ScriptingFolder;

// The builder's own member of a component or asset description, beside its class's fields.
const std::vector<const char*> kGameClassMember{"class"};

// The largest image side the builder imports; a larger one in a header is refused before any
// pixel is allocated.
constexpr uint32_t kGameMaxTextureSize = 16384;
// A description file larger than this is refused before it is read.
constexpr uintmax_t kGameMaxTextFileSize = 256u * 1024u * 1024u;

// One text of the game folder, parsed, with the path its messages name.
struct GameText
{
    core::string path; // relative to the game folder
    GameJsonValue root;
};

core::string At(const core::string& file, const GameJsonPosition& position, const core::string& message)
{
    return Format("%s:%u:%u: %s", file.c_str(), position.line, position.column, message.c_str());
}

// Reads a whole file into out. MakeTexture and MakeMovie come through here as well as the JSON
// texts, so the size limit holds for images and movies too. An empty file succeeds with an empty
// string. shownPath is what messages print, so that they name the path relative to the game folder
// and not the full one.
bool ReadFileBytes(const fs::path& path, std::string& out, core::string& error, const core::string& shownPath)
{
    std::error_code code;
    const uintmax_t size = fs::file_size(path, code);
    if (code)
    {
        error = Format("%s: cannot be read: %s", shownPath.c_str(), code.message().c_str());
        return false;
    }
    // Compared before the stream is opened, so an oversized file costs no memory.
    if (size > kGameMaxTextFileSize)
    {
        error = Format("%s: too large (%ju bytes)", shownPath.c_str(), size);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A stream that could not be opened is neither good nor at its end, so a failed open is caught
    // here together with a failed read.
    if (!in.good() && !in.eof())
    {
        error = Format("%s: cannot be read", shownPath.c_str());
        return false;
    }
    out = text.str();
    return true;
}

// Reads, parses and requires an object at the top, so callers may go straight to Find on the root.
// text.path is set before the read and later messages take their file name from it.
bool ReadGameText(const fs::path& game, const core::string& relative, GameText& text, core::string& error)
{
    std::string bytes;
    text.path = relative;
    if (!ReadFileBytes(game / relative.c_str(), bytes, error, relative))
        return false;
    core::string parseError;
    if (!ParseGameJson(bytes.data(), bytes.size(), text.root, parseError))
    {
        // The parser's message is joined on with a colon, without a position from here, because no
        // value exists yet to take one from.
        error = relative + ":" + parseError;
        return false;
    }
    if (!text.root.IsObject())
    {
        error = At(relative, text.root.position, Format("expected an object; got %s", GameJsonKindName(text.root.kind)));
        return false;
    }
    return true;
}

// The text as a JSON string's contents.
core::string JsonEscaped(const core::string& text)
{
    core::string out;
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            out += Format("\\u%04x", static_cast<unsigned>(c));
        else
            out += c;
    }
    return out;
}

// Refuses members other than the allowed ones, naming the nearest.
bool CheckAllowedMembers(const GameText& text, const GameJsonValue& value, std::initializer_list<const char*> allowed,
                         const char* what, core::string& error)
{
    // Stops at the first unknown member and looks at names alone; checking the kind of each value
    // is left to the caller. A misspelt "mipMap" in a texture's settings is refused here instead
    // of being silently ignored. value must be an object for this to check anything, since other
    // kinds have no members to walk.
    for (const GameJsonValue::Member& member : value.members)
    {
        if (std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return member.name == name; }))
            continue;
        const core::string nearest = NearestName(member.name, std::vector<core::string>(allowed.begin(), allowed.end()));
        core::string message = Format("'%s' is not a member of %s", member.name.c_str(), what);
        if (!nearest.empty())
            message += Format(" (did you mean '%s'?)", nearest.c_str());
        error = At(text.path, member.position, message);
        return false;
    }
    return true;
}

// Compares the kind exactly, so null is refused where a string is wanted. ResolveParents therefore
// tests for null itself before it calls this.
bool ExpectKind(const GameText& text, const GameJsonValue& value, GameJsonValue::Kind kind, const char* name, core::string& error)
{
    if (value.kind == kind)
        return true;
    error = At(text.path, value.position, Format("'%s' takes %s; got %s", name, GameJsonKindName(kind), GameJsonKindName(value.kind)));
    return false;
}

// Needs exactly count elements, all of them numbers, and writes to out only after both hold, so a
// failed call leaves the caller's values alone. MakeScene reuses one buffer for several vectors
// and reads only the elements the call has just filled.
bool ReadVector(const GameText& text, const GameJsonValue& value, const char* name, float* out, size_t count, core::string& error)
{
    if (!value.IsArray() || value.elements.size() != count ||
        std::any_of(value.elements.begin(), value.elements.end(), [](const GameJsonValue& e) { return !e.IsNumber(); }))
    {
        error = At(text.path, value.position, Format("'%s' takes an array of %zu numbers", name, count));
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(value.elements[i].number);
    return true;
}

// Every registered class derived from base that can be made, by name.
std::vector<core::string> ConcreteClassNames(const TypeRecord& base)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    FindAllDerivedClasses(base, types, true);
    std::vector<core::string> names;
    for (const TypeRecord* type : types)
        names.emplace_back(type->className);
    return names;
}

// NearestName may find nothing close, and then the message goes without a suggestion.
core::string UnknownClassMessage(const core::string& name, std::vector<core::string> candidates)
{
    const core::string nearest = NearestName(name, candidates);
    core::string message = Format("unknown class '%s'", name.c_str());
    if (!nearest.empty())
        message += Format(" (did you mean '%s'?)", nearest.c_str());
    return message;
}

// The objects made while the folder is written; destroyed when it is done.
class MadeObjects
{
public:
    // Covers the paths on which the release callback is not run, such as a failure before the
    // content is made. Release empties the list, so running it twice does no harm.
    ~MadeObjects() { Release(); }
    void Release()
    {
        // Game objects take their components with them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object, true);
        m_Objects.clear();
    }
    // Registers an object for destruction and hands it back, so a creation call can be wrapped in
    // place. Null passes through unrecorded and the caller tests for it.
    template <typename T>
    T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return object;
    }

private:
    // Ids and not pointers: an object already gone, for example one that went with its owner,
    // looks up to null in Release and is skipped instead of being destroyed twice.
    std::vector<InstanceID> m_Objects;
};

// Makes an object of a type chosen at run time and calls Reset on it before anyone sets a field.
// Returns null when the class could not be produced, and ownership goes to the caller, who
// normally passes the result to m_Made.Keep.
Object* ProduceByType(const TypeRecord& type)
{
    Object* object = Object::Produce(&type, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (object != nullptr)
        object->Reset();
    return object;
}

// The built-in meshes by name: those made here (with normals and texture coordinates, the unit cube
// and quad, the 10 x 10 plane facing up), and those the player's built-in resources hold.
struct BuiltinMeshEntry
{
    const char* name;
    // A nonzero id makes Builtin refer to the player's own resource file; zero makes it build the
    // mesh and store it with the game's shared assets.
    int64_t builtinLocalIdentifier; // in the built-in resources; 0: made here
};
// Looked up by the text after "builtin:", so "builtin:Sphere" finds the fourth entry. An entry
// with id 0 that is neither "Plane" nor "Quad" is built as a cube, so a new shape made here also
// needs a branch in Builtin.
constexpr BuiltinMeshEntry kBuiltinMeshes[] = {
    {"Cube", 0}, {"Quad", 0}, {"Plane", 0}, {"Sphere", 10207}, {"Capsule", 10208}, {"Cylinder", 10206},
};
constexpr const char* kBuiltinResourcePlayerPath = "Library/nimbo default resources";

// Four corners around the quad (bottom left first), their normal, the texture at (0, 0) in the
// bottom-left corner; drawn clockwise as seen against the normal, as front faces are.
Mesh* MakeGameQuad(const char* name, const Vector3f (&corners)[4], const Vector3f& normal)
{
    // The winding follows from the order of the corners and the normal is passed in separately, so
    // the two have to agree. For the unit quad, corners 0, 3, 2 give the edges (0, 1, 0) and (1,
    // 1, 0), whose cross product points along -z like its normal.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->SetName(name);
    const Vector3f normals[4] = {normal, normal, normal, normal};
    // One pair per corner in the same order: bottom left (0, 0), bottom right (1, 0), top right
    // (1, 1), top left (0, 1).
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint32_t indices[6] = {0, 3, 2, 0, 2, 1};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetSubMeshCount(1, true);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
    mesh->RecalculateBounds();
    return mesh;
}

// The 10 x 10 plane at y = 0, facing up; the unit quad at z = 0, facing -z.
Mesh* MakeGamePlane()
{
    return MakeGameQuad("Plane", {{-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, {-5.0f, 0.0f, 5.0f}},
                        Vector3f(0.0f, 1.0f, 0.0f));
}
Mesh* MakeGameUnitQuad()
{
    return MakeGameQuad("Quad", {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}},
                        Vector3f(0.0f, 0.0f, -1.0f));
}

// One asset of the game folder.
struct GameAsset
{
    // ReadAssets picks the kind from the file name alone. The kind then decides which Make
    // function builds the asset, and in which later pass of MakeAssets it is filled.
    enum Kind
    {
        kTexture,
        kMaterial,
        kController,
        kObject,
        kClip, // a WAV, MP3 or tracker module (MOD, IT, S3M, XM) file, read by the audio kit; import
               // settings in "<name>.json" beside it
        kMesh, // "<name>.mesh.json": a builder mesh of a shape ("Quad", "Cube" or "Grid" of gridSize cells a side)
        kMixer, // "<name>.mixer.json": an audio mixer with its group and snapshot objects (AudioMixerBuilder.h)
        kMovie, // "<name>.ogv": the movie's bytes, stored as they are; {"m_Loop"} in "<name>.json" beside it
        kTerrain, // "<name>.terrain.json": terrain data of a resolution and size, flat or rising along x, with trees
        kPrefab,  // "<name>.prefab.json": a game object with its components, kept out of every scene
    };
    Kind kind = kObject;
    // The file name without its suffix. References in scenes and other assets use it, so it must
    // be unique across kinds.
    core::string name;
    core::string path;       // relative to the game folder
    GameText text;           // materials, objects; a texture's import settings when it has them
    bool hasText = false;
    // Null until MakeAssets has run, and null again after the content is released. A clip's stays
    // null throughout: the writer makes that object, and Resolve asks content.findClip for it.
    Object* object = nullptr; // once made
    // Kept beside object because a mixer consists of several objects. Resolve searches the groups
    // here for "<mixer>/<group>" names.
    BuiltAudioMixer mixer;    // a mixer's objects, once made
};

// One game object of a scene, as described.
struct SceneObject
{
    // Points into the scene's parsed text, so that text must stay alive and unchanged for as long
    // as the object is used.
    const GameJsonValue* value = nullptr;
    core::string name;
    // Index into GameScene::objects, or -1 for a root. ResolveParents fills it in; it may point to
    // an object listed later.
    int parent = -1;
    // Set in the first loop of MakeScene; the later loops and Resolve dereference it without a
    // test.
    GameObject* gameObject = nullptr;
    core::string path; // from the scene's root
};

// Pairs one entry of a "components" list with the component made for it, so that MakeScene can
// fill fields in a second step, after the whole scene exists.
struct SceneComponent
{
    int owner = 0;
    const GameJsonValue* value = nullptr;
    // For a Transform or RectTransform entry this is the transform the game object was created
    // with, not an added component.
    Component* component = nullptr;
    core::string scriptClass; // script behaviours only
};

struct GameScene
{
    core::string name;
    GameText text;
    std::vector<SceneObject> objects;
};

// Holds one game folder from its texts to the made objects. The calls go in a fixed order: Read,
// then SetScriptClasses when scripts were compiled, then Describe, and last the write, which calls
// back into Make and EditManager. It must stay at the same address from Describe until the write
// ends, since the callbacks hold a pointer to it.
class GameFolderReader
{
public:
    GameFolderReader(const fs::path& game, const GameFolderTools& tools) : m_Game(game), m_Tools(tools) {}

    bool Read(core::string& error);
    // Needs a successful Read, and the script classes when scriptsAssembly is not empty. An empty
    // scriptsAssembly means a game without scripts.
    bool Describe(DataFolderDescription& description, const core::string& scriptsAssembly, core::string& error);
    bool HasScripts() const { return !m_ScriptFiles.empty(); }
    const std::vector<core::string>& ScriptFiles() const { return m_ScriptFiles; }
    // The order given here becomes the order of the description's scripts, and ScriptIndex returns
    // positions in it.
    void SetScriptClasses(std::vector<GameScriptClass> classes) { m_ScriptClasses = std::move(classes); }

private:
    bool ReadGame(core::string& error);
    bool ReadAssets(core::string& error);
    bool ReadScene(const core::string& name, const GameJsonPosition& listedAt, core::string& error);
    // Runs after the scene's object list is complete, because it keeps indices into that list.
    bool ResolveParents(GameScene& scene, core::string& error);

    // While the folder is written.
    bool Make(DataFolderMadeContent& content, core::string& error);
    bool MakeAssets(DataFolderMadeContent& content, core::string& error);
    bool MakeTexture(GameAsset& asset, core::string& error);
    bool MakeMesh(GameAsset& asset, core::string& error);
    bool MakeMixer(GameAsset& asset, core::string& error);
    bool MakeMovie(GameAsset& asset, DataFolderMadeContent& content, core::string& error);
    bool MakeTerrain(GameAsset& asset, core::string& error);
    bool MakePrefab(GameAsset& asset, core::string& error);
    bool FillPrefab(GameAsset& asset, DataFolderMadeContent& content, core::string& error);
    bool FillTerrainPrototypes(GameAsset& asset, core::string& error);
    bool DescribeClip(const GameAsset& asset, DataFolderDescription& description, core::string& error);
    bool MakeMaterial(GameAsset& asset, DataFolderMadeContent& content, core::string& error);
    bool MakeScene(GameScene& scene, DataFolderMadeContent& content, std::vector<Object*>& level, core::string& error);
    bool EditManager(Object& manager, core::string& error);
    // Turns a reference by name into an instance id. It is the one place where scene objects,
    // assets, mixer groups and built-ins are looked up for object fields.
    bool Resolve(const GameScene* scene, const GameJsonValue& value, const char* pointerType, InstanceID& id,
                 core::string& message, DataFolderMadeContent& content);
    Object* Builtin(const core::string& name, DataFolderMadeContent& content);
    int ScriptIndex(const core::string& className) const;
    bool Fields(Object& object, const GameText& text, const GameJsonValue& value, const std::vector<const char*>& ignored,
                const GameScene* scene, DataFolderMadeContent& content, core::string& error);

    fs::path m_Game;
    GameFolderTools m_Tools;
    GameText m_GameText;
    std::vector<GameScene> m_Scenes;
    std::vector<GameAsset> m_Assets;
    // Maps a name to its index in m_Assets. An index stays right while the vector grows during
    // reading, where a pointer might not.
    std::map<core::string, size_t> m_AssetsByName;
    std::vector<core::string> m_ScriptFiles;
    std::vector<GameScriptClass> m_ScriptClasses;
    // Runs parallel to m_ScriptClasses: the index from ScriptIndex is used in both. Taken from the
    // writer's content at the start of Make.
    std::vector<MonoScript*> m_Scripts;
    // Built-ins already handed out. Without it, each further use of "builtin:Cube" would make and
    // store another cube.
    std::map<core::string, Object*> m_Builtins;
    // In the order of game.json, which decides each tag's number.
    std::vector<core::string> m_Tags;
    // A tag table of the reader's own, filled with the same tags the description carries, so that
    // MakeScene can turn tag names into numbers.
    TagManager* m_TagNames = nullptr;
    // Stands in for the writer's content when a manager's fields are read. It has no shader finder
    // and no clip finder, so lookups of those kinds find nothing there.
    DataFolderMadeContent m_ManagerContent;
    // One white texture shared by the materials that name no main texture; made when the first of
    // them needs it.
    Texture2D* m_White = nullptr;
    MadeObjects m_Made;
    // Keyed by address in m_Assets. That vector stops growing once ReadAssets returns, so the keys
    // hold while content is made.
    std::map<const GameAsset*, std::vector<Component*>> m_PrefabComponents; // in the listed order
};

// Reads game.json with its scenes first, then the assets, then lists the scripts without opening
// them. No engine object is made here, which lets CheckGameFolderTexts use it alone.
bool GameFolderReader::Read(core::string& error)
{
    if (!ReadGame(error) || !ReadAssets(error))
        return false;
    std::error_code code;
    const fs::path scripts = m_Game / "Scripts";
    if (fs::is_directory(scripts, code))
    {
        // The extension test is exact, so "Mover.CS" is not taken. Paths are stored relative to
        // the game folder, as in "Scripts/Enemies/Mover.cs".
        for (fs::recursive_directory_iterator it(scripts, code), end; !code && it != end; it.increment(code))
            if (it->is_regular_file() && it->path().extension() == ".cs")
                m_ScriptFiles.emplace_back(fs::relative(it->path(), m_Game).string().c_str());
        // A failure while stepping through the folders ends the loop above with the code set, so
        // it has to be told apart from reaching the end.
        if (code)
        {
            error = Format("Scripts: cannot be listed: %s", code.message().c_str());
            return false;
        }
        // Directory order depends on the file system; sorting gives the compiler the same list
        // everywhere.
        std::sort(m_ScriptFiles.begin(), m_ScriptFiles.end());
    }
    return true;
}

// Checks the folder and the member names of game.json, then reads the scenes and tags. The other
// members, such as the screen size, layers and settings, have their values checked later, in
// Describe.
bool GameFolderReader::ReadGame(core::string& error)
{
    std::error_code code;
    if (!fs::is_directory(m_Game, code))
    {
        error = Format("%s: not a game folder (no such folder)", m_Game.string().c_str());
        return false;
    }
    if (!fs::is_regular_file(m_Game / "game.json", code))
    {
        error = Format("%s: not a game folder (it has no game.json)", m_Game.string().c_str());
        return false;
    }
    if (!ReadGameText(m_Game, "game.json", m_GameText, error))
        return false;
    const GameJsonValue& root = m_GameText.root;
    if (!CheckAllowedMembers(m_GameText, root,
                             {"productName", "companyName", "screenWidth", "screenHeight", "qualityLevel", "tags",
                              "layers", "sortingLayers", "scenes", "settings", "preloadedPlugins"},
                             "game.json", error))
        return false;
    const GameJsonValue* scenes = root.Find("scenes");
    // Covers a missing member, a wrong kind and an empty list with one message. With no 'scenes'
    // at all, the position is that of the whole object.
    if (scenes == nullptr || !scenes->IsArray() || scenes->elements.empty())
    {
        error = At(m_GameText.path, scenes != nullptr ? scenes->position : root.position,
                   "'scenes' lists the scenes in build order, at least one");
        return false;
    }
    // A scene's place in this list is its place in m_Scenes and later in content.levels, so it
    // must not be sorted.
    for (const GameJsonValue& scene : scenes->elements)
    {
        if (!ExpectKind(m_GameText, scene, GameJsonValue::kString, "scenes", error))
            return false;
        if (!ReadScene(scene.text, scene.position, error))
            return false;
    }
    if (const GameJsonValue* tags = root.Find("tags"))
    {
        if (!ExpectKind(m_GameText, *tags, GameJsonValue::kArray, "tags", error))
            return false;
        for (const GameJsonValue& tag : tags->elements)
        {
            if (!ExpectKind(m_GameText, tag, GameJsonValue::kString, "tags", error))
                return false;
            m_Tags.push_back(tag.text);
        }
    }
    return true;
}

// Appends one scene with its objects and parents settled. A scene without "objects" is valid and
// simply has none; its render settings are still made later.
bool GameFolderReader::ReadScene(const core::string& name, const GameJsonPosition& listedAt, core::string& error)
{
    // Compares with the scenes read so far, and the message points at the second listing.
    for (const GameScene& other : m_Scenes)
        if (other.name == name)
        {
            error = At(m_GameText.path, listedAt, Format("the scene '%s' is listed twice", name.c_str()));
            return false;
        }
    std::error_code code;
    const core::string relative = "Scenes/" + name + ".json";
    // The name goes straight into a file path, so a slash or ".." is refused before the file is
    // looked for: "../other" would otherwise leave the Scenes folder.
    if (name.empty() || name.find('/') != core::string::npos || name.find("..") != core::string::npos ||
        !fs::is_regular_file(m_Game / relative.c_str(), code))
    {
        error = At(m_GameText.path, listedAt, Format("the scene '%s' has no file %s", name.c_str(), relative.c_str()));
        return false;
    }
    m_Scenes.emplace_back();
    GameScene& scene = m_Scenes.back();
    scene.name = name;
    if (!ReadGameText(m_Game, relative, scene.text, error))
        return false;
    const GameJsonValue& root = scene.text.root;
    if (!CheckAllowedMembers(scene.text, root, {"objects", "renderSettings"}, "a scene", error))
        return false;
    const GameJsonValue* objects = root.Find("objects");
    if (objects == nullptr)
        return true;
    if (!ExpectKind(scene.text, *objects, GameJsonValue::kArray, "objects", error))
        return false;
    for (const GameJsonValue& object : objects->elements)
    {
        if (!ExpectKind(scene.text, object, GameJsonValue::kObject, "objects", error) ||
            !CheckAllowedMembers(scene.text, object,
                                 {"name", "parent", "tag", "layer", "active", "position", "rotation", "scale", "components"},
                                 "a game object", error))
            return false;
        SceneObject described;
        // The address of the element inside the parsed text, not a copy; MakeScene reads position,
        // components and the rest through it.
        described.value = &object;
        const GameJsonValue* name = object.Find("name");
        // A slash separates names in object paths, so a name containing one could not be told from
        // a path. Two objects may share a name as long as nothing refers to it ambiguously.
        if (name == nullptr || !name->IsString() || name->text.empty() || name->text.find('/') != core::string::npos)
        {
            error = At(scene.text.path, name != nullptr ? name->position : object.position,
                       "a game object needs a 'name' (a string without '/')");
            return false;
        }
        described.name = name->text;
        scene.objects.push_back(described);
    }
    return ResolveParents(scene, error);
}

// Settles parents in four steps: plain names, then paths, then a check for cycles, then each
// object's own path. Take A, B with parent "A" and C with parent "A/B". The name step gives B its
// parent. The first path pass indexes "A" and "A/B" and settles C. The next pass settles nothing
// more, which ends the loop.
bool GameFolderReader::ResolveParents(GameScene& scene, core::string& error)
{
    // Names first, then paths, which need their ancestors' parents.
    std::unordered_map<std::string_view, std::vector<int>> byName;
    // The keys are views into the objects' names, so the names and the vector must not change
    // while the map is in use.
    byName.reserve(scene.objects.size());
    for (size_t i = 0; i < scene.objects.size(); ++i)
        byName[std::string_view(scene.objects[i].name.data(), scene.objects[i].name.size())].push_back(static_cast<int>(i));
    // The described parent of each object, or null for a root. It keeps the position that the
    // error messages below need.
    std::vector<const GameJsonValue*> parents(scene.objects.size(), nullptr);
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (const GameJsonValue* parent = scene.objects[i].value->Find("parent"))
        {
            // An explicit null means the same as leaving the member out: the object is a root.
            if (parent->kind == GameJsonValue::kNull)
                continue;
            if (!ExpectKind(scene.text, *parent, GameJsonValue::kString, "parent", error))
                return false;
            parents[i] = parent;
        }
    // Walks up the parents and puts each name in front. The step limit makes the walk end even on
    // a cycle, which is not ruled out until later.
    const auto fullPath = [&](int index) -> core::string {
        core::string path = scene.objects[static_cast<size_t>(index)].name;
        size_t steps = 0;
        for (int p = scene.objects[static_cast<size_t>(index)].parent; p >= 0 && steps <= scene.objects.size();
             p = scene.objects[static_cast<size_t>(p)].parent, ++steps)
            path = scene.objects[static_cast<size_t>(p)].name + "/" + path;
        return path;
    };
    for (size_t i = 0; i < scene.objects.size(); ++i)
    {
        // A text with a slash is a path and waits for the loop below; here a name must match
        // exactly one object.
        if (parents[i] == nullptr || parents[i]->text.find('/') != core::string::npos)
            continue;
        const auto found = byName.find(std::string_view(parents[i]->text.data(), parents[i]->text.size()));
        if (found == byName.end())
        {
            error = At(scene.text.path, parents[i]->position,
                       Format("the parent '%s' is not a game object of the scene", parents[i]->text.c_str()));
            return false;
        }
        // Shared names are refused only when used as a parent. Two objects named "Door" are fine
        // until a child says "parent": "Door"; it then has to give a path such as "Room/Door".
        if (found->second.size() > 1)
        {
            error = At(scene.text.path, parents[i]->position,
                       Format("%zu game objects are named '%s'; give the parent's path", found->second.size(),
                              parents[i]->text.c_str()));
            return false;
        }
        scene.objects[i].parent = found->second[0];
    }
    // A path parent is settled once an object of that full path is; each pass settles at least one
    // more, and looks the wanted paths up among the settled objects' paths of the pass before.
    std::vector<bool> settled(scene.objects.size());
    // Roots and objects whose plain name was found start out settled, so at this point the
    // unsettled ones are those with a path parent.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        settled[i] = parents[i] == nullptr || scene.objects[i].parent >= 0;
    std::unordered_map<std::string, int> byPath;
    // Marks the objects whose path is already in byPath, so that each pass builds only new paths.
    std::vector<bool> indexed(scene.objects.size(), false);
    // Another pass is worth making only if this one settled something. Each pass that continues
    // reduces the unsettled objects by at least one, so the loop ends.
    for (bool progress = true; progress;)
    {
        progress = false;
        // An object's path is known once every ancestor's parent is.
        const auto chainSettled = [&](size_t j) {
            // Counts the walk so that a cycle ends it. With 2 objects in a cycle the loop leaves
            // with steps at 3, which is more than 2, and the chain counts as not settled.
            size_t steps = 0;
            for (int p = static_cast<int>(j); p >= 0 && steps <= scene.objects.size();
                 p = scene.objects[static_cast<size_t>(p)].parent, ++steps)
                if (!settled[static_cast<size_t>(p)])
                    return false;
            return steps <= scene.objects.size();
        };
        for (size_t j = 0; j < scene.objects.size(); ++j)
            if (!indexed[j] && chainSettled(j))
            {
                // The first of two objects of one path is the one taken, as a scan in order takes it.
                byPath.emplace(fullPath(static_cast<int>(j)).c_str(), static_cast<int>(j));
                indexed[j] = true;
            }
        for (size_t i = 0; i < scene.objects.size(); ++i)
        {
            if (settled[i])
                continue;
            const auto found = byPath.find(parents[i]->text.c_str());
            // An object whose own path equals its parent text is not taken as its own parent.
            if (found != byPath.end() && found->second != static_cast<int>(i))
            {
                scene.objects[i].parent = found->second;
                settled[i] = true;
                progress = true;
            }
        }
    }
    // What is still -1 here has a path that matched no settled object. That includes paths which
    // depend on each other in a circle.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (parents[i] != nullptr && scene.objects[i].parent < 0)
        {
            error = At(scene.text.path, parents[i]->position,
                       Format("the parent '%s' is not a game object of the scene", parents[i]->text.c_str()));
            return false;
        }
    // Plain names can still form a ring: A with parent "B" and B with parent "A" both resolve.
    // With two objects the walk reaches its third step and is refused.
    for (size_t i = 0; i < scene.objects.size(); ++i)
    {
        size_t steps = 0;
        // parents[i] is not null inside this loop, because an index of 0 or more was set only for
        // objects that describe a parent. The message can therefore use its position.
        for (int p = scene.objects[i].parent; p >= 0; p = scene.objects[static_cast<size_t>(p)].parent)
            if (++steps > scene.objects.size())
            {
                error = At(scene.text.path, parents[i]->position,
                           Format("the parents of '%s' make a cycle", scene.objects[i].name.c_str()));
                return false;
            }
    }
    // Done last, when the chains are known to end, so these paths are complete. Resolve matches
    // references against them.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        scene.objects[i].path = fullPath(static_cast<int>(i));
    return true;
}

// Classifies the files under Assets by suffix, reads the JSON ones and fills m_Assets. Images,
// sounds and movies are not opened here; that happens when they are made or described. Files of
// other types are passed over, and a game without an Assets folder is valid.
bool GameFolderReader::ReadAssets(core::string& error)
{
    std::error_code code;
    const fs::path assets = m_Game / "Assets";
    if (!fs::is_directory(assets, code))
        return true;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(assets, code), end; !code && it != end; it.increment(code))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (code)
    {
        error = Format("Assets: cannot be listed: %s", code.message().c_str());
        return false;
    }
    // The sorted order becomes the order of m_Assets and so of the stored shared assets, which
    // keeps repeated builds of the same files alike.
    std::sort(files.begin(), files.end());
    // Paths without extension of the images, sounds and movies. "Assets/Wall.png" enters
    // "Assets/Wall", and that marks "Assets/Wall.json" as import settings. It takes a pass of its
    // own because "Wall.json" sorts before "Wall.png" and would be classified too early.
    std::set<fs::path> images;
    for (const fs::path& file : files)
    {
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".png" || extension == ".jpg" || extension == ".jpeg" || IsClipExtension(extension) ||
            extension == ".ogv")
            images.insert(file.parent_path() / file.stem());
    }
    for (const fs::path& file : files)
    {
        GameAsset asset;
        asset.path = fs::relative(file, m_Game).string().c_str();
        const std::string fileName = file.filename().string();
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
        {
            asset.kind = GameAsset::kTexture;
            asset.name = file.stem().string().c_str();
            // The settings file keeps the stem's exact spelling and must end in a lower-case
            // ".json".
            const fs::path settings = file.parent_path() / (file.stem().string() + ".json");
            if (fs::is_regular_file(settings, code))
            {
                if (!ReadGameText(m_Game, fs::relative(settings, m_Game).string().c_str(), asset.text, error) ||
                    !CheckAllowedMembers(asset.text, asset.text.root, {"wrap", "filter", "mipMaps", "linear", "readable"},
                                         "a texture's import settings", error))
                    return false;
                // Without this flag the settings stay unread and the defaults apply; MakeTexture
                // tests it before it looks at the text.
                asset.hasText = true;
            }
        }
        else if (IsClipExtension(extension))
        {
            asset.kind = GameAsset::kClip;
            asset.name = file.stem().string().c_str();
            const fs::path settings = file.parent_path() / (file.stem().string() + ".json");
            if (fs::is_regular_file(settings, code))
            {
                // Member names are checked here and their values in DescribeClip.
                if (!ReadGameText(m_Game, fs::relative(settings, m_Game).string().c_str(), asset.text, error) ||
                    !CheckAllowedMembers(asset.text, asset.text.root,
                                         {"m_LoadType", "m_PreloadAudioData", "m_LoadInBackground", "m_IsTrackerFormat"},
                                         "a clip's import settings", error))
                    return false;
                asset.hasText = true;
            }
        }
        else if (extension == ".ogv")
        {
            asset.kind = GameAsset::kMovie;
            asset.name = file.stem().string().c_str();
            const fs::path settings = file.parent_path() / (file.stem().string() + ".json");
            if (fs::is_regular_file(settings, code))
            {
                if (!ReadGameText(m_Game, fs::relative(settings, m_Game).string().c_str(), asset.text, error) ||
                    !CheckAllowedMembers(asset.text, asset.text.root, {"m_Loop"}, "a movie's import settings", error))
                    return false;
                asset.hasText = true;
            }
        }
        else if (extension == ".json")
        {
            // A texture's, clip's or movie's import settings belong to it.
            if (images.count(file.parent_path() / file.stem()) != 0)
                continue;
            // The name must be longer than the suffix, so a file called just ".mat.json" does not
            // count as a material with an empty name.
            const auto endsWith = [&](const char* suffix) {
                const size_t length = std::strlen(suffix);
                return fileName.size() > length && fileName.compare(fileName.size() - length, length, suffix) == 0;
            };
            const bool material = endsWith(".mat.json");
            const bool controller = endsWith(".controller.json");
            const bool mesh = endsWith(".mesh.json");
            const bool mixer = endsWith(".mixer.json");
            const bool terrain = endsWith(".terrain.json");
            const bool prefab = endsWith(".prefab.json");
            // The double suffix decides the kind; a plain ".json" becomes an object whose class is
            // named inside it.
            asset.kind = material     ? GameAsset::kMaterial
                         : controller ? GameAsset::kController
                         : mesh       ? GameAsset::kMesh
                         : mixer      ? GameAsset::kMixer
                         : terrain    ? GameAsset::kTerrain
                         : prefab     ? GameAsset::kPrefab
                                      : GameAsset::kObject;
            // The numbers are the lengths of the suffixes above and must change with them.
            // "Red.mat.json" has 12 characters, less 9 leaves "Red"; "Door.controller.json" has
            // 20, less 16 leaves "Door".
            asset.name = fileName
                             .substr(0, fileName.size() - (material     ? 9
                                                           : controller ? 16
                                                           : mesh       ? 10
                                                           : mixer      ? 11
                                                           : terrain    ? 13
                                                           : prefab     ? 12
                                                                        : 5))
                             .c_str();
            // Member names are checked below for the kinds with a fixed set. A plain object's
            // fields and a controller's body are checked when the object is filled or compiled,
            // since that needs the class or the clips.
            if (!ReadGameText(m_Game, asset.path, asset.text, error))
                return false;
            asset.hasText = true;
            if (mesh && !CheckAllowedMembers(asset.text, asset.text.root, {"shape", "gridSize", "readable"}, "a mesh", error))
                return false;
            if (terrain && !CheckAllowedMembers(asset.text, asset.text.root, {"resolution", "size", "rise", "prototypes", "trees"},
                                                "a terrain", error))
                return false;
            if (prefab && !CheckAllowedMembers(asset.text, asset.text.root, {"layer", "components"}, "a prefab", error))
                return false;
            if (material && !CheckAllowedMembers(asset.text, asset.text.root, {"shader", "properties", "name"}, "a material", error))
                return false;
            if (mixer)
            {
                // Checked with the other texts; made with the assets.
                AudioMixerDescription scratch;
                // The parsed description is thrown away; the call is made for its errors, so that
                // a text check finds a bad mixer without building one. MakeMixer parses the same
                // text again.
                GameFolderError failure;
                if (!ReadAudioMixerDescription(asset.text.root, scratch, failure))
                {
                    error = At(asset.text.path, failure.position, failure.message);
                    return false;
                }
            }
        }
        else
            continue;
        // The name is shared by every kind, so "Wall.png" and "Wall.mat.json" collide even though
        // their files differ. The message names the second file in sorted order.
        if (asset.name.empty() || m_AssetsByName.count(asset.name) != 0)
        {
            error = Format("%s: another asset is named '%s'; a reference by name needs one", asset.path.c_str(),
                           asset.name.c_str());
            return false;
        }
        m_AssetsByName[asset.name] = m_Assets.size();
        m_Assets.push_back(std::move(asset));
    }
    return true;
}

// Accepts the bare class name or the name with its namespace and returns the first match. With two
// classes of one name in different namespaces, the full name is the way to reach the second. -1
// means that no script class has the name.
int GameFolderReader::ScriptIndex(const core::string& className) const
{
    for (size_t i = 0; i < m_ScriptClasses.size(); ++i)
        if (m_ScriptClasses[i].className == className || m_ScriptClasses[i].FullName() == className)
            return static_cast<int>(i);
    return -1;
}

// Gives the object for a built-in name, from the cache, the mesh table or the writer's shaders, in
// that order. A mesh name therefore hides a shader of the same name. Null means unknown; that
// answer is not cached.
Object* GameFolderReader::Builtin(const core::string& name, DataFolderMadeContent& content)
{
    const auto found = m_Builtins.find(name);
    if (found != m_Builtins.end())
        return found->second;
    for (const BuiltinMeshEntry& entry : kBuiltinMeshes)
    {
        if (name != entry.name)
            continue;
        Mesh* mesh = nullptr;
        if (entry.builtinLocalIdentifier != 0)
        {
            // Stands for the built-in file's mesh, which the level names by its local id.
            mesh = m_Made.Keep(static_cast<Mesh*>(ProduceByType(*TypeOf<Mesh>())));
            // The mesh object is an empty placeholder. The writer is told which file and id it
            // stands for, so no geometry is stored for it.
            content.externals.push_back({mesh, kBuiltinResourcePlayerPath, entry.builtinLocalIdentifier});
        }
        else
        {
            if (name == "Plane")
                mesh = m_Made.Keep(MakeGamePlane());
            else if (name == "Quad")
                mesh = m_Made.Keep(MakeGameUnitQuad());
            else
            {
                BuilderMeshOptions options;
                options.shape = BuilderMeshShape::kCube;
                mesh = m_Made.Keep(MakeBuilderMesh(entry.name, options));
            }
            // A mesh made here exists in no other file, so it has to be stored with the game.
            content.sharedAssets.push_back(mesh);
        }
        m_Builtins[name] = mesh;
        return mesh;
    }
    // The finder may be unset, as in m_ManagerContent. A shader found through it is cached but not
    // given to m_Made, so releasing the content does not destroy it.
    if (content.findShader)
        if (Shader* shader = content.findShader(name))
            return m_Builtins[name] = shader;
    return nullptr;
}

// Tries built-ins first, then the scene's objects, mixer groups and assets. A name that is taken
// in the scene is not looked up further: if the object lacks the wanted component, that is an
// error even when an asset has the same name. id is written only on success. scene is null for
// assets, prefabs and managers, which cannot point into a scene.
bool GameFolderReader::Resolve(const GameScene* scene, const GameJsonValue& value, const char* pointerType, InstanceID& id,
                               core::string& message, DataFolderMadeContent& content)
{
    // "PPtr<Mesh>", or "PPtr<$Mover>" for a script class.
    core::string className(pointerType + 5, std::strlen(pointerType) > 6 ? std::strlen(pointerType) - 6 : 0);
    // Script fields name engine classes with a '$' too; only a class the engine lacks is a script's.
    if (!className.empty() && className[0] == '$')
        className.erase(0, 1);
    // "PPtr<Mesh>" has 10 characters; leaving out "PPtr<" and ">" gives "Mesh". The name counts as
    // a script class only if the engine has no type of that name.
    const bool scriptClass = FindTypeByName(className.c_str()) == nullptr && ScriptIndex(className) >= 0;
    const TypeRecord* wanted = scriptClass ? TypeOf<MonoBehaviour>() : FindTypeByName(className.c_str());
    // An unknown class accepts any object. The scene branch below is then skipped, because Object
    // is no component.
    if (wanted == nullptr)
        wanted = TypeOf<Object>();
    const core::string& name = value.text;
    // Tests whether an object may go into the field. A script behaviour is a MonoBehaviour
    // whatever its class, so for script fields the class name of its MonoScript is compared as
    // well, in both its short and its full form.
    const auto fits = [&](Object* object) {
        if (object == nullptr || !object->IsDerivedFrom(*wanted))
            return false;
        if (!scriptClass)
            return true;
        const MonoScript* script = dynamic_cast<const MonoScript*>(
            Object::IDToPointer(static_cast<MonoBehaviour*>(object)->GetScriptReference()));
        return script != nullptr && (script->GetClassName() == className || script->GetScriptFullClassName() == className);
    };
    // The prefix is 8 characters long, and what follows is the built-in's name.
    if (name.compare(0, 8, "builtin:") == 0)
    {
        Object* builtin = Builtin(name.substr(8), content);
        if (builtin == nullptr)
        {
            message = Format("'%s' is no built-in resource", name.c_str());
            return false;
        }
        if (!fits(builtin))
        {
            message = Format("'%s' is a %s; the field takes a %s", name.c_str(), builtin->GetTypeRecord()->className, className.c_str());
            return false;
        }
        id = builtin->GetInstanceID();
        return true;
    }
    // A game object of the scene, or its component of the field's class.
    if (scene != nullptr && wanted != TypeOf<Object>() &&
        (wanted == TypeOf<GameObject>() || wanted->IsDerivedFrom(*TypeOf<Component>())))
    {
        // Full paths are tried first, and the bare name only when no path matched. With a root
        // "Door" and another at "Room/Door", the name "Door" means the root, since its path is
        // just "Door"; the nested one needs its full path.
        std::vector<const SceneObject*> matches;
        for (const SceneObject& object : scene->objects)
            if (object.path == name)
                matches.push_back(&object);
        if (matches.empty() && name.find('/') == core::string::npos)
            for (const SceneObject& object : scene->objects)
                if (object.name == name)
                    matches.push_back(&object);
        // Applies to repeated full paths too, since siblings may share a name.
        if (matches.size() > 1)
        {
            message = Format("%zu game objects are named '%s'; give its path", matches.size(), name.c_str());
            return false;
        }
        if (matches.size() == 1)
        {
            GameObject& gameObject = *matches[0]->gameObject;
            if (wanted == TypeOf<GameObject>())
            {
                id = gameObject.GetInstanceID();
                return true;
            }
            // Takes the first component that fits, in the game object's order.
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                if (fits(&gameObject.GetComponentAtIndex(i)))
                {
                    id = gameObject.GetComponentAtIndex(i).GetInstanceID();
                    return true;
                }
            message = Format("the game object '%s' has no %s", name.c_str(), className.c_str());
            return false;
        }
    }
    // A mixer's group as "<mixer>/<group>".
    if (const size_t slash = name.find('/'); slash != core::string::npos)
        if (const auto mixer = m_AssetsByName.find(name.substr(0, slash));
            mixer != m_AssetsByName.end() && m_Assets[mixer->second].kind == GameAsset::kMixer)
        {
            // A group's name may itself contain a slash, because the text is split at the first
            // one and the rest is compared whole.
            for (AudioMixerGroup* group : m_Assets[mixer->second].mixer.groups)
                if (name.compare(slash + 1, core::string::npos, group->GetName()) == 0 && fits(group))
                {
                    id = group->GetInstanceID();
                    return true;
                }
            message = Format("the mixer '%s' has no group '%s'", name.substr(0, slash).c_str(), name.c_str() + slash + 1);
            return false;
        }
    // Reached when the name is not in the scene, so a GameObject field can also take a prefab
    // asset.
    const auto asset = m_AssetsByName.find(name);
    // A WAV file's clip is the writer's, found by its name.
    Object* clip = asset != m_AssetsByName.end() && m_Assets[asset->second].kind == GameAsset::kClip && content.findClip
                       ? content.findClip(name)
                       : nullptr;
    if (asset != m_AssetsByName.end() && (m_Assets[asset->second].object != nullptr || clip != nullptr))
    {
        // For a sound the asset's own object is null, so the writer's clip is used in its place.
        Object* object = clip != nullptr ? clip : m_Assets[asset->second].object;
        if (!fits(object))
        {
            message = Format("the asset '%s' is a %s; the field takes a %s", name.c_str(), object->GetTypeRecord()->className,
                             className.c_str());
            return false;
        }
        id = object->GetInstanceID();
        return true;
    }
    message = Format("'%s' names no %s (no game object of the scene, asset or built-in resource has that name)", name.c_str(),
                     className.c_str());
    return false;
}

// Writes the members of a JSON object into an engine object's fields, resolving references through
// Resolve. ignored lists members that belong to the builder, such as "class", which would
// otherwise be taken for fields.
bool GameFolderReader::Fields(Object& object, const GameText& text, const GameJsonValue& value,
                              const std::vector<const char*>& ignored, const GameScene* scene, DataFolderMadeContent& content,
                              core::string& error)
{
    GameFolderError failure;
    // Captures by reference and is used only during the call below, so its captures live long
    // enough.
    const GameReferenceResolver resolve = [&](const GameJsonValue& reference, const char* pointerType, int32_t& id,
                                              core::string& message) {
        return Resolve(scene, reference, pointerType, id, message, content);
    };
    if (ReadObjectDescription(object, value, ignored, resolve, failure))
        return true;
    error = At(text.path, failure.position, failure.message);
    return false;
}

// Builds the mixer and registers each of its objects for release. The asset's object is the mixer
// itself, so the plain asset name refers to it and "<mixer>/<group>" to its groups.
bool GameFolderReader::MakeMixer(GameAsset& asset, core::string& error)
{
    AudioMixerDescription description;
    GameFolderError failure;
    if (!ReadAudioMixerDescription(asset.text.root, description, failure))
    {
        error = At(asset.text.path, failure.position, failure.message);
        return false;
    }
    // The file name wins over any name in the text, as with the other assets.
    description.name = asset.name;
    asset.mixer = BuildAudioMixer(description);
    for (Object* object : asset.mixer.Objects())
        m_Made.Keep(object);
    asset.object = asset.mixer.mixer;
    return true;
}

// Builds terrain data from its size, rise and trees. The prototypes are left to
// FillTerrainPrototypes, because the prefabs they name may not exist yet.
bool GameFolderReader::MakeTerrain(GameAsset& asset, core::string& error)
{
    BuilderTerrainOptions options;
    if (const GameJsonValue* resolution = asset.text.root.Find("resolution"))
    {
        if (!resolution->IsNumber() || !resolution->integer || resolution->number < 2 || resolution->number > kHeightmapMaxResolution)
        {
            error = At(asset.text.path, resolution->position, "a terrain's 'resolution' is a whole number from 2 to 4097");
            return false;
        }
        options.resolution = static_cast<int>(resolution->number);
    }
    float v[3];
    if (const GameJsonValue* size = asset.text.root.Find("size"))
    {
        // Read before 'rise', whose upper limit is the y of this size, or of the default size when
        // none is given.
        if (!ReadVector(asset.text, *size, "size", v, 3, error))
            return false;
        options.size = Vector3f(v[0], v[1], v[2]);
    }
    if (const GameJsonValue* rise = asset.text.root.Find("rise"))
    {
        if (!rise->IsNumber() || rise->number < 0 || rise->number > options.size.y)
        {
            error = At(asset.text.path, rise->position, "a terrain's 'rise' is a number from 0 to its full height (size y)");
            return false;
        }
        options.rise = static_cast<float>(rise->number);
    }
    if (const GameJsonValue* trees = asset.text.root.Find("trees"))
    {
        if (!ExpectKind(asset.text, *trees, GameJsonValue::kArray, "trees", error))
            return false;
        for (const GameJsonValue& entry : trees->elements)
        {
            if (!ExpectKind(asset.text, entry, GameJsonValue::kObject, "trees", error) ||
                !CheckAllowedMembers(asset.text, entry, {"position", "prototype", "widthScale", "heightScale"}, "a tree", error))
                return false;
            TreeInstance tree;
            const GameJsonValue* position = entry.Find("position");
            if (position == nullptr)
            {
                error = At(asset.text.path, entry.position, "a tree has a 'position', its normalized x and z");
                return false;
            }
            if (!ReadVector(asset.text, *position, "position", v, 2, error))
                return false;
            // Two numbers are read, x and z, and y is set to 0: [0.25, 0.75] becomes (0.25, 0,
            // 0.75).
            tree.position = Vector3f(v[0], 0.0f, v[1]);
            if (const GameJsonValue* prototype = entry.Find("prototype"))
            {
                // Limits the index to 16 bits. Whether it fits the terrain's own prototype list is
                // checked later, when that list is known.
                if (!prototype->IsNumber() || !prototype->integer || prototype->number < 0 || prototype->number > 65535)
                {
                    error = At(asset.text.path, prototype->position, "a tree's 'prototype' is an index into 'prototypes'");
                    return false;
                }
                tree.index = static_cast<int32_t>(prototype->number);
            }
            // The two scales have the same rule, so one loop reads both; the first letter of the
            // name decides which one is set. Zero and negative values are refused.
            for (const char* name : {"widthScale", "heightScale"})
                if (const GameJsonValue* scale = entry.Find(name))
                {
                    if (!scale->IsNumber() || !(scale->number > 0))
                    {
                        error = At(asset.text.path, scale->position, Format("a tree's '%s' is a number above 0", name));
                        return false;
                    }
                    (name[0] == 'w' ? tree.widthScale : tree.heightScale) = static_cast<float>(scale->number);
                }
            options.trees.push_back(tree);
        }
    }
    asset.object = m_Made.Keep(MakeBuilderTerrainData(asset.name.c_str(), options));
    return asset.object != nullptr;
}

// The prototypes name prefab assets, which exist once every asset is made.
bool GameFolderReader::FillTerrainPrototypes(GameAsset& asset, core::string& error)
{
    // Runs in the second pass of MakeAssets, on a terrain that MakeTerrain has made, so the cast
    // below fits the object.
    const GameJsonValue* prototypes = asset.text.root.Find("prototypes");
    if (prototypes != nullptr && !ExpectKind(asset.text, *prototypes, GameJsonValue::kArray, "prototypes", error))
        return false;
    TerrainData& data = *static_cast<TerrainData*>(asset.object);
    if (prototypes != nullptr)
        for (const GameJsonValue& entry : prototypes->elements)
        {
            // A non-string entry gets the same message as an unknown name or an asset of another
            // kind.
            const auto found = entry.IsString() ? m_AssetsByName.find(entry.text) : m_AssetsByName.end();
            if (found == m_AssetsByName.end() || m_Assets[found->second].kind != GameAsset::kPrefab)
            {
                error = At(asset.text.path, entry.position, "a terrain's 'prototypes' name prefab assets");
                return false;
            }
            // Appended in the listed order, which is what a tree's index counts in.
            data.GetTreePrototypes().push_back(
                TreePrototype{PPtr<GameObject>(static_cast<GameObject*>(m_Assets[found->second].object)), 1.0f});
        }
    // The comparison is unsigned, so a negative index would count as too large. A terrain with
    // trees but no prototypes is refused here as well: every index is past an empty list.
    for (const TreeInstance& tree : data.GetTreeInstances())
        if (static_cast<size_t>(tree.index) >= data.GetTreePrototypes().size())
        {
            error = At(asset.text.path, asset.text.root.position, "a tree's 'prototype' is past the terrain's 'prototypes'");
            return false;
        }
    return true;
}

// A game object made inactive (building it wakes nothing), with its listed components; stored
// active, as a prefab is kept. The loader never activates an object of an asset file.
bool GameFolderReader::MakePrefab(GameAsset& asset, core::string& error)
{
    // Creates the game object and its components without their fields. Those follow in FillPrefab,
    // once the other assets exist, so a prefab may refer to an asset that sorts after it.
    GameObject* gameObject = m_Made.Keep(CreateGameObject(asset.name.c_str(), false, 0, "Transform", nullptr));
    if (gameObject == nullptr)
    {
        error = At(asset.text.path, asset.text.root.position, "could not make the game object");
        return false;
    }
    gameObject->SetSelfActiveInternal(false);
    asset.object = gameObject;
    // Layers are numbered 0 to 31, and names are not accepted here.
    if (const GameJsonValue* layer = asset.text.root.Find("layer"))
    {
        if (!layer->IsNumber() || !layer->integer || layer->number < 0 || layer->number > 31)
        {
            error = At(asset.text.path, layer->position, "'layer' takes a layer number, 0 to 31");
            return false;
        }
        gameObject->SetLayer(static_cast<int>(layer->number));
    }
    const GameJsonValue* list = asset.text.root.Find("components");
    if (list == nullptr)
        return true;
    if (!ExpectKind(asset.text, *list, GameJsonValue::kArray, "components", error))
        return false;
    // Shared by the whole component list of this prefab and passed to each ListedComponent call.
    std::vector<Component*> claimed;
    for (const GameJsonValue& entry : list->elements)
    {
        if (!ExpectKind(asset.text, entry, GameJsonValue::kObject, "components", error))
            return false;
        const GameJsonValue* className = entry.Find("class");
        const TypeRecord* type = className != nullptr && className->IsString() ? FindTypeByName(className->text.c_str()) : nullptr;
        // Leaves out abstract classes, classes that are no components, Transform, which the object
        // already has, and script behaviours. className is not null once type is set, so the later
        // messages may use its position.
        if (type == nullptr || type->isAbstract || !type->IsDerivedFrom(*TypeOf<Component>()) || type == TypeOf<Transform>() ||
            type->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        {
            error = At(asset.text.path, className != nullptr ? className->position : entry.position,
                       "a prefab's component names an engine component class other than Transform");
            return false;
        }
        Component* component = ListedComponent(*gameObject, *type, claimed);
        if (component == nullptr)
        {
            error = At(asset.text.path, className->position, Format("could not add a %s", className->text.c_str()));
            return false;
        }
        // One entry per listed component, in the listed order. FillPrefab pairs entry i of the
        // text with component i here, so nothing may be skipped.
        m_PrefabComponents[&asset].push_back(component);
    }
    return true;
}

// Fills the components made by MakePrefab and lists them for storing. The game object itself is
// added by MakeAssets after this returns.
bool GameFolderReader::FillPrefab(GameAsset& asset, DataFolderMadeContent& content, core::string& error)
{
    GameObject& gameObject = *static_cast<GameObject*>(asset.object);
    const std::vector<Component*>& components = m_PrefabComponents[&asset];
    if (const GameJsonValue* list = asset.text.root.Find("components"))
        for (size_t i = 0; i < list->elements.size() && i < components.size(); ++i)
            if (!Fields(*components[i], asset.text, list->elements[i], kGameClassMember, nullptr, content, error))
                return false;
    // Set once the fields are in, so the components are filled while the object is inactive.
    gameObject.SetSelfActiveInternal(true);
    // Walks the object's own components and not the listed ones, so its Transform is stored too.
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        content.sharedAssets.push_back(&gameObject.GetComponentAtIndex(c));
    return true;
}

// Reads the shape, grid size and readable flag and builds the mesh. 'gridSize' is checked for any
// shape, though it describes a grid.
bool GameFolderReader::MakeMesh(GameAsset& asset, core::string& error)
{
    BuilderMeshOptions options;
    const GameJsonValue* shape = asset.text.root.Find("shape");
    const GameJsonValue* gridSize = asset.text.root.Find("gridSize");
    const GameJsonValue* readable = asset.text.root.Find("readable");
    // A missing or non-string shape becomes an empty name, which matches none of the shapes and
    // ends in the message below.
    const core::string shapeName = shape != nullptr && shape->IsString() ? shape->text : core::string();
    if (shapeName == "Quad")
        options.shape = BuilderMeshShape::kQuad;
    else if (shapeName == "Cube")
        options.shape = BuilderMeshShape::kCube;
    else if (shapeName == "Grid")
        options.shape = BuilderMeshShape::kGrid;
    else
    {
        error = At(asset.text.path, shape != nullptr ? shape->position : asset.text.root.position,
                   "a mesh's 'shape' is \"Quad\", \"Cube\" or \"Grid\"");
        return false;
    }
    // At the limit of 254 a grid has 255 x 255 = 65025 vertices and 129032 triangles. The range is
    // tested before the number is cast to int, so the cast has a value that fits.
    if (gridSize != nullptr)
    {
        // 2 n² triangles over (n + 1)² vertices: 16-bit indices reach n = 254.
        if (!gridSize->IsNumber() || gridSize->number < 1 || gridSize->number > 254 ||
            gridSize->number != static_cast<double>(static_cast<int>(gridSize->number)))
        {
            error = At(asset.text.path, gridSize->position, "a mesh's 'gridSize' is a whole number from 1 to 254");
            return false;
        }
        options.gridSize = static_cast<int>(gridSize->number);
    }
    if (readable != nullptr)
    {
        if (readable->kind != GameJsonValue::kBool)
        {
            error = At(asset.text.path, readable->position, "a mesh's 'readable' is true or false");
            return false;
        }
        options.readable = readable->boolean;
    }
    asset.object = m_Made.Keep(MakeBuilderMesh(asset.name.c_str(), options));
    return asset.object != nullptr;
}

// Decodes an image file and applies its import settings. The format comes from the first bytes and
// not the extension, so a PNG saved as ".jpg" is still decoded as a PNG.
bool GameFolderReader::MakeTexture(GameAsset& asset, core::string& error)
{
    std::string bytes;
    if (!ReadFileBytes(m_Game / asset.path.c_str(), bytes, error, asset.path))
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The first 24 bytes of a PNG are the 8-byte signature, the header chunk's length and type at
    // 4 bytes each, and then width and height at 4 each. Requiring 24 makes the reads at 16 to 23
    // valid.
    const bool png = bytes.size() >= 24 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0;
    const bool jpeg = bytes.size() >= 4 && data[0] == 0xFF && data[1] == 0xD8;
    if (png)
    {
        // The header's size is checked before the decoder allocates the pixels.
        const uint32_t width = (uint32_t(data[16]) << 24) | (uint32_t(data[17]) << 16) | (uint32_t(data[18]) << 8) | data[19];
        // PNG numbers have the high byte first: 00 00 01 00 is 256.
        const uint32_t height = (uint32_t(data[20]) << 24) | (uint32_t(data[21]) << 16) | (uint32_t(data[22]) << 8) | data[23];
        if (width == 0 || height == 0 || width > kGameMaxTextureSize || height > kGameMaxTextureSize)
        {
            error = Format("%s:1:1: the image is %u x %u; the builder imports up to %u x %u", asset.path.c_str(), width, height,
                           kGameMaxTextureSize, kGameMaxTextureSize);
            return false;
        }
    }
    if (jpeg)
    {
        // The first frame header's size, found before the decoder allocates the pixels.
        uint32_t width = 0, height = 0;
        // Goes from segment to segment after the two-byte start marker. A frame header needs 9
        // bytes up to the end of its width, hence the limit of at + 9.
        for (size_t at = 2; at + 9 <= bytes.size() && data[at] == 0xFF;)
        {
            const uint8_t marker = data[at + 1];
            const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
            // C0 to CF are the frame headers, which carry the size, except for C4 (Huffman
            // tables), C8 (reserved) and CC (arithmetic coding conditions).
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            {
                // After the marker (2 bytes), the length (2) and the sample precision (1) comes
                // the height at offset 5 and then the width at 7.
                height = (uint32_t(data[at + 5]) << 8) | data[at + 6];
                width = (uint32_t(data[at + 7]) << 8) | data[at + 8];
                break;
            }
            // The length counts its own two bytes, so a value below 2 cannot belong to a valid
            // segment and ends the search.
            if (length < 2)
                break;
            // The marker's two bytes are not part of the length: a segment at 2 with length 16 is
            // followed by one at 20.
            at += 2 + length;
        }
        if (width > kGameMaxTextureSize || height > kGameMaxTextureSize)
        {
            error = Format("%s:1:1: the image is %u x %u; the builder imports up to %u x %u", asset.path.c_str(), width, height,
                           kGameMaxTextureSize, kGameMaxTextureSize);
            return false;
        }
    }
    Texture2D* texture = m_Made.Keep(static_cast<Texture2D*>(ProduceByType(*TypeOf<Texture2D>())));
    texture->SetName(asset.name.c_str());
    dynamic_array<uint8_t> work(kMemTexture);
    // The format test fixed the decoder, so a file with neither signature fails here without a
    // decoder being called.
    const bool decoded = png    ? DecodePNGIntoTexture(*texture, data, bytes.size(), false, kTexFormatARGB32, work)
                         : jpeg ? DecodeJPEGIntoTexture(*texture, data, bytes.size(), false, kTexFormatRGB24, work)
                                : false;
    if (!decoded)
    {
        error = Format("%s:1:1: the image does not decode (%s)", asset.path.c_str(),
                       png ? "a damaged PNG" : jpeg ? "a damaged JPEG" : "neither PNG nor JPEG");
        return false;
    }
    asset.object = texture;
    // Without a settings file the texture keeps what the decoder and its defaults gave it.
    if (!asset.hasText)
        return true;
    const GameJsonValue& settings = asset.text.root;
    // Maps a named option to its number. A missing member is fine and leaves out unchanged; a
    // wrong kind and an unknown text get the same message, which lists the accepted names.
    const auto choice = [&](const char* member, std::initializer_list<std::pair<const char*, int>> choices, int& out) {
        const GameJsonValue* value = settings.Find(member);
        if (value == nullptr)
            return true;
        for (const auto& [name, number] : choices)
            if (value->IsString() && value->text == name)
            {
                out = number;
                return true;
            }
        core::string names;
        for (const auto& choiceEntry : choices)
            names += Format("%s'%s'", names.empty() ? "" : ", ", choiceEntry.first);
        error = At(asset.text.path, value->position, Format("'%s' takes one of %s", member, names.c_str()));
        return false;
    };
    const auto flag = [&](const char* member, bool& out) {
        const GameJsonValue* value = settings.Find(member);
        if (value == nullptr)
            return true;
        if (value->kind != GameJsonValue::kBool)
        {
            error = At(asset.text.path, value->position, Format("'%s' takes true or false", member));
            return false;
        }
        out = value->boolean;
        return true;
    };
    // -1 means not named, so the setters below are skipped and the texture's own mode stays.
    int wrap = -1, filter = -1;
    // readable starts from the texture's present state, so setting it again at the end changes
    // nothing when the member is absent.
    bool mipMaps = false, linear = false, readable = texture->IsReadable();
    if (!choice("wrap", {{"repeat", 0}, {"clamp", 1}, {"mirror", 2}, {"mirrorOnce", 3}}, wrap) ||
        !choice("filter", {{"point", 0}, {"bilinear", 1}, {"trilinear", 2}}, filter) || !flag("mipMaps", mipMaps) ||
        !flag("linear", linear) || !flag("readable", readable))
        return false;
    if (wrap >= 0)
        texture->SetWrapMode(wrap);
    if (filter >= 0)
        texture->SetFilterMode(filter);
    if (mipMaps)
    {
        // Re-made with its mip chain from the decoded pixels.
        const int width = texture->GetDataWidth();
        const int height = texture->GetDataHeight();
        // The pixels are copied out before Resize changes the texture's format and storage, then
        // written back into the top level, from which the other levels are rebuilt.
        std::vector<ColorRGBAf> colors(static_cast<size_t>(width) * static_cast<size_t>(height));
        texture->GetPixels(0, 0, width, height, 0, colors.data(), 0);
        texture->Resize(width, height, kTexFormatRGBA32, true);
        texture->SetPixels(0, 0, width, height, static_cast<int>(colors.size()), colors.data(), 0, 0);
        texture->RebuildMipMap();
    }
    if (linear)
        texture->SetStoredColorSpaceNoApply(0);
    // Set last, after the mip step has read and written the pixels.
    texture->SetIsReadable(readable);
    return true;
}

// Makes the material with its shader and name and gives it a white main texture if it names none.
// Its properties are read later by FillMaterialProperties, when the textures they name exist.
bool GameFolderReader::MakeMaterial(GameAsset& asset, DataFolderMadeContent& content, core::string& error)
{
    const GameJsonValue& root = asset.text.root;
    GameFolderError failure;
    Material* material = m_Made.Keep(MakeDescribedMaterial(root, content.findShader, failure));
    if (material == nullptr)
    {
        error = At(asset.text.path, failure.position, failure.message);
        return false;
    }
    // The file name is used even if the text has a "name" member.
    material->SetName(asset.name.c_str());
    asset.object = material;
    // The player binds no default texture to an unset slot, so a material without a main texture
    // gets a white one: it draws its colour, as a new material does.
    const GameJsonValue* properties = root.Find("properties");
    if (properties == nullptr || properties->Find("_MainTex") == nullptr)
    {
        // Made on first use and then shared, so the white texture is stored once, and not at all
        // when each material names its own.
        if (m_White == nullptr)
        {
            m_White = m_Made.Keep(static_cast<Texture2D*>(ProduceByType(*TypeOf<Texture2D>())));
            m_White->SetName("White");
            if (!m_White->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
            {
                error = At(asset.text.path, root.position, "could not make the white texture");
                return false;
            }
            ImageReference image;
            // 4 x 4 pixels of 4 bytes each, 64 bytes, all 255: opaque white.
            if (m_White->GetImageReference(0, 0, image))
                std::memset(image.GetImageData(), 0xFF, 4 * 4 * 4);
            content.sharedAssets.push_back(m_White);
        }
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->GetSavedProperties().m_TexEnvs[mainTexture.index].m_Texture = PPtr<Texture>(m_White);
    }
    return true;
}

// A material's properties once every asset exists; its textures are assets of the folder by name.
bool FillMaterialProperties(Material& material, const GameText& text, const std::map<core::string, size_t>& byName,
                            const std::vector<GameAsset>& assets, core::string& error)
{
    // Runs in the second pass of MakeAssets, so a material may name a texture that sorts after it.
    GameFolderError failure;
    const MaterialTextureFinder findTexture = [&](const core::string& name) -> Texture*
    {
        // An unknown name and an asset that is no texture both give null, and the property reader
        // decides what to report.
        const auto found = byName.find(name);
        return found != byName.end() ? dynamic_cast<Texture*>(assets[found->second].object) : nullptr;
    };
    if (ReadDescribedMaterialProperties(material, text.root, findTexture, failure))
        return true;
    error = At(text.path, failure.position, failure.message);
    return false;
}

// The movie's bytes as they are (an empty file stores none), and the clip that plays its sound,
// which the movie fills at run time: it preloads nothing.
bool GameFolderReader::MakeMovie(GameAsset& asset, DataFolderMadeContent& content, core::string& error)
{
    std::string bytes;
    if (!ReadFileBytes(m_Game / asset.path.c_str(), bytes, error, asset.path))
        return false;
    bool loop = false;
    // Without a settings file, or without the member in it, the movie does not loop.
    if (asset.hasText)
        if (const GameJsonValue* value = asset.text.root.Find("m_Loop"))
        {
            if (!ExpectKind(asset.text, *value, GameJsonValue::kBool, "m_Loop", error))
                return false;
            loop = value->boolean;
        }
    auto* clip = m_Made.Keep(static_cast<AudioClip*>(ProduceByType(*TypeOf<AudioClip>())));
    clip->SetName(asset.name.c_str());
    clip->m_PreloadAudioData = false;
    // The clip is listed for storing here because the asset has room for one object, the movie;
    // MakeAssets lists that one itself. Both carry the asset's name, and a reference by that name
    // finds the movie.
    content.sharedAssets.push_back(clip);
    auto* movie = m_Made.Keep(static_cast<MovieTexture*>(ProduceByType(*TypeOf<MovieTexture>())));
    movie->SetName(asset.name.c_str());
    movie->SetLoop(loop);
    movie->SetAudioClipReference(clip);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    movie->GetMovieData().assign(data, data + bytes.size());
    asset.object = movie;
    return true;
}

// Works in three passes: make each object, fill and list them, then compile the controllers. A
// failure returns at once, and what was made so far stays registered in m_Made. Clips get no
// object in any of the passes.
bool GameFolderReader::MakeAssets(DataFolderMadeContent& content, core::string& error)
{
    // Made first, filled once all exist, so assets may refer to each other.
    for (GameAsset& asset : m_Assets)
    {
        if (asset.kind == GameAsset::kTexture && !MakeTexture(asset, error))
            return false;
        if (asset.kind == GameAsset::kMaterial && !MakeMaterial(asset, content, error))
            return false;
        // Made empty here so that references to it resolve in the second pass; its content comes
        // in the third.
        if (asset.kind == GameAsset::kController)
        {
            asset.object = m_Made.Keep(ProduceByType(*TypeOf<AnimatorController>()));
            asset.object->SetName(asset.name.c_str());
        }
        if (asset.kind == GameAsset::kMesh && !MakeMesh(asset, error))
            return false;
        if (asset.kind == GameAsset::kMixer && !MakeMixer(asset, error))
            return false;
        if (asset.kind == GameAsset::kMovie && !MakeMovie(asset, content, error))
            return false;
        if (asset.kind == GameAsset::kTerrain && !MakeTerrain(asset, error))
            return false;
        if (asset.kind == GameAsset::kPrefab && !MakePrefab(asset, error))
            return false;
        // The kinds above are done at this point, and the rest of the loop is for plain objects
        // with a "class".
        if (asset.kind != GameAsset::kObject)
            continue;
        const GameJsonValue* className = asset.text.root.Find("class");
        if (className == nullptr || !className->IsString())
        {
            error = At(asset.text.path, className != nullptr ? className->position : asset.text.root.position,
                       "an asset names its 'class'");
            return false;
        }
        // A script class is tried first, so it wins over an engine class of the same name.
        const int script = ScriptIndex(className->text);
        const TypeRecord* type = script >= 0 ? nullptr : FindTypeByName(className->text.c_str());
        // Components and game objects belong to scenes or prefabs, so they are refused as assets
        // of their own.
        if (script < 0 && (type == nullptr || type->isAbstract || type->IsDerivedFrom(*TypeOf<Component>()) ||
                           type->IsDerivedFrom(*TypeOf<GameObject>())))
        {
            std::vector<core::string> candidates = ConcreteClassNames(*TypeOf<NamedObject>());
            for (const GameScriptClass& scriptClass : m_ScriptClasses)
                candidates.push_back(scriptClass.className);
            // The suffix "as an asset" tells an existing but unsuitable class from one that is
            // unknown.
            error = At(asset.text.path, asset.text.root.FindMember("class")->position, UnknownClassMessage(className->text, candidates) +
                                                                 (type != nullptr ? " as an asset" : ""));
            return false;
        }
        if (script >= 0)
        {
            // A scriptable object: bound to its class as the loader binds a stored one.
            MonoBehaviour* behaviour = m_Made.Keep(static_cast<MonoBehaviour*>(ProduceByType(*TypeOf<MonoBehaviour>())));
            // The same index serves m_ScriptClasses and m_Scripts, because the writer's scripts
            // come from the description, which lists them in that order.
            MonoScript* record = m_Scripts[static_cast<size_t>(script)];
            behaviour->CreateScriptInstance(record->GetScriptingClass(), record);
            asset.object = behaviour;
        }
        else
            asset.object = m_Made.Keep(ProduceByType(*type));
        if (asset.object == nullptr)
        {
            error = At(asset.text.path, className->position, Format("could not make a %s", className->text.c_str()));
            return false;
        }
        // Named before the fields are read, so the object has its name while it is being filled.
        asset.object->SetName(asset.name.c_str());
    }
    for (GameAsset& asset : m_Assets)
    {
        // Clips are the description's: the writer makes and stores them with their resource.
        if (asset.kind == GameAsset::kClip)
            continue;
        if (asset.kind == GameAsset::kMixer)
        {
            // Groups and snapshots are stored objects of their own, so the whole set is listed and
            // not just the mixer.
            for (Object* object : asset.mixer.Objects())
                content.sharedAssets.push_back(object);
            continue;
        }
        if (asset.kind == GameAsset::kMaterial &&
            !FillMaterialProperties(*static_cast<Material*>(asset.object), asset.text, m_AssetsByName, m_Assets, error))
            return false;
        if (asset.kind == GameAsset::kObject && !Fields(*asset.object, asset.text, asset.text.root, kGameClassMember, nullptr, content, error))
            return false;
        if (asset.kind == GameAsset::kPrefab && !FillPrefab(asset, content, error))
            return false;
        if (asset.kind == GameAsset::kTerrain && !FillTerrainPrototypes(asset, error))
            return false;
        // A clip the Animator plays is given its bindings and sampled form, as a clip build gives them.
        if (AnimationClip* clip = dynamic_cast<AnimationClip*>(asset.object);
            clip != nullptr && asset.kind == GameAsset::kObject && !clip->m_Legacy && clip->GetMuscleClip() == nullptr)
            AddBuilderClipBindings(*clip);
        // An asset is named after its file, whatever its text says.
        if (asset.kind == GameAsset::kObject)
            asset.object->SetName(asset.name.c_str());
        // Movies, meshes, textures and controllers need no filling here and just join the list. A
        // controller does so while still empty and is compiled below.
        content.sharedAssets.push_back(asset.object);
    }
    // Controllers once every clip is complete.
    for (GameAsset& asset : m_Assets)
    {
        if (asset.kind != GameAsset::kController)
            continue;
        // Accepts only an asset whose object is an AnimationClip, so a sound of that name is
        // reported as no animation clip.
        const GameClipResolver clipOf = [&](const GameJsonValue& value, core::string& message) -> AnimationClip* {
            const auto found = m_AssetsByName.find(value.text);
            AnimationClip* clip = found != m_AssetsByName.end() ? dynamic_cast<AnimationClip*>(m_Assets[found->second].object) : nullptr;
            if (clip == nullptr)
                message = Format("'%s' names no animation clip asset", value.text.c_str());
            return clip;
        };
        GameFolderError failure;
        if (!CompileGameController(*static_cast<AnimatorController*>(asset.object), asset.text.root, clipOf, failure))
        {
            error = At(asset.text.path, failure.position, failure.message);
            return false;
        }
    }
    return true;
}

// Builds a scene in steps that depend on each other: all game objects, then parents, placement and
// components, then the component fields, and last the active flags and the list for the level
// file. Fields come after the whole scene exists because they may name any object or component in
// it.
bool GameFolderReader::MakeScene(GameScene& scene, DataFolderMadeContent& content, std::vector<Object*>& level,
                                 core::string& error)
{
    const GameText& text = scene.text;
    std::vector<SceneComponent> components;
    // Fetched once for the scene; it serves only as candidates for the message about an unknown
    // class.
    const std::vector<core::string> componentClasses = ConcreteClassNames(*TypeOf<Component>());
    for (size_t i = 0; i < scene.objects.size(); ++i)
    {
        SceneObject& described = scene.objects[i];
        // Made inactive, so building it wakes nothing; stored with its own flag. An object that
        // lists a RectTransform (canvas UI) gets one in its Transform's place.
        bool rect = false;
        if (const GameJsonValue* list = described.value->Find("components"); list != nullptr && list->IsArray())
            for (const GameJsonValue& entry : list->elements)
                if (const GameJsonValue* className = entry.IsObject() ? entry.Find("class") : nullptr)
                    rect = rect || (className->IsString() && className->text == "RectTransform");
        // The kind of transform is fixed at creation, which is why the component list was searched
        // beforehand. The new object must hold exactly one component, because the code below takes
        // the one at index 0 as its transform.
        GameObject* gameObject =
            m_Made.Keep(CreateGameObject(described.name.c_str(), false, 0, rect ? "RectTransform" : "Transform", nullptr));
        if (gameObject == nullptr || gameObject->GetComponentCount() != 1)
        {
            error = At(text.path, described.value->position, "could not make the game object");
            return false;
        }
        gameObject->SetSelfActiveInternal(false);
        described.gameObject = gameObject;
    }
    for (size_t i = 0; i < scene.objects.size(); ++i)
    {
        SceneObject& described = scene.objects[i];
        const GameJsonValue& value = *described.value;
        GameObject& gameObject = *described.gameObject;
        // Relies on the count checked above: the first component is the Transform or RectTransform
        // the object was created with.
        Transform& transform = static_cast<Transform&>(gameObject.GetComponentAtIndex(0));
        // The parent may be listed after the child, so parents are set in this second loop, when
        // each object has its transform. The position in the text is local to the parent.
        if (described.parent >= 0)
            transform.SetParent(&static_cast<Transform&>(scene.objects[static_cast<size_t>(described.parent)].gameObject->GetComponentAtIndex(0)),
                                Transform::kLocalPositionStays);
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (const GameJsonValue* position = value.Find("position"))
        {
            if (!ReadVector(text, *position, "position", v, 3, error))
                return false;
            transform.SetLocalPosition(Vector3f(v[0], v[1], v[2]));
        }
        if (const GameJsonValue* rotation = value.Find("rotation"))
        {
            // Four elements are read as a quaternion. Any other shape is read as three numbers, so
            // a wrong count gets the message for three, and the text added below mentions the
            // four.
            const size_t count = rotation->IsArray() ? rotation->elements.size() : 0;
            if (count != 4 && !ReadVector(text, *rotation, "rotation", v, 3, error))
            {
                error += " (Euler degrees) or 4 (a quaternion x, y, z, w)";
                return false;
            }
            if (count == 4 && !ReadVector(text, *rotation, "rotation", v, 4, error))
                return false;
            const float kDegrees = 3.14159265358979f / 180.0f;
            // A quaternion is normalised, so its length in the text does not matter. Angles are
            // given in degrees: [0, 90, 0] becomes about (0, 0.707, 0, 0.707).
            transform.SetLocalRotation(count == 4 ? Normalize(Quaternionf(v[0], v[1], v[2], v[3]))
                                                  : EulerToQuaternion(Vector3f(v[0], v[1], v[2]) * kDegrees));
        }
        if (const GameJsonValue* scale = value.Find("scale"))
        {
            if (!ReadVector(text, *scale, "scale", v, 3, error))
                return false;
            transform.SetLocalScale(Vector3f(v[0], v[1], v[2]));
        }
        if (const GameJsonValue* tag = value.Find("tag"))
        {
            if (!ExpectKind(text, *tag, GameJsonValue::kString, "tag", error))
                return false;
            // An empty tag means 0, untagged, without a lookup. The table gives a negative number
            // for a name it does not know.
            const int32_t number = tag->text.empty() ? 0 : m_TagNames->TagFromName(tag->text);
            if (number < 0)
            {
                error = At(text.path, tag->position, Format("the tag '%s' is neither built in nor listed in game.json's tags",
                                                            tag->text.c_str()));
                return false;
            }
            gameObject.SetTag(static_cast<uint16_t>(number));
        }
        if (const GameJsonValue* layer = value.Find("layer"))
        {
            if (!layer->IsNumber() || !layer->integer || layer->number < 0 || layer->number > 31)
            {
                error = At(text.path, layer->position, "'layer' takes a layer number, 0 to 31");
                return false;
            }
            gameObject.SetLayer(static_cast<int>(layer->number));
        }
        const GameJsonValue* list = value.Find("components");
        if (list == nullptr)
            continue;
        if (!ExpectKind(text, *list, GameJsonValue::kArray, "components", error))
            return false;
        // One list per game object, passed to each ListedComponent call for that object.
        std::vector<Component*> claimed;
        for (const GameJsonValue& entry : list->elements)
        {
            if (!ExpectKind(text, entry, GameJsonValue::kObject, "components", error))
                return false;
            const GameJsonValue* className = entry.Find("class");
            if (className == nullptr || !className->IsString())
            {
                error = At(text.path, className != nullptr ? className->position : entry.position, "a component names its 'class'");
                return false;
            }
            SceneComponent component;
            component.owner = static_cast<int>(i);
            component.value = &entry;
            const int script = ScriptIndex(className->text);
            // As with assets, a script class hides an engine class of the same name.
            const TypeRecord* type = script >= 0 ? TypeOf<MonoBehaviour>() : FindTypeByName(className->text.c_str());
            // A bare MonoBehaviour is refused, since without a script there is nothing for it to
            // run.
            if (type == nullptr || type->isAbstract || !type->IsDerivedFrom(*TypeOf<Component>()) ||
                (script < 0 && type == TypeOf<MonoBehaviour>()))
            {
                std::vector<core::string> candidates = componentClasses;
                for (const GameScriptClass& scriptClass : m_ScriptClasses)
                    candidates.push_back(scriptClass.className);
                error = At(text.path, entry.FindMember("class")->position, UnknownClassMessage(className->text, candidates));
                return false;
            }
            if (type == TypeOf<Transform>() || type == TypeOf<RectTransform>())
                component.component = &transform; // its fields go onto the game object's own
            else
            {
                // Adds or finds the component for this entry; the type has been checked to be a
                // concrete component class by now.
                component.component = ListedComponent(gameObject, *type, claimed);
                if (component.component == nullptr)
                {
                    error = At(text.path, className->position, Format("could not add a %s", className->text.c_str()));
                    return false;
                }
            }
            if (script >= 0)
            {
                auto* behaviour = static_cast<MonoBehaviour*>(component.component);
                // Binding the script should create the managed instance. If none exists
                // afterwards, the class cannot be used as a component, and its fields would have
                // nowhere to go.
                behaviour->SetScript(m_Scripts[static_cast<size_t>(script)]->GetInstanceID());
                if (behaviour->GetCachedScriptingObject() == nullptr)
                {
                    error = At(text.path, className->position,
                               Format("the script class '%s' has no instance (is it a MonoBehaviour?)", className->text.c_str()));
                    return false;
                }
                component.scriptClass = className->text;
            }
            // Fields are not read yet: they may name objects whose components this loop has still
            // to add.
            components.push_back(component);
        }
    }
    // Fields once every object and component exists, so references find them.
    for (const SceneComponent& component : components)
        if (!Fields(*component.component, text, *component.value, kGameClassMember, &scene, content, error))
            return false;
    for (SceneObject& described : scene.objects)
    {
        // Objects are active unless the text says otherwise.
        const GameJsonValue* active = described.value->Find("active");
        if (active != nullptr && active->kind != GameJsonValue::kBool)
        {
            error = At(text.path, active->position, "'active' takes true or false");
            return false;
        }
        // Up to here each object was inactive, so fields were written without waking anything. Now
        // it gets the flag it is stored with.
        described.gameObject->SetSelfActiveInternal(active == nullptr || active->boolean);
        // The game object comes first and its components follow, the transform among them.
        level.push_back(described.gameObject);
        for (int c = 0; c < described.gameObject->GetComponentCount(); ++c)
            level.push_back(&described.gameObject->GetComponentAtIndex(c));
    }
    // Each scene gets render settings, with defaults when the text has none. References in them
    // may name objects of this scene.
    RenderSettings* settings = m_Made.Keep(static_cast<RenderSettings*>(ProduceByType(*TypeOf<RenderSettings>())));
    if (const GameJsonValue* described = text.root.Find("renderSettings"))
        if (!Fields(*settings, text, *described, {}, &scene, content, error))
            return false;
    level.push_back(settings);
    return true;
}

// Runs inside WriteDataFolder through the makeContent callback. It makes the tag table, the assets
// and then one level for each scene, in the order of game.json.
bool GameFolderReader::Make(DataFolderMadeContent& content, core::string& error)
{
    // Taken first, since both assets and scenes look up script records by index.
    m_Scripts = content.scripts;
    // Installed before anything is made, so it can also undo a partial build. Besides destroying
    // the objects it clears the raw pointers to them, which would otherwise dangle.
    content.release = [this] {
        m_Made.Release();
        m_White = nullptr;
        m_TagNames = nullptr;
        m_Builtins.clear();
        m_PrefabComponents.clear();
        for (GameAsset& asset : m_Assets)
            asset.object = nullptr;
    };
    m_TagNames = m_Made.Keep(static_cast<TagManager*>(ProduceByType(*TypeOf<TagManager>())));
    // The first tag gets kFirstCustomTag, the next one that plus 1, and so on. The description
    // carries the same list in the same order, so the numbers stored in scenes match the names
    // stored in the tag manager.
    for (size_t i = 0; i < m_Tags.size(); ++i)
        m_TagNames->RegisterTag(TagManager::kFirstCustomTag + static_cast<int32_t>(i), m_Tags[i]);
    if (!MakeAssets(content, error))
        return false;
    for (GameScene& scene : m_Scenes)
    {
        // The new level is the last element while its scene is made, so the reference passed below
        // stays valid until the next round.
        content.levels.emplace_back();
        if (!MakeScene(scene, content, content.levels.back(), error))
            return false;
    }
    return true;
}

// Writes the section of "settings" that has the manager's class name into the manager. Managers
// without a section are left as the writer made them.
bool GameFolderReader::EditManager(Object& manager, core::string& error)
{
    const GameJsonValue* settings = m_GameText.root.Find("settings");
    if (settings == nullptr)
        return true;
    const GameJsonValue::Member* section = settings->FindMember(manager.GetTypeRecord()->className);
    // The managers are written before any asset is made: their references reach built-ins only.
    return section == nullptr || Fields(manager, m_GameText, section->value, {}, nullptr, m_ManagerContent, error);
}

namespace
{
// The WAV file's samples as floats, read by the audio kit's own WAV reader on a system of its own
// that mixes nothing (the non-realtime mode starts no thread and opens no device).
bool DecodeWave(const std::string& path, DataFolderDescription::AudioClip& clip, core::string& why)
{
    // The mixing mode is a switch for the whole process. It is saved here and put back at the
    // function's end, and there is no early return in between.
    const bool wasNonRealtime = audiokit::IsNonRealtimeMixing();
    audiokit::SetNonRealtimeMixing(true);
    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
    // The calls below form a chain: each runs only while result is still FMOD_OK. The first error
    // is therefore the one reported, and control still reaches the releases at the end.
    FMOD_RESULT result = FMOD::System_Create(&system);
    if (result == FMOD_OK)
        result = system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    if (result == FMOD_OK)
        result = system->init(1, FMOD_INIT_NORMAL, nullptr);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    // Tells the library to expect a WAV file instead of trying its other formats first.
    info.suggestedsoundtype = FMOD_SOUND_TYPE_WAV;
    if (result == FMOD_OK)
        result = system->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATESAMPLE, &info, &sound);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    float frequency = 0.0f;
    unsigned bytes = 0;
    if (result == FMOD_OK)
        result = sound->getFormat(nullptr, &format, &channels, nullptr);
    if (result == FMOD_OK)
        result = sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    if (result == FMOD_OK)
        result = sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES);
    // Bytes for one sample of one channel; 0 marks a format this function does not convert, and
    // the next test turns that into an error.
    const int width = format == FMOD_SOUND_FORMAT_PCM8 ? 1 : format == FMOD_SOUND_FORMAT_PCM16 ? 2
                      : format == FMOD_SOUND_FORMAT_PCM24 ? 3 : format == FMOD_SOUND_FORMAT_PCMFLOAT ? 4 : 0;
    if (result == FMOD_OK && (width == 0 || channels <= 0))
        result = FMOD_ERR_FORMAT;
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0;
    unsigned secondBytes = 0;
    // Locking gives access to the decoded bytes in memory. A file without samples skips it and
    // succeeds with no frames.
    if (result == FMOD_OK && bytes > 0)
        result = sound->lock(0, bytes, &first, &second, &firstBytes, &secondBytes);
    if (result == FMOD_OK && first != nullptr)
    {
        const unsigned char* at = static_cast<const unsigned char*>(first);
        // Counts single samples, not sample groups: stereo data stays interleaved, left then
        // right.
        clip.frames.reserve(firstBytes / unsigned(width));
        // The bound leaves out an incomplete sample at the end.
        for (unsigned i = 0; i + unsigned(width) <= firstBytes; i += unsigned(width))
        {
            // Each integer width is divided by its negative limit, so values fall in -1 up to just
            // under 1. The 16-bit bytes 00 40 are 16384, which gives 0.5. For 24 bits the
            // exclusive-or and subtraction extend the sign: 00 00 80 is 0x800000, becomes 0 and
            // then -8388608, which gives -1. Float samples are copied unchanged.
            float value = 0.0f;
            if (width == 1)
                value = float(int8_t(at[i])) / 128.0f;
            else if (width == 2)
                value = float(int16_t(uint16_t(at[i] | at[i + 1] << 8))) / 32768.0f;
            else if (width == 3)
                value = float(((at[i] | at[i + 1] << 8 | at[i + 2] << 16) ^ 0x800000) - 0x800000) / 8388608.0f;
            else
                std::memcpy(&value, at + i, 4);
            clip.frames.push_back(value);
        }
        // Ends the access; must come before the sound is released.
        sound->unlock(first, second, firstBytes, secondBytes);
    }
    // Also set after an error, with whatever was read; the caller drops the clip in that case.
    clip.channels = channels;
    clip.frequency = int32_t(frequency);
    // The sound belongs to the system, so it goes first.
    if (sound != nullptr)
        sound->release();
    if (system != nullptr)
        system->release();
    audiokit::SetNonRealtimeMixing(wasNonRealtime);
    if (result != FMOD_OK)
        why = FMOD_ErrorString(result);
    return result == FMOD_OK;
}
} // namespace

namespace
{
// An MP3 or module file as the kit opens it by detection: its type, channels, rate and length, and
// its bytes for the clip's bank.
bool DescribeEncoded(const std::string& path, DataFolderDescription::AudioClip& clip, core::string& why)
{
    // Saves and restores the process-wide mode as DecodeWave does, and chains its calls in the
    // same way.
    const bool wasNonRealtime = audiokit::IsNonRealtimeMixing();
    audiokit::SetNonRealtimeMixing(true);
    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = FMOD::System_Create(&system);
    if (result == FMOD_OK)
        result = system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    if (result == FMOD_OK)
        result = system->init(1, FMOD_INIT_NORMAL, nullptr);
    // The sound stays compressed, since it is opened for its properties only. Accurate time makes
    // the library scan the file, so that the length of an MP3 with a changing bit rate is right,
    // and the MPEG search looks past leading data for the first valid header.
    if (result == FMOD_OK)
        result = system->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_ACCURATETIME | FMOD_MPEGSEARCH,
                                     nullptr, &sound);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    int channels = 0;
    float frequency = 0.0f;
    unsigned frames = 0;
    if (result == FMOD_OK)
        result = sound->getFormat(&type, nullptr, &channels, nullptr);
    if (result == FMOD_OK)
        result = sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    if (result == FMOD_OK)
        result = sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    const bool tracker = type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M ||
                         type == FMOD_SOUND_TYPE_XM;
    // Judges by what the library found, not by the extension: a WAV file renamed to ".mp3" is
    // refused here.
    if (result == FMOD_OK && type != FMOD_SOUND_TYPE_MPEG && !tracker)
        result = FMOD_ERR_FORMAT;
    if (sound != nullptr)
        sound->release();
    if (system != nullptr)
        system->release();
    audiokit::SetNonRealtimeMixing(wasNonRealtime);
    if (result == FMOD_OK)
    {
        // Read after the library has let go of the file. These are the bytes that are stored,
        // exactly as in the game folder.
        std::string bytes; // read whole, not a character at a time through a stream iterator
        if (ReadCacheInputFile(path, bytes))
            clip.encoded.assign(bytes.begin(), bytes.end());
        clip.encodedType = int32_t(type);
        clip.encodedFrames = frames;
        clip.channels = channels;
        clip.frequency = int32_t(frequency);
        clip.isTrackerFormat = tracker;
        // A file that could not be read and an empty one both leave encoded empty and are reported
        // in the same way.
        if (clip.encoded.empty())
            result = FMOD_ERR_FILE_EOF;
    }
    if (result != FMOD_OK)
        why = FMOD_ErrorString(result);
    return result == FMOD_OK;
}
} // namespace

// Reads one sound file and adds it to the description's clips. This happens while the folder is
// described, before any file is written, so a damaged sound stops the build early.
bool GameFolderReader::DescribeClip(const GameAsset& asset, DataFolderDescription& description, core::string& error)
{
    DataFolderDescription::AudioClip clip;
    clip.name = asset.name;
    core::string why;
    std::string extension = fs::path(asset.path.c_str()).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string path = (m_Game / asset.path.c_str()).string();
    // WAV files are decoded to samples and the other kinds are kept encoded; each reader gives its
    // reason in why.
    if (extension == ".wav" ? !DecodeWave(path, clip, why) : !DescribeEncoded(path, clip, why))
    {
        error = Format("%s:1:1: the sound does not read: %s", asset.path.c_str(), why.c_str());
        return false;
    }
    // Applied after the file is read, so "m_IsTrackerFormat" in the settings replaces what was
    // detected.
    if (asset.hasText)
    {
        const GameJsonValue& root = asset.text.root;
        // A missing member leaves the value as the reader or the clip's default set it.
        const auto flag = [&](const char* name, bool& out) {
            if (const GameJsonValue* value = root.Find(name))
            {
                if (!ExpectKind(asset.text, *value, GameJsonValue::kBool, name, error))
                    return false;
                out = value->boolean;
            }
            return true;
        };
        if (const GameJsonValue* value = root.Find("m_LoadType"))
        {
            if (!ExpectKind(asset.text, *value, GameJsonValue::kNumber, "m_LoadType", error))
                return false;
            // The kind check above accepts fractions, so whole numbers are tested for here before
            // the cast.
            if (!value->integer || value->number < 0 || value->number > 2)
            {
                error = Format("%s:%u:%u: 'm_LoadType' is 0, 1 or 2", asset.path.c_str(), value->position.line,
                               value->position.column);
                return false;
            }
            clip.loadType = int32_t(value->number);
        }
        if (!flag("m_PreloadAudioData", clip.preloadAudioData) || !flag("m_LoadInBackground", clip.loadInBackground) ||
            !flag("m_IsTrackerFormat", clip.isTrackerFormat))
            return false;
    }
    description.clips.push_back(std::move(clip));
    return true;
}

// Translates game.json and the clips into the writer's description and installs the two callbacks
// that do the rest during the write. The remaining values of game.json are checked on the way. A
// failure leaves the description partly filled, and it should then be discarded.
bool GameFolderReader::Describe(DataFolderDescription& description, const core::string& scriptsAssembly, core::string& error)
{
    const GameJsonValue& root = m_GameText.root;
    description.scenes.clear();
    // A scene "level0" is listed as "Assets/Scenes/level0.nimbo", in the order of game.json.
    for (const GameScene& scene : m_Scenes)
        description.scenes.push_back("Assets/Scenes/" + scene.name + ".nimbo");
    for (const GameAsset& asset : m_Assets)
        if (asset.kind == GameAsset::kClip && !DescribeClip(asset, description, error))
            return false;
    if (const GameJsonValue* settings = root.Find("settings"))
    {
        // The allowed names are class names, because EditManager looks a section up by the class
        // of the manager it is given.
        if (!ExpectKind(m_GameText, *settings, GameJsonValue::kObject, "settings", error) ||
            !CheckAllowedMembers(m_GameText, *settings,
                                 {"PlayerSettings", "InputManager", "TagManager", "TimeManager", "QualitySettings",
                                  "GraphicsSettings", "Physics2DSettings", "PhysicsManager", "AudioManager"},
                                 "'settings' (the settings managers by class)", error))
            return false;
    }
    // Copies an optional string; when the member is absent, out keeps the default it came with.
    const auto text = [&](const char* name, core::string& out) {
        if (const GameJsonValue* value = root.Find(name))
        {
            if (!ExpectKind(m_GameText, *value, GameJsonValue::kString, name, error))
                return false;
            out = value->text;
        }
        return true;
    };
    // Accepts whole numbers within both limits, ends included, and leaves out alone when the
    // member is absent. The test comes before the cast, so the value fits.
    const auto number = [&](const char* name, int32_t low, int32_t high, int32_t& out) {
        if (const GameJsonValue* value = root.Find(name))
        {
            if (!value->IsNumber() || !value->integer || value->number < low || value->number > high)
            {
                error = At(m_GameText.path, value->position, Format("'%s' takes a whole number from %d to %d", name, low, high));
                return false;
            }
            out = static_cast<int32_t>(value->number);
        }
        return true;
    };
    core::string company;
    // -1 means that game.json names no quality level, and the edit callback then leaves the
    // manager's own.
    int32_t quality = -1;
    if (!text("productName", description.productName) || !text("companyName", company) ||
        !number("screenWidth", 1, 16384, description.defaultScreenWidth) ||
        !number("screenHeight", 1, 16384, description.defaultScreenHeight) || !number("qualityLevel", 0, 63, quality))
        return false;
    // Naming one of the two is enough; the other keeps the description's default.
    if (root.Find("screenWidth") != nullptr || root.Find("screenHeight") != nullptr)
    {
        // A game that names its size runs windowed at it.
        description.defaultIsFullScreen = false;
        description.defaultIsNativeResolution = false;
        description.displayResolutionDialog = 0;
    }
    // The same list that Make numbers its tag table from, so the order must be kept.
    description.tags = m_Tags;
    // Native plug-ins the player loads at start, by name from the data folder's "Plugins"
    // folder: a name is a file name there, never a path.
    if (const GameJsonValue* plugins = root.Find("preloadedPlugins"))
    {
        if (!ExpectKind(m_GameText, *plugins, GameJsonValue::kArray, "preloadedPlugins", error))
            return false;
        for (const GameJsonValue& plugin : plugins->elements)
        {
            if (!ExpectKind(m_GameText, plugin, GameJsonValue::kString, "preloadedPlugins", error))
                return false;
            if (plugin.text.empty() || plugin.text.find('/') != core::string::npos ||
                plugin.text.find('\\') != core::string::npos || plugin.text.find("..") != core::string::npos)
            {
                error = At(m_GameText.path, plugin.position,
                           "'preloadedPlugins' names plug-ins of the data folder's Plugins folder, without a path");
                return false;
            }
            description.preloadedPlugins.push_back(plugin.text);
        }
    }
    if (const GameJsonValue* layers = root.Find("layers"))
    {
        if (!ExpectKind(m_GameText, *layers, GameJsonValue::kObject, "layers", error))
            return false;
        for (const GameJsonValue::Member& layer : layers->members)
        {
            char* end = nullptr;
            // The member's name is the layer number as text. "8" gives 8; "8a" stops before the
            // end and an empty name reads nothing, and both are refused. Numbers below 8 are left
            // to the built-in layers.
            const long index = std::strtol(layer.name.c_str(), &end, 10);
            if (end == layer.name.c_str() || *end != '\0' || index < 8 || index > 31 || !layer.value.IsString())
            {
                error = At(m_GameText.path, layer.position, "'layers' maps a user layer's number (8 to 31) to its name");
                return false;
            }
            description.layers.emplace_back(static_cast<int32_t>(index), layer.value.text);
        }
    }
    // A game without scripts carries the runtime the player starts, and no script manager.
    description.scripting.enabled = !scriptsAssembly.empty();
    description.scripting.runtimeLibrary = m_Tools.runtimeLibrary;
    description.scripting.corlib = m_Tools.corlib;
    description.scripting.engineAssembly = m_Tools.engineAssembly;
    if (scriptsAssembly.empty())
    {
        description.runtimeLibrary = m_Tools.runtimeLibrary;
        description.corlib = m_Tools.corlib;
    }
    else
    {
        description.scripting.gameAssemblies = {scriptsAssembly};
        // The order fixes each script's index, which Make later uses in the records that the
        // writer hands back.
        for (const GameScriptClass& scriptClass : m_ScriptClasses)
            description.scripting.scripts.push_back(
                {scriptClass.className, scriptClass.classNamespace, kGameScriptAssemblyName});
    }
    // The sorting layers in their order, "Default" among them (first when not named), as the
    // TagManager's own entries: the default's id is 0, the others' 1, 2, ... in order.
    std::string sortingLayers;
    if (const GameJsonValue* layers = root.Find("sortingLayers"))
    {
        if (!ExpectKind(m_GameText, *layers, GameJsonValue::kArray, "sortingLayers", error))
            return false;
        std::vector<core::string> names;
        for (const GameJsonValue& layer : layers->elements)
        {
            // Rejects names that are empty, repeated or not text, so each layer can be told apart
            // by its name.
            if (!layer.IsString() || layer.text.empty() || std::find(names.begin(), names.end(), layer.text) != names.end())
            {
                error = At(m_GameText.path, layer.position, "'sortingLayers' lists each layer's name once");
                return false;
            }
            names.push_back(layer.text);
        }
        // A game may list "Default" itself to place layers behind it; otherwise it goes in front
        // of the named ones.
        if (std::find(names.begin(), names.end(), "Default") == names.end())
            names.insert(names.begin(), "Default");
        sortingLayers = "{\"m_SortingLayers\": [";
        // The counter moves on only for layers other than "Default", wherever that stands: "Back",
        // "Default", "Front" get the ids 1, 0 and 2.
        uint32_t next = 1;
        for (size_t i = 0; i < names.size(); ++i)
        {
            // The names are escaped because this text is parsed again as JSON in the edit
            // callback.
            sortingLayers += Format("%s{\"name\": \"%s\", \"uniqueID\": %u}", i == 0 ? "" : ", ",
                                    JsonEscaped(names[i]).c_str(), names[i] == "Default" ? 0u : next++)
                                 .c_str();
        }
        sortingLayers += "]}";
    }
    const std::string companyName = company.c_str();
    // Called during the write with a manager to edit, after Describe has returned; quality,
    // company and sorting layers are therefore captured by value. The special members are applied
    // first and EditManager last, so a value in "settings" wins over the short form at the top of
    // game.json.
    description.editManager = [this, quality, companyName, sortingLayers](Object& manager, core::string* failure) {
        core::string message;
        if (!sortingLayers.empty() && std::strcmp(manager.GetTypeRecord()->className, "TagManager") == 0)
        {
            GameJsonValue layers;
            GameFolderError ignored;
            if (!ParseGameJson(sortingLayers.data(), sortingLayers.size(), layers, message) ||
                !ReadObjectDescription(manager, layers, {}, {}, ignored))
            {
                if (failure != nullptr)
                    *failure = "the sorting layers could not be written: " + message + ignored.message;
                return false;
            }
        }
        if (PlayerSettings* player = dynamic_cast<PlayerSettings*>(&manager); player != nullptr && !companyName.empty())
            player->companyName = companyName.c_str();
        // The level goes through the same JSON reader as other fields, so this code needs only the
        // manager's class name and not its type.
        if (quality >= 0 && std::strcmp(manager.GetTypeRecord()->className, "QualitySettings") == 0)
        {
            const core::string text = Format("{\"m_CurrentQuality\": %d}", quality);
            GameJsonValue current;
            GameFolderError ignored;
            if (ParseGameJson(text.data(), text.size(), current, message))
                ReadObjectDescription(manager, current, {}, {}, ignored);
        }
        if (EditManager(manager, message))
            return true;
        if (failure != nullptr)
            *failure = message;
        return false;
    };
    // Makes the assets and scenes when the writer asks for them; the reader behind this pointer
    // must still exist then.
    description.makeContent = [this](DataFolderMadeContent& content, core::string* failure) {
        core::string message;
        if (Make(content, message))
            return true;
        if (failure != nullptr)
            *failure = message;
        return false;
    };
    return true;
}
} // namespace

bool CheckGameFolderTexts(const core::string& gameFolder, core::string& error)
{
    GameFolderReader reader(fs::path(gameFolder.c_str()), GameFolderTools());
    return reader.Read(error);
}

// Returns a reference to the variable itself, so its content changes when the write ends; copy it
// to keep it longer.
const core::string& GetGameFolderScriptingFolder()
{
    return s_ScriptingFolder;
}

// Runs the whole build: read, compile, describe, write to a temporary folder, then put that in
// place. Up to the renames at the end the target is left untouched, so a failing build keeps the
// earlier data folder.
bool WriteGameDataFolder(const core::string& gameFolder, const core::string& dataFolder, const GameFolderTools& tools,
                         core::string& error)
{
    // Declared outside the write, because the description's callbacks refer to it until
    // WriteDataFolder returns.
    GameFolderReader reader(fs::path(gameFolder.c_str()), tools);
    if (!reader.Read(error))
        return false;
    std::error_code code;
    // Absolute, since the compiler runs in the game folder.
    fs::path target = fs::absolute(fs::path(dataFolder.c_str()), code).lexically_normal();
    // "out/Game_Data/" normalises to a path with an empty last part; its parent is the folder that
    // was meant. The names below are built from that last part.
    if (target.filename().empty())
        target = target.parent_path();
    if (fs::exists(target, code) && !fs::is_directory(target, code))
    {
        error = Format("%s: exists and is not a folder", target.string().c_str());
        return false;
    }
    // An earlier folder is replaced only when it is a data folder.
    if (fs::is_directory(target, code) && !fs::is_empty(target, code) && !fs::exists(target / "globalgamemanagers", code))
    {
        error = Format("%s: a folder that is not a data folder is in the way", target.string().c_str());
        return false;
    }
    // The process id keeps two builds of one target from sharing working folders. For process 4321
    // and target "Game_Data" the temporary folder is ".Game_Data.partial.4321".
    const std::string stamp = Format(".%d", static_cast<int>(getpid())).c_str();
    // Placed beside the target, so that it can be renamed into place without copying across file
    // systems.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".partial" + stamp);
    const fs::path scratch = target.parent_path() / ("." + target.filename().string() + ".scripts" + stamp);
    // Removes both working folders and ignores errors, so it does not hide the error being
    // reported. After a successful rename the temporary name no longer exists and removing it does
    // nothing.
    const auto cleanUp = [&] {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        fs::remove_all(scratch, ignored);
    };
    core::string assembly;
    if (reader.HasScripts())
    {
        std::vector<GameScriptClass> classes;
        fs::create_directories(scratch, code);
        assembly = (scratch / kGameScriptAssemblyName).string().c_str();
        // If the scratch folder could not be made, the compiler is not started and the message is
        // set below; otherwise the compiler has set its own.
        if (code || !CompileGameScripts(gameFolder, reader.ScriptFiles(), tools, assembly, classes, error))
        {
            if (code)
                error = Format("%s: cannot be created: %s", scratch.string().c_str(), code.message().c_str());
            cleanUp();
            return false;
        }
        // Must come before Describe, which lists these classes as the description's scripts.
        reader.SetScriptClasses(std::move(classes));
    }
    DataFolderDescription description;
    if (!reader.Describe(description, assembly, error))
    {
        cleanUp();
        return false;
    }
    // Set just around the write, so that code running inside it can find the folder the assemblies
    // are in. It is cleared on failure too, since the result is kept in a variable first.
    s_ScriptingFolder = temporary.string().c_str();
    const bool written = WriteDataFolder(temporary.string().c_str(), description, &error);
    s_ScriptingFolder.clear();
    if (written)
    {
        // The written folder takes the place of the earlier one in two renames.
        const fs::path previous = target.parent_path() / ("." + target.filename().string() + ".previous" + stamp);
        // The earlier folder is moved aside, not deleted, so it can be put back if the second
        // rename fails.
        const bool hadPrevious = fs::exists(target, code);
        if (hadPrevious)
            fs::rename(target, previous, code);
        // Skipped when moving the earlier folder failed, because the target name is then still
        // taken.
        if (!code)
            fs::rename(temporary, target, code);
        if (code)
        {
            error = Format("%s: cannot be put in place: %s", target.string().c_str(), code.message().c_str());
            // Puts the earlier folder back under its name, if it was moved and the name is free.
            // The message was formed above, before code is used again.
            if (hadPrevious && !fs::exists(target))
                fs::rename(previous, target, code);
            cleanUp();
            return false;
        }
        // The old content goes only after the new folder has its name.
        if (hadPrevious)
            fs::remove_all(previous, code);
    }
    // Reached after a failed write as well: the partial folder and the compiled scripts are
    // removed, and the writer's message is already in error.
    cleanUp();
    return written;
}
