// Seeds of the input-record fuzzer, laid out by hand as SDL's event unions: key presses with and
// without Alt, typed text with a character outside the basic plane, mouse motion, a double click,
// both wheels, and two fingers down, moving and up.
#include "Fuzz/Common/FuzzTarget.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Event = std::vector<uint8_t>;

// The width written is sizeof(T), so a caller names T where a literal would deduce int:
// Put<uint8_t>(event, 12, 1) touches one byte, not four. Offset plus sizeof(T) has to stay within
// the 56 bytes Make allots.
template <typename T>
void Put(Event& event, size_t offset, T value)
{
    std::memcpy(event.data() + offset, &value, sizeof(value));
}

Event Make(uint32_t type)
{
    // Join adds no lengths or separators, so the fixed size puts the nth event at n * 56. Fields
    // that a builder leaves alone stay zero.
    Event event(56, 0);
    Put(event, 0, type);
    return event;
}

Event Key(bool down, int32_t scancode)
{
    Event event = Make(down ? 0x300 : 0x301);
    Put<uint8_t>(event, 12, down ? 1 : 0);
    Put(event, 16, scancode);
    return event;
}

Event Text(const char* text)
{
    Event event = Make(0x303);
    // At most 32 bytes go in, filling offsets 12 to 43. A shorter text is ended by the zeros Make
    // left behind it.
    std::memcpy(event.data() + 12, text, std::min<size_t>(std::strlen(text), 32));
    return event;
}

Event Button(bool down, uint8_t button, uint8_t clicks, int32_t x, int32_t y)
{
    Event event = Make(down ? 0x401 : 0x402);
    Put(event, 16, button);
    Put<uint8_t>(event, 17, down ? 1 : 0);
    Put(event, 18, clicks);
    Put(event, 20, x);
    Put(event, 24, y);
    return event;
}

Event Finger(uint32_t type, int64_t finger, float x, float y)
{
    Event event = Make(type);
    // The id is 64 bits wide and takes offsets 16 to 23, which is why x starts at 24.
    Put(event, 16, finger);
    Put(event, 24, x);
    Put(event, 28, y);
    return event;
}

std::vector<uint8_t> Join(const std::vector<Event>& events)
{
    std::vector<uint8_t> bytes;
    for (const Event& event : events)
        bytes.insert(bytes.end(), event.begin(), event.end());
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    Event motion = Make(0x400);
    Put(motion, 20, int32_t(40));
    Put(motion, 24, int32_t(30));
    Event wheel = Make(0x403);
    Put(wheel, 16, int32_t(1));
    Put(wheel, 20, int32_t(-1));
    // 226 stays down around the press and release of 61, while 228 and 40 go down and up on their
    // own.
    WriteSeedFile(folder, "keys", Join({Key(true, 228), Key(false, 228), Key(true, 226), Key(true, 61), Key(false, 61),
                                        Key(false, 226), Key(true, 40), Key(false, 40)}));
    // The last text ends in 0xFF, a byte that valid UTF-8 never contains.
    WriteSeedFile(folder, "text", Join({Text("a"), Text("\xF0\x9F\x98\x80"), Text("\xC3\xA9\xFF")}));
    // The second press and release carry a click count of 2, which is what makes them a double
    // click.
    WriteSeedFile(folder, "mouse", Join({motion, Button(true, 1, 1, 40, 30), Button(false, 1, 1, 40, 30),
                                         Button(true, 1, 2, 40, 30), Button(false, 1, 2, 40, 30), wheel}));
    WriteSeedFile(folder, "touch", Join({Finger(0x700, 1, 0.25f, 0.5f), Finger(0x700, 2, 0.75f, 0.5f),
                                         Finger(0x702, 2, 0.8f, 0.6f), Finger(0x701, 1, 0.25f, 0.5f),
                                         Finger(0x701, 2, 0.8f, 0.6f)}));
}
