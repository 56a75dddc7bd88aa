// The batch-mode canvas and text calls run's script, on the camera: in the first frame it scales
// the overlay canvas by 2 and sets its sorting order, the group's alpha (past 1) and the panel
// renderer's colour and materials; two frames later, once the canvas pass has sized the canvas,
// it reads them back, pixel-adjusts a point in the canvas's own space, lays a line out with a
// text generator into a vertex list, sets the text mesh's and GUI text's text, logs all that
// and asks the player to quit.
using System.Collections.Generic;
using NimboEngine;

public class UIScriptCallsProbe : MonoBehaviour
{
    int updates;
    Canvas canvas;

    void Update()
    {
        ++updates;
        if (updates == 1)
        {
            canvas = GameObject.Find("Overlay").GetComponent<Canvas>();
            canvas.scaleFactor = 2;
            canvas.sortingOrder = 5;
            GameObject.Find("Overlay").GetComponent<CanvasGroup>().alpha = 1.7f;
            CanvasRenderer panel = GameObject.Find("Panel").GetComponent<CanvasRenderer>();
            panel.SetColor(new Color(0.5f, 0.25f, 1, 1));
            panel.materialCount = 2;
            Material material = Canvas.GetDefaultCanvasMaterial();
            panel.SetMaterial(material, 0);
            panel.SetMaterial(material, 1);
            // Past the list: logged by the engine, and the script goes on.
            panel.SetMaterial(material, 5);
            return;
        }
        if (updates != 3)
            return;
        CanvasGroup group = canvas.GetComponent<CanvasGroup>();
        CanvasRenderer renderer = GameObject.Find("Panel").GetComponent<CanvasRenderer>();
        Color color = renderer.GetColor();
        Debug.Log("order " + canvas.sortingOrder + " alpha " + Fixed(group.alpha) + " color " + Fixed(color.r) + " " +
                  Fixed(color.g) + " " + Fixed(color.b) + " " + Fixed(color.a) + " materials " + renderer.materialCount);

        Vector2 adjusted = RectTransformUtility.PixelAdjustPoint(new Vector2(10.3f, 10.3f), canvas.transform, canvas);
        Debug.Log("adjusted " + Fixed(adjusted.x));

        TextMesh mesh = GameObject.Find("Label").GetComponent<TextMesh>();
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = mesh.font;
        settings.color = Color.white;
        settings.fontSize = 16;
        settings.lineSpacing = 1;
        settings.scaleFactor = 1;
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        settings.generationExtents = new Vector2(400, 100);
        settings.pivot = new Vector2(0.5f, 0.5f);
        TextGenerator generator = new TextGenerator();
        generator.Populate("Score 42", settings);
        List<UIVertex> vertices = new List<UIVertex>();
        generator.GetVertices(vertices);
        Debug.Log("vertices " + vertices.Count + " characters " + generator.characterCount);
        generator.Dispose();

        mesh.text = "hello";
        GUIText hud = GameObject.Find("Hud").GetComponent<GUIText>();
        hud.text = "world";
        Debug.Log("texts " + mesh.text + " " + hud.text);
        Application.Quit();
    }

    // Four decimals by hand: formatting a float needs a native library the data folder lacks.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        int tenThousandths = (int)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }
}
