/*
 * Moves the display settings between the record and the settings file, and derives the 2D text
 * scale from the screen size. Load and Save go through the same keys in the same order, numbers
 * directly and switches through the two flag helpers. Both end by updating the global TextScale,
 * and Save also renews the cursor and its clip rectangle. Neither touches the display device, so a
 * changed mode has to be applied through the render system.
 */
#include "render/rendersettings.h"

#include "base/settingsserializer.h"
#include "platform/win32/system.h"
#include "render/guicursor.h"
#include "render/rendersystem.h"

namespace
{
// Any non-zero number in the file counts as on, so after a load the switches hold just 0 or 1.
uint8_t ReadFlag(const char* section, const char* key, int defaultValue)
{
    return SettingsSerializer::ReadInt(section, key, defaultValue) != 0 ? 1 : 0;
}

void WriteFlag(const char* section, const char* key, uint8_t value)
{
    SettingsSerializer::WriteInt(section, key, value ? 1 : 0);
}
} // namespace

// These values repeat the defaults passed in Load; change both together, or a missing key will
// give another setting than a fresh record.
RenderSettings::RenderSettings()
    : m_nAdapter(0), m_nWidth(640), m_nHeight(480), m_nDisplayFormat(1), m_nRefreshRate(60), m_bWindowed(0),
      m_bShowFrameRate(0), m_bSoftwareSkinning(0), m_bSoftShadows(1), m_bWidescreen(0), m_nAntiAliasing(0),
      m_bBloomLighting(1), m_bFrameBufferFx(1), m_bFocusTrails(1), m_bAllowAtiFsaa(0)
{
}

float TextScaleForScreen(int width, int height)
{
    // The heights are tested in ascending order, so each test sees what the earlier ones let
    // through: 1024x768 passes 480 and 600 and gets 0.75. Width 1152 matters only for heights 601
    // to 800.
    if (height <= 480)
        return 0.89f;
    if (height <= 600)
        return 0.85f;
    if (height <= 800)
        return width == 1152 ? 0.7f : 0.75f;
    return 0.7f;
}

void RenderSettings::Load()
{
    // Each read writes a missing key back, so the file lists every display setting a player may edit.
    m_nAdapter = SettingsSerializer::ReadInt("Render", "D3DAdapter", 0);
    m_nWidth = SettingsSerializer::ReadInt("Render", "ScrW", 640);
    m_nHeight = SettingsSerializer::ReadInt("Render", "ScrH", 480);
    m_nDisplayFormat = SettingsSerializer::ReadInt("Render", "DispFmt", 1);
    m_nRefreshRate = SettingsSerializer::ReadInt("Render", "RefreshRate", 60);
    m_bWindowed = ReadFlag("Render", "Windowed", 0);
    m_bShowFrameRate = ReadFlag("Debug", "ShowFPS", 0);
    m_bSoftwareSkinning = ReadFlag("Render", "SkinSW", 0);
    m_bSoftShadows = ReadFlag("Render", "SoftShadows", 1);
    m_bWidescreen = ReadFlag("Render", "Widescreen", 0);
    m_nAntiAliasing = SettingsSerializer::ReadInt("Render", "FSAA", 0);
    m_bBloomLighting = ReadFlag("Render", "BloomLighting", 1);
    m_bFrameBufferFx = ReadFlag("Render", "FrameBufferFx", 1);
    m_bFocusTrails = ReadFlag("Render", "FocusTrails", 1);
    m_bAllowAtiFsaa = ReadFlag("Render", "AllowAtiFSAA", 0);

    // Has to follow the reads, since it uses the width and height they bring in.
    TextScale = TextScaleForScreen(m_nWidth, m_nHeight);
}

void RenderSettings::Save()
{
    SettingsSerializer::WriteInt("Render", "D3DAdapter", m_nAdapter);
    SettingsSerializer::WriteInt("Render", "ScrW", m_nWidth);
    SettingsSerializer::WriteInt("Render", "ScrH", m_nHeight);
    SettingsSerializer::WriteInt("Render", "DispFmt", m_nDisplayFormat);
    SettingsSerializer::WriteInt("Render", "RefreshRate", m_nRefreshRate);
    WriteFlag("Render", "Windowed", m_bWindowed);
    WriteFlag("Debug", "ShowFPS", m_bShowFrameRate);
    WriteFlag("Render", "SkinSW", m_bSoftwareSkinning);
    WriteFlag("Render", "SoftShadows", m_bSoftShadows);
    WriteFlag("Render", "Widescreen", m_bWidescreen);
    SettingsSerializer::WriteInt("Render", "FSAA", m_nAntiAliasing);
    WriteFlag("Render", "BloomLighting", m_bBloomLighting);
    WriteFlag("Render", "FrameBufferFx", m_bFrameBufferFx);
    WriteFlag("Render", "FocusTrails", m_bFocusTrails);
    WriteFlag("Render", "AllowAtiFSAA", m_bAllowAtiFsaa);

    TextScale = TextScaleForScreen(m_nWidth, m_nHeight);

    // The cursor image is chosen by screen height and the clip follows the new screen size.
    ClipCursor(nullptr);
    HideGuiCursor();
    ShowGuiCursor();
    RECT clip = {0, 0, m_nWidth, m_nHeight};
    ClipCursor(&clip);
}
