// Font files written into the test's folder with the project's font writer, and the font manager emptied
// around each test. HD0: is the test's folder.
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "d3drender_fixture.h"
#include "fontfiles.h"
#include "render/cachefontmanager.h"
#include "render/d3drender_buffers.h"
#include "render/fcstring.h"
#include "writers/bytes.h"
#include "writers/fontwriter.h"

#include <string>
#include <vector>

namespace vesktest
{

class FontFixture : public D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        m_base->GetAliasList()->AddAlias("HD0", m_dir.Join("").c_str());
        m_base->GetAliasList()->AddAlias("LOCALIZEDFONTS", m_dir.Join("localized").c_str());
        MakeDirs(m_dir.Join("fonts"));
    }
    void TearDown() override
    {
        CCacheFontManager::Get().Clean();
        // Drawn strings leave the text buffer and the shared quad indices behind, both of this test's device.
        ReleaseTextVertexBuffer();
        D3DRender::DestroyBufferPool();
        D3DRenderFixture::TearDown();
    }

    static veskwriters::FontGlyph SolidGlyph(uint16_t code, int width, int rows, int advance = 1, int left = 0)
    {
        return vesktest::SolidGlyph(code, width, rows, advance, left);
    }

    // Writes fonts\<file>idx, fonts\<file>bmp and fonts\<name>.ini.
    void WriteFont(const std::string& name, const std::string& file, uint8_t height,
                   const std::vector<veskwriters::FontGlyph>& glyphs, float scale = 1.0f)
    {
        WriteFontFiles(m_dir, name, file, height, glyphs, scale);
    }

    // Glyphs for every printable ASCII character: `width` wide, 10 rows, advance 1; the blank has no pixels.
    static std::vector<veskwriters::FontGlyph> AsciiGlyphs(int width = 6)
    {
        std::vector<veskwriters::FontGlyph> glyphs;
        for (uint16_t c = 32; c < 127; ++c)
            glyphs.push_back(SolidGlyph(c, c == ' ' ? 0 : width, c == ' ' ? 0 : 10, c == ' ' ? 4 : 1));
        return glyphs;
    }

    static std::u16string U16(const char* text)
    {
        std::u16string out;
        for (const char* p = text; *p; ++p)
            out.push_back(char16_t(static_cast<unsigned char>(*p)));
        return out;
    }

    ScopedQorBase m_base;
};

} // namespace vesktest
