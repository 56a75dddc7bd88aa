// The movie frame conversion at 640 x 480 and 1280 x 720 (the vertical flip included) beside
// libyuv's I420ToARGB on the same planes, flipped by its negative height, in the same run: both
// turn 4:2:0 studio-range BT.601 into 32-bit pixels (libyuv writes B, G, R, A; we write A, R, G,
// B and leave alpha alone). Then MoviePlayback::Update playing a 320 x 240 movie on the null
// device, two updates per frame, beside raw libtheora decoding (packets in, frames out) of the
// same file: the difference is the clock, the conversion and the upload call.
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Audio/MovieTestSupport.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Picture
{
    int width, height;
    std::vector<uint8_t> y, u, v, image;
    YUVFrame frame;

    Picture(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()), image(size_t(w) * (h + 1) * 4)
    {
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + (i * 7) % 220);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t(40 + (i * 3) % 180);
            v[i] = uint8_t(200 - (i * 5) % 160);
        }
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = w;
        frame.height = h;
        frame.yStride = w;
        frame.uvStride = w / 2;
        frame.yPlaneHeight = h;
        frame.uvPlaneHeight = h / 2;
    }
    uint8_t* Image() { return image.data() + size_t(width) * 4; }
};

void BM_ConvertYUVFrameToImage(benchmark::State& state)
{
    Picture picture(int(state.range(0)), int(state.range(1)));
    InitYUVToRGBTables();
    for (auto _ : state)
    {
        ConvertYUVFrameToImage(picture.frame, picture.Image(), picture.width, picture.height, picture.width * 4);
        benchmark::DoNotOptimize(picture.image.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertYUVFrameToImage)->Args({640, 480})->Args({1280, 720});

void BM_LibyuvI420ToARGB(benchmark::State& state)
{
    Picture picture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        libyuv::I420ToARGB(picture.y.data(), picture.width, picture.u.data(), picture.width / 2, picture.v.data(),
                           picture.width / 2, picture.Image(), picture.width * 4, picture.width, -picture.height);
        benchmark::DoNotOptimize(picture.image.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibyuvI420ToARGB)->Args({640, 480})->Args({1280, 720});

const std::vector<uint8_t>& BenchmarkMovie()
{
    static const std::vector<uint8_t> bytes = [] {
        movietests::MovieSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.fps = 25;
        spec.frames = 50;
        spec.gradient = true;
        return movietests::EncodeTestMovie(spec);
    }();
    return bytes;
}

double s_BenchmarkNow = 0.0;

void BM_MoviePlaybackUpdate(benchmark::State& state)
{
    if (!audiotests::StartEngineOnce())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    NullGfxDevice device;
    SetCurrentGfxDeviceForThread(&device);
    SetMovieRealtimeSource([] { return s_BenchmarkNow; });
    auto* movie = static_cast<MovieTexture*>(
        Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    movie->Reset();
    const std::vector<uint8_t>& bytes = BenchmarkMovie();
    movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    movie->Play();
    int64_t frames = 0;
    int64_t updates = 0;
    for (auto _ : state)
    {
        // Two updates per movie frame (a 50 fps game, a 25 fps movie): a frame is decoded before
        // it is due and shown once it is, so none is skipped (at one update per frame every other
        // frame would be decoded already due and skipped, as the clock works). At the end the
        // movie restarts from a clock at 0, untimed.
        s_BenchmarkNow += 0.02;
        frames += movie->GetPlayback().Update() ? 1 : 0;
        ++updates;
        if (!movie->IsPlaying())
        {
            state.PauseTiming();
            movie->Stop();
            s_BenchmarkNow = 0.0;
            movie->Play();
            state.ResumeTiming();
        }
    }
    state.counters["framesPerUpdate"] = updates > 0 ? double(frames) / double(updates) : 0.0;
    state.SetItemsProcessed(frames);
    movie->CleanupOnMainThread();
    DestroyObjectChecked(movie, true);
    SetMovieRealtimeSource(nullptr);
    SetCurrentGfxDeviceForThread(nullptr);
}
BENCHMARK(BM_MoviePlaybackUpdate);

// The peer: the same pages demultiplexed and every packet decoded to a frame with libtheora's
// legacy calls, the stream decoded again from the start when it ends.
void BM_TheoraDecodeRaw(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = BenchmarkMovie();
    int64_t frames = 0;
    ogg_sync_state sync;
    ogg_stream_state stream;
    theora_info info;
    theora_comment comment;
    theora_state decoder;
    bool open = false;
    ogg_page page;
    ogg_packet packet;
    const auto openStream = [&] {
        ogg_sync_init(&sync);
        char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
        ogg_sync_wrote(&sync, long(bytes.size()));
        theora_info_init(&info);
        theora_comment_init(&comment);
        ogg_sync_pageout(&sync, &page);
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        ogg_stream_pagein(&stream, &page);
        int headers = 0;
        while (headers < 3)
        {
            if (ogg_stream_packetout(&stream, &packet) == 1)
            {
                theora_decode_header(&info, &comment, &packet);
                ++headers;
            }
            else if (ogg_sync_pageout(&sync, &page) > 0)
                ogg_stream_pagein(&stream, &page);
            else
                break;
        }
        theora_decode_init(&decoder, &info);
        open = true;
    };
    const auto closeStream = [&] {
        theora_clear(&decoder);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
        open = false;
    };
    for (auto _ : state)
    {
        if (!open)
            openStream();
        bool decoded = false;
        while (!decoded)
        {
            if (ogg_stream_packetout(&stream, &packet) == 1)
            {
                yuv_buffer yuv;
                if (theora_decode_packetin(&decoder, &packet) == 0 && theora_decode_YUVout(&decoder, &yuv) == 0)
                {
                    benchmark::DoNotOptimize(yuv.y);
                    decoded = true;
                }
            }
            else if (ogg_sync_pageout(&sync, &page) > 0)
                ogg_stream_pagein(&stream, &page);
            else
            {
                closeStream();
                openStream();
            }
        }
        ++frames;
    }
    if (open)
        closeStream();
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_TheoraDecodeRaw);
} // namespace
