// The engine's managed assembly: the classes and methods native code looks up by name and calls.
// Variants for tests come from these same sources through -define symbols:
//   ENGINE_WITHOUT_ANIMATION_CURVE, ENGINE_CAMERA_WITHOUT_PRECULL,
//   ENGINE_WITHOUT_ANDROID_JNI_HELPER, ENGINE_DIAGNOSTIC_SWITCH_WITHOUT_APPEND.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    // Runs once per loading of the engine assembly, before any script.
    public static class ClassLibraryInitializer
    {
        static int s_InitCount;
        static void Init() { ++s_InitCount; }
    }

    // The base of every managed wrapper: the first instance field holds the native object.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;
        public static implicit operator bool(Object o) { return (object)o != null && o.m_CachedPtr != IntPtr.Zero; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);
        public static void Destroy(Object obj) { Destroy(obj, 0.0F); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0F); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);
    }

    public class GameObject : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessage(string methodName, object value);
        public bool SendMessage(string methodName) { return SendMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool BroadcastMessage(string methodName, object value);
        public bool BroadcastMessage(string methodName) { return BroadcastMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessageUpwards(string methodName, object value);
        public bool SendMessageUpwards(string methodName) { return SendMessageUpwards(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentByName(string type);
        public Component GetComponent(string type) { return GetComponentByName(type); }

        // Queries by type: the object alone, its children (depth first) or its parents.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponent(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Component GetComponentFastPath(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponentInChildren(Type type, bool includeInactive);
        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Component GetComponentInParent(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse, object resultList);
        public T GetComponent<T>() where T : class { return GetComponentFastPath(typeof(T)) as T; }
        public Component[] GetComponents(Type type) { return (Component[])GetComponentsInternal(type, false, false, true, false, null); }
        public T[] GetComponents<T>() { return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsInternal(type, false, false, true, false, results); }
        public void GetComponents<T>(List<T> results) { GetComponentsInternal(typeof(T), true, false, true, false, results); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive) { return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive) { return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null); }
    }
    public class Component : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessage(string methodName, object value);
        public bool SendMessage(string methodName) { return SendMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool BroadcastMessage(string methodName, object value);
        public bool BroadcastMessage(string methodName) { return BroadcastMessage(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SendMessageUpwards(string methodName, object value);
        public bool SendMessageUpwards(string methodName) { return SendMessageUpwards(methodName, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Component GetComponentFastPath(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetComponentsForListInternal(Type searchType, object resultList);
        public Component GetComponent(Type type) { return GetComponentFastPath(type); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
    }
    public class Behaviour : Component {}
    public class Renderer : Component {}
    public class Mesh : Object {}
    public partial class MonoBehaviour : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);
        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();
        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
    public class ScriptableObject : Object
    {
        // The engine binds the instances it makes before their constructor runs.
        public ScriptableObject() { if (m_CachedPtr == IntPtr.Zero) Internal_CreateScriptableObject(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ScriptableObject CreateInstance(string className);
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern ScriptableObject CreateInstanceFromType(Type type);
    }
    public sealed partial class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);
    }
    public class StateMachineBehaviour : ScriptableObject {}
    public partial class Transform : Component {}
    public class RectTransform : Transform
    {
        static void SendReapplyDrivenProperties(RectTransform driven) {}
    }
    public class TextAsset : Object {}
    public class MonoScript : TextAsset {}
    public class Animator : Behaviour {}
    public enum AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 }
    public class Texture : Object
    {
        public static extern int masterTextureLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern AnisotropicFiltering anisotropicFiltering
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);
    }
    public enum TextureFormat
    {
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        ARGBFloat = 6,
        RGB565 = 7,
        BGR24 = 8,
        R16 = 9,
        DXT1 = 10,
        DXT3 = 11,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
        Packed422 = 21,
        RGBFloat = 23,
        BC6H = 24,
        BC7 = 25,
        BC4 = 26,
        BC5 = 27,
        DXT1Crunched = 28,
        DXT5Crunched = 29,
        PVRTC_RGB2 = 30,
        PVRTC_RGBA2 = 31,
        PVRTC_RGB4 = 32,
        PVRTC_RGBA4 = 33,
        ETC_RGB4 = 34,
        ATC_RGB4 = 35,
        ATC_RGBA8 = 36,
        EAC_R = 41,
        EAC_R_SIGNED = 42,
        EAC_RG = 43,
        EAC_RG_SIGNED = 44,
        ETC2_RGB = 45,
        ETC2_RGBA1 = 46,
        ETC2_RGBA8 = 47,
        ASTC_RGB_4x4 = 48,
        ASTC_RGB_5x5 = 49,
        ASTC_RGB_6x6 = 50,
        ASTC_RGB_8x8 = 51,
        ASTC_RGB_10x10 = 52,
        ASTC_RGB_12x12 = 53,
        ASTC_RGBA_4x4 = 54,
        ASTC_RGBA_5x5 = 55,
        ASTC_RGBA_6x6 = 56,
        ASTC_RGBA_8x8 = 57,
        ASTC_RGBA_10x10 = 58,
        ASTC_RGBA_12x12 = 59,
        ETC_RGB4_Align8 = 60,
        ETC_RGBA8_Align8 = 61,
    }
    public class Texture2D : Texture
    {
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, (int)TextureFormat.RGBA32, true, false, IntPtr.Zero);
        }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, (int)format, mipmap, false, IntPtr.Zero);
        }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, (int)format, mipmap, linear, IntPtr.Zero);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D mono, int width, int height, int format, bool mipmap, bool linear,
                                           IntPtr nativeTex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateExternalTexture(IntPtr nativeTex);

        public bool LoadImage(byte[] data) { return LoadImage(data, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadImage(byte[] data, bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToPNG();
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToJPG(int quality);

        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, x, y, ref color); }
        public Color GetPixel(int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, x, y, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color value);

        public Color[] GetPixels() { return GetPixelsLevel(0); }
        public Color[] GetPixels(int miplevel) { return GetPixelsLevel(miplevel); }
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Color[] GetPixelsLevel(int miplevel);
        public void SetPixels(Color[] colors) { SetPixelsLevel(colors, 0); }
        public void SetPixels(Color[] colors, int miplevel) { SetPixelsLevel(colors, miplevel); }
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetPixelsLevel(Color[] colors, int miplevel);

        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int miplevel);
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Compress(bool highQuality);

        public Color GetPixelBilinear(float u, float v)
        {
            Color value;
            INTERNAL_CALL_GetPixelBilinear(this, u, v, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, float u, float v, out Color value);

        public void LoadRawTextureData(byte[] data) { LoadRawTextureData_ImplArray(data); }
        public void LoadRawTextureData(IntPtr data, int size) { LoadRawTextureData_ImplPointer(data, size); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplArray(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplPointer(IntPtr data, int size);

        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY,
                                                    bool recalculateMipMaps);
    }
    public class RenderTexture : Object {}
    public class Camera : Behaviour
    {
#if !ENGINE_CAMERA_WITHOUT_PRECULL
        static void FireOnPreCull(Camera camera) {}
#endif
        static void FireOnPreRender(Camera camera) {}
        static void FireOnPostRender(Camera camera) {}
    }

    public class Collision {}
    public class Collision2D {}

    public class NimboException : Exception
    {
        public NimboException() {}
        public NimboException(string message) : base(message) {}
    }

    public static partial class Application
    {
        static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread) {}
        public static extern bool isShowingSplashScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public static class AudioSettings
    {
        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged) {}
    }

    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute {}
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2) { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; }
    }
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public int order;
        public DefaultExecutionOrder(int order) { this.order = order; }
    }
    [AttributeUsage(AttributeTargets.Field)] public sealed class HideInInspector : Attribute {}
    [AttributeUsage(AttributeTargets.Field)] public sealed class SerializeField : Attribute {}
    public sealed class SerializePrivateVariables : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class PreferBinarySerialization : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class SharedBetweenAnimatorsAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectOpaque : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectTransformsToLDR : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class RPC : Attribute {}

    // The engine's questions about script classes, answered from their attributes.
    static class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            for (Type t = type; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
                if (Attribute.IsDefined(t, typeof(DisallowMultipleComponent), false))
                    found = t;
            return found;
        }

        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type t = klass; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
            {
                foreach (RequireComponent attribute in t.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null) required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null) required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null) required.Add(attribute.m_Type2);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static bool CheckIsEditorScript(Type klass) { return false; }

        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return attributes.Length == 0 ? 0 : ((DefaultExecutionOrder)attributes[0]).order;
        }
    }

    // m_Ptr holds the native operation that a coroutine yielding this one waits for.
    [StructLayout(LayoutKind.Sequential)] public class AsyncOperation { internal IntPtr m_Ptr; }
    public class AssetBundleCreateRequest : AsyncOperation {}
    public class AssetBundleRequest : AsyncOperation {}
    public class ResourceRequest : AsyncOperation {}
    public sealed partial class Coroutine {}
    public class WaitForEndOfFrame {}
    public class WaitForFixedUpdate {}
    public sealed class WaitForSeconds
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }
    public class BitStream { internal IntPtr m_Ptr; }
    public class HostData {}
    public struct NetworkPlayer { internal int index; }
    public struct NetworkViewID { internal int a, b, c; }
    public struct NetworkMessageInfo { internal double m_TimeStamp; internal NetworkPlayer m_Sender; internal NetworkViewID m_ViewID; }
    // m_Ptr holds the download behind it.
    [StructLayout(LayoutKind.Sequential)] public class WWW { internal IntPtr m_Ptr; }
    public struct CacheIndex { public string name; public int bytesUsed; public int expires; }
    public struct Resolution { public int width, height, refreshRate; }
    public struct LOD { public float screenRelativeTransitionHeight; public float fadeTransitionWidth; }
    public class LightmapData {}
    public class ProceduralPropertyDescription {}

    public sealed class CullingGroup
    {
        static void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count) {}
    }

    public class Display
    {
        static void RecreateDisplayList(int[] displayIndices) {}
        static void FireDisplaysUpdated() {}
    }

