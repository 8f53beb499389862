/*
 * Fills material records from text or binary files, turns the texture names they carry into
 * counted texture references, and sets the blend state around a draw. Loading runs in two stages:
 * ParseLine or ReadBinary stores plain values and names, then ResolveTextures takes the
 * references. The manager files numbered records in a list sorted by id and one sorted by content,
 * while a third list owns them and decides what is deleted. Device state outlives a draw, so each
 * ApplyBlend form needs its matching RestoreBlend form, with the blend pair unchanged in between.
 */
#include "render/material.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "models/enginefile.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/itexture.h"
#include "render/textureregistry.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// ApplyBlend and RestoreBlend write this beside D3DRS_ZWRITEENABLE, so the two assignments belong
// together. It starts at 1 because Direct3D starts with Z writes on.
int g_bZWriteShadow = 1;

namespace
{

// The engine's alpha reference outside punch-through drawing.
constexpr DWORD kDefaultAlphaRef = 2;
// Punch-through drawing keeps texels whose alpha is above 0.35.
constexpr DWORD kPunchThroughAlphaRef = 89;

// The match is case-sensitive, so "null" counts as a real texture name here, while SetBumpTexture
// and SetEnvTexture recognise the word in any case.
bool IsNullName(const char* name)
{
    return !name || !*name || std::strcmp(name, "NULL") == 0;
}

// Both branches hand back a counted reference, so the holder can release a slot without knowing
// whether it got the default texture.
ITexture* TextureOrDefault(const char* name)
{
    return IsNullName(name) ? AddRefTexture(GetDefaultTexture()) : GetTexture(name);
}

// Sets the comparison and its reference value but not D3DRS_ALPHATESTENABLE; the test has an
// effect only where other code has enabled it.
void SetAlphaTest(DWORD reference)
{
    SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    SetRenderState(D3DRS_ALPHAREF, reference);
}

// The field must hold kMaterialNameSize bytes. Longer names are cut to 31 characters plus the
// terminator, and null becomes an empty string.
void CopyName(char* field, const char* name)
{
    std::snprintf(field, kMaterialNameSize, "%s", name ? name : "");
}

// Float equality with the comparator's tolerance; otherwise -1 or 1 by order.
int CompareFloat(float a, float b)
{
    if (a == 0.0f && b == 0.0f)
        return 0;
    // Squaring both sides avoids a root: the test is |a - b| <= 0.00005 * |a + b|, about one part
    // in ten thousand. 1.0 and 1.00005 are equal (0.00005 against 0.0001), 1.0 and 1.001 are not.
    // The sign test keeps values on opposite sides of zero apart.
    if ((a < 0.0f) == (b < 0.0f) && (a - b) * (a - b) <= 2.5e-9f * (a + b) * (a + b))
        return 0;
    return a < b ? -1 : 1;
}

// The components only decide whether the vectors differ; the order then comes from the squared
// lengths. (1, 0, 0) against (0.5, 0.5, 0.5) compares 1 with 0.75 and gives 1.
int CompareVector(const float* a, const float* b)
{
    for (int i = 0; i < 3; ++i)
        if (CompareFloat(a[i], b[i]) != 0)
        {
            const float la = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
            const float lb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
            return la < lb ? -1 : 1;
        }
    return 0;
}

} // namespace

// ---- Material -------------------------------------------------------------------------------------------

Material::~Material()
{
    ReleaseTextures();
}

// Each pointer is cleared after its release, so the destructor running after Clear does not give
// the same reference back twice.
void Material::ReleaseTextures()
{
    for (ITexture*& texture : Texture)
    {
        ReleaseTexture(texture);
        texture = nullptr;
    }
    ReleaseTexture(BumpMap);
    BumpMap = nullptr;
    ReleaseTexture(EnvMap);
    EnvMap = nullptr;
}

// Overwrites the pointer, so a reference still in the slot would be lost and its texture kept
// alive. The slot index is not checked here; callers pass 0 to 3.
void Material::TakeSlot(int slot, const char* name)
{
    Texture[slot] = TextureOrDefault(name);
}

