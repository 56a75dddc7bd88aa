// The batch-mode glyph run's script: it puts "AB" into a dynamic font's atlas at 32 pixels,
// logs the glyph of "A", the font's ascent and line height, and whether the installed fonts
// hold DejaVu Sans, then asks the player to quit.
using System;
using NimboEngine;

public class GlyphProbe : MonoBehaviour
{
    void Start()
    {
        Font font = Resources.Load<Font>("Fonts/Dyn");
        if (font == null)
        {
            Debug.Log("font missing");
            Application.Quit();
            return;
        }
        font.RequestCharactersInTexture("AB", 32, FontStyle.Normal);
        CharacterInfo info;
        if (font.GetCharacterInfo('A', out info, 32, FontStyle.Normal))
            Debug.Log("glyph A advance " + info.width + " vert " + info.vert.x + " " + info.vert.y + " " +
                      info.vert.width + " " + info.vert.height);
        else
            Debug.Log("glyph A missing");
        Debug.Log("metrics ascent " + font.ascent + " line " + font.lineHeight);
        bool installed = Array.IndexOf(Font.GetOSInstalledFontNames(), "DejaVu Sans") >= 0;
        Debug.Log("installed DejaVu Sans " + installed);
        Application.Quit();
    }
}
