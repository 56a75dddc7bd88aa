// Fixed decimals for the probes' logs, as ToString("F<n>") prints them: the player's class
// library formats no floats without its native part.
using System;

static class ProbeDecimals
{
    public static string Fixed(float value, int decimals)
    {
        long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        long units = (long)Math.Round((double)value * scale);
        string sign = units < 0 ? "-" : "";
        if (units < 0)
            units = -units;
        string fraction = (units % scale).ToString();
        while (fraction.Length < decimals)
            fraction = "0" + fraction;
        return sign + (units / scale).ToString() + "." + fraction;
    }
}