// EnvMap must be set, and slot 0 must already be filled, or the base texture misses its mark.
// CopyFrom and ResolveTextures therefore take the slots first.
void Material::MarkEnvMap()
{
    EnvMap->SetEnvMapUse(1);
    if (Texture[0])
        Texture[0]->SetEnvironmentMapped(true);
}

void Material::SetTextureNames(const char* t0, const char* t1, const char* t2, const char* t3)
{
    // This also drops the bump and environment maps, which are not taken again here. The names are
    // read after the release, so they must not depend on one of these textures staying alive.
    ReleaseTextures();
    const char* names[4] = {t0, t1, t2, t3};
    for (int slot = 0; slot < 4; ++slot)
        TakeSlot(slot, names[slot]);
}

void Material::CopyFrom(const Material& other)
{
    // Releasing first would destroy the texture pointers that the copy is about to read names
    // from. m_nRefCount is not copied below, because it counts the holders of this object and not
    // of its content.
    if (&other == this)
        return;
    ReleaseTextures();
    RenderPathID = other.RenderPathID;
    CubeMultiplier = other.CubeMultiplier;
    WaterAlpha = other.WaterAlpha;
    BumpMapIsSpecular = other.BumpMapIsSpecular;
    m_nBlendSrc = other.m_nBlendSrc;
    m_nBlendDest = other.m_nBlendDest;
    Falloff = other.Falloff;
    Opacity1 = other.Opacity1;
    Opacity2 = other.Opacity2;
    std::copy(std::begin(other.Diffuse), std::end(other.Diffuse), Diffuse);
    std::copy(std::begin(other.Ambient), std::end(other.Ambient), Ambient);
    BumpCoordMultiplier = other.BumpCoordMultiplier;
    TerrainCoordMultiplier = other.TerrainCoordMultiplier;
    DoubleSided = other.DoubleSided;
    // An empty slot in the source becomes the default texture here, whereas a missing bump or
    // environment map stays null.
    for (int slot = 0; slot < 4; ++slot)
        TakeSlot(slot, other.Texture[slot] ? other.Texture[slot]->GetName() : nullptr);
    if (other.BumpMap)
        BumpMap = GetTexture(other.BumpMap->GetName());
    if (other.EnvMap)
    {
        EnvMap = GetTexture(other.EnvMap->GetName());
        MarkEnvMap();
    }
}

// The old base texture's environment mark is not passed on to a new one in slot 0;
// ReplaceBaseTexture does that.
void Material::SetTexture(int slot, const char* name)
{
    if (slot < 0 || slot > 3)
        return;
    ReleaseTexture(Texture[slot]);
    TakeSlot(slot, name);
}

void Material::SetBumpTexture(const char* name)
{
    ReleaseTexture(BumpMap);
    BumpMap = nullptr;
    if (name && strcasecmp(name, "NULL") != 0)
        BumpMap = GetTexture(name);
}

void Material::SetEnvTexture(const char* name)
{
    ReleaseTexture(EnvMap);
    EnvMap = nullptr;
    if (name && strcasecmp(name, "NULL") != 0)
    {
        EnvMap = GetTexture(name);
        EnvMap->SetEnvMapUse(1);
    }
    // Runs for both outcomes, so removing the environment map also takes the mark off the base
    // texture.
    if (Texture[0])
        Texture[0]->SetEnvironmentMapped(EnvMap != nullptr);
}

void Material::ReplaceBaseTexture(const char* name)
{
    ITexture* old = Texture[0];
    if (!old || old->IsDefaultTexture())
        return;
    // Both properties are read before the release, since that may be the last reference to the old
    // texture.
    const bool temporary = old->IsTemporary();
    const bool environment = old->IsEnvironmentMapped();
    ReleaseTexture(old);
    Texture[0] = GetTexture(name);
    // Only permanence is passed on. The replacement of a temporary texture stays on whichever list
    // it is already on.
    if (!temporary)
        Texture[0]->SetTemporary(false);
    if (environment)
        Texture[0]->SetEnvironmentMapped(true);
}

