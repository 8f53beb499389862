#include "app/input/xbinput.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/gameoptions.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "render/enginewindow.h"

#include <cmath>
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

namespace
{

// A release this soon after the press is a tap, and a press this soon after a tap repeats it (ms).
constexpr uint32_t kTapWindowMs = 250;
// Stick positions beyond this count as a direction for the digital and direction-change kinds.
constexpr int kStickDirectionThreshold = 20480;
// Pressures above these count as pressed for the bit-pair kind.
constexpr int kTriggerPressThreshold = 160;
constexpr int kButtonPressThreshold = 40;

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

int StickDirection(int value)
{
    if (value < -kStickDirectionThreshold)
        return -1;
    return value > kStickDirectionThreshold ? 1 : 0;
}

bool IsStickAxis(int control)
{
    return control >= 16 && control <= 19;
}

// Direction of a control for the direction-change kind: stick axes by threshold; the d-pad as the
// pair it belongs to (+1 up or right, -1 down or left).
int DirectionOf(const CXbPadState& pad, int control)
{
    if (IsStickAxis(control))
        return StickDirection(GetPadControlValue(pad, control));
    if (control == 0 || control == 1)
        return GetPadControlValue(pad, 0) - GetPadControlValue(pad, 1);
    if (control == 2 || control == 3)
        return GetPadControlValue(pad, 3) - GetPadControlValue(pad, 2);
    return 0;
}

int TransitionCode(int previous, int current)
{
    static const int kCodes[3][3] = {{-3, -2, 4}, {-1, 0, 1}, {5, 2, 3}};
    return kCodes[previous + 1][current + 1];
}

// Controls whose raw bit is read by the bit-pair kind; the others compare their value with a threshold.
bool IsBitPairDigital(int control)
{
    return (control >= 0 && control <= 3) || control == 10 || control == 11 ||
           (control >= 24 && control <= 26) || (control >= 29 && control <= 38);
}

bool IsBound(const CInputBindings& bindings, int action)
{
    return bindings.GetBinding(action, 1) != 0 || bindings.GetBinding(action, 2) != 0;
}

} // namespace

CXbInput::CXbInput()
{
    m_Devices.Open();
    // Without a controller there is no profile to choose (and no settings section to name after it).
    if (m_Devices.HasController())
        ChooseControllerProfile();
    m_nActivePort = -1;
    m_nSecondPlayerPort = -1;
}

static_assert(kControllerObjectCount == CInputBindings::kObjectCount, "one name per controller object");

void CXbInput::ChooseControllerProfile()
{
    if (const CInputPort* port = m_Devices.GetPort(0))
        for (int index = 0; index < kControllerObjectCount; index++)
            m_aBindings[0].SetObjectName(index, port->objectNames[index]);
    m_aBindings[0].SelectDeviceProfile(m_Devices.GetProductName());
}

CXbInput::~CXbInput()
{
    m_Devices.Close(CInputBindings::UsesXInput());
}

bool CXbInput::RumbleEnabled() const
{
    return g_pAppBase && g_pAppBase->m_pOptions && g_pAppBase->m_pOptions->m_bRumble;
}

int CXbInput::PollDevices()
{
    if (m_Devices.Poll(IsGameWindowActive() != 0, g_hGameWindow))
        ChooseControllerProfile();
    // Also with rumble switched off: the option refuses new requests, and a motor already running must still
    // stop rather than run on for good.
    if (m_Devices.GetConnectedCount() > 0 && IsPortOpen(m_nActivePort))
        m_Devices.UpdateRumble(m_nActivePort, CInputBindings::UsesXInput());
    if (m_nSecondPlayerPort != m_nActivePort && IsPortOpen(m_nSecondPlayerPort))
        m_Devices.UpdateRumble(m_nSecondPlayerPort, CInputBindings::UsesXInput());
    const CInputPort* active = m_Devices.GetPort(m_nActivePort);
    if (active && !active->keyboard)
        m_nActivePort = -1;
    if (m_Devices.GetConnectedCount() == 0)
        return 0;
    return IsPortOpen(m_nActivePort) ? 1 : 0;
}

bool CXbInput::IsPortOpen(int port) const
{
    return m_Devices.IsPortOpen(port);
}

