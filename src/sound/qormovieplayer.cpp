/*
 * Plays a Bink movie as a textured quad, one frame per call. Opening silences the game's sound,
 * picks the file and subtitles from the "movie" table and builds a texture and vertex buffer
 * shared by all players. Each frame step then asks Bink whether a frame is due, decodes it, copies
 * it into the texture, draws it and advances, or closes after the last frame. Closing undoes the
 * sound and effect changes and is also the cleanup path for a failed open. Services of the game
 * are reached through one set of installed hooks, which must be in place before a movie can open.
 */
#include "sound/qormovieplayer.h"

#include "base/2da.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "base/resref.h"
#include "base/settingsserializer.h"
#include "platform/bink/bink.h"
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"

#include <algorithm>
#include <cstring>

namespace
{

// One copy for all players. Every use tests its pointer first, because any hook may be left unset.
MoviePlayerHostHooks g_Hooks;

constexpr uint16_t kResTypeMovie = 2063;
// The screen-space vertex of the movie quad: position with reciprocal w, diffuse colour, one texture
// coordinate pair (28 bytes, the 2D layer's vertex format).
constexpr DWORD kMovieFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The field order is fixed by kMovieFVF: Direct3D expects position and rhw first, then diffuse,
// then the texture pair, so fields cannot be reordered or inserted on their own.
struct MovieVertex
{
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
// Four floats, one DWORD and two floats: 16 + 4 + 8 = 28 bytes. DrawFrame passes this size as the
// stream stride, so padding would shift every vertex after the first.
static_assert(sizeof(MovieVertex) == 28);
constexpr UINT kVertexBufferBytes = 4 * sizeof(MovieVertex);
// The frame copy used while no copy flags were taken from a fallback surface: YUY2, every line.
constexpr uint32_t kDefaultCopyFlags = BINKCOPYALL | BINKSURFACEYUY2;

// Shared by every player: one movie shows at a time.
IDirect3DTexture9* g_pTexture = nullptr;
// Lives in the default pool, so it must be released before a device reset; Pause does that and
// Resume makes it again.
IDirect3DVertexBuffer9* g_pVertexBuffer = nullptr;
D3DFORMAT g_TextureFormat = D3DFMT_YUY2;
// Stays 0 until CreateSurfaces falls back to R5G6B5. It outlives the texture, because a later
// texture made directly in the fallback format does not ask for the flags again.
uint32_t g_nCopyFlags = 0;

void ResetIdle()
{
    if (g_Hooks.resetIdleTimer)
        g_Hooks.resetIdleTimer();
}

// Asked for anew at each use and not stored, so a replaced device is picked up at the next call.
IDirect3DDevice9* Device()
{
    return g_Hooks.renderDevice ? g_Hooks.renderDevice() : nullptr;
}

void EnableFrameBufferEffects(bool on)
{
    if (g_Hooks.enableFrameBufferEffects)
        g_Hooks.enableFrameBufferEffects(on);
}

// Prefers the render-state cache over the device. Without a hook and a device the answer is 0.
DWORD GetState(D3DRENDERSTATETYPE state)
{
    if (g_Hooks.getRenderState)
        return g_Hooks.getRenderState(state);
    DWORD value = 0;
    if (IDirect3DDevice9* device = Device())
        device->GetRenderState(state, &value);
    return value;
}

// Goes through the hook when there is one, so that the game's cache keeps matching the device; a
// direct write would leave the cache holding an old value.
void SetState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (g_Hooks.setRenderState)
        g_Hooks.setRenderState(state, value);
    else if (IDirect3DDevice9* device = Device())
        device->SetRenderState(state, value);
}

void SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (g_Hooks.setTextureStageState)
        g_Hooks.setTextureStageState(stage, type, value);
    else if (IDirect3DDevice9* device = Device())
        device->SetTextureStageState(stage, type, value);
}

