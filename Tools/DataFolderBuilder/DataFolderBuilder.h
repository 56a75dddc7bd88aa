#pragma once
// Writes player data folders from live engine objects: each object goes through its own class
// Transfer (with its generated type tree) into a serialized file of format version 17, so the
// files are exactly what the player's reader expects. Used by tests, later tools and the demo.
// Needs the object model initialized; main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Tools/DataFolderBuilder/AssetBundleWriter.h"
#include "Tools/DataFolderBuilder/LightmapSettingsBuilder.h"
#include "Tools/DataFolderBuilder/OcclusionBuilder.h"
#include "Tools/DataFolderBuilder/RenderSettingsBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class GameObject;
class Object;
class TypeTree;

// One serialized file being assembled. References between objects added to the same builder
// are stored as local references (file id 0), references to objects named as external as
// (file index, local id) with the file in the externals table; any other reference is stored as
// null.
class SerializedFileBuilder
{
public:
    // The object stays owned by the caller and must live until Build returns.
    void AddObject(int64_t localIdentifier, Object& object);
    // The same, stored as the given bytes in place of the object's own write, under its class's
    // type tree: a shader's filled program container, which the engine's writer never stores.
    void AddObjectBytes(int64_t localIdentifier, Object& object, std::vector<uint8_t> bytes);
    // The object is written into another file of the same folder, at that path (as the player
    // opens it) and local identifier. Paths enter the externals table in order of first use;
    // file index n is the n-th entry.
    void AddExternalObject(Object& object, const core::string& path, int64_t localIdentifier);
    // The entry of `previous` (compared by address only, it may be gone) writes `object` instead,
    // under the same local identifier: a game object's Transform that became a RectTransform.
    void ReplaceObject(const Object* previous, Object& object);
    // Applied to each generated type tree before it is stored, to write the layouts of other
    // engine versions (fields of other types or names) that the tolerant reader must take.
    void SetTypeTreeEdit(std::function<void(int32_t classID, TypeTree& tree)> edit)
    {
        m_Edit = std::move(edit);
    }
    // Without type trees the file stores each class's type hash instead (zero unless given).
    void SetTypeTrees(bool typeTrees) { m_TypeTrees = typeTrees; }
    void SetTypeHash(int32_t classID, const Hash128& hash) { m_TypeHashes[classID] = hash; }
    // A script type entry (class 114) without objects, after the objects' types.
    void AddScriptType(const Hash128& scriptID, const Hash128& typeHash)
    {
        m_ScriptTypes.push_back({scriptID, typeHash});
    }
    // The whole file; empty when an object could not be written.
    std::vector<uint8_t> Build() const;
    // False when the file cannot be written, with the error (naming the path and the system's
    // reason) stored in error when given, else logged.
    bool WriteToFile(const core::string& path, core::string* error = nullptr) const;

private:
    struct Entry
    {
        int64_t localIdentifier;
        Object* object;
        std::vector<uint8_t> bytes;
        bool storedBytes = false;
    };
    std::vector<Entry> m_Objects;
    std::vector<core::string> m_Externals;
    std::map<int32_t, std::pair<int32_t, int64_t>> m_ExternalObjects; // by instance id
    std::function<void(int32_t, TypeTree&)> m_Edit;
    bool m_TypeTrees = true;
    std::map<int32_t, Hash128> m_TypeHashes;
    std::vector<std::pair<Hash128, Hash128>> m_ScriptTypes;
};

// The scripting part of a data folder: the runtime, the class library and the script assemblies.
struct DataFolderScripting
{
    bool enabled = false;
    // Copied to "Mono/mono.dll" and "Managed/mono/4.5/mscorlib.dll", with the class library's native
    // helper beside it and "Mono/etc/mono/config" mapping the helper.
    core::string runtimeLibrary;
    core::string corlib;
    // Copied to "Managed/NimboEngine.dll"; when empty the name is still listed but no file is written.
    core::string engineAssembly;
    // Copied into "Managed" under their file names (with "<file>.mdb", their debug symbols, when
    // beside them) and listed after the engine assembly.
    std::vector<core::string> gameAssemblies;
    // Further names listed after those, without files.
    std::vector<core::string> extraAssemblyNames;
    // One MonoScript per class, written into "globalgamemanagers.assets" after its PreloadData
    // (local ids 2, 3, ...) and listed in the MonoManager's "m_Scripts".
    struct ScriptClass
    {
        core::string className;
        core::string classNamespace;
        core::string assemblyName;
        int32_t executionOrder = 0;
    };
    std::vector<ScriptClass> scripts;
};

