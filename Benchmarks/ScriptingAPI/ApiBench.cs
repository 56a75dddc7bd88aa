// Loops of script calls the internal-call benchmarks time from one managed call each, so the
// managed-to-native cost is measured without native invocation around every call.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using NimboEngine;

public class FieldHolder { public int value = 1; }

public static class ApiBench
{
    static FieldHolder s_Holder = new FieldHolder();

    public static Transform MakeTransform()
    {
        return new GameObject("Bench").GetComponent(typeof(Transform)) as Transform;
    }

    [MethodImpl(MethodImplOptions.NoInlining)] public static void Empty() {}

    public static Animation MakeAnimation()
    {
        return new GameObject("Animated").AddComponent(typeof(Animation)) as Animation;
    }

    // Animation.Play of a clip the component holds (the native side gives it one).
    public static int AnimationPlays(Animation animation, int count)
    {
        int played = 0;
        for (int i = 0; i < count; ++i)
            if (animation.Play("walk"))
                ++played;
        return played;
    }

    public static float StateTimeGets(Animation animation, int count)
    {
        AnimationState state = animation.GetState("walk");
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += state.time;
        return sum;
    }

    public static int FieldReads(int count)
    {
        FieldHolder holder = s_Holder;
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += holder.value;
        return sum;
    }

    public static int StaticGetters(int count)
    {
        int shown = 0;
        for (int i = 0; i < count; ++i)
            if (Application.isShowingSplashScreen)
                ++shown;
        return shown;
    }

    // Camera.main, compared as a plain reference so only the getter is timed.
    public static int CameraMainGets(int count)
    {
        int found = 0;
        for (int i = 0; i < count; ++i)
            if ((object)Camera.main != null)
                ++found;
        return found;
    }

    public static float PositionGets(Transform transform, int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += transform.position.x;
        return sum;
    }

    // GetComponent<T> of an engine class, through the fast path that fills the caller's slot.
    public static int FastGetComponents(Transform transform, int count)
    {
        GameObject gameObject = transform.gameObject;
        int found = 0;
        for (int i = 0; i < count; ++i)
            if (!ReferenceEquals(gameObject.GetComponent<Transform>(), null))
                ++found;
        return found;
    }

    public static int TypedGetComponents(Transform transform, int count)
    {
        int found = 0;
        for (int i = 0; i < count; ++i)
            if (!ReferenceEquals(transform.GetComponent(typeof(Transform)), null))
                ++found;
        return found;
    }

    public static void PositionSets(Transform transform, int count)
    {
        Vector3 position = new Vector3();
        for (int i = 0; i < count; ++i)
        {
            position.x = i;
            transform.position = position;
        }
    }

    public static float DeltaTimeGets(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Time.deltaTime;
        return sum;
    }

    // A call with a 10-character ASCII string argument.
    public static int StringCalls(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Shader.PropertyToID("_MainTex10");
        return sum;
    }

    // Mathf.PerlinNoise: a pure internal call of two floats.
    public static float PerlinNoiseCalls(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Mathf.PerlinNoise(i * 0.01f, 0.5f);
        return sum;
    }

    // Input: a key by code, an axis by an ASCII name (the fast conversion) and by a
    // 300-character non-ASCII name (the runtime's converter).
    static string s_LongAxisName = new string('\u00E9', 300);

    public static int KeyGets(int count)
    {
        int held = 0;
        for (int i = 0; i < count; ++i)
            if (Input.GetKey(KeyCode.A))
                ++held;
        return held;
    }

    public static float AxisGets(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Input.GetAxis("Horizontal");
        return sum;
    }

    public static float LongAxisGets(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Input.GetAxis(s_LongAxisName);
        return sum;
    }
}

// Texture calls from scripts: whole-level pixel copies of a 1024 x 1024 RGBA32 texture (4 MiB,
// one block each way) and temporary render texture pairs.
public static class TextureBench
{
    static Texture2D s_Texture;
    static Color32[] s_Pixels;

    public static int MakeTexture()
    {
        s_Texture = new Texture2D(1024, 1024, TextureFormat.RGBA32, false);
        s_Pixels = s_Texture.GetPixels32();
        // A pattern, so that a copy that drops or reorders bytes shows in the checksums.
        for (int i = 0; i < s_Pixels.Length; ++i)
            s_Pixels[i] = new Color32((byte)i, (byte)(i >> 8), (byte)(i >> 16), (byte)(i * 7));
        s_Texture.SetPixels32(s_Pixels);
        return s_Pixels.Length;
    }

    // The texture whose level the native peers copy.
    public static Texture2D Texture()
    {
        return s_Texture;
    }

