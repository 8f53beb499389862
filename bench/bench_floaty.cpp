// Floating labels per frame. 200 floaty labels over 50 owners are projected through a camera, stacked and
// drawn through the GUI manager, next to projecting the same 200 points alone; and 100 floating label
// panels are moved (SetRect) and drawn next to 100 bare labels moved and drawn, in the same run. The GUI
// draws through its built-in measuring backend, so the figures are the floaties' and panels' own work,
// not the rasteriser's.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "gui/floaty.h"
#include "gui/guilabel.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "scene/camera.h"
#include "screens/panelfloatyhealth.h"
#include "screens/panelfloatylabel.h"
#include "screens/panelfloatytwolabel.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Each benchmark here builds its own FloatyBenchWorld, which writes a small panel layout to a
// temporary directory, starts the resource and GUI managers and publishes them through global
// pointers. The floaty code then reaches the camera through two plain functions: one gives the
// owner's hook point, the other projects it to the screen. The managed run updates the floaties
// and then draws the GUI in each frame, while the other runs call projection, panels or labels
// directly for comparison. Since the world fills globals and empties them again on destruction,
// only one may exist at a time.
constexpr int kFloaties = 200;
// Fewer owners than floaties, so labels meet at the same hook point and have to be stacked: 200
// over 50 gives 4 per owner.
constexpr int kOwners = 50;
constexpr int kPanels = 100;

// The camera every projection goes through, looking along -z from 12 units up.
Camera* g_pBenchCamera = nullptr;

// Spreads the owners along a slanted line in the plane z = 0: owner 0 stands at (-5, -3), owner 49
// at (4.8, 2.88). The remainder keeps larger ids on that line, and the hook name is ignored.
bool BenchHookPoint(uint32_t ownerId, const char*, Vector& point, bool& inScene)
{
    const float i = float(ownerId % kOwners);
    point = Vector(-5.0f + 0.2f * i, -3.0f + 0.12f * i, 0.0f);
    inScene = false;
    return true;
}

// Returns false for a point behind the camera and then leaves x and y untouched, so callers must
// look at the result first. The test is the sign of the dot product with the view direction: from
// z = 12 looking down, a point at z = 2.5 gives 9.5 and passes. g_pBenchCamera must be set.
bool BenchProject(const Vector& point, bool, float& x, float& y)
{
    const Vector toPoint = point - g_pBenchCamera->GetPosition();
    const Vector forward = g_pBenchCamera->GetForward();
    if (toPoint.x * forward.x + toPoint.y * forward.y + toPoint.z * forward.z < 0.0f)
        return false;
    const Vector screen = g_pBenchCamera->WorldToScreen(point, true);
    x = screen.x;
    y = screen.y;
    return true;
}

// Gives each panel class a creator with the same signature, so that it fits the maker table. The
// panel comes from a bare new, so whoever calls the maker takes ownership.
template <class T> CPanelFloatyBase* MakeBenchPanel(CGuiManager* manager)
{
    return new T(manager);
}

// Writes the layout that the panels load. The override directory must already exist, and the count
// of two controls is what the benchmarks later test to see that loading worked.
void PutOneLabelLayout(vesktest::ScopedTempDir& dir)
{
    vesktest::WriteFile(dir.Join("override/onelabel.gui"), vesktest::BuildGff("GUI ", [](CResGFF& gff, const CResStruct& top) {
        // Adds an EXTENT struct to whichever parent is given, as the panel itself and its controls
        // store their rectangles alike.
        auto rect = [&](const CResStruct& parent, int32_t l, int32_t t, int32_t w, int32_t h) {
            CResStruct extent;
            gff.AddStructField(&extent, &parent, "EXTENT", 0);
            gff.WriteFieldInt(&extent, l, "LEFT");
            gff.WriteFieldInt(&extent, t, "TOP");
            gff.WriteFieldInt(&extent, w, "WIDTH");
            gff.WriteFieldInt(&extent, h, "HEIGHT");
        };
        rect(top, 0, 0, 100, 18);
        CResList list;
        gff.AddListField(&list, &top, "CONTROLS");
        for (int32_t id = 0; id < 2; ++id)
        {
            CResStruct control;
            gff.AddListElement(&control, &list, 0);
            gff.WriteFieldString(&control, CQorString(id == 0 ? "Label1" : "Label2"), "TAG");
            gff.WriteFieldInt(&control, id, "ID");
            // The second control sits 2 units right of and below the first, at the same size.
            rect(control, 2 * id, 2 * id, 100, 18);
        }
    }));
}

