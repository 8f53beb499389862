#include "base/qortlktable.h"

bool CQorTlkTable::Fetch(int32_t /*strRef*/, CQorTlkResult& result, int /*parseTokens*/, int /*cache*/)
{
    result.m_sText = "";
    result.m_nEntryValue = -1;
    return false;
}