    // The runtime's own copy of an array of the same pixels (a new array, filled in one block):
    // the peer of GetPixels32, which must also hand back a new array.
    public static int PixelArrayClones(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ((Color32[])s_Pixels.Clone()).Length;
        return sum;
    }

    static long Checksum(Color32[] pixels)
    {
        long sum = 0;
        for (int i = 0; i < pixels.Length; ++i)
            sum = sum * 31 + pixels[i].r + (pixels[i].g << 8) + (pixels[i].b << 16) + ((long)pixels[i].a << 24);
        return sum;
    }

    // What GetPixels32 and the clone hand back, hashed: the two must agree.
    public static long GetPixels32Checksum()
    {
        return Checksum(s_Texture.GetPixels32());
    }

    public static long PixelCloneChecksum()
    {
        return Checksum((Color32[])s_Pixels.Clone());
    }

    public static int GetPixels32Calls(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += s_Texture.GetPixels32().Length;
        return sum;
    }

    // The managed array alone, as GetPixels32 allocates it: the part of its time the runtime spends.
    public static int ArrayAllocations(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += new Color32[1024 * 1024].Length;
        return sum;
    }

    public static int SetPixels32Calls(int count)
    {
        for (int i = 0; i < count; ++i)
            s_Texture.SetPixels32(s_Pixels);
        return count;
    }

    public static int TemporaryPairs(int count)
    {
        int made = 0;
        for (int i = 0; i < count; ++i)
        {
            RenderTexture temporary = RenderTexture.GetTemporary(256, 256, 0);
            if (!ReferenceEquals(temporary, null))
                ++made;
            RenderTexture.ReleaseTemporary(temporary);
        }
        return made;
    }
}

// Debug.Log of one 40-character message, through the default logger and its handler.
public static class LogBench
{
    const string kMessage = "a message of forty characters for a log.";

    public static int DebugLogs(int count)
    {
        for (int i = 0; i < count; ++i)
            Debug.Log(kMessage);
        return count;
    }
}

// Mesh.vertices of 10,000 vertices set and read back as whole arrays (117 KiB each way, one block),
// and light.intensity set: the script side of the mesh and light call benchmarks.
public static class MeshLightBench
{
    public const int kVertexCount = 10000;
    static Mesh s_Mesh;
    static Vector3[] s_Vertices;
    static Light s_Light;

    public static int Make()
    {
        s_Mesh = new Mesh();
        s_Vertices = new Vector3[kVertexCount];
        for (int i = 0; i < kVertexCount; ++i)
            s_Vertices[i] = new Vector3 { x = i, y = 1, z = 2 };
        s_Mesh.vertices = s_Vertices;
        s_Light = (Light)new GameObject("Bench light").AddComponent(typeof(Light));
        return s_Mesh.vertexCount;
    }

    public static int VerticesSets(int count)
    {
        for (int i = 0; i < count; ++i)
            s_Mesh.vertices = s_Vertices;
        return count;
    }

    public static int VerticesGets(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += s_Mesh.vertices.Length;
        return sum;
    }

    // The mesh whose positions the native peers copy.
    public static Mesh BenchMesh()
    {
        return s_Mesh;
    }

    // The managed array alone, as the vertices getter allocates it: the runtime's part of that call.
    public static int VertexArrayAllocations(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += new Vector3[kVertexCount].Length;
        return sum;
    }

    // The runtime's own copy of an array of the same vertices: the peer of the getter, which must
    // also hand back a new array.
    public static int VertexArrayClones(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ((Vector3[])s_Vertices.Clone()).Length;
        return sum;
    }

    static double Checksum(Vector3[] vertices)
    {
        double sum = 0;
        for (int i = 0; i < vertices.Length; ++i)
            sum = sum * 0.5 + vertices[i].x + 3 * vertices[i].y + 7 * vertices[i].z;
        return sum;
    }

    // What the getter and the clone hand back, hashed: the two must agree.
    public static double VerticesChecksum()
    {
        return Checksum(s_Mesh.vertices);
    }

    public static double VertexCloneChecksum()
    {
        return Checksum((Vector3[])s_Vertices.Clone());
    }

    public static int IntensitySets(int count)
    {
        Light light = s_Light;
        for (int i = 0; i < count; ++i)
            light.intensity = (i & 7);
        return count;
    }
}

// Playable time reads and controller-playable parameter writes by hash, and name hashing, in
// managed loops.
public static class PlayableBench
{
    static NimboEngine.Experimental.Director.Playable s_Playable;
    static NimboEngine.Experimental.Director.AnimatorControllerPlayable s_Controller;
    // 20 characters.
    public const string kName = "locomotion_speed_x20";