// The GUI and the floaty lists of one benchmark run.
class FloatyBenchWorld
{
public:
    // The order matters: the alias is registered before the resource manager is given "OVERRIDE:",
    // and the layout is on disk by then. Makers, camera and world functions are in place before
    // the floaty lists are created.
    FloatyBenchWorld()
    {
        m_pBase = std::make_unique<CQorBase>(&m_talk);
        g_pQorBase = m_pBase.get();
        m_pBase->GetAliasList()->AddAlias("OVERRIDE", m_dir.Join("override").c_str());
        vesktest::MakeDirs(m_dir.Join("override"));
        PutOneLabelLayout(m_dir);
        m_pResMan = std::make_unique<CQorResMan>();
        g_pResMan = m_pResMan.get();
        m_pResMan->AddDirectory("OVERRIDE:");
        m_pGui = std::make_unique<CGuiPanelManager>();
        GameObjectServices::Hub().m_pGuiManager = m_pGui.get();
        SetFloatyPanelMaker(kFloatyPanelIconLabel, MakeBenchPanel<CPanelFloatyLabel>);
        SetFloatyPanelMaker(kFloatyPanelTwoLabel, MakeBenchPanel<CPanelFloatyTwoLabel>);
        SetFloatyPanelMaker(kFloatyPanelHealth, MakeBenchPanel<CPanelFloatyHealth>);
        m_pCamera.reset(CreateCamera("benchcamera"));
        m_pCamera->SetViewport(0, 0, 640, 480);
        m_pCamera->SetPosition({0.0f, 0.0f, 12.0f});
        g_pBenchCamera = m_pCamera.get();
        // The hooks carry no pointer to this object, which is why the projection finds its camera
        // through a global.
        CFloatyWorld world;
        world.hookPoint = BenchHookPoint;
        world.project = BenchProject;
        SetFloatyWorld(world);
        CreateFloatyLists();
    }
    // Takes things down from the users to what they use. The floaty lists are dealt with while the
    // GUI manager their panels were made with still exists, and the GUI goes while the resource
    // manager and base are still there. Each global is cleared before its object is destroyed, so
    // none is left dangling for the next world.
    ~FloatyBenchWorld()
    {
        CreateFloatyLists(1);
        SetFloatyWorld(CFloatyWorld());
        for (int kind = 0; kind < kFloatyPanelKinds; ++kind)
            SetFloatyPanelMaker(EFloatyPanelKind(kind), nullptr);
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        m_pGui.reset();
        g_pBenchCamera = nullptr;
        g_pResMan = nullptr;
        m_pResMan.reset();
        g_pQorBase = nullptr;
        m_pBase.reset();
    }
    CGuiPanelManager& Gui() { return *m_pGui; }

private:
    // Members are destroyed in reverse order of declaration, so the directory and the talk table
    // outlast the base and the managers that use them.
    vesktest::ScopedTempDir m_dir;
    CQorTlkTable m_talk;
    std::unique_ptr<CQorBase> m_pBase;
    std::unique_ptr<CQorResMan> m_pResMan;
    std::unique_ptr<CGuiPanelManager> m_pGui;
    std::unique_ptr<Camera> m_pCamera;
};

