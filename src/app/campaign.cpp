/*
 * Holds the state of a running campaign and moves it on frame by frame: tag lookup for objects,
 * per-area counters, nested cutscenes, conversation history, effects and waiting requests. Objects
 * are mostly remembered by id and looked up again at use, so one that has gone reads as null.
 * Cutscene mode is a depth counter: StartCutscene and EndCutscene do the outer work at the first
 * and last level and a smaller part at the levels between. Scripts and other callers leave
 * requests in members, and UpdateAreaAndRequests carries them out later, while Update drives the
 * minigame and the camera.
 */
#include "app/campaign.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/inputstaterequest.h"
#include "app/shellhelpers.h"
#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "combat/combat.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_soundsource.h"
#include "render/guicursor.h"
#include "render/rendersystem.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/verdaninterface.h"
#include "screens/panelcutskip.h"
#include "script/virtualmachine.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "story/conversation.h"
#include "story/conversationpanels.h"
#include "story/cutscenecamera.h"
#include "story/playercamera.h"
#include "story/cutscenestuntmodel.h"
#include "world/area.h"
#include "world/pathfinder.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Number of the effect-definition table in the 2DA manager.
constexpr int32_t kEffectDefinitionTable = 6;
// Effects of this type, and the effect of this definition row, run on the game clock.
constexpr uint16_t kScriptedEffectType = 16;
constexpr int32_t kScriptedEffectRow = 108;

// Camera flag bits that select the cutscene camera's shot.
constexpr uint32_t kFirstShotBit = 6;
// With the first bit at 6, the shots take bits 6 to 13, which are the masks 0x40 to 0x2000.
constexpr uint32_t kShotBitCount = 8;
// The skip prompt's text while a skipped cutscene ends.
constexpr int32_t kSkippingCutsceneStrRef = 34145;

} // namespace

namespace
{
// The player control reads the running camera behaviour of the game's campaign.
int32_t RunningCameraBehaviorType()
{
    // -1 stands for no campaign as well as for a campaign without a running behaviour, so the
    // player control has one value to test.
    return g_pAppBase != nullptr && g_pAppBase->m_pCampaign != nullptr
               ? g_pAppBase->m_pCampaign->GetCameraBehaviorType()
               : -1;
}
} // namespace

CCampaign::CCampaign() : CObjectStorage(this)
{
    // The hook is a plain static function pointer. It finds the campaign through g_pAppBase at
    // every call and holds no pointer to this object.
    CPlayerControl::s_pfnCameraBehaviorType = RunningCameraBehaviorType;
    Camera* camera = CreateCamera("camera");
    if (camera)
        camera->SetFarDistance(1000000.0f);
    // The pointer is stored even when no camera could be made, which is why the methods below test
    // m_pCamera before using it.
    m_pCamera = camera;
    m_pPathFinder = new CPathFinder;
}

// The objects go first, while the camera, the path finder and the stunt models still exist. Each
// pointer is cleared after its delete, so code reached later in the teardown finds null instead of
// freed memory.
CCampaign::~CCampaign()
{
    DeleteCameraAnimModel();
    RemoveAllObjects();
    ResetAllPools();
    // The crusts still playing on the objects go with them.
    CCrustEffect::ClearAll();

    // The array holds plain pointers that the campaign owns. SetSize(0) drops the pointers without
    // freeing the entries, so they are deleted first.
    for (CConvHistEntry* entry : m_aConvHistory)
        delete entry;
    m_aConvHistory.SetSize(0);
    m_pMiniGameList.reset();
    m_nMiniGameListCount = 0;
    delete m_pCamera;
    m_pCamera = nullptr;
    delete m_pPathFinder;
    m_pPathFinder = nullptr;
    delete m_pStuntModels;
    m_pStuntModels = nullptr;
    FreeInMemorySave();

    // The teardown ends a running minigame and cutscene first; whatever is still held goes with the
    // campaign, and a token left behind would hold the input state for good.
    delete m_pMiniGame;
    m_pMiniGame = nullptr;
    delete m_pMiniGameInputToken;
    m_pMiniGameInputToken = nullptr;
    delete m_pCutsceneInputToken;
    m_pCutsceneInputToken = nullptr;

    ClearTagTable();
}

// ---- The world ---------------------------------------------------------------------------------------

CArea* CCampaign::GetActiveArea() const
{
    if (m_pActiveAreaStandIn)
        return m_pActiveAreaStandIn;
    CGameObject* object = GetObjectById(m_nActiveAreaId);
    return object ? object->AsArea() : nullptr;
}

CPlayerCreature* CCampaign::GetPlayerCreature() const
{
    if (m_pPlayerStandIn)
        return m_pPlayerStandIn;
    CGameObject* object = GetObjectByIndex(kObjectTypePlayerCreature, 0, true);
    return object ? object->AsPlayerCreature() : nullptr;
}

CCreature* CCampaign::GetCreatureAt(int32_t slot) const
{
    // The sign is tested before the cast, since slot -1 would turn into 4294967295. Without an
    // active area no creature is handed out, even if the storage still holds some.
    if (slot < 0 || !GetActiveArea())
        return nullptr;
    CGameObject* object = GetSlotObject(kObjectTypeCreature, uint32_t(slot));
    return object ? object->AsCreature() : nullptr;
}

CArea* CCampaign::GetAreaAt(int32_t index) const
{
    if (index < 0 || !GetActiveArea())
        return nullptr;
    CGameObject* object = GetObjectByIndex(kObjectTypeArea, uint32_t(index), true);
    return object ? object->AsArea() : nullptr;
}

CBehaviorCutsceneCamera* CCampaign::GetPlayerCutsceneCamera() const
{
    CPlayerCreature* player = GetPlayerCreature();
    return player && player->m_pCameraManager ? player->m_pCameraManager->GetCutsceneCamera() : nullptr;
}

int32_t CCampaign::IsWidescreen() const
{
    return g_pRenderSystem != nullptr && g_pRenderSystem->GetSettings().m_bWidescreen != 0 ? 1 : 0;
}

uint32_t CCampaign::GetCutsceneSubjectId() const
{
    // By id: the subject may have left the game since the cutscene began.
    return GetObjectById(m_nCutsceneSubjectId) != nullptr ? m_nCutsceneSubjectId : kInvalidObjectId;
}

// No player, no camera manager and a manager with nothing running all come out as 0 here, and 0 is
// turned into -1 for the caller.
int32_t CCampaign::GetCameraBehaviorType() const
{
    CPlayerCreature* player = GetPlayerCreature();
    const int32_t type = player && player->m_pCameraManager ? player->m_pCameraManager->GetRunningType() : 0;
    return type != 0 ? type : -1;
}

// The lowest set shot bit wins: flags 0x180 have bits 7 and 8 set, and the loop returns 1 for bit
// 7. With no shot bit set the result is 0, the same as for the first shot.
int32_t CCampaign::GetCameraFlagIndex() const
{
    for (uint32_t i = 0; i < kShotBitCount; ++i)
    {
        if (m_nCameraFlags & (1u << (kFirstShotBit + i)))
            return int32_t(i);
    }
    return 0;
}

// ---- Time played and difficulty --------------------------------------------------------------------

uint64_t CCampaign::GetClockUs()
{
    return BaseClockMicroseconds();
}

uint64_t CCampaign::GetTimePlayedUs() const
{
    // Adds the time since m_nPlayStartUs to the time carried over from before. With a start of
    // 5,000,000, a clock of 65,000,000 and 120,000,000 carried over, the result is 180,000,000
    // microseconds, or three minutes.
    return GetClockUs() - m_nPlayStartUs + m_nTimePlayedBeforeUs;
}

