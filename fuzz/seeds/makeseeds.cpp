// Writes the fuzz targets' seed corpora: the resources of the sample data (the install folder the data
// builder wrote with the project's writers, read back through the resource manager as the game reads it),
// sorted by the target that reads them, and small files of the formats the sample data does not hold, made
// with the same writers.
//
//   vesk_fuzz_seeds <install folder> <corpus folder>
//
// Only small files are kept (the corpus lives in the repository). Run it again after the sample data
// changes and commit what changed; inputs that once found a fault are kept by hand and never rewritten.
#include "support/fuzzenv.h"

#include "base/lipsyncdata.h"
#include "base/qorkeytable.h"
#include "base/qorresman.h"
#include "base/resref.h"
#include "support/xlsbuilder.h"
#include "writers/archivewriter.h"
#include "writers/fontwriter.h"
#include "writers/imagewriter.h"
#include "writers/letterwriter.h"
#include "writers/soundwriter.h"
#include "writers/tlkwriter.h"
#include "writers/twodawriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using veskfuzz::Bytes;

namespace
{

constexpr size_t kMaxSeedBytes = 48 * 1024;

fs::path g_corpus;
int g_written = 0;
// What each target already has: the same bytes under another name add nothing.
std::map<std::string, std::set<Bytes>> g_seen;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    if (bytes.size() > kMaxSeedBytes || !g_seen[target].insert(bytes).second)
        return;
    const fs::path folder = g_corpus / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++g_written;
}

void Seed(const std::string& target, const std::string& name, const std::string& text)
{
    Seed(target, name, Bytes(text.begin(), text.end()));
}

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The target that reads a resource of that extension (GFF-based files also go to the GFF target).
const std::map<std::string, std::vector<std::string>> kTargetsByExtension = {
    {"2da", {"twoda"}},      {"lyt", {"layout"}},       {"mab", {"mab"}},       {"mat", {"mat"}},
    {"txi", {"txi"}},        {"tga", {"tga"}},          {"txb", {"txb"}},       {"art", {"areaart"}},
    {"hex", {"hexgrid"}},    {"wok", {"walkmesh"}},     {"ncs", {"script"}},    {"lip", {"lips"}},
    {"bip", {"lips"}},       {"gui", {"gui", "gff"}},   {"dlg", {"dialog", "gff"}},
    {"cre", {"blueprint", "gff"}}, {"are", {"blueprint", "gff"}}, {"sav", {"savegame", "area", "gff"}},
    {"git", {"gff"}},        {"ifo", {"gff"}},          {"ltr", {"letters"}},
    {"trg", {"blueprint", "gff"}}, {"pla", {"blueprint", "gff"}}, {"sto", {"blueprint", "gff"}},
    {"cwd", {"blueprint", "gff"}}, {"snd", {"blueprint", "gff"}}, {"way", {"blueprint", "gff"}},
};

void SeedResource(const std::string& name, uint16_t type, const Bytes& data)
{
    const std::string extension = ResTypeExtension(type).CStr();
    const std::string file = Lower(name) + "." + extension;
    auto found = kTargetsByExtension.find(extension);
    if (found != kTargetsByExtension.end())
        for (const std::string& target : found->second)
            Seed(target, file, data);
    else if (data.size() >= 8 && std::memcmp(data.data() + 4, "V3.2", 4) == 0)
        Seed("gff", file, data);
}

void SeedTable(const CQorKeyTable* table)
{
    for (const veskfuzz::ServedResource& resource : veskfuzz::ServeTableResources(table, 100000))
        if (resource.served)
            SeedResource(resource.name, resource.type, resource.data);
}

