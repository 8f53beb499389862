// The soak: the sample game played headless for a long time (an hour unless told otherwise) with scripted
// input pushed as SDL events, as a player would give it: walking about, fights with the marsh's raiders and
// sentry, style switches on the number keys, every in-game screen opened and closed, travel between the marsh
// and the fen, a talk with the heron, flights from the flight stone, and a quick save and a quick load every
// five minutes. A seed picks among the actions. Once a sample interval it writes a CSV row of what a leak would
// make grow: resident memory, heap in use, open files, the GL device's live objects, the sound layer's
// sources and buffers, the game's live objects, and the median and 99th percentile of the interval's frames.
//
//   vesk_soak [--minutes M] [--seed N] [--csv PATH] [--sample-seconds S] [--save-minutes M]
//
// It runs under the end-to-end fixture of the tests (a scratch copy of the sample install, the real main
// loop, a clock that moves 33 ms a frame), so a short run of it is also a test of the driver itself. Frame
// times are the wall time of each frame of the main loop, and beside them its main thread's CPU time, which a
// busy machine does not inflate.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "base/qorresman.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "platform/d3d9/backends.h"
#include "platform/dsound/dsound.h"
#include "gui/panelconfirmation.h"
#include "screens/panelingametabs.h"
#include "screens/panelworldmap.h"
#include "script/virtualmachine.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "writers/scriptassembler.h"

#include "support/newgamefixture.h"

#include "soakfigures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

struct SoakOptions
{
    double minutes = 60.0;
    uint32_t seed = 1;
    std::string csv = "soak.csv";
    double sampleSeconds = 60.0;
    // Minutes between a quick save and its quick load.
    double saveMinutes = 5.0;
};
SoakOptions g_SoakOptions;

// The game moves on by this much each frame, whatever the frame took.
constexpr uint32_t kSoakFrameMs = 33;

using SoakClock = std::chrono::steady_clock;

class SoakRun : public vesktest::NewGameEndToEndTest
{
protected:
    void SetUp() override
    {
        NewGameEndToEndTest::SetUp();
        m_nFrameMs = kSoakFrameMs;
        m_Rng.seed(g_SoakOptions.seed);
    }
    void TearDown() override
    {
        if (m_pCsv != nullptr)
            std::fclose(m_pCsv);
        m_pCsv = nullptr;
        NewGameEndToEndTest::TearDown();
    }

    // ---- Frames, time and samples

    double ElapsedSeconds() const { return std::chrono::duration<double>(SoakClock::now() - m_Start).count(); }
    bool TimeUp() const { return m_bQuit || ElapsedSeconds() >= g_SoakOptions.minutes * 60.0; }

