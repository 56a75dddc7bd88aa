/*
 * Takes the engine up in stages and down again. InitializeRuntime makes the main thread's memory,
 * the registrar lists and the file system; PlayerInitEngineNoGraphics runs InitializeEngine and
 * loads the early managers; PlayerInitEngineGraphics makes the device and the shader state and
 * loads the game managers; StartFirstScene starts the first scene. CleanupEngine and then
 * ShutdownRuntime take this down. The flags at the top record which stages are up, so a later
 * start-up in the same process can skip what still stands. A player stage that fails prints its
 * reason and returns false.
 */
#include "Runtime/Player/EngineStartup.h"

#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Platform/Host/MessageBox.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Allocator/MainThreadMemory.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Objects/BatchDeleteObjects.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/PluginEventQueue.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassApply.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/AsyncUpload.h"

#include <cstdlib>

namespace
{
// True between InitializeRuntime and ShutdownRuntime, so calling either one twice in a row does
// nothing the second time.
bool s_RuntimeInitialized = false;
// Set near the end of InitializeEngineGraphics and cleared by CleanupEngine. A device that could
// not be created leaves it false, so the call can be tried again.
bool s_EngineGraphicsInitialized = false;
// Stays true for the rest of the process: a second start-up does not ask again.
bool s_DebuggerPromptShown = false;
// CleanupEngine leaves this one set, unlike s_ClassesSetUp, so the next InitializeEngine skips
// registration but builds the message tables and runs the class init hooks again.
bool s_ClassesRegistered = false;
// The message tables and what the class init hooks install: up from InitializeEngine until
// CleanupEngine takes them down.
bool s_ClassesSetUp = false;

// The texture library sits below the quality settings, so it asks through this provider.
AsyncUploadSettings CurrentAsyncUploadSettings()
{
    AsyncUploadSettings settings;
    const QualitySettings* quality = GetQualitySettings();
    // GetCurrent is asked only when at least one quality level exists; until the settings are
    // loaded the struct's own defaults are the answer.
    if (quality != nullptr && !quality->m_QualitySettings.empty())
    {
        settings.timeSliceMs = quality->GetCurrent().asyncUploadTimeSlice;
        settings.bufferSizeMB = quality->GetCurrent().asyncUploadBufferSize;
    }
    return settings;
}

// The device selection of the graphics layer: the forced renderer, else the build's API list.
bool InitializeMainGfxDevice()
{
    return InitializeGfxDevice(0) != nullptr;
}

void AppendErrorText(const core::string& text)
{
    // Without a hook the text is dropped; the callers here print it to the console as well.
    if (GetEngineStartupHooks().appendErrorDetails != nullptr)
        GetEngineStartupHooks().appendErrorDetails(text.c_str());
}

bool IsRootGameObject(Object& object)
{
    // The cast holds for GameObjects only, so this filter must be paired with the GameObject type,
    // as CleanupAllObjects does. An object without a transform counts as a root; otherwise the
    // root passes would leave it behind.
    const Transform* transform =
        static_cast<const Transform*>(static_cast<GameObject&>(object).FindTransform());
    return transform == nullptr || transform->GetParent() == nullptr;
}

bool IsMarkedDontSave(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagProtectedFromSceneUnload) != 0;
}

bool IsGameManager(const Object& object)
{
    return object.IsDerivedFrom(*TypeOf<GameManager>());
}

// Destroys the live objects the filter picks, by id: one destruction may take others with it.
template <typename Filter>
void DestroyLiveObjects(const TypeRecord& type, Filter filter)
{
    // The filter sees every object before the first one is destroyed. With a parent and its child,
    // the root filter picks the parent alone, and the child is not judged again once the parent is
    // gone.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (Object* object : objects)
        if (filter(*object))
            ids.push_back(object->GetInstanceID());
    // An id whose object went with an earlier one resolves to null and is skipped, where a kept
    // pointer would dangle.
    for (InstanceID id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectChecked(object, true);
}
// After a start-up error's own line: the file that did not read, when one did not, on the console
// and in the details the fatal error shows.
void ReportStartupFileFailure(const char* path)
{
    PathTablePersistentManager* manager = GetPersistentManager();
    const core::string why = manager != nullptr ? manager->DescribeUnreadableFile(path) : core::string();
    if (why.empty())
        return;
    PrintToConsole("%s\n", why.c_str());
    AppendErrorText(why);
}
} // namespace

