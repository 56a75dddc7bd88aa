// Realtime reflection probes over frames of the render manager on the recording device: which
// faces each frame captures under the three time-slicing modes, when a request reports finished,
// the pooled capture sizes and their limits, the quality switch, refused requests, and what the
// other probes show during a capture with one and with two reflection bounces.
#include "Runtime/Rendering/ReflectionProbes.h"

#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One face capture as the probe camera's pre-render saw it.
struct FaceCapture
{
    // The value of s_Frame when the face was rendered, from which CapturesPerFrame sorts the
    // captures into frames.
    int frame;
    bool orthographic;
    float orthographicSize;
    float aspect;
    Vector3f forward;  // the third row of the view
    Vector3f position; // the probe camera's
    // The texture id in the watched slot at that moment, or 0 if no slot is watched or the slot
    // lies outside the cube data.
    int32_t otherProbeTexture;
};
// The hooks installed by the fixture are lambdas that capture nothing, so what they write and read
// has to live at namespace scope. It outlasts a test, which is why SetUp resets it.
std::vector<FaceCapture> s_Captures;
int s_Frame = 0;
// Index into the cube data of the probe to observe during captures; a negative value means none.
int s_WatchedSlot = -1;

// Answers the quality hook for realtime probes, so a test can turn them off and on between frames.
bool s_RealtimeProbesOn = true;