    // One frame of the main loop, timed; false once the run is over.
    bool Frame()
    {
        if (m_bQuit)
            return false;
        m_clock.AdvanceMilliseconds(kSoakFrameMs);
        const SoakClock::time_point before = SoakClock::now();
        const double cpuBefore = vesksoak::ThreadCpuMilliseconds();
        const bool running = m_loop->RunFrame();
        m_aFrameCpuMs.push_back(vesksoak::ThreadCpuMilliseconds() - cpuBefore);
        const double ms = std::chrono::duration<double, std::milli>(SoakClock::now() - before).count();
        m_aFrameMs.push_back(ms);
        ++m_nFrames;
        if (!running)
        {
            std::fprintf(stderr, "soak: the main loop ended\n");
            m_bQuit = true;
        }
        KeepPlayerAlive();
        if (ElapsedSeconds() >= m_fNextSample)
            Sample();
        return !TimeUp();
    }
    // Up to `count` frames; false once the run is over.
    bool Run(int count)
    {
        for (int i = 0; i < count; ++i)
            if (!Frame())
                return false;
        return !TimeUp();
    }
    // Frames until `done` holds (at most `limit`); whether it came.
    bool RunUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (done())
                return true;
            if (!Frame())
                return done();
        }
        return done();
    }

    void Sample()
    {
        vesksoak::SoakSample& s = m_Counts;
        s.elapsedSeconds = ElapsedSeconds();
        s.frames = m_nFrames;
        s.residentBytes = vesksoak::ResidentBytes();
        s.heapBytes = vesksoak::HeapInUseBytes();
        s.mappedHeapBytes = vesksoak::MappedHeapBytes();
        s.freeHeapBytes = vesksoak::HeapFreeBytes();
        vesksoak::ResidentParts(s.residentAnonBytes, s.residentFileBytes);
        s.compiledCodeBytes = vesksoak::CompiledCodeBytes();
        s.openFiles = vesksoak::OpenFileCount();
        const GLObjectCounts gl = GetLiveGLObjectCounts();
        s.glTextures = gl.textures;
        s.glBuffers = gl.buffers;
        s.glPrograms = gl.programs;
        s.glShaders = gl.shaders;
        s.glFramebuffers = gl.framebuffers;
        s.glRenderbuffers = gl.renderbuffers;
        s.glVertexArrays = gl.vertexArrays;
        s.glSamplers = gl.samplers;
        const DSoundCounts sound = DSoundGetCounts();
        s.soundBuffers = sound.buffers;
        s.soundSources = sound.sources;
        s.soundSourcesInUse = sound.sourcesInUse;
        s.alBuffers = sound.alBuffers;
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        s.gameObjects = campaign != nullptr ? campaign->GetLiveObjectCount() : 0;
        s.recycledBlocks = CGameObject::GetRecycledBlockCount();
        s.aiEvents = g_pAppBase->m_pAIMaster != nullptr ? g_pAppBase->m_pAIMaster->GetEventCount() : 0;
        s.soundBanks = g_pSound != nullptr ? g_pSound->GetBankCount() : 0;
        s.oneShotSources = g_pSound != nullptr ? g_pSound->GetOneShotSourceCount() : 0;
        s.resReleased = g_pResMan != nullptr ? g_pResMan->GetReleasedCount() : 0;
        s.resMemoryKb = g_pResMan != nullptr ? uint32_t((int64_t(g_pResMan->GetTotalMemory()) -
                                                          int64_t(g_pResMan->GetAvailableMemory())) / 1024)
                                        : 0;
        s.sdlEvents = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        s.frameMedianMs = vesksoak::Median(m_aFrameMs);
        s.frameP99Ms = vesksoak::Percentile99(m_aFrameMs);
        m_aFrameMs.clear();
        s.frameCpuMedianMs = vesksoak::Median(m_aFrameCpuMs);
        s.frameCpuP99Ms = vesksoak::Percentile99(m_aFrameCpuMs);
        m_aFrameCpuMs.clear();
        CArea* area = Area();
        s.area = area != nullptr ? area->GetTag().CStr() : (campaign && campaign->GetMiniGame() ? "flight" : "-");
        vesksoak::WriteSoakRow(m_pCsv, s);
        vesksoak::WriteSoakRow(stdout, s);
        m_fNextSample += g_SoakOptions.sampleSeconds;
    }

    // ---- The game's state

    static CCampaign* Campaign() { return g_pAppBase->m_pCampaign; }
    static CArea* Area() { return Campaign() != nullptr ? Campaign()->GetActiveArea() : nullptr; }
    static bool InArea(const char* tag)
    {
        CArea* area = Area();
        return area != nullptr && area->GetTag() == tag && Campaign()->GetPlayerCreature() != nullptr &&
               Campaign()->GetPlayerCreature()->GetAnimBase() != nullptr;
    }
    static CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    static bool InFlight() { return Campaign() != nullptr && Campaign()->GetMiniGame() != nullptr; }
    static bool Controlled()
    {
        CPlayerCreature* player = Campaign() != nullptr ? Campaign()->GetPlayerCreature() : nullptr;
        const int32_t state = g_pAppBase->m_nInputState;
        return (state == kInputStateExploration || state == kInputStateCombat) && player != nullptr &&
               player->GetPlayerControl() != nullptr && player->GetAnimBase() != nullptr && Area() != nullptr;
    }
    static float Apart(const Vector& a, const Vector& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    }
    CCreature* LiveCreature(const char* tag)
    {
        CCreature* creature = Area() != nullptr ? CreatureByTag(tag) : nullptr;
        return creature != nullptr && creature->IsActive() && !creature->IsDeadOrDying() ? creature : nullptr;
    }

    // The player never dies in the soak: a death would end the run in the death panel.
    void KeepPlayerAlive()
    {
        if (Campaign() == nullptr || Area() == nullptr)
            return;
        CPlayerCreature* player = Campaign()->GetPlayerCreature();
        if (player != nullptr && !player->IsDeadOrDying() && player->GetHealthBase() > 0 &&
            player->GetHealth() < player->GetHealthBase() / 2)
            player->SetHealth(float(player->GetHealthBase()));
    }

    // ---- Input

    void Key(SDL_Scancode code, bool down) { PushKey(code, down); }
    void Tap(SDL_Scancode code, int after = 3)
    {
        PushKey(code, true);
        Frame();
        PushKey(code, false);
        Run(after);
    }
    void Face(const Vector& point)
    {
        CPlayerCreature* player = Player();
        if (player == nullptr)
            return;
        const Vector at = player->GetPosition();
        if (Apart(at, point) > 0.01f)
            player->SetFacingImmediate(Vector{point.x - at.x, point.y - at.y, 0.0f});
    }
    // W held towards the point until the player is within `reach` of it or `arrived` holds (at most `limit`
    // frames); W is released again. Whether it got there.
    bool WalkTo(const Vector& point, float reach, int limit, const std::function<bool()>& arrived = {})
    {
        bool there = false;
        Key(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < limit; ++frame)
        {
            CPlayerCreature* player = Player();
            if (player == nullptr || !Controlled())
                break;
            there = Apart(player->GetPosition(), point) <= reach || (arrived && arrived());
            if (there)
                break;
            if (frame % 5 == 0)
                Face(point);
            if (!Frame())
                break;
        }
        Key(SDL_SCANCODE_W, false);
        Frame();
        return there;
    }
    // Puts the player down at a point of the active area (for places a walk may not reach in time).
    void Place(const Vector& point)
    {
        if (CPlayerCreature* player = Player())
            player->SetPosition(Vector{point.x, point.y, player->GetPosition().z}, 1);
        Run(2);
    }
    static void RunScript(const std::string& source)
    {
        CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
        vm->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        vm->RunByteCode(address, code.data(), int32_t(code.size()));
        vm->m_Stack.ClearStack();
    }
    void ClickAt(const CGuiRect& panel, const CGuiRect& control)
    {
        const int x = (panel.left + control.left + control.width / 2) * ScreenWidth / 640;
        const int y = (panel.top + control.top + control.height / 2) * ScreenHeight / 480;
        vesktest::PushLeftClick(x, y, [&] { Frame(); });
        Frame();
    }

    // ---- Getting back to free play

    // Whatever is in the way of free play is ended the way a player would: cutscenes clicked past, talks
    // answered, screens closed with Escape, a flight flown on. True once the player is under control.
    bool Settle(int limit = 900)
    {
        for (int frame = 0; frame < limit && !TimeUp(); ++frame)
        {
            if (Controlled() && Gui().GetModalStack().empty() && g_pAppBase->m_bPaused == 0 &&
                Campaign()->GetCutsceneDepth() == 0 && !Gui().IsPanelOpen(kPanelConversationReply))
                return true;
            if (InFlight())
            {
                FlyOn(1);
                continue;
            }
            if (frame % 40 == 39)
            {
                ++m_Counts.recoveries;
                if (std::getenv("VESK_SOAK_VERBOSE") != nullptr)
                    ReportBlocking();
                if (Campaign() != nullptr && Campaign()->GetCutsceneDepth() != 0)
                    Click(*m_loop, 320, 240);
                else if (Gui().IsPanelOpen(kPanelConversationReply))
                    Tap(SDL_SCANCODE_RETURN);
                else
                {
                    // A screen or notice in the way: its confirm (Enter), its back (Escape), or a click on it,
                    // in turn.
                    const int attempt = frame / 40;
                    if (attempt % 3 == 0)
                        Tap(SDL_SCANCODE_RETURN);
                    else if (attempt % 3 == 1)
                        Tap(SDL_SCANCODE_ESCAPE);
                    else
                        Click(*m_loop, 320, 240);
                }
                continue;
            }
            Frame();
        }
        const bool settled = Controlled() && Gui().GetModalStack().empty() && g_pAppBase->m_bPaused == 0;
        if (!settled && !TimeUp())
            std::fprintf(stderr, "soak: not back in free play (input state %d, modal panels %zu, paused %d)\n",
                         g_pAppBase->m_nInputState, Gui().GetModalStack().size(), g_pAppBase->m_bPaused);
        return settled;
    }

