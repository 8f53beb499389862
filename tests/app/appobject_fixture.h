// Shared fixture of the request and service tests (and of the world and creature tests, which reach the
// campaign through it): an application object with its game services built as a request's rebuild builds
// them, in a scratch install folder with its own settings file, a manual clock (no test sleeps), a resource
// manager reading "OVERRIDE:" and a sound manager.
#pragma once

#include "render/screentext.h"
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/settingsserializer.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "sound/qorsound.h"

#include "support/soundinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace apptest
{

class AppObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPlatformClock(&m_clock);
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(m_dir.Join("override"));
        vesktest::MakeDirs(m_dir.Join("logs"));
        ResetD3DLog();
        m_base->GetAliasList()->AddAlias("OVERRIDE", "override");
        g_pResMan = new CQorResMan;

        vesktest::WriteOneClickSoundInstall();
        g_pSound = new CQorSound;
        m_app = new CAppBase;
        g_pAppBase = m_app;
        // The services that live for the whole run; the rest come from the request rebuild.
        m_app->CreateRunServices();
        m_app->RecreateGameServices();
        g_bQuitRequested = false;
    }

    void TearDown() override
    {
        m_app->SetPendingRequest(nullptr);
        m_app->ShutdownGame();
        // Debug lines the game put up (combat areas note their participants) are never drawn here.
        ClearScreenText();
        // The services that live for the whole run go with the application object.
        delete m_app;
        delete g_pSound;
        g_pSound = nullptr;
        delete g_pResMan;
        g_pResMan = nullptr;
        ResetAppGlobals();
        // Nothing a test posted survives it.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetModuleFileNameOverride("");
        SetPlatformClock(nullptr);
    }

    std::string Log() const { return vesktest::ReadFile(m_dir.Join("logs/d3d.log")); }

    vesktest::ScopedTempDir m_dir;
    vesktest::ScopedQorBase m_base;
    CManualClock m_clock;
    CAppBase* m_app = nullptr;
};

} // namespace apptest
