// Probes of the clip, playable and director calls: each runs calls the way a script makes them and
// answers what they returned or raised, as text the native test compares.
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;
using NimboEngine.Experimental.Director;

// A script class no script asset of the data folder describes.
public class UnlistedScript : MonoBehaviour {}

public static class Raised
{
    // Thousandths as an integer: the runtime's float formatting needs a native library the player
    // does not ship.
    public static string M(double value) { return ((long)Math.Round(value * 1000.0)).ToString(); }

    public static string Of(Action action)
    {
        try { action(); return "none"; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }
}

public static class ClipProbe
{
    static AnimationEvent Event(float time, string function, int value)
    {
        AnimationEvent e = new AnimationEvent();
        e.time = time;
        e.functionName = function;
        e.intParameter = value;
        e.stringParameter = "s" + value;
        e.floatParameter = value * 0.5f;
        return e;
    }

    // An internal property of the engine assembly, read as a script cannot.
    static object Hidden(object target, string property)
    {
        return target.GetType().GetProperty(property, BindingFlags.Instance | BindingFlags.NonPublic).GetValue(target, null);
    }

    public static AnimationClip NewClip() { return new AnimationClip(); }

    public static string Range(AnimationClip clip)
    {
        return Raised.M(clip.length) + " " + Raised.M((float)Hidden(clip, "startTime")) + " " + Raised.M((float)Hidden(clip, "stopTime"));
    }

    // Three events, then a replacement with a null third element, then the events read back.
    public static string EventEdits(AnimationClip clip)
    {
        clip.events = new AnimationEvent[] { Event(0.5f, "B", 2), Event(0.1f, "A", 1) };
        clip.AddEvent(Event(0.3f, "C", 3));
        string nullElement = Raised.Of(() => clip.events = new AnimationEvent[] { Event(0.2f, "X", 9), Event(0.4f, "Y", 9), null });
        string nullEvent = Raised.Of(() => clip.AddEvent(null));
        string text = nullElement + "|" + nullEvent + "|";
        foreach (AnimationEvent e in clip.events)
            text += Raised.M(e.time) + " " + e.functionName + " " + e.intParameter + " " + e.stringParameter + " " + Raised.M(e.floatParameter) + ";";
        clip.events = null;
        return text + "|" + clip.events.Length;
    }

    public static string CurveEdits(AnimationClip clip, AnimationClip destroyed)
    {
        clip.legacy = true;
        string nullType = Raised.Of(() => clip.SetCurve("", null, "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f)));
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f));
        clip.SetCurve("Child", typeof(Light), "m_Intensity", AnimationCurve.Linear(0f, 1f, 1f, 2f));
        string unlisted = Raised.Of(() => destroyed.SetCurve("", typeof(UnlistedScript), "speed", AnimationCurve.Linear(0f, 1f, 1f, 2f)));
        string destroyedSelf = Raised.Of(() => destroyed.SetCurve("", typeof(Transform), "localPosition.x", null));
        return nullType + "|" + unlisted + "|" + destroyedSelf + "|" + Raised.M(clip.length);
    }

    public static void RemoveLightCurve(AnimationClip clip) { clip.SetCurve("Child", typeof(Light), "m_Intensity", null); }

    public static string Sample(AnimationClip clip)
    {
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 0f, 2f, 4f));
        GameObject target = new GameObject("Sampled");
        clip.SampleAnimation(target, 1.0f);
        string text = Raised.M(target.transform.localPosition.x);
        clip.wrapMode = WrapMode.Loop;
        clip.SampleAnimation(target, 2.5f);
        text += " " + Raised.M(target.transform.localPosition.x) + " " + clip.wrapMode;
        text += "|" + Raised.Of(() => clip.SampleAnimation(null, 0f));
        return text;
    }

    public static string Settings(AnimationClip clip)
    {
        clip.frameRate = 24f;
        clip.frameRate = 0f;
        clip.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(2f, 2f, 2f));
        Bounds b = clip.localBounds;
        return Raised.M(clip.frameRate) + " " + Raised.M(b.center.x) + "," + Raised.M(b.center.y) + "," + Raised.M(b.center.z) + " " + Raised.M(b.extents.x) + " "
            + clip.legacy + " " + clip.humanMotion;
    }
}