void SetSampler(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (g_Hooks.setSamplerState)
        g_Hooks.setSamplerState(stage, type, value);
    else if (IDirect3DDevice9* device = Device())
        device->SetSamplerState(stage, type, value);
}

// Blocks the calling thread. OpenMovie and Close each wait once, so an open that fails after its
// own wait costs about 200 ms.
void Wait100Ms()
{
    Sleep(100);
}

// Nulling the pointers matters as much as the release: CreateSurfaces makes only what is null, and
// DrawFrame and Update skip their work on null.
void ReleaseSurfaces()
{
    if (g_pVertexBuffer)
    {
        g_pVertexBuffer->Release();
        g_pVertexBuffer = nullptr;
    }
    if (g_pTexture)
    {
        g_pTexture->Release();
        g_pTexture = nullptr;
    }
}

bool IsNoSound()
{
    return SettingsSerializer::ReadInt("Sound", "NoSound", 0, true) != 0 || SOUNDAPI_IsNoSound();
}

// Movie names come from scripts and 2DA cells: only a plain resource name (letters, digits, '_' and '-',
// at most 16 characters) becomes part of a path.
bool IsPlainMovieName(const char* name)
{
    // A null name counts as length 0 and is refused like an empty one. Dots, colons and
    // backslashes fail the loop below, so a name cannot bring its own extension, alias or folder.
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > 16)
        return false;
    for (size_t i = 0; i < length; i++)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

// Resolves an alias path of the movie type and opens it; null with the library's error text kept.
BINK* OpenMovieFile(const char* aliasPath, uint32_t flags, CQorString& resolved)
{
    resolved = CQorString();
    if (g_pQorBase)
        resolved = g_pQorBase->GetAliasList()->ResolveFileName(CQorString(aliasPath), kResTypeMovie);
    // An empty resolution (a refused name) opens nothing and reads as a missing file.
    return BinkOpen(resolved.CStr(), flags);
}

} // namespace

void InstallMoviePlayerHostHooks(const MoviePlayerHostHooks& hooks)
{
    // Replaces the whole set: a hook left unset in a second call is cleared, not kept from the
    // first.
    g_Hooks = hooks;
}

int32_t CQorMoviePlayer::MovieVolumeFor(int percent, bool noSound)
{
    if (noSound)
        return 0;
    // The percentage times the single-precision 0.01, kept at double precision: 100 gives 39320, and 81
    // gives less than 80 (25798 against 26214). Kept as it is: the options page's levels were tuned to it.
    const double volume = double(percent) * double(0.01f);
    // 80 percent stays in this plain branch, because 0.01f lies slightly below 0.01 and the
    // product just misses 0.8. The final cast truncates: 50 percent gives 16383, not 16384.
    int32_t base = 32768;
    if (volume > 0.8)
        base = int32_t(volume * 1.2 * 32768.0);
    return int32_t(double(base) * volume);
}

CQorMoviePlayer::CQorMoviePlayer() = default;

// The order matters: Close needs the open movie, and RestoreRenderState then resets the device
// states. Its second release of the input token finds null and does nothing.
CQorMoviePlayer::~CQorMoviePlayer()
{
    // A player destroyed with its movie open closes it, so the sound it paused plays again and the
    // library's handle is not lost.
    if (m_bOpen || m_pBink)
        Close();
    RestoreRenderState();
}

int CQorMoviePlayer::Play(const char* movieName)
{
    if (SettingsSerializer::ReadInt("Render", "NoMovies", 0) != 0)
        return -1;
    return OpenMovie(movieName);
}

// The texts are compared whole, final period included. The result 1 is what makes OpenMovie try
// its second folder, so any other wording ends the search after the first.
int CQorMoviePlayer::GetBinkError()
{
    const char* text = BinkGetError();
    if (!text || !*text)
        return -1;
    if (std::strcmp(text, "Error opening file.") == 0)
        return 1;
    if (std::strcmp(text, "Not a Bink file.") == 0)
        return kNotAMovie;
    return 0;
}

