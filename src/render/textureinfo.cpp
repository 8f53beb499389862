// Texture information (".txi"): one keyword a line, read into the texture, its font record and its
// procedural object.
#include "base/qordebug.h"
#include "models/enginefile.h"
#include "platform/win32/system.h"
#include "render/proceduraltexture.h"
#include "render/texture.h"
#include "render/textureregistry.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace
{

// Turns texture-information text into settings on a Texture. LoadTextureInfo finds the text and
// keeps it on the texture; ParseTextureInfoText opens it on the engine file stack, ParseOpenFile
// takes it line by line, and ParseTextureInfoLine offers each line to the keyword table, the font
// record and the procedural object in turn. Values are read from right behind the keyword, so a
// line has to start with its keyword. A later load of the same texture parses the kept text again
// instead of opening the file.
constexpr int32_t kTxiPieceLength = 255;

void ReadVec3(const char* value, float* field)
{
    // The vector starts from the current values, so a component that ParseVec3 does not write
    // keeps what it had.
    Vector v{field[0], field[1], field[2]};
    ParseVec3(value, &v);
    field[0] = v.x;
    field[1] = v.y;
    field[2] = v.z;
}

// A texture is split into numx × numy cells; a count below 1 would make cells of no texels at all, so it
// is refused and the count stays as it was.
void ReadCellCount(Texture* texture, const char* keyword, const char* value, int16_t* field)
{
    // Parsed into a local, so the field never holds a refused count: with 4 in the field, "numx 0"
    // leaves 4.
    int16_t count = *field;
    ParseInt16(value, &count);
    if (count < 1)
    {
        QOR_WARNING_F("Texture %s: %s %d refused; a texture has at least one cell across and down.",
                      texture->GetName(), keyword, int(count));
        return;
    }
    *field = count;
}

struct Keyword
{
    const char* name;
    void (*read)(Texture* texture, const char* value);
};

// Builds a row for a keyword that maps onto one member. The lambda captures nothing, which is what
// lets it convert to the plain function pointer in Keyword.
#define TXI_FIELD(keyword, reader, field)                                                                     \
    {keyword, [](Texture* t, const char* value) { reader(value, &t->field); }}

// In the order they are tested ("proceduretype" comes first and is handled on its own).
const Keyword kTextureKeywords[] = {
    TXI_FIELD("m_bIsCompressed", ParseFlag, m_bIsCompressed),
    TXI_FIELD("filerange", ParseInt16, m_nFileRange),
    TXI_FIELD("defaultwidth", ParseInt16, m_nDefaultWidth),
    TXI_FIELD("defaultheight", ParseInt16, m_nDefaultHeight),
    TXI_FIELD("downsamplemax", ParseInt16, m_nDownsampleMax),
    TXI_FIELD("downsamplemin", ParseInt16, m_nDownsampleMin),
    TXI_FIELD("mipmap", ParseFlag, m_bMipmap),
    TXI_FIELD("mipmaplevels", ParseInt16, m_nMipmapLevels),
    TXI_FIELD("filter", ParseInt16, m_nFilter),
    TXI_FIELD("maptexelstopixels", ParseFlag, m_bMapTexelsToPixels),
    TXI_FIELD("gamma", ParseFloat, m_fGamma),
    TXI_FIELD("isbumpmap", ParseBoolOrInt, m_nBumpMapKind),
    TXI_FIELD("clamp", ParseInt16, m_nClamp),
    TXI_FIELD("alphamean", ParseFloat, m_fAlphaMean),
    TXI_FIELD("m_fByteMean", ParseFloat, m_fByteMean),
    TXI_FIELD("isdiffusebumpmap", ParseFlag, m_bDiffuseBumpMap),
    TXI_FIELD("isspecularbumpmap", ParseFlag, m_bSpecularBumpMap),
    TXI_FIELD("bumpmapscaling", ParseFloat, m_fBumpMapScaling),
    {"specularcolor", [](Texture* t, const char* value) { ReadVec3(value, t->m_vSpecularColor); }},
    {"numx", [](Texture* t, const char* value) { ReadCellCount(t, "numx", value, &t->m_nNumX); }},
    {"numy", [](Texture* t, const char* value) { ReadCellCount(t, "numy", value, &t->m_nNumY); }},
    TXI_FIELD("cube", ParseFlag, m_bCube),
    TXI_FIELD("bumpintensity", ParseFloat, m_fBumpIntensity),
    TXI_FIELD("temporary", ParseFlag, m_bTemporaryKey),
    TXI_FIELD("isenvironmentmapped", ParseFlag, m_bEnvironmentMapped),
    TXI_FIELD("envmapalpha", ParseFloat, m_fEnvMapAlpha),
    TXI_FIELD("diffusebumpintensity", ParseFloat, m_fDiffuseBumpIntensity),
    TXI_FIELD("specularbumpintensity", ParseFloat, m_fSpecularBumpIntensity),
    TXI_FIELD("m_bIs3DTexture", ParseFlag, m_bIs3DTexture),
};

#undef TXI_FIELD

// The value is found by skipping the keyword's length in the line itself. The two coordinate lists
// need their text to be open on the engine file stack, and a count above 0 in upperleftcoords is
// what makes LoadTextureInfo keep the record.
void ParseFontLine(TextureFontInfo* font, const char* word, const char* line)
{
    const auto is = [word](const char* keyword) { return strcasecmp(word, keyword) == 0; };
    const auto value = [line](const char* keyword) { return line + std::strlen(keyword); };
    if (is("numchars"))
        ParseBoolOrInt(value("numchars"), &font->numchars);
    else if (is("fontheight"))
        ParseFloat(value("fontheight"), &font->fontheight);
    else if (is("baselineheight"))
        ParseFloat(value("baselineheight"), &font->baselineheight);
    else if (is("texturewidth"))
        ParseFloat(value("texturewidth"), &font->texturewidth);
    else if (is("spacingR"))
        ParseFloat(value("spacingR"), &font->spacingR);
    else if (is("spacingB"))
        ParseFloat(value("spacingB"), &font->spacingB);
    else if (is("upperleftcoords"))
        ParseCountedList(value("upperleftcoords"), font->upperleftcoords);
    else if (is("lowerrightcoords"))
        ParseCountedList(value("lowerrightcoords"), font->lowerrightcoords);
}

// Parses the lines of the file on top of the engine file stack.
void ParseOpenFile(Texture* texture)
{
    while (const char* read = EngineFileReadLine())
    {
        char line[kStreamLineChunk + 2];
        std::snprintf(line, sizeof(line), "%s", read);
        line[std::strcspn(line, "\r\n")] = '\0';
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        const size_t length = std::strlen(p);
        // A long line is handed on in pieces of 255 characters, each parsed as a line of its own:
        // 300 characters give pieces of 255 and 45. Testing at == 0 lets an empty line through
        // once.
        for (size_t at = 0; at == 0 || at < length; at += kTxiPieceLength)
        {
            char piece[kTxiPieceLength + 1];
            std::snprintf(piece, sizeof(piece), "%.*s", kTxiPieceLength, p + at);
            ParseTextureInfoLine(texture, piece);
        }
    }
}

} // namespace

