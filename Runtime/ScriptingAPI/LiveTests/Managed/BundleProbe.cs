// Test scripts for the asset bundle, operation, caching and gradient calls: static probes that call
// the engine's managed API as game code does and describe what came back or what a call raised
// ("Class: message"). Numbers are logged as integers (the class library formats no floats here).
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;
using NimboEngine.SceneManagement;
using Object = NimboEngine.Object;

public static class BundleProbe
{
    static string Raised(Action call)
    {
        try { call(); return "ok"; }
        catch (TargetInvocationException e) { return e.InnerException.GetType().FullName + ": " + e.InnerException.Message; }
        catch (Exception e) { return e.GetType().FullName + ": " + e.Message; }
    }

    static string Join(string[] names) { return names == null ? "<null>" : "[" + string.Join(",", names) + "]"; }
    static int Percent(float value) { return (int)Math.Round(value * 100f); }
    static int Bytes(float value) { return (int)Math.Round(value * 255f); }

    // The release calls the finalizers make, declared by the class itself.
    static void CallPrivate(Type declaring, object target, string method)
    {
        declaring.GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(target, null);
    }

    // Files, memory, what a bundle holds, and unloading with and without its objects.
    public static string Loading(string folder, byte[] bytes)
    {
        List<string> parts = new List<string>();
        AssetBundle props = AssetBundle.LoadFromFile(folder + "/props.bundle");
        parts.Add("file " + (props != null ? props.name : "null"));
        parts.Add("missing " + (AssetBundle.LoadFromFile(folder + "/nowhere.bundle") == null));
        parts.Add("null bytes " + (AssetBundle.LoadFromMemory(null) == null) + " " + (AssetBundle.LoadFromMemoryAsync(null) == null));
        parts.Add("contains " + props.Contains("TEXTURES/WOOD") + " " + props.Contains("textures/stone"));
        parts.Add("names " + Join(props.GetAllAssetNames()) + " scenes " + Join(props.GetAllScenePaths()));
        parts.Add("streamed " + props.isStreamedSceneAssetBundle + " main " + (props.mainAsset == null));
        parts.Add("absent " + (props.LoadAsset("nothing") == null) + " " + props.LoadAssetWithSubAssets("nothing").Length);
        parts.Add("old " + (props.Load("readme", typeof(TextAsset)) == null) + " " + (props.LoadAsync("readme", typeof(TextAsset)) == null) +
                  " " + (props.LoadAll(typeof(Object)) == null));
        Texture2D wood = props.LoadAsset("textures/wood", typeof(Texture2D)) as Texture2D;
        parts.Add("wood " + (wood != null ? wood.name + " " + wood.width : "null"));
        props.Unload(false);
        parts.Add("kept " + (wood != null) + " bundle " + (props == null));

        AssetBundleCreateRequest fromMemory = AssetBundle.LoadFromMemoryAsync(bytes);
        AssetBundle again = fromMemory.assetBundle;
        parts.Add("memory " + (again != null ? again.name : "null") + " done " + fromMemory.isDone + " " + Percent(fromMemory.progress));
        TextAsset readme = again.LoadAsset("readme", typeof(TextAsset)) as TextAsset;
        parts.Add("readme '" + (readme != null ? readme.text : "null") + "'");
        again.Unload(true);
        parts.Add("destroyed " + (readme == null) + " bundle " + (again == null));
        parts.Add("unloaded self " + Raised(() => again.Contains("readme")));
        return string.Join("; ", parts.ToArray());
    }

    // Reads the request's bundle right after starting the load: the read waits for it.
    public static string BlockingRead(string path)
    {
        AssetBundleCreateRequest request = AssetBundle.LoadFromFileAsync(path);
        bool doneAtStart = request.isDone;
        AssetBundle bundle = request.assetBundle;
        string text = "done at start " + doneAtStart + "; bundle " + (bundle != null ? bundle.name : "null") + " done " +
                      request.isDone;
        if (bundle != null)
            bundle.Unload(true);
        return text;
    }

    public static string StreamedScenes(string path)
    {
        AssetBundle scenes = AssetBundle.LoadFromFile(path);
        List<string> parts = new List<string>();
        parts.Add("streamed " + scenes.isStreamedSceneAssetBundle + " scenes " + Join(scenes.GetAllScenePaths()) +
                  " names " + Join(scenes.GetAllAssetNames()));
        parts.Add(Raised(() => scenes.LoadAsset("arena")));
        parts.Add(Raised(() => scenes.LoadAssetAsync("arena")));
        parts.Add(Raised(() => scenes.LoadAssetWithSubAssets("arena")));
        parts.Add(Raised(() => scenes.LoadAssetWithSubAssetsAsync("arena")));
        scenes.Unload(true);
        return string.Join("; ", parts.ToArray());
    }