public:
    static bool Verbose() { return std::getenv("VESK_SOAK_VERBOSE") != nullptr; }
    void Note(const char* what)
    {
        if (Verbose())
            std::fprintf(stderr, "soak %.1fs: %s (area %s, input state %d)\n", ElapsedSeconds(), what,
                         Area() != nullptr ? Area()->GetTag().CStr() : "-", g_pAppBase->m_nInputState);
    }
    // What stands in the way of free play, on stderr.
    void ReportBlocking()
    {
        std::string modal;
        for (CGuiPanel* panel : Gui().GetModalStack())
            modal += " " + std::to_string(Gui().GetPanelType(panel));
        std::fprintf(stderr, "soak %.1fs: input state %d, paused %d, cutscene %d, conversation bar %d, modal [%s ]\n",
                     ElapsedSeconds(), g_pAppBase->m_nInputState, g_pAppBase->m_bPaused,
                     Campaign() ? Campaign()->GetCutsceneDepth() : -1,
                     int(Gui().IsPanelOpen(kPanelConversationReply)), modal.c_str());
    }

    // ---- The actions (public: the run picks them through member pointers)

    // A walk to a point of the area picked at random, at times stepping back or aside on the way.
    void ActWalk()
    {
        ++m_Counts.walks;
        const Vector from = Player()->GetPosition();
        std::uniform_real_distribution<float> offset(-6.0f, 6.0f);
        Vector goal{from.x + offset(m_Rng), from.y + offset(m_Rng), 0.0f};
        if (InArea("duskmarsh"))
        {
            static const char* const kPlaces[] = {"wp_start", "wp_reeds", "wp_orb", "wp_sentry_e", "wp_sentry_w",
                                                  "pl_chest", "st_ferryman", "cr_warden", "cr_reedling"};
            const char* place = kPlaces[m_Rng() % (sizeof(kPlaces) / sizeof(kPlaces[0]))];
            if (CGameObject* object = ObjectByTag(place); object != nullptr && m_Rng() % 2 == 0)
                goal = object->GetPosition();
        }
        WalkTo(goal, 1.0f, 120 + int(m_Rng() % 120));
        static const SDL_Scancode kSteps[] = {SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D};
        const SDL_Scancode step = kSteps[m_Rng() % 3];
        Key(step, true);
        Run(10 + int(m_Rng() % 20));
        Key(step, false);
        Run(2);
    }

    // A fight with a raider or the sentry of the marsh: walk up, attack in combos, switch styles now and
    // then, until the foe falls or half a minute of play has passed. With every foe down the marsh is loaded
    // again from the save made at the start.
    void ActFight()
    {
        if (!InArea("duskmarsh"))
            return;
        static const char* const kFoes[] = {"cr_raider_a", "cr_raider_b", "cr_sentry"};
        std::vector<CCreature*> foes;
        for (const char* tag : kFoes)
            if (CCreature* foe = LiveCreature(tag))
                foes.push_back(foe);
        if (foes.empty())
        {
            LoadSlot(kStartSlot);
            return;
        }
        ++m_Counts.fights;
        CCreature* foe = foes[m_Rng() % foes.size()];
        const uint32_t foeId = foe->GetObjectId();
        auto alive = [&] {
            CGameObject* object = GameObjectServices::FindObject(foeId);
            CCreature* creature = object != nullptr ? object->AsCreature() : nullptr;
            return creature != nullptr && creature->IsActive() && !creature->IsDeadOrDying() ? creature : nullptr;
        };
        WalkTo(foe->GetPosition(), 1.8f, 300);
        const uint64_t fightEnd = m_nFrames + 900;
        for (int press = 0; m_nFrames < fightEnd && !TimeUp() && Controlled(); ++press)
        {
            CCreature* target = alive();
            if (target == nullptr)
                break;
            if (Apart(target->GetPosition(), Player()->GetPosition()) > 2.0f)
                WalkTo(target->GetPosition(), 1.8f, 30);
            Face(target->GetPosition());
            if (press % 15 == 7)
                SwitchStyle();
            Tap(press % 4 == 3 ? SDL_SCANCODE_PERIOD : SDL_SCANCODE_COMMA, 4);
        }
        // The fight winds down (rewards, the end of combat mode).
        RunUntil([&] { return Player() == nullptr || Player()->m_bInCombat == 0; }, 300);
    }

    // A number key: the style in that quick slot of the style map (the HUD's selector switches on release).
    void SwitchStyle()
    {
        ++m_Counts.styleSwitches;
        static const SDL_Scancode kSlots[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3};
        const SDL_Scancode key = kSlots[m_Rng() % 3];
        Key(key, true);
        Run(2);
        Key(key, false);
        Run(20);
    }
    void ActStyle()
    {
        SwitchStyle();
        Run(30);
    }

    // Each in-game screen key opens its screen, which is looked at for a while and closed again; the pause
    // menu's tabs are each opened in turn.
    void ActScreens() { OpenScreen(-1); }
    // The screen of that index of the keys below, or one picked at random for -1.
    void OpenScreen(int which)
    {
        struct ScreenKey
        {
            SDL_Scancode key;
            const char* name;
        };
        static const ScreenKey kKeys[] = {{SDL_SCANCODE_I, "inventory"}, {SDL_SCANCODE_J, "journal"},
                                          {SDL_SCANCODE_M, "map"},       {SDL_SCANCODE_H, "help"},
                                          {SDL_SCANCODE_TAB, "tabs"},    {SDL_SCANCODE_ESCAPE, "pause"}};
        constexpr int kScreenCount = int(sizeof(kKeys) / sizeof(kKeys[0]));
        const ScreenKey& pick = kKeys[which >= 0 ? which % kScreenCount : int(m_Rng() % kScreenCount)];
        ++m_Counts.screens;
        Tap(pick.key, 20);
        if (auto* tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs))
        {
            RunUntil([&] { return !tabs->IsAwaitingOpen(); }, 90);
            // Every tab but load and save (those come with the five-minute save and load).
            for (int32_t tab = 0; tab < kInGameTabCount && !TimeUp(); ++tab)
            {
                if (tab == 6 || tab == 7 || Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) != tabs)
                    continue;
                if (CGuiHilightLabel* label = tabs->GetTabLabel(tab))
                {
                    ClickAt(tabs->GetExtent(), label->GetExtent());
                    Run(15);
                }
            }
        }
        Run(15 + int(m_Rng() % 30));
        if (!Gui().GetModalStack().empty() || g_pAppBase->m_bPaused != 0)
            Tap(pick.key == SDL_SCANCODE_ESCAPE || pick.key == SDL_SCANCODE_TAB ? pick.key : SDL_SCANCODE_ESCAPE, 20);
        Settle();
    }

    // Marsh to fen through the gate's transition trigger, fen to marsh by the world map.
    void ActTravel()
    {
        ++m_Counts.travels;
        const bool inMarsh = InArea("duskmarsh");
        if (!inMarsh && !InArea("fenhold"))
            return;
        const char* destination = inMarsh ? "fenhold" : "duskmarsh";
        if (inMarsh)
        {
            // The gate's transition trigger first; the world map when the walk does not get through.
            Place(Vector{-8.5f, 9.0f, 0.0f});
            WalkTo(Vector{-8.5f, 13.0f, 0.0f}, 0.3f, 150, [] { return !InArea("duskmarsh"); });
            RunUntil([] { return !InArea("duskmarsh"); }, 60);
            Note("walked to the gate");
            if (InArea("duskmarsh"))
                Settle();
        }
        if (InArea(inMarsh ? "duskmarsh" : "fenhold"))
        {
            RunScript(std::string("PushConstant string \"") + destination + "\"\nCallCommand 752 1\n");
            CPanelInGameTabs* tabs = nullptr;
            RunUntil([&] {
                tabs = Gui().GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
                return tabs != nullptr && !tabs->IsAwaitingOpen();
            }, 90);
            Run(2);
            Note(Gui().IsPanelOpen(kPanelWorldMap) ? "the world map is open" : "no world map");
            TravelByMap(destination);
            Note(Gui().IsPanelOpen(kPanelConfirmation) ? "the question is still open" : "travel asked for");
        }
        RunUntil([&] { return InArea(destination) && Controlled(); }, 600);
        Settle();
    }
    // On the open world map: a click on the area's marker and on the question's OK.
    void TravelByMap(const char* tag);

    // A talk with the heron: the player stands before it and presses the use key, then answers until the
    // talk ends.
    void ActTalk()
    {
        if (!InArea("duskmarsh"))
            return;
        CGameObject* heron = ObjectByTag("cr_heron");
        if (heron == nullptr || heron->GetAI() == nullptr)
            return;
        ++m_Counts.talks;
        const Vector at = heron->GetPosition();
        Place(Vector{at.x - 2.0f, at.y, 0.0f});
        Face(at);
        Run(2);
        CGameObject_AI& ai = *heron->GetAI();
        Tap(SDL_SCANCODE_COMMA);
        RunUntil([&] { return ai.GetConversation() != nullptr; }, 60);
        for (int step = 0; step < 60 && ai.GetConversation() != nullptr && !TimeUp(); ++step)
        {
            Run(15);
            if (m_Rng() % 3 == 0)
                Tap(SDL_SCANCODE_DOWN);
            Tap(SDL_SCANCODE_RETURN);
        }
        Settle();
    }

    // A flight from the flight stone: the stone's trigger launches it; fire held and the stick swept until the
    // mission ends and play is back at the stone.
    void ActFlight()
    {
        if (!InArea("duskmarsh"))
            return;
        Place(Vector{11.0f, 14.0f, 0.0f});
        if (!RunUntil([] { return InFlight(); }, 200))
        {
            Place(Vector{11.0f, 9.0f, 0.0f});
            return;
        }
        ++m_Counts.flights;
        for (int frame = 0; frame < 9000 && InFlight() && !TimeUp(); frame += 30)
            FlyOn(30);
        ReleaseFlightKeys();
        RunUntil([] { return !InFlight() && Controlled(); }, 600);
        Settle();
    }
    // Frames of a flight: fire (the comma, the pad's first button) held, the ship swept from side to side;
    // the death panel's Return taken when the ship falls.
