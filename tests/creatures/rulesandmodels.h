// Test helpers of the creature tests that need numbered rules tables or loadable models: the tables are
// written into the install's override folder and read by a rules object of the test's own, the models are
// written by the model writer and served through the engine's resource callbacks. Both are put back as
// they were when the helper goes.
#pragma once

#include "base/qorresman.h"
#include "combat/rules.h"
#include "scene/hostcallbacks.h"

#include "support/testenv.h"
#include "support/twodabuilder.h"
#include "writers/modelwriter.h"

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace creaturetest
{

class ScopedRulesTables
{
public:
    // `folder` is the install's override folder, which the resource manager reads as "OVERRIDE:".
    explicit ScopedRulesTables(std::string folder) : m_folder(std::move(folder)), m_pPrevious(g_pRules) {}
    ~ScopedRulesTables()
    {
        g_pRules = m_pPrevious;
        if (m_pRules)
            m_pRules->Shutdown();
    }
    ScopedRulesTables(const ScopedRulesTables&) = delete;
    ScopedRulesTables& operator=(const ScopedRulesTables&) = delete;

    // Table `index` of the next Load.
    void Put(int index, const vesktest::TwoDATable& table) { m_tables[index] = table; }

    // Writes the master table and the tables, and makes a rules object over them the process-wide one.
    void Load()
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        const int last = m_tables.empty() ? 0 : m_tables.rbegin()->first;
        for (int i = 0; i <= last; ++i)
        {
            const bool present = m_tables.count(i) != 0;
            const std::string name = "t" + std::to_string(i);
            master.Row({present ? name : "none", "0", "****", "****"});
            if (present)
                vesktest::WriteFile(m_folder + "/" + name + ".2da", vesktest::Build2DAText(m_tables[i]));
        }
        vesktest::WriteFile(m_folder + "/2DAs.2da", vesktest::Build2DAText(master));
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        if (m_pRules)
            m_pRules->Shutdown();
        m_pRules = std::make_unique<CRules>();
        m_pRules->Initialize(); // the "none" rows name missing tables on purpose
        g_pRules = m_pRules.get();
    }

private:
    std::string m_folder;
    std::map<int, vesktest::TwoDATable> m_tables;
    std::unique_ptr<CRules> m_pRules;
    CRules* m_pPrevious;
};

// Models written by the model writer, served by name as the engine asks for them.
class ScopedServedModels
{
public:
    ScopedServedModels() : m_previous(GetHostCallbacks())
    {
        HostCallbacks host = m_previous;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type) {
            const auto found = m_files.find(Lower(std::string(name) + "." + ext));
            if (found == m_files.end() || found->second.empty())
                return static_cast<const uint8_t*>(nullptr);
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 2002;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);
    }
    ~ScopedServedModels() { InstallHostCallbacks(m_previous); }
    ScopedServedModels(const ScopedServedModels&) = delete;
    ScopedServedModels& operator=(const ScopedServedModels&) = delete;

    void Add(const veskwriters::MdlModel& model)
    {
        const veskwriters::BuiltModel built = veskwriters::BuildModel(model);
        m_files[Lower(model.name + ".mdl")] = built.mdl;
        if (!built.mdx.empty())
            m_files[Lower(model.name + ".mdx")] = built.mdx;
    }

    // A model of plain nodes: the root named after the model and the children given.
    static veskwriters::MdlModel Plain(const std::string& name, std::vector<veskwriters::MdlNode> children = {},
                                       const std::string& superModel = "")
    {
        veskwriters::MdlModel model;
        model.name = name;
        model.superModel = superModel;
        model.root = Node(name, std::move(children));
        return model;
    }
    static veskwriters::MdlNode Node(const std::string& name, std::vector<veskwriters::MdlNode> children = {})
    {
        veskwriters::MdlNode node;
        node.kind = veskwriters::kMdlNode;
        node.name = name;
        node.children = std::move(children);
        return node;
    }

private:
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    HostCallbacks m_previous;
    std::map<std::string, std::vector<uint8_t>> m_files;
};

} // namespace creaturetest