    // Priority, the operations without a native one, and the release of a request's reference.
    public static string Operations(string path)
    {
        List<string> parts = new List<string>();
        AssetBundleCreateRequest request = AssetBundle.LoadFromFileAsync(path);
        request.priority = -5;
        parts.Add("negative " + request.priority);
        request.priority = 7;
        parts.Add("seven " + request.priority);
        request.DisableCompatibilityChecks();
        AssetBundle bundle = request.assetBundle;
        parts.Add("bundle " + (bundle != null) + " activation " + request.allowSceneActivation);
        bundle.Unload(true);

        parts.Add("bare " + Raised(() => { bool done = new AsyncOperation().isDone; }));
        parts.Add(Raised(() => { new AsyncOperation().priority = 1; }));
        parts.Add(Raised(() => { AssetBundle none = new AssetBundleCreateRequest().assetBundle; }));
        parts.Add(Raised(() => { new AssetBundleCreateRequest().DisableCompatibilityChecks(); }));
        parts.Add(Raised(() => { Object none = new AssetBundleRequest().asset; }));
        parts.Add(Raised(() => { Object[] none = new AssetBundleRequest().allAssets; }));
        // Released twice: the second finds no operation.
        AsyncOperation released = AssetBundle.LoadFromFileAsync(path);
        AssetBundle loaded = ((AssetBundleCreateRequest)released).assetBundle;
        CallPrivate(typeof(AsyncOperation), released, "InternalDestroy");
        CallPrivate(typeof(AsyncOperation), released, "InternalDestroy");
        parts.Add("released " + Raised(() => { float progress = released.progress; }));
        loaded.Unload(true);
        return string.Join("; ", parts.ToArray());
    }

    static AsyncOperation s_Held;

    // A request held for the native test, which looks at its operation.
    public static AsyncOperation StartHeldLoad(string path)
    {
        s_Held = AssetBundle.LoadFromFileAsync(path);
        return s_Held;
    }

    public static string ReleaseHeld()
    {
        CallPrivate(typeof(AsyncOperation), s_Held, "InternalDestroy");
        string text = Raised(() => { bool done = s_Held.isDone; });
        s_Held = null;
        return text;
    }

    public static void LoadSceneHeldBack()
    {
        s_Held = SceneManager.LoadSceneAsync(1, LoadSceneMode.Additive);
        s_Held.allowSceneActivation = false;
    }

    public static string HeldState()
    {
        return Percent(s_Held.progress) + " " + s_Held.isDone + " " + s_Held.allowSceneActivation + " loaded " +
               SceneManager.GetSceneByBuildIndex(1).isLoaded;
    }

    public static void AllowHeld() { s_Held.allowSceneActivation = true; }

    public static string Manifest(string path)
    {
        AssetBundle build = AssetBundle.LoadFromFile(path);
        AssetBundleManifest manifest = build.LoadAsset("AssetBundleManifest", typeof(AssetBundleManifest)) as AssetBundleManifest;
        List<string> parts = new List<string>();
        parts.Add("all " + Join(manifest.GetAllAssetBundles()) + " variants " + Join(manifest.GetAllAssetBundlesWithVariant()));
        Hash128 hash = manifest.GetAssetBundleHash("decor.bundle");
        parts.Add("hash " + hash.m_u32_0 + " " + hash.m_u32_3);
        Hash128 missing = manifest.GetAssetBundleHash("X");
        parts.Add("missing " + missing.m_u32_0 + missing.m_u32_1 + missing.m_u32_2 + missing.m_u32_3);
        parts.Add("deps " + Join(manifest.GetDirectDependencies("scenes.bundle")) + " " + Join(manifest.GetAllDependencies("scenes.bundle")) +
                  " X " + Join(manifest.GetAllDependencies("X")) + " " + Join(manifest.GetDirectDependencies("X")));
        build.Unload(true);
        parts.Add("destroyed " + Raised(() => manifest.GetAllAssetBundles()));
        return string.Join("; ", parts.ToArray());
    }

    public static bool CachingReady() { return Caching.ready; }

    public static string CachingCalls(string url, string otherURL)
    {
        List<string> parts = new List<string>();
        parts.Add("flags " + Caching.enabled + " " + Caching.compressionEnabled);
        Caching.compressionEnabled = false;
        Caching.enabled = false;
        parts.Add("set " + Caching.enabled + " " + Caching.compressionEnabled);
        Caching.enabled = true;
        Caching.compressionEnabled = true;
        Caching.expirationDelay = 12960001;
        parts.Add("delay " + Caching.expirationDelay);
        Caching.expirationDelay = 3600;
        parts.Add("delay " + Caching.expirationDelay);
        parts.Add("used " + Caching.spaceOccupied + " " + Caching.spaceUsed);
        long maximum = Caching.maximumAvailableDiskSpace;
        Caching.maximumAvailableDiskSpace = 10;
        parts.Add("over " + Caching.spaceFree + " " + Caching.spaceAvailable + " " + Caching.maximumAvailableDiskSpace);
        Caching.maximumAvailableDiskSpace = maximum;
        parts.Add("version " + Caching.GetVersionFromCache(url) + " " + Caching.GetVersionFromCache("") +
                  " delete " + Caching.DeleteFromCache(url) + " " + Caching.DeleteFromCache(null));
        Hash128 none = new Hash128();
        parts.Add("cached " + Caching.IsVersionCached(url, none) + " " + Caching.IsVersionCached(otherURL, none) +
                  " marked " + Caching.MarkAsUsed(url, none) + " " + Caching.MarkAsUsed(otherURL, none));
        CacheIndex[] index = Caching.index;
        parts.Add("index " + index.Length + (index.Length > 0 ? " " + index[0].name + " " + (index[0].bytesUsed >= 0) + " " + (index[0].expires > 0) : ""));
        return string.Join("; ", parts.ToArray());
    }