// Lets a test step through frames by hand and see each face that was captured. SetUp replaces the
// global hooks, capabilities, managers and device with controlled ones, and the pre-render hook
// adds a record to s_Captures each time the probe camera renders. Tests make probes with
// MakeProbe, let the render caused by enabling pass with Settle, then request renders and count
// the captures per frame. TearDown puts the saved state back.
class RealtimeReflectionProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // Remembers whether the shader state was created here, so that TearDown destroys only a
        // state this fixture made.
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        // The capabilities are saved whole and then fixed to known values, so the capture sizes
        // and formats the tests expect do not depend on what ran before.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureLevel = 1;
        caps.supportsRenderToCubemap = true;
        caps.shaderCaps = 30;
        m_SavedCameraHooks = GetCameraRenderHooks();
        m_SavedManagerHooks = GetRenderManagerHooks();
        m_SavedQualityHooks = GetReflectionProbeQualityHooks();
        // Fresh hook sets replace whatever is installed, so no other callback runs during the
        // frames; only the hooks a test needs are filled in below.
        GetRenderManagerHooks() = RenderManagerHooks();
        GetCameraRenderHooks() = CameraRenderHooks();
        // Runs inside the camera's render, when the view matrix and the probe context are those
        // used for the face. Reading them after the frame would miss what changes during a
        // capture.
        GetCameraRenderHooks().invokeManagedPreRender = [](Camera& camera) {
            const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
            const Transform* transform = static_cast<Transform*>(
                camera.GetGameObjectPtr()->QueryComponentByType(*TypeOf<Transform>()));
            const ReflectionProbesContext& context = GetReflectionProbes()->GetContext();
            // The slot is checked against the size of the cube data, because the list may be empty
            // or shorter at the time of a capture.
            const int32_t other = s_WatchedSlot >= 0 && size_t(s_WatchedSlot) < context.cubeData.size()
                                      ? context.cubeData[size_t(s_WatchedSlot)].textureID
                                      : 0;
            s_Captures.push_back(FaceCapture{s_Frame, camera.GetOrthographic(), camera.GetOrthographicSize(),
                                             camera.GetAspect(), Vector3f(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2)),
                                             transform->GetPosition(), other});
        };
        // A test may have left this off, so it is set before the hook that reads it can be asked.
        s_RealtimeProbesOn = true;
        GetReflectionProbeQualityHooks() = ReflectionProbeQualityHooks();
        GetReflectionProbeQualityHooks().realtimeReflectionProbes = [] { return s_RealtimeProbesOn; };
        SetPlayerSettingsForTests(&m_Settings);
        SetCurrentGfxDeviceForThread(&m_Device);
        InitializeReflectionProbes();

        // A time manager of the fixture's own lets Advance dictate the frame number, on which
        // request ids depend.
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The previous managers are kept so that TearDown can register them again before it
        // destroys the fixture's own.
        m_SavedTime = GetManagerContext().managers[kManagerTimeManager];
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        m_Settings25 = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Settings25->Reset();
        m_SavedRenderSettings = GetManagerContext().managers[kManagerRenderSettings];
        GetManagerContext().SetManager(kManagerRenderSettings, m_Settings25);
        s_Captures.clear();
        s_Frame = 0;
        s_WatchedSlot = -1;
    }
    // The order matters: the probes go first, since they use contexts and textures, then the
    // textures, then the pooled contexts and buffers while the device is still current. The
    // earlier managers are registered again before the fixture's own are destroyed, so the context
    // does not keep a pointer to a dead one.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        GetReflectionProbes()->ReleaseFreeRenderContexts(true);
        // Only free contexts are released by the call above, so an empty list also shows that no
        // render still holds one after its probe is gone.
        EXPECT_TRUE(GetReflectionProbes()->GetRenderContexts().empty());
        // The pool may not exist, so it is asked only if there is one.
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseAll();
        GetManagerContext().SetManager(kManagerTimeManager, m_SavedTime);
        GetManagerContext().SetManager(kManagerRenderSettings, m_SavedRenderSettings);
        DestroyObjectChecked(m_Time, true);
        DestroyObjectChecked(m_Settings25, true);
        SetCurrentGfxDeviceForThread(nullptr);
        SetPlayerSettingsForTests(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        GetCameraRenderHooks() = m_SavedCameraHooks;
        GetRenderManagerHooks() = m_SavedManagerHooks;
        GetReflectionProbeQualityHooks() = m_SavedQualityHooks;
        // Repeated after the saved hooks are back, as the counterpart of the call in SetUp.
        InitializeReflectionProbes();
        GetGraphicsCaps() = m_SavedCaps;
        if (m_OwnState)
            DestroyGlobalShaderState();
    }

    // A realtime cube probe refreshed only when asked, enabled at position.
    ReflectionProbe& MakeProbe(const Vector3f& position, int timeSlicing)
    {
        // The object is created inactive so that mode, slicing and resolution are set before
        // Activate enables the probe. Enabling queues a render, which should already see the final
        // values.
        GameObject* object = CreateGameObject("Probe", false, 0, "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(position);
        auto& probe = *static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        probe.SetMode(kReflectionProbeRealtime);
        // With this mode later renders happen only on request, which keeps the capture counts
        // under the test's control. The one render caused by enabling still takes place.
        probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
        probe.SetTimeSlicingMode(timeSlicing);
        probe.SetResolution(16);
        object->Activate();
        return probe;
    }
    // One frame as the player runs it: the time manager's frame, then the off-screen pass with
    // the probes' update at its end.
    // Requests are made by scripts between the two, before the frame renders.
    void Advance()
    {
        // Each frame lasts 0.02 seconds, so frame 3 is at 0.06. The same counter labels the
        // captures and is the frame number given to the time manager, which lets tests compare
        // request ids with s_Frame.
        ++s_Frame;
        m_Time->SetClocksForTests(s_Frame * 0.02, s_Frame * 0.02, false, s_Frame);
    }
    void Render() { GetRenderManager().RenderOffscreenCameras(); }
    void Frame()
    {
        Advance();
        Render();
    }
    // A frame whose scripts ask for the probe's render; its id.
    int RequestFrame(ReflectionProbe& probe, RenderTexture* target = nullptr)
    {
        // The request is made after the frame number has moved on and before rendering, so its id
        // belongs to the new frame and its first step runs in that same frame.
        Advance();
        const int id = probe.ScheduleRender(probe.GetTimeSlicingMode(), target);
        Render();
        return id;
    }
    // Runs the whole render every enabled realtime probe gets when it is enabled.
    void Settle()
    {
        // One frame is enough whatever the slicing mode, because the render caused by enabling is
        // not spread out. The captures are dropped so that tests count only their own requests.
        Frame();
        s_Captures.clear();
    }
    // Counts captures for the frames first to last, both included: 10 to 12 gives three entries,
    // with 0 for a frame without captures. Captures outside the range are ignored, and last must
    // not be less than first.
    std::vector<int> CapturesPerFrame(int first, int last) const
    {
        std::vector<int> counts(size_t(last - first + 1), 0);
        for (const FaceCapture& capture : s_Captures)
            if (capture.frame >= first && capture.frame <= last)
                ++counts[size_t(capture.frame - first)];
        return counts;
    }
    RenderTexture* MakeCubeTarget(int size)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCube);
        // The fixture destroys the target in TearDown, after the probes that may still show it.
        m_Made.push_back(texture);
        return texture;
    }

    ScopedCameraTestScreen m_Screen{64, 64};
    MatrixRecordingDevice m_Device;
    CorePlayerSettings m_Settings;
    GraphicsCaps m_SavedCaps;
    CameraRenderHooks m_SavedCameraHooks;
    RenderManagerHooks m_SavedManagerHooks;
    ReflectionProbeQualityHooks m_SavedQualityHooks;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    // Render settings, which hold the number of reflection bounces; m_Settings above holds the
    // player settings.
    RenderSettings* m_Settings25 = nullptr;
    Object* m_SavedRenderSettings = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Made;
    bool m_OwnState = false;
};
} // namespace