// Splits the whole seconds and drops the fraction: 3725 seconds give 1 hour, 2 minutes and 5
// seconds. Hours are not wrapped into days, and a null pointer skips that part.
void CCampaign::GetTimePlayed(int32_t* hours, int32_t* minutes, int32_t* seconds) const
{
    const uint64_t totalSeconds = GetTimePlayedUs() / 1000000u;
    if (hours)
        *hours = int32_t(totalSeconds / 3600u);
    if (minutes)
        *minutes = int32_t(totalSeconds / 60u % 60u);
    if (seconds)
        *seconds = int32_t(totalSeconds % 60u);
}

// Keeps a running minimum, so a value equal to or above the stored one is ignored: after 2 has
// been stored, a later 3 changes nothing.
void CCampaign::SetMinCombatDifficulty(uint32_t difficulty)
{
    if (difficulty >= m_nMinCombatDifficulty)
        return;
    m_nMinCombatDifficulty = difficulty;
    D3DLogPrintf("***** New Min Combat Diff: %u\n", difficulty);
}

// ---- Tags ----------------------------------------------------------------------------------------------

namespace
{
// Spreads the keys over the index: raised keys are consecutive and CRCs may share their low bits.
uint32_t TagKeySlot(uint32_t key, uint32_t mask)
{
    // Multiplying by an odd constant keeps different keys different, and the shift folds high bits
    // into the low ones that the mask keeps. The mask has to be a power of two minus one, or some
    // slots could not be reached.
    const uint32_t mixed = key * 0x9E3779B1u;
    return (mixed ^ (mixed >> 15)) & mask;
}
} // namespace

// Looks a key up in an open-addressed index with linear probing and returns the entry's position,
// or m_nTagCount when the key is absent. The index has at least twice as many slots as the table
// has room for entries, so the probe meets an empty slot and ends.
uint32_t CCampaign::FindTagKey(uint32_t key) const
{
    // Before the first tag is added there is no index array, and the mask computed below would be
    // 0xFFFFFFFF.
    if (m_nTagKeyIndexSize == 0)
        return m_nTagCount;
    const uint32_t mask = m_nTagKeyIndexSize - 1;
    for (uint32_t slot = TagKeySlot(key, mask);; slot = (slot + 1) & mask)
    {
        // Slots hold the entry position plus one, so that 0 can mean empty. Entry 0 is stored as
        // 1.
        const uint32_t held = m_pTagKeyIndex[slot];
        if (held == 0)
            return m_nTagCount;
        if (m_pTagTable[held - 1].m_nKey == key)
            return held - 1;
    }
}

// The entry's key must already be written and must not be in the index yet, as no check for
// duplicates is made here. AddObjectTag makes sure of both, and of a free slot.
void CCampaign::IndexTagEntry(uint32_t index)
{
    const uint32_t mask = m_nTagKeyIndexSize - 1;
    uint32_t slot = TagKeySlot(m_pTagTable[index].m_nKey, mask);
    while (m_pTagKeyIndex[slot] != 0)
        slot = (slot + 1) & mask;
    m_pTagKeyIndex[slot] = index + 1;
}

// Returns the n-th object with the tag, counted from 0 in the order added. Say "guard" has CRC 100
// and was added twice: it holds keys 100 and 101, and another tag with CRC 101 was raised to 102.
// n = 1 finds key 101, while a search for the other tag starts at 101, fails the text test there
// and succeeds at 102.
uint32_t CCampaign::GetObjectIdByTag(const CQorString& tag, int32_t n, int32_t typeFilter) const
{
    if (tag.IsEmpty() || m_nTagCount == 0)
        return kInvalidObjectId;
    // The stored text is lower case and the comparison is byte for byte, so the tag has to be
    // passed in lower case to match.
    const uint32_t length = uint32_t(tag.GetLength());
    const uint32_t key = CrcText(tag.CStr(), length);

    // The run of consecutive keys from the tag's CRC holds every tag with this CRC, in the order added,
    // and maybe other tags whose keys were raised into it. No key follows the last one.
    for (uint32_t runKey = key;; ++runKey)
    {
        const uint32_t index = FindTagKey(runKey);
        if (index == m_nTagCount)
            break;
        const CTagEntry& entry = m_pTagTable[index];
        if (entry.m_nTextLength == length &&
            std::memcmp(m_pTagText + entry.m_nTextOffset, tag.CStr(), length) == 0)
        {
            bool counts = true;
            if (typeFilter != 0)
            {
                // With a filter, an entry whose object has gone is not counted towards n. Without
                // one the stored id is returned as it stands, so the caller still has to look the
                // object up.
                CGameObject* object = GetObjectById(entry.m_nObjectId);
                counts = object && object->GetObjectType() == uint32_t(typeFilter);
            }
            if (counts)
            {
                if (n == 0)
                    return entry.m_nObjectId;
                --n;
            }
        }
        // The test comes before the increment, as the next key would wrap to 0 and the search
        // would go on in an unrelated run.
        if (runKey == 0xFFFFFFFFu)
            break;
    }
    return kInvalidObjectId;
}