protected:
    void FlyOn(int frames)
    {
        for (int i = 0; i < frames && InFlight(); ++i)
        {
            if (!m_bFiring)
            {
                Key(SDL_SCANCODE_COMMA, true);
                m_bFiring = true;
            }
            const bool left = (m_nFlightFrame / 40) % 2 == 0;
            if (m_nFlightFrame % 40 == 0)
            {
                Key(left ? SDL_SCANCODE_D : SDL_SCANCODE_A, false);
                Key(left ? SDL_SCANCODE_A : SDL_SCANCODE_D, true);
            }
            ++m_nFlightFrame;
            if (Gui().IsPanelOpen(kPanelMiniGameDeath) && m_nFlightFrame % 20 == 0)
            {
                ReleaseFlightKeys();
                Tap(SDL_SCANCODE_ESCAPE);
                continue;
            }
            if (!Frame())
                break;
        }
        if (!InFlight())
            ReleaseFlightKeys();
    }
    void ReleaseFlightKeys()
    {
        Key(SDL_SCANCODE_COMMA, false);
        Key(SDL_SCANCODE_A, false);
        Key(SDL_SCANCODE_D, false);
        m_bFiring = false;
        m_nFlightFrame = 0;
    }

    // The quick save (F5) and, a moment later, the quick load (F9) of what it saved.
    void SaveAndLoad()
    {
        if (!Settle())
            return;
        ++m_Counts.saves;
        Tap(SDL_SCANCODE_F5, 10);
        RunUntil([] { return Controlled(); }, 300);
        Run(30);
        ++m_Counts.loads;
        Tap(SDL_SCANCODE_F9, 2);
        AwaitLoad();
        Settle();
    }
    // A load under way takes the player out of control (its loading screen) and gives it back at its end.
    void AwaitLoad()
    {
        if (!RunUntil([] { return !Controlled() || Gui().IsPanelOpen(kPanelLoadingScreen); }, 60))
            Note("the load did not begin");
        RunUntil([] { return Controlled(); }, 600);
    }
    void LoadSlot(const char* slot)
    {
        ++m_Counts.loads;
        g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString(slot), 0, 0));
        AwaitLoad();
        Settle();
    }

    static constexpr const char* kStartSlot = "SoakStart";

    std::mt19937 m_Rng;
    FILE* m_pCsv = nullptr;
    SoakClock::time_point m_Start;
    double m_fNextSample = 0.0;
    uint64_t m_nFrames = 0;
    std::vector<double> m_aFrameMs;
    std::vector<double> m_aFrameCpuMs;
    vesksoak::SoakSample m_Counts;
    bool m_bQuit = false;
    bool m_bFiring = false;
    int m_nFlightFrame = 0;
};