int CXbInput::GetConnectedCount() const
{
    return m_Devices.GetConnectedCount();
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

float CXbInput::ApplyDeadZone(float x, float zone)
{
    const float magnitude = std::fabs(x);
    if (magnitude <= zone)
        return 0.0f;
    const float scaled = (magnitude - zone) / (1.0f - zone);
    return x < 0.0f ? -scaled : scaled;
}

void CXbInput::UpdateControl(CInputControlRecord& r, int port, int control, int kind)
{
    const CInputPort* p = m_Devices.GetPort(port);
    if (!p)
        return;
    const int b = GetPadControlValue(p->current, control);
    const int prev = GetPadControlValue(p->previous, control);
    const uint32_t now = GetTickCount();
    const CInputBindings& bindings = m_aBindings[port];

    // Taps: a short press and release, then a press the same way soon after, counts as a repeat.
    if (b != 0)
    {
        if (r.tapPending && Sign(b) == Sign(r.tapDirection))
        {
            if (now - r.tapTick <= kTapWindowMs)
            {
                r.tapCount++;
                r.tapDirection = r.invert ? -b : b;
            }
            else
            {
                r.tapCount = 0;
            }
            r.tapPending = 0;
            r.tapTick = 0;
            r.heldTimeMs = 0;
        }
        else if (r.tapPending)
        {
            r.tapPending = 0;
            r.tapTick = 0;
            r.heldTimeMs = 0;
            r.tapCount = 0;
        }
        else
        {
            r.heldTimeMs += crt::FloatToInt(g_fFrameTime * 1000.0f);
        }
    }
    else if (prev != 0)
    {
        if (r.heldTimeMs < int32_t(kTapWindowMs))
        {
            r.tapPending = 1;
            r.tapTick = now;
            r.tapDirection = prev;
            if (control == 16)
                r.invert = IsBound(bindings, 2) && IsBound(bindings, 3);
            else if (control == 17)
                r.invert = IsBound(bindings, 0) && IsBound(bindings, 1);
            else
                r.invert = 0;
        }
        r.heldTimeMs = 0;
    }
    if (b == 0 && r.tapCount != 0 && now - r.tapTick > kTapWindowMs)
        r.tapCount = 0;

    bool floatValue = false;
    switch (kind)
    {
    case kInputAnalog:
        floatValue = true;
        if (IsStickAxis(control))
        {
            const CInputPort* active = m_Devices.GetPort(m_nActivePort);
            if ((control == 18 || control == 19) && active && active->mouse && active->mouseState)
            {
                const float sensitivity =
                    float(bindings.GetInputOption(CInputBindings::kOptionMouseSensitivity));
                const float base = sensitivity * 0.5f + 2.5f;
                const float scale = base * base * 0.02475f;
                if (control == 18)
                    r.value += scale * float(active->mouseState->lX);
                else
                {
                    const float look = scale * float(active->mouseState->lY);
                    r.value += bindings.GetInputOption(CInputBindings::kOptionInvert) ? -look : look;
                }
            }
            if (r.value == 0.0f)
            {
                r.value = ApplyDeadZone(float(b) * (1.0f / 32768.0f), p->deadZone[control - 16]);
                if (control == 18 || control == 19)
                    r.value *= 3.0f * float(bindings.GetInputOption(CInputBindings::kOptionStickSensitivity));
            }
        }
        else if (r.value == 0.0f)
        {
            if (control == 0 || control == 3)
                r.value = float(b);
            else if (control == 1 || control == 2)
                r.value = float(-b);
        }
        break;
    case kInputDigital:
        if (IsStickAxis(control))
        {
            if (StickDirection(b) != StickDirection(prev))
                r.nValue = StickDirection(b);
        }
        else if (b != 0 && prev == 0)
        {
            r.nValue = control == 1 || control == 2 ? -1 : 1;
        }
        break;
    case kInputDirectionChange:
        if (r.nValue == 0)
            r.nValue = TransitionCode(DirectionOf(p->previous, control), DirectionOf(p->current, control));
        break;
    case kInputPressure:
        floatValue = true;
        if (b > 0)
            r.value = float(b) * 0.003921569f;
        break;
    case kInputEvent:
        if (control == 27 || control == 28)
            r.nValue = b;
        else if (b != 0 && prev == 0)
            r.nValue = 1;
        else if (b == 0 && prev != 0)
            r.nValue = -1;
        break;
    case kInputBitPair:
    {
        int current;
        int previous;
        if (IsBitPairDigital(control))
        {
            current = b != 0;
            previous = prev != 0;
        }
        else
        {
            const int threshold =
                control == 12 || control == 13 ? kTriggerPressThreshold : kButtonPressThreshold;
            current = b > threshold;
            previous = prev > threshold;
        }
        r.nValue = current | (previous << 1);
        break;
    }
    default:
        r.nValue = 0;
        return;
    }

    const bool active = floatValue ? r.value != 0.0f : r.nValue != 0;
    if (active && g_pAppBase)
        g_pAppBase->ResetIdleTimer();
}

CInputControlTable* CXbInput::BeginRead(ETable table)
{
    BeginRead(m_aTables[table]);
    return &m_aTables[table];
}

void CXbInput::BeginRead(CInputControlTable& t)
{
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
}

bool CXbInput::ReadPort(CInputControlTable& table, int port, bool onlyUnset, bool pickGuiPort)
{
    bool picked = false;
    for (int control = 0; control < kDeviceControlCount; control++)
    {
        const int index = table.GetRecordIndex(control);
        if (index < 0)
            continue;
        CInputControlRecord& record = table.GetRecord(index);
        if (onlyUnset && record.nValue != 0)
            continue;
        UpdateControl(record, port, control, table.GetKind(control));
        // The first port that confirms (record 5 or 9 at 1) becomes the GUI's port.
        if (pickGuiPort && !picked && (index == 5 || index == 9) && record.nValue == 1)
        {
            m_nGuiPort = port;
            m_nConfirmPort = port;
            picked = true;
        }
    }
    return picked;
}

CInputControlTable* CXbInput::ReadActivePortTable(ETable table)
{
    CInputControlTable* t = BeginRead(table);
    if (!IsPortOpen(m_nActivePort))
        return t;
    MapDevicesToPad(m_nActivePort, 0);
    ReadPort(*t, m_nActivePort, false, false);
    return t;
}

CInputControlTable* CXbInput::GetGUIInput(int port)
{
    CInputControlTable* table = BeginRead(kTableGui);
    if (port == -1)
    {
        bool picked = false;
        for (int p = 0; p < kInputPortCount; p++)
        {
            if (!IsPortOpen(p))
                continue;
            MapDevicesToPad(p, 1);
            picked = ReadPort(*table, p, true, !picked) || picked;
        }
        return table;
    }
    if (port < 0 || port >= kInputPortCount)
    {
        QOR_WARNING("CXbInput::GetGUIInput(): Invalid controller port");
        return table;
    }
    if (!IsPortOpen(port))
    {
        QOR_WARNING("CXbInput::GetGUIInput(): No controller connected to given port");
        return table;
    }
    MapDevicesToPad(port, 1);
    m_nGuiPort = port;
    ReadPort(*table, port, false, false);
    return table;
}

CInputControlTable* CXbInput::GetMovieInput()
{
    CInputControlTable* table = BeginRead(kTableMovie);
    for (int p = 0; p < kInputPortCount; p++)
    {
        if (!IsPortOpen(p))
            continue;
        MapDevicesToPad(p, 0);
        ReadPort(*table, p, true, false);
    }
    // One system mouse serves every port.
    const bool click = GetConnectedCount() > 0 && (m_Devices.GetMouseState().rgbButtons[0] & 0x80) != 0 &&
                       (m_Devices.GetPreviousMouseState().rgbButtons[0] & 0x80) == 0;
    for (int record = 0; click && record < 2; record++)
        if (table->GetRecord(record).nValue == 0)
            table->GetRecord(record).nValue = kMoviePointerClick;
    return table;
}

CInputControlTable* CXbInput::GetCombatInput()
{
    return ReadActivePortTable(kTableCombat);
}
CInputControlTable* CXbInput::GetExplorationInput()
{
    return ReadActivePortTable(kTableExploration);
}
CInputControlTable* CXbInput::GetPlaceableInput()
{
    return ReadActivePortTable(kTablePlaceable);
}

void CXbInput::GetMinigameInput(CInputControlTable** first, CInputControlTable** second)
{
    // The second pad is read first: the device mapping publishes the states of the port it mapped last,
    // and those must stay the first player's.
    CInputControlTable* secondTable = nullptr;
    const int secondPort = m_nSecondPlayerPort;
    if (secondPort != m_nActivePort && IsPortOpen(secondPort) && MapDevicesToPad(secondPort, 0))
    {
        BeginRead(m_SecondMinigameTable);
        ReadPort(m_SecondMinigameTable, secondPort, false, false);
        secondTable = &m_SecondMinigameTable;
    }
    CInputControlTable* table = ReadActivePortTable(kTableMinigame);
    if (first)
        *first = table;
    if (second)
        *second = secondTable;
}

void CXbInput::ResetSecondPlayerMinigameTable()
{
    m_SecondMinigameTable = m_aTables[kTableMinigame];
    m_SecondMinigameTable.ClearAll();
}

int CXbInput::OpenSecondPlayerPort()
{
    constexpr int kSecondPlayerPort = 1;
    if (m_nSecondPlayerPort >= 0)
        return m_nSecondPlayerPort;
    if (!m_Devices.OpenSecondControllerPort(kSecondPlayerPort))
        return -1;
    // The first player's bindings and controller functions; the profile and the settings stay the first
    // pad's, so a second pad of another make keeps the first pad's button layout.
    CInputBindings& bindings = m_aBindings[kSecondPlayerPort];
    bindings.AssignBindings(m_aBindings[0]);
    if (const CInputPort* port = m_Devices.GetPort(kSecondPlayerPort))
        for (int index = 0; index < kControllerObjectCount; index++)
            bindings.SetObjectName(index, port->objectNames[index]);
    m_nSecondPlayerPort = kSecondPlayerPort;
    return m_nSecondPlayerPort;
}

void CXbInput::CloseSecondPlayerPort()
{
    if (m_nSecondPlayerPort < 0)
        return;
    m_Devices.CloseSecondControllerPort(CInputBindings::UsesXInput());
    m_nSecondPlayerPort = -1;
}

int CXbInput::Rumble(int motor, float strength, uint32_t /*durationMs*/, int port)
{
    if (!RumbleEnabled())
        return 0;
    if (port == -1)
        port = m_nActivePort;
    if (!IsPortOpen(port))
        return 0;
    m_Devices.StartRumble(port, motor, strength, CInputBindings::UsesXInput());
    return 1;
}

void CXbInput::StopRumble(int port)
{
    if (port == -1)
        port = m_nActivePort;
    if (IsPortOpen(port))
        m_Devices.StopRumble(port, CInputBindings::UsesXInput());
}