// The sample data's archives and loose files, as the game's sources list them.
void SeedInstall(const fs::path& install)
{
    // The resource manager reads the install folder as its working folder, as the game does.
    veskfuzz::ScratchFolder();
    fs::current_path(install);
    veskfuzz::EnsureResourceManager();
    if (g_pResMan->AddKeyFile("HD0:CHITIN"))
        SeedTable(g_pResMan->FindKeyTable("HD0:CHITIN", RESMAN_KIND_KEYFILE));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(install / "Data"))
    {
        const std::string extension = Lower(entry.path().extension().string());
        const std::string relative = fs::relative(entry.path(), install).replace_extension().string();
        std::string alias = "HD0:" + relative;
        for (char& c : alias)
            if (c == '/')
                c = '\\';
        const std::string seedName = Lower(entry.path().filename().string());
        if (extension == ".rim")
        {
            Seed("resimage", seedName, ReadAll(entry.path()));
            if (g_pResMan->AddResourceImage(alias.c_str(), 0, 0))
            {
                SeedTable(g_pResMan->FindResourceImageTable(alias.c_str()));
                g_pResMan->ReleaseResourceImage(alias.c_str());
            }
        }
        else if (extension == ".mod")
        {
            Seed("capsule", seedName, ReadAll(entry.path()));
            if (g_pResMan->AddEncapsulatedFile(alias.c_str(), RESMAN_CAPSULE_BEFORE_IMAGES))
            {
                SeedTable(g_pResMan->FindKeyTable(alias.c_str(), RESMAN_KIND_ENCAPSULATED));
                g_pResMan->RemoveKeyTable(alias.c_str(), RESMAN_KIND_ENCAPSULATED);
            }
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(install / "override"))
    {
        const std::string file = entry.path().filename().string();
        const CQorString name(file.c_str());
        SeedResource(ResRefFromFileName(name).GetTerminated().m_sName, ResTypeFromFileName(name),
                     ReadAll(entry.path()));
    }
    Seed("settings", "veskrealm.ini", ReadAll(install / "VeskRealm.ini"));
    // Models with their vertex data, joined as the model target takes them.
    for (const fs::directory_entry& entry : fs::directory_iterator(install / "override"))
    {
        if (Lower(entry.path().extension().string()) != ".mdl")
            continue;
        fs::path mdx = entry.path();
        mdx.replace_extension(".mdx");
        Seed("model", Lower(entry.path().stem().string()) + ".seed",
             veskfuzz::JoinParts({ReadAll(entry.path()), fs::exists(mdx) ? ReadAll(mdx) : Bytes()}));
    }
    // The cue sheet, and each bank's two descriptions joined as the bank target takes them.
    Seed("cuesheet", "cuesheet.txt", ReadAll(install / "Sound" / "cuesheet.txt"));
    for (const fs::directory_entry& entry : fs::directory_iterator(install / "Sound"))
    {
        const std::string file = entry.path().filename().string();
        const size_t suffix = file.rfind("_xsb.txt");
        if (suffix == std::string::npos)
            continue;
        const std::string bank = file.substr(0, suffix);
        Seed("soundbank", Lower(bank) + ".seed",
             veskfuzz::JoinParts({ReadAll(entry.path()), ReadAll(install / "Sound" / (bank + "_xwb.txt"))}));
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(install / "Sound"))
    {
        const std::string file = Lower(entry.path().filename().string());
        if (entry.path().extension() == ".ogg")
            Seed("ogg", file, ReadAll(entry.path()));
    }
}

// Key file and archive of a few sample resources, joined as the key-file target takes them.
void SeedKeyFile()
{
    const std::vector<veskwriters::BifResource> resources = {
        {2017, "2DA V2.0\n\n   label\n0  one\n"}, {10, "plain text"}, {2037, std::string(56, '\0')}};
    const std::vector<veskwriters::KeyEntry> keys = {{"table", 2017, 0}, {"text", 10, 1}, {"empty", 2037, 2}};
    Seed("keybif", "three.seed",
         veskfuzz::JoinParts({veskwriters::BuildKeyFile({"data\\fuzz.bif"}, keys), veskwriters::BuildBif(resources)}));
}

void SeedImages()
{
    veskwriters::TgaImage plain;
    plain.width = 4;
    plain.height = 2;
    plain.depth = 32;
    for (int i = 0; i < 8; ++i)
        plain.pixels.insert(plain.pixels.end(), {uint8_t(i * 30), 0x80, 0x40, 0xff});
    Seed("tga", "plain32.tga", veskwriters::BuildTga(plain));
    veskwriters::TgaImage rle = plain;
    rle.type = 10;
    rle.id = "id";
    rle.pixels = veskwriters::EncodeRle(plain.pixels, 4);
    Seed("tga", "rle32.tga", veskwriters::BuildTga(rle));
    veskwriters::TgaImage grey;
    grey.type = 3;
    grey.width = 3;
    grey.height = 3;
    grey.depth = 8;
    grey.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    Seed("tga", "grey8.tga", veskwriters::BuildTga(grey));
    veskwriters::TgaImage mapped;
    mapped.type = 1;
    mapped.width = 2;
    mapped.height = 2;
    mapped.depth = 8;
    mapped.colorMapLength = 2;
    mapped.colorMapEntryBits = 24;
    mapped.colorMap = {0, 0, 0, 255, 255, 255};
    mapped.pixels = {0, 1, 1, 0};
    Seed("tga", "mapped8.tga", veskwriters::BuildTga(mapped));

    veskwriters::TxbImage txb;
    txb.width = 4;
    txb.height = 4;
    txb.formatFlags = 4;
    txb.pixels.assign(4 * 4 * 4, 0x7f);
    const std::string txi = "mipmap 0\nfilter 1\n";
    txb.trailing.assign(txi.begin(), txi.end());
    Seed("txb", "plain.txb", veskwriters::BuildTxb(txb));
    veskwriters::TxbImage dxt = txb;
    dxt.compressed = 1;
    dxt.formatFlags = 0;
    dxt.pixels.assign(8 * 1, 0x55);
    dxt.trailing.clear();
    Seed("txb", "dxt1.txb", veskwriters::BuildTxb(dxt));
}