// Fills the subtitle list for the movie and may replace fileName with the variant for the player's
// appearance. The caller presets fileName, which stays as it was when the table, the column or a
// usable replacement is absent.
void CQorMoviePlayer::LoadSubtitles(const CQorString& movieName, CQorString& fileName)
{
    m_aSubtitles.clear();
    m_nSubtitleCursor = 0;

    C2DA table(CResRef("movie"), 0);
    if (!table.Load2DArray())
        return;
    const int appearance = g_Hooks.playerAppearance ? g_Hooks.playerAppearance() : -1;
    if (appearance != -1)
    {
        CQorString column;
        column.Format("Appearance%d", appearance);
        CQorString replacement;
        if (table.GetStringByLabels(movieName, column, replacement) && replacement.GetLength() > 0)
        {
            if (IsPlainMovieName(replacement.CStr()))
                fileName = replacement;
            else
                QOR_WARNING_F("CQorMoviePlayer: movie file name \"%s\" refused", replacement.CStr());
        }
    }

    // Looked up by the requested name, not the replacement, so all appearance variants of a movie
    // share one set of subtitles.
    const int row = table.GetRowIndex(movieName);
    int32_t count = 0;
    if (row < 0 || !table.GetInt(row, "SubtitleNum", count) || count < 0)
        count = 0;
    // One row has at most a few subtitles; a huge count only costs failed lookups, so it is bounded.
    count = std::min<int32_t>(count, 1024);
    const uint8_t gender = uint8_t(g_Hooks.playerGender ? g_Hooks.playerGender() : 0);
    // The table's numbering is not kept: if entry 1 of 0, 1 and 2 lacks its duration, entry 2
    // lands at list index 1. SubtitleForFrame walks the list in this order, so rows must be
    // written by rising start frame.
    for (int32_t i = 0; i < count; i++)
    {
        CQorString column;
        int32_t strRef = -1;
        int32_t first = -1;
        int32_t frames = 0;
        column.Format("Subtitle%dStrRef", i);
        const bool hasRef = table.GetInt(row, column, strRef);
        column.Format("Subtitle%dFrameStart", i);
        const bool hasFirst = table.GetInt(row, column, first);
        column.Format("Subtitle%dFrameDuration", i);
        const bool hasFrames = table.GetInt(row, column, frames);
        // An incomplete entry is dropped and the next one takes its place.
        if (!hasRef || strRef < 0 || !hasFirst || first < 0 || !hasFrames || frames < 1)
            continue;
        CMovieSubtitle subtitle;
        if (g_pQorBase && g_pQorBase->GetTlkTable())
            g_pQorBase->GetTlkTable()->FetchString(subtitle.m_sText, strRef, 0, gender);
        subtitle.m_nFirstFrame = first;
        subtitle.m_nFrameCount = frames;
        m_aSubtitles.push_back(subtitle);
    }
}

