/*
 * Lists and streams video capture devices through libv4l2. V4l2Capture walks the video nodes and
 * wraps an opened descriptor in a V4l2Device, which answers questions about sizes, intervals and
 * inputs with ioctls. A caller sets a format, then calls Start, which makes sure that the device
 * delivers BGR24 and runs Stream on a thread; Stream polls, reads and widens frames for the
 * callback until Stop clears the running flag and joins. The current back-end is one pointer
 * without a lock, swapped by SetVideoCapture.
 */
#include "Platform/Host/HostVideoCapture.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <thread>

namespace host
{
namespace
{
// A signal can interrupt the call before it has done its work, so EINTR is tried again. Other
// errors come back as -1 with errno set, which the enumeration loops below take as the end of
// their list.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do
        result = v4l2_ioctl(fd, request, arg);
    while (result == -1 && errno == EINTR);
    return result;
}

// The /dev/video* nodes in name order (video0 before video1 before video10).
std::vector<std::string> VideoNodes()
{
    std::vector<std::string> nodes;
    if (DIR* dir = opendir("/dev"))
    {
        while (dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, "video", 5) == 0)
                nodes.push_back(std::string("/dev/") + entry->d_name);
        closedir(dir);
    }
    // Shorter names sort first, then equal lengths by text: plain text order would put
    // /dev/video10 before /dev/video2. The order matters because device indexes count along this
    // list.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return nodes;
}