// Works in stages: room for the text, the lowered text with its CRC, a free key, room in the
// table, and last the entry itself. A return before the last stage leaves the existing entries
// valid. Adding the same tag and object twice makes two entries. `growth` is the number of entries
// added when the table is full, and 0 refuses the tag even when there is room.
void CCampaign::AddObjectTag(const CQorString& tag, uint32_t objectId, uint32_t growth)
{
    // A tag too long for a string to copy lowers to nothing, as an empty one does.
    const uint32_t length = uint32_t(tag.GetLength());
    if (length == 0 || length + 1 > CQorString::kMaxConstructedBytes || objectId == kInvalidObjectId ||
        growth == 0)
        return;

    // The lower-cased tag goes straight into the text buffer; it only counts as used once entered.
    if (length + 1 > m_nTagTextCapacity - m_nTagTextUsed)
    {
        // The used size is a 32-bit count, so a text that would push it past 0xFFFFFFFF is refused
        // before the sum below can wrap.
        if (length + 1 > 0xFFFFFFFFu - m_nTagTextUsed)
        {
            QOR_ASSERT("CCampaign::AddObjectTag(): out of memory");
            return;
        }
        const uint32_t needed = m_nTagTextUsed + length + 1;
        // Doubling keeps the number of copies low and stops at the largest 32-bit value. With 256
        // bytes of capacity, 250 used and a tag of 9 characters, 260 are needed and 512 are
        // allocated; the first tag usually gets the minimum of 256.
        const uint32_t doubled = m_nTagTextCapacity > 0x7FFFFFFFu ? 0xFFFFFFFFu : m_nTagTextCapacity * 2;
        const uint32_t capacity = std::max({needed, doubled, 256u});
        char* text = new (std::nothrow) char[capacity];
        if (!text)
        {
            QOR_ASSERT("CCampaign::AddObjectTag(): out of memory");
            return;
        }
        if (m_nTagTextUsed != 0)
            std::memcpy(text, m_pTagText, m_nTagTextUsed);
        // The old text is freed once the copy is made, so a failed allocation above leaves the
        // table usable.
        delete[] m_pTagText;
        m_pTagText = text;
        m_nTagTextCapacity = capacity;
    }
    // Lowered and hashed in one pass (the same CRC as CrcText of the lowered text).
    char* lowerTag = m_pTagText + m_nTagTextUsed;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(tag.CStr());
    const uint32_t* crcTable = GetCrcTable();
    uint32_t crc = 0;
    for (uint32_t i = 0; i < length; ++i)
    {
        // Taken as unsigned, so that bytes from 0x80 up do not become negative in the table
        // lookup. Apart from A to Z, bytes are kept as they are.
        const unsigned char c = source[i];
        const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
        lowerTag[i] = char(lower);
        crc = crcTable[(crc ^ lower) & 0xFFu] ^ (crc >> 8);
    }
    lowerTag[length] = '\0';

    // The new entry takes the first key after the run of consecutive keys that starts at its CRC (the
    // tags sharing the CRC, in the order added).
    uint32_t key = crc;
    // Keys stay unique, so the index can hold one entry per key. The cost is a walk over the whole
    // run: the tenth object with a shared tag probes at least the nine keys before it.
    while (FindTagKey(key) != m_nTagCount)
    {
        if (key == 0xFFFFFFFFu)
        {
            // The run reaches the last key: a raised key would wrap to 0 and break the runs' order.
            QOR_WARNING_F("CCampaign::AddObjectTag(): no key left for tag '%s'", lowerTag);
            return;
        }
        ++key;
    }

    if (m_nTagCount == m_nTagCapacity)
    {
        if (growth > 0xFFFFFFFFu - m_nTagCapacity)
            return;
        // The index starts at 16 slots and doubles until it has two slots per table entry. With a
        // growth of 10, the first tag gives room for 10 entries and 32 slots; the next growth
        // gives 20 entries and 64 slots. The comparison is made in 64 bits so that twice the
        // capacity cannot wrap.
        const uint32_t capacity = m_nTagCapacity + growth;
        uint32_t indexSize = m_nTagKeyIndexSize == 0 ? 16u : m_nTagKeyIndexSize;
        while (indexSize != 0 && indexSize < capacity * 2ull)
            indexSize <<= 1;
        // Both arrays are allocated before either old one is touched, so a failure can drop the
        // new ones and leave the table as it was. The empty parentheses after the index array zero
        // it, which marks each slot empty.
        CTagEntry* table = new (std::nothrow) CTagEntry[capacity];
        uint32_t* index = indexSize == m_nTagKeyIndexSize || indexSize == 0 ? nullptr
                                                                            : new (std::nothrow)
                                                                                  uint32_t[indexSize]();
        if (!table || (indexSize != m_nTagKeyIndexSize && !index))
        {
            delete[] table;
            delete[] index;
            QOR_ASSERT("CCampaign::AddObjectTag(): out of memory");
            return;
        }
        std::copy(m_pTagTable, m_pTagTable + m_nTagCount, table);
        delete[] m_pTagTable;
        m_pTagTable = table;
        m_nTagCapacity = capacity;
        if (index)
        {
            delete[] m_pTagKeyIndex;
            m_pTagKeyIndex = index;
            m_nTagKeyIndexSize = indexSize;
            // A larger index has a different mask, so each entry may belong in another slot and
            // all are entered again. This has to follow the swap of m_pTagTable, from which
            // IndexTagEntry reads the keys.
            for (uint32_t i = 0; i < m_nTagCount; ++i)
                IndexTagEntry(i);
        }
    }

    // Nothing can fail from here on. The lowered text counts as used now, and the key has to be in
    // place before IndexTagEntry reads it.
    CTagEntry& entry = m_pTagTable[m_nTagCount];
    entry.m_nKey = key;
    entry.m_nObjectId = objectId;
    // An offset is stored rather than a pointer, so the entry stays valid when the text buffer is
    // moved to grow.
    entry.m_nTextOffset = m_nTagTextUsed;
    entry.m_nTextLength = length;
    m_nTagTextUsed += length + 1;
    IndexTagEntry(m_nTagCount);
    ++m_nTagCount;
}

// Sizes and counts go back to 0 along with the arrays, which is the state AddObjectTag starts from
// and in which FindTagKey reports every key as absent. The table can be filled again afterwards.
void CCampaign::ClearTagTable()
{
    delete[] m_pTagTable;
    m_pTagTable = nullptr;
    delete[] m_pTagKeyIndex;
    m_pTagKeyIndex = nullptr;
    m_nTagKeyIndexSize = 0;
    delete[] m_pTagText;
    m_pTagText = nullptr;
    m_nTagTextUsed = 0;
    m_nTagTextCapacity = 0;
    m_nTagCount = 0;
    m_nTagCapacity = 0;
}

// ---- The area list -----------------------------------------------------------------------------------

int32_t CCampaign::GetAreaListIndex(const char* areaTag) const
{
    // An empty tag is turned away before the search, so it cannot match an entry that has no tag.
    // If a tag is listed twice, the first entry counts.
    if (!areaTag || !areaTag[0])
        return -1;
    for (int32_t i = 0; i < m_aAreaList.GetCount(); ++i)
    {
        if (m_aAreaList[i].m_sTag == areaTag)
            return i;
    }
    return -1;
}

// Two kinds of missing are told apart: 0xFFFF for no tag at all, and 0 for a tag that is not
// listed. A listed area may have state 0 too, so a caller that needs to know the difference has to
// ask GetAreaListIndex.
uint16_t CCampaign::GetAreaState(const char* areaTag) const
{
    if (!areaTag || !areaTag[0])
        return 0xFFFF;
    const int32_t index = GetAreaListIndex(areaTag);
    return index < 0 ? 0 : m_aAreaList[index].m_nState;
}

// The answer for a missing tag is 65535 here as well, although the result is 32 bits wide.
uint32_t CCampaign::GetAreaVisits(const char* areaTag) const
{
    if (!areaTag || !areaTag[0])
        return 0xFFFF;
    const int32_t index = GetAreaListIndex(areaTag);
    return index < 0 ? 0 : m_aAreaList[index].m_nVisits;
}

uint32_t CCampaign::GetAreaHintsUsed(const char* areaTag) const
{
    if (!areaTag || !areaTag[0])
        return 0xFFFF;
    const int32_t index = GetAreaListIndex(areaTag);
    return index < 0 ? 0 : m_aAreaList[index].m_nHintsUsed;
}

// Writes to each entry with this tag, while the getter reads the first one. A tag that is not
// listed is ignored and no entry is made for it.
void CCampaign::SetAreaState(const char* areaTag, uint16_t state)
{
    if (!areaTag || !areaTag[0])
        return;
    for (CAreaListEntry& entry : m_aAreaList)
    {
        if (entry.m_sTag == areaTag)
            entry.m_nState = state;
    }
}

void CCampaign::SetAreaVisits(const char* areaTag, uint32_t visits)
{
    if (!areaTag || !areaTag[0])
        return;
    for (CAreaListEntry& entry : m_aAreaList)
    {
        if (entry.m_sTag == areaTag)
            entry.m_nVisits = visits;
    }
}

void CCampaign::SetAreaHintsUsed(const char* areaTag, uint32_t hintsUsed)
{
    if (!areaTag || !areaTag[0])
        return;
    for (CAreaListEntry& entry : m_aAreaList)
    {
        if (entry.m_sTag == areaTag)
            entry.m_nHintsUsed = hintsUsed;
    }
}

// ---- Cutscene mode -------------------------------------------------------------------------------------

// ---- The letterbox bars (panels 22 and 23) --------------------------------------------------------------

