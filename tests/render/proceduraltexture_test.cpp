#include "render/proceduraltexture.h"

#include "render/faketexture.h"

#include <gtest/gtest.h>

namespace
{

// The least a kind must provide; the interface's own behaviour is what is tested.
class PlainProcedural : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;
    void Update() override {}
    void InitFromTexels() override { CopyOwnerTexels(); }
    void ParseLine(const char*) override {}
    void Distort(uint8_t*) override {}
};

} // namespace

TEST(ProceduralTexture, CopiesItsOwnersTexelsAndIsNotLinearByDefault)
{
    vesktest::FakeTexture owner;
    owner.texels = {1, 2, 3, 4, 5};
    PlainProcedural procedural(&owner);
    EXPECT_EQ(procedural.GetOwner(), &owner);
    EXPECT_FALSE(procedural.IsLinear());
    procedural.InitFromTexels();
    EXPECT_EQ(procedural.GetTexelCopy(), owner.texels);

    // An owner whose texels are gone leaves an empty copy.
    owner.texels.clear();
    procedural.CopyOwnerTexels();
    EXPECT_TRUE(procedural.GetTexelCopy().empty());
}
