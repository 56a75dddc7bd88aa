#pragma once
// PlayerSettings: the project-wide manager of slot 0 holding the game's identity and
// presentation settings (names, bundle identity, default screen, window behaviour, supported
// aspect ratios, splash screen, default cursor, stack-trace policy, colour space) and the long
// tail of options other platforms use, carried unchanged through every transfer.
//
// The libraries below the player (the log core, the colour space, the application info, device
// creation) read a few fields without linking this library: those fields form the plain base
// CorePlayerSettings, declared in the core and reached through GetCorePlayerSettings, whose
// getter the class initialization installs. Before the global managers are loaded both getters
// answer null. Fields change on the main thread only.
#include "Runtime/Player/PlayerClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/SplashScreenSettings.h"

#include <cstdint>

inline constexpr int32_t kPlayerSettingsClassID = PlayerClassPersistentID("PlayerSettings");

// Serialized as a 16-byte "GUID" of four "unsigned int" words.
struct ProductGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "GUID"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// The screen selector's supported aspect ratios. In memory "Others" comes first so the ratio
// table indexes 1 to 4; stored as "4:3", "5:4", "16:10", "16:9", "Others", then aligned.
struct AspectRatios
{
    bool m_Ratios[5] = {true, true, true, true, true}; // Others, 4:3, 5:4, 16:10, 16:9

    static const char* GetTypeString() { return "AspectRatios"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Ratios[1], "4:3");
        transfer.Transfer(m_Ratios[2], "5:4");
        transfer.Transfer(m_Ratios[3], "16:10");
        transfer.Transfer(m_Ratios[4], "16:9");
        transfer.Transfer(m_Ratios[0], "Others");
        AlignSettingsStream(transfer);
    }
};

class PlayerSettings : public GlobalGameManager, public CorePlayerSettings
{
public:
    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Former field names, and the getter the lower libraries use.
    static void InitializeClass();
    // Sets the default cursor once the managers exist.
    static void PostInitializeClass();

    bool GetSubmitAnalytics() const { return submitAnalytics; }
    bool IsAspectRatioSupported(int width, int height) const;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    ProductGUID productGUID;
    core::string cloudProjectId;
    bool cloudEnabled = false;
    core::string projectName;
    core::string organizationId;
    core::string companyName;
    core::string productName;
    SplashScreenSettings m_SplashScreen;
    PPtr<Object> m_HolographicTrackingLossScreen; // Texture2D
    PPtr<Object> defaultCursor;                   // Texture2D
    Vector2f cursorHotspot{0.0f, 0.0f};
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    // 0 never shown, 1 shown, 2 shown only while Shift, Ctrl or Alt is held.
    int32_t displayResolutionDialog = 1;
    AspectRatios m_SupportedAspectRatios;
    int32_t m_StereoRenderingPath = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    // Per log type (0 to 5): 0 None, 1 ScriptOnly, 2 Full.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t tizenShowActivityIndicatorOnLoading = -1;
    int32_t iosAppInBackgroundBehavior = 0;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool uiUse16BitDepthBuffer = false;
    bool disableDepthAndStencilBuffers = false;
    bool ignoreAlphaClear = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false; // stored as "Prepare IOS For Recording"
    bool submitAnalytics = true;
    bool bakeCollisionMeshes = false;
    bool macReservedFlag = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = true;
    int32_t macFullscreenMode = 2;
    int32_t d3d9FullscreenMode = 1;
    int32_t d3d11FullscreenMode = 1;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableFitness = false;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneMonoLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 1;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int32_t wiiUControllerCount = 0;
    // Run-time only, never stored: what the page-hosting internal calls answer.
    core::string absoluteURL;
    core::string srcValue;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource = 0;
    bool m_HolographicPauseOnTrackingLoss = true;
    bool xboxOneDisableKinectGpuReservation = false;
    bool protectGraphicsMemory = false;

    static TypeRecord s_TypeRecord;
};

// The manager of slot 0, or null before the global managers are loaded.
PlayerSettings* GetPlayerSettings();