// A match does not end the parse, because the table, the font record and the procedural object all
// get to see the same line. The names in the table differ, so at most one row applies.
void ParseTextureInfoLine(Texture* texture, const char* line)
{
    if (!texture || !line)
        return;
    const char* word = GetFirstWord(line);
    char keyword[64];
    std::snprintf(keyword, sizeof(keyword), "%s", word);
    if (strcasecmp(keyword, "proceduretype") == 0)
    {
        char kind[64] = "";
        ParseWord(line + std::strlen("proceduretype"), kind, sizeof(kind));
        if (kind[0])
        {
            // Set before the later stages run, so the new object's ParseKeyword already receives
            // this same line. The kind is compared with case, unlike the keyword, so "Random"
            // would not turn off m_bLoadFromFile.
            texture->SetProcedural(CreateProceduralTexture(kind, texture));
            if (std::strcmp(kind, "random") == 0 || std::strcmp(kind, "ringtexdistort") == 0)
                texture->m_bLoadFromFile = 0;
        }
    }
    for (const Keyword& entry : kTextureKeywords)
        if (strcasecmp(keyword, entry.name) == 0)
            entry.read(texture, line + std::strlen(entry.name));
    if (texture->m_pFontInfo)
        ParseFontLine(texture->m_pFontInfo, keyword, line);
    if (ProceduralTexture* procedural = texture->GetProcedural())
        procedural->ParseKeyword(line);
    // Runs after every line, not only "downsamplemin": a minimum of 2 sets m_nDownsample to 2
    // again each time, while a minimum of 0 leaves it alone.
    if (texture->m_nDownsampleMin > 0)
        texture->m_nDownsample = texture->m_nDownsampleMin;
}