TEST_F(RealtimeReflectionProbeTest, EnablingARealtimeProbeRendersItOnceInFull)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 2, 3), kReflectionProbeTimeSlicingAllFacesAtOnce);
    // Enabling alone makes a render pending; no request has been made.
    EXPECT_TRUE(probe.IsRenderPending());
    Frame();
    // All six faces come in a single frame, although the probe's mode would spread a requested
    // render over three.
    ASSERT_EQ(s_Captures.size(), 6u);
    EXPECT_EQ(s_Captures[0].position.z, 3.0f);
    EXPECT_FALSE(probe.IsRenderPending());
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetTexture(), probe.GetRealtimeTexture()->GetInstanceID());
    // The context went back to the pool and the probe camera stays out of the manager's lists.
    ASSERT_EQ(GetReflectionProbes()->GetRenderContexts().size(), 1u);
    EXPECT_TRUE(GetReflectionProbes()->GetRenderContexts()[0]->free);
    Camera* camera = GetReflectionProbes()->GetProbeCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetGameObjectPtr()->GetName(), "Reflection Probes Camera");
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 61u);
    // Adding the camera's object to the list makes TearDown destroy it with the probes.
    m_Objects.push_back(camera->GetGameObjectPtr());
}

TEST_F(RealtimeReflectionProbeTest, TimeSlicingSpreadsOneUpdateOverFrames)
{
    // All faces at once gives the reference face order.
    ReflectionProbe& whole = MakeProbe(Vector3f(0, 0, 0), kReflectionProbeTimeSlicingAllFacesAtOnce);
    Settle();
    const int first = RequestFrame(whole);
    // The id of a request is the number of the frame in which it was made.
    EXPECT_EQ(first, s_Frame);
    EXPECT_FALSE(whole.IsFinishedRendering(first));
    // With the request's own frame this makes three: six faces in the first, then two frames that
    // capture nothing and complete the update.
    for (int i = 0; i < 2; ++i)
        Frame();
    EXPECT_EQ(CapturesPerFrame(s_Frame - 2, s_Frame), (std::vector<int>{6, 0, 0}));
    EXPECT_TRUE(whole.IsFinishedRendering(first));
    // The view directions of the full update are kept so that the sliced update can be compared
    // with them face by face.
    std::vector<Vector3f> order;
    for (const FaceCapture& capture : s_Captures)
        order.push_back(capture.forward);
    s_Captures.clear();

    // One face per frame: the same six faces in six frames, mip 1 in the seventh, the rest and
    // the copy in the eighth; the request reports finished only then, and asking again while it
    // is pending answers the same id.
    whole.SetTimeSlicingMode(kReflectionProbeTimeSlicingIndividualFaces);
    const int id = RequestFrame(whole);
    const int start = s_Frame;
    // The request above rendered face one. These six frames bring the faces two to six and the
    // first mip step, seven frames in all, so the request is still unfinished after the loop and
    // only the next frame completes it.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE(whole.IsFinishedRendering(id)) << "frame " << i + 1;
        // The frame number has moved on, so a new request would have a different id; an equal one
        // shows that the pending request was reused.
        EXPECT_EQ(RequestFrame(whole), id);
    }
    EXPECT_FALSE(whole.IsFinishedRendering(id));
    Frame();
    EXPECT_TRUE(whole.IsFinishedRendering(id));
    EXPECT_EQ(CapturesPerFrame(start, start + 7), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
    ASSERT_EQ(s_Captures.size(), 6u);
    // Exact comparison is right here because both updates should build the same view matrices,
    // only in different frames.
    for (size_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(s_Captures[face].forward.x, order[face].x) << face;
        EXPECT_EQ(s_Captures[face].forward.y, order[face].y) << face;
        EXPECT_EQ(s_Captures[face].forward.z, order[face].z) << face;
    }
}