void Material::SetDownsampleMax(int value, int slot)
{
    if (slot < 0 || slot > 3 || !Texture[slot])
        return;
    // The longest line fits: 14 characters of keyword and space, 11 for -2147483648 and the
    // terminator make 26.
    char line[32];
    std::snprintf(line, sizeof(line), "downsamplemax %d", value);
    ApplyTextureInfoLine(Texture[slot], line);
}

int32_t Material::BindBaseTexture()
{
    // The slot itself is switched to the default texture, not just this one bind, so later calls
    // and GetBaseHandle see the replacement too.
    if (!Texture[0] || Texture[0]->IsMissing())
    {
        ReleaseTexture(Texture[0]);
        Texture[0] = AddRefTexture(GetDefaultTexture());
    }
    Texture[0]->Bind();
    return Texture[0]->GetCurrentHandle();
}

int32_t Material::GetBaseHandle() const
{
    return Texture[0] ? Texture[0]->GetCurrentHandle() : 0;
}

bool Material::HasEnvMap() const
{
    return EnvMap && !EnvMap->IsDefaultTexture() && !EnvMap->IsMissing();
}

void Material::ApplyBlend2D() const
{
    D3DRender::SetBlendFunc(m_nBlendSrc, m_nBlendDest);
    // With D3DCMP_GREATER and 89 of 255 (about 0.349), a texel of alpha 89 is dropped and one of
    // 90 is kept. Other blend pairs leave the alpha test as it was.
    if (IsPunchThrough(m_nBlendSrc, m_nBlendDest))
        SetAlphaTest(kPunchThroughAlphaRef);
}

// Runs for every blend pair and resets just the alpha test; the blend function stays as
// ApplyBlend2D set it.
void Material::RestoreBlend2D() const
{
    SetAlphaTest(kDefaultAlphaRef);
}

void Material::ApplyBlend() const
{
    ApplyBlend2D();
    // An additive surface lets what lies behind it show through, so its depth must not hide things
    // drawn later.
    if (m_nBlendSrc == 0 && m_nBlendDest == 2)
    {
        SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        g_bZWriteShadow = 0;
    }
}

void Material::RestoreBlend() const
{
    RestoreBlend2D();
    // Tests the same fields as ApplyBlend. If the pair changed between the two calls, Z writes
    // would stay off or the shadow would go stale.
    if (m_nBlendSrc == 0 && m_nBlendDest == 2)
    {
        SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        g_bZWriteShadow = 1;
    }
}

bool Material::CheckBumpmap()
{
    if (!BumpMap)
        return false;
    // The kind of an unprocessed texture is not settled yet, so it passes for now and a later call
    // judges it.
    if (!BumpMap->IsProcessed() || BumpMap->IsHeightMap() || BumpMap->IsNormalMap())
        return true;
    char text[80];
    std::snprintf(text, sizeof(text), "Invalid bumpmap: %s.tga", BumpMap->GetName());
    MessageBoxA(nullptr, text, "Invalid Bumpmap!", MB_SYSTEMMODAL);
    // The release comes after the message is built, because the name belongs to the texture. With
    // the pointer cleared, later calls return at the first test and the box does not come up
    // again.
    ReleaseTexture(BumpMap);
    BumpMap = nullptr;
    return false;
}

// ---- MaterialRecord -------------------------------------------------------------------------------------

MaterialRecord::MaterialRecord()
{
    // A name that no file line sets thus resolves to the default texture in slots 0 to 3, and to
    // no bump or environment map.
    for (char* name : m_szNames)
        CopyName(name, "NULL");
}

// Meant for a record that holds no references yet, as the assignments release nothing. With only
// "wall" in name 0, slot 0 gets that texture, slots 1 to 3 the default one, and BumpMap and EnvMap
// stay null.
void MaterialRecord::ResolveTextures()
{
    for (int slot = 0; slot < 4; ++slot)
        TakeSlot(slot, m_szNames[slot]);
    if (!IsNullName(m_szNames[4]))
        BumpMap = GetTexture(m_szNames[4]);
    if (!IsNullName(m_szNames[5]))
    {
        EnvMap = GetTexture(m_szNames[5]);
        MarkEnvMap();
    }
}