void ParseTextureInfoText(Texture* texture, const char* text, int32_t length)
{
    if (!texture || !text || length <= 0)
        return;
    // The text is read through the engine file stack so that counted lists can read the lines and raw
    // bytes that follow their keyword.
    FILE* stream = fmemopen(const_cast<char*>(text), size_t(length), "rb");
    EngineFile* file = EngineFileOpenStream(stream);
    if (!file)
    {
        if (stream)
            std::fclose(stream);
        return;
    }
    ParseOpenFile(texture);
    EngineFileClose(file, 0);
}

// m_nTxiState is 0 before the first lookup, 1 once a file was found and 2 when there was none. In
// any state but 0 the name is ignored and the kept text, if there is any, is parsed again.
void LoadTextureInfo(Texture* texture, const char* name)
{
    if (!texture)
        return;
    if (texture->m_nTxiState != 0)
    {
        if (texture->m_nTxiLength > 0 && texture->m_pTxiText)
            ParseTextureInfoText(texture, texture->m_pTxiText, texture->m_nTxiLength);
    }
    else
    {
        // Font lines are parsed only when a record exists, so one is made for the first load and
        // deleted below if no upper-left coordinates came in.
        if (!texture->m_pFontInfo)
            texture->m_pFontInfo = new TextureFontInfo;
        int32_t size = 0;
        EngineFile* file = EngineFileOpen(name, "txi", &size);
        if (file)
        {
            // A negative size stands for -size - 1 bytes: -101 gives 100, and -1 gives 0, which
            // skips the read.
            if (size < 0)
                size = -size - 1;
            if (size > 0)
            {
                if (const uint8_t* block = EngineFileReadBlock(size, file))
                {
                    texture->SetTxiText(reinterpret_cast<const char*>(block), size);
                    EngineFileFreeBlock(file, block);
                }
            }
            EngineFileClose(file, 0);
            if (texture->m_pTxiText)
                ParseTextureInfoText(texture, texture->m_pTxiText, texture->m_nTxiLength);
            texture->m_nTxiState = 1;
        }
        else
        {
            texture->m_nTxiState = 2;
            char message[96];
            std::snprintf(message, sizeof(message), "**** TEXTURE MISSING TEXTURE: %s ****\n", name ? name : "");
            OutputDebugStringA(message);
        }
        if (texture->m_pFontInfo && texture->m_pFontInfo->upperleftcoords.count <= 0)
        {
            delete texture->m_pFontInfo;
            texture->m_pFontInfo = nullptr;
        }
    }
    // Comes last, so the global switch wins over a "mipmap 1" line, on a first load and on a
    // repeated one.
    if (GetNoMipmapTextures())
        texture->m_bMipmap = 0;
}