// Everything changed before the file is opened (paused sound, master volume, frame-buffer effects)
// is undone by the Close at the end, so a new failure path must also reach it.
int CQorMoviePlayer::OpenMovie(const char* movieName)
{
    if (!Device() || m_bOpen)
        return 0;

    if (g_pSound)
        g_pSound->PauseAll(true);
    Wait100Ms();
    if (g_pSound)
        g_pSound->SetMasterVolume(1.0f);
    EnableFrameBufferEffects(false);

    const bool noSound = IsNoSound();
    // Must come before BinkOpen, since Bink sets up a movie's sound while opening it.
    BinkSetSoundSystem(BinkOpenDirectSound, reinterpret_cast<uintptr_t>(SOUNDAPI_GetDevice()));
    uint32_t flags = 0;
    if (noSound)
    {
        // Selects zero tracks; the BINKSNDTRACK flag makes BinkOpen honour that selection, so the
        // movie opens without sound.
        BinkSetSoundTrack(0, nullptr);
        flags = BINKSNDTRACK;
    }

    const CQorString name(movieName ? movieName : "");
    CQorString fileName = name;
    LoadSubtitles(name, fileName);

    // The hook both asks and records, so it is called once per open. It gets the requested name,
    // which makes all appearance variants count as the same movie.
    m_bSeenBefore = g_Hooks.checkAndMarkSeen && g_Hooks.checkAndMarkSeen(name.CStr()) ? 1 : 0;
    m_sPromptText = CQorString();
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(m_sPromptText, kPromptStrRef, 0, 0);

    // Starts as "missing file", so a refused name ends with the same result as a file found in
    // neither folder.
    int error = 1;
    if (IsPlainMovieName(fileName.CStr()))
    {
        CQorString alias;
        CQorString resolved;
        alias.Format("LOCALIZEDMOVIES:%s", fileName.CStr());
        m_pBink = OpenMovieFile(alias.CStr(), flags, resolved);
        // Only a missing file leads to the second folder. A localized file that exists but is not
        // a Bink movie stops here and is reported as such.
        if (!m_pBink && GetBinkError() == 1)
        {
            alias.Format("HD0:MOVIES\\%s", fileName.CStr());
            m_pBink = OpenMovieFile(alias.CStr(), flags, resolved);
        }
        QorLog("Playing Movie: %s\n", resolved.CStr());
        if (!m_pBink)
            error = GetBinkError();
    }
    else
    {
        QOR_WARNING_F("CQorMoviePlayer: movie name \"%s\" refused", fileName.CStr());
    }

    if (m_pBink)
    {
        // Set before the surfaces are made, so that IsPlaying holds from here and Close treats a
        // surface failure as an open movie.
        m_bOpen = true;
        int percent = g_Hooks.movieVolumePercent ? g_Hooks.movieVolumePercent() : 80;
        BinkSetVolume(m_pBink, 0, MovieVolumeFor(percent, noSound));
        CreateSurfaces();
        if (g_pTexture)
        {
            if (g_Hooks.startRumble)
                g_Hooks.startRumble(name.CStr());
            if (g_Hooks.createInputToken)
                SetInputToken(g_Hooks.createInputToken());
            return -1;
        }
        error = 0;
    }
    Close();
    m_bOpen = false;
    // A missing file (1) becomes 0 for the caller, while kNotAMovie passes through unchanged.
    return error == 1 ? 0 : error;
}

// Makes whichever shared surface is null and keeps the other. Success depends on the texture
// alone: without a vertex buffer the movie still runs with its sound, but DrawFrame returns early.
bool CQorMoviePlayer::CreateSurfaces()
{
    IDirect3DDevice9* device = Device();
    if (!device || !m_pBink)
        return false;
    if (!g_pVertexBuffer &&
        device->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kMovieFVF, D3DPOOL_DEFAULT,
                                   &g_pVertexBuffer, nullptr) != D3D_OK)
        g_pVertexBuffer = nullptr;
    // The texture takes the size of the open movie, and an existing one is reused without a size
    // check. This relies on Close releasing it before another movie opens.
    if (!g_pTexture)
    {
        HRESULT hr = device->CreateTexture(m_pBink->Width, m_pBink->Height, 1, 0, g_TextureFormat, D3DPOOL_MANAGED,
                                           &g_pTexture, nullptr);
        if (hr != D3D_OK && g_TextureFormat != D3DFMT_R5G6B5)
        {
            // The preferred format is given up for good; frames are then copied in the fallback's format.
            g_TextureFormat = D3DFMT_R5G6B5;
            hr = device->CreateTexture(m_pBink->Width, m_pBink->Height, 1, 0, g_TextureFormat, D3DPOOL_MANAGED,
                                       &g_pTexture, nullptr);
            if (hr == D3D_OK)
            {
                IDirect3DSurface9* surface = nullptr;
                if (g_pTexture->GetSurfaceLevel(0, &surface) == D3D_OK && surface)
                {
                    g_nCopyFlags = BinkDX9SurfaceType(surface);
                    surface->Release();
                }
            }
        }
        if (hr != D3D_OK)
            g_pTexture = nullptr;
    }
    return g_pTexture != nullptr;
}