// The reads must follow the file layout exactly: 32 bytes of numbers, 4 of flags and padding, 24
// of colours, 24 skipped, 12 for blend pair and count, 192 of names and 4 of id add up to 292.
void MaterialRecord::ReadBinary(const uint8_t* bytes)
{
    CByteReader reader(bytes, size_t(kMaterialRecordSize));
    RenderPathID = reader.ReadI32();
    Opacity1 = reader.ReadI32();
    Opacity2 = reader.ReadI32();
    CubeMultiplier = reader.ReadF32();
    BumpCoordMultiplier = reader.ReadF32();
    TerrainCoordMultiplier = reader.ReadF32();
    Falloff = reader.ReadF32();
    WaterAlpha = reader.ReadF32();
    BumpMapIsSpecular = reader.ReadU8();
    DoubleSided = reader.ReadU8();
    // Padding after the two flag bytes at offsets 32 and 33; the colours start at offset 36.
    reader.Skip(2);
    for (float& v : Diffuse)
        v = reader.ReadF32();
    for (float& v : Ambient)
        v = reader.ReadF32();
    reader.Skip(24); // texture reference words: meaningless in a file
    m_nBlendSrc = reader.ReadI32();
    m_nBlendDest = reader.ReadI32();
    // Read to keep the position in step; GetMaterialById replaces the stored count with 1.
    m_nRefCount = reader.ReadI32();
    for (char* name : m_szNames)
    {
        // Names from files are not trusted to be terminated.
        const uint8_t* field = reader.ReadSpan(kMaterialNameSize);
        // The precision of 31 also limits how far the source is read, which the size argument
        // alone would not do for a field without a terminator.
        if (field)
            std::snprintf(name, kMaterialNameSize, "%.*s", kMaterialNameSize - 1, reinterpret_cast<const char*>(field));
    }
    m_nId = reader.ReadI32();
}

void MaterialRecord::ParseLine(const char* line)
{
    char word[64];
    std::snprintf(word, sizeof(word), "%s", GetFirstWord(line));
    const auto is = [&word](const char* keyword) { return strcasecmp(word, keyword) == 0; };
    // Works only when the line starts with its keyword, which is why LoadTextMaterial strips
    // leading blanks. For "Opacity1 0" the word is 8 characters long and value points at " 0".
    const char* value = line + std::strlen(word);
    const auto flag = [value](uint8_t* field) { ParseFlag(value, field); };
    if (is("RenderPathID"))
        ParseBoolOrInt(value, &RenderPathID);
    else if (is("Opacity1"))
        ParseBoolOrInt(value, &Opacity1);
    else if (is("Opacity2"))
        ParseBoolOrInt(value, &Opacity2);
    else if (is("CubeMultiplier"))
        ParseFloat(value, &CubeMultiplier);
    else if (is("Falloff"))
        ParseFloat(value, &Falloff);
    else if (is("BumpMapIsSpecular"))
        flag(&BumpMapIsSpecular);
    else if (is("WaterAlpha"))
        ParseFloat(value, &WaterAlpha);
    else if (is("DoubleSided"))
        flag(&DoubleSided);
    else if (is("blending"))
    {
        // Mode 1 gives the additive pair (0, 2) and mode 2 the punch-through pair (2, 3). With
        // another number, or one that does not parse, the pair stays as it was.
        int32_t mode = -1;
        ParseBoolOrInt(value, &mode);
        if (mode == 1)
            m_nBlendSrc = 0, m_nBlendDest = 2;
        else if (mode == 2)
            m_nBlendSrc = 2, m_nBlendDest = 3;
    }
    else if (is("Diffuse") || is("Ambient"))
    {
        float* field = is("Diffuse") ? Diffuse : Ambient;
        // Starts from the present colour, so a component ParseVec3 does not write keeps its value.
        Vector v{field[0], field[1], field[2]};
        ParseVec3(value, &v);
        field[0] = v.x;
        field[1] = v.y;
        field[2] = v.z;
    }
    else if (is("BumpCoordMultiplier"))
        ParseFloat(value, &BumpCoordMultiplier);
    else if (is("TerrainCoordMultiplier"))
        ParseFloat(value, &TerrainCoordMultiplier);
    else
    {
        // The order is that of m_szNames: ResolveTextures takes 0 to 3 as slots, 4 as bump map and
        // 5 as environment map. An unknown keyword matches nothing and changes nothing.
        static const char* const kNameKeys[6] = {"Texture0", "Texture1", "Texture2", "Texture3", "bumpmap", "envmap"};
        for (int i = 0; i < 6; ++i)
            if (is(kNameKeys[i]))
                ParseWord(value, m_szNames[i], kMaterialNameSize);
    }
}

