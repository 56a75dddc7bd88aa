#pragma once
// The default cursor of the player settings as the player code below the platform layer sets it:
// the call is recorded (tests read the record) and handed to the platform's cursor code, which
// installs itself as the sink at start-up; without a sink the call only records. Main thread only.
class Object;

struct DefaultCursorRecord
{
    const Object* texture = nullptr; // null: the system arrow
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
    int calls = 0;
};

inline DefaultCursorRecord& GetDefaultCursorRecord()
{
    static DefaultCursorRecord s_Record;
    return s_Record;
}

using DefaultCursorSink = void (*)(const Object* texture, float hotspotX, float hotspotY);

inline DefaultCursorSink& GetDefaultCursorSink()
{
    static DefaultCursorSink s_Sink = nullptr;
    return s_Sink;
}

// With a texture the cursor is built from it with that hotspot; null gives the system arrow.
inline void SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY)
{
    DefaultCursorRecord& record = GetDefaultCursorRecord();
    record.texture = texture;
    if (texture != nullptr)
    {
        record.hotspotX = hotspotX;
        record.hotspotY = hotspotY;
    }
    ++record.calls;
    if (GetDefaultCursorSink() != nullptr)
        GetDefaultCursorSink()(texture, hotspotX, hotspotY);
}