void SeedSounds()
{
    Seed("wav", "tone16.wav", veskwriters::BuildWav(veskwriters::MakeTone(440, 0.05f, 22050, 1, 0.5f), 16));
    Seed("wav", "tone8stereo.wav", veskwriters::BuildWav(veskwriters::MakeTone(220, 0.05f, 11025, 2, 0.5f), 8));
    Seed("ogg", "tone.ogg", veskwriters::BuildOgg(veskwriters::MakeTone(440, 0.2f, 22050, 1, 0.5f)));
}

void SeedTexts()
{
    // A talk table with tokens, a female twin's fallback and an empty entry.
    Seed("tlk", "small.tlk",
         veskwriters::BuildTlk({{1, "Hello <CUSTOM0>"}, {2, "<<literal"}, {0, ""}, {7, "<FullName> waits"}}));
    veskwriters::TwoDATable table;
    table.defaultValue = "none";
    table.columns = {"Name", "Value"};
    table.Row({"alpha", "1"}).Row({"beta with blanks", "0x10"}).Row({"", "2.5"});
    Seed("twoda", "text.2da", veskwriters::Build2DAText(table));
    Seed("twoda", "packed.2da", veskwriters::Build2DAPacked(table));

    vesktest::XlsWorkbook book;
    book.AddTextSheet("Sheet1", {{"label", "a", "b"}, {"r0", "1", "x"}, {"r1", "2", "y"}});
    book.AddTextSheet("Other", {{"label", "c"}, {"r0", "3"}});
    Seed("workbook", "two-sheets.xls", vesktest::BuildXls(book));

    // Save archives: a count, then per file its name length (with the NUL), the name, the length and data.
    Bytes archive;
    CByteWriter writer(archive);
    writer.WriteU32(2);
    for (const std::string& name : {std::string("savenfo.nfo"), std::string("area.sav")})
    {
        writer.WriteU32(uint32_t(name.size() + 1)).WriteString(name).WriteU8(0);
        const std::string data = "contents of " + name;
        writer.WriteU32(uint32_t(data.size())).WriteString(data);
    }
    Seed("savearchive", "two-files.sac", archive);
}

// A small font (the sample's bitmaps are too large to keep): three glyphs of the lower range.
void SeedFont()
{
    std::vector<veskwriters::FontGlyph> glyphs;
    for (uint16_t code : {uint16_t('A'), uint16_t('g'), uint16_t(0xe9)})
    {
        veskwriters::FontGlyph glyph;
        glyph.code = code;
        glyph.width = 6;
        glyph.advance = 1;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 6; ++x)
                glyph.pixels[y * veskwriters::kGlyphCell + x] = uint8_t((x + y) & 3);
        glyphs.push_back(glyph);
    }
    const veskwriters::FontFiles files = veskwriters::BuildFontFiles(16, glyphs);
    const std::string definition =
        veskwriters::BuildFontDefinition("fuzz", "d:\\fonts\\fuzzidx", "d:\\fonts\\fuzzbmp", 1.5f);
    Seed("font", "three.seed",
         veskfuzz::JoinParts({Bytes(definition.begin(), definition.end()), files.index, files.bitmap}));
}

// Letter tables of three letters (the sample's, of the whole alphabet, are too large to keep).
void SeedLetters()
{
    veskwriters::LetterTables tables;
    tables.n = 3;
    const std::vector<float> row = {0.3f, 0.6f, 1.0f};
    for (int position = 0; position < 3; ++position)
    {
        tables.single[position] = row;
        for (int i = 0; i < 3; ++i)
            tables.pair[position].insert(tables.pair[position].end(), row.begin(), row.end());
        for (int i = 0; i < 9; ++i)
            tables.triple[position].insert(tables.triple[position].end(), row.begin(), row.end());
    }
    Seed("letters", "three.ltr", veskwriters::WriteLetterTables(tables));
}

// A spoken line's lip-sync table as text and in its binary form.
void SeedLips()
{
    std::string text = "lip header\r\n1500.0\r\n\r\n\tcount\r\n3\r\nrate\n  4\nframes\n7 0 3\n";
    for (int frame = 0; frame < 3; ++frame)
    {
        text += "  " + std::to_string(frame);
        for (int i = 0; i < 26; ++i)
            text += " " + std::to_string(0.05 * ((i * 7 + frame) % 20));
        text += "\r\n";
    }
    Seed("lips", "three.lip", text);
    CLipSyncData table;
    std::vector<char> copy(text.begin(), text.end());
    if (table.ParseText(copy.data(), copy.data() + copy.size()))
        Seed("lips", "three.bip", table.ToBinary());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <install folder> <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path install = fs::absolute(argv[1]);
    g_corpus = fs::absolute(argv[2]);
    SeedInstall(install);
    SeedKeyFile();
    SeedImages();
    SeedSounds();
    SeedTexts();
    SeedLips();
    SeedFont();
    SeedLetters();
    std::printf("%d seeds written to %s\n", g_written, g_corpus.string().c_str());
    return 0;
}