EngineStartupHooks& GetEngineStartupHooks()
{
    // Made on the first call, so a host can fill in hooks before any start-up function runs. A
    // hook left null is skipped or replaced by the default at the place that would call it.
    static EngineStartupHooks hooks;
    return hooks;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

void InitializeRuntime()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;
    // The main thread gets its 1 MB temporary stack here, as every thread the engine starts gets
    // its own. The manager stays up past ShutdownRuntime: blocks the process still holds (statics,
    // a later start-up in the same process) are freed through it until exit.
    InitializeMainThreadMemory();
    // The managed runtime is loaded before InitializeEngine and binds every listed internal call
    // when its root domain starts, so the engine's lists must be in by then.
    AddEngineClassLists();
    CreateFileSystem();
    ExecutePendingRuntimeStaticInitializers();
    InstallNativePluginHooks();
}

void ShutdownRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // The clean-ups run while the file system still exists; the cached data folder is among what
    // they free.
    ExecuteRuntimeStaticCleanups();
    DestroyPluginEventQueue();
    DestroyFileSystem();
    // Listeners go last, so they can still receive what the steps above log.
    ReleaseLogListeners();
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& resourcesFolder)
{
    // The variable only has to exist; its value is not read. The message box holds start-up until
    // it is closed, which gives the time to attach.
    if (!s_DebuggerPromptShown && std::getenv("NIMBO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr)
    {
        s_DebuggerPromptShown = true;
        MessageBoxA(nullptr, "You can attach a debugger now if you want", "Debug", 0 /* OK */);
    }
    // Set before the loads below, which name their files without a folder, such as
    // "globalgamemanagers".
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory(dataFolder);
    // A manager that already exists is kept. It has to be there before the next call, which
    // otherwise returns without registering anything.
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager(dataFolder);
    RegisterBuiltinResourceFiles(resourcesFolder);
    if (!InitializeEngine())
    {
        PrintToConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Mounted before the check below: a data folder may hold only the archive, and then the
    // managers file can be found only inside it. The result is not tested, as a folder with loose
    // files needs no archive.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->MountPlayerDataArchive(dataFolder, JoinPath(dataFolder, "data.nimbo3d"));
    if (!FileExists(JoinPath(dataFolder, "globalgamemanagers")))
    {
        PrintToConsole("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    core::string error;
    if (!LoadEarlyGlobalManagers(error, "globalgamemanagers"))
    {
        AppendErrorText(error);
        PrintToConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        ReportStartupFileFailure("globalgamemanagers");
        return false;
    }
    // Listeners hear of this stage only when the early managers have loaded.
    GetEngineEventCallbacks().initializedEngineNoGraphics.Invoke();
    return true;
}

// Maps the two built-in resource names to files. The first lies under resourcesFolder: for
// "C:/Game_Data" it is "C:/Game_Data/Resources/nimbo default resources". The second stays a
// relative path. Both keys are in lower case, the second made so by ToLower. Without a persistent
// manager nothing is registered and the caller is not told.
void RegisterBuiltinResourceFiles(const core::string& resourcesFolder)
{
    PathTablePersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    manager->SetPathRemap("library/nimbo default resources",
                          JoinPath(resourcesFolder, "Resources/nimbo default resources"));
    manager->SetPathRemap(ToLower(core::string("Resources/nimbo_builtin_extra")), "Resources/nimbo_builtin_extra");
}

bool InitializeEngine()
{
    // The calling thread becomes the main thread, so this must run on the thread that will drive
    // the player loop.
    SetMainThreadID(GetCurrentThreadID());
    StartBatchDeleteThread();
    // Classes register once per run-time (the registry lives until ShutdownRuntime): a second
    // start-up in the same process finds them. What the engine's clean-up takes down (the message
    // tables, what the class hooks installed) the next start-up sets up again.
    if (!s_ClassesRegistered)
    {
        // The order is fixed: the registrars must be listed before RegisterAllClasses runs them,
        // and the types must be registered before they are initialized.
        AddEngineClassLists();
        RegisterAllClasses();
        GetTypeRegistry()->InitializeAllTypes();
    }
    CreateAsyncReadManager();
    // The tables are built from the registered types, so this cannot move above the registration.
    // It is skipped while the tables of an earlier call still stand.
    if (!s_ClassesSetUp)
        GetMessageHandler().Initialize(GetTypeRegistry(), TypeOf<Object>());
    GetManagerContext().InitializeTypes();
    InitializeModuleRegistry();
    GetModuleRegistry().initializeCallbacks.Invoke();
    if (GetEngineStartupHooks().createScreenManager != nullptr)
        GetEngineStartupHooks().createScreenManager();
    if (GetEngineStartupHooks().initDisplays != nullptr)
        GetEngineStartupHooks().initDisplays();
    // The class hooks run after the message tables, the manager types, the modules and the
    // displays are set up, so they may use them.
    if (!s_ClassesSetUp)
        GetTypeRegistry()->CallClassInitHooks();
    s_ClassesSetUp = true;
    RegisterPlayerLoopHooks();
    DirectorManager::InstallPlayerLoopHooks();
    InstallPlayableScriptingRuntime();
    // A script's quit request is the input manager's, which the main loop polls after the frame.
    SetApplicationQuitHandler([] {
        if (InputManager* input = GetInputManager())
            input->SetShouldQuit(true);
    });
    SetAsyncUploadSettingsProvider(&CurrentAsyncUploadSettings);
    InstallEnginePlayerLoopServices();
    // The render manager is made by the graphics settings' class initialisation above.
    InstallRenderManagerPreRender();
    // Set at the end, once everything a later call would skip has been done.
    s_ClassesRegistered = true;
    return true;
}

// The two service slots are filled only while empty, so a function installed earlier is kept. The
// movie clock is replaced on each call and reads 0.0 while there is no time manager.
void InstallEnginePlayerLoopServices()
{
    // Downloads that convert bundles into the cache are integrated once per frame.
    if (GetPlayerLoopServices().finishCacheDownloadJobs == nullptr)
        GetPlayerLoopServices().finishCacheDownloadJobs = &FinishCacheDownloadJobs;
    if (GetPlayerLoopServices().applyScheduledShaderFallbacks == nullptr)
        GetPlayerLoopServices().applyScheduledShaderFallbacks = &ApplyScheduledShaderFallbacks;
    // Movies time their frames by the time manager's real time since start-up.
    SetMovieRealtimeSource([] {
        // Looked up on each call instead of being remembered, since clean-up destroys managers and
        // a later start-up makes new ones.
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    });
}

void InstallRenderManagerPreRender()
{
    InstallRenderManagerPlayerLoopServices();
    InstallSkinnedMeshPlayerLoopServices();
    // Trails stamp their points with the game time.
    GetLineRendererServices().gameTime = [] {
        const TimeManager* time = GetTimeManager();
        return time != nullptr ? time->GetCurTime() : 0.0;
    };
}

bool PlayerInitEngineGraphics(int unused)
{
    (void)unused;
    if (!InitializeEngineGraphics())
    {
        AppendErrorText("InitializeEngineGraphics failed");
        PrintToConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // An empty text means the GPU is supported. The question comes after the device is created,
    // because the capabilities are those of that device.
    const core::string unsupported = GetGraphicsCaps().CheckGPUSupport();
    if (!unsupported.empty())
    {
        AppendErrorText(unsupported);
        PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    core::string error;
    // The device and the global shader state are up by now, so shaders and materials that come in
    // with the managers can be loaded.
    if (!LoadGameManagersAndPreloadData(error, "globalgamemanagers", "globalgamemanagers.assets", -1))
    {
        PrintToConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        // The fatal error that follows shows the reason, not only the log.
        AppendErrorText(error);
        ReportStartupFileFailure("globalgamemanagers.assets");
        return false;
    }
    SetBuiltinShaderTimeValues(-1.0f);
    GetEngineEventCallbacks().globalManagersLoaded.Invoke();
    return true;
}

void InstallSceneLoadResetHooks()
{
    // Each hook looks up its service, device or manager when it runs, not here. The order of
    // installation therefore does not matter, and a missing one turns its step into nothing.
    SceneLoadResetHooks& reset = GetSceneLoadResetHooks();
    reset.collectTemporaryRenderTextures = []
    {
        if (GetPlayerLoopServices().collectTempRenderTextures != nullptr)
            GetPlayerLoopServices().collectTempRenderTextures(0);
    };
    reset.invalidateDeviceState = []
    {
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->InvalidateState();
    };
    reset.renderManagerPreRender = []
    {
        if (GetPlayerLoopServices().renderManagerPreRender != nullptr)
            GetPlayerLoopServices().renderManagerPreRender();
    };
    reset.applyQualitySettings = []
    {
        if (QualitySettings* quality = GetQualitySettings())
            quality->ApplySettings(-1, false);
    };
}

bool InitializeEngineGraphics()
{
    // A repeated call reports success without making a second device or raising the event again.
    if (s_EngineGraphicsInitialized)
        return true;
    PrintToConsole("Initialize engine version: %s\n", kEngineVersionString);
    // A host's hook replaces the default selection completely: when it fails, the default is not
    // tried.
    const bool created = GetEngineStartupHooks().initializeGfxDevice != nullptr
                             ? GetEngineStartupHooks().initializeGfxDevice()
                             : InitializeMainGfxDevice();
    if (!created)
        return false;
    InitializeVertexFormatPresets();
    InitializeJobSystem();
    // The global shader state exists before any shader or material loads.
    SetGraphicsJobsSettingReader([]
    {
        // Read whenever the setting is asked for: the answer is false until the player settings
        // exist and follows them afterwards.
        const PlayerSettings* settings = GetPlayerSettings();
        return settings != nullptr && settings->graphicsJobs;
    });
    CreateGlobalShaderState();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->RegisterBuiltinResources();
    InitShaderGlobals();
    // The result is dropped; the call is made so that the error shader is fetched now and not at
    // the first failure.
    Shader::GetErrorShader();
    GetTypeRegistry()->CallClassPostInitHooks();
    // Needs the tables InitializeEngine set up, so InitializeEngine must have run before this
    // function.
    GetMessageHandler().ResolveCallbacks();
    if (GraphicsSettings* graphics = GetGraphicsSettings())
    {
        graphics->PreloadAlwaysIncludedShaders();
        graphics->WarmUpPreloadedShaders();
    }
    InstallSceneLoadResetHooks();
    // Set before the event, so a listener that asks IsEngineGraphicsInitialized gets true.
    s_EngineGraphicsInitialized = true;
    GetEngineEventCallbacks().initializedEngineGraphics.Invoke();
    return true;
}

bool ApplyResolutionPreferences()
{
    // Comes first, so the quality settings are awake even when there is no screen manager and the
    // function returns false.
    if (QualitySettings* quality = GetQualitySettings())
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    const PlayerSettings* settings = GetPlayerSettings();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullScreen = settings != nullptr && settings->defaultIsFullScreen;
    // A saved preference wins over the build's default. With neither preferences nor player
    // settings the result is 1024 by 768 in a window.
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", defaultWidth);
    int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", defaultHeight);
    const bool fullScreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", defaultFullScreen ? 1 : 0) != 0;
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    // One missing key is enough to count the saved size as absent.
    const bool keysMissing =
        !PlayerPrefs::HasKey("Screenmanager Resolution Width") || !PlayerPrefs::HasKey("Screenmanager Resolution Height");
    // Example: width 1280 is saved, height is not, the default height is 768 and the desktop is
    // 1920 by 1080. Full screen with the native default on gives 1920 by 1080 and drops the saved
    // 1280; in a window the request is 1280 by 768.
    if (fullScreen && keysMissing && settings != nullptr && settings->defaultIsNativeResolution)
    {
        const Resolution desktop = screen->GetCurrentResolution();
        width = desktop.width;
        height = desktop.height;
    }
    const bool result = screen->SetResolutionImmediate(width, height, fullScreen, 0);
    // The cursor is shown whether or not the resolution could be set; only the resolution decides
    // the result.
    screen->SetShowCursor(true);
    return result;
}

PreloadManagerOperation* StartFirstScene(bool async)
{
    if (SceneManager* scenes = GetSceneManager())
    {
        // When scenes are loaded but none is active, the first fully loaded one that accepts
        // becomes active. An active scene is left alone.
        if (scenes->GetActiveScene() == nullptr && scenes->GetLoadedSceneCount() > 0)
            for (Scene* scene : scenes->GetScenes())
                if (scene->GetLoadingState() == kLoaded && scenes->SetActiveScene(scene))
                    break;
    }
    // Raised before the load begins, and also when it then turns out that the build has no scene.
    GetEngineEventCallbacks().beforeFirstScene.Invoke();
    return LoadFirstScene(async);
}

// Returns the running operation for an asynchronous load only. Null means either that the blocking
// load was carried out or that there was nothing to load, so a caller cannot tell those two apart
// by the result.
PreloadManagerOperation* LoadFirstScene(bool async)
{
    SceneManager* scenes = GetSceneManager();
    // Loads still under way are given up before the first scene is asked for.
    if (scenes != nullptr)
        scenes->AbortLoadingScenes();
    // The clock restarts before the load, so the time spent starting the engine is not counted as
    // game time.
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    const BuildSettings* settings = GetBuildSettings();
    if (scenes == nullptr || settings == nullptr || settings->scenes.empty())
    {
        ErrorString("The build lists no scene to start with");
        return nullptr;
    }
    const core::string& path = settings->scenes[0];
    // The player goes on with an empty scene, but says which scene it could not load and why.
    const core::string folder = GetDataFolder();
    // This only reports; the load below is still attempted. The check is left out when no data
    // folder was found, because there is no path to test.
    if (!folder.empty() && !FileExists(JoinPath(folder, "level0")))
        ErrorString(Format("The first scene '%s' could not be loaded: its file 'level0' is missing from '%s'.",
                           path.c_str(), folder.c_str()));
    if (!async)
    {
        scenes->LoadSceneByFilesBlocking(path, "level0", "sharedassets0.assets", 0, 2);
        return nullptr;
    }
    Scene* scene = nullptr;
    return scenes->LoadSceneAsyncByFiles(path, "level0", "sharedassets0.assets", 0, 2, false, scene);
}

// Destroys in passes, from what depends on others to what others depend on: scene objects while
// scripts can still run, then everything but the managers, then the managers themselves. The
// events between the passes mark points that listeners rely on, so neither may be moved without
// checking them.
void CleanupAllObjects()
{
    GetEngineEventCallbacks().engineCleanup.Invoke();
    // Ordinary scene roots go first; objects marked to survive a scene unload are still there
    // while these are destroyed.
    DestroyLiveObjects(*TypeOf<GameObject>(), [](Object& object)
                       { return !object.IsPersistent() && !IsMarkedDontSave(object) && IsRootGameObject(object); });
    // The same without the hide-flag test, so the marked roots go now. Persistent objects are left
    // for the later passes.
    DestroyLiveObjects(*TypeOf<GameObject>(),
                       [](Object& object) { return !object.IsPersistent() && IsRootGameObject(object); });
    // Play mode ends once the scenes are gone, while scripts can still run: what the destroyed
    // objects queued for release (the director's playables) gets its last callbacks.
    GetEngineEventCallbacks().exitPlayMode.Invoke();

    // From here to the end no other thread may bind an instance id.
    Mutex::AutoLock lock(GetObjectLock());
    if (GetEngineStartupHooks().releaseTextResources != nullptr)
        GetEngineStartupHooks().releaseTextResources();
    if (TempBufferManager* temporaries = GetTempBufferManager())
        temporaries->ReleaseAll();
    ClearShaderStateCache();

    // Now every type counts, persistent or not; managers and marked objects are still spared.
    DestroyLiveObjects(*TypeOf<Object>(),
                       [](Object& object) { return !IsGameManager(object) && !IsMarkedDontSave(object); });
    GetEngineEventCallbacks().engineCleanupLate.Invoke();
    // After the late event only managers are spared.
    DestroyLiveObjects(*TypeOf<Object>(), [](Object& object) { return !IsGameManager(object); });

    ManagerContext& context = GetManagerContext();
    // Managers go from the highest slot down to 1. Slot 0 is not visited, so its manager outlives
    // this loop.
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = context.managers[slot];
        if (manager == nullptr)
            continue;
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        DestroyObjectChecked(manager, true);
        // The slot is emptied so that a later lookup finds null and not a destroyed manager.
        context.managers[slot] = nullptr;
    }
    // PlayerSettings stays, and so do the objects it needs.
    Object* playerSettings = context.managers[kManagerPlayerSettings];
    DestroyLiveObjects(*TypeOf<Object>(), [&](Object& object) { return &object != playerSettings; });
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Material>(), materials);
    for (Object* material : materials)
        static_cast<Material*>(material)->ClearRuntimeProperties();
    // A screenshot still being written is finished before the rest of the engine is taken down.
    WaitForScreenshotWriter();
}

void CleanupEngine()
{
    // The device's context belongs to the thread that tears the engine down.
    if (HasMainGfxDevice())
        SetCurrentGfxDeviceForThread(&GetMainGfxDevice());
    // Download jobs end before the objects are destroyed, so none is left running across the
    // clean-up.
    DestroyCacheDownloadJobs();
    CleanupAllObjects();
    // The message tables and class hooks go after the objects, whose destruction may still send
    // messages and use what the hooks installed.
    GetMessageHandler().Cleanup();
    GetTypeRegistry()->CallClassCleanupHooks();
    s_ClassesSetUp = false;
    GetModuleRegistry().cleanupCallbacks.Invoke();
    // Skipped when graphics never came up, for instance after a failed device creation, since
    // there is no shader state to release.
    if (s_EngineGraphicsInitialized)
    {
        ReleaseErrorShaderRuntime();
        if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
            builtins->UnloadAll();
        DestroyGlobalShaderState();
        s_EngineGraphicsInitialized = false;
    }
    // Stopped after the objects are gone, so the thread is still there for whatever their
    // destruction hands to it.
    StopBatchDeleteThread();
    if (GetEngineStartupHooks().releaseHardwareCursor != nullptr)
        GetEngineStartupHooks().releaseHardwareCursor();
    ReleaseScreenManager();
}
