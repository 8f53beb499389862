#pragma once

// A model fixture that owns the gobs a test makes and checks, when the test ends, that every gob and part
// went with them.

#include <memory>
#include <vector>

#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelcache.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"

namespace vesktest
{

class GobFixture : public ModelFixture
{
protected:
    void TearDown() override
    {
        gobs.clear();
        GetModelCache().Clear();
        EXPECT_EQ(GetGobCount(), 0);
        EXPECT_EQ(Part::s_nLiveParts, 0);
        ModelFixture::TearDown();
    }

    Gob* Make(const char* model, const char* name = nullptr)
    {
        Gob* gob = CreateModelGob(model, name, nullptr, nullptr, nullptr);
        if (gob)
            gobs.emplace_back(gob);
        return gob;
    }

    void Destroy(Gob* gob)
    {
        for (auto it = gobs.begin(); it != gobs.end(); ++it)
            if (it->get() == gob)
            {
                gobs.erase(it);
                return;
            }
    }

    std::vector<std::unique_ptr<Gob>> gobs;
};

} // namespace vesktest