namespace
{
// Seconds over which the bars change their height mode.
constexpr float kLetterboxLayoutSeconds = 0.25f;
// Height modes of the bars: closed, letterbox, conversation.
constexpr int32_t kLetterboxClosed = 0;
constexpr int32_t kLetterboxOpen = 1;
constexpr int32_t kLetterboxConversation = 2;

// Asked again at each use and null without an application. The callers here test for that, so
// cutscene mode can run without a GUI.
CGuiPanelManager* CutsceneGui()
{
    return g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
}

// Both bars take a height mode, each when it is open and speaks the bar interface.
void SetLetterboxLayout(int32_t mode)
{
    // GetPanel gives null for a closed bar, and dynamic_cast passes null through, so one test
    // covers both a closed bar and a panel of another kind.
    CGuiPanelManager* gui = CutsceneGui();
    if (!gui)
        return;
    if (auto* entry = dynamic_cast<IConvoEntryPanel*>(gui->GetPanel(kConvoEntryPanelType)))
        entry->SetLayoutMode(mode, kLetterboxLayoutSeconds);
    if (auto* reply = dynamic_cast<IConvoReplyPanel*>(gui->GetPanel(kConvoReplyPanelType)))
        reply->SetLayoutMode(mode, kLetterboxLayoutSeconds);
}

// The outermost cutscene opens both bars afresh: a bar already open outside a cutscene is a leftover and is
// replaced. Unless the player keeps the input the entry bar takes the GUI input; unless a conversation
// runs the bars slide to the letterbox.
void OpenLetterboxPanels(int32_t keepInput, int32_t conversation)
{
    CGuiPanelManager* gui = CutsceneGui();
    if (!gui)
        return;
    if (gui->GetPanel(kConvoEntryPanelType))
    {
        QOR_WARNING("Why is this panel up without setting the cutscene counter?");
        gui->DeletePanel(kConvoEntryPanelType);
    }
    CGuiPanel* entry = gui->NewPanel(kConvoEntryPanelType);
    if (entry && keepInput == 0)
        entry->SetGuiInput(1);
    if (conversation == 0)
        if (auto* bar = dynamic_cast<IConvoEntryPanel*>(entry))
            bar->SetLayoutMode(kLetterboxOpen, kLetterboxLayoutSeconds);

    if (gui->GetPanel(kConvoReplyPanelType))
    {
        QOR_WARNING("Why is this panel up without setting the cutscene counter?");
        gui->DeletePanel(kConvoReplyPanelType);
    }
    CGuiPanel* reply = gui->NewPanel(kConvoReplyPanelType);
    // The reply bar takes the GUI input too: the player's keys reach the replies only through it.
    if (reply && keepInput == 0)
        reply->SetGuiInput(1);
    // For a conversation the height is left alone here, because StartCutscene sets the
    // conversation height right after it raises its counters.
    if (conversation == 0)
        if (auto* bar = dynamic_cast<IConvoReplyPanel*>(reply))
            bar->SetLayoutMode(kLetterboxOpen, kLetterboxLayoutSeconds);
}

void CloseLetterboxPanels()
{
    if (CGuiPanelManager* gui = CutsceneGui())
    {
        gui->DeletePanel(kConvoEntryPanelType);
        gui->DeletePanel(kConvoReplyPanelType);
    }
}
} // namespace

// ---- Cutscene mode -------------------------------------------------------------------------------------

namespace
{
// Player statuses a cutscene switches: the input status, focus mode, the alternate movement and the
// pending reward display.
constexpr int kStatusPlayerInput = 5;
constexpr int kStatusFocus = 18;
constexpr int kStatusAltMovement = 40;
constexpr int kStatusRewardShown = 80;
// Panels whose presence keeps the cursor shown, and the panel a cutscene closes.
constexpr int32_t kPanelStore = 48;
constexpr int32_t kPanelUnhandled20 = 20;
constexpr int32_t kPanelPlayerDeath = 64;
// The one area whose gobs keep their anchors in step through its cutscenes.
constexpr const char* kAnchorSyncArea = "q04_city_core";
// A reframed camera over ground the walk mesh does not cover sits this high above the player.
constexpr float kCameraHeightWithoutGround = 1.3f;
// The height is compared with this for exact equality, so it has to be the very value
// GetHeightAtPoint returns for missing ground.
constexpr float kNoGroundHeight = -9.0f;
// Frames between the player's death and the death panel.
constexpr uint64_t kDeathPanelFrames = 63;
// The cutscene wait holds the subject until its voice starts, at most this long (microseconds).
constexpr uint64_t kCutsceneWaitUs = 2000000;

bool IsGuiPanelOpen(int32_t type)
{
    CGuiPanelManager* gui = CutsceneGui();
    return gui && gui->GetPanel(type) != nullptr;
}

// The subject's conversation-wait count rises by one.
void RaiseConversationWait(CGameObject_AI& ai)
{
    // A count below zero is treated as zero before it is raised: -3 becomes 1 and 2 becomes 3.
    ai.m_nConversationBusy = ai.m_nConversationBusy <= 0 ? 1 : ai.m_nConversationBusy + 1;
}
} // namespace

// Brings the camera to the given heading around the player, unless it is already within the arc.
// Both are in degrees, heading 0 points along x and 90 along y, and the arc is a full width. With
// heading 90 and arc 60, a level camera at 110 degrees is 20 off and stays, while one at 130 is 40
// off and is moved.
void CCampaign::FrameCutsceneCamera(float heading, float arc)
{
    CPlayerCreature* player = GetPlayerCreature();
    if (!m_pCamera || !player || !player->HasPositional())
        return;
    const Vector playerPosition = player->GetPosition();
    const Vector offset = m_pCamera->GetPosition() - playerPosition;
    Vector toCamera;
    Vector::Normalized(toCamera, offset);
    const float radians = heading * 0.017453292f;
    Vector wanted;
    Vector::Normalized(wanted, Vector{std::cos(radians), std::sin(radians), 0.0f});
    // Rounding can push the product of two unit vectors just past 1, for which acos gives no
    // number. The comparison below would then be false and the camera would move without need.
    const float cosine = std::clamp(Vector::Dot(wanted, toCamera), -1.0f, 1.0f);
    if (std::fabs(std::acos(cosine)) * 57.29578f < arc * 0.5f)
        return;

    // This is the full distance, height included, and it is laid out along the ground plane: an
    // offset of (3, 0, 4) puts the camera 5 units away horizontally.
    const float distance = Vector::Length(offset);
    Vector position = {playerPosition.x + wanted.x * distance, playerPosition.y + wanted.y * distance,
                       m_pCamera->GetPosition().z};
    CCameraBehaviorManager* holder = player->m_pCameraManager.get();
    // The player camera works out its own height, so the ground test is left to the other
    // behaviours. It also applies when there is no active area to ask.
    if (GetCameraBehaviorType() == kCameraBehaviorPlayer && holder && holder->GetPlayerCamera())
    {
        position.z = holder->GetPlayerCamera()->GetCameraHeight(position, true);
    }
    else if (CArea* area = GetActiveArea();
             !area || area->GetHeightAtPoint(position, 1, 0) == kNoGroundHeight)
    {
        // Only a missing ground lowers the camera to the player; found ground keeps the camera's height.
        position.z = playerPosition.z + kCameraHeightWithoutGround;
    }
    // Computed from the final position, so the camera faces the player from its new place. The
    // other two angles are fixed, so a difference in height does not tilt it.
    Quaternion orientation;
    Quaternion::FromEulerDegrees(orientation, Vector::GetHeading(playerPosition - position), 90.0f, 0.0f);
    m_pCamera->SetPosition(position);
    m_pCamera->SetOrientation(orientation);
}