TEST_F(RealtimeReflectionProbeTest, TwoRequestsShareTheQueueOneStepAFrame)
{
    ReflectionProbe& a = MakeProbe(Vector3f(-5, 0, 0), kReflectionProbeTimeSlicingAllFacesAtOnce);
    ReflectionProbe& b = MakeProbe(Vector3f(5, 0, 0), kReflectionProbeTimeSlicingAllFacesAtOnce);
    Settle();
    // Both requests have to fall into the same frame, so the test advances and renders itself
    // instead of using RequestFrame, which renders after a single request.
    Advance();
    a.ScheduleRender(0, nullptr);
    const int idB = b.ScheduleRender(0, nullptr);
    const int start = s_Frame;
    Render();
    // Each update takes three frames and the queue does one step a frame. The first probe uses the
    // frames start to start + 2 and the second start + 3 to start + 5, so the second is unfinished
    // until the last of these five frames has run.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE(b.IsFinishedRendering(idB));
        Frame();
    }
    EXPECT_EQ(CapturesPerFrame(start, start + 5), (std::vector<int>{6, 0, 0, 6, 0, 0}));
    ASSERT_EQ(s_Captures.size(), 12u);
    EXPECT_EQ(s_Captures[0].position.x, -5.0f);
    EXPECT_EQ(s_Captures[6].position.x, 5.0f);
    EXPECT_EQ(s_Captures[6].frame, start + 3);
    EXPECT_TRUE(b.IsFinishedRendering(idB));

    // Without time slicing the whole update runs in the request's frame.
    b.SetTimeSlicingMode(kReflectionProbeTimeSlicingNone);
    s_Captures.clear();
    // The earlier updates have left the queue by now, so the six captures belong to this request
    // alone.
    const int now = RequestFrame(b);
    EXPECT_EQ(s_Captures.size(), 6u);
    EXPECT_TRUE(b.IsFinishedRendering(now));
}

