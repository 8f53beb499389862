/*
 * Maps command numbers to handlers: Install fills a slot once, and Run looks the slot up and
 * passes the call on. Each access by number goes through one range check first, so a number
 * outside the table never indexes the array.
 */
#include "script/scriptcommandtable.h"

#include "base/qordebug.h"
#include "base/qorstring.h"

namespace
{
bool IsCommandNumber(int32_t command)
{
    // 1058 is the last number accepted; 1059 and negative numbers are refused.
    return command >= 0 && command < kScriptCommandCount;
}
} // namespace

bool CScriptCommandTable::Install(int32_t command, const char* name, ScriptCommandFn handler)
{
    if (!IsCommandNumber(command) || !handler)
    {
        QOR_ASSERT("CScriptCommandTable::Install(): Invalid command number or handler");
        return false;
    }
    Slot& slot = m_aSlots[command];
    // The first handler stays. The message shows both names, with empty text for a null one
    // because %s needs a string.
    if (slot.handler)
    {
        CQorString message;
        message.Format("CScriptCommandTable::Install(): Command %d installed twice (%s, %s)", command,
                       slot.name ? slot.name : "", name ? name : "");
        QOR_ASSERT(message.CStr());
        return false;
    }
    slot.handler = handler;
    slot.name = name;
    return true;
}

bool CScriptCommandTable::IsInstalled(int32_t command) const
{
    return IsCommandNumber(command) && m_aSlots[command].handler;
}

const char* CScriptCommandTable::GetName(int32_t command) const
{
    return IsInstalled(command) ? m_aSlots[command].name : nullptr;
}

int32_t CScriptCommandTable::GetInstalledCount() const
{
    int32_t count = 0;
    for (const Slot& slot : m_aSlots)
        count += slot.handler ? 1 : 0;
    return count;
}

int32_t CScriptCommandTable::Run(CVirtualMachineCommands& commands, int32_t command,
                                 int32_t argumentCount) const
{
    if (!IsCommandNumber(command))
        return kScriptCommandMissing;
    if (!m_aSlots[command].handler)
    {
        // A number inside the table with no handler warns; one outside it gets the same answer
        // silently.
        QOR_WARNING_F("This qxscript command is not mapped to a function #%d", command);
        return kScriptCommandMissing;
    }
    return m_aSlots[command].handler(commands, command, argumentCount);
}
