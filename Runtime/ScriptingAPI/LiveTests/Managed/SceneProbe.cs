// Test scripts for the scene-management calls: static probes that call the engine's managed API
// as game code does and describe what came back or what a call raised ("Class: message").
using System;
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

    public static int Create(string name) { return SceneManager.CreateScene(name).handle; }
    public static int SceneCount() { return SceneManager.sceneCount; }
}