TEST_F(RealtimeReflectionProbeTest, CaptureSizesFollowTheTargetAndTheLimits)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0), kReflectionProbeTimeSlicingNone);
    // Set after the probe is enabled but before its first frame, so the render caused by enabling
    // already uses 256.
    probe.SetResolution(256);
    Settle();
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetRealtimeTexture()->GetWidth(), 256);

    // A script's target: the capture is as wide as it, the own texture goes, the target is shown.
    RenderTexture* target = MakeCubeTarget(64);
    RequestFrame(probe, target);
    EXPECT_EQ(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetTexture(), target->GetInstanceID());
    // The pool may still hold the 256 wide context of the first render, so all contexts are
    // searched for one of the target's width.
    bool sawTargetSize = false;
    for (const ReflectionProbeRenderContext* context : GetReflectionProbes()->GetRenderContexts())
        sawTargetSize = sawTargetSize || context->renderTexture->GetWidth() == 64;
    EXPECT_TRUE(sawTargetSize);

    // Too large: the maximum, with a warning naming the probe.
    probe.GetGameObjectPtr()->SetName("Hall Probe");
    // 4096 is within the render texture limit set in SetUp, so the reduction to 2048 comes from
    // the probe's own maximum and not from the device.
    probe.SetResolution(4096);
    LogCapture log;
    // A request without a target brings back the probe's own texture, which the previous request
    // had dropped.
    RequestFrame(probe);
    EXPECT_GE(log.CountContaining("The maximum cubemap resolution is 2048. The reflection probe 'Hall Probe' will use "
                                  "this resolution instead when baking the cubemap."),
              1u);
    ASSERT_NE(probe.GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe.GetRealtimeTexture()->GetWidth(), 2048);

    // Changing the active scene deletes the free contexts with their textures.
    ASSERT_FALSE(GetReflectionProbes()->GetRenderContexts().empty());
    // The event is raised directly, with null for both scenes. The assertion before it makes sure
    // there were contexts to delete, so the empty list afterwards means something.
    GetEngineEventCallbacks().activeSceneChanged.InvokeWithTwoArgs(nullptr, nullptr);
    EXPECT_TRUE(GetReflectionProbes()->GetRenderContexts().empty());
}

TEST_F(RealtimeReflectionProbeTest, QualitySwitchAndRefusedRequestsLoseNothing)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0), kReflectionProbeTimeSlicingIndividualFaces);
    Settle();
    // Switching the quality setting off stops the queue without emptying it.
    s_RealtimeProbesOn = false;
    const int id = RequestFrame(probe);
    for (int i = 0; i < 9; ++i)
        Frame();
    EXPECT_TRUE(s_Captures.empty());
    // The eight jobs are the six faces, the first mip and the final step with the copy. All of
    // them are still there after ten frames, so nothing was dropped or half done.
    EXPECT_EQ(GetReflectionProbes()->GetTimeSlicedJobCount(), 8u);
    EXPECT_FALSE(probe.IsFinishedRendering(id));
    s_RealtimeProbesOn = true;
    // At one job a frame, eight frames are exactly enough to work off the queue, and the old
    // request then finishes under its original id.
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(s_Captures.size(), 6u);
    EXPECT_TRUE(probe.IsFinishedRendering(id));

    // A disabled probe refuses with a warning; its id reports finished at once so that a script
    // polling it does not wait for ever.
    probe.SetEnabled(false);
    LogCapture log;
    const int refused = probe.ScheduleRender(probe.GetTimeSlicingMode(), nullptr);
    EXPECT_EQ(log.CountContaining("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_TRUE(probe.IsFinishedRendering(refused));
    EXPECT_FALSE(probe.IsRenderPending());
    // Both queues must be empty: the refusal leaves no job behind that could run once the probe is
    // enabled again.
    EXPECT_EQ(GetReflectionProbes()->GetTimeSlicedJobCount(), 0u);
    EXPECT_EQ(GetReflectionProbes()->GetImmediateJobCount(), 0u);
}

TEST_F(RealtimeReflectionProbeTest, BouncesDecideWhatOtherProbesShowAndHowOftenACaptureRuns)
{
    ReflectionProbe& captured = MakeProbe(Vector3f(0, 0, 0), kReflectionProbeTimeSlicingNone);
    // Created active and left in its default mode. This probe only supplies a texture for others
    // to see and makes no captures of its own.
    GameObject* otherObject = CreateGameObject("Baked", true, 0, "Transform", "ReflectionProbe", nullptr);
    m_Objects.push_back(otherObject);
    auto& other = *static_cast<ReflectionProbe*>(otherObject->QueryComponentByType(ReflectionProbe::s_TypeRecord));
    auto* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1, 0));
    m_Made.push_back(cube);
    other.SetBakedTexture(cube);
    Settle();
    // Fills the context's cube data, so that the probe index taken next refers to an existing
    // slot.
    GetReflectionProbes()->UpdateSampleData();
    s_WatchedSlot = other.GetProbeIndex();
    const int32_t black = int32_t(GetBlackCubeTextureID().m_ID);
    const int32_t baked = int32_t(cube->GetTextureID().m_ID);
    // If the two ids were equal, the cases below could not tell a hidden probe from a visible one.
    ASSERT_NE(black, baked);

    struct Case
    {
        int bounces;
        size_t captures;
        int32_t otherShows;
    };
    // With one bounce the other probe shows black during the capture. With two the faces are
    // captured twice, 12 in all, and it shows its baked texture in every one of them, the first
    // six included. Zero bounces behave like one.
    const Case cases[] = {{1, 6, black}, {2, 12, baked}, {0, 6, black}};
    for (const Case& c : cases)
    {
        m_Settings25->SetReflectionBounces(c.bounces);
        // Cleared for each case so that the expected number of captures covers this request only.
        s_Captures.clear();
        RequestFrame(captured);
        ASSERT_EQ(s_Captures.size(), c.captures) << c.bounces;
        for (const FaceCapture& capture : s_Captures)
            EXPECT_EQ(capture.otherProbeTexture, c.otherShows) << c.bounces;
        // After the capture the other probe shows its own texture again.
        EXPECT_EQ(GetReflectionProbes()->GetContext().cubeData[size_t(other.GetProbeIndex())].textureID, baked);
        // Without time slicing both bounces are complete within the request's frame, so nothing
        // stays pending for the next case.
        EXPECT_FALSE(captured.IsRenderPending());
    }
}