// Enters one level of cutscene mode. The depth-0 block below runs for the outermost level, the
// rest for nested ones too. Each call needs an EndCutscene with the same `conversation` and
// `counted` values, or the counters drift apart.
void CCampaign::StartCutscene(uint32_t subjectId, int32_t conversation, int32_t counted, float heading,
                              float arc, int32_t keepInput)
{
    m_pCutsceneSubject = GetObjectById(subjectId);
    m_nCutsceneSubjectId = m_pCutsceneSubject != nullptr ? subjectId : kInvalidObjectId;
    CPlayerCreature* player = GetPlayerCreature();
    if (player)
        player->ResetHeadParts();
    if (!IsGuiPanelOpen(kPanelStore))
        HideGuiCursor();

    // -1 in either value means no framing. This has to come before the switch to the cutscene
    // behaviour, since FrameCutsceneCamera takes the player camera's height while that behaviour
    // is still running.
    if (heading != -1.0f && arc != -1.0f)
        FrameCutsceneCamera(heading, arc);

    if (player)
    {
        if (player->m_pCameraManager)
            player->m_pCameraManager->SetCameraBehavior(kCameraBehaviorCutscene, nullptr);
        player->SetStatus(kStatusFocus, 0, -1, 2.0f);
        player->SetStatus(kStatusPlayerInput, 0, -1, 2.0f);
    }

    if (m_nCutsceneDepth == 0)
    {
        if (player)
            player->StopHeartbeat();
        // Saved at the outermost level alone: a nested scene would otherwise save the field of
        // view of the scene around it, and EndCutscene would restore the wrong one.
        if (m_pCamera)
            m_fSavedFieldOfView = m_pCamera->GetFieldOfView();
        if (player)
            player->ClearPendingList();

        if (conversation == 0 && keepInput == 0)
        {
            // Deleting a token still held keeps the campaign at one request at a time. EndCutscene
            // deletes this one, which lets go of the GUI input state.
            delete m_pCutsceneInputToken;
            m_pCutsceneInputToken = new CInputStateRequest(CInputStateRequest::kGui);
            if (player)
                player->SetStatus(kStatusAltMovement, 0, -1, 2.0f);
            if (g_pAppBase)
                g_pAppBase->HoldCombatInput(0);
        }

        if (player)
        {
            if (CGameObject_AI* ai = player->GetAI())
                ai->ClearAllActions();
            if (CPlayerControl* control = player->GetPlayerControl())
                control->m_bHold = 1;
            player->ClearSelectedObject(1);
        }

        if (CGuiPanelManager* gui = CutsceneGui())
            gui->DeletePanel(kPanelFloatingText);
        OpenLetterboxPanels(keepInput, conversation);

        if (g_pAppBase && g_pAppBase->m_nFocusCreature != kInvalidObjectId)
            g_pAppBase->DeactivateFocusMode(1);
        if (CGuiPanelManager* gui = CutsceneGui())
        {
            // Here 0 hides and 1 shows, whatever the method's name suggests. EndCutscene passes 1
            // with the same reason bit, so a HUD hidden for the application's reason is kept apart
            // from this.
            gui->SetHudHidden(0, kHudHiddenByCutscene);
            gui->ShowFloaties(0, kHudHiddenByCutscene);
        }

        // Cutscene cuts change lights and rims at once instead of easing them; one area keeps its gobs'
        // anchors in step through its scenes.
        const CArea* area = GetActiveArea();
        if (!area || !(area->GetTag() == kAnchorSyncArea))
            SetGobAnchorSync(false);
        SetSceneRenderFlag(false);
    }

    ++m_nCutsceneDepth;
    if (counted != 0)
        ++m_nSecondaryCutsceneCount;

    if (conversation != 0)
    {
        // Only the first conversation level changes the bars. If a plain cutscene is running and a
        // conversation starts in it, the depth goes to 2 and the conversation depth to 1, and the
        // bars move from the letterbox to the conversation height.
        if (m_nConvCutsceneDepth == 0)
        {
            SetLetterboxLayout(kLetterboxConversation);
            SetGameplayHudActive(0);
        }
        ++m_nConvCutsceneDepth;
    }

    // The manager is made by the first cutscene and then kept until the campaign is deleted. Later
    // cutscenes reuse it, so models left from an earlier scene are cleared here.
    if (m_pStuntModels)
        m_pStuntModels->ClearCutsceneStuntModels(GetObjectById(m_nCutsceneSubjectId));
    else
        m_pStuntModels = new CCutsceneStuntModelManager;

    if (player)
    {
        player->SetStatus(kStatusRewardShown, 0, -1, 2.0f);
        // Nested levels pass on the field of view from before the outermost cutscene, not the one
        // the scene is using at the moment.
        if (CBehaviorCutsceneCamera* camera = GetPlayerCutsceneCamera())
            camera->SetDefaultFieldOfView(m_fSavedFieldOfView);
    }

    if (CArea* area = GetActiveArea())
    {
        area->ShowGroundPiles(0);
        // Every voice of the area is free to speak the scene's lines.
        const int32_t slots = area->GetStaticCreatureCount() + area->GetDynamicCreatureCount();
        // Static and dynamic creatures share one range of slots, so the two counts are added up. A
        // slot can be empty, and a creature can be without a sound source.
        for (int32_t i = 0; i < slots; ++i)
        {
            CCreature* creature = area->GetCreatureSlot(i);
            if (creature && creature->GetSoundSource())
                creature->GetSoundSource()->SetCueMask(kCutsceneCueMask);
        }
    }
}

// Leaves one level of cutscene mode. Camera animation and stunt models are cleared at each level;
// input, HUD, bars and field of view come back when the last level ends. A call outside a cutscene
// does nothing, and a non-zero `keepCamera` leaves the camera manager's lock as it is.
void CCampaign::EndCutscene(int32_t conversation, int32_t counted, int32_t keepCamera)
{
    if (m_nCutsceneDepth <= 0)
        return;
    if (!IsGuiPanelOpen(kPanelStore) && !IsGuiPanelOpen(kPanelUnhandled20) &&
        !IsGuiPanelOpen(kPanelConfirmation) && !IsGuiPanelOpen(kPanelMiniGameSpecialSelect))
        HideGuiCursor();
    if (conversation != 0 && m_nConvCutsceneDepth > 0)
        --m_nConvCutsceneDepth;
    if (m_nCutsceneDepth == 1)
    {
        // The last level clears the conversation count outright, so a conversation that was not
        // counted down cannot leak into the next cutscene.
        m_nConvCutsceneDepth = 0;
        SetLetterboxLayout(kLetterboxClosed);
        SetGameplayHudActive(1);
        if (CArea* area = GetActiveArea())
            area->ShowGroundPiles(1);
    }
    else if (m_nConvCutsceneDepth == 0)
    {
        // A plain cutscene goes on after its conversation has ended, so the bars return to the
        // letterbox: depth 2 with conversation depth 1 gets here once the latter drops to 0. The
        // gameplay HUD stays inactive until the last level ends.
        SetLetterboxLayout(kLetterboxOpen);
    }
    if (counted != 0 && m_nSecondaryCutsceneCount > 0)
        --m_nSecondaryCutsceneCount;

    EndCameraAnimation();
    if (m_pStuntModels != nullptr)
        m_pStuntModels->ClearCutsceneStuntModels(GetObjectById(m_nCutsceneSubjectId));

    // An inner level stops here: depth 3 becomes 2, and the outer scene keeps its input token, its
    // bars and the hidden HUD.
    if (m_nCutsceneDepth >= 2)
    {
        --m_nCutsceneDepth;
        return;
    }

    SetGobAnchorSync(true);
    SetSceneRenderFlag(true);
    if (CGuiPanelManager* gui = CutsceneGui())
    {
        gui->SetHudHidden(1, kHudHiddenByCutscene);
        gui->ShowFloaties(1, kHudHiddenByCutscene);
    }

    CPlayerCreature* player = GetPlayerCreature();
    if (player && player->m_pCameraManager)
    {
        if (keepCamera == 0)
            player->m_pCameraManager->m_bLocked = 0;
        // The room's own camera takes over again.
        player->m_pCameraManager->RestoreDefRoomCameraBehavior();
    }
    // Set after the room's camera behaviour has been restored, so the saved value has the last
    // word in this call.
    if (m_pCamera)
        m_pCamera->SetFieldOfView(m_fSavedFieldOfView);

    // Null when the outermost cutscene was a conversation or left the player the input; deleting
    // null does nothing.
    delete m_pCutsceneInputToken;
    m_pCutsceneInputToken = nullptr;
    if (g_pAppBase)
        g_pAppBase->HoldCombatInput(1);
    if (player)
        if (CPlayerControl* control = player->GetPlayerControl())
            control->m_bHold = 0;

    CloseLetterboxPanels();
    m_nCutsceneDepth = 0;
    if (g_pAppBase)
        g_pAppBase->ResetIdleTimer();

    if (player)
    {
        player->UpdateHeartbeat();
        player->SetStatus(kStatusRewardShown, 1, -1, 2.0f);
    }

    if (CArea* area = GetActiveArea())
    {
        const int32_t slots = area->GetStaticCreatureCount() + area->GetDynamicCreatureCount();
        for (int32_t i = 0; i < slots; ++i)
        {
            CCreature* creature = area->GetCreatureSlot(i);
            // -1 sets every bit of the mask and so lifts the limit that StartCutscene put on the
            // voices.
            if (creature && creature->GetSoundSource())
                creature->GetSoundSource()->SetCueMask(-1);
        }
    }
}