#if !ENGINE_WITHOUT_ANDROID_JNI_HELPER
    public sealed class AndroidJNIHelper {}
    sealed class _AndroidJNIHelper {}
#endif

    public class DiagnosticSwitch
    {
#if !ENGINE_DIAGNOSTIC_SWITCH_WITHOUT_APPEND
        static void AppendDiagnosticSwitchToList(List<DiagnosticSwitch> list, string name) {}
#endif
    }

    static class EnumInfo
    {
        static object CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags) { return null; }
    }

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    public static class JsonUtility
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ToJson(object obj, bool prettyPrint);
        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern object FromJson(string json, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }

    public static class SendMouseEvents
    {
        static bool s_MouseUsed;
        static void SetMouseMoved() { s_MouseUsed = true; }
        static void DoSendMouseEvents(int skipRTCameras) { s_MouseUsed = false; }
    }

    // Drives coroutines and delayed member calls on the engine's behalf.
    class SetupCoroutine
    {
        static object InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            bool more = enumerator.MoveNext();
            Marshal.WriteByte(returnValueAddress, more ? (byte)1 : (byte)0);
            return more ? enumerator.Current : null;
        }
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, System.Reflection.BindingFlags.InvokeMethod |
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Public |
                System.Reflection.BindingFlags.Instance, null, behaviour, args, null, null, null);
        }
    }

    // Formats managed exceptions and stack traces for the engine's log.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            var trace = new System.Diagnostics.StackTrace(1, true);
            return PostprocessStacktrace(trace.ToString(), 1);
        }

        static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)
        {
            var exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            var text = new StringBuilder();
            var trace = new StringBuilder();
            string firstMessage = null;
            for (Exception e = exception; e != null; e = e.InnerException)
            {
                string line = e.GetType().Name;
                if (!string.IsNullOrEmpty(e.Message))
                    line += ": " + e.Message;
                if (firstMessage == null)
                    firstMessage = line;
                else
                    text.Append(" ---> ").Append(line);
                if (e.StackTrace != null)
                    trace.Append(e.StackTrace).Append('\n');
            }
            message = firstMessage + text.ToString();
            stackTrace = trace.ToString();
        }

        // One frame per line: "Class:Method(args) (at <file>:<line>)" with the project folder cut.
        static string PostprocessStacktrace(string oldString, int stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            var lines = oldString.Split('\n');
            var result = new StringBuilder(oldString.Length);
            foreach (var raw in lines)
            {
                string line = raw.Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3);
                if (stripEngineInternalInformation != 0 && line.StartsWith("NimboEngine.StackTraceUtility"))
                    continue;
                int inIndex = line.IndexOf(" in ", StringComparison.Ordinal);
                if (inIndex >= 0)
                {
                    string location = line.Substring(inIndex + 4).Replace('\\', '/');
                    line = line.Substring(0, inIndex);
                    int colon = location.LastIndexOf(':');
                    string file = colon > 0 ? location.Substring(0, colon) : location;
                    string number = colon > 0 ? location.Substring(colon + 1).Replace("line ", "").Trim() : "0";
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    line += " (at " + file + ":" + number + ")";
                }
                result.Append(line).Append('\n');
            }
            return result.ToString();
        }
    }

    // Records with exactly the memory layout of the engine's own.
    [StructLayout(LayoutKind.Sequential)] public struct Vector2 { public float x, y; }
    [StructLayout(LayoutKind.Sequential)] public struct Vector3 { public float x, y, z; }
    [StructLayout(LayoutKind.Sequential)] public struct Vector4 { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public struct Quaternion { public float x, y, z, w; }
    [StructLayout(LayoutKind.Sequential)] public struct Rect { public float m_XMin, m_YMin, m_Width, m_Height; }
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
    }
    [StructLayout(LayoutKind.Sequential)] public struct Bounds { public Vector3 m_Center, m_Extents; }
    [StructLayout(LayoutKind.Sequential)] public struct Color { public float r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct Color32 { public byte r, g, b, a; }
    [StructLayout(LayoutKind.Sequential)] public struct LayerMask { public int m_Mask; }
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        public int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }
    [StructLayout(LayoutKind.Sequential)] public struct Keyframe { public float m_Time, m_Value, m_InTangent, m_OutTangent; }
    [StructLayout(LayoutKind.Sequential)] public struct GradientColorKey { public Color color; public float time; }
    [StructLayout(LayoutKind.Sequential)] public struct GradientAlphaKey { public float alpha; public float time; }

    // Native-backed classes: the first instance field holds the engine record's address, which
    // the default constructor allocates and the finalizer frees.
