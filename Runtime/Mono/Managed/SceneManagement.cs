// The engine's managed assembly "NimboEngine.dll": scene management.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.SceneManagement
{
    public struct Scene
    {
        internal int m_Handle;
        internal Scene(int handle) { m_Handle = handle; }

        public int handle { get { return m_Handle; } }
        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name
        {
            get { return GetNameInternal(m_Handle); }
            set { SetNameInternal(m_Handle, value); }
        }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public bool isDirty { get { return GetIsDirtyInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }
        internal int loadingState { get { return GetLoadingStateInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }
        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects.Capacity < rootCount)
                rootGameObjects.Capacity = rootCount;
            rootGameObjects.Clear();
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator ==(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator !=(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public override int GetHashCode() { return m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNameInternal(int sceneHandle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLoadingStateInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsDirtyInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBuildIndexInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRootCountInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRootGameObjectsInternal(int sceneHandle, List<GameObject> resultRootList);
    }
    public enum LoadSceneMode { Single = 0, Additive = 1 }

    public class SceneManager
    {
        public static extern int sceneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sceneCountInBuildSettings { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Scene GetActiveScene() { Scene scene; INTERNAL_CALL_GetActiveScene(out scene); return scene; }
        public static bool SetActiveScene(Scene scene) { return INTERNAL_CALL_SetActiveScene(ref scene); }
        public static Scene GetSceneByPath(string scenePath) { Scene scene; INTERNAL_CALL_GetSceneByPath(scenePath, out scene); return scene; }
        public static Scene GetSceneByName(string name) { Scene scene; INTERNAL_CALL_GetSceneByName(name, out scene); return scene; }
        public static Scene GetSceneByBuildIndex(int buildIndex)
        {
            Scene scene; INTERNAL_CALL_GetSceneByBuildIndex(buildIndex, out scene); return scene;
        }
        public static Scene GetSceneAt(int index) { Scene scene; INTERNAL_CALL_GetSceneAt(index, out scene); return scene; }

        public static void LoadScene(string sceneName) { LoadScene(sceneName, LoadSceneMode.Single); }
        public static void LoadScene(string sceneName, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }
        public static void LoadScene(int sceneBuildIndex) { LoadScene(sceneBuildIndex, LoadSceneMode.Single); }
        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal("", sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }
        public static AsyncOperation LoadSceneAsync(string sceneName) { return LoadSceneAsync(sceneName, LoadSceneMode.Single); }
        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex) { return LoadSceneAsync(sceneBuildIndex, LoadSceneMode.Single); }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal("", sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        public static Scene CreateScene(string sceneName) { Scene scene; INTERNAL_CALL_CreateScene(sceneName, out scene); return scene; }

        public static bool UnloadScene(int sceneBuildIndex)
        {
            bool success; UnloadSceneNameIndexInternal("", sceneBuildIndex, true, out success); return success;
        }
        public static bool UnloadScene(string sceneName)
        {
            bool success; UnloadSceneNameIndexInternal(sceneName, -1, true, out success); return success;
        }
        public static bool UnloadScene(Scene scene) { return UnloadScene(scene.name); }
        public static AsyncOperation UnloadSceneAsync(int sceneBuildIndex)
        {
            bool success; return UnloadSceneNameIndexInternal("", sceneBuildIndex, false, out success);
        }
        public static AsyncOperation UnloadSceneAsync(string sceneName)
        {
            bool success; return UnloadSceneNameIndexInternal(sceneName, -1, false, out success);
        }
        public static AsyncOperation UnloadSceneAsync(Scene scene) { return UnloadSceneAsync(scene.name); }

        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }
        public static void MoveGameObjectToScene(GameObject go, Scene scene) { INTERNAL_CALL_MoveGameObjectToScene(go, ref scene); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetActiveScene(out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneByPath(string scenePath, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneByBuildIndex(int buildIndex, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex, bool isAdditive,
                                                                     bool mustCompleteNextFrame);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateScene(string sceneName, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex, bool immediately,
                                                                  out bool outSuccess);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MergeScenes(ref Scene sourceScene, ref Scene destinationScene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveGameObjectToScene(GameObject go, ref Scene scene);

        public static event Action<Scene, LoadSceneMode> sceneLoaded;
        public static event Action<Scene> sceneUnloaded;
        public static event Action<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode) { if (sceneLoaded != null) sceneLoaded(scene, mode); }
        static void Internal_SceneUnloaded(Scene scene) { if (sceneUnloaded != null) sceneUnloaded(scene); }
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            if (activeSceneChanged != null) activeSceneChanged(previousActiveScene, newActiveScene);
        }
    }

    public class SceneUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetScenePathByBuildIndex(int buildIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetBuildIndexByScenePath(string scenePath);
    }
}