    public static int Make(RuntimeAnimatorController controller)
    {
        s_Playable = NimboEngine.Experimental.Director.GenericMixerPlayable.Create();
        s_Controller = NimboEngine.Experimental.Director.AnimatorControllerPlayable.Create(controller);
        return s_Controller.parameterCount;
    }

    public static double TimeGets(int count)
    {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += s_Playable.time;
        return sum;
    }

    public static int SetFloatIDs(int id, int count)
    {
        for (int i = 0; i < count; ++i)
            s_Controller.SetFloat(id, i);
        return count;
    }

    public static int StringToHashes(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Animator.StringToHash(kName);
        return sum;
    }

    public static string Name() { return kName; }
}

// Renderer.sharedMaterial read and MaterialPropertyBlock.SetFloat called in loops, beside a
// managed field write: the script side of the renderer and property-block call benchmarks.
public static class RendererBench
{
    static MeshRenderer s_Renderer;
    static MaterialPropertyBlock s_Block;
    static FieldHolder s_Holder = new FieldHolder();

    public static MeshRenderer Make()
    {
        s_Renderer = (MeshRenderer)new GameObject("Bench renderer").AddComponent(typeof(MeshRenderer));
        s_Block = new MaterialPropertyBlock();
        return s_Renderer;
    }

    public static int SharedMaterialGets(int count)
    {
        MeshRenderer renderer = s_Renderer;
        int found = 0;
        for (int i = 0; i < count; ++i)
            if ((object)renderer.sharedMaterial != null)
                ++found;
        return found;
    }

    public static int SetFloatCalls(int count)
    {
        MaterialPropertyBlock block = s_Block;
        int id = Shader.PropertyToID("_Level");
        for (int i = 0; i < count; ++i)
            block.SetFloat(id, i);
        return count;
    }

    public static int FieldWrites(int count)
    {
        FieldHolder holder = s_Holder;
        for (int i = 0; i < count; ++i)
            holder.value = i;
        return holder.value;
    }
}

public static class GLBench
{
    // One frame's immediate geometry: count vertices of quads between one Begin and End.
    public static int GLVertices(int count)
    {
        GL.Begin(GL.QUADS);
        for (int i = 0; i < count; ++i)
            GL.Vertex3(i, 0, 0);
        GL.End();
        return count;
    }
}

// Shader property ids from scripts: a 12-character ASCII name (narrowed on the stack) and a
// 300-character non-ASCII name (through the runtime's converter), beside a managed dictionary
// look-up of the same names.
public static class PropertyIdBench
{
    static string s_ShortName = "_ShortName12";
    static string s_LongName = new string('\u00E9', 300);
    static System.Collections.Generic.Dictionary<string, int> s_Ids = MakeIds();

    static System.Collections.Generic.Dictionary<string, int> MakeIds()
    {
        var ids = new System.Collections.Generic.Dictionary<string, int>();
        ids[s_ShortName] = 1;
        ids[s_LongName] = 2;
        return ids;
    }

    public static int ShortIds(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Shader.PropertyToID(s_ShortName);
        return sum;
    }

    public static int LongIds(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Shader.PropertyToID(s_LongName);
        return sum;
    }

    public static int ShortLookups(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += s_Ids[s_ShortName];
        return sum;
    }

    public static int LongLookups(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += s_Ids[s_LongName];
        return sum;
    }
}

// Spherical harmonics from a script: one directional light added per call.
public static class LightingBench
{
    public static float DirectionalLightAdds(int count)
    {
        var sh = new NimboEngine.Rendering.SphericalHarmonicsL2();
        var direction = new Vector3 { x = 0.48f, y = -0.6f, z = 0.64f };
        var color = new Color(0.5f, 0.25f, 2.0f, 1.0f);
        for (int i = 0; i < count; ++i)
            sh.AddDirectionalLight(direction, color, 1);
        return sh[0, 0];
    }
}

// A line's positions set from a script: 1,000 points per call, the array crossing as one block.
public static class LineBench
{
    public const int kPointCount = 1000;
    static LineRenderer s_Line;
    static Vector3[] s_Points;

    public static int Make()
    {
        s_Line = (LineRenderer)new GameObject("Bench line").AddComponent(typeof(LineRenderer));
        s_Line.numPositions = kPointCount;
        s_Points = new Vector3[kPointCount];
        for (int i = 0; i < kPointCount; ++i)
            s_Points[i] = new Vector3 { x = i, y = 1, z = 2 };
        s_Line.SetPositions(s_Points);
        return s_Line.numPositions;
    }

    public static int PositionsSets(int count)
    {
        LineRenderer line = s_Line;
        Vector3[] points = s_Points;
        for (int i = 0; i < count; ++i)
            line.SetPositions(points);
        return count;
    }
}