    // A download through the cache, its state, its bundle taken (then unloaded), its disposal.
    public static WWW StartCachedDownload(string url) { return WWW.LoadFromCacheOrDownload(url, new Hash128(7, 0, 0, 9)); }
    public static bool CachedDownloadDone(WWW www) { return www.isDone; }
    public static string TakeCachedBundle(WWW www)
    {
        AssetBundle bundle = www.assetBundle;
        string answer = (bundle == null ? "<null>" : bundle.name) + " error " + (www.error ?? "<null>");
        if (bundle != null)
            bundle.Unload(true);
        return answer;
    }
    public static void DisposeDownload(WWW www) { www.Dispose(); }

    public static bool CleanCache() { return Caching.CleanCache(); }
    public static bool CleanNamedCache(string name) { return Caching.CleanNamedCache(name); }

    static string Describe(Gradient gradient)
    {
        List<string> parts = new List<string>();
        foreach (GradientColorKey key in gradient.colorKeys)
            parts.Add(Bytes(key.color.r) + "," + Bytes(key.color.g) + "," + Bytes(key.color.b) + "," + Bytes(key.color.a) + "@" +
                      (int)Math.Round(key.time * 65535.0));
        foreach (GradientAlphaKey key in gradient.alphaKeys)
            parts.Add("a" + Bytes(key.alpha) + "@" + (int)Math.Round(key.time * 65535.0));
        return string.Join(" ", parts.ToArray());
    }

    static string Colour(Color color) { return Bytes(color.r) + "," + Bytes(color.g) + "," + Bytes(color.b) + "," + Bytes(color.a); }

    public static string Gradients()
    {
        List<string> parts = new List<string>();
        Gradient gradient = new Gradient();
        parts.Add("default " + Describe(gradient) + " mode " + gradient.mode);
        gradient.SetKeys(new GradientColorKey[] {
                             new GradientColorKey { color = new Color(1, 0, 0, 0.5f), time = 0f },
                             new GradientColorKey { color = new Color(0, 0, 1, 0.5f), time = 1f } },
                         new GradientAlphaKey[] { new GradientAlphaKey { alpha = 0.2f, time = 0f }, new GradientAlphaKey { alpha = 1f, time = 1f } });
        parts.Add("keys " + Describe(gradient));
        parts.Add("ends " + Colour(gradient.Evaluate(-1f)) + " " + Colour(gradient.Evaluate(0f)) + " " + Colour(gradient.Evaluate(2f)) +
                  " " + Colour(gradient.Evaluate(1f)));

        GradientColorKey[] nine = new GradientColorKey[9];
        for (int i = 0; i < nine.Length; ++i)
            nine[i] = new GradientColorKey { color = new Color(0, 1, 0, 1), time = i / 8f };
        gradient.colorKeys = nine;
        GradientAlphaKey[] nineAlpha = new GradientAlphaKey[9];
        gradient.alphaKeys = nineAlpha;
        gradient.SetKeys(nine, gradient.alphaKeys);
        gradient.SetKeys(null, gradient.alphaKeys);
        gradient.SetKeys(gradient.colorKeys, null);
        gradient.colorKeys = null;
        parts.Add("kept " + Describe(gradient));

        gradient.colorKeys = new GradientColorKey[] {
            new GradientColorKey { color = new Color(0, 0, 0, 1), time = 0.3f },
            new GradientColorKey { color = new Color(1, 1, 1, 0), time = 0.9f } };
        gradient.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey { alpha = 0.5f, time = 0.3f } };
        gradient.mode = GradientMode.Fixed;
        parts.Add("set " + Describe(gradient) + " mode " + gradient.mode + " " + (int)gradient.mode);
        gradient.mode = (GradientMode)7;
        parts.Add("unchecked " + (int)gradient.mode);
        double scaled = gradient.colorKeys[0].time * 65535.0;
        parts.Add("time " + (Math.Abs(scaled - Math.Round(scaled)) < 0.01));

        CallPrivate(typeof(Gradient), gradient, "Cleanup");
        CallPrivate(typeof(Gradient), gradient, "Cleanup");
        parts.Add("cleaned " + Raised(() => { GradientColorKey[] keys = gradient.colorKeys; }));
        parts.Add(Raised(() => gradient.SetKeys(new GradientColorKey[2], new GradientAlphaKey[2])));
        parts.Add(Raised(() => { gradient.mode = GradientMode.Blend; }));
        parts.Add(Raised(() => gradient.Evaluate(0.5f)));
        // The checks of the keys come first: a refused array is logged even without a record.
        gradient.colorKeys = null;
        return string.Join("; ", parts.ToArray());
    }
}