int CompareMaterialContent(const MaterialRecord& a, const MaterialRecord& b)
{
    // The id comes first, so records with different ids do not compare equal however alike the
    // rest is.
    if (a.m_nId != b.m_nId)
        return a.m_nId < b.m_nId ? -1 : 1;
    if (a.RenderPathID != b.RenderPathID)
        return a.RenderPathID < b.RenderPathID ? -1 : 1;
    // Flag bytes compare as true or false: 1 and 255 count as the same.
    if ((a.BumpMapIsSpecular != 0) != (b.BumpMapIsSpecular != 0))
        return a.BumpMapIsSpecular ? 1 : -1;
    for (const auto field : {&Material::CubeMultiplier, &Material::WaterAlpha, &Material::Falloff})
        if (int c = CompareFloat(a.*field, b.*field))
            return c;
    if (a.Opacity1 != b.Opacity1)
        return a.Opacity1 < b.Opacity1 ? -1 : 1;
    if (a.Opacity2 != b.Opacity2)
        return a.Opacity2 < b.Opacity2 ? -1 : 1;
    if (int c = CompareFloat(a.BumpCoordMultiplier, b.BumpCoordMultiplier))
        return c;
    if (int c = CompareVector(a.Diffuse, b.Diffuse))
        return c;
    if (int c = CompareVector(a.Ambient, b.Ambient))
        return c;
    if ((a.DoubleSided != 0) != (b.DoubleSided != 0))
        return a.DoubleSided ? 1 : -1;
    if (int c = CompareFloat(a.TerrainCoordMultiplier, b.TerrainCoordMultiplier))
        return c;
    for (int i = 0; i < 6; ++i)
        if (int c = strcasecmp(a.m_szNames[i], b.m_szNames[i]))
            return c < 0 ? -1 : 1;
    return 0;
}

// ---- MaterialManager ------------------------------------------------------------------------------------

namespace
{

// Reads the size word and the record of an open ".mab"; null (with a warning) for another size or a short
// file. The size is checked before anything else is read.
MaterialRecord* ReadBinaryRecord(EngineFile* file, const char* name)
{
    // The file stays open on every return; both callers close it.
    const uint8_t* sizeWord = EngineFileReadBlock(4, file);
    if (!sizeWord)
        return nullptr;
    const int32_t size = int32_t(bytecursor::Load<uint32_t>(sizeWord));
    EngineFileFreeBlock(file, sizeWord);
    if (size != kMaterialRecordSize)
    {
        QOR_WARNING_F("Bad binary material %s.mab.  Size is %d, but engine expects size %d", name, int(size),
                      int(kMaterialRecordSize));
        return nullptr;
    }
    const uint8_t* bytes = EngineFileReadBlock(kMaterialRecordSize, file);
    if (!bytes)
        return nullptr;
    auto* record = new MaterialRecord;
    record->ReadBinary(bytes);
    EngineFileFreeBlock(file, bytes);
    return record;
}

} // namespace

MaterialManager::~MaterialManager()
{
    Clear();
}

// m_owned alone decides what is deleted. The id and content tables point at the same records and
// are just emptied. Counts are ignored, so a pointer a caller still holds from GetMaterialById is
// dead afterwards.
void MaterialManager::Clear()
{
    while (!m_tableStack.empty())
        PopMaterialTable();
    for (MaterialRecord* record : m_owned)
        delete record;
    m_owned.clear();
    m_idTable.clear();
    m_contentTable.clear();
}