// A further game object of "level0" as its text gives it (DataFolderDescription::gameObjects):
// {"name": "Hand", "parent": "Arm", "tag": "Player", "active": false, "position": [0, 1, 0],
// "rotation": [0, 90, 0]}. The parent is a root or an earlier further game object, by name (left
// out: the first root); the tag a name the TagManager knows (left out: untagged); the local
// rotation Euler degrees or a quaternion (x, y, z, w).
struct DescribedGameObject
{
    core::string name;
    core::string parent;
    core::string tag;
    bool active = true;
    Vector3f localPosition{0.0f, 0.0f, 0.0f};
    Quaternionf localRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Reads one game object's text; false with "LINE:COLUMN: what" in error.
bool ReadDescribedGameObject(const core::string& text, DescribedGameObject& object, core::string& error);

// A game folder's objects (GameFolder.h), made by the description's makeContent once the writer
// has made the scripts and shaders they refer to. The maker keeps and destroys them.
class MonoScript;
class Shader;
struct DataFolderMadeContent
{
    // Given: the description's scripts in order, and a shader by name (null when there is none).
    std::vector<MonoScript*> scripts;
    std::function<Shader*(const core::string& name)> findShader;
    // The description's audio clip of that name (null when there is none), which a level's
    // components may refer to: it is written into "sharedassets0.assets".
    std::function<Object*(const core::string& name)> findClip;
    // Filled: assets written into "sharedassets0.assets" after the description's materials, in
    // this order; each scene's objects in build order (level0 first), written in this order from
    // local id 1, each level with the default LightmapSettings after them; and objects that live in
    // other files of the player's (the built-in resources), by the path the player opens and the
    // local id there.
    std::vector<Object*> sharedAssets;
    std::vector<std::vector<Object*>> levels;
    struct External
    {
        Object* object = nullptr;
        core::string path;
        int64_t localIdentifier = 0;
    };
    std::vector<External> externals;
    // Called once every file that holds the made objects is written: they may go then, before the
    // writer's own objects do (a shader's deletion visits every live material).
    std::function<void()> release;
};

// What goes into a data folder.
struct DataFolderDescription
{
    // Made, copied and destroyed in the builder's library: the members' code (some thirty
    // containers, strings and functions) is compiled once there instead of in every unit that
    // describes a folder.
    DataFolderDescription();
    DataFolderDescription(const DataFolderDescription&);
    DataFolderDescription(DataFolderDescription&&) noexcept;
    DataFolderDescription& operator=(const DataFolderDescription&);
    DataFolderDescription& operator=(DataFolderDescription&&) noexcept;
    ~DataFolderDescription();