// True for a node that captures video and can deliver frames by read or by streaming. The name may
// be null when the caller wants just the verdict.
bool CapturesVideo(int fd, std::string* name)
{
    v4l2_capability caps{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return false;
    // One piece of hardware can own several nodes. Where the driver reports device_caps, they
    // describe this node, while capabilities covers the whole device and would let a node through
    // that does not capture itself.
    const uint32_t flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((flags & V4L2_CAP_VIDEO_CAPTURE) == 0 || (flags & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING)) == 0)
        return false;
    if (name)
        *name = std::string(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
    return true;
}

// Turns a fraction of a second into 100-ns units, rounding down: 1/30 s gives 10000000 / 30 =
// 333333. The product is formed in 64 bits, and a zero denominator gives 0 instead of a division
// by zero.
int64_t IntervalIn100ns(const v4l2_fract& f)
{
    return f.denominator == 0 ? 0 : static_cast<int64_t>(f.numerator) * 10000000 / f.denominator;
}

// Owns the descriptor it is given and closes it. Stop comes first in the destructor because the
// streaming thread still polls and reads that descriptor.
class V4l2Device final : public VideoCaptureDevice
{
public:
    explicit V4l2Device(int fd) : m_Fd(fd) {}
    ~V4l2Device() override
    {
        Stop();
        v4l2_close(m_Fd);
    }

    std::vector<VideoCaptureCapability> GetCapabilities() override
    {
        std::vector<VideoCaptureCapability> result;
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver is asked for index 0, 1, 2 and so on until the ioctl fails. A format whose
        // sizes cannot be enumerated adds nothing to the result.
        for (desc.index = 0; Ioctl(m_Fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index)
        {
            v4l2_frmsizeenum size{};
            size.pixel_format = desc.pixelformat;
            for (size.index = 0; Ioctl(m_Fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
            {
                VideoCaptureCapability cap;
                cap.pixelFormat = desc.pixelformat;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                {
                    cap.minWidth = cap.maxWidth = static_cast<int>(size.discrete.width);
                    cap.minHeight = cap.maxHeight = static_cast<int>(size.discrete.height);
                    cap.widthStep = cap.heightStep = 1;
                }
                else
                {
                    cap.minWidth = static_cast<int>(size.stepwise.min_width);
                    cap.maxWidth = static_cast<int>(size.stepwise.max_width);
                    cap.widthStep = static_cast<int>(size.stepwise.step_width);
                    cap.minHeight = static_cast<int>(size.stepwise.min_height);
                    cap.maxHeight = static_cast<int>(size.stepwise.max_height);
                    cap.heightStep = static_cast<int>(size.stepwise.step_height);
                }
                // Needs the pixel format and the maximum size filled in above, since the intervals
                // are asked for that pair.
                ReadIntervals(cap);
                result.push_back(cap);
                // A stepwise or continuous answer describes the whole range in its first entry, so
                // there is no second index to ask for.
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                    break;
            }
        }
        return result;
    }

    void GetCurrentSize(int& width, int& height) override
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Zeroed before the query, so a device that does not answer reports 0 x 0.
        width = height = 0;
        if (Ioctl(m_Fd, VIDIOC_G_FMT, &format) == 0)
        {
            width = static_cast<int>(format.fmt.pix.width);
            height = static_cast<int>(format.fmt.pix.height);
        }
    }

    bool SetFormat(int width, int height, uint32_t, int64_t frameInterval) override
    {
        // libv4l2 converts whatever the device sends into BGR24; the streaming thread widens it.
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<uint32_t>(width);
        format.fmt.pix.height = static_cast<uint32_t>(height);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may accept the request and change the size to one it supports, writing it back
        // into the structure. Such a substitute counts as failure; asking for 640 x 480 and
        // getting 640 x 360 answers false.
        if (Ioctl(m_Fd, VIDIOC_S_FMT, &format) != 0 || static_cast<int>(format.fmt.pix.width) != width ||
            static_cast<int>(format.fmt.pix.height) != height)
            return false;
        return frameInterval < 0 || SetFrameInterval(frameInterval);
    }

    bool SetFrameInterval(int64_t frameInterval) override
    {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The interval is passed as a fraction over 10000000, so 333333 means about 1/30 s. The
        // clamp keeps it at 1 or more and inside the 32-bit numerator.
        parm.parm.capture.timeperframe.numerator = static_cast<uint32_t>(std::clamp<int64_t>(frameInterval, 1, UINT32_MAX));
        parm.parm.capture.timeperframe.denominator = 10000000;
        return Ioctl(m_Fd, VIDIOC_S_PARM, &parm) == 0;
    }

    int CountInputs() override
    {
        v4l2_input input{};
        int count = 0;
        for (input.index = 0; Ioctl(m_Fd, VIDIOC_ENUMINPUT, &input) == 0; ++input.index)
            ++count;
        return count;
    }

    bool SelectInput(int input) override { return Ioctl(m_Fd, VIDIOC_S_INPUT, &input) == 0; }

    bool Start(VideoFrameCallback callback) override
    {
        // Assigning to a std::thread that is still joinable ends the program, so a running stream
        // is joined first.
        Stop();
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_Fd, VIDIOC_G_FMT, &format) != 0)
            return false;
        if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
        {
            format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
            // The driver may answer with another format, so the result is checked again. The size
            // it settled on is in the same structure, which Stream receives by value.
            if (Ioctl(m_Fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
                return false;
        }
        // Set before the thread exists; the loop in Stream would otherwise see false and end at
        // once.
        m_Running = true;
        m_Thread = std::thread([this, callback = std::move(callback), format] { Stream(callback, format.fmt.pix); });
        return true;
    }

    // May be called when nothing runs. It must not be called from the frame callback, because the
    // streaming thread would then join itself.
    void Stop() override
    {
        m_Running = false;
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    void ReadIntervals(VideoCaptureCapability& cap)
    {
        v4l2_frmivalenum interval{};
        interval.pixel_format = cap.pixelFormat;
        interval.width = static_cast<uint32_t>(cap.maxWidth);
        interval.height = static_cast<uint32_t>(cap.maxHeight);
        bool any = false;
        for (interval.index = 0; Ioctl(m_Fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index)
        {
            int64_t low, high;
            if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
                low = high = IntervalIn100ns(interval.discrete);
            else
            {
                low = IntervalIn100ns(interval.stepwise.min);
                high = IntervalIn100ns(interval.stepwise.max);
            }
            // The first interval seeds both bounds. Without the flag the default minimum of 0
            // would win over any real interval.
            cap.minFrameInterval = any ? std::min(cap.minFrameInterval, low) : low;
            cap.maxFrameInterval = any ? std::max(cap.maxFrameInterval, high) : high;
            any = true;
            if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                break;
        }
    }

    // Reads frames until stopped; a read that fails or comes up short is not delivered.
    void Stream(const VideoFrameCallback& callback, v4l2_pix_format pix)
    {
        const size_t width = pix.width, height = pix.height;
        // Rows may carry padding, so the driver's row length is used when it can hold the pixels.
        // A 640-pixel row needs 1920 bytes; a reported 0 falls back to that.
        const size_t stride = pix.bytesperline >= width * 3 ? pix.bytesperline : width * 3;
        std::vector<uint8_t> raw(stride * height);
        std::vector<uint8_t> bgrx(width * height * 4);
        while (m_Running)
        {
            pollfd p{m_Fd, POLLIN, 0};
            // The 100 ms limit lets the loop look at the running flag again when no frames arrive,
            // so Stop does not wait on a silent device.
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t got = v4l2_read(m_Fd, raw.data(), raw.size());
            // The sign is tested before the cast, because -1 as a size_t would be larger than any
            // frame.
            if (got < 0 || static_cast<size_t>(got) < raw.size())
                continue;
            for (size_t y = 0; y < height; ++y)
            {
                const uint8_t* src = raw.data() + y * stride;
                uint8_t* dst = bgrx.data() + y * width * 4;
                for (size_t x = 0; x < width; ++x, src += 3, dst += 4)
                {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                    dst[3] = 0xFF;
                }
            }
            // The buffer is overwritten by the next frame, so a callback that wants to keep the
            // bytes must copy them before it returns.
            callback(bgrx.data(), bgrx.size());
        }
    }

    int m_Fd;
    // Written by the thread that calls Start or Stop and read by the streaming thread, hence
    // atomic.
    std::atomic<bool> m_Running{false};
    std::thread m_Thread;
};

class V4l2Capture final : public VideoCapture
{
public:
    std::vector<std::string> ListDevices() override
    {
        std::vector<std::string> names;
        for (const std::string& node : VideoNodes())
        {
            const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::string name;
            if (CapturesVideo(fd, &name))
                names.push_back(name);
            v4l2_close(fd);
        }
        return names;
    }

    // Counts the same nodes in the same order as ListDevices, so an index into that list fits
    // here. If video0 and video2 capture but video1 does not, index 1 opens video2.
    std::unique_ptr<VideoCaptureDevice> OpenDevice(int index) override
    {
        int seen = 0;
        for (const std::string& node : VideoNodes())
        {
            const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            // The counter moves on just for nodes that capture. On a match the new device takes
            // over the descriptor; otherwise it is closed below.
            if (CapturesVideo(fd, nullptr) && seen++ == index)
                return std::make_unique<V4l2Device>(fd);
            v4l2_close(fd);
        }
        return nullptr;
    }
};

V4l2Capture s_V4l2Capture;
VideoCapture* s_Capture = &s_V4l2Capture;
} // namespace

VideoCapture& GetVideoCapture()
{
    return *s_Capture;
}

// Ownership stays with the caller: the pointer is stored as it is, so the object must live until
// another back-end replaces it.
VideoCapture* SetVideoCapture(VideoCapture* capture)
{
    VideoCapture* previous = s_Capture;
    s_Capture = capture != nullptr ? capture : &s_V4l2Capture;
    return previous;
}
} // namespace host
