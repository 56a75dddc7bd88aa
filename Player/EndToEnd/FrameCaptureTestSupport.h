#pragma once
// What the end-to-end frame tests share: double-precision vectors in the engine's left-handed
// frame, the frame a script captured read back with libpng, the log's error lines, and the
// built-in shaders' shading formulas written out again from their stated form, so that expected
// pixels come from a scene's parameters and never from the engine.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace FrameCapture
{
struct V3
{
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 Unit(V3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
inline double Radians(double degrees) { return degrees * 3.14159265358979323846 / 180.0; }

// Rotations of this engine's left-handed frame: a positive turn about Y takes +Z to +X, one about
// X takes +Z to -Y.
inline V3 TurnAboutY(V3 v, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
inline V3 TurnAboutX(V3 v, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
inline V3 TurnAboutZ(V3 v, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

struct CapturedFrame
{
    unsigned width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::vector<uint8_t> rgb; // rows from the top

    std::array<int, 3> At(int x, int y) const
    {
        const size_t at = (size_t(y) * width + size_t(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

// An 8-bit RGB PNG's pixels (other formats leave rgb empty); false with why when unreadable.
inline bool ReadPng(const std::string& path, CapturedFrame& image, std::string& why)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        why = "no file " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        why = "libpng could not read " + path;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    if (image.bitDepth == 8 && image.colourType == PNG_COLOR_TYPE_RGB)
    {
        image.rgb.resize(size_t(image.width) * image.height * 3);
        std::vector<png_bytep> rows(image.height);
        for (unsigned y = 0; y < image.height; ++y)
            rows[y] = image.rgb.data() + size_t(y) * image.width * 3;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// The log's lines that report an error, an assertion or an exception; the device's extension list
// names GL_KHR_no_error and is no such line.
inline std::vector<std::string> ErrorLines(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        std::string lower;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            if (word.rfind("GL_", 0) != 0)
                lower += word + " ";
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* mark : {"error", "assert", "exception", "failed"})
            if (lower.find(mark) != std::string::npos)
            {
                found.push_back(line);
                break;
            }
    }
    return found;
}

// "Standard"'s direct light per unit of light colour, as its shader states it: (diffuse + pi D V F)
// x N.L with D the GGX distribution of a = max((1 - smoothness)^2, 0.002), V the linear
// height-correlated Smith visibility, F Schlick's Fresnel on f0 (its rise to clamp(50 f0.g, 0, 1)).
inline std::array<double, 3> StandardDirect(const std::array<double, 3>& diffuse, const std::array<double, 3>& f0,
                                            double smoothness, V3 n, V3 v, V3 l)
{
    const double nl = Dot(n, l);
    if (nl <= 0.0)
        return {0, 0, 0};
    const V3 h = Unit(l + v);
    const double nv = std::max(std::fabs(Dot(n, v)), 1e-4);
    const double nh = std::clamp(Dot(n, h), 0.0, 1.0);
    const double lh = std::clamp(Dot(l, h), 0.0, 1.0);
    const double r = 1.0 - smoothness;
    const double a = std::max(r * r, 0.002);
    const double a2 = a * a;
    const double d = nh * nh * (a2 - 1.0) + 1.0;
    const double pi = 3.14159265358979323846;
    const double distribution = a2 / (pi * d * d);
    const double visibility = 0.5 / (nl * (nv * (1.0 - a) + a) + nv * (nl * (1.0 - a) + a) + 1e-5);
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
    {
        const double fresnel =
            f0[size_t(c)] + (std::clamp(50.0 * f0[1], 0.0, 1.0) - f0[size_t(c)]) * std::pow(1.0 - lh, 5.0);
        out[size_t(c)] = (diffuse[size_t(c)] + pi * distribution * visibility * fresnel) * nl;
    }
    return out;
}

// A dielectric "Standard" surface (metallic 0): diffuse albedo, f0 0.04.
inline std::array<double, 3> StandardDielectricDirect(const std::array<double, 3>& albedo, double smoothness, V3 n,
                                                      V3 v, V3 l)
{
    return StandardDirect(albedo, {0.04, 0.04, 0.04}, smoothness, n, v, l);
}

// "Standard"'s weight of the reflection probe's light, as its shader states it: Schlick's Fresnel
// from f0 toward clamp(smoothness + max(f0), 0, 1) at N.V, over a^2 + 1.
inline std::array<double, 3> StandardEnvironment(const std::array<double, 3>& f0, double smoothness, double nv)
{
    const double r = 1.0 - smoothness;
    const double a = std::max(r * r, 0.002);
    const double grazing = std::clamp(smoothness + std::max({f0[0], f0[1], f0[2]}), 0.0, 1.0);
    std::array<double, 3> out{};
    for (size_t c = 0; c < 3; ++c)
        out[c] = (f0[c] + (grazing - f0[c]) * std::pow(1.0 - std::clamp(nv, 0.0, 1.0), 5.0)) / (a * a + 1.0);
    return out;
}

// The render settings' attenuation curve of a local light at t = d^2 / range^2: 1 / (1 + 25 t),
// faded linearly to 0 between t = 0.64 and 1, 0 beyond.
inline double AttenuationCurve(double t)
{
    const double a = 1.0 / (1.0 + 25.0 * t);
    if (t >= 1.0)
        return 0.0;
    return t >= 0.64 ? a * (1.0 - (t - 0.64) / 0.36) : a;
}

// Checks each channel of the pixel against expected (0-1 values, clamped, x 255), printing both.
inline void ExpectPixel(const CapturedFrame& image, int x, int y, const std::array<double, 3>& expected, double tolerance,
                        const std::string& what)
{
    ASSERT_TRUE(x >= 0 && y >= 0 && unsigned(x) < image.width && unsigned(y) < image.height) << what;
    const std::array<int, 3> pixel = image.At(x, y);
    std::printf("%s at (%d, %d): %d %d %d, expected %.2f %.2f %.2f\n", what.c_str(), x, y, pixel[0], pixel[1],
                pixel[2], 255.0 * std::clamp(expected[0], 0.0, 1.0), 255.0 * std::clamp(expected[1], 0.0, 1.0),
                255.0 * std::clamp(expected[2], 0.0, 1.0));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[size_t(c)], 255.0 * std::clamp(expected[size_t(c)], 0.0, 1.0), tolerance)
            << what << ", channel " << c;
}
} // namespace FrameCapture
