#pragma once
// Writers of the encoded sound fixtures: MP3 files encoded by libmp3lame (link lame), and a
// four-channel MOD module of ours (the 1084-byte header, patterns, 8-bit samples); and the
// dominant frequency of what they play.
#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiokit
{
// The frequency in [low, high] (steps of step) where samples taken at rate have the most energy.
inline double DominantHz(const std::vector<float>& samples, double rate, double low, double high, double step)
{
    double best = low, bestPower = -1.0;
    for (double hz = low; hz <= high; hz += step)
    {
        const double w = 6.283185307179586 * hz / rate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            re += samples[i] * std::cos(w * double(i));
            im += samples[i] * std::sin(w * double(i));
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            best = hz;
        }
    }
    return best;
}

// An MP3 of a tone of amplitude 0.5 at hz, frames long, with the encoder's Info frame (so a
// decoder knows the exact length).
inline std::vector<unsigned char> Mp3Bytes(double hz, int channels, int rate, int frames, int kbps = 128)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_quality(lame, 5);
    std::vector<unsigned char> out;
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return out;
    }
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = right[size_t(i)] = 0.5f * float(std::sin(6.283185307179586 * hz * i / rate));
    std::vector<unsigned char> buffer(size_t(frames) * 5 / 4 + 7200);
    const int written = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), frames, buffer.data(), int(buffer.size()));
    if (written > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    const int flushed = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (flushed > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);
    // The Info frame is written in place of the first frame's placeholder.
    std::vector<unsigned char> tag(2880);
    const size_t tagBytes = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagBytes > 0 && tagBytes <= out.size())
        std::copy(tag.begin(), tag.begin() + long(tagBytes), out.begin());
    lame_close(lame);
    return out;
}

// What the MOD generator writes: one pattern of 64 rows at speed and tempo (set by an F effect
// on row 0 of channel 2), a note of sample 1 at period on row 0 of channel 1 (hard left in the
// format's panning), sample 1 a looped 8-bit sine of cycle bytes per period, repeated cycles times.
struct ModFixture
{
    int speed = 3;
    int tempo = 125;
    int period = 428; // C-3 in the format's period table
    int cycle = 32;
    int cycles = 4;
    int positions = 1; // the order list's length, every position pattern 0
    // The rate the note plays the sample at (the PAL clock over twice the period) and the tone it
    // makes; the song's length by the rows x speed x 2.5 / tempo rule.
    double SampleRate() const { return 7093789.2 / (2.0 * period); }
    double ToneHz() const { return SampleRate() / cycle; }
    double Seconds() const { return positions * 64.0 * speed * 2.5 / tempo; }
};

inline std::vector<unsigned char> ModBytes(const ModFixture& fixture = ModFixture())
{
    std::vector<unsigned char> out(1084, 0);
    const std::string title = "kit fixture";
    std::copy(title.begin(), title.end(), out.begin());
    const int sampleBytes = fixture.cycle * fixture.cycles;
    auto put16 = [&out](size_t at, int value) {
        out[at] = static_cast<unsigned char>((value >> 8) & 0xFF);
        out[at + 1] = static_cast<unsigned char>(value & 0xFF);
    };
    // Sample 1: its name, length in words, finetune 0, volume 64, loop over the whole sample.
    const size_t sample = 20;
    const std::string name = "sine";
    std::copy(name.begin(), name.end(), out.begin() + long(sample));
    put16(sample + 22, sampleBytes / 2);
    out[sample + 25] = 64;
    put16(sample + 26, 0);
    put16(sample + 28, sampleBytes / 2);
    for (int s = 1; s < 31; ++s)
        put16(20 + 30 * size_t(s) + 28, 1); // unused samples: a loop of one word (none)
    out[950] = static_cast<unsigned char>(fixture.positions); // the order list's length
    out[951] = 127; // the restart byte trackers write
    // Every position plays pattern 0 (the order list holds zeros).
    out[1080] = 'M';
    out[1081] = '.';
    out[1082] = 'K';
    out[1083] = '.';
    std::vector<unsigned char> pattern(64 * 4 * 4, 0);
    // Row 0, channel 1: sample 1 at the period.
    pattern[0] = static_cast<unsigned char>((1 & 0xF0) | ((fixture.period >> 8) & 0x0F));
    pattern[1] = static_cast<unsigned char>(fixture.period & 0xFF);
    pattern[2] = static_cast<unsigned char>((1 & 0x0F) << 4);
    // Row 0, channel 2: speed (Fxx below 32), row 1 channel 2: tempo (Fxx from 32).
    pattern[4 + 2] = 0x0F;
    pattern[4 + 3] = static_cast<unsigned char>(fixture.speed);
    pattern[16 + 4 + 2] = 0x0F;
    pattern[16 + 4 + 3] = static_cast<unsigned char>(fixture.tempo);
    out.insert(out.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < sampleBytes; ++i)
        out.push_back(static_cast<unsigned char>(int8_t(std::lround(100.0 * std::sin(6.283185307179586 * i / fixture.cycle)))));
    return out;
}
} // namespace audiokit
