// The batch-mode text run's script: it lays "aaa bbb" out with the built-in font at 16 pixels in
// extents that hold "aaa " but not the whole text, then "Hello" with best fit from 10 to 40 in
// 100 x 40, logs the lines, characters and sizes, and asks the player to quit.
using NimboEngine;

public class TextGeneratorProbe : MonoBehaviour
{
    static TextGenerationSettings Settings(Font font, int size, Vector2 extents)
    {
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(1, 1, 1, 1);
        settings.fontSize = size;
        settings.lineSpacing = 1;
        settings.scaleFactor = 1;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.generationExtents = extents;
        settings.pivot = new Vector2(0.5f, 0.5f);
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        settings.horizontalOverflow = HorizontalWrapMode.Wrap;
        return settings;
    }

    void Start()
    {
        Font font = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
        if (font == null)
        {
            Debug.Log("font missing");
            Application.Quit();
            return;
        }
        font.RequestCharactersInTexture("ab ", 16, FontStyle.Normal);
        CharacterInfo a, b, space;
        font.GetCharacterInfo('a', out a, 16, FontStyle.Normal);
        font.GetCharacterInfo('b', out b, 16, FontStyle.Normal);
        font.GetCharacterInfo(' ', out space, 16, FontStyle.Normal);
        float width = 3 * a.width + space.width + 1.5f * b.width;

        using (TextGenerator wrapped = new TextGenerator())
        {
            bool ok = wrapped.Populate("aaa bbb", Settings(font, 16, new Vector2(width, 100)));
            UICharInfo[] characters = wrapped.GetCharactersArray();
            // The line starts where a character's cursor goes back to the left edge.
            int second = -1;
            for (int i = 1; i < characters.Length; ++i)
                if (characters[i].cursorPos.x < characters[i - 1].cursorPos.x && second < 0)
                    second = i;
            Debug.Log("populated " + ok);
            Debug.Log("lines " + wrapped.lineCount + " chars " + wrapped.characterCount + " line2 start " + second);
        }

        TextGenerator fit = new TextGenerator();
        TextGenerationSettings best = Settings(font, 40, new Vector2(100, 40));
        best.resizeTextForBestFit = true;
        best.resizeTextMinSize = 10;
        best.resizeTextMaxSize = 40;
        best.verticalOverflow = VerticalWrapMode.Truncate;
        fit.Populate("Hello", best);
        Debug.Log("best fit " + fit.fontSizeUsedForBestFit);
        fit.Dispose();
        Application.Quit();
    }
}