#if !ENGINE_WITHOUT_ANIMATION_CURVE
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;
        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
    }
#endif
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr m_Ptr;
        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        public Color Evaluate(float time)
        {
            Color value;
            INTERNAL_CALL_Evaluate(this, time, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, out Color value);
    }
    // An offset of a style (m_SourceStyle set) points into the style's record.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;
        internal object m_SourceStyle;
        public RectOffset() { Init(); }
        ~RectOffset() { Cleanup(); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
    }
    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyle
    {
        internal IntPtr m_Ptr;
        // Raised each time the engine copied a read style into the record, so that what the GUI
        // derives from the record is derived again.
        internal int m_RecordVersion;
        public GUIStyle() { Init(); }
        ~GUIStyle() { Cleanup(); }
        internal void InternalOnAfterDeserialize() { ++m_RecordVersion; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
    }

    [Flags]
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, IndirectArguments = 0x100 }

    // count elements of stride bytes on the graphics device; m_Ptr holds the native buffer until
    // Release, after which the data calls raise.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type) { InitBuffer(this, count, stride, type); }

        public void Release() { DestroyBuffer(this); }
        public void Dispose() { DestroyBuffer(this); }

        public void SetData(Array data) { InternalSetData(data, ElementSize(data)); }
        public void GetData(Array data) { InternalGetData(data, ElementSize(data)); }

        // A null array has no elements to size; the call passes 0 bytes for it.
        static int ElementSize(Array data) { return data == null ? 0 : Marshal.SizeOf(data.GetType().GetElementType()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(ComputeBuffer buffer, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyBuffer(ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalGetData(Array data, int elementSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCounterValue(uint counterValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);
        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public IntPtr GetNativeBufferPtr() { return INTERNAL_CALL_GetNativeBufferPtr(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self);
    }

    // Kernels compiled for several back-ends; the native side picks the one the device runs.
    public sealed class ComputeShader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetKernelThreadGroupSizes(int kernelIndex, out uint x, out uint y, out uint z);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(string name, float val);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetInt(string name, int val);
        public void SetVector(string name, Vector4 val) { INTERNAL_CALL_SetVector(this, name, ref val); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetVector(ComputeShader self, string name, ref Vector4 val);
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(name, values); }
        public void SetInts(string name, params int[] values) { Internal_SetInts(name, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetFloats(string name, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetInts(string name, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int kernelIndex, string name, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTextureFromGlobal(int kernelIndex, string name, string globalTextureName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer) { DispatchIndirect(kernelIndex, argsBuffer, 0); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset) { Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset);
    }

    // The shader asset, found by name, and the global shader properties and keywords, which every
    // draw reads.
    public sealed class Shader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);
        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int maximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int globalMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetGlobalFloat(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetGlobalInt(int nameID);
        public static Vector4 GetGlobalVector(int nameID) { Vector4 value; INTERNAL_CALL_GetGlobalVector(nameID, out value); return value; }
        public static Color GetGlobalColor(int nameID) { Color value; INTERNAL_CALL_GetGlobalColor(nameID, out value); return value; }
        public static Matrix4x4 GetGlobalMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetGlobalMatrix(nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture GetGlobalTexture(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalVector(int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalColor(int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalMatrix(int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloat(int nameID, float value);
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(nameID, ref value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexture(int nameID, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(int nameID, ref Matrix4x4 value);

        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, values); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayImplList(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayImplList(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayImplList(nameID, values); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(ListOrThrow(values), nameID); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(ListOrThrow(values), nameID); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(ListOrThrow(values), nameID); }

        internal static object ListOrThrow(object values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float[] GetGlobalFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector4[] GetGlobalVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalFloatArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalVectorArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalMatrixArrayImplList(object values, int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
    }

    // The light mode a pass is drawn for.
    public enum PassType { Normal = 0, Vertex = 1, VertexLM = 2, VertexLMRGBM = 3, ForwardBase = 4, ForwardAdd = 5, LightPrePassBase = 6, LightPrePassFinal = 7, ShadowCaster = 8, ShadowCollector = 9, Deferred = 10, Meta = 11, MotionVectors = 12 }

    // Shader variants to compile ahead of time: per shader, the pass types and keyword sets a game
    // needs. WarmUp draws each listed variant once.
    public sealed class ShaderVariantCollection : Object
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public extern int shaderCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int variantCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWarmedUp { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WarmUp();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(ShaderVariantCollection mono);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool RemoveInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool ContainsInternal(Shader shader, PassType passType, string[] keywords);
    }

    // Shader values a script hands to a draw without touching the material; m_Ptr holds the
    // native sheet until Dispose releases it. Only the array values are carried so far.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock : IDisposable
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        public void Dispose() { DestroyBlock(); }

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetVectorArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4[] GetMatrixArray(int nameID);
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, Shader.ListOrThrow(values)); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }

    [Flags]
    public enum MaterialGlobalIlluminationFlags { None = 0, RealtimeEmissive = 1, BakedEmissive = 2, EmissiveIsBlack = 4 }

    // A shader with values for its properties, keywords, a queue and tag overrides; the native
    // material is made by the constructors and bound to this object.
    public class Material : Object
    {
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        public Material(string contents) { Internal_CreateWithString(this, contents); }

        public extern Shader shader { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern MaterialGlobalIlluminationFlags globalIlluminationFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string[] shaderKeywords { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int passCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(string propertyName, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(string propertyName);
        public void SetColor(string propertyName, Color color) { INTERNAL_CALL_SetColor(this, propertyName, ref color); }
        public Color GetColor(string propertyName) { Color color; INTERNAL_CALL_GetColor(this, propertyName, out color); return color; }
        public void SetMatrix(string propertyName, Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(this, propertyName, ref matrix); }
        public Matrix4x4 GetMatrix(string propertyName) { Matrix4x4 matrix; INTERNAL_CALL_GetMatrix(this, propertyName, out matrix); return matrix; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(string propertyName, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(string propertyName);
        public void SetTextureOffset(string propertyName, Vector2 offset) { INTERNAL_CALL_SetTextureOffset(this, propertyName, ref offset); }
        public void SetTextureScale(string propertyName, Vector2 scale) { INTERNAL_CALL_SetTextureScale(this, propertyName, ref scale); }
        public Vector2 GetTextureOffset(string propertyName)
        {
            Vector4 st; Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            return new Vector2 { x = st.z, y = st.w };
        }
        public Vector2 GetTextureScale(string propertyName)
        {
            Vector4 st; Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            return new Vector2 { x = st.x, y = st.y };
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(string propertyName, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(string propertyName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyPropertiesFromMaterial(Material mat);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string keyword);
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverrideTag(string tag, string val);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPass(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetPassName(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindPass(string passName);

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetVectorArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4[] GetMatrixArray(int nameID);
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, Shader.ListOrThrow(values)); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, Shader.ListOrThrow(values)); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithShader(Material mono, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithMaterial(Material mono, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithString(Material mono, string contents);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(Material self, string name, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetColor(Material self, string name, out Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(Material self, string name, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(Material self, string name, out Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureOffset(Material self, string name, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureScale(Material self, string name, ref Vector2 scale);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTextureScaleAndOffset(Material self, string name, out Vector4 output);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }

    public sealed class Graphics
    {
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { SetRandomWriteTarget(index, uav, false); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);

        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                                       int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyTexture_Slice(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyTexture_Region(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                                              int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY);

        public static RenderBuffer activeColorBuffer { get { RenderBuffer res; GetActiveColorBuffer(out res); return res; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer res; GetActiveDepthBuffer(out res); return res; } }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, 0, -1, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, int face, int depthSlice)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer) { Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, -1, 0); }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, int[] colorLoadActions,
                                           int[] colorStoreActions, int depthLoadAction, int depthStoreAction)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, 0, -1, 0, colorLoadActions, colorStoreActions, depthLoadAction, depthStoreAction);
        }
        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(topology, bufferWithArgs, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice,
                                                    int[] colorLoadActions, int[] colorStoreActions, int depthLoadAction, int depthStoreAction);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveDepthBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(NimboEngine.Rendering.CommandBuffer buffer);
    }

    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    // A colour or depth surface: the render texture it belongs to (0 for the screen) and the surface.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }

    public sealed class GL
    {
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { Clear(clearDepth, clearColor, backgroundColor, 1.0f); }
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
    }
}

namespace NimboEngine.Experimental.Director
{
    public struct Playable { internal IntPtr m_Handle; internal int m_Version; }
    public class ScriptPlayable {}
    public class GenericMixerPlayable {}
}

namespace NimboEngine.Profiling
{
    public class Sampler { internal IntPtr m_Ptr; }
}

namespace NimboEngine.Rendering
{
    public enum BuiltinRenderTextureType
    {
        None = 0, CurrentActive = 1, CameraTarget = 2, Depth = 3, DepthNormals = 4, PrepassNormalsSpec = 5,
        PrepassLight = 6, PrepassLightSpec = 7, GBuffer0 = 8, GBuffer1 = 9, GBuffer2 = 10, GBuffer3 = 11,
        Reflections = 12, MotionVectors = 13, GBuffer4 = 14, GBuffer5 = 15
    }
    public enum ShadowSamplingMode { CompareDepths = 0, RawDepth = 1 }

    // Names a render target for a command buffer: a built-in one, a temporary by property id, or
    // a texture object (made by the native side, which knows its instance id).
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        int m_Type;
        int m_NameID;
        int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type) { m_Type = (int)type; m_NameID = -1; m_InstanceID = 0; }
        public RenderTargetIdentifier(int nameID) { m_Type = 0; m_NameID = nameID; m_InstanceID = 0; }
        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
    }

    // Rendering commands recorded once and replayed by cameras, lights or
    // Graphics.ExecuteCommandBuffer; m_Ptr holds the native buffer until Release.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer() { m_Ptr = IntPtr.Zero; InitBuffer(this); }
        ~CommandBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }
        void Dispose(bool disposing) { if (m_Ptr != IntPtr.Zero) ReleaseBuffer(); }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sizeInBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex) { DrawMesh(mesh, matrix, material, submeshIndex, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass) { DrawMesh(mesh, matrix, material, submeshIndex, shaderPass, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        public void DrawRenderer(Renderer renderer, Material material) { DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex) { DrawRenderer(renderer, material, submeshIndex, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass) { Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass); }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount) { DrawProcedural(matrix, material, shaderPass, topology, vertexCount, 1, null); }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount) { DrawProcedural(matrix, material, shaderPass, topology, vertexCount, instanceCount, null); }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, 0, null); }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset) { DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, null); }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices) { DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, matrices == null ? 0 : matrices.Length, null); }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count) { DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, null); }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, int cubemapFace) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, int cubemapFace, int depthSlice) { SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, depthSlice); }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit_Texture(source, ref dest, mat, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit_Identifier(ref source, ref dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat) { Blit_Identifier(ref source, ref dest, mat, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Identifier(ref source, ref dest, mat, pass); }

        public void GetTemporaryRT(int nameID, int width, int height) { GetTemporaryRT(nameID, width, height, 0, 0, 7, 0, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer) { GetTemporaryRT(nameID, width, height, depthBuffer, 0, 7, 0, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, 7, 0, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, 0, 1); }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite) { GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite, int antiAliasing);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReleaseTemporaryRT(int nameID);
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) { ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloat(int nameID, float value);
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloatArray(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);
        public void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayListImpl(nameID, values); }
        public void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, values); }
        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, values); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(CommandBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] color, ref RenderTargetIdentifier depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, ShadowSamplingMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void IssuePluginEventInternal(IntPtr callback, int eventID);
    }
    public static class SplashScreen
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Draw();
        public static extern bool isFinished
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
    public enum GraphicsDeviceType { OpenGL2 = 0, Direct3D9 = 1, Direct3D11 = 2, Null = 4, OpenGLCore = 17, Vulkan = 21 }
    public struct ReflectionProbeBlendInfo { public int probe; public float weight; }
    public struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
    }
}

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

namespace NimboEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public class FormerlySerializedAsAttribute : Attribute
    {
        string m_oldName;
        public FormerlySerializedAsAttribute(string oldName) { m_oldName = oldName; }
        public string oldName { get { return m_oldName; } }
    }
}

namespace NimboEngine
{
    // The textures of several images: their constructors and Apply.
    public sealed class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, size, (int)format, mipmap);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Cubemap mono, int size, int format, bool mipmap);
    }
    public sealed class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap)
            : this(faceSize, cubemapCount, format, mipmap, false) {}
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, faceSize, cubemapCount, (int)format, mipmap, linear);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(CubemapArray mono, int faceSize, int cubemapCount, int format, bool mipmap,
                                           bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }
    public sealed class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap)
            : this(width, height, depth, format, mipmap, false) {}
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap, linear);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2DArray mono, int width, int height, int depth, int format,
                                           bool mipmap, bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }
    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture3D mono, int width, int height, int depth, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    }
    // A texture whose storage the device commits tile by tile.
    public sealed class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount)
        {
            Internal_Create(this, width, height, (int)format, mipCount, false);
        }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
        {
            Internal_Create(this, width, height, (int)format, mipCount, linear);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(SparseTexture mono, int width, int height, int format, int mipCount,
                                           bool linear);
        public extern int tileWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int tileHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isCreated { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UnloadTile(int tileX, int tileY, int miplevel);
    }
}

namespace NimboEngine.Windows.Speech
{
    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public sealed class DictationRecognizer
    {
        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string text) {}
        void DictationRecognizer_InvokeResultGeneratedEvent(string text, int confidence) {}
        void DictationRecognizer_InvokeCompletedEvent(int cause) {}
        void DictationRecognizer_InvokeErrorEvent(string error, int hresult) {}
    }
    public static class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) {}
    }
    public abstract class PhraseRecognizer
    {
        void InvokePhraseRecognizedEvent(string text, int confidence, SemanticMeaning[] semanticMeanings,
                                         long phraseStartFileTime, long phraseDurationTicks) {}
        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount) { return null; }
    }
}
