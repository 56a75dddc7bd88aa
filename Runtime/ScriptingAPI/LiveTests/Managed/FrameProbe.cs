// The internal-call frame seen from a script: the engine assembly's declarations listed by
// reflection, and calls that show how registration, exceptions, strings, lists and wrappers
// behave. What a call raised is kept for the native test to read.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using NimboEngine;

public static class FrameProbe
{
    static string s_Raised = "";

    static void Keep(Exception e) { s_Raised = e.GetType().FullName + ": " + e.Message; }

    public static string TakeRaised()
    {
        string raised = s_Raised;
        s_Raised = "";
        return raised;
    }

    // Every method of the engine assembly that is declared as an internal call, as
    // "Namespace.Class::Method count", count being the parameters of its native function (the
    // hidden self counted; a struct result is the native function's return value, whose hidden
    // location the compiler adds as the runtime does).
    public static string[] EngineInternalCalls()
    {
        List<string> calls = new List<string>();
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                 BindingFlags.Instance | BindingFlags.DeclaredOnly;
        foreach (Type type in typeof(NimboEngine.Object).Assembly.GetTypes())
        {
            string name = type.FullName.Replace('+', '/');
            foreach (MethodInfo method in type.GetMethods(all))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                int count = method.GetParameters().Length + (method.IsStatic ? 0 : 1);
                calls.Add(name + "::" + method.Name + " " + count);
            }
            foreach (ConstructorInfo constructor in type.GetConstructors(all))
                if ((constructor.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    calls.Add(name + "::" + constructor.Name + " " + (constructor.GetParameters().Length + 1));
        }
        return calls.ToArray();
    }

    // Registration: the test binds a table whose null entry stands between these two.
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int BeforeNullEntry();
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int AfterNullEntry();

    // A call of a missing internal call fails when its caller is compiled: each goes through a
    // method of its own so that the failure reaches the catch.
    [MethodImpl(MethodImplOptions.NoInlining)] static int CallBefore() { return BeforeNullEntry(); }
    [MethodImpl(MethodImplOptions.NoInlining)] static int CallAfter() { return AfterNullEntry(); }
    [MethodImpl(MethodImplOptions.NoInlining)] static float CallAverageDuration(Motion motion) { return motion.averageDuration; }

    public static int Before() { try { return CallBefore(); } catch (Exception e) { Keep(e); return -1; } }
    public static int After() { try { return CallAfter(); } catch (Exception e) { Keep(e); return -1; } }
    public static float AverageDuration() { try { return CallAverageDuration(new Motion()); } catch (Exception e) { Keep(e); return -1; } }

    // Self and argument checks of real bindings.
    static void Unwrapped(Action call)
    {
        try { call(); }
        catch (TargetInvocationException e) { Keep(e.InnerException); }
        catch (Exception e) { Keep(e); }
    }

    // A static internal call that stands for an instance call, given a null self.
    public static void NullSelf()
    {
        MethodInfo point = typeof(Transform).GetMethod("INTERNAL_CALL_TransformPoint", BindingFlags.NonPublic | BindingFlags.Static);
        Unwrapped(() => point.Invoke(null, new object[] { null, new Vector3(), null }));
    }

    // An instance call on a wrapper whose game object was destroyed.
    public static void DestroyedSelf()
    {
        GameObject go = new GameObject("Destroyed");
        NimboEngine.Object.DestroyImmediate(go);
        Unwrapped(() => go.AddComponent(typeof(Transform)));
    }

    public static void ReleasedRecord()
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.Dispose();
        Unwrapped(() => block.GetFloatArray(0));
    }

    public static void NullRequiredArgument() { Unwrapped(() => Resources.Load("anything", null)); }

    // A shader without a native object (its wrapper made by new) and a null buffer: the buffer is
    // reported first.
    public static void NullBufferOnNullShader() { Unwrapped(() => new ComputeShader().SetBuffer(0, "_Buffer", null)); }

    public static bool SameWrapper(GameObject go, GameObject again) { return ReferenceEquals(go, again); }
    public static GameObject NewGameObject(string name) { return new GameObject(name); }

    // Exceptions raised by the frame's raise functions, through internal calls the test binds.
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RaiseLongArgument();
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RaiseEngine();
    public static int LongArgumentMessageBytes()
    {
        try { RaiseLongArgument(); }
        catch (ArgumentException e) { s_Raised = e.GetType().FullName; return System.Text.Encoding.UTF8.GetByteCount(e.Message); }
        return -1;
    }
    public static string LongArgumentMessageEnd()
    {
        try { RaiseLongArgument(); }
        catch (ArgumentException e) { return e.Message.Substring(e.Message.Length - 3); }
        return null;
    }
    public static void Engine() { try { RaiseEngine(); } catch (Exception e) { Keep(e); } }

    // Strings through an internal call that converts to the engine's UTF-8 and back.
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string Echo(string text);
    public static bool EchoKeeps(string text) { return Echo(text) == (text ?? ""); }
    public static string EchoOf(string text) { return Echo(text); }

    // Lists with a backing array of a given size.
    public static List<int> IntList(int capacity) { return new List<int>(capacity); }
    public static List<string> StringList(int count)
    {
        List<string> list = new List<string>(count);
        for (int i = 0; i < count; ++i)
            list.Add("old" + i);
        return list;
    }
    public static int Capacity<T>(List<T> list) { return list.Capacity; }
    public static int IntCapacity(List<int> list) { return list.Capacity; }
    public static int StringCapacity(List<string> list) { return list.Capacity; }
    public static string Joined(List<string> list)
    {
        string[] items = new string[list.Capacity];
        FieldInfo field = typeof(List<string>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
        Array.Copy((string[])field.GetValue(list), items, items.Length);
        for (int i = 0; i < items.Length; ++i)
            if (items[i] == null) items[i] = "null";
        return string.Join(",", items) + " count " + list.Count;
    }

    // Struct results, small (registers) and large (the hidden result location).
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector3 MakeVector(float y);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Matrix4x4 MakeMatrix(float last);
    public static float MatrixLast(float last) { return MakeMatrix(last).m33; }
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector3 MissingVector();
    public static float MadeY(float y) { return MakeVector(y).y; }
    public static float MissingX() { return MissingVector().x; }
}
