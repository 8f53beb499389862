/*
 * Checks how materials are loaded from text (.mat) and binary (.mab) files, compared, copied and
 * shared by number. Files are placed through the texture fixture and read back by the material
 * manager. LoadBinaryMaterial hands the caller a record of its own, whereas GetMaterialById hands
 * out a shared, reference-counted one that goes back through ReleaseMaterial. Materials hold
 * references on their textures, so looking a texture up by name shows whether a material was
 * really freed.
 */
#include "render/material.h"

#include "base/bytecursor.h"
#include "render/texture.h"
#include "texturefixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using vesktest::TextureFixture;

// A ".mab" file: size word, then the 292-byte record.
std::string Mab(int32_t sizeWord, int32_t id, const char* texture0, int32_t renderPath = 3)
{
    std::vector<uint8_t> bytes;
    CByteWriter w(bytes);
    // The size word does not count itself: the record's 292 bytes follow it, making a file of 296.
    w.WriteI32(sizeWord).WriteI32(renderPath).WriteI32(1).WriteI32(1);
    for (float f : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f})
        w.WriteF32(f);
    w.WriteU8(0).WriteU8(1).WriteU16(0);
    for (float f : {0.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f})
        w.WriteF32(f);
    // Filler words. The textures are found through the names further on, so the loader must not
    // depend on these values.
    for (int i = 0; i < 6; ++i)
        w.WriteU32(0xDEADBEEF);
    w.WriteI32(2).WriteI32(3).WriteI32(7);
    // The first name starts 96 bytes into the record. Six names of 32 bytes take it to 288, and
    // the id fills the last 4.
    w.WritePaddedString(texture0, 32);
    for (int i = 0; i < 5; ++i)
        w.WritePaddedString("NULL", 32);
    w.WriteI32(id);
    return std::string(bytes.begin(), bytes.end());
}

class MaterialTest : public TextureFixture
{
protected:
    std::unique_ptr<MaterialRecord> Text(const char* body)
    {
        // Each call uses the same file name "m", so a test can load one body after another. With
        // no "m.mab" present, the load takes the text form. The caller owns the result, which is
        // null if loading fails.
        AddFile("m", "mat", body);
        return std::unique_ptr<MaterialRecord>(GetMaterialManager().LoadBinaryMaterial("m"));
    }
};

} // namespace

