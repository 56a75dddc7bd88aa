// The engine's managed assembly "NimboEngine.dll": the application and audio settings classes.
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
    public static partial class Application
    {
        static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread) {}
        public static extern bool isShowingSplashScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string bundleIdentifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string version { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string installerName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int installMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sandboxType { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestAdvertisingIdentifierAsync(AdvertisingIdentifierCallback delegateMethod);
    }

    public static class AudioSettings
    {
        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged) {}
    }
}
