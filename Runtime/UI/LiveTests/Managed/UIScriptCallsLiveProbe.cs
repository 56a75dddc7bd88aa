// The canvas and text internal calls as scripts reach them: the declared internal calls of the
// engine assembly's canvas and text classes by reflection, and one case per call family, each
// answering "ok:<result>" or "<exception type>:<message>".
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using NimboEngine;

public class UIScriptCallsIdle : MonoBehaviour {}

public static class UIScriptCallsLiveProbe
{
    static readonly Type[] Classes = {
        typeof(Canvas), typeof(CanvasGroup), typeof(CanvasRenderer), typeof(RectTransformUtility),
        typeof(GUIText), typeof(TextMesh), typeof(Font), typeof(TextGenerator) };

    public static string[] Declared()
    {
        List<string> names = new List<string>();
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                 BindingFlags.Static | BindingFlags.DeclaredOnly;
        foreach (Type type in Classes)
            foreach (MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.FullName + "::" + method.Name);
        return names.ToArray();
    }

    public static string Run(string name)
    {
        try
        {
            return "ok:" + Case(name);
        }
        catch (Exception e)
        {
            return e.GetType().FullName + ":" + e.Message;
        }
    }

    // Four decimals by hand: formatting a float needs a native library the data folder lacks.
    static string F(float value)
    {
        string sign = value < 0 ? "-" : "";
        int tenThousandths = (int)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }

    static Font s_Font;

    static Font ProbeFont()
    {
        if (s_Font == null)
            s_Font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        return s_Font;
    }

    static TextGenerationSettings Settings(Font font)
    {
        TextGenerationSettings s = new TextGenerationSettings();
        s.font = font;
        s.color = Color.white;
        s.fontSize = 16;
        s.lineSpacing = 1;
        s.scaleFactor = 1;
        s.horizontalOverflow = HorizontalWrapMode.Overflow;
        s.verticalOverflow = VerticalWrapMode.Overflow;
        s.generationExtents = new Vector2(500, 100);
        s.pivot = new Vector2(0.5f, 0.5f);
        return s;
    }

    static UIVertex Vertex(int i)
    {
        UIVertex v = new UIVertex();
        v.position = new Vector3(i, i + 1, i + 2);
        v.normal = new Vector3(0, 0, -1 - i);
        v.color = new Color32((byte)(10 * i), 20, 30, 255);
        v.uv0 = new Vector2(0.5f * i, 1);
        v.uv1 = new Vector2(2, 0.25f * i);
        v.tangent = new Vector4(1, 0, i, -1);
        return v;
    }