TEST_F(MaterialTest, TextMaterialDefaultsAndKeywords)
{
    auto m = Text("Texture0 rock\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->RenderPathID, -1);
    EXPECT_EQ(m->Opacity1, 1);
    EXPECT_FLOAT_EQ(m->Diffuse[1], 0.5f);
    ASSERT_NE(m->Texture[0], nullptr);
    EXPECT_STREQ(m->Texture[0]->GetName(), "rock");
    // Unset texture slots hold the default texture, not null, so they can be dereferenced. The
    // bump and environment maps are null when unset.
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_TRUE(m->Texture[slot]->IsDefaultTexture()) << slot;
    EXPECT_EQ(m->BumpMap, nullptr);
    EXPECT_EQ(m->EnvMap, nullptr);
    EXPECT_EQ(m->m_nBlendSrc, 0);
    EXPECT_EQ(m->m_nBlendDest, 1);

    struct Case
    {
        const char* body;
        int src, dest;
    };
    // Mode 1 gives the pair 0/2 and mode 2 gives 2/3; 0 and the unknown 3 give the default 0/1.
    // Leading blanks, a CRLF ending and a missing newline are accepted, and a leading # disables
    // the line.
    for (const Case& c : {Case{"  blending 2\r\n", 2, 3}, Case{"\tblending 1", 0, 2}, Case{"blending 0", 0, 1},
                          Case{"blending 3", 0, 1}, Case{"#blending 2", 0, 1}})
    {
        auto b = Text(c.body);
        EXPECT_EQ(b->m_nBlendSrc, c.src) << c.body;
        EXPECT_EQ(b->m_nBlendDest, c.dest) << c.body;
    }

    auto comment = Text("#Texture0 rock\nenvmap NULL\nDiffuse 1 0.25 0\nDoubleSided true\n");
    EXPECT_TRUE(comment->Texture[0]->IsDefaultTexture());
    EXPECT_EQ(comment->EnvMap, nullptr);
    EXPECT_FLOAT_EQ(comment->Diffuse[1], 0.25f);
    EXPECT_EQ(comment->DoubleSided, 1);

    auto env = Text("Texture0 glass\nenvmap sky\n");
    ASSERT_NE(env->EnvMap, nullptr);
    EXPECT_EQ(env->EnvMap->GetEnvMapUse(), 1);
    EXPECT_TRUE(env->Texture[0]->IsEnvironmentMapped());
    // Removing the map must also clear the mark it put on the base texture. The name "null" counts
    // as none in lower case here, as "NULL" did in the file above.
    env->SetEnvTexture("null");
    EXPECT_EQ(env->EnvMap, nullptr);
    EXPECT_FALSE(env->Texture[0]->IsEnvironmentMapped());

    EXPECT_EQ(GetMaterialManager().LoadBinaryMaterial("absent"), nullptr);
}

TEST_F(MaterialTest, BinaryMaterialsAreCheckedBeforeTheyAreRead)
{
    AddFile("good", "mab", Mab(292, 5, "bark"));
    std::unique_ptr<MaterialRecord> good(GetMaterialManager().LoadBinaryMaterial("good"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->RenderPathID, 3);
    EXPECT_EQ(good->DoubleSided, 1);
    EXPECT_EQ(good->m_nBlendSrc, 2);
    EXPECT_EQ(good->m_nId, 5);
    EXPECT_STREQ(good->Texture[0]->GetName(), "bark");

    // 296 is the length of the whole file including the size word, which is not what the word has
    // to say.
    AddFile("wrong", "mab", Mab(296, 5, "bark"));
    EXPECT_EQ(GetMaterialManager().LoadBinaryMaterial("wrong"), nullptr);
    // The size word is right, but only 96 bytes of the record follow it.
    AddFile("cut", "mab", Mab(292, 5, "bark").substr(0, 100));
    EXPECT_EQ(GetMaterialManager().LoadBinaryMaterial("cut"), nullptr);
    // A size word that claims more than the file holds is refused before any read.
    AddFile("9", "mab", Mab(1 << 30, 9, "bark"));
    EXPECT_EQ(GetMaterialManager().GetMaterialById(9), nullptr);

    // A name that fills its whole field is cut, not read past.
    std::string unterminated = Mab(292, 6, "");
    // Skips the 4-byte size word and the 96 bytes ahead of the first name, then fills all 32 bytes
    // so that no terminator remains.
    unterminated.replace(4 + 96, 32, std::string(32, 'q'));
    AddFile("long", "mab", unterminated);
    std::unique_ptr<MaterialRecord> cut(GetMaterialManager().LoadBinaryMaterial("long"));
    ASSERT_NE(cut, nullptr);
    // The last of the 32 characters gives way to the terminator, and the neighbouring name stays
    // intact.
    EXPECT_EQ(std::string(cut->m_szNames[0]), std::string(31, 'q'));
    EXPECT_STREQ(cut->m_szNames[1], "NULL");
}

TEST_F(MaterialTest, NumberedMaterialsAreSharedAndFreedWithTheirLastReference)
{
    AddFile("12", "mab", Mab(292, 12, "moss"));
    MaterialManager& manager = GetMaterialManager();
    MaterialRecord* first = manager.GetMaterialById(12);
    MaterialRecord* second = manager.GetMaterialById(12);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Each lookup takes a reference, so each one needs its own ReleaseMaterial.
    EXPECT_EQ(first->m_nRefCount, 2);
    EXPECT_EQ(manager.GetSharedCount(), 1);
    // Looking the texture up must not add a reference, or the final check for its absence could
    // not hold.
    ITexture* moss = FindTexture("moss");
    ASSERT_NE(moss, nullptr);
    manager.ReleaseMaterial(first);
    EXPECT_EQ(manager.GetSharedCount(), 1);
    manager.ReleaseMaterial(second);
    EXPECT_EQ(manager.GetSharedCount(), 0);
    EXPECT_EQ(FindTexture("moss"), nullptr) << "the material's texture reference went with it";
    EXPECT_EQ(manager.GetMaterialById(13), nullptr);
}

TEST_F(MaterialTest, ContentOrderAndTextureSlots)
{
    MaterialRecord a, b;
    EXPECT_EQ(CompareMaterialContent(a, b), 0);
    // The sum differs from 0.5 as a float, so an exact comparison would not return 0 here.
    b.Diffuse[0] = 0.5f + 1e-7f;
    EXPECT_EQ(CompareMaterialContent(a, b), 0) << "floats compare with tolerance";
    b.Diffuse[0] = 0.9f;
    EXPECT_LT(CompareMaterialContent(a, b), 0);
    // The id outranks the colours: Diffuse still puts a first, but the lower id of b now decides
    // the order.
    b.m_nId = -5;
    EXPECT_GT(CompareMaterialContent(a, b), 0);

    Material m;
    m.SetTextureNames("base", nullptr, "", "NULL");
    EXPECT_STREQ(m.Texture[0]->GetName(), "base");
    EXPECT_TRUE(m.Texture[1]->IsDefaultTexture());
    // Slot 7 is out of range and has to be ignored, not written.
    m.SetTexture(7, "ignored");
    Material copy;
    copy.CopyFrom(m);
    // CopyFrom shares the texture instead of loading it again and takes a reference of its own,
    // hence the count of 2.
    EXPECT_EQ(copy.Texture[0], m.Texture[0]);
    EXPECT_EQ(m.Texture[0]->AsTexture()->m_nRefCount, 2);
    m.SetBumpTexture("bumps");
    ASSERT_NE(m.BumpMap, nullptr);
    EXPECT_TRUE(m.CheckBumpmap()) << "not yet processed: accepted";
    // 2 and 3 are the source and destination values that "blending 2" produces.
    EXPECT_TRUE(Material::IsPunchThrough(2, 3));
}

TEST_F(MaterialTest, ANumberedMaterialIsFiledUnderTheNumberAskedAndReleasedByItself)
{
    // "5.mab" says it is material 7; "7.mab" is material 7.
    AddFile("5", "mab", Mab(292, 7, "fern"));
    AddFile("7", "mab", Mab(292, 7, "moss"));
    MaterialManager& manager = GetMaterialManager();
    MaterialRecord* five = manager.GetMaterialById(5);
    ASSERT_NE(five, nullptr);
    // This lookup also takes a second reference on the record, which is why it is released twice
    // below.
    EXPECT_EQ(manager.GetMaterialById(5), five) << "one record for the number, however often asked";
    // The number asked for replaces the 7 stored in the file. Otherwise this record could be
    // mistaken for the real material 7.
    EXPECT_EQ(five->m_nId, 5);
    MaterialRecord* seven = manager.GetMaterialById(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_NE(seven, five);
    EXPECT_STREQ(seven->Texture[0]->GetName(), "moss");
    EXPECT_EQ(manager.GetSharedCount(), 2);

    // Each release takes from the record given, never from another holder's.
    manager.ReleaseMaterial(five);
    // The second release drops the last reference and frees the record along with its "fern"
    // texture; material 7 keeps its own.
    manager.ReleaseMaterial(five);
    EXPECT_EQ(manager.GetSharedCount(), 1);
    EXPECT_EQ(FindTexture("fern"), nullptr);
    ASSERT_NE(FindTexture("moss"), nullptr);
    EXPECT_EQ(seven->m_nRefCount, 1);
    // A record the manager did not hand out is no shared material: releasing it changes nothing.
    std::unique_ptr<MaterialRecord> own(manager.LoadBinaryMaterial("7"));
    ASSERT_NE(own, nullptr);
    // This record has the same number as the shared one, so a release that went by number would
    // take a reference from `seven`. The unique_ptr still owns it, so the manager must not delete
    // it either.
    manager.ReleaseMaterial(own.get());
    EXPECT_EQ(seven->m_nRefCount, 1);
    manager.ReleaseMaterial(seven);
    EXPECT_EQ(manager.GetSharedCount(), 0);
}