int CQorMoviePlayer::UpdateInRect(int loop, int x, int y, int width, int height)
{
    if (!m_bOpen)
        return 0;
    int screenWidth = 640;
    int screenHeight = 480;
    if (g_Hooks.screenSize)
        g_Hooks.screenSize(&screenWidth, &screenHeight);
    // The main loop's (-1, -1, -1, -1) on a 640 x 480 screen becomes (0, 0, 640, 480).
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width < 1)
        width = screenWidth;
    if (height < 1)
        height = screenHeight;
    return Update(loop, x, y, width, height);
}

int CQorMoviePlayer::Update(int loop, int x, int y, int width, int height)
{
    if (!m_pBink)
        return 1;
    // A nonzero answer means the frame's time has not come, so a caller may step more often than
    // the movie's frame rate without speeding it up.
    if (BinkWait(m_pBink))
        return 1;
    BinkDoFrame(m_pBink);
    if (g_pTexture)
    {
        D3DLOCKED_RECT locked{};
        if (g_pTexture->LockRect(0, &locked, nullptr, 0) == D3D_OK)
        {
            // Both 0, no flags taken, and 0xFFFFFFFF lead to the YUY2 default.
            const uint32_t copyFlags = g_nCopyFlags && g_nCopyFlags != 0xFFFFFFFFu ? g_nCopyFlags : kDefaultCopyFlags;
            const int copied =
                BinkCopyToBuffer(m_pBink, locked.pBits, locked.Pitch, m_pBink->Height, 0, 0, copyFlags);
            g_pTexture->UnlockRect(0);
            // Drawing waits until the texture is unlocked, and a nonzero copy result leaves this
            // frame undrawn and m_bFramePresented untouched.
            if (copied == 0)
            {
                DrawFrame(x, y, width, height);
                m_bFramePresented = 1;
            }
        }
    }
    // Frames count from 1, so a 300-frame movie closes once frame 300 has been handled. The return
    // is needed because Close clears m_pBink, which BinkNextFrame below would use.
    if (!loop && m_pBink->FrameNum == m_pBink->Frames)
    {
        Close();
        return 1;
    }
    BinkNextFrame(m_pBink);
    return 1;
}

