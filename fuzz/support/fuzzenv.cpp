#include "support/fuzzenv.h"

#include "base/bytecursor.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "platform/win32/system.h"
#include "app/gamehostcallbacks.h"
#include "scene/hostcallbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veskfuzz
{

namespace
{

struct Scratch
{
    std::string path;
    Scratch()
    {
        // Headless, as the test programs run: no window, no sound device, software GL.
        for (const char* variable :
             {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null", "LIBGL_ALWAYS_SOFTWARE=1",
              "LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"})
        {
            const std::string text(variable);
            const size_t equals = text.find('=');
            setenv(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str(), 0);
        }
        std::string pattern = (fs::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        path = pattern;
        fs::current_path(path);
        // The folders the game's fixed aliases need, so that nothing asks to reinstall.
        for (const char* folder : {"override", "Logs", "Save", "Scratch", "Sound", "Persistent", "Data"})
            fs::create_directories(fs::path(path) / folder);
        // An assertion must not stop a run or fill the fuzzer's output: the caller carries on after it.
        SetMessageBoxHook([](const char*, const char*, UINT) { return int(IDOK); });
        SetDebugOutputHook([](const char*) {});
        // Some readers size their caches from the machine; keep every run alike.
        SetPhysicalMemoryOverride(256ull << 20);
        // What the targets make once (the running program, the recording device, the resource manager) is
        // held for the whole process and never torn down; the process ends with the scratch folder
        // removed and without its static destructors, which would leave those objects half destroyed.
        on_exit(
            [](int status, void* folder) {
                std::error_code ec;
                fs::current_path(fs::temp_directory_path(), ec);
                fs::remove_all(*static_cast<std::string*>(folder), ec);
                std::fflush(nullptr);
                std::_Exit(status);
            },
            &path);
    }
};

Scratch& TheScratch()
{
    static Scratch* s_scratch = new Scratch;
    return *s_scratch;
}

} // namespace

const std::string& ScratchFolder()
{
    return TheScratch().path;
}

void WriteScratchFile(const std::string& relative, const uint8_t* data, size_t size)
{
    const fs::path path = fs::path(ScratchFolder()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteScratchFile(const std::string& relative, const std::string& text)
{
    WriteScratchFile(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void RemoveScratchFile(const std::string& relative)
{
    std::error_code ec;
    fs::remove(fs::path(ScratchFolder()) / relative, ec);
}

void EnsureResourceManager()
{
    ScratchFolder();
    if (g_pQorBase == nullptr)
    {
        g_pQorBase = new CQorBase(nullptr);
        // The game's fixed aliases (their folders are in the scratch folder) and the loose-file folder.
        g_pQorBase->SetupAliases();
        g_pQorBase->GetAliasList()->AddAlias("OVERRIDE", "override");
    }
    if (g_pResMan == nullptr)
    {
        g_pResMan = new CQorResMan;
        g_pResMan->AddDirectory("OVERRIDE:");
    }
}

void PutOverrideResource(const char* name, const char* extension, const uint8_t* data, size_t size)
{
    EnsureResourceManager();
    WriteScratchFile(std::string("override/") + name + "." + extension, data, size);
    g_pResMan->AddDirectory("OVERRIDE:");
}

void RemoveOverrideResource(const char* name, const char* extension)
{
    RemoveScratchFile(std::string("override/") + name + "." + extension);
    if (g_pResMan)
        g_pResMan->AddDirectory("OVERRIDE:");
}

void InstallGameCallbacks()
{
    static bool s_installed = false;
    EnsureResourceManager();
    if (!s_installed)
    {
        s_installed = true;
        InstallHostCallbacks(MakeGameHostCallbacks());
    }
}

int32_t OpenEngineResources()
{
    return GetOpenHostResourceCount();
}

std::vector<Bytes> SplitInput(const uint8_t* data, size_t size, size_t parts)
{
    std::vector<Bytes> out;
    CByteReader reader(data, size);
    for (size_t i = 0; i + 1 < parts; ++i)
    {
        const uint32_t length = reader.ReadU32();
        const size_t take = std::min<size_t>(length, reader.Remaining());
        const uint8_t* at = reader.ReadSpan(take);
        out.emplace_back(at, at + take);
    }
    const size_t rest = reader.Remaining();
    const uint8_t* at = reader.ReadSpan(rest);
    out.emplace_back(at, at + rest);
    return out;
}

Bytes JoinParts(const std::vector<Bytes>& parts)
{
    Bytes out;
    CByteWriter writer(out);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i + 1 < parts.size())
            writer.WriteU32(uint32_t(parts[i].size()));
        writer.WriteBytes(parts[i].data(), parts[i].size());
    }
    return out;
}

void Fail(const char* target, const char* what)
{
    std::fprintf(stderr, "fuzz target %s: %s\n", target, what);
    std::abort();
}

} // namespace veskfuzz

#include "base/qorkeytable.h"
#include "base/res.h"

namespace veskfuzz
{

namespace
{

// A holder that takes any data.
class PlainRes : public CRes
{
public:
    int OnResourceServiced() override { return 1; }
    int OnResourceFreed() override { return 1; }
};

} // namespace

std::vector<ServedResource> ServeTableResources(const CQorKeyTable* table, size_t limit)
{
    std::vector<ServedResource> out;
    if (!table || !table->m_pKeys)
        return out;
    for (uint32_t slot = 0; slot < table->m_nSlots && out.size() < limit; ++slot)
    {
        const CQorKeyEntry& entry = table->m_pKeys[slot];
        if (!entry.m_cResRef.IsValid())
            continue;
        ServedResource served;
        served.name = entry.m_cResRef.GetTerminated().m_sName;
        served.type = entry.m_nResType;
        PlainRes* res = new PlainRes;
        g_pResMan->SetResObject(entry.m_cResRef, entry.m_nResType, res);
        if (const uint8_t* bytes = static_cast<const uint8_t*>(res->Demand()))
        {
            served.served = true;
            served.data.assign(bytes, bytes + res->GetSize());
            res->Release();
        }
        if (g_pResMan->ReleaseResObject(res) == 0)
            delete res;
        out.push_back(std::move(served));
    }
    return out;
}

} // namespace veskfuzz

#include "platform/d3d9/recording/recordingdevice.h"
#include "render/d3drender.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/material.h"
#include "render/textureregistry.h"

namespace veskfuzz
{

void EnsureRecordingDevice()
{
    static IDirect3DDevice9* s_device = []
    {
        ScratchFolder();
        // Kept for the whole process: the fuzzer never ends a run cleanly.
        static ScopedRecordingDirect3D* s_d3d = new ScopedRecordingDirect3D;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        IDirect3DDevice9* device = nullptr;
        if ((*s_d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) !=
            D3D_OK)
            throw std::runtime_error("cannot make a recording device");
        Dx9_State::SetDevice(device);
        D3DRender::g_State = D3DRender::State{};
        D3DRender::g_State.engineDevice = device;
        D3DRender::ResetTextureTable();
        return device;
    }();
    (void)s_device;
}

void ReleaseTexturesAndMaterials()
{
    GetMaterialManager().Clear();
    ReleaseAllTextures();
    D3DRender::ResetTextureTable();
    // The recording device keeps a record of every call; a long run must not grow it.
    if (RecordingDevice* recording = AsRecordingDevice(D3DRender::g_State.engineDevice))
        recording->ClearRecords();
}

} // namespace veskfuzz
