// Probes of the Animator's script calls: each makes the calls a script makes on an Animator of
// the scene (or one it creates) and answers what they returned or raised as text.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using NimboEngine;
using NimboEngine.Experimental.Director;

public class BaseState : StateMachineBehaviour { public int tag; }
public class DerivedState : BaseState {}
public class OtherState : StateMachineBehaviour {}

public static class AnimatorCalls
{
    static string M(double value) { return ((long)Math.Round(value * 1000.0)).ToString(); }

    static string Of(Action action)
    {
        try { action(); return "none"; }
        catch (System.Reflection.TargetInvocationException e) { return e.InnerException.GetType().FullName + ": " + e.InnerException.Message; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    // The Animator's internal members (ResolveHash, GetStats, the Type forms of GetBehaviour).
    static object Call(Animator a, string method, params object[] arguments)
    {
        return typeof(Animator).GetMethod(method, System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
            .Invoke(a, arguments);
    }

    static Animator Find(string name) { return GameObject.Find(name).GetComponent<Animator>(); }

    public static string Hashes(string nonAscii)
    {
        return ((uint)Animator.StringToHash(null)) + " " + ((uint)Animator.StringToHash("Speed")) + " "
            + ((uint)Animator.StringToHash(nonAscii)) + " " + ((uint)Animator.StringToHash(""));
    }

    // Names with a NUL inside hash every code unit, on the 7-bit path and on the UTF-8 one.
    public static string HashesWithNul()
    {
        return ((uint)Animator.StringToHash("Sp\0eed")) + " " + ((uint)Animator.StringToHash("Gr\u00fc\0e"));
    }

    public static string NewParameter()
    {
        AnimatorControllerParameter p = new AnimatorControllerParameter();
        return "[" + p.name + "] " + p.type + " " + M(p.defaultFloat) + " " + p.defaultInt + " " + p.defaultBool;
    }

    static GameObject s_ScriptedHolder;
    static AnimationMixerPlayable s_ScriptedMixer;
    static AnimatorControllerPlayable s_ScriptedFirst;
    static AnimatorControllerPlayable s_ScriptedSecond;

    // An Animator of a new game object plays a graph the script built: a mixer over two controller
    // playables of the controller. Its writes reach both, its reads the first; its state changes
    // reach neither (it has no controller playable of its own).
    public static string ScriptGraph(RuntimeAnimatorController controller)
    {
        s_ScriptedHolder = new GameObject("Scripted");
        Animator a = s_ScriptedHolder.AddComponent<Animator>();
        s_ScriptedFirst = AnimatorControllerPlayable.Create(controller);
        s_ScriptedSecond = AnimatorControllerPlayable.Create(controller);
        s_ScriptedMixer = AnimationMixerPlayable.Create();
        Playable.Connect(s_ScriptedFirst, s_ScriptedMixer);
        Playable.Connect(s_ScriptedSecond, s_ScriptedMixer);
        a.Play(s_ScriptedMixer);
        AnimatorControllerPlayable first = s_ScriptedFirst, second = s_ScriptedSecond;

        a.SetTrigger("Jump");
        a.SetFloat(Animator.StringToHash("Speed"), 0.5f);
        string writes = first.GetBool("Jump") + " " + second.GetBool("Jump") + " " + M(first.GetFloat("Speed")) + " "
            + M(second.GetFloat("Speed"));
        second.ResetTrigger("Jump");
        string reads = a.GetBool("Jump") + " ";
        first.ResetTrigger("Jump");
        second.SetTrigger("Jump");
        second.SetFloat("Speed", 0.25f);
        reads += a.GetBool("Jump") + " " + M(a.GetFloat("Speed"));
        // The current value is read from each in turn and the last read wins: 0.25 goes halfway to 1.
        a.SetFloat("Speed", 1f, 0.1f, 0.1f);
        string damped = M(first.GetFloat("Speed")) + " " + M(second.GetFloat("Speed"));
        a.SetLayerWeight(0, 0.5f);
        a.Play("Move");
        a.CrossFade("Move", 0.2f);
        a.PlayInFixedTime("Move", 0, 0.1f);
        a.CrossFadeInFixedTime("Move", 0.2f);
        string layers = a.layerCount + " [" + a.GetLayerName(0) + "] " + a.GetLayerIndex("Base Layer") + " "
            + M(a.GetLayerWeight(0)) + " " + a.HasState(0, Animator.StringToHash("Move")) + " " + a.parameterCount + " ["
            + Call(a, "ResolveHash", Animator.StringToHash("Move")) + "]";
        return writes + "|" + reads + "|" + damped + "|" + layers;
    }

    public static void ScriptGraphEnd()
    {
        s_ScriptedHolder.GetComponent<Animator>().Stop();
        s_ScriptedMixer.Destroy();
        NimboEngine.Object.DestroyImmediate(s_ScriptedHolder, false);
    }

    // Every parameter call on the named Animator: missing parameters answer zeros.
    public static string Parameters(string name)
    {
        Animator a = Find(name);
        a.SetFloat("Missing", 1);
        a.SetFloat(Animator.StringToHash("Missing"), 1);
        a.SetBool("Missing", true);
        a.SetInteger("Missing", 3);
        a.SetTrigger("Missing");
        a.ResetTrigger("Missing");
        return M(a.GetFloat("Missing")) + " " + M(a.GetFloat(Animator.StringToHash("Missing"))) + " " + a.GetBool("Missing")
            + " " + a.GetBool(7) + " " + a.GetInteger("Missing") + " " + a.GetInteger(7) + " "
            + a.IsParameterControlledByCurve("Missing") + " " + a.IsParameterControlledByCurve(7);
    }

    // Speed set plainly, then damped with damp time 0 (the same as plain), then damped.
    public static string Damped(string name)
    {
        Animator a = Find(name);
        a.SetFloat("Speed", 0.25f);
        string plain = M(a.GetFloat("Speed"));
        a.SetFloat("Speed", 0.75f, 0f, 0.1f);
        string undamped = M(a.GetFloat("Speed"));
        a.SetFloat("Speed", 0f);
        a.SetFloat(Animator.StringToHash("Speed"), 1f, 0.1f, -0.1f);
        string damped = M(a.GetFloat("Speed"));
        a.SetTrigger("Jump");
        string trigger = a.GetBool("Jump") + " " + a.GetInteger("Speed");
        a.ResetTrigger("Jump");
        a.SetFloat("Speed", 0f);
        return plain + " " + undamped + " " + damped + " " + trigger + " " + a.GetBool("Jump");
    }

    public static string Layout()
    {
        return Marshal.SizeOf(typeof(AnimatorStateInfo)) + " " + Marshal.SizeOf(typeof(AnimatorTransitionInfo)) + " "
            + Marshal.SizeOf(typeof(AnimatorClipInfo));
    }

    static string State(AnimatorStateInfo s)
    {
        return s.fullPathHash + " " + s.shortNameHash + " " + s.nameHash + " " + M(s.normalizedTime) + " " + M(s.length) + " "
            + M(s.speed) + " " + M(s.speedMultiplier) + " " + s.tagHash + " " + s.loop;
    }

    static string Transition(AnimatorTransitionInfo t)
    {
        return t.fullPathHash + " " + t.userNameHash + " " + t.nameHash + " " + M(t.normalizedTime) + " " + t.anyState;
    }

    // The state, layer and clip queries, the state changes and the flags of an Animator without
    // controller.
    public static string Uncontrolled(string name)
    {
        Animator a = Find(name);
        a.Play("Idle");
        a.CrossFade("Idle", 0.2f);
        a.PlayInFixedTime("Idle");
        a.CrossFadeInFixedTime("Idle", 0.2f);
        a.SetLayerWeight(0, 0.5f);
        List<AnimatorClipInfo> list = new List<AnimatorClipInfo>();
        list.Add(new AnimatorClipInfo());
        a.GetCurrentAnimatorClipInfo(0, list);
        return State(a.GetCurrentAnimatorStateInfo(0)) + "|" + State(a.GetNextAnimatorStateInfo(0)) + "|"
            + Transition(a.GetAnimatorTransitionInfo(0)) + "|" + a.layerCount + " " + a.parameters.Length + " "
            + a.parameterCount + " " + a.GetCurrentAnimatorClipInfo(0).Length + " " + a.GetNextAnimatorClipInfo(0).Length + " "
            + a.GetCurrentAnimatorClipInfoCount(0) + " " + a.GetNextAnimatorClipInfoCount(0) + " " + list.Count + "|"
            + "[" + a.GetLayerName(0) + "] " + a.GetLayerIndex("Base Layer") + " " + M(a.GetLayerWeight(0)) + " "
            + a.IsInTransition(0) + " " + a.HasState(0, Animator.StringToHash("Idle")) + " ["
            + Call(a, "ResolveHash", Animator.StringToHash("Idle")) + "]|" + a.IsControlled(a.transform) + " " + a.IsControlled(null) + " "
            + (a.runtimeAnimatorController == null) + " " + (a.GetBehaviour<BaseState>() == null) + " "
            + a.GetBehaviours<BaseState>().Length + " " + a.isInitialized + " " + Call(a, "GetStats");
    }

    public static string Settings(string name)
    {
        Animator a = Find(name);
        string before = a.updateMode + " " + a.cullingMode + " " + M(a.speed) + " " + a.logWarnings + " " + a.fireEvents + " "
            + a.allowConstantClipSamplingOptimization + " " + a.hasTransformHierarchy + " " + a.isHuman + " "
            + a.isOptimizable + " " + a.hasRootMotion + " " + M(a.humanScale) + " " + (a.avatar == null);
        a.updateMode = AnimatorUpdateMode.UnscaledTime;
        a.cullingMode = AnimatorCullingMode.CullCompletely;
        a.logWarnings = false;
        a.fireEvents = false;
        a.allowConstantClipSamplingOptimization = false;
        a.speed = -2;
        string negative = M(a.speed);
        a.speed = 1.5f;
        string after = a.updateMode + " " + a.cullingMode + " " + M(a.speed) + " " + a.logWarnings + " " + a.fireEvents + " "
            + a.allowConstantClipSamplingOptimization;
        a.updateMode = AnimatorUpdateMode.Normal;
        a.cullingMode = AnimatorCullingMode.AlwaysAnimate;
        a.logWarnings = true;
        a.fireEvents = true;
        a.allowConstantClipSamplingOptimization = true;
        a.speed = 1;
        a.Update(0.1f);
        a.Rebind();
        return before + "|" + negative + "|" + after;
    }

    public static string Recorder(string name)
    {
        Animator a = Find(name);
        a.recorderStartTime = 3;
        a.recorderStopTime = 4;
        a.StartRecording(10);
        string recording = a.recorderMode + " " + M(a.recorderStartTime) + " " + M(a.recorderStopTime);
        a.StopRecording();
        a.StartPlayback();
        a.playbackTime = 2;
        string playback = a.recorderMode + " " + M(a.playbackTime);
        a.StopPlayback();
        return recording + "|" + playback + "|" + a.recorderMode + " " + M(a.playbackTime);
    }

    public static string Playback(string name, bool start)
    {
        Animator a = Find(name);
        if (start)
            a.StartPlayback();
        else
            a.StopPlayback();
        return a.recorderMode + " " + M(a.playbackTime);
    }

    public static string Stats(string name) { return (string)Call(Find(name), "GetStats"); }

    public static string NullTypes(string name)
    {
        Animator a = Find(name);
        return Of(() => Call(a, "GetBehaviour", new object[] { null })) + "|" + Of(() => Call(a, "GetBehaviours", new object[] { null }));
    }

    // The controller assigned from a script: its layers, parameters and names, then its behaviours.
    public static string Controlled(string name, RuntimeAnimatorController controller)
    {
        Animator a = Find(name);
        a.runtimeAnimatorController = controller;
        string text = (a.runtimeAnimatorController == controller) + " " + a.isInitialized + " " + a.layerCount + " ["
            + a.GetLayerName(0) + "] " + a.GetLayerIndex("Base Layer") + " " + a.HasState(0, Animator.StringToHash("Idle"))
            + " [" + Call(a, "ResolveHash", Animator.StringToHash("Move")) + "] ";
        foreach (AnimatorControllerParameter p in a.parameters)
            text += p.name + ":" + p.type + ";";
        return text + " " + a.parameterCount;
    }

    static string Names(StateMachineBehaviour[] behaviours)
    {
        string text = behaviours.GetType().GetElementType().Name + ":";
        foreach (StateMachineBehaviour b in behaviours)
            text += " " + b.GetType().Name;
        return text;
    }

    public static string Behaviours(string name)
    {
        Animator a = Find(name);
        BaseState[] bases = a.GetBehaviours<BaseState>();
        DerivedState[] derived = a.GetBehaviours<DerivedState>();
        OtherState first = a.GetBehaviour<OtherState>();
        return Names(bases) + "|" + Names(derived) + "|" + Names(a.GetBehaviours<StateMachineBehaviour>()) + "|"
            + a.GetBehaviour<BaseState>().GetType().Name + " " + (first != null) + " "
            + ReferenceEquals(a.GetBehaviours<BaseState>()[0], bases[0]) + " " + !ReferenceEquals(a.GetBehaviours<BaseState>(), bases);
    }

    static List<AnimatorClipInfo> s_List;
    static AnimatorClipInfo[] s_Array;

    // The current clip infos into a list whose array already holds 8: filled in place.
    public static string ClipInfos(string name)
    {
        Animator a = Find(name);
        s_List = new List<AnimatorClipInfo>(8);
        s_Array = (AnimatorClipInfo[])typeof(List<AnimatorClipInfo>).GetField("_items",
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).GetValue(s_List);
        a.GetCurrentAnimatorClipInfo(0, s_List);
        object items = typeof(List<AnimatorClipInfo>).GetField("_items",
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).GetValue(s_List);
        AnimatorClipInfo[] infos = a.GetCurrentAnimatorClipInfo(0);
        return s_List.Count + " " + ReferenceEquals(items, s_Array) + " " + a.GetCurrentAnimatorClipInfoCount(0) + " "
            + infos.Length + " " + (infos.Length > 0 && infos[0].clip != null ? infos[0].clip.name : "none") + " "
            + (infos.Length > 0 ? M(infos[0].weight) : "-") + " " + (new AnimatorClipInfo().clip == null);
    }

    public static string CurrentClipName(string name)
    {
        AnimatorClipInfo[] infos = Find(name).GetCurrentAnimatorClipInfo(0);
        return infos.Length + " " + (infos.Length > 0 && infos[0].clip != null ? infos[0].clip.name : "null");
    }

    // Every call of the Animator on one that was destroyed; the type checks come first.
    public static string Destroyed()
    {
        GameObject holder = new GameObject("Doomed");
        Animator a = holder.AddComponent<Animator>();
        NimboEngine.Object.DestroyImmediate(a, false);
        List<AnimatorClipInfo> list = new List<AnimatorClipInfo>();
        Action[] calls = {
            () => a.SetFloat("x", 1), () => a.SetFloat(1, 1), () => a.SetFloat("x", 1, 1, 1), () => a.SetFloat(1, 1, 1, 1),
            () => a.GetFloat("x"), () => a.GetFloat(1), () => a.SetBool("x", true), () => a.SetBool(1, true),
            () => a.GetBool("x"), () => a.GetBool(1), () => a.SetInteger("x", 1), () => a.SetInteger(1, 1),
            () => a.GetInteger("x"), () => a.GetInteger(1), () => a.SetTrigger("x"), () => a.SetTrigger(1),
            () => a.ResetTrigger("x"), () => a.ResetTrigger(1), () => a.IsParameterControlledByCurve("x"),
            () => a.IsParameterControlledByCurve(1), () => { var p = a.parameters; }, () => { var c = a.parameterCount; },
            () => Call(a, "ResolveHash", 1), () => { var c = a.layerCount; }, () => a.GetLayerName(0), () => a.GetLayerIndex("x"),
            () => a.GetLayerWeight(0), () => a.SetLayerWeight(0, 1), () => a.GetCurrentAnimatorStateInfo(0),
            () => a.GetNextAnimatorStateInfo(0), () => a.GetAnimatorTransitionInfo(0), () => a.IsInTransition(0),
            () => a.HasState(0, 1), () => a.GetCurrentAnimatorClipInfoCount(0), () => a.GetNextAnimatorClipInfoCount(0),
            () => a.GetCurrentAnimatorClipInfo(0), () => a.GetNextAnimatorClipInfo(0), () => a.GetCurrentAnimatorClipInfo(0, list),
            () => a.GetBehaviour<BaseState>(), () => a.GetBehaviours<BaseState>(), () => a.CrossFade(1, 0.1f),
            () => a.CrossFadeInFixedTime(1, 0.1f), () => a.Play(1), () => a.PlayInFixedTime(1),
            () => { var c = a.runtimeAnimatorController; }, () => a.runtimeAnimatorController = null,
            () => { var v = a.avatar; }, () => a.avatar = null, () => { var v = a.isOptimizable; }, () => { var v = a.isHuman; },
            () => { var v = a.hasRootMotion; }, () => { var v = a.humanScale; }, () => { var v = a.isInitialized; },
            () => { var v = a.hasTransformHierarchy; }, () => { var v = a.speed; }, () => a.speed = 1,
            () => { var v = a.updateMode; }, () => a.updateMode = AnimatorUpdateMode.Normal, () => { var v = a.cullingMode; },
            () => a.cullingMode = AnimatorCullingMode.AlwaysAnimate, () => { var v = a.allowConstantClipSamplingOptimization; },
            () => a.allowConstantClipSamplingOptimization = true, () => { var v = a.logWarnings; }, () => a.logWarnings = true,
            () => { var v = a.fireEvents; }, () => a.fireEvents = true, () => a.Update(0), () => a.Rebind(), () => Call(a, "GetStats"),
            () => a.IsControlled(null), () => a.StartPlayback(), () => a.StopPlayback(), () => { var v = a.playbackTime; },
            () => a.playbackTime = 1, () => a.StartRecording(1), () => a.StopRecording(), () => { var v = a.recorderStartTime; },
            () => a.recorderStartTime = 1, () => { var v = a.recorderStopTime; }, () => a.recorderStopTime = 1,
            () => { var v = a.recorderMode; },
        };
        int empty = 0;
        string other = "";
        foreach (Action call in calls)
        {
            string raised = Of(call);
            if (raised == "System.NullReferenceException: ")
                ++empty;
            else
                other += raised + ";";
        }
        NimboEngine.Object.DestroyImmediate(holder, false);
        return empty + "/" + calls.Length + " " + other + "|" + Of(() => Call(a, "GetBehaviour", new object[] { null })) + "|" + Of(() => Call(a, "GetBehaviours", new object[] { null }));
    }
}

public static class AnimatorClipInfos
{
    // The clip of an info holding the id.
    public static string ClipOf(int instanceID)
    {
        object info = new AnimatorClipInfo();
        typeof(AnimatorClipInfo).GetField("m_ClipInstanceID",
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).SetValue(info, instanceID);
        AnimationClip clip = ((AnimatorClipInfo)info).clip;
        return clip != null ? clip.name : "null";
    }
}
