// The GUI framework's per-frame costs, on the built-in drawing backend (no device): one frame (the
// manager's update and draw) of a panel with 50 controls, and the dispatch of one input event.
#include "gui/guilabel.h"
#include "gui/guipanelmanager.h"
#include "gui/guipanel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// 25 buttons and 25 labels in a grid, the buttons chained as neighbours.
class BenchPanel : public CGuiPanel
{
public:
    explicit BenchPanel(CGuiManager* manager) : CGuiPanel(manager)
    {
        SetExtent({0, 0, 640, 480});
        for (int i = 0; i < 25; ++i)
        {
            auto button = std::make_unique<CGuiButton>();
            button->SetExtent({10 + (i % 5) * 120, 10 + (i / 5) * 90, 100, 30});
            button->GetText().SetText("Button");
            AddControl(button.get());
            auto label = std::make_unique<CGuiLabel>();
            label->SetExtent({10 + (i % 5) * 120, 50 + (i / 5) * 90, 100, 30});
            label->GetText().SetText("A label of text");
            AddControl(label.get());
            m_buttons.push_back(std::move(button));
            m_labels.push_back(std::move(label));
        }
        for (size_t i = 0; i + 1 < m_buttons.size(); ++i)
            m_buttons[i]->SetMoveTo(CGuiSelectable::kRight, m_buttons[i + 1].get());
        SetFocusControl(m_buttons[0].get(), 0);
    }
    ~BenchPanel() override
    {
        for (auto& b : m_buttons)
            ForgetControl(b.get());
        for (auto& l : m_labels)
            ForgetControl(l.get());
    }

    std::vector<std::unique_ptr<CGuiButton>> m_buttons;
    std::vector<std::unique_ptr<CGuiLabel>> m_labels;
};

bool FixedPointer(int32_t& x, int32_t& y)
{
    x = 320;
    y = 240;
    return true;
}

void BM_GuiFrameOf50Controls(benchmark::State& state)
{
    CGuiMouse::SetPositionSource(FixedPointer);
    CGuiPanelManager manager;
    manager.AddPanel(new BenchPanel(&manager), 0, false);
    for (auto _ : state)
        manager.Draw(0.033f);
    CGuiMouse::SetPositionSource(nullptr);
}
BENCHMARK(BM_GuiFrameOf50Controls);

void BM_GuiInputDispatchPerEvent(benchmark::State& state)
{
    CGuiMouse::SetPositionSource(FixedPointer);
    CGuiPanelManager manager;
    manager.AddPanel(new BenchPanel(&manager), 0, false);
    CGuiInput input;
    // A held move right: the event reaches the panel and its focused button every frame.
    input.slots[15] = 3;
    for (auto _ : state)
        manager.HandleInput(input);
    CGuiMouse::SetPositionSource(nullptr);
}
BENCHMARK(BM_GuiInputDispatchPerEvent);

} // namespace
