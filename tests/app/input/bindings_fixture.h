// Shared by the bindings and device-mapping tests: a private folder holding the settings file, and a base
// services object whose talk table names every action, control and option.
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "platform/win32/files.h"

#include "support/testenv.h"
#include "support/tlkbuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace bindingstest
{

constexpr int32_t kControlNames = 130287;

// Answers every string reference: control id n (130287 + n) is "Key<n>" unless named, anything else
// "Text<ref>". A talk-table file can be loaded beside it for its language number.
class NameTable : public CQorTlkTable
{
public:
    NameTable()
    {
        Name(17, "W");
        Name(31, "S");
        Name(200, "Up");
        Name(208, "Down");
        Name(15, "Tab");
        Name(199, "Home");
        Name(0, "None");
        Name(256, "Mouse Left");
    }

    void Name(int control, const char* text) { texts[kControlNames + control] = text; }

    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        auto it = texts.find(strRef);
        if (it != texts.end())
            result.m_sText = it->second.c_str();
        else if (strRef >= kControlNames && strRef <= kControlNames + 265)
            result.m_sText = ("Key" + std::to_string(strRef - kControlNames)).c_str();
        else
            result.m_sText = ("Text" + std::to_string(strRef)).c_str();
        result.m_nEntryValue = -1;
        return true;
    }

    std::map<int32_t, std::string> texts;
};

// The talk-table text of a string reference, as the bindings write it.
inline std::string Text(int32_t strRef)
{
    return "Text" + std::to_string(strRef);
}

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        m_pBase = new CQorBase(&m_table);
        g_pQorBase = m_pBase;
    }
    void TearDown() override
    {
        m_table.Close();
        g_pQorBase = nullptr;
        delete m_pBase;
        SetModuleFileNameOverride("");
    }

    // Loads a one-entry talk-table file so that the table reports `language`.
    void SetLanguage(uint32_t language)
    {
        if (!m_bAliasAdded)
            m_pBase->GetAliasList()->AddAlias("LOCALIZEDROOT", "English");
        m_bAliasAdded = true;
        vesktest::TlkOptions options;
        options.language = language;
        vesktest::WriteTlk(m_dir.Join("English/dialog.tlk"), {{0, "text"}}, options);
        ASSERT_TRUE(m_table.Load("LOCALIZEDROOT:dialog"));
    }

    std::string IniPath() const { return m_dir.Join("VeskRealm.ini"); }
    // Appends lines to the settings file.
    void AddToIni(const std::string& text)
    {
        std::string content = vesktest::FileExists(IniPath()) ? vesktest::ReadFile(IniPath()) : "";
        vesktest::WriteFile(IniPath(), content + text);
    }
    std::string Stored(const char* section, const std::string& key) const
    {
        return SettingsSerializer::ReadString(section, key.c_str(), "<absent>", true);
    }

    vesktest::ScopedTempDir m_dir;
    // A talk-table file without the token table asserts; the boxes are kept here.
    vesktest::BoxCapture m_boxes;
    NameTable m_table;
    CQorBase* m_pBase = nullptr;
    bool m_bAliasAdded = false;
};

} // namespace bindingstest
