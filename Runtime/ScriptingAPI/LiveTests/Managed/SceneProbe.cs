// Test scripts for the scene-management calls: static probes that call the engine's managed API
// as game code does and describe what came back or what a call raised ("Class: message").
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using NimboEngine;
using NimboEngine.SceneManagement;

public static class SceneProbe
{
    static string Raised(Action call)
    {
        try { call(); return "ok"; }
        catch (ArgumentNullException e) { return e.GetType().FullName + ": " + e.ParamName; }
        catch (TargetInvocationException e) { return e.InnerException.GetType().FullName + ": " + e.InnerException.Message; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    static string Describe(Scene scene)
    {
        return scene.handle == 0 ? "none" : scene.name + "|" + scene.path + "|" + scene.buildIndex + "|" + scene.isLoaded + "|" +
                                            LoadingState(scene) + "|" + scene.rootCount + "|" + scene.isDirty;
    }

    static int LoadingState(Scene scene)
    {
        MethodInfo state = typeof(Scene).GetMethod("GetLoadingStateInternal", BindingFlags.NonPublic | BindingFlags.Static);
        return (int)state.Invoke(null, new object[] { scene.handle });
    }

    static string Roots(Scene scene)
    {
        StringBuilder text = new StringBuilder();
        foreach (GameObject go in scene.GetRootGameObjects())
            text.Append(go.name).Append(',');
        return text.ToString();
    }

    public static string LookUps()
    {
        StringBuilder t = new StringBuilder();
        Scene active = SceneManager.GetActiveScene();
        t.Append("active ").Append(Describe(active)).Append(" valid ").Append(active.IsValid());
        t.Append("; counts ").Append(SceneManager.sceneCount).Append(' ').Append(SceneManager.sceneCountInBuildSettings);
        t.Append("; roots ").Append(Roots(active));
        t.Append("; at(-1) ").Append(Raised(() => SceneManager.GetSceneAt(-1)));
        t.Append("; at(count) ").Append(Raised(() => SceneManager.GetSceneAt(SceneManager.sceneCount)));
        t.Append("; at(0) ").Append(SceneManager.GetSceneAt(0) == active);
        t.Append("; build(5) ").Append(Raised(() => SceneManager.GetSceneByBuildIndex(5)));
        t.Append("; build(1) ").Append(SceneManager.GetSceneByBuildIndex(1).handle);
        t.Append("; build(0) ").Append(SceneManager.GetSceneByBuildIndex(0) == active);
        t.Append("; by path ").Append(SceneManager.GetSceneByPath(active.path) == active);
        t.Append(' ').Append(SceneManager.GetSceneByPath(active.path.ToLower()).handle);
        t.Append("; set none ").Append(Raised(() => SceneManager.SetActiveScene(new Scene())));
        t.Append("; rename saved ").Append(Raised(() => { Scene s = active; s.name = "Other"; }));
        t.Append("; invalid ").Append(new Scene().IsValid()).Append(' ').Append(new Scene().name == null)
            .Append(' ').Append(new Scene().buildIndex).Append(' ').Append(new Scene().rootCount);
        t.Append("; path(1) ").Append(SceneUtility.GetScenePathByBuildIndex(1));
        t.Append("; path(9) '").Append(SceneUtility.GetScenePathByBuildIndex(9)).Append('\'');
        t.Append("; index ").Append(SceneUtility.GetBuildIndexByScenePath("Assets/Maps/Level1.nimbo"));
        t.Append(' ').Append(SceneUtility.GetBuildIndexByScenePath("Assets/Nowhere.nimbo"));
        return t.ToString();
    }

    public static string Creating()
    {
        StringBuilder t = new StringBuilder();
        t.Append("null ").Append(Raised(() => SceneManager.CreateScene(null)));
        t.Append("; empty ").Append(Raised(() => SceneManager.CreateScene("")));
        Scene created = SceneManager.CreateScene("New");
        t.Append("; New ").Append(Describe(created));
        t.Append("; new ").Append(Raised(() => SceneManager.CreateScene("new")));
        created.name = "Renamed";
        t.Append("; renamed ").Append(created.name);
        Scene bare = SceneManager.CreateScene("Level1");
        Scene nested = SceneManager.CreateScene("Maps/Level1");
        t.Append("; level1 ").Append(SceneManager.GetSceneByName("level1") == bare);
        t.Append("; maps/level1 ").Append(SceneManager.GetSceneByName("maps/level1") == nested);
        t.Append("; other/level1 ").Append(SceneManager.GetSceneByName("other/level1").handle);
        SceneManager.MergeScenes(nested, bare);
        t.Append("; merged nested ").Append(nested.IsValid());
        Scene before = SceneManager.GetActiveScene();
        t.Append("; activate ").Append(SceneManager.SetActiveScene(created)).Append(' ')
            .Append(SceneManager.GetActiveScene() == created).Append(' ').Append(SceneManager.SetActiveScene(created));
        SceneManager.SetActiveScene(before);
        t.Append("; count ").Append(SceneManager.sceneCount);
        return t.ToString();
    }

    public static string MovingAndMerging()
    {
        StringBuilder t = new StringBuilder();
        Scene level0 = SceneManager.GetActiveScene();
        Scene dest = SceneManager.CreateScene("Dest");
        GameObject mover = new GameObject("Mover");
        GameObject child = new GameObject("Child");
        child.transform.parent = mover.transform;
        t.Append("invalid ").Append(Raised(() => SceneManager.MoveGameObjectToScene(mover, new Scene())));
        t.Append("; null ").Append(Raised(() => SceneManager.MoveGameObjectToScene(null, dest)));
        t.Append("; child ").Append(Raised(() => SceneManager.MoveGameObjectToScene(child, dest)));
        SceneManager.MoveGameObjectToScene(mover, dest);
        t.Append("; moved ").Append(Roots(level0)).Append(" | ").Append(Roots(dest));

        List<GameObject> list = new List<GameObject>(4);
        list.Add(child);
        MethodInfo fill = typeof(Scene).GetMethod("GetRootGameObjectsInternal", BindingFlags.NonPublic | BindingFlags.Static);
        fill.Invoke(null, new object[] { 0, list });
        t.Append("; invalid handle ").Append(list.Count).Append(list[0] == child);
        List<GameObject> small = new List<GameObject>(1);
        small.Add(child);
        t.Append("; short ").Append(Raised(() => fill.Invoke(null, new object[] { level0.handle, small })));
        t.Append(' ').Append(small.Count).Append(small[0] == child);
        List<GameObject> sized = new List<GameObject>(level0.rootCount);
        int version = ListVersion(sized);
        fill.Invoke(null, new object[] { level0.handle, sized });
        t.Append("; filled ").Append(sized.Count).Append(' ').Append(ListVersion(sized) - version);

        t.Append("; merge no dest ").Append(Raised(() => SceneManager.MergeScenes(dest, new Scene())));
        t.Append("; merge no source ").Append(Raised(() => SceneManager.MergeScenes(new Scene(), dest)));
        SceneManager.MergeScenes(dest, dest);
        t.Append("; self ").Append(Roots(dest));
        SceneManager.MergeScenes(dest, level0);
        t.Append("; merged ").Append(Roots(level0)).Append(" dest valid ").Append(dest.IsValid());
        NimboEngine.Object.DestroyImmediate(mover);
        return t.ToString();
    }

    static int ListVersion(List<GameObject> list)
    {
        FieldInfo field = typeof(List<GameObject>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
        return field != null ? (int)field.GetValue(list) : -1;
    }


    public static string Unloading(bool immediately, string name)
    {
        return Raised(() =>
        {
            if (immediately)
                SceneManager.UnloadScene(name);
            else
                SceneManager.UnloadSceneAsync(name);
        });
    }

    public static string UnloadResult(bool immediately, string name)
    {
        if (immediately)
            return SceneManager.UnloadScene(name).ToString();
        return (SceneManager.UnloadSceneAsync(name) != null).ToString();
    }

    public static string Loading()
    {
        return (SceneManager.LoadSceneAsync("") == null) + " " + (SceneManager.LoadSceneAsync(7) == null);
    }

    // Merging into and from a scene that is still loading, then moving a new root into it.
    public static string WithLoadingScene(int handle)
    {
        object boxed = new Scene();
        typeof(Scene).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, handle);
        Scene loading = (Scene)boxed;
        Scene active = SceneManager.GetActiveScene();
        StringBuilder t = new StringBuilder();
        t.Append("state ").Append(LoadingState(loading));
        t.Append("; into ").Append(Raised(() => SceneManager.MergeScenes(active, loading)));
        t.Append("; from ").Append(Raised(() => SceneManager.MergeScenes(loading, active)));
        t.Append("; activate ").Append(Raised(() => SceneManager.SetActiveScene(loading)));
        GameObject go = new GameObject("Early");
        SceneManager.MoveGameObjectToScene(go, loading);
        t.Append("; moved ").Append(loading.rootCount).Append(' ').Append(Roots(active));
        return t.ToString();
    }

    public static int Create(string name) { return SceneManager.CreateScene(name).handle; }
    public static int SceneCount() { return SceneManager.sceneCount; }
}

// On the first root of "level0": invokes and coroutines as game code calls them; each probe
// describes what came back or what a call raised.
public class Invoker : MonoBehaviour
{
    public static Invoker s_Self;
    public static StringBuilder s_Ran = new StringBuilder();
    void Awake() { s_Self = this; }
    void F() { s_Ran.Append("F;"); }
    void G() { s_Ran.Append("G;"); }
    IEnumerator Never() { while (true) yield return null; }
    IEnumerator EndsAtOnce() { s_Ran.Append("ends;"); yield break; }

    static string Raised(Action call)
    {
        try { call(); return "ok"; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    public static string Rates()
    {
        Invoker self = s_Self;
        StringBuilder t = new StringBuilder();
        foreach (float rate in new float[] { 0.00001f, -1f, float.NaN })
            t.Append(Raised(() => self.InvokeRepeating("F", 0, rate))).Append(' ').Append(self.IsInvoking()).Append("; ");
        self.InvokeRepeating("F", 0, 0);
        t.Append("rate 0 ").Append(self.IsInvoking("F")).Append(" ran '").Append(s_Ran).Append("'");
        return t.ToString();
    }

    public static string Queue()
    {
        Invoker self = s_Self;
        s_Ran.Length = 0;
        self.Invoke("F", 0);
        self.Invoke("Missing", 0);
        self.Invoke("G", 100);
        self.CancelInvoke("f");
        StringBuilder t = new StringBuilder();
        t.Append("ran '").Append(s_Ran).Append("' F ").Append(self.IsInvoking("F")).Append(" f ").Append(self.IsInvoking("f"));
        t.Append("; null ").Append(Raised(() => self.Invoke(null, 0))).Append(' ').Append(Raised(() => self.IsInvoking(null)));
        t.Append(' ').Append(Raised(() => self.CancelInvoke(null)));
        return t.ToString();
    }

    public static string Ran()
    {
        string ran = s_Ran.ToString();
        s_Ran.Length = 0;
        return ran + " G " + s_Self.IsInvoking("G") + " any " + s_Self.IsInvoking();
    }

    public static string CancelAll()
    {
        s_Self.Invoke("F", 5);
        s_Self.InvokeRepeating("G", 5, 1);
        s_Self.CancelInvoke();
        return s_Self.IsInvoking().ToString();
    }

    public static string Coroutines()
    {
        Invoker self = s_Self;
        StringBuilder t = new StringBuilder();
        t.Append("ends ").Append(self.StartCoroutine(self.EndsAtOnce()) == null);
        self.enabled = false;
        Coroutine never = self.StartCoroutine("Never");
        t.Append("; disabled ").Append(never != null);
        self.enabled = true;
        self.StopCoroutine("NotStarted");
        t.Append("; null enumerator ").Append(Raised(() => self.StartCoroutine((IEnumerator)null)));
        t.Append("; null name ").Append(Raised(() => self.StartCoroutine((string)null, null)));
        t.Append("; stop null ").Append(Raised(() => self.StopCoroutine((IEnumerator)null)));
        t.Append("; stop null coroutine ").Append(Raised(() => self.StopCoroutine((Coroutine)null)));
        Coroutine empty = (Coroutine)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Coroutine));
        t.Append("; stop empty ").Append(Raised(() => self.StopCoroutine(empty)));
        self.StopCoroutine(never);
        GameObject inactive = new GameObject("Inactive");
        Invoker other = inactive.AddComponent<Invoker>();
        s_Self = self;
        inactive.SetActive(false);
        t.Append("; inactive ").Append(other.StartCoroutine("Never") == null);
        NimboEngine.Object.DestroyImmediate(inactive);
        t.Append("; destroyed null ").Append(Raised(() => other.StartCoroutine((IEnumerator)null)));
        t.Append("; destroyed ").Append(Raised(() => other.StartCoroutine(self.Never())));
        t.Append("; destroyed stop ").Append(Raised(() => other.StopCoroutine("Never")));
        return t.ToString();
    }
}