    static string Case(string name)
    {
        GameObject owner = new GameObject("probe " + name);
        switch (name)
        {
        case "destroyed canvas": {
            Canvas canvas = owner.AddComponent<Canvas>();
            NimboEngine.Object.DestroyImmediate(canvas);
            return canvas.sortingOrder.ToString();
        }
        case "destroyed group": {
            CanvasGroup group = owner.AddComponent<CanvasGroup>();
            NimboEngine.Object.DestroyImmediate(group);
            group.alpha = 0.5f;
            return "";
        }
        case "destroyed renderer": {
            CanvasRenderer renderer = owner.AddComponent<CanvasRenderer>();
            NimboEngine.Object.DestroyImmediate(renderer);
            renderer.SetColor(Color.red);
            return "";
        }
        case "destroyed text mesh": {
            TextMesh mesh = owner.AddComponent<TextMesh>();
            NimboEngine.Object.DestroyImmediate(mesh);
            return mesh.text;
        }
        case "destroyed gui text": {
            GUIText text = owner.AddComponent<GUIText>();
            NimboEngine.Object.DestroyImmediate(text);
            return text.fontSize.ToString();
        }
        case "destroyed font": {
            Font font = new Font("gone");
            NimboEngine.Object.DestroyImmediate(font);
            return font.dynamic.ToString();
        }
        case "disposed generator": {
            TextGenerator generator = new TextGenerator();
            generator.Dispose();
            return generator.vertexCount.ToString();
        }
        case "null results list": {
            TextGenerator generator = new TextGenerator();
            generator.GetVertices(null);
            return "";
        }
        case "populate without font": {
            TextGenerator generator = new TextGenerator();
            return generator.Populate("abc", Settings(null)).ToString();
        }
        case "null object arguments": {
            Canvas canvas = owner.AddComponent<Canvas>();
            canvas.worldCamera = null;
            CanvasRenderer renderer = owner.AddComponent<CanvasRenderer>();
            renderer.materialCount = 1;
            renderer.SetMaterial(null, 0);
            renderer.SetTexture(null);
            renderer.SetAlphaTexture(null);
            renderer.SetMesh(null);
            return (canvas.worldCamera == null) + " " + (renderer.GetMaterial(0) == null);
        }
        case "default materials": {
            Material a = Canvas.GetDefaultCanvasMaterial();
            Material b = Canvas.GetDefaultCanvasTextMaterial();
            return (a == b) + " " + (a != null ? a.name : "none");
        }
        case "sorting grid": {
            Canvas canvas = owner.AddComponent<Canvas>();
            canvas.sortingGridNormalizedSize = 1;
            float whole = canvas.normalizedSortingGridSize;
            canvas.normalizedSortingGridSize = 0.5f;
            return F(whole) + " " + canvas.sortingGridNormalizedSize;
        }
        case "renderer values": {
            owner.AddComponent<RectTransform>();
            CanvasRenderer renderer = owner.AddComponent<CanvasRenderer>();
            renderer.materialCount = 2;
            renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 5);
            renderer.isMask = true;
            renderer.SetColor(new Color(0.5f, 0.25f, 1, 1));
            renderer.SetAlpha(0.5f);
            renderer.materialCount = -3;
            return renderer.materialCount + " " + renderer.isMask + " " + F(renderer.GetColor().g) + " " + F(renderer.GetAlpha());
        }
        case "streams": {
            List<UIVertex> vertices = new List<UIVertex>();
            for (int i = 0; i < 3; ++i)
                vertices.Add(Vertex(i));
            List<Vector3> positions = new List<Vector3>(), normals = new List<Vector3>();
            List<Color32> colors = new List<Color32>();
            List<Vector2> uv0 = new List<Vector2>(), uv1 = new List<Vector2>();
            List<Vector4> tangents = new List<Vector4>();
            List<int> indices = new List<int>();
            CanvasRenderer.SplitUIVertexStreams(vertices, positions, colors, uv0, uv1, normals, tangents, indices);
            List<UIVertex> back = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(back, positions, colors, uv0, uv1, normals, tangents, indices);
            bool same = back.Count == 3;
            for (int i = 0; same && i < 3; ++i)
                same = back[i].position == vertices[i].position && back[i].normal == vertices[i].normal &&
                       back[i].color.r == vertices[i].color.r && back[i].uv0 == vertices[i].uv0 &&
                       back[i].uv1 == vertices[i].uv1 && back[i].tangent == vertices[i].tangent;
            return indices.Count + " " + indices[0] + indices[1] + indices[2] + " " + positions.Count + " " + same;
        }
        case "stream index outside": {
            List<Vector3> positions = new List<Vector3> { Vector3.zero }, normals = new List<Vector3> { Vector3.zero };
            List<Color32> colors = new List<Color32> { new Color32(1, 2, 3, 4) };
            List<Vector2> uv0 = new List<Vector2> { Vector2.zero }, uv1 = new List<Vector2> { Vector2.zero };
            List<Vector4> tangents = new List<Vector4> { Vector4.zero };
            List<UIVertex> vertices = new List<UIVertex> { Vertex(4) };
            try
            {
                CanvasRenderer.CreateUIVertexStream(vertices, positions, colors, uv0, uv1, normals, tangents, new List<int> { 0, 7 });
            }
            catch (IndexOutOfRangeException)
            {
                return "refused " + vertices.Count + " " + F(vertices[0].position.x);
            }
            return "written";
        }
        case "generator lists": {
            TextGenerator generator = new TextGenerator();
            bool valid = generator.Populate("hello", Settings(ProbeFont()));
            List<UIVertex> vertices = new List<UIVertex>();
            List<UICharInfo> characters = new List<UICharInfo>(1);
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetVertices(vertices);
            generator.GetCharacters(characters);
            generator.GetLines(lines);
            return valid + " " + vertices.Count + " " + generator.vertexCount + " " + generator.GetVerticesArray().Length +
                   " " + characters.Count + " " + generator.characterCount + " " + lines.Count + " " +
                   generator.GetLinesArray().Length;
        }
        case "character info": {
            Font font = new Font("rects");
            CharacterInfo info = new CharacterInfo();
            info.index = 65;
            info.uv = new Rect(0.1f, 0.2f, 0.3f, 0.4f);
            info.vert = new Rect(1, -2, 3, -4);
            info.width = 7.5f;
            info.size = 12;
            info.style = FontStyle.Bold;
            info.flipped = true;
            font.characterInfo = new CharacterInfo[] { info };
            CharacterInfo[] back = font.characterInfo;
            CharacterInfo b = back[0];
            return back.Length + " " + b.index + " " + F(b.uv.y) + " " + F(b.vert.height) + " " + F(b.width) + " " + b.size + " " +
                   (int)b.style + " " + b.flipped + " " + font.HasCharacter('A');
        }
        case "dynamic font": {
            Font font = ProbeFont();
            return font.dynamic + " " + font.fontNames[0] + " " + font.fontSize + " " + font.HasCharacter('\n') + " " +
                   font.HasCharacter('A') + " " + (font.material != null);
        }
        case "text mesh values": {
            TextMesh mesh = owner.AddComponent<TextMesh>();
            mesh.text = "hello";
            mesh.fontSize = -4;
            mesh.fontStyle = (FontStyle)9;
            mesh.characterSize = float.NaN;
            mesh.color = new Color(1, 0.5f, 0, 1);
            return mesh.text + " " + mesh.fontSize + " " + (int)mesh.fontStyle + " " + F(mesh.characterSize) + " " + F(mesh.color.g);
        }
        case "gui text values": {
            GUIText text = owner.AddComponent<GUIText>();
            text.text = "world";
            text.pixelOffset = new Vector2(3, -4);
            text.fontSize = -1;
            text.anchor = TextAnchor.LowerRight;
            text.lineSpacing = float.NaN;
            text.richText = true;
            Material first = text.material;
            Material second = text.material;
            return text.text + " " + F(text.pixelOffset.y) + " " + text.fontSize + " " + (int)text.anchor + " " + F(text.lineSpacing) +
                   " " + text.richText + " " + (first != null ? first.name : "none") + " " + (first == second);
        }
        case "rectangle contains": {
            RectTransform rect = owner.AddComponent<RectTransform>();
            rect.sizeDelta = new Vector2(100, 50);
            rect.position = new Vector3(200, 100, 0);
            return RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(200, 100)) + " " +
                   RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(250, 125)) + " " +
                   RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2(251, 100)) + " " +
                   RectTransformUtility.RectangleContainsScreenPoint(null, new Vector2(200, 100));
        }
        }
        return "no case " + name;
    }
}