    // Scene paths in build order; scene 0 is the one written as "level0".
    std::vector<core::string> scenes{"Assets/Scenes/Main.nimbo"};
    core::string engineVersion = "5.5.0f3";
    // The build's graphics API list in preference order: OpenGL core, then the null device, which
    // device selection falls back to wherever no OpenGL device can be made.
    std::vector<int32_t> graphicsAPIs{17, 4};
    // The name of the first root game object (with a Transform) of "level0"; further roots are
    // named after it with " 1", " 2", ... appended.
    core::string rootName = "Root";
    // The TimeManager's stored settings.
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1.0f;
    float maximumParticleDeltaTime = 0.03f;
    // Root game objects of "level0" and children (game object and Transform) under each root,
    // for scenes as large as real ones.
    int32_t rootCount = 1;
    int32_t childrenPerRoot = 0;
    DataFolderScripting scripting;
    // Without scripting: the managed runtime the player starts, copied to "Mono/mono.dll" and
    // "Managed/mono/4.5/mscorlib.dll" (nothing is copied when runtimeLibrary is empty).
    core::string runtimeLibrary;
    core::string corlib;
    // Every quality level's "asyncUploadTimeSlice" and "asyncUploadBufferSize".
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;
    // Every quality level's "vSyncCount" and "antiAliasing" when not negative; else the levels'
    // defaults.
    int32_t vSyncCount = -1;
    int32_t antiAliasing = -1;
    // Every quality level's "shadowDistance" when not negative.
    float shadowDistance = -1.0f;
    // When positive: only the first that many default quality levels, the first of them current.
    int32_t qualityLevelCount = 0;
    // The build settings' "preloadedPlugins".
    std::vector<core::string> preloadedPlugins;
    // The player settings' "m_ShowNimboSplashScreen": built players skip the start-up splash
    // unless asked, so they reach their first scene at once.
    bool showSplashScreen = false;
    // The player settings' "productName": the player's window title.
    core::string productName;
    // The player settings' "graphicsJobs".
    bool graphicsJobs = false;
    // The player settings' "displayResolutionDialog": 0 never shows the screen selector, 1 always,
    // 2 only when asked at start.
    int32_t displayResolutionDialog = 1;
    // The player settings' first-run window: its size, and whether it fills the screen at the
    // desktop's resolution instead.
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    // Components of "level0" described as text, as a game folder describes them
    // ({"class": "Projector", "m_FieldOfView": 40, "m_Material": "Shadow"}, GameFolderObjectReader.h):
    // made through the type registry, reset, every field the text names read through the class's
    // own transfer (unclamped: the loader's checks see what the text says); a reference names one
    // of the description's materials, assets or further level objects, or a root or further game
    // object by name, whose component of the field's class is taken. A class of the description's
    // scripts ({"class": "Mover", "speed": 4}) makes a MonoBehaviour of that script, its fields read
    // through the scripting host's serialization of its instance; the builder then loads the game
    // assemblies itself, so the process that writes such a folder cannot load another (write it
    // from a process of its own). Each goes onto root `root`, or onto the further game object
    // `gameObject` (gameObjects) when that is not negative; a script with root -1 and no game object
    // stands alone (a scriptable object, bound to its class as the loader binds a stored one).
    // A drawn mesh is two of them: {"class": "MeshFilter", "m_Mesh": "Cube"} and {"class":
    // "MeshRenderer", "m_Materials": ["Red"], "m_LightmapIndex": 0}, naming an asset and materials.
    // A Transform or RectTransform is the owner's own, its text giving its fields; a RectTransform
    // takes the place of the owner's Transform (children, pose and level entry). A canvas is three:
    // {"class": "RectTransform"}, {"class": "Canvas", "m_RenderMode": 1, "m_Camera": "Main Camera"}
    // and, when it has one, {"class": "CanvasGroup", "m_Alpha": 0.5}.
    struct DescribedComponent
    {
        DescribedComponent() = default;
        DescribedComponent(int32_t onRoot, core::string description, int32_t onGameObject = -1,
                           bool readAfterRenderers = false)
            : root(onRoot), text(std::move(description)), gameObject(onGameObject), afterRenderers(readAfterRenderers)
        {
        }
        int32_t root = 0;
        core::string text;
        int32_t gameObject = -1;
        // Made and read once the others are there, so that it may name what they make (a LODGroup's
        // levels naming renderers); the others come first.
        bool afterRenderers = false;
    };
    std::vector<DescribedComponent> describedComponents;
    // Further live objects written into "level0" after the components (materials, meshes that the
    // described components refer to); the caller keeps them.
    std::vector<Object*> levelObjects;
    // Called once the standalone scripts (root -1) exist, in the order described, before
    // "level0" is written: a level object may then refer to them (a controller's behaviour list).
    std::function<void(const std::vector<Object*>& standaloneBehaviours)> withStandaloneBehaviours;
    // Shaders made by the shader writer, written into "globalgamemanagers.assets" from
    // kFirstShaderLocalIdentifier on and recorded under their parsed form's names in the
    // ScriptMapper.
    std::vector<ShaderBuilder::BuiltShader> shaders;
    // Shader variant collections written into "globalgamemanagers.assets" from
    // kFirstVariantCollectionLocalIdentifier on and listed in that order in the graphics settings'
    // "m_PreloadedShaders". Each variant names one of the shaders above by its index.
    struct PreloadedVariant
    {
        size_t shader = 0;
        int32_t passType = 0;
        std::vector<core::string> keywords;
    };
    std::vector<std::vector<PreloadedVariant>> preloadedVariantCollections;
    // The graphics settings' built-in shader slots by kind (deferred shading 0 ... lens flare 7):
    // the index of one of the shaders above and the mode; its always-included shaders by index;
    // its three tiers' rendering path and cascade switch. A negative index is none, except that
    // with the built-in resource file a deferred shading slot left at -1 gets the built-in
    // deferred shading shader there (kNoBuiltinShader leaves it empty), and so does the legacy
    // deferred lighting slot (kind 2) get the built-in pre-pass lighting shader; with the
    // library the screen-space shadow (3), light halo (6) and lens flare (7) slots left at -1 get
    // its hidden collector, halo and flare shaders.
    struct BuiltinShaderSlot
    {
        int32_t shader = -1;
        int32_t mode = 1;
    };
    static constexpr int32_t kNoBuiltinShader = -2;
    // The motion-vector slot (kind 5) gets the built-in file's motion-vectors shader only when
    // asked with this index.
    static constexpr int32_t kBuiltinFileShader = -3;
    BuiltinShaderSlot builtinShaderSlots[8];
    std::vector<int32_t> alwaysIncludedShaders;
    struct Tier
    {
        int32_t renderingPath = 0;
        bool useCascadedShadowMaps = false;
    };
    Tier tiers[3];
    // The built-in resource file "Resources/nimbo default resources" with the error and clear
    // shaders, which the player's graphics start looks up, the deferred lights' volume meshes, the
    // ready-made shapes' meshes (PrimitiveMeshBuilder.h) and
    // the deferred shading, depth-normals and motion-vectors shaders (mapped by name from
    // "globalgamemanagers");
    // with it "Hidden/BlitCopy" follows the shaders above (unless they hold one of that name), as
    // lookups by name find it there.
    bool builtinShaders = true;
    // The TagManager's custom tags, numbered from 20000 in this order; it is written with them
    // and the built-in tags into "globalgamemanagers".
    std::vector<core::string> tags;
    // Names of the roots by index (missing or empty: the root name, numbered after the first).
    std::vector<core::string> rootNames;
    // Tag names of the roots by index (missing or empty: untagged).
    std::vector<core::string> rootTags;
    // World positions of the roots by index (missing: the origin), set before their components
    // are added, so rigidbodies and colliders are stored where they start.
    std::vector<Vector3f> rootPositions;
    // World rotations of the roots by index (missing: none), set with the positions.
    std::vector<Quaternionf> rootRotations;
    // Further game objects with a Transform, described as text (DescribedGameObject), written after
    // the roots and their children in this order; a described component names one by its index.
    std::vector<core::string> gameObjects;
    // Names of user layers (index 8-31, name) in the "TagManager", beside the built-in ones.
    std::vector<std::pair<int32_t, core::string>> layers;
    // The 2D physics settings' gravity, velocity iterations and the first rows of their layer
    // collision matrix (rows not given keep the default, all layers colliding).
    float physics2DGravityX = 0.0f;
    float physics2DGravityY = -9.81f;
    int32_t physics2DVelocityIterations = 8;
    std::vector<uint32_t> physics2DLayerCollisionRows;
    // The 3D physics manager's gravity, default contact offset, solver counts and the first
    // words of its layer collision matrix (words not given: all layers colliding), stored as
    // given: the player checks them when it loads them (a contact offset of 0 is refused there).
    Vector3f physicsGravity{0.0f, -9.81f, 0.0f};
    float physicsDefaultContactOffset = 0.01f;
    int32_t physicsSolverIterations = 6;
    int32_t physicsSolverVelocityIterations = 1;
    std::vector<uint32_t> physicsLayerCollisionRows;
    // Audio clips written into "sharedassets0.assets" from kFirstClipLocalIdentifier on, in this
    // order, and listed in its PreloadData so the first scene loads them; each clip's frames go as
    // 16-bit PCM into one sample bank of the kit, one after the other in "sharedassets0.resource",
    // which its "m_Resource" names (path, offset, size). The stored length is frames / frequency.
    struct AudioClip
    {
        core::string name;
        std::vector<float> frames; // interleaved samples in [-1, 1]
        int32_t channels = 1;
        int32_t frequency = 44100;
        int32_t loadType = 0;
        bool preloadAudioData = true;
        bool loadInBackground = false;
        bool isTrackerFormat = false;
        int32_t compressionFormat = 0;
        // An MP3 or tracker module kept as it is: its bytes go into the bank as a subsound of
        // that type (FMOD_SOUND_TYPE), frames unused; the stored length is encodedFrames / frequency.
        std::vector<unsigned char> encoded;
        int32_t encodedType = 0;
        uint32_t encodedFrames = 0;
        // When set, stored in place of the bank's real offset (a clip that points past its file).
        std::optional<uint64_t> resourceOffset;
    };
    std::vector<AudioClip> clips;
    // Live assets (meshes, ...) written through their own transfer into "sharedassets0.assets"
    // from kFirstAssetLocalIdentifier on, in this order; "level0" refers to them there. The caller
    // keeps them.
    std::vector<Object*> assets;
    // Materials described as text, as a game folder's "<name>.mat.json" describes them
    // (GameFolderObjectReader.h), with their names: {"name": "Red", "shader": "Test/UnlitColor",
    // "properties": {"_Color": [1, 0, 0, 1], "_MainTex": "Stripes"}}. Written into
    // "sharedassets0.assets" after the assets, in this order. The shader is one of the mapped set by
    // its name (the shaders above first, then the built-in library's); a texture names a texture
    // among the assets. A text that does not read fails the write naming the material and position.
    std::vector<core::string> materials;
    // Fields of the live assets above described as text, read through the asset's own transfer once
    // the materials exist, so that they may name them: the asset's name and its members
    // ({"Quadrants", R"({"material": "Billboard"})"} for a BillboardAsset's material). A reference
    // names one of the materials or assets; an asset of no such name fails the write.
    std::vector<std::pair<core::string, core::string>> assetFields;
    // The scenes after "level0", written as "level1", "level2", ... in build order (the scene
    // paths above list one for each), each with its "sharedassets<n>.assets" (a PreloadData): the
    // names of each one's root game objects, each with a Transform.
    std::vector<std::vector<core::string>> furtherLevelRoots;
    // The lightmap settings of the further levels by index (missing: the default settings), and
    // a MeshRenderer without mesh or material on each of the level's first roots with the static
    // lightmap index given here.
    struct FurtherLevelLightmaps
    {
        // Described as level0's are, naming no references (lightmaps without textures bind black).
        core::string settings;
        std::vector<uint16_t> rendererLightmapIndices;
    };
    std::vector<FurtherLevelLightmaps> furtherLevelLightmaps;
    // Live assets found by path (Resources.Load), written through their own transfer into
    // "resources.assets" from kFirstResourceLocalIdentifier on, in this order; the ResourceManager
    // in "globalgamemanagers" lists each under its path, as given (the editor stores them lower
    // case). None: no ResourceManager and no "resources.assets". The caller keeps them.
    std::vector<std::pair<core::string, Object*>> resources;
    // Asset bundles written into "StreamingAssets" under their names (AssetBundleWriter.h), with
    // the manifest bundle "StreamingAssets/StreamingAssets" that lists them in this order. None:
    // no "StreamingAssets" folder. The caller keeps the bundles' assets.
    std::vector<DataFolderAssetBundle> streamingAssetBundles;
    // The RenderSettings of "level0" described as text, its fields by their serialized names
    // ({"m_Fog": true, "m_FogMode": 1, "m_SkyboxMaterial": "Sky", "m_Sun": "Root 1"}), read into a
    // new one reset to its defaults (RenderSettingsBuilder.h); references name as a described
    // component's do. None: the scene gets the default.
    std::optional<core::string> renderSettings;
    // The LightmapSettings of "level0" described as text, its fields by their serialized names
    // ({"m_Lightmaps": [{"m_Lightmap": "Lightmap-0"}], "m_LightmapsMode": 0}), read into a new one
    // reset to its defaults (LightmapSettingsBuilder.h); references name as a described
    // component's do. None: the default one, without lightmaps; every further level gets the
    // default one too.
    std::optional<core::string> lightmapSettings;
    // The OcclusionCullingSettings of "level0" described as text, its fields by their serialized
    // names ({"m_SceneGUID": [1, 2, 3, 4], "m_OcclusionCullingData": "OcclusionCullingData",
    // "m_StaticRenderers": ["Root 1", null], "m_Portals": ["Root 2"]}), read once the components and
    // renderers are there (OcclusionBuilder.h makes the data, a level object). None: no settings.
    std::optional<core::string> occlusionSettings;
    // A game folder's content: with it, every scene path gets its level, written from the made
    // objects in place of the roots, components and renderers described above, and
    // the game assemblies are loaded for the made behaviours. False (with the error) writes nothing.
    std::function<bool(DataFolderMadeContent& content, core::string* error)> makeContent;
    // Settings managers of "globalgamemanagers" described as text, as a game folder's game.json
    // describes them ({"class": "RuntimeInitializeOnLoadManager", "m_AssemblyNames": ["A.dll"]}): each
    // text's members are read through that manager's own transfer once the fields above are set,
    // stored as given (lists are not checked, so tests can store broken ones). A class that names no
    // manager written there, or a member it does not serialize, fails the write naming the position.
    std::vector<core::string> describedManagers;
    // Applied to each settings manager of "globalgamemanagers" (player, input, tag, time, quality,
    // graphics, 2D physics settings and the physics manager) before it is written; false (with the error) writes nothing.
    std::function<bool(Object& manager, core::string* error)> editManager;
    // Applied to level0's roots once every object of the description is on them, just before the
    // level is written: a test may break what the file stores (a component list that leaves out a
    // component that names its object, or names another object's) to check the load's repairs.
    // False (with the error) writes nothing.
    std::function<bool(const std::vector<GameObject*>& roots, core::string* error)> editLevel;
};

// Writes "globalgamemanagers" (the PlayerSettings, the InputManager with its default axes, the
// TagManager, the TimeManager, the DelayedCallManager, BuildSettings, QualitySettings, GraphicsSettings, the
// RuntimeInitializeOnLoadManager, the ScriptMapper, the Physics2DSettings, the PhysicsManager and the AudioManager, each at its manager slot's local id; with
// scripting also the MonoManager, whose "m_AssemblyNames" are "NimboEngine.dll", "" and the game
// assemblies, after the "Managed" and "Mono" folders are written and the runtime is loaded from
// them as the player loads it, once per process),
// "globalgamemanagers.assets" and "sharedassets0.assets" (each a PreloadData at local id 1; the
// former also the scripts of the description) and
// "level0", the further levels with their shared assets, the resources, the streaming bundles
// (and, unless left out, the built-in resource file) into the folder, which is created when missing (its parent must
// exist). Each file is written under a temporary name first and all are renamed into place only
// once every one is written, so a failure leaves no half-written data folder. False on the first
// failure, with its message (naming the file and the system's reason) stored in error when
// given, else logged.
bool WriteDataFolder(const core::string& folder, const DataFolderDescription& description,
                     core::string* error = nullptr);

// The records of the built-in shaders (the shader library and the rest WriteDataFolder adds with
// builtinShaders) are the same in every folder: a process writes them once, on its first such
// write once its shader tag registry is up, and keeps them until exit. A caller that writes
// folders in forked children calls this first, so each child copies them instead of compiling
// them again. In a process without its shader tables (before the object model's set-up, which
// such a process may run later) a forked child writes them and hands their bytes over, so this
// process's own tables stay as they were.
void PrepareBuiltinShaderRecords();

// The built-in shaders' records as a write takes them from the shader cache's entry under key in
// cacheFolder (ShaderRecordsCache.h; DATA_FOLDER_BUILDER_SHADER_CACHE names the folder writes use):
// every record's name and bytes in turn. False, with nothing visited, on a miss: no entry, or one
// that is not a whole block of records lying inside it. For the entry reader's tests and fuzz target.
bool VisitCachedShaderRecords(const core::string& cacheFolder, const core::string& key,
                              const std::function<void(const char* name, const uint8_t* bytes, size_t size)>& visit);

class Font;
class Texture2D;
// The built-in dynamic font "Arial.ttf" as the built-in resource file carries it: DejaVu Sans's
// face (fonts-dejavu-core) embedded under the name "Arial", size 16, with its texture "Font
// Texture" (its material is the writer's to add). Null, with the reason in error when given, when
// the face cannot be read. Tests make the same font to lay text out as the player will.
Font* MakeBuiltinDynamicFont(Texture2D*& texture, core::string* error = nullptr);

// Local identifiers of what WriteDataFolder writes.
inline constexpr int64_t kPlayerSettingsLocalIdentifier = 1;   // manager slot 0 + 1
inline constexpr int64_t kMonoManagerLocalIdentifier = 6;      // manager slot 5 + 1
inline constexpr int64_t kInputManagerLocalIdentifier = 2;     // manager slot 1 + 1
inline constexpr int64_t kTagManagerLocalIdentifier = 3;       // manager slot 2 + 1
inline constexpr int64_t kTimeManagerLocalIdentifier = 8;      // manager slot 7 + 1
inline constexpr int64_t kBuildSettingsLocalIdentifier = 11;   // manager slot 10 + 1
inline constexpr int64_t kQualitySettingsLocalIdentifier = 12; // manager slot 11 + 1
inline constexpr int64_t kGraphicsSettingsLocalIdentifier = 7;                // manager slot 6 + 1
inline constexpr int64_t kDelayedCallManagerLocalIdentifier = 9;              // manager slot 8 + 1
inline constexpr int64_t kRuntimeInitializeOnLoadManagerLocalIdentifier = 20; // manager slot 19 + 1
inline constexpr int64_t kScriptMapperLocalIdentifier = 5;                     // manager slot 4 + 1
inline constexpr int64_t kPhysics2DSettingsLocalIdentifier = 17;               // manager slot 16 + 1
inline constexpr int64_t kPhysicsManagerLocalIdentifier = 10;                  // manager slot 9 + 1
inline constexpr int64_t kAudioManagerLocalIdentifier = 4;                     // manager slot 3 + 1
inline constexpr int64_t kResourceManagerLocalIdentifier = 13;                 // manager slot 12 + 1
inline constexpr int64_t kFirstResourceLocalIdentifier = 2; // in "resources.assets"
inline constexpr const char* kResourceFileName = "resources.assets";
inline constexpr const char* kStreamingAssetsFolderName = "StreamingAssets";
inline constexpr int64_t kFirstShaderLocalIdentifier = 1000; // in "globalgamemanagers.assets"
inline constexpr int64_t kFirstVariantCollectionLocalIdentifier = 2000; // in "globalgamemanagers.assets"
inline constexpr int64_t kSpritesDefaultMaterialLocalIdentifier = 3000; // in "globalgamemanagers.assets"
// In the built-in resource file.
inline constexpr int64_t kErrorShaderLocalIdentifier = 17;
inline constexpr int64_t kClearShaderLocalIdentifier = 68;
// The start-up splash's engine logo: its texture and the sprite over it.
inline constexpr int64_t kSplashLogoTextureLocalIdentifier = 10403;
inline constexpr int64_t kSplashLogoSpriteLocalIdentifier = 10404;
inline constexpr const char* kBuiltinResourceFileName = "Resources/nimbo default resources";
// The deferred lights' volume meshes, under the ids the built-in table gives their names, and the
// deferred shaders beside them.
inline constexpr int64_t kIcosphereMeshLocalIdentifier = 10211;
inline constexpr int64_t kIcosahedronMeshLocalIdentifier = 10212;
inline constexpr int64_t kPyramidMeshLocalIdentifier = 10213;
// The deferred reflections' probe box.
inline constexpr int64_t kCubeMeshLocalIdentifier = 10202;
inline constexpr int64_t kDeferredShadingShaderLocalIdentifier = 10300;
inline constexpr int64_t kCombineDepthNormalsShaderLocalIdentifier = 10301;
inline constexpr int64_t kMotionVectorsShaderLocalIdentifier = 10310;
inline constexpr int64_t kDeferredReflectionsShaderLocalIdentifier = 10302;
// The legacy deferred lighting shader (the graphics settings' kind 2).
inline constexpr int64_t kPrePassLightingShaderLocalIdentifier = 10306;
inline constexpr int64_t kPreloadDataLocalIdentifier = 1;
inline constexpr int64_t kFirstAssetLocalIdentifier = 2; // in "sharedassets0.assets"
inline constexpr int64_t kFirstClipLocalIdentifier = 5000; // in "sharedassets0.assets"
inline constexpr const char* kClipResourceFileName = "sharedassets0.resource";
inline constexpr int64_t kFirstMonoScriptLocalIdentifier = 2; // in "globalgamemanagers.assets"
inline constexpr int64_t kLevelRootLocalIdentifier = 1;
inline constexpr int64_t kLevelRootTransformLocalIdentifier = 2;
// Every further game object and Transform of "level0" follows at 3, 4, ... in creation order;
// the described components of the description follow them in their order.
inline constexpr int64_t kLevelFirstFurtherLocalIdentifier = 3;
