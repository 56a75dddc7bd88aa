// The engine's managed assembly "NimboEngine.dll": the graphics device type and the records of the lighting settings.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine.Rendering
{
    public enum GraphicsDeviceType { OpenGL2 = 0, Direct3D9 = 1, Direct3D11 = 2, Null = 4, OpenGLCore = 17, Vulkan = 21 }
    // One entry of a renderer's closest reflection probes: the probe component and its weight.
    // The probe is typed by its base class until the probe component's own class is in the assembly.
    public struct ReflectionProbeBlendInfo { public Behaviour probe; public float weight; }

    public partial struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
    }
}

namespace NimboEngine.Rendering
{
    public enum BuiltinShaderType { DeferredShading = 0, DeferredReflections = 1, LegacyDeferredLighting = 2, ScreenSpaceShadows = 3, DepthNormals = 4, MotionVectors = 5, LightHalo = 6, LensFlare = 7 }
    public enum BuiltinShaderMode { Disabled = 0, UseBuiltin = 1, UseCustom = 2 }

    public sealed class GraphicsSettings : NimboEngine.Object
    {
        private GraphicsSettings() {}

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader GetCustomShader(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern NimboEngine.Object GetGraphicsSettings();
    }
}