// Animator parameter writes and reads by hash in managed loops, on an Animator bound to a
// controller with the float "Speed".
public static class AnimatorBench
{
    static Animator s_Animator;

    public static int Make(RuntimeAnimatorController controller)
    {
        s_Animator = (Animator)new GameObject("Bench animator").AddComponent(typeof(Animator));
        s_Animator.runtimeAnimatorController = controller;
        return s_Animator.parameterCount;
    }

    public static int SetFloatIDs(int id, int count)
    {
        Animator animator = s_Animator;
        for (int i = 0; i < count; ++i)
            animator.SetFloat(id, i);
        return count;
    }

    public static float GetFloatIDs(int id, int count)
    {
        Animator animator = s_Animator;
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += animator.GetFloat(id);
        return sum;
    }
}

// CullingGroup.IsVisible over one group's 64 spheres, never culled, in a managed loop.
public static class CullingGroupBench
{
    const int kSphereCount = 64;
    static CullingGroup s_Group;

    public static int Make()
    {
        s_Group = new CullingGroup();
        s_Group.SetBoundingSpheres(new BoundingSphere[kSphereCount]);
        return s_Group.QueryIndices(0, null, 0);
    }

    public static int IsVisibleCalls(int count)
    {
        CullingGroup group = s_Group;
        int visible = 0;
        for (int i = 0; i < count; ++i)
            if (group.IsVisible(i & (kSphereCount - 1)))
                ++visible;
        return visible;
    }
}

// The canvas and text calls a UI script makes every frame: TextGenerator.GetVertices of a laid-out
// line of 4,000 vertices into one reused list, and CanvasRenderer.SetColor beside an empty
// internal call of the same signature the benchmark registers.
public static class UIScriptCallsBench
{
    static TextGenerator s_Generator;
    static List<UIVertex> s_Vertices = new List<UIVertex>();
    static CanvasRenderer s_Renderer;

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void INTERNAL_CALL_EmptySetColor(CanvasRenderer self, ref Color color);

    // The vertex count of 999 characters and the end of the text: 4,000 when laid out.
    public static int Make()
    {
        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        TextGenerationSettings s = new TextGenerationSettings();
        s.font = font;
        s.color = Color.white;
        s.fontSize = 16;
        s.lineSpacing = 1;
        s.scaleFactor = 1;
        s.horizontalOverflow = HorizontalWrapMode.Overflow;
        s.verticalOverflow = VerticalWrapMode.Overflow;
        s.generationExtents = new Vector2(1000, 100);
        s.pivot = new Vector2(0.5f, 0.5f);
        s_Generator = new TextGenerator();
        s_Generator.Populate(new string('x', 999), s);
        s_Renderer = new GameObject("Panel").AddComponent(typeof(CanvasRenderer)) as CanvasRenderer;
        return s_Generator.vertexCount;
    }

    public static int GetVerticesCalls(int count)
    {
        for (int i = 0; i < count; ++i)
            s_Generator.GetVertices(s_Vertices);
        return s_Vertices.Count;
    }

    public static int SetColorCalls(int count)
    {
        Color color = new Color(0.5f, 0.25f, 1, 1);
        CanvasRenderer renderer = s_Renderer;
        for (int i = 0; i < count; ++i)
            renderer.SetColor(color);
        return count;
    }

    public static int EmptySetColorCalls(int count)
    {
        Color color = new Color(0.5f, 0.25f, 1, 1);
        CanvasRenderer renderer = s_Renderer;
        for (int i = 0; i < count; ++i)
            INTERNAL_CALL_EmptySetColor(renderer, ref color);
        return count;
    }
}

// The GUI calls an OnGUI makes for every control: Event.type of an event and
// GUIUtility.GetControlID, each beside an empty internal call of the same signature the benchmark
// registers.
public static class GUICallsBench
{
    static Event s_Event;

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int EmptyGetType(Event self);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int EmptyGetControlID(int hint, FocusType focus);

    public static int Make()
    {
        s_Event = new Event(0);
        s_Event.type = EventType.MouseDown;
        return (int)s_Event.type;
    }

    public static int GetTypeCalls(int count)
    {
        Event e = s_Event;
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += (int)e.type;
        return sum;
    }

    public static int EmptyGetTypeCalls(int count)
    {
        Event e = s_Event;
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += EmptyGetType(e);
        return sum;
    }

    public static int GetControlIDCalls(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += GUIUtility.GetControlID(7, FocusType.Passive);
        return sum;
    }

    public static int EmptyGetControlIDCalls(int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += EmptyGetControlID(7, FocusType.Passive);
        return sum;
    }
}