void SoakRun::TravelByMap(const char* tag)
{
    auto* map = Gui().GetPanelAs<CPanelWorldMap>(kPanelWorldMap);
    if (map == nullptr)
        return;
    for (int32_t i = 0; i < map->GetAreaCount(); ++i)
    {
        if (map->GetAreaButton(i)->m_sTag != tag)
            continue;
        ClickAt(map->GetExtent(), map->GetAreaButton(i)->GetExtent());
        if (auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation))
            ClickAt(box->GetExtent(), box->GetOkButton().GetExtent());
        return;
    }
}

TEST_F(SoakRun, TheSampleGamePlaysOnForTheWholeRun)
{
    m_pCsv = std::fopen(g_SoakOptions.csv.c_str(), "w");
    ASSERT_NE(m_pCsv, nullptr) << "cannot write " << g_SoakOptions.csv;
    vesksoak::WriteSoakHeader(m_pCsv);
    vesksoak::WriteSoakHeader(stdout);

    ASSERT_NO_FATAL_FAILURE(BeginNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    m_Start = SoakClock::now();
    m_fNextSample = 0.0;

    // Two styles in the first quick slots, so the number keys have something to switch between.
    CPlayerCreature* player = Player();
    player->AddStyle(0, 1);
    player->AddStyle(1, 1);
    player->m_aStyleMap[0] = 0u;
    player->m_aStyleMap[1] = 1u;
    ASSERT_EQ(Campaign()->SaveGame(kStartSlot, 0), 1) << "the save the fights come back to";
    Sample();

    // The warm-up: every action once, every screen, travel there and back, a flight and a save and load, so
    // what a first use loads or builds once (code paged in, the software GL's compiled draw states, caches
    // filled) comes before the growth after it is judged.
    if (std::getenv("VESK_SOAK_ONLY") == nullptr)
    {
        const std::vector<void (SoakRun::*)()> warmUp = {
            &SoakRun::ActWalk,  &SoakRun::ActFight,  &SoakRun::ActStyle, &SoakRun::ActTalk,
            &SoakRun::ActTravel, &SoakRun::ActTravel, &SoakRun::ActFlight};
        for (auto action : warmUp)
            if (!TimeUp() && Settle())
                (this->*action)();
        for (int screen = 0; screen < 6 && !TimeUp(); ++screen)
            if (Settle())
                OpenScreen(screen);
        if (!TimeUp())
            SaveAndLoad();
        Note("warm-up done");
    }

    double nextSave = g_SoakOptions.saveMinutes * 60.0;
    // Weights of the actions: walks most, then fights, screens, styles, travel, talks and flights.
    std::vector<std::pair<int, void (SoakRun::*)()>> actions = {
        {6, &SoakRun::ActWalk}, {4, &SoakRun::ActFight},  {4, &SoakRun::ActScreens}, {2, &SoakRun::ActStyle},
        {2, &SoakRun::ActTravel}, {2, &SoakRun::ActTalk}, {1, &SoakRun::ActFlight},
    };
    // VESK_SOAK_ONLY=<index> plays one action only (for looking into one of them).
    if (const char* only = std::getenv("VESK_SOAK_ONLY"))
    {
        const size_t index = size_t(std::atoi(only));
        if (index < actions.size())
            actions = {{1, actions[index].second}};
    }
    int totalWeight = 0;
    for (const auto& action : actions)
        totalWeight += action.first;
    while (!TimeUp())
    {
        if (!Settle())
        {
            // Still not back: the game is reloaded from the start's save.
            LoadSlot(kStartSlot);
            continue;
        }
        if (ElapsedSeconds() >= nextSave)
        {
            SaveAndLoad();
            nextSave += g_SoakOptions.saveMinutes * 60.0;
            continue;
        }
        int pick = int(m_Rng() % uint32_t(totalWeight));
        for (const auto& action : actions)
        {
            if (pick < action.first)
            {
                if (std::getenv("VESK_SOAK_VERBOSE") != nullptr)
                    std::fprintf(stderr, "soak %.1fs: action %d\n", ElapsedSeconds(), int(&action - actions.data()));
                (this->*action.second)();
                break;
            }
            pick -= action.first;
        }
    }
    Sample();
    EXPECT_FALSE(m_bQuit) << "the main loop ended before the run was over";
    // VESK_SOAK_QUICK_EXIT ends the process here, with everything still allocated: a heap profiler then
    // lists what the run holds at its end.
    if (std::getenv("VESK_SOAK_QUICK_EXIT") != nullptr)
    {
        std::fflush(nullptr);
        _exit(0);
    }
    std::printf("soak: %llu frames, %u saves, %u loads, %u flights, %u travels\n", (unsigned long long)m_nFrames,
                m_Counts.saves, m_Counts.loads, m_Counts.flights, m_Counts.travels);
}

} // namespace