// Records whether its handle was set when its constructor ran.
public class HandledScriptPlayable : ScriptPlayable
{
    public static int constructed;
    public static bool validInConstructor;
    public HandledScriptPlayable() { constructed++; validInConstructor = IsValid(); }
    public void PrepareFrame(FrameData info) {}
}

public class OtherScriptPlayable : ScriptPlayable {}

public static class PlayableProbe
{
    static Playable s_Locked;

    // A call of the engine assembly a script cannot name, with what it raised unwrapped.
    static object Hidden(Type type, string method, params object[] arguments)
    {
        MethodInfo info = type.GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
        try { return info.Invoke(null, arguments); }
        catch (TargetInvocationException e) { throw e.InnerException; }
    }

    static string Handle(Playable p) { return p == Playable.Null ? "null" : p == new Playable() ? "default" : "other"; }

    public static string DefaultPlayable()
    {
        Playable never = new Playable();
        string text = never.IsValid() + "|" + Raised.Of(() => never.IsValid());
        text += "|" + Raised.Of(() => { double t = never.time; });
        text += "|" + Raised.Of(() => { int n = never.inputCount; });
        text += "|" + Raised.Of(() => never.GetInput(0));
        text += "|" + Raised.Of(() => never.Destroy());
        text += "|" + Raised.Of(() => { Playable n = Playable.Null; double d = n.duration; });
        return text;
    }

    public static string DestroyedCopies()
    {
        GenericMixerPlayable mixer = GenericMixerPlayable.Create();
        GenericMixerPlayable child = GenericMixerPlayable.Create();
        Playable.Connect(child, mixer);
        Playable copy = mixer.playable;
        Playable childCopy = child.playable;
        string before = copy.IsValid() + " " + childCopy.IsValid();
        mixer.Destroy();
        return before + "|" + copy.IsValid() + " " + mixer.IsValid() + " " + childCopy.IsValid() + "|"
            + Raised.Of(() => { double t = copy.time; }) + "|" + (copy.GetPlayableType() == null);
    }

    public static string PlayInvalid(DirectorPlayer player)
    {
        string nullSelf = Raised.Of(() => Hidden(typeof(DirectorPlayer), "INTERNAL_CALL_PlayStructInternal", null, new Playable()));
        string stale = Raised.Of(() => player.Play(Playable.Null));
        return nullSelf + "|" + stale;
    }

    static GenericMixerPlayable s_Played;
    public static void PlayMixer(DirectorPlayer player)
    {
        s_Played = GenericMixerPlayable.Create();
        player.Play(s_Played);
        player.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        player.SetTime(1.5);
    }
    public static string PlayerTime(DirectorPlayer player) { return Raised.M(player.GetTime()) + " " + player.GetTimeUpdateMode(); }
    public static void StopPlayer(DirectorPlayer player) { player.Stop(); s_Played.Destroy(); }

    // A mixer with one input: the test locks its capabilities natively.
    public static object NewLocked()
    {
        s_Locked = GenericMixerPlayable.Create();
        Playable.Connect(GenericMixerPlayable.Create(), s_Locked);
        return s_Locked;
    }