TEST_F(RealtimeReflectionProbeTest, ACardProbeCapturesOnePlanarViewSizedByItsScale)
{
    ReflectionProbe& card = MakeProbe(Vector3f(1, 2, 3), kReflectionProbeTimeSlicingNone);
    // The probe is switched off while it becomes a card and gets its scale and near plane, then on
    // again, so the render caused by enabling sees the finished card. No frame runs in between,
    // and the earlier pending cube render must not show up in the captures.
    card.SetEnabled(false);
    card.SetType(kReflectionProbeTypeCard);
    Transform* transform =
        static_cast<Transform*>(card.GetGameObjectPtr()->QueryComponentByType(*TypeOf<Transform>()));
    // The scale gives the view its shape: the aspect is 2 / 4 = 0.5 and the orthographic size is
    // the y scale, 4.
    transform->SetLocalScale(Vector3f(2.0f, 4.0f, 1.0f));
    card.SetNearClip(0.5f);
    card.SetEnabled(true);
    Frame();
    // One orthographic view, half as wide as high, from the card's plane pushed out by the near
    // plane along its normal.
    ASSERT_EQ(s_Captures.size(), 1u);
    EXPECT_TRUE(s_Captures[0].orthographic);
    EXPECT_FLOAT_EQ(s_Captures[0].orthographicSize, 4.0f);
    EXPECT_FLOAT_EQ(s_Captures[0].aspect, 0.5f);
    // The card stands at z = 3 and the near plane adds 0.5 along its normal, which gives 3.5.
    EXPECT_FLOAT_EQ(s_Captures[0].position.z, 3.5f);
    ASSERT_NE(card.GetRealtimeTexture(), nullptr);
    // A card needs one flat image, so its texture is two-dimensional instead of a cube.
    EXPECT_EQ(card.GetRealtimeTexture()->GetDimension(), kTexDim2D);
    GetReflectionProbes()->UpdateSampleData();
    // Cards are kept in a list of their own; the one probe here must appear there and not in the
    // cube data.
    ASSERT_EQ(GetReflectionProbes()->GetContext().cardData.size(), 1u);
    EXPECT_TRUE(GetReflectionProbes()->GetContext().cubeData.empty());
    // The up axis divided by the card's height: 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(GetReflectionProbes()->GetContext().cardData[0].yAxisOverHeight.y, 0.25f);
}
