#include "models/modellist.h"

#include <cmath>

#include "models/controllercodes.h"
#include "models/modelfixture.h"
#include "models/modelrelease.h"

namespace
{
using namespace vesktest;

class ModelListTest : public ModelFixture
{
};

TEST_F(ModelListTest, NoNameGivesNoModelWithoutOpeningAFile)
{
    for (const char* name : {static_cast<const char*>(nullptr), "", "NULL", "null", "Null"})
        EXPECT_EQ(LoadModel(name), nullptr);
    EXPECT_EQ(opens, 0);
}

TEST_F(ModelListTest, AListedModelIsFoundWithoutAnyCaseAndWithoutReadingAgain)
{
    Add(SimpleModel("chair01", {QuadNode("seat")}));
    Model* chair = LoadModel("chair01");
    ASSERT_NE(chair, nullptr);
    const int opensAfterLoad = opens;
    EXPECT_EQ(LoadModel("Chair01"), chair);
    EXPECT_EQ(LoadModel("CHAIR01"), chair);
    EXPECT_EQ(opens, opensAfterLoad);
    // Handing out a listed model takes no reference.
    EXPECT_EQ(chair->m_nRefCount, 0);
}

TEST_F(ModelListTest, AFileWhoseModelHasAnotherNameIsListedOnceUnderThatName)
{
    Add(SimpleModel("b", {QuadNode("m")}), "a");
    EXPECT_EQ(LoadModel("a"), nullptr);
    EXPECT_TRUE(WarnedAbout("Model name is different from file name: filename=a, modelname=b"));
    Model* b = LoadModel("b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->m_szName, "b");
    // Loading the file again reads it again, but does not list a second copy.
    EXPECT_EQ(LoadModel("a"), nullptr);
    EXPECT_EQ(GetModelListCount(), 1);
    EXPECT_EQ(FindModel("b"), b);
}

TEST_F(ModelListTest, TheListIsSortedWithoutCaseAndKeepsEqualNamesInInsertionOrder)
{
    Model* second = CreateModel("Beta");
    Model* first = CreateModel("alpha");
    Model* third = CreateModel("beta");
    ASSERT_EQ(GetModelListCount(), 3);
    EXPECT_EQ(GetListedModel(0), first);
    EXPECT_EQ(GetListedModel(1), second);
    EXPECT_EQ(GetListedModel(2), third);
    EXPECT_EQ(FindModel("BETA"), second);
    RemoveModelFromList(second);
    EXPECT_EQ(FindModel("beta"), third);
    AddModelToList(second);
}

TEST_F(ModelListTest, TheFromFilesEntryHandsBackTheListedModelOfTheSameName)
{
    Add(SimpleModel("crate", {QuadNode("m")}));
    Model* listed = LoadModel("crate");
    ASSERT_NE(listed, nullptr);
    const BuiltModel built = BuildModel(SimpleModel("crate", {QuadNode("other")}));
    auto streamOf = [](const std::vector<uint8_t>& bytes)
    {
        FILE* file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        return file;
    };
    EXPECT_EQ(LoadModelFromFiles(streamOf(built.mdl), streamOf(built.mdx), nullptr), listed);
    EXPECT_EQ(GetModelListCount(), 1);
    EXPECT_EQ(LoadModelFromFiles(nullptr, streamOf(built.mdx), nullptr), nullptr);
}

TEST_F(ModelListTest, PackedQuaternionsDecodeWithTheirDerivedW)
{
    Quaternion q;
    // x, y, z fields at their middles decode to about 0: nearly the identity.
    DecodeQuaternion32(q, 1023u | 1023u << 11 | 511u << 22);
    EXPECT_NEAR(q.w, 1.0f, 1e-3f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // All fields at their top: x = y = z = 1, longer than 1, so w = 0 and (x, y, z) becomes unit length.
    DecodeQuaternion32(q, 0xFFFFFFFFu);
    EXPECT_EQ(q.w, 0.0f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(q.x, q.y);
    EXPECT_GT(q.z, q.x);

    // 64 bits: z in the top 22 bits of the first word, y across both words, x in the low 21 bits of the
    // second.
    const uint32_t zField = 1u << 21;       // 1.0 - 1 = 0
    const uint32_t yField = 3u << 19;       // 1.5 - 1 = 0.5
    const uint32_t xField = (1u << 20) + 0; // 1.0 - 1 = 0
    DecodeQuaternion64(q, zField << 10 | yField >> 11, (yField & 0x7FF) << 21 | xField);
    EXPECT_FLOAT_EQ(q.y, 0.5f);
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, std::sqrt(0.75f));
}

TEST_F(ModelListTest, ControllerCodesMapToTheValuesOfTheirNodeKind)
{
    struct Case
    {
        uint32_t kind;
        int32_t code;
        ControllerField field;
    };
    const Case cases[] = {
        {kNodeCamera, 8, ControllerField::Position},
        {kNodeLight, 20, ControllerField::Orientation},
        {kNodeSkin, 36, ControllerField::Scale},
        {kNodeLight, 68, ControllerField::LightColor},
        {kNodeLight, 164, ControllerField::LightRimLightColor},
        {kNodeCloth, 108, ControllerField::MeshAlpha},
        {kNodeGob, 68, ControllerField::GobAccuracyMultiplier},
        {kNodeEmitter, 284, ControllerField::EmitterDetonate},
    };
    for (const Case& c : cases)
    {
        const ControllerCode* code = FindControllerCode(c.kind, c.code);
        ASSERT_NE(code, nullptr) << c.kind << " " << c.code;
        EXPECT_EQ(code->m_field, c.field);
    }
    // A code is a value of its own kind only: 68 is a light's colour but nothing of a plain node's.
    EXPECT_EQ(FindControllerCode(kNodeBase, 68), nullptr);
    EXPECT_EQ(FindControllerCode(kNodeMesh, 68), nullptr);
    const ControllerCode* colorEnd = FindControllerCode(kNodeEmitter, 132);
    ASSERT_NE(colorEnd, nullptr);
    EXPECT_EQ(colorEnd->m_nEmitterParam, kEmitColorEnd);
    EXPECT_EQ(colorEnd->m_nValueCount, 3);
    EXPECT_EQ(FindControllerCode(kNodeEmitter, 280)->m_nEmitterParam, kEmitTangentLength);
    EXPECT_EQ(FindControllerByName(kNodeEmitter, "BIRTHRATE")->m_nCode, 164);
}

} // namespace