    public static string LockedCalls()
    {
        Playable input = s_Locked.GetInput(0);
        string text = s_Locked.canChangeInputs + " " + s_Locked.canSetWeights + " " + s_Locked.canDestroy + "|";
        s_Locked.SetInputWeight(0, 0.5f);
        text += Raised.M(s_Locked.GetInputWeight(0)) + " ";
        s_Locked.SetInputWeight(input, 0.25f);
        text += Raised.M(s_Locked.GetInputWeight(0)) + "|";
        text += Playable.Connect(GenericMixerPlayable.Create(), s_Locked) + " ";
        Playable.Disconnect(s_Locked, 0);
        s_Locked.Destroy();
        text += s_Locked.inputCount + " " + s_Locked.GetInput(0).IsValid() + " " + s_Locked.IsValid() + "|";
        text += Handle(s_Locked.GetInput(-1)) + " " + Handle(s_Locked.GetInput(1)) + " " + Handle(s_Locked.GetOutput(3)) + " ";
        text += Raised.M(s_Locked.GetInputWeight(-1)) + " " + Raised.M(s_Locked.GetInputWeight(1));
        return text;
    }

    public static string StateTimeAndDuration()
    {
        GenericMixerPlayable mixer = GenericMixerPlayable.Create();
        Playable p = mixer;
        string text = p.state + " " + Raised.M(p.time) + " " + Raised.M(p.duration) + " " + p.inputCount + " " + p.outputCount;
        p.state = PlayState.Paused;
        p.duration = 2.5;
        p.time = 1.0;
        text += "|" + p.state + " " + Raised.M(p.duration) + " " + Raised.M(p.time);
        mixer.Destroy();
        return text;
    }

    public static string CreateAndCast()
    {
        string nullType = Raised.Of(() => Hidden(typeof(Playable), "InternalCreate", new object[] { null }));
        HandledScriptPlayable.constructed = 0;
        HandledScriptPlayable script = Playable.Create<HandledScriptPlayable>();
        string created = HandledScriptPlayable.constructed + " " + HandledScriptPlayable.validInConstructor + " " + script.IsValid();
        Playable handle = script;
        HandledScriptPlayable same = handle.CastTo<HandledScriptPlayable>();
        string cast = (same != script) + " " + (same.playable == handle) + " " + HandledScriptPlayable.constructed;
        string unrelated = Raised.Of(() => handle.CastTo<OtherScriptPlayable>());
        string type = (handle.GetPlayableType() == typeof(HandledScriptPlayable)).ToString();
        GenericMixerPlayable mixer = GenericMixerPlayable.Create();
        string mixerType = (mixer.playable.GetPlayableType() == typeof(Playable)).ToString();
        Playable boxed = mixer.playable.CastTo<Playable>();
        string boxedCast = (boxed == mixer.playable).ToString();
        string defaultSource = Raised.Of(() => Playable.Connect(new Playable(), mixer));
        bool connected = Playable.Connect(Playable.Null, mixer);
        string empty = connected + " " + mixer.playable.inputCount + " " + Handle(mixer.playable.GetInput(0));
        string nullNode = Raised.Of(() => Hidden(typeof(Playables), "CastToInternal", typeof(Playable), IntPtr.Zero, 10));
        // A value too small for a handle is made and left as it is.
        nullNode += " " + (int)Hidden(typeof(Playable), "InternalCreate", typeof(int));
        script.Destroy();
        mixer.Destroy();
        return nullType + "|" + created + "|" + cast + "|" + unrelated + "|" + type + " " + mixerType + " " + boxedCast
            + "|" + defaultSource + "|" + empty + "|" + nullNode;
    }

    public static string Layout()
    {
        return System.Runtime.InteropServices.Marshal.OffsetOf(typeof(Playable), "m_Handle") + " "
            + System.Runtime.InteropServices.Marshal.OffsetOf(typeof(Playable), "m_Version") + " "
            + System.Runtime.InteropServices.Marshal.SizeOf(typeof(Playable));
    }
}

public static class AnimationPlayableProbe
{
    static string Q(Quaternion q) { return Raised.M(q.x) + "," + Raised.M(q.y) + "," + Raised.M(q.z) + "," + Raised.M(q.w); }

    public static string NullClip()
    {
        AnimationClipPlayable empty = AnimationClipPlayable.Create(null);
        string text = Raised.M(empty.playable.duration) + " " + (empty.clip == null) + " " + empty.playable.canChangeInputs;
        empty.Destroy();
        return text;
    }