// Starts a conversation cutscene without a subject and notes the frame at which
// UpdateAreaAndRequests is to end it and open the death panel. The 63 frames are about 2.1 seconds
// at 30 frames a second. A second call moves the deadline and adds a cutscene level, which the
// ending there unwinds as well.
void CCampaign::StartPlayerDeathSequence()
{
    m_bDeathSequencePending = 1;
    m_nDeathFrame = g_nFrameCount + kDeathPanelFrames;
    StartCutscene(kInvalidObjectId, 1, 0, -1.0f, -1.0f, 0);
    if (CGuiPanelManager* gui = CutsceneGui())
        gui->StartScreenFade(0, 0.5f, 1.5f, 0.0f, 0.0f, 0.0f);
}

// Mode 1 switches the suspended triggers back on; other values suspend. Just the active triggers
// are noted, so one that was already off stays off after the return. Suspending twice lists no
// trigger twice, because those from the first call are inactive by then.
void CCampaign::SuspendAreaTriggers(int32_t mode)
{
    if (mode == 1)
    {
        // Resolved by id, so a trigger that has been removed since is skipped. The list is emptied
        // afterwards, and a second resume does nothing.
        for (uint32_t id : m_aSuspendedTriggers)
            if (CGameObject* trigger = GetObjectById(id))
                trigger->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        m_aSuspendedTriggers.SetSize(0);
        return;
    }
    if (!GetActiveArea())
        return;
    const uint32_t count = GetSlotCount(kObjectTypeTrigger);
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        CGameObject* trigger = GetLiveObjectAt(kObjectTypeTrigger, slot);
        if (!trigger || !trigger->GetActiveBit())
            continue;
        m_aSuspendedTriggers.Add(trigger->GetObjectId());
        trigger->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    }
}

void CCampaign::SetCutsceneWait(int32_t on)
{
    // Switching on sets a deadline two seconds ahead: a clock of 10,000,000 gives 12,000,000. If
    // nobody switches the wait off earlier, UpdateAreaAndRequests does so at the first area update
    // past it. The subject's count is raised only while it owns its conversation itself.
    if (on != 0)
    {
        m_bCutsceneWaitActive = 1;
        m_nCutsceneWaitEndUs = GetClockUs() + kCutsceneWaitUs;
        CGameObject* subject = GetObjectById(m_nCutsceneSubjectId);
        CGameObject_AI* ai = subject ? subject->GetAI() : nullptr;
        if (ai && ai->GetConversationOwner() == subject->GetObjectId())
            RaiseConversationWait(*ai);
        return;
    }
    CGameObject* subject = GetObjectById(m_nCutsceneSubjectId);
    if (m_bCutsceneWaitActive == 0 || !subject)
        return;
    m_bCutsceneWaitActive = 0;
    // The count stops at zero, because other code may have lowered it in the meantime.
    if (CGameObject_AI* ai = subject->GetAI())
        ai->m_nConversationBusy = std::max(ai->m_nConversationBusy - 1, 0);
}

// A non-zero result is the id of another object that owns the subject's conversation, and no count
// is raised in that case. 0 means that the subject's own count went up, or that there is no
// subject or AI to wait for.
uint32_t CCampaign::AddCutsceneObjectWait()
{
    CGameObject* subject = GetObjectById(m_nCutsceneSubjectId);
    if (!subject)
        return 0;
    CGameObject_AI* ai = subject->GetAI();
    if (!ai)
        return 0;
    const uint32_t owner = ai->GetConversationOwner();
    if (owner != kInvalidObjectId && owner != subject->GetObjectId())
        return owner;
    RaiseConversationWait(*ai);
    return 0;
}

// Stops the partner's voice and face track and returns it to the given animation. The id is
// forgotten even when the partner has already gone, so a second call does nothing.
void CCampaign::StopConversationPartner(int32_t animation)
{
    if (CGameObject* pPartner = GetObjectById(m_nConversationPartnerId))
    {
        if (CGameObject_AI* pAI = pPartner->GetAI())
            pAI->m_VoiceCue.Release();
        if (CCreature* pCreature = pPartner->AsCreature())
        {
            // A dead or dying partner keeps its pose and its expression, since the animation would
            // make it stand up again. Its face track is stopped all the same.
            const bool down =
                pCreature->HasStatus(CCreature::kStatusDead) || pCreature->HasStatus(CCreature::kStatusDying);
            if (!down)
                pCreature->PlayAnimation(animation, 1.0f, 0, 0, 0);
            pCreature->StopFaceWeightTrack();
            // Back to the resting face: no creature keeps an emotion of its own outside a conversation.
            if (!down)
                pCreature->SetEmotion(0, 0.0f, 0.0f);
        }
    }
    m_nConversationPartnerId = kInvalidObjectId;
}

void CCampaign::ClearCutsceneStuntModels(CGameObject* pObject)
{
    if (pObject == nullptr || m_pStuntModels == nullptr)
        return;
    m_pStuntModels->ClearCutsceneStuntModelsOf(pObject->GetObjectId(), GetObjectById(m_nCutsceneSubjectId));
}

// Until the first StartCutscene has made the manager, this and the stunt calls below answer 0 and
// do nothing. The subject is looked up by id here and may be passed on as null.
int32_t CCampaign::AddCutsceneStuntModel(uint32_t objectId, const CQorString& modelName, const CQorString& animation,
                                         int32_t loop, int32_t resetPlacement, int32_t wait, float scale)
{
    if (m_pStuntModels == nullptr)
        return 0;
    return m_pStuntModels->AddCutsceneStuntModel(objectId, modelName, animation, GetObjectById(m_nCutsceneSubjectId),
                                                 loop, resetPlacement, wait, scale);
}

int32_t CCampaign::AddCutsceneStuntProp(const CQorString& modelName, const CQorString& propName)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->AddCutsceneStuntProp(modelName, propName) : 0;
}

int32_t CCampaign::RemoveCutsceneStuntModel(const CQorString& name)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->RemoveCutsceneStuntModel(name) : 0;
}

