// Models held over a load's teardown: kept for the area they were held for, freed for any other.
#include "app/modelhold.h"

#include "base/resref.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/modelrecords.h"

#include "models/modelfixture.h"

#include <memory>

namespace
{
using namespace vesktest;

class ModelHoldTest : public ModelFixture
{
protected:
    void TearDown() override
    {
        ReleaseHeldModels();
        ModelFixture::TearDown();
    }

    static std::unique_ptr<Gob> Make(const char* model)
    {
        return std::unique_ptr<Gob>(CreateModelGob(model, nullptr, nullptr, nullptr, nullptr));
    }
};

TEST_F(ModelHoldTest, HeldModelsOutliveTheirGobsForTheSameAreaOnly)
{
    Add(SimpleModel("rock"));
    Add(SimpleModel("tree"));
    Add(SimpleModel("idle"));
    Model* idle = LoadModel("idle");
    ASSERT_NE(idle, nullptr);
    std::unique_ptr<Gob> rock = Make("rock");
    std::unique_ptr<Gob> tree = Make("tree");
    ASSERT_TRUE(rock && tree);
    Model* rockModel = rock->m_pModel;

    // Models in use are held; a listed model nobody uses is left as it is.
    HoldModelsForArea(CResRef("ar_one"));
    EXPECT_EQ(HeldModelCount(), 2);
    EXPECT_EQ(idle->m_nRefCount, 0);
    rock.reset();
    tree.reset();
    EXPECT_EQ(FindModel("rock"), rockModel) << "the teardown did not free a held model";
    opens = 0;

    // The same area (names compare without regard to case) keeps them, and a new gob takes the held model.
    KeepHeldModelsOnlyFor(CResRef("AR_ONE"));
    EXPECT_EQ(HeldModelCount(), 2);
    rock = Make("rock");
    EXPECT_EQ(rock->m_pModel, rockModel);
    EXPECT_EQ(opens, 0) << "the model was read again";
    EXPECT_EQ(rockModel->m_nRefCount, 2);

    // Giving the hold up frees what nobody took up again, and nothing else.
    ReleaseHeldModels();
    EXPECT_EQ(HeldModelCount(), 0);
    EXPECT_EQ(FindModel("tree"), nullptr);
    EXPECT_EQ(rockModel->m_nRefCount, 1);
    EXPECT_EQ(FindModel("idle"), idle);

    // Another area gives the hold up at once: its files may hold other models of the same names.
    HoldModelsForArea(CResRef("ar_one"));
    rock.reset();
    KeepHeldModelsOnlyFor(CResRef("ar_two"));
    EXPECT_EQ(HeldModelCount(), 0);
    EXPECT_EQ(FindModel("rock"), nullptr);
    EXPECT_EQ(FindModel("idle"), idle);
}

} // namespace