    public static string ClipSettings(AnimationClip clip)
    {
        AnimationClipPlayable p = AnimationClipPlayable.Create(clip);
        string text = Raised.M(p.playable.duration) + " " + (p.clip == clip) + " " + Raised.M(p.speed) + " " + p.applyFootIK;
        p.speed = -2.5f;
        p.applyFootIK = false;
        text += "|" + Raised.M(p.speed) + " " + p.applyFootIK;
        p.Destroy();
        return text;
    }

    static AnimationClipPlayable s_Backwards;
    static AnimationMixerPlayable s_Mixer;
    public static void PlayBackwards(DirectorPlayer player, AnimationClip clip)
    {
        s_Mixer = AnimationMixerPlayable.Create();
        s_Backwards = AnimationClipPlayable.Create(clip);
        Playable.Connect(s_Backwards, s_Mixer);
        s_Backwards.speed = -1f;
        Playable p = s_Backwards;
        p.time = 1.0;
        player.Play(s_Mixer);
    }
    public static string BackwardsTime() { Playable p = s_Backwards; return Raised.M(p.time); }
    public static void StopBackwards(DirectorPlayer player) { player.Stop(); s_Mixer.Destroy(); }

    static AnimationOffsetPlayable s_Offset;
    public static object Offset()
    {
        s_Offset = AnimationOffsetPlayable.Create();
        return s_Offset.playable;
    }
    public static string OffsetValues()
    {
        string text = Q(s_Offset.rotation) + " " + Raised.M(s_Offset.position.y);
        s_Offset.position = new Vector3(1f, 2f, 3f);
        s_Offset.rotation = new Quaternion(0f, 0f, 0f, 0f);
        text += "|" + Q(s_Offset.rotation) + " " + Raised.M(s_Offset.position.y);
        s_Offset.rotation = new Quaternion(0f, 0f, 0f, 2f);
        text += "|" + Q(s_Offset.rotation);
        return text;
    }
    public static void DestroyOffset() { s_Offset.Destroy(); }

    public static string Casts()
    {
        AnimationMixerPlayable mixer = AnimationMixerPlayable.Create();
        AnimationLayerMixerPlayable layers = AnimationLayerMixerPlayable.Create();
        Playable p = mixer;
        string text = (p.GetPlayableType() == typeof(AnimationMixerPlayable)) + " "
            + (((Playable)layers).GetPlayableType() == typeof(AnimationLayerMixerPlayable)) + " "
            + (p.CastTo<AnimationMixerPlayable>().playable == p) + " " + (p.CastTo<AnimationPlayable>().playable == p);
        text += "|" + Raised.Of(() => p.CastTo<AnimationClipPlayable>());
        mixer.Destroy();
        layers.Destroy();
        return text;
    }
}

public static class ControllerProbe
{
    static AnimatorControllerPlayable s_Playable;

    public static string Hashes()
    {
        return Animator.StringToHash(null) + " " + Animator.StringToHash("Speed") + " " + Animator.StringToHash("Grüße");
    }

    public static string Create(RuntimeAnimatorController controller)
    {
        s_Playable = AnimatorControllerPlayable.Create(controller);
        return s_Playable.IsValid() + " " + (s_Playable.animatorController == controller) + " " + s_Playable.layerCount
            + " " + s_Playable.parameterCount + " " + (s_Playable.playable.GetPlayableType() == typeof(AnimatorControllerPlayable));
    }
    public static void Destroy() { s_Playable.Destroy(); }

    public static void SetFloatId(int id, float value) { s_Playable.SetFloat(id, value); }
    public static void SetBoolName(string name, bool value) { s_Playable.SetBool(name, value); }
    public static string FloatName(string name) { return Raised.M(s_Playable.GetFloat(name)); }
    public static void SetFloatName(string name, float value) { s_Playable.SetFloat(name, value); }
    public static string ControlledByCurve(string name) { return s_Playable.IsParameterControlledByCurve(name).ToString(); }
    public static string ControlledByCurveId(int id) { return s_Playable.IsParameterControlledByCurve(id).ToString(); }
    public static void Triggers() { s_Playable.SetTrigger("Jump"); s_Playable.ResetTrigger("Jump"); s_Playable.SetInteger("Jump", 2); }