void CQorMoviePlayer::DrawFrame(int x, int y, int width, int height)
{
    IDirect3DDevice9* device = Device();
    if (!device || !g_pTexture || !g_pVertexBuffer || !m_pBink)
        return;
    int screenWidth = 640;
    int screenHeight = 480;
    if (g_Hooks.screenSize)
        g_Hooks.screenSize(&screenWidth, &screenHeight);
    // Clamping moves the edges but not the texture coordinates: x = 600 with width 200 on a
    // 640-pixel screen gives 600 to 640, with the whole picture squeezed into those 40 pixels.
    const float left = float(std::clamp(x, 0, screenWidth));
    const float top = float(std::clamp(y, 0, screenHeight));
    const float right = float(std::clamp(x + width, 0, screenWidth));
    const float bottom = float(std::clamp(y + height, 0, screenHeight));

    SetState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, g_pTexture);
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    SetStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetSampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // One texel is left out at each border: for a 640-pixel movie u runs from 1/640 to 639/640.
    // The half-pixel offsets below are there because Direct3D 9 puts pixel centres at whole
    // coordinates.
    const float du = 1.0f / float(m_pBink->Width);
    const float dv = 1.0f / float(m_pBink->Height);
    const MovieVertex quad[4] = {
        {left - 0.5f, top - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, du, dv},
        {right + 0.5f, top - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f - du, dv},
        {left - 0.5f, bottom + 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, du, 1.0f - dv},
        {right + 0.5f, bottom + 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f - du, 1.0f - dv},
    };
    void* data = nullptr;
    // DISCARD is allowed because the buffer was made dynamic; it spares a wait for the previous
    // frame's draw, and all four vertices are rewritten anyway.
    if (g_pVertexBuffer->Lock(0, kVertexBufferBytes, &data, D3DLOCK_DISCARD) == D3D_OK && data)
    {
        std::memcpy(data, quad, sizeof(quad));
        g_pVertexBuffer->Unlock();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetFVF(kMovieFVF);
        device->SetStreamSource(0, g_pVertexBuffer, 0, sizeof(MovieVertex));
        // Four corners in the order top left, top right, bottom left, bottom right make two strip
        // triangles. Culling is off, so their winding does not matter.
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }

    // The subtitle line is drawn by the 2D layer: its states hold while it updates, then the states from
    // before the movie frame come back.
    device->SetFVF(kMovieFVF);
    // The depth test was already switched off for the quad, so the value saved and put back here
    // is off. RestoreRenderState is what turns it on again.
    const DWORD depth = GetState(D3DRS_ZENABLE);
    const DWORD blend = GetState(D3DRS_ALPHABLENDENABLE);
    const DWORD source = GetState(D3DRS_SRCBLEND);
    const DWORD destination = GetState(D3DRS_DESTBLEND);
    const DWORD alphaTest = GetState(D3DRS_ALPHATESTENABLE);
    SetState(D3DRS_ZENABLE, FALSE);
    SetState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetState(D3DRS_ALPHATESTENABLE, FALSE);
    ShowLoadingSubtitle();
    SetState(D3DRS_ZENABLE, depth);
    SetState(D3DRS_ALPHABLENDENABLE, blend);
    SetState(D3DRS_SRCBLEND, source);
    SetState(D3DRS_DESTBLEND, destination);
    SetState(D3DRS_ALPHATESTENABLE, alphaTest);
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

void CQorMoviePlayer::ShowLoadingSubtitle()
{
    if (!g_Hooks.loadingScreenPlayer || !m_pBink)
        return;
    CQorMoviePlayer* panelPlayer = g_Hooks.loadingScreenPlayer();
    if (!panelPlayer || !panelPlayer->IsPlaying())
        return;
    // The text comes from the loading screen's player, but the frame number from the movie this
    // player is drawing. Empty text is passed on too, so the panel is also told when no subtitle
    // shows.
    const CQorString text = panelPlayer->SubtitleForFrame(int32_t(m_pBink->FrameNum));
    if (g_Hooks.showLoadingSubtitle)
        g_Hooks.showLoadingSubtitle(text.CStr());
}

CQorString CQorMoviePlayer::SubtitleForFrame(int32_t frame)
{
    if (m_nSubtitleCursor < 0 || size_t(m_nSubtitleCursor) >= m_aSubtitles.size())
        return CQorString();
    const CMovieSubtitle& subtitle = m_aSubtitles[size_t(m_nSubtitleCursor)];
    // Passes at most one ended subtitle per call and returns empty for that call, so the next one
    // can show from the following call at the earliest. The sum is widened to 64 bits because
    // table values near the 32-bit limit would overflow.
    if (int64_t(subtitle.m_nFirstFrame) + subtitle.m_nFrameCount < frame)
    {
        m_nSubtitleCursor++;
        return CQorString();
    }
    if (frame >= subtitle.m_nFirstFrame)
        return subtitle.m_sText;
    return CQorString();
}