// The record is not filed with the manager, so the caller deletes it; ReleaseMaterial would warn
// and keep it.
MaterialRecord* MaterialManager::LoadTextMaterial(const char* name)
{
    EngineFile* file = EngineFileOpen(name, "mat", nullptr);
    if (!file)
        return nullptr;
    auto* record = new MaterialRecord;
    while (char* line = EngineFileReadLineOf(file))
    {
        char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        size_t length = std::strlen(p);
        while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == '\t' || p[length - 1] == '\r' ||
                              p[length - 1] == '\n'))
            p[--length] = '\0';
        if (length == 0 || p[0] == '#')
            continue;
        record->ParseLine(p);
    }
    EngineFileClose(file, 0);
    // Done once after the last line, so a texture name given twice takes a reference for the later
    // one only.
    record->ResolveTextures();
    return record;
}

// The text form is tried only when the binary file does not open. A binary file of the wrong size
// gives null.
MaterialRecord* MaterialManager::LoadBinaryMaterial(const char* name)
{
    EngineFile* file = EngineFileOpen(name, "mab", nullptr);
    if (!file)
        return LoadTextMaterial(name);
    MaterialRecord* record = ReadBinaryRecord(file, name);
    EngineFileClose(file, 0);
    if (record)
        record->ResolveTextures();
    return record;
}

MaterialRecord* MaterialManager::GetMaterialById(int32_t id)
{
    // The position serves twice: as the search result, and as the insertion point for a new
    // record, so m_idTable must not change in between.
    const auto byId = std::lower_bound(m_idTable.begin(), m_idTable.end(), id,
                                       [](const MaterialRecord* r, int32_t key) { return r->m_nId < key; });
    if (byId != m_idTable.end() && (*byId)->m_nId == id)
    {
        ++(*byId)->m_nRefCount;
        return *byId;
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%d", int(id));
    EngineFile* file = EngineFileOpen(name, "mab", nullptr);
    if (!file)
        return nullptr;
    MaterialRecord* record = ReadBinaryRecord(file, name);
    EngineFileClose(file, 0);
    if (!record)
        return nullptr;
    // The record is filed under the number it was asked by: filed under the id its file stores, the next
    // request for the number would read the file again and two records would share one id.
    if (record->m_nId != id)
    {
        QOR_WARNING_F("Binary material %s.mab stores the id %d; it is filed under %d.", name, int(record->m_nId),
                      int(id));
        record->m_nId = id;
    }
    m_idTable.insert(byId, record);
    const auto content = std::upper_bound(m_contentTable.begin(), m_contentTable.end(), record,
                                          [](const MaterialRecord* a, const MaterialRecord* b) {
                                              return CompareMaterialContent(*a, *b) < 0;
                                          });
    m_contentTable.insert(content, record);
    m_owned.push_back(record);
    record->m_nRefCount = 1;
    record->ResolveTextures();
    return record;
}

void MaterialManager::ReleaseMaterial(MaterialRecord* record)
{
    if (!record)
        return;
    // By the record itself: a lookup by id or content could find a record another caller holds.
    if (std::find(m_owned.begin(), m_owned.end(), record) == m_owned.end())
    {
        QOR_WARNING_F("MaterialManager::ReleaseMaterial(): material %d is not a shared material.", int(record->m_nId));
        return;
    }
    // Compares the count before the decrement: 2 becomes 1 and the record stays, 1 becomes 0 and
    // it is freed.
    if (record->m_nRefCount-- != 1)
        return;
    const auto drop = [record](std::vector<MaterialRecord*>& list) {
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
    };
    drop(m_idTable);
    drop(m_contentTable);
    drop(m_owned);
    delete record;
}

void MaterialManager::PushMaterialTable()
{
    m_tableStack.emplace_back();
}

void MaterialManager::PopMaterialTable()
{
    if (m_tableStack.empty())
        return;
    // A table on the stack owns its records, separately from m_owned.
    for (MaterialRecord* record : m_tableStack.back())
        delete record;
    m_tableStack.pop_back();
}

MaterialManager& GetMaterialManager()
{
    // Never destroyed: shared materials may still hold textures when static destruction runs, after the
    // texture registry has been torn down.
    static MaterialManager* manager = new MaterialManager;
    return *manager;
}
