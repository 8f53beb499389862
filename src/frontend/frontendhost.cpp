#include "frontend/frontendhost.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "combat/rules.h"

namespace
{
constexpr int32_t kStyleTable = 18;

int32_t StyleCell(int32_t style, int32_t column)
{
    const C2DA* styles =
        g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kStyleTable) : nullptr;
    return styles && style >= 0 && style < styles->GetRowCount() ? styles->GetIntOrZero(style, column) : 0;
}

CFrontEndHost g_DefaultHost;
CFrontEndHost* g_pHost = nullptr;
} // namespace

CFrontEndHost& GetFrontEndHost()
{
    return g_pHost ? *g_pHost : g_DefaultHost;
}

void SetFrontEndHost(CFrontEndHost* host)
{
    g_pHost = host;
}

int32_t CFrontEndHost::GetStyleNameStrRef(int32_t style)
{
    return StyleCell(style, 1);
}

int32_t CFrontEndHost::GetStyleDescStrRef(int32_t style)
{
    return StyleCell(style, 2);
}
