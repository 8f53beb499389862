// Shared fixture of the 2DA tests: the resource fixture with 2DA files written into "override" and the
// folder mounted once they are all there (the folder source lists its files when it is added).
#pragma once

#include "base/2da.h"
#include "qorres_fixture.h"
#include "support/twodabuilder.h"

#include <memory>
#include <string>

namespace twodatest
{

class TwoDATest : public restest::ResManTest
{
protected:
    void Put2DA(const std::string& name, const std::string& bytes)
    {
        Put("override/" + name + ".2da", bytes);
    }
    void Mount() { ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1); }

    // A table named `name`, loaded; `loaded` receives Load2DArray's result.
    std::unique_ptr<C2DA> Load(const std::string& name, bool* loaded = nullptr)
    {
        auto table = std::make_unique<C2DA>(CResRef(name.c_str()), 0);
        const bool ok = table->Load2DArray();
        if (loaded)
            *loaded = ok;
        return table;
    }
};

} // namespace twodatest
