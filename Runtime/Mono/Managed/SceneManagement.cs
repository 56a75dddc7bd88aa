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
    public struct Scene { internal int m_Handle; }
    public enum LoadSceneMode { Single = 0, Additive = 1 }

    public class SceneManager
    {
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
}
