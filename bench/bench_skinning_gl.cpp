// Skinning 50 characters a frame on the GL device at 320x240, both ways in the same run: the skinned vertex
// programs (each skin's 18-bone palette uploaded to the bone registers, the card blending the vertices)
// next to "SkinSW" (the same palette built, the processor blending every vertex into the dynamic buffer,
// which a rigid program draws). The sample's 18-bone reedling is loaded twice, once packed for each way
// (software skinning packs its streams differently at load), under two names of the same length. The
// frames run alternately (A-B-B-A) and end with glFinish, so `ratio` is the card's way over the processor's
// on this device (on llvmpipe both "card" and processor are the CPU).
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "render/engineservices.h"

#include "benchmain.h"
#include "glmodelrig.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;
constexpr int kCharacters = 50;
// The second name has the first's length, so renaming the copy moves no offset of the model image.
constexpr char kModel[] = "c_reedling";
constexpr char kSoftwareModel[] = "c_reedlsw2";

std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes)
{
    const std::string from = kModel;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();)
        at = std::copy(kSoftwareModel, kSoftwareModel + from.size(), at);
    return bytes;
}

struct SkinnedCrowds
{
    vesk_bench::GlModelRig rig;
    std::vector<Gob*> card;
    std::vector<Gob*> processor;
    bool ready = false;

    SkinnedCrowds()
    {
        if (!rig.Open({"c_reedling.mdl", "c_reedling.mdx", "6.mab"},
                      {"SkinTexVP", "SkinFlatDecalVP", "LightMappedVP", "NonRimLitVP", "FFVP"}, "skinned",
                      {0.0f, -9.0f, 2.5f}, {0.0f, -6.0f, 5.0f}, kWidth, kHeight, true))
            return;
        rig.files[std::string(kSoftwareModel) + ".mdl"] = Renamed(rig.files["c_reedling.mdl"]);
        rig.files[std::string(kSoftwareModel) + ".mdx"] = rig.files["c_reedling.mdx"];
        // Each crowd is packed the way it is drawn: the setting decides the packing when the model loads.
        ready = Populate(kModel, 0, card) && Populate(kSoftwareModel, 1, processor) &&
                SkinPool(card.front()) == 0 && SkinPool(processor.front()) == 2;
    }

    // The pool the skin's weights and indices were packed into: 2 for software skinning, 0 for the card.
    static int32_t SkinPool(Gob* gob)
    {
        Part* part = gob->FindPart("reedling_skin");
        const SkinNode* skin = part ? AsSkin(part->m_pNode) : nullptr;
        return skin && skin->m_pStreamTable ? skin->m_pStreamTable->pool[1] : -1;
    }

    bool Populate(const char* model, int software, std::vector<Gob*>& out)
    {
        g_bSoftwareSkinning = software;
        for (int i = 0; i < kCharacters; ++i)
        {
            Gob* gob = CreateModelGob(model, nullptr, nullptr, nullptr, nullptr);
            if (!gob)
                return false;
            gob->SetPosition(float(i % 10) - 4.5f, float(i / 10) * 1.2f, 0.0f);
            // Every character in its own pose: the idle animation's arm, started at its own time.
            int32_t status = 0;
            gob->PlayAnimation("pause", 1.0f, 0, float(i) * 0.04f, 0.0f, &status);
            out.push_back(gob);
        }
        return true;
    }

    // One frame of a crowd in its own way: the animation step (identical for both), then every gob's walk.
    double Frame(std::vector<Gob*>& crowd, int software)
    {
        g_bSoftwareSkinning = software;
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        for (Gob* gob : crowd)
        {
            gob->UpdateAnimations(0.02f, true, false);
            gob->Render();
        }
        rig.device->EndScene();
        glFinish();
        return vesk_bench::SecondsSince(start);
    }
};

// Never destroyed: the process ends with the device and its context still current.
SkinnedCrowds& TheCrowds()
{
    static SkinnedCrowds* crowds = new SkinnedCrowds;
    return *crowds;
}

void BM_SkinningFiftyCharacters(benchmark::State& state)
{
    SkinnedCrowds& crowds = TheCrowds();
    if (!crowds.ready)
    {
        state.SkipWithError("no GL device or no sample skinned character");
        return;
    }
    // One untimed frame of each: programs are linked at their first draw.
    crowds.Frame(crowds.card, 0);
    crowds.Frame(crowds.processor, 1);
    vesk_bench::TimeAlternately(
        state, "card_ms", [&] { return crowds.Frame(crowds.card, 0); }, "skinsw_ms",
        [&] { return crowds.Frame(crowds.processor, 1); });
    state.counters["characters"] = kCharacters;
}

} // namespace

BENCHMARK(BM_SkinningFiftyCharacters)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    return vesk_bench::RunBenchmarks(argc, argv);
}