    public static string Layers()
    {
        return s_Playable.GetLayerName(0) + "|" + s_Playable.GetLayerIndex("Base Layer") + " " + s_Playable.GetLayerIndex("None")
            + "|" + Raised.M(s_Playable.GetLayerWeight(0)) + " " + Raised.M(s_Playable.GetLayerWeight(3))
            + "|" + s_Playable.IsInTransition(0) + " " + s_Playable.HasState(0, Animator.StringToHash("Idle"))
            + " " + s_Playable.HasState(0, Animator.StringToHash("Nowhere")) + " " + s_Playable.HasState(5, Animator.StringToHash("Idle"));
    }

    public static string Parameters()
    {
        string text = "";
        foreach (AnimatorControllerParameter p in s_Playable.parameters)
            text += p.name + " " + p.type + " " + (p.nameHash == Animator.StringToHash(p.name)) + ";";
        object resolved = typeof(AnimatorControllerPlayable).GetMethod("ResolveHash", BindingFlags.Instance | BindingFlags.NonPublic)
            .Invoke(s_Playable, new object[] { Animator.StringToHash("Move") });
        return text + "|" + resolved;
    }

    public static string StateInfo(int layer)
    {
        AnimatorStateInfo info = s_Playable.GetCurrentAnimatorStateInfo(layer);
        return info.fullPathHash + " " + info.shortNameHash + " " + Raised.M(info.length) + " " + Raised.M(info.speed)
            + " " + Raised.M(info.normalizedTime) + " " + info.loop;
    }

    public static string StateInfoOfNext(int layer)
    {
        AnimatorStateInfo info = s_Playable.GetNextAnimatorStateInfo(layer);
        AnimatorTransitionInfo transition = s_Playable.GetAnimatorTransitionInfo(layer);
        return info.fullPathHash + " " + Raised.M(info.length) + " " + transition.fullPathHash + " " + transition.anyState;
    }

    static List<AnimatorClipInfo> s_List;
    static AnimatorClipInfo[] s_Array;
    // A list whose array holds 8 elements: the infos go into it, and only size and version change.
    public static string ClipInfos()
    {
        s_List = new List<AnimatorClipInfo>(8);
        AnimatorClipInfo[] before = (AnimatorClipInfo[])typeof(List<AnimatorClipInfo>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(s_List);
        s_Playable.GetCurrentAnimatorClipInfo(0, s_List);
        AnimatorClipInfo[] after = (AnimatorClipInfo[])typeof(List<AnimatorClipInfo>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(s_List);
        int version = (int)typeof(List<AnimatorClipInfo>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(s_List);
        s_Array = s_Playable.GetCurrentAnimatorClipInfo(0);
        string text = s_List.Count + " " + (before == after) + " " + after.Length + " " + version + "|" + s_Array.Length + " "
            + s_Playable.GetCurrentAnimatorClipInfoCount(0);
        foreach (AnimatorClipInfo info in s_Array)
            text += " " + Raised.M(info.weight);
        return text;
    }

    public static void Play(string state) { s_Playable.Play(state, 0, 0f); }
    public static void CrossFade(string state) { s_Playable.CrossFade(state, 0.25f, 0, 0f); }
    public static void PlayPlayable(DirectorPlayer player) { player.Play(s_Playable); }
    public static void StopPlayable(DirectorPlayer player) { player.Stop(); }

    public static string OnStale()
    {
        AnimatorControllerPlayable gone = AnimatorControllerPlayable.Create(null);
        gone.Destroy();
        return Raised.Of(() => gone.SetFloat("Speed", 1f)) + "|" + Raised.Of(() => Hidden());
    }
    static void Hidden() { new AnimatorControllerPlayable().GetLayerWeight(0); }
}
