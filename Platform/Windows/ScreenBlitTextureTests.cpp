#include "Platform/Windows/ScreenBlitTexture.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

namespace
{
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 360; }
};

TEST(ScreenBlitTexture, IsAHiddenLiveTextureOfTheScreensSizeWhoseDeviceIdGoesWithIt)
{
    // Every class the player has, as this executable's other tests start it: the first test of a
    // process to start the object model fixes its classes, and with the texture classes alone a
    // later test's player settings could not be made.
    EnsurePlayerClassesInitialized();
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    FixedScreen screen;
    ScreenManager* previous = SetScreenManagerForTests(&screen);
    const bool hadMap = Texture::HasTextureIDMap();
    Texture::CreateTextureIDMap();

    Texture* texture = CreateScreenBlitTexture(kTexDim2D, kMemTexture);
    ASSERT_NE(texture, nullptr);
    const InstanceID id = texture->GetInstanceID();
    EXPECT_NE(id, 0);
    EXPECT_EQ(Object::IDToPointer(id), texture);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetGLWidth(), 640);
    EXPECT_EQ(texture->GetGLHeight(), 360);
    const TextureID textureID = texture->GetTextureID();
    EXPECT_NE(textureID.m_ID, 0u) << "the device gave it an id";
    Texture::EnterTextureID(textureID, texture);
    EXPECT_EQ(Texture::FindTextureByID(textureID), texture);

    Texture* cube = CreateScreenBlitTexture(kTexDimCube, kMemTexture);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_NE(cube->GetInstanceID(), id);
    EXPECT_NE(cube->GetTextureID().m_ID, textureID.m_ID);

    DeleteObjectImmediate(texture);
    DeleteObjectImmediate(cube);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(textureID), nullptr) << "destroying it removes its device id";

    if (!hadMap)
        Texture::DestroyTextureIDMap();
    SetScreenManagerForTests(previous);
}
} // namespace
