// The script of "level0" in the batch-mode player: its Start coroutine loads the streaming bundle
// in the background and waits for it, loads a text asset out of it the same way, logs the text,
// the bundles the build's manifest lists and the final progress of both requests, and quits.
using System.Collections;
using NimboEngine;

public class AssetBundlePlayerProbe : MonoBehaviour
{
    static int Percent(float progress) { return (int)(progress * 100f + 0.5f); }

    IEnumerator Start()
    {
        string folder = Application.streamingAssetsPath;
        AssetBundleCreateRequest request = AssetBundle.LoadFromFileAsync(folder + "/props.bundle");
        yield return request;
        AssetBundle props = request.assetBundle;
        Debug.Log("bundle: " + (props != null ? props.name : "none") + " done " + request.isDone);
        AssetBundleRequest readme = props.LoadAssetAsync("readme", typeof(TextAsset));
        yield return readme;
        TextAsset text = readme.asset as TextAsset;
        Debug.Log("readme: '" + (text != null ? text.text : "none") + "'");

        AssetBundle build = AssetBundle.LoadFromFile(folder + "/StreamingAssets");
        AssetBundleManifest manifest = build.LoadAsset("AssetBundleManifest", typeof(AssetBundleManifest)) as AssetBundleManifest;
        Debug.Log("manifest: " + (manifest != null ? string.Join(", ", manifest.GetAllAssetBundles()) : "none"));
        // As whole percents: the player's class library formats no floats without its native part.
        Debug.Log("progress: " + Percent(request.progress) + "% " + Percent(readme.progress) + "%");
        Application.Quit();
    }
}