// Reads the soak's own flags (and leaves GoogleTest's), sets the headless environment unless the caller
// set it, and runs the soak.
int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "vesk_soak: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--minutes")
            g_SoakOptions.minutes = std::atof(value("--minutes"));
        else if (arg == "--seed")
            g_SoakOptions.seed = uint32_t(std::strtoul(value("--seed"), nullptr, 10));
        else if (arg == "--csv")
            g_SoakOptions.csv = value("--csv");
        else if (arg == "--sample-seconds")
            g_SoakOptions.sampleSeconds = std::atof(value("--sample-seconds"));
        else if (arg == "--save-minutes")
            g_SoakOptions.saveMinutes = std::atof(value("--save-minutes"));
        else if (arg == "--help" || arg == "-h")
        {
            std::printf("vesk_soak [--minutes M (60)] [--seed N (1)] [--csv PATH (soak.csv)] "
                        "[--sample-seconds S (60)] [--save-minutes M (5)]\n");
            return 0;
        }
        else
            rest.push_back(argv[i]);
    }
    if (!(g_SoakOptions.minutes > 0.0) || !(g_SoakOptions.sampleSeconds > 0.0) || !(g_SoakOptions.saveMinutes > 0.0))
    {
        std::fprintf(stderr, "vesk_soak: --minutes, --sample-seconds and --save-minutes must be above 0\n");
        return 2;
    }
    // The CSV path is taken before the fixture moves into its scratch folder.
    if (!g_SoakOptions.csv.empty() && g_SoakOptions.csv[0] != '/')
    {
        char here[4096];
        if (getcwd(here, sizeof(here)) != nullptr)
            g_SoakOptions.csv = std::string(here) + "/" + g_SoakOptions.csv;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    int count = int(rest.size());
    rest.push_back(nullptr);
    testing::InitGoogleTest(&count, rest.data());
    return RUN_ALL_TESTS();
}
