// The script of "level0" in the player: its Start coroutine downloads a text and a PNG from the
// loopback servers the test names in the environment, logs the text and its content type, makes
// a sprite of the whole downloaded image for this object's SpriteRenderer, logs the sprite's
// rectangle and the default sorting layer's name, and quits.
using System;
using System.Collections;
using NimboEngine;

public class SpriteWWWPlayerProbe : MonoBehaviour
{
    // Whole numbers only: the player's class library formats no floats without its native part.
    static string I(float v) { return ((int)Math.Round(v)).ToString(); }

    IEnumerator Start()
    {
        WWW text = new WWW(Environment.GetEnvironmentVariable("SPRITE_WWW_TEXT_URL"));
        yield return text;
        Debug.Log("www: text '" + text.text + "'");
        string contentType;
        Debug.Log("www: content type " +
                  (text.responseHeaders.TryGetValue("CONTENT-TYPE", out contentType) ? contentType : "<none>"));

        WWW image = new WWW(Environment.GetEnvironmentVariable("SPRITE_WWW_IMAGE_URL"));
        yield return image;
        Texture2D texture = image.texture;
        Sprite sprite = Sprite.Create(texture, new Rect(0, 0, texture.width, texture.height), new Vector2(0.5f, 0.5f),
                                      texture.width / 2);
        SpriteRenderer renderer = GetComponent<SpriteRenderer>();
        renderer.sprite = sprite;
        Rect rect = renderer.sprite.rect;
        Debug.Log("sprite: rect " + I(rect.x) + " " + I(rect.y) + " " + I(rect.width) + " " + I(rect.height));
        Debug.Log("sorting layer: " + SortingLayer.IDToName(0));
        Application.Quit();
    }
}