int32_t CCampaign::AttachCutsceneStuntProp(const CQorString& propName, const CQorString& targetName,
                                           const CQorString& attachPoint)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->AttachCutsceneStuntProp(propName, targetName, attachPoint)
                                     : 0;
}

// Detaches the prop of this name; no animation call is made here.
int32_t CCampaign::StopCutsceneStuntAnimation(const CQorString& name)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->DetachCutsceneStuntProp(name) : 0;
}

int32_t CCampaign::SetCutsceneStuntValues(const CQorString& name, float x, float y, float z)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->SetCutsceneStuntPlacement(name, x, y, z) : 0;
}

int32_t CCampaign::SetCutsceneStuntOrientation(const CQorString& name, const Quaternion& orientation)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->SetCutsceneStuntOrientation(name, orientation) : 0;
}

int32_t CCampaign::PlayCutsceneStuntAnimation(const CQorString& name, const CQorString& animation, int32_t loop)
{
    return m_pStuntModels != nullptr ? m_pStuntModels->PlayCutsceneStuntAnimation(name, animation, loop) : 0;
}

// ---- Conversation history ----------------------------------------------------------------------------

void CCampaign::AddConversationHistory(const CQorLocString& speaker, const CQorLocString& text,
                                       const CResRef& soundBank)
{
    // A line with neither a string reference nor a text of its own has nothing to show and is not
    // logged.
    if (text.m_nStrRef == -1 && text.m_sText.IsEmpty())
        return;
    // A narrator line whose string reference is already in the history is not logged again. Lines
    // of other speakers are kept each time they are spoken.
    if (speaker.m_nStrRef == kNarratorSpeakerStrRef)
    {
        for (const CConvHistEntry* entry : m_aConvHistory)
        {
            if (entry->m_Speaker.m_nStrRef == kNarratorSpeakerStrRef &&
                entry->m_Text.m_nStrRef == text.m_nStrRef)
                return;
        }
    }

    // The history grows up to its limit and is a ring from then on. The oldest entry is
    // overwritten in place and the start moves on by one, back to 0 after the last slot. Pointers
    // handed out earlier stay valid but may show a newer line.
    if (m_aConvHistory.GetCount() < kConvHistoryLimit)
    {
        m_aConvHistory.Add(new CConvHistEntry{speaker, text, soundBank});
        return;
    }
    CConvHistEntry* oldest = m_aConvHistory[int32_t(m_nConvHistoryStart)];
    oldest->m_Speaker = speaker;
    oldest->m_Text = text;
    oldest->m_SoundBank = soundBank;
    m_nConvHistoryStart = (m_nConvHistoryStart + 1) % uint32_t(kConvHistoryLimit);
}

const CConvHistEntry* CCampaign::GetConversationHistoryLine(int32_t line) const
{
    const int32_t count = m_aConvHistory.GetCount();
    if (line < 0 || line >= count)
        return nullptr;
    return m_aConvHistory[int32_t((m_nConvHistoryStart + uint32_t(line)) % uint32_t(count))];
}

// Reads by slot and not by age, so after the ring has wrapped the order differs from that of
// GetConversationHistoryLine. On false the outputs are left as they were.
bool CCampaign::GetMessageLogRecord(int32_t slot, CQorLocString& speaker, CQorLocString& line,
                                    CResRef& soundBank) const
{
    if (slot < 0 || slot >= m_aConvHistory.GetCount() || !m_aConvHistory[slot])
        return false;
    const CConvHistEntry* entry = m_aConvHistory[slot];
    speaker = entry->m_Speaker;
    line = entry->m_Text;
    soundBank = entry->m_SoundBank;
    return true;
}

// ---- Effects -------------------------------------------------------------------------------------------

CGameEffect* CCampaign::CreateGameEffect(int32_t row, int32_t value) const
{
    // Builds an effect from one row of the definition table; the caller owns the result. A row of
    // 0 or less gives null. Without the table an effect is still made, with 0 read for each
    // column.
    if (row <= 0)
        return nullptr;
    CGameEffect* effect = new CGameEffect(1);
    const C2DA* table = g_pRules ? g_pRules->GetTable(kEffectDefinitionTable) : nullptr;
    // A row missing from the table reads the table's default in every column.
    auto readInt = [table, row](const char* column)
    {
        int32_t result = 0;
        if (table)
            table->GetInt(row, column, result);
        return result;
    };

    effect->m_n2DA = readInt("2DA");
    const int32_t sourceRow = readInt("Row");
    // The definition may name the source row itself, and then `value` becomes the effect's first
    // integer; otherwise `value` is the row. With Row 7 and value 3 the effect gets row 7 and
    // integer 3; with Row 0 it gets row 3.
    if (sourceRow > 0)
    {
        effect->m_nRowIndex = sourceRow;
        effect->SetInteger(0, value);
    }
    else
    {
        effect->m_nRowIndex = value;
    }
    effect->m_nType = uint16_t(readInt("EffectID"));
    if (effect->m_nType == kScriptedEffectType || row == kScriptedEffectRow)
        effect->m_bScripted = 1;
    effect->SetDurationType(readInt("DurationType"));
    return effect;
}

CGameEffect* CCampaign::CreateStyleMoveEffect(int32_t animation, int32_t style) const
{
    const CCombat* combat = g_pAppBase ? g_pAppBase->m_pCombat : nullptr;
    if (!combat)
        return nullptr;
    const int32_t row = combat->GetStyleMoveEffectRow(animation, style);
    if (row < 1)
        return nullptr;
    // The row is at least 1 here, so CreateGameEffect does not return null and the result is used
    // without a test.
    CGameEffect* effect = CreateGameEffect(row, combat->GetStyleMoveEffectValue(animation, style));
    if (effect->GetDurationType() != 0)
        effect->m_fDuration = combat->GetStyleMoveDuration(animation, style);
    effect->m_nSpellId = style;
    // Origin code 1: made for a fighting-style move.
    effect->m_nSubtype =
        uint16_t((effect->m_nSubtype | CGameEffect::kOriginBit3) & ~CGameEffect::kOriginBit4);
    effect->SetHostile(combat->GetStyleMoveFlag(animation, style));
    return effect;
}

// ---- The minigame list and the in-memory save --------------------------------------------------------

void CCampaign::SetMiniGameListCount(uint32_t count)
{
    // Setting the current count again keeps the entries. Any other count replaces the whole list
    // with default entries, so the old ones are lost when it grows, too.
    if (count == m_nMiniGameListCount)
        return;
    m_pMiniGameList.reset(count ? new CResRef[count] : nullptr);
    m_nMiniGameListCount = count;
}

CResRef& CCampaign::GetMiniGameListEntry(uint32_t index)
{
    if (index >= m_nMiniGameListCount)
    {
        QOR_ASSERT("CCampaign::GetMiniGameListEntry(): index out of range");
        static CResRef s_scratch;
        // Reset at each bad access, so that a value written through an earlier bad reference is
        // not read back as an entry.
        s_scratch = CResRef();
        return s_scratch;
    }
    return m_pMiniGameList[index];
}

const CResRef& CCampaign::GetMiniGameListEntry(uint32_t index) const
{
    // Casting const away is harmless, since the other version changes nothing in the campaign; a
    // bad index touches just the static scratch entry.
    return const_cast<CCampaign*>(this)->GetMiniGameListEntry(index);
}

// The campaign keeps ownership. The pointer is good until the next reset or FreeInMemorySave, so
// callers must not delete it.
CInMemorySave* CCampaign::ResetInMemorySave()
{
    FreeInMemorySave();
    m_pInMemorySave = new CInMemorySave;
    return m_pInMemorySave;
}

void CCampaign::FreeInMemorySave()
{
    delete m_pInMemorySave;
    m_pInMemorySave = nullptr;
}