void BM_FloatiesProjectedStackedAndDrawn(benchmark::State& state)
{
    FloatyBenchWorld world;
    for (int i = 0; i < kFloaties; ++i)
    {
        CFloatyTextParams params;
        // Mixes two text lengths: 67 of the 200 labels say "Critical", the other 133 "-12".
        params.m_sText = i % 3 == 0 ? "Critical" : "-12";
        params.m_fDuration = -1.0f;
        params.m_fStartHeight = 1.5f;
        params.m_fEndHeight = 2.5f;
        CFloatyLabelRecord record;
        // Floaties 0, 50, 100 and 150 share owner 0, and so on, while the ids below run from 1 to
        // 200 without repeats.
        record.objectId = uint32_t(i % kOwners);
        record.id = uint32_t(i + 1);
        GetManagedFloatyList().Add(record, params);
    }
    // Without their layout the panels would have no controls, and the loop would time almost empty
    // drawing. The first floaty, id 1, stands for the rest, as they are made the same way.
    const CFloatyLabel* first = GetManagedFloatyList().FindFloaty(1);
    if (first == nullptr || first->GetPanel() == nullptr || first->GetPanel()->GetControls().size() != 2)
    {
        state.SkipWithError("the floaty panels did not load their layout");
        return;
    }
    for (auto _ : state)
    {
        // The update comes first so that the draw shows this frame's positions. The fixed step
        // keeps the work independent of how fast the machine runs.
        UpdateFloaties(1.0f / 60.0f);
        world.Gui().Draw(1.0f / 60.0f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFloaties);
}
BENCHMARK(BM_FloatiesProjectedStackedAndDrawn);

void BM_SamePointsProjectedAlone(benchmark::State& state)
{
    // Needed here for its camera, which BenchProject reads through the global.
    FloatyBenchWorld world;
    std::vector<Vector> points(kFloaties);
    for (int i = 0; i < kFloaties; ++i)
    {
        bool inScene = false;
        BenchHookPoint(uint32_t(i % kOwners), "camerahook", points[size_t(i)], inScene);
        // Raised by the same 2.5 that the floaties have as end height. Working the points out
        // beforehand leaves only the projection in the timed loop.
        points[size_t(i)].z += 2.5f;
    }
    for (auto _ : state)
    {
        for (const Vector& point : points)
        {
            float x = 0.0f;
            float y = 0.0f;
            benchmark::DoNotOptimize(BenchProject(point, false, x, y));
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFloaties);
}
BENCHMARK(BM_SamePointsProjectedAlone);

void BM_FloatingLabelPanelsMovedAndDrawn(benchmark::State& state)
{
    FloatyBenchWorld world;
    // Declared after the world, so the panels are destroyed before the GUI manager they were
    // given.
    std::vector<std::unique_ptr<CPanelFloatyTwoLabel>> panels;
    for (int i = 0; i < kPanels; ++i)
    {
        panels.push_back(std::make_unique<CPanelFloatyTwoLabel>(&world.Gui()));
        panels.back()->SetText("-12", 1.0f, 0.3f, 0.2f, 1, 1);
    }
    if (panels.front()->GetControls().size() != 2)
    {
        state.SkipWithError("the floating label panels did not load their layout");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kPanels; ++i)
        {
            // Adding the frame number moves each panel by one pixel per frame, so no call sets the
            // position it already has. Panel 99 in frame 1 lands at 694 % 600 = 94 and 1288 % 440
            // = 408.
            panels[size_t(i)]->SetRect((i * 7 + frame) % 600, (i * 13 + frame) % 440, -1, -1);
            panels[size_t(i)]->Draw(1.0f / 60.0f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanels);
}
BENCHMARK(BM_FloatingLabelPanelsMovedAndDrawn);

void BM_BareLabelsMovedAndDrawn(benchmark::State& state)
{
    FloatyBenchWorld world;
    std::vector<std::unique_ptr<CGuiLabel>> labels;
    for (int i = 0; i < kPanels; ++i)
    {
        labels.push_back(std::make_unique<CGuiLabel>());
        labels.back()->GetText().SetText("-12");
    }
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kPanels; ++i)
        {
            // Follows the same path as the panels above, so the difference between the two runs is
            // the panel around the label and not the movement.
            labels[size_t(i)]->SetExtent({(i * 7 + frame) % 600, (i * 13 + frame) % 440, 20, 18});
            labels[size_t(i)]->Draw(1.0f / 60.0f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPanels);
}
BENCHMARK(BM_BareLabelsMovedAndDrawn);
} // namespace