int CQorMoviePlayer::IsSkipRequested()
{
    int32_t first = 0;
    int32_t second = 0;
    // With the hook unset, the controls stay 0 and match neither their own skip value nor this
    // click value, so nothing is skipped.
    int32_t click = 0x7FFFFFFF;
    if (g_Hooks.readMovieControls)
        g_Hooks.readMovieControls(&first, &second, &click);
    // Tested before the poll and the seen checks, so quitting ends even a movie that may not be
    // skipped.
    if (g_Hooks.isQuitRequested && g_Hooks.isQuitRequested())
        return 0;
    if (!g_Hooks.pollInput || !g_Hooks.pollInput())
    {
        ResetIdle();
        return 2;
    }
    const bool skipAny = g_Hooks.skipAnyMovie && g_Hooks.skipAnyMovie();
    if ((m_bSeenBefore || skipAny) && (first == -1 || first == click))
        return 0;
    if (((m_bSeenBefore && !m_bSecondControlSkipOff) || skipAny) && (second == 1 || second == click))
        return 0;
    return 1;
}

void CQorMoviePlayer::Stop()
{
    if (m_bOpen)
        Close();
    ReleaseInputState();
    ResetIdle();
}

// The sound is restored before the check for an open movie, because OpenMovie also calls this when
// no file could be opened and the sound is already paused.
int CQorMoviePlayer::Close()
{
    if (g_pSound)
    {
        g_pSound->SetMasterVolume(0.9f);
        g_pSound->ResumeAll();
    }
    Wait100Ms();
    if (!m_bOpen && !m_pBink)
    {
        EnableFrameBufferEffects(true);
        return 0;
    }
    if (g_Hooks.stopRumble)
        g_Hooks.stopRumble();
    BinkClose(m_pBink);
    ReleaseSurfaces();
    m_pBink = nullptr;
    m_bOpen = false;
    // The movie's input state ends with it.
    ReleaseInputState();
    EnableFrameBufferEffects(true);
    return 1;
}

void CQorMoviePlayer::Pause()
{
    // m_bOpen stays set, so IsPlaying still answers true during the pause and a second OpenMovie
    // is refused.
    if (!m_bOpen || !m_pBink)
        return;
    BinkPause(m_pBink, 1);
    ReleaseSurfaces();
}

void CQorMoviePlayer::Resume()
{
    if (!m_bOpen || !m_pBink)
        return;
    // Surfaces come back before playback does, so the first frame due after the pause has a
    // texture to be copied into.
    CreateSurfaces();
    BinkPause(m_pBink, 0);
}

void CQorMoviePlayer::ReleaseInputState()
{
    void* token = m_pInputToken;
    // Cleared before the hook runs, so a call that comes back here during the deletion finds no
    // token and cannot delete it twice.
    m_pInputToken = nullptr;
    if (token && g_Hooks.deleteInputToken)
        g_Hooks.deleteInputToken(token);
}

void CQorMoviePlayer::RestoreRenderState()
{
    if (Device())
    {
        SetState(D3DRS_CULLMODE, D3DCULL_CW);
        SetState(D3DRS_ZENABLE, TRUE);
    }
    ReleaseInputState();
}

void CQorMoviePlayer::SetInputToken(void* token)
{
    // Without this test, handing over the token already held would delete it and then store the
    // dead pointer.
    if (token == m_pInputToken)
        return;
    ReleaseInputState();
    m_pInputToken = token;
}

bool CQorMoviePlayer::IsFrameDue() const
{
    return m_pBink && BinkWait(m_pBink) == 0;
}

int32_t CQorMoviePlayer::GetFrameNumber() const
{
    return m_pBink ? int32_t(m_pBink->FrameNum) : 0;
}

int32_t CQorMoviePlayer::GetFrameCount() const
{
    return m_pBink ? int32_t(m_pBink->Frames) : 0;
}

IDirect3DTexture9* CQorMoviePlayer::GetSharedTexture()
{
    return g_pTexture;
}

D3DFORMAT CQorMoviePlayer::GetTextureFormat()
{
    return g_TextureFormat;
}

// The format and the copy flags must be reset together: flags taken from an R5G6B5 surface would
// write the wrong pixel layout into a YUY2 texture.
void CQorMoviePlayer::ResetSharedSurfaces()
{
    ReleaseSurfaces();
    g_TextureFormat = D3DFMT_YUY2;
    g_nCopyFlags = 0;
}