// ---- Loading ----------------------------------------------------------------------------------------------

int32_t CCampaign::PlayPendingLoadMovie()
{
    // Hands the row over once: the member goes back to -1, and a second call reports that no movie
    // is waiting. Nothing is played here.
    const int32_t row = m_nLoadMovieRow;
    m_nLoadMovieRow = -1;
    return row;
}

// ---- Per frame -------------------------------------------------------------------------------------------

void CCampaign::Update()
{
    if (m_pMiniGame)
        m_pMiniGame->Update(g_fFrameTime);
    UpdateCameraAnimation();
    FollowPlayerWithCamera();
}

// Steps the player's camera for this frame. It stands back during a cutscene or a minigame, and
// without a camera, an active area or a placed player.
void CCampaign::FollowPlayerWithCamera()
{
    CPlayerCreature* player = GetPlayerCreature();
    if (!m_pCamera || !player || !player->HasPositional() || GetCutsceneDepth() > 0 || IsMiniGameRunning() ||
        !GetActiveArea())
        return;
    // The player's running camera behaviour moves the camera (the player camera when nothing else was asked);
    // the player's own frame chooses it. A player that its area does not update (a host driving frames only)
    // has its holder's step taken here instead.
    CCameraBehaviorManager* holder = GetPlayerCameraManager(*player, true);
    holder->CreateMissingBehaviors();
    // The flag is read and cleared together. When it was set, the holder has already taken its
    // step this frame, and another would move the camera twice as far.
    if (std::exchange(holder->m_bUpdatedByPlayer, 0) == 0)
        holder->Update(g_pAppBase ? g_pAppBase->m_fFrameTime : 0.0f);
    // Lights and shadows are chosen around the player, as the player camera does.
    if (IScene* scene = m_pCamera->GetScene())
    {
        const Vector feet = player->GetPosition();
        scene->SetFocusPosition(feet.x, feet.y, feet.z);
    }
}

void CCampaign::RefreshActiveAreaObjects()
{
    if (CArea* area = GetActiveArea())
        area->RefreshObjects();
}

void CCampaign::RequestNamedSave(int32_t nameStrRef, const CResRef& resRef)
{
    // Only notes the request. The name is replaced by a fresh one first, so no text from an
    // earlier request stays beside the new string reference. A second request replaces the first.
    m_bPlotSaveRequested = 1;
    m_sPlotSaveName = CQorLocString();
    m_sPlotSaveName.m_nStrRef = nameStrRef;
    m_PlotSaveResRef = resRef;
}

// Runs in a fixed order: the pending script, the area, the area transition, then the player's
// death. A destination that the script or the area's update sets is thus picked up in the same
// call.
void CCampaign::UpdateAreaAndRequests()
{
    // A script a script asked for runs once, as the player's; it is forgotten first so that it may ask again.
    if (m_PendingScript.IsValid())
    {
        // Copied before the member is cleared, since the call below needs the name. Without a
        // player or a virtual machine the request is dropped, not kept for later.
        const CResRef script = m_PendingScript;
        m_PendingScript = CResRef();
        CPlayerCreature* player = GetPlayerCreature();
        if (CVirtualMachine* vm = GameObjectServices::GetVirtualMachine(); vm != nullptr && player != nullptr)
            vm->RunScript(script.GetTerminated().m_sName, player->GetObjectId(), 1);
    }
    // A running minigame freezes the area, and with it the check on the cutscene wait's deadline.
    if (!IsMiniGameRunning())
    {
        if (CArea* area = GetActiveArea())
        {
            area->Update();
            if (m_bCutsceneWaitActive != 0 && GetClockUs() >= m_nCutsceneWaitEndUs)
                SetCutsceneWait(0);
        }
    }
    if (!m_sPendingAreaTag.IsEmpty())
    {
        // A tag that is not in the area list cancels the request along with its waypoint. A known
        // one stays pending, so the transition is requested again at each call until the tag is
        // cleared.
        m_nPendingAreaIndex = GetAreaListIndex(m_sPendingAreaTag.CStr());
        if (m_nPendingAreaIndex < 0)
        {
            m_sPendingAreaTag = "";
            m_sPendingWaypointTag = "";
            m_nPendingAreaIndex = -1;
        }
        else
        {
            m_bAreaTransitionRequested = 1;
        }
    }
    // Counted in frames, so the death panel comes as late on a slow machine as on a fast one.
    if (m_bDeathSequencePending != 0 && g_nFrameCount >= m_nDeathFrame)
    {
        if (m_nCutsceneDepth > 0)
        {
            // Forced to the last level so that one EndCutscene unwinds any nesting: depth 3
            // becomes 1 and then 0. The last argument keeps the camera manager's lock.
            m_nCutsceneDepth = 1;
            EndCutscene(1, 0, 1);
        }
        if (CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr)
            gui->NewPanel(kPanelPlayerDeath);
        if (g_pAppBase)
        {
            g_pAppBase->m_bRequestedPause = 1;
            g_pAppBase->m_bRequestedPauseMenu = 0;
        }
        m_bDeathSequencePending = 0;
    }
}

// Notes where to go; UpdateAreaAndRequests checks the tag later. A dead or dying player cannot
// start a journey, and an earlier request then stays as it is. Null counts as empty, and an empty
// area tag leaves no request pending.
void CCampaign::SetPendingAreaNames(const char* area, const char* waypoint)
{
    CPlayerCreature* player = GetPlayerCreature();
    if (!player || player->HasStatus(CCreature::kStatusDead) || player->HasStatus(CCreature::kStatusDying))
        return;
    m_sPendingAreaTag = area ? area : "";
    m_sPendingWaypointTag = waypoint ? waypoint : "";
}

// Runs the skip script and then shows a short notice. EndCutscene is not called here, so bringing
// the scene to its end is left to the script. Without a valid script the cutscene cannot be
// skipped and nothing happens.
void CCampaign::SkipCutscene()
{
    if (!m_CutsceneSkipScript.IsValid())
        return;
    if (g_pAppBase && g_pAppBase->m_pVirtualMachine)
    {
        CPlayerCreature* player = GetPlayerCreature();
        // Set just for the length of the call, so code that the script reaches can tell that the
        // cutscene is being skipped.
        m_bSkipScriptRunning = 1;
        g_pAppBase->m_pVirtualMachine->RunScript(
            m_CutsceneSkipScript.CStr(), player ? player->GetObjectId() : kInvalidObjectId, player ? 1 : 0);
        m_bSkipScriptRunning = 0;
    }
    CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
    if (!gui)
        return;
    // The skip prompt may already be open. It is then reused and its text replaced, so no second
    // panel is opened.
    CGuiPanel* notice = gui->GetPanel(kPanelCutSkip);
    if (!notice)
        notice = gui->NewPanel(kPanelCutSkip);
    if (!notice)
        return;
    if (auto* prompt = dynamic_cast<CPanelCutSkip*>(notice))
    {
        prompt->ClearButtonPicture();
        prompt->SetPromptStrRef(kSkippingCutsceneStrRef);
    }
    // Shown at once, faded out half a second later and closed after a second.
    notice->SetAlpha(1.0f);
    // The second fade starts at 0.5, so the notice is on its way out before the close time of 1.0
    // removes it.
    notice->m_fAutoCloseTime = 1.0f;
    const float alpha = notice->GetAlpha();
    notice->GetScheduler().AddAlphaFade(alpha, alpha, 1.0f, 0.05f, 0.0f, 0);
    notice->GetScheduler().AddAlphaFade(alpha, 0.0f, 1.0f, 0.05f, 0.5f, 1);
}
