#include "app/input/xbinput.h"

#include "base/qordebug.h"

#include <cstring>

CInputControlTable::CInputControlTable()
{
    std::memset(m_aMap, -1, sizeof(m_aMap));
    std::memset(m_aKind, 0, sizeof(m_aKind));
    ClearAll();
}

void CInputControlTable::SetControl(int control, int record, int kind)
{
    if (control < 0 || control >= kDeviceControlCount || record < 0 || record >= kInputRecordCount)
    {
        QOR_WARNING("CInputControlTable::SetControl(): control index out of range");
        return;
    }
    m_aMap[control] = static_cast<int8_t>(record);
    m_aKind[control] = static_cast<int8_t>(kind);
}

int CInputControlTable::GetRecordIndex(int control) const
{
    return control >= 0 && control < kDeviceControlCount ? m_aMap[control] : -1;
}

int CInputControlTable::GetKind(int control) const
{
    return control >= 0 && control < kDeviceControlCount ? m_aKind[control] : 0;
}

CInputControlRecord& CInputControlTable::GetRecord(int index)
{
    if (index < 0 || index >= kInputRecordCount)
    {
        QOR_ASSERT("CInputControlTable::GetRecord(): index out of range");
        static CInputControlRecord scratch;
        scratch = {};
        return scratch;
    }
    return m_aRecords[index];
}

const CInputControlRecord& CInputControlTable::GetRecord(int index) const
{
    return const_cast<CInputControlTable*>(this)->GetRecord(index);
}

void CInputControlTable::ClearValues()
{
    for (CInputControlRecord& record : m_aRecords)
        record.nValue = 0;
}

void CInputControlTable::ClearAll()
{
    for (CInputControlRecord& record : m_aRecords)
        record = {};
}

CXbInput::CXbInput() = default;
CXbInput::~CXbInput() = default;

int CXbInput::PollDevices()
{
    if (m_nOpenPortMask == 0)
        return 0;
    return IsPortOpen(m_nActivePort) ? 1 : 0;
}

bool CXbInput::IsPortOpen(int port) const
{
    return port >= 0 && port < kInputPortCount && (m_nOpenPortMask & (1u << port)) != 0;
}

int CXbInput::GetConnectedCount() const
{
    int count = 0;
    for (int port = 0; port < kInputPortCount; ++port)
        count += IsPortOpen(port) ? 1 : 0;
    return count;
}

CInputBindings& CXbInput::GetBindings(int port)
{
    if (port < 0 || port >= kInputPortCount)
    {
        QOR_ASSERT("CXbInput::GetBindings(): Invalid controller port");
        port = 0;
    }
    return m_aBindings[port];
}

CInputControlTable* CXbInput::ReadTable(ETable table)
{
    CInputControlTable& t = m_aTables[table];
    // The first read after start clears whole records; later reads only the values.
    if (!t.HasBeenRead())
    {
        t.ClearAll();
        t.MarkRead();
    }
    else
    {
        t.ClearValues();
    }
    return &t;
}

CInputControlTable* CXbInput::GetGUIInput(int port)
{
    if (port != -1)
    {
        if (port < 0 || port >= kInputPortCount)
            QOR_WARNING("CXbInput::GetGUIInput(): Invalid controller port");
        else if (!IsPortOpen(port))
            QOR_WARNING("CXbInput::GetGUIInput(): No controller connected to given port");
    }
    return ReadTable(kTableGui);
}

CInputControlTable* CXbInput::GetMovieInput()
{
    return ReadTable(kTableMovie);
}
CInputControlTable* CXbInput::GetCombatInput()
{
    return ReadTable(kTableCombat);
}
CInputControlTable* CXbInput::GetExplorationInput()
{
    return ReadTable(kTableExploration);
}
CInputControlTable* CXbInput::GetPlaceableInput()
{
    return ReadTable(kTablePlaceable);
}

void CXbInput::GetMinigameInput(CInputControlTable** first, CInputControlTable** second)
{
    CInputControlTable* table = ReadTable(kTableMinigame);
    if (first)
        *first = table;
    if (second)
        *second = nullptr;
}

int CXbInput::Rumble(int motor, float strength, uint32_t durationMs, int port)
{
    if (port == -1)
        port = m_nActivePort;
    return IsPortOpen(port) ? 1 : 0;
}
