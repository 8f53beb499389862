/*
 * Connects a game object to its engine model and keeps a list of the animations that model plays.
 * Loading a model fills a catalogue of animation lengths; a play request then looks up its name
 * there, goes to the scene object and becomes a channel, which UpdateChannels advances in time.
 * Saving writes the channels that play, and restoring sends them through the same Play call, so
 * the models must be loaded before a state is restored. The creature binding repeats this for a
 * head, which it owns, and a weapon, which it only borrows.
 */
#include "objects/animbase.h"

#include "base/resgff.h"
#include "creatures/animationsystem.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "objects/gameobjectservices.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// Lip-sync keys carry three pose pairs before their three trailing weights.
constexpr int32_t kTalkWeightsPerKey = 6;
// The scene-object flag the binding raises and lowers for its owner (the flag of value 4; 0x10 would hide
// it).
constexpr uint32_t kModelFlagBit = kGobFlag4;

// A null text becomes an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
std::string Lower(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Types without a case, such as the creature binding's 8, get "body".
const char* SceneObjectName(uint8_t type)
{
    switch (type)
    {
    case 1:
        return "door";
    case 2:
        return "visualeffect";
    case 4:
        return "placeable";
    case 5:
        return "projectile";
    case 6:
        return "trigger";
    default:
        return "body";
    }
}

// Longest supermodel chain followed when collecting a model's animations.
constexpr int kMaxSupermodelDepth = 16;
// Channels one model can play at once (playing and queued); further requests are refused.
constexpr size_t kMaxChannels = 16;
} // namespace

// ---- CAnimChannels
// ------------------------------------------------------------------------------------------------

void CAnimChannels::SetCatalogue(const std::map<std::string, float>& lengths)
{
    // Replaces the whole catalogue. Of two names that differ only in case, the one later in the
    // map's order wins: "Walk" sorts before "walk", so the length of "walk" stays.
    m_Lengths.clear();
    for (const auto& [name, length] : lengths)
        m_Lengths[Lower(name.c_str())] = length;
}

void CAnimChannels::AddToCatalogue(const char* name, float length)
{
    // The model's own animation wins over its supermodels' of the same name.
    m_Lengths.emplace(Lower(name), length);
}

float CAnimChannels::GetLength(const char* name) const
{
    // The keys were lower-cased when stored, so the wanted name must be lower-cased too.
    const auto found = m_Lengths.find(Lower(name));
    return found != m_Lengths.end() ? found->second : -1.0f;
}

int CAnimChannels::Play(const char* name, float speed, uint32_t flags, float start, float blend)
{
    const bool named = name != nullptr && name[0] != '\0';
    // The model plays it too, so that its parts move (the play flags have the same bits there).
    if (m_pGob != nullptr && (named || (flags & kAnimPlayDropQueued) != 0))
        m_pGob->PlayAnimation(name, speed, int32_t(flags), start, blend, nullptr);
    if ((flags & kAnimPlayDropQueued) != 0)
    {
        // Playing channels are left alone. With "run" playing and "Idle" and "walk" queued, the
        // name "idle" removes only "Idle", while an empty name removes both.
        const std::string wanted = Lower(name);
        std::erase_if(m_aChannels, [&](const CAnimChannel& channel)
                      { return channel.m_bQueued && (!named || Lower(channel.m_sName.CStr()) == wanted); });
        return 1;
    }
    if (!named)
        return 0;
    // Only a negative length means the animation is unknown; one of length 0 is accepted.
    const float length = GetLength(name);
    if (length < 0.0f)
        return 0;
    CAnimChannel channel;
    channel.m_sName = CQorString(name);
    channel.m_fLength = length;
    channel.m_fSpeed = speed;
    channel.m_nFlags = flags;
    // A start outside the animation is pulled to its nearest end: 5.0 in an animation of 2.0
    // seconds begins at 2.0.
    channel.m_fTime = std::clamp(start, 0.0f, length);
    const bool hasPlaying = std::any_of(m_aChannels.begin(), m_aChannels.end(),
                                        [](const CAnimChannel& c) { return !c.m_bQueued; });
    // A queued request with nothing playing has nothing to wait for, so it falls through and
    // starts at once.
    if ((flags & kAnimPlayQueued) != 0 && hasPlaying)
    {
        // The limit counts playing and queued channels together, so behind one playing channel at
        // most 15 can wait.
        if (m_aChannels.size() >= kMaxChannels)
            return 0;
        channel.m_bQueued = true;
        m_aChannels.push_back(channel);
        return 1;
    }
    // A new animation replaces what plays; the queue behind it goes with it.
    m_aChannels.clear();
    m_aChannels.push_back(channel);
    return 1;
}

void CAnimChannels::Find(const char* name, float& time, float& length) const
{
    // The length comes from the catalogue whether or not the animation plays. A channel that is
    // only queued does not count as playing, so the time stays -1.0 for it.
    time = -1.0f;
    length = GetLength(name);
    const std::string wanted = Lower(name);
    for (const CAnimChannel& channel : m_aChannels)
    {
        if (!channel.m_bQueued && Lower(channel.m_sName.CStr()) == wanted)
        {
            time = channel.m_fTime;
            return;
        }
    }
}

void CAnimChannels::Update(float seconds)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // steps.
    if (!(seconds > 0.0f))
        return;
    bool ended = false;
    for (CAnimChannel& channel : m_aChannels)
    {
        if (channel.m_bQueued)
            continue;
        // The speed scales the step: 0.1 seconds at speed 2.0 move the channel on by 0.2.
        channel.m_fTime += seconds * channel.m_fSpeed;
        // Without a length there is no end to reach and nothing to wrap at; fmod by 0 would turn
        // the time into NaN.
        if (channel.m_fLength <= 0.0f)
            continue;
        // One-shots stop at their end, while other channels wrap: a time of 2.3 in a loop of 2.0
        // seconds goes on at 0.3.
        if ((channel.m_nFlags & kAnimPlayOnce) != 0)
        {
            if (channel.m_fTime >= channel.m_fLength)
            {
                // With length 1.5, a time of 1.6 is set back to 1.5. At a speed that is not
                // negative, a held one-shot reaches this branch again on the next update, so an
                // animation queued later still gets its turn.
                channel.m_fTime = channel.m_fLength;
                ended = true;
            }
        }
        else
            channel.m_fTime = std::fmod(channel.m_fTime, channel.m_fLength);
    }
    if (!ended)
        return;
    // The one-shot hands over to the first queued channel; it holds its last frame when none waits.
    const auto next = std::find_if(m_aChannels.begin(), m_aChannels.end(),
                                   [](const CAnimChannel& c) { return c.m_bQueued; });
    if (next == m_aChannels.end())
        return;
    // Copied first, because erasing the element invalidates the iterator to it.
    CAnimChannel channel = *next;
    m_aChannels.erase(next);
    // All channels that were playing leave, not just the one that ended. Those still queued keep
    // their order behind the new one.
    std::erase_if(m_aChannels, [](const CAnimChannel& c) { return !c.m_bQueued; });
    channel.m_bQueued = false;
    m_aChannels.insert(m_aChannels.begin(), channel);
}

// ---- CAnimStateRecord
// ---------------------------------------------------------------------------------------------

namespace
{
// Reads one model's saved channels, plus its root transform when a label for it is given. Entries
// are appended without clearing the slot, so the record passed in should be a new one.
void ReadSlot(CResGFF* pGFF, CResStruct* pState, const char* list, const char* pos, const char* orient,
              CAnimSlotState& out)
{
    const CResListElements elements(*pGFF, pState, list);
    if (!elements.Found())
        return;
    // The presence of the list is what counts: an empty list still marks the slot as saved, and
    // its root transform is then read and restored.
    out.m_bPresent = true;
    if (pos != nullptr)
    {
        out.m_vRootPosition = pGFF->ReadFieldVector(pState, pos, nullptr, Vector());
        out.m_qRootOrientation = pGFF->ReadFieldOrientation(pState, orient, nullptr, Quaternion());
    }
    for (CResListElement element : elements)
    {
        // One channel per element: an element that cannot be read keeps an empty entry (no name, time,
        // speed or flags), so the channels after it stay where they were.
        CAnimChannel channel;
        // A new channel starts with speed 1.0, which would be wrong for an entry that could not be
        // read.
        channel.m_fSpeed = 0.0f;
        if (!element.IsValid())
        {
            out.m_aChannels.push_back(channel);
            continue;
        }
        channel.m_sName = CQorString(pGFF->ReadFieldResRef(&element, "Name", nullptr, CResRef()).CStr());
        channel.m_fTime = pGFF->ReadFieldFloat(&element, "Time", nullptr, 0.0f);
        // The writer leaves out a speed of 0, so a missing one has to read as 0 and not as the
        // usual 1.0. The length is not saved at all; Play finds it again in the catalogue.
        channel.m_fSpeed = pGFF->ReadFieldFloat(&element, "Speed", nullptr, 0.0f);
        channel.m_nFlags = uint32_t(pGFF->ReadFieldInt(&element, "Flags", nullptr, 0));
        out.m_aChannels.push_back(channel);
    }
}
} // namespace

bool CAnimStateRecord::Read(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct state;
    if (pGFF == nullptr || pGFF->GetStructField(&state, pStruct, "AnimState") == 0)
        return false;
    // The labels must match those used in SaveAnimState. A slot whose list is missing stays marked
    // as not present, and restoring skips it.
    ReadSlot(pGFF, &state, "Base", "BasePos", "BaseOrient", m_Body);
    ReadSlot(pGFF, &state, "Head", "HeadPos", "HeadOrient", m_Head);
    ReadSlot(pGFF, &state, "Weapon", "WeaponPos", "WeaponOrient", m_Weapon);
    return true;
}

// ---- CAnimBase
// ----------------------------------------------------------------------------------------------------

CAnimBase::CAnimBase() = default;

CAnimBase::~CAnimBase()
{
    // In a destructor the call could not reach a derived override anyway, so the class is named
    // outright. A creature's head has already been released by its own destructor at this point.
    CAnimBase::ReleaseModel(CANIMBASE_CREATURE_BODY);
}

namespace
{
// With keys a facial track; without, the talk already playing is asked to end at its next advance.
void PlayTalkOn(Gob* pGob, const void* positions, const void* keyBytes, const void* angles, int32_t keyCount,
                float duration, int32_t cutscene)
{
    if (pGob == nullptr)
        return;
    const char* name = cutscene ? "CStalk" : "talk";
    // Both arrays are needed for a track; if either is null the call counts as a request to end
    // the talk. The angles are passed on without a test.
    if (positions && keyBytes)
        pGob->PlayFacialTrack(name, static_cast<const float*>(positions),
                              static_cast<const uint8_t*>(keyBytes), static_cast<const float*>(angles),
                              keyCount, duration, kTalkWeightsPerKey);
    else
        pGob->FinishPoseTracks(name);
}
} // namespace

int CAnimBase::PlayTalk(const void* positions, const void* keyBytes, const void* angles, int32_t keyCount,
                        float duration, int32_t cutscene)
{
    // A body that has only a catalogue passes this test with a null model, which is why PlayTalkOn
    // tests the pointer itself. The result is 1 in that case as well.
    if (!HasBody())
        return 0;
    PlayTalkOn(m_pModel, positions, keyBytes, angles, keyCount, duration, cutscene);
    return 1;
}

void CAnimBase::SetScene(IScene* pScene)
{
    // The scene is not remembered here, so a model loaded later has to be given its scene by
    // another call.
    if (m_pModel != nullptr)
        m_pModel->SetScene(pScene, 3);
}

void CAnimBase::AdoptModel(Gob* pModel)
{
    // Adopting the model that is already held must not release it, since that would delete the
    // object about to be kept.
    if (m_pModel != nullptr && m_pModel != pModel)
        ReleaseModel(CANIMBASE_CREATURE_BODY);
    m_pModel = pModel;
    m_bCatalogueBody = false;
}

Gob* CAnimBase::GetModel(uint8_t /*slot*/)
{
    return m_pModel;
}

CAnimChannels* CAnimBase::GetChannels(uint8_t /*slot*/)
{
    return HasBody() ? &m_BodyChannels : nullptr;
}

void CAnimBase::FillCatalogue(Gob* pGob, CAnimChannels& channels)
{
    // Emptied first, so that a null scene object or a new model leaves no lengths of the previous
    // one behind.
    channels.SetCatalogue({});
    if (pGob == nullptr)
        return;
    Model* pModel = pGob->m_pModel;
    // Goes from the model up through its supermodels, and the first length stored for a name
    // stays. If the model has "walk" at 1.0 and its supermodel at 1.2, the result is 1.0. The
    // depth limit also ends a chain that leads back to itself.
    for (int depth = 0; pModel != nullptr && depth < kMaxSupermodelDepth; ++depth)
    {
        for (const auto& pAnimation : pModel->m_aAnimations)
        {
            if (pAnimation != nullptr)
                channels.AddToCatalogue(pAnimation->m_szName, pAnimation->m_fLength);
        }
        pModel = pModel->m_pSuperModel;
    }
}

int CAnimBase::LoadModel(const CResRef& modelName, uint8_t /*slot*/)
{
    // The old model goes before the new one is made, so a failed load leaves the binding without a
    // scene object. The stored model name changes only on success.
    if (m_pModel != nullptr)
        ReleaseModel(CANIMBASE_CREATURE_BODY);
    Gob* pGob = CreateModelGob(modelName.CStr(), SceneObjectName(m_nType), nullptr, nullptr, nullptr);
    if (pGob == nullptr)
        return 0;
    m_pModel = pGob;
    m_ModelName = modelName;
    m_bCatalogueBody = false;
    m_BodyChannels.Clear();
    // Has to be done before anything is played, because Play refuses names that the catalogue
    // lacks.
    FillCatalogue(pGob, m_BodyChannels);
    m_BodyChannels.SetGob(pGob);
    return 1;
}

void CAnimBase::UseCatalogueBody(const std::map<std::string, float>& lengths)
{
    // From here HasBody is true although the model pointer may be null, so code that uses the
    // scene object must test the pointer and not HasBody.
    m_bCatalogueBody = true;
    m_BodyChannels.Clear();
    m_BodyChannels.SetCatalogue(lengths);
}

CQorString CAnimBase::GetAnimationName(int32_t animation)
{
    CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
    if (pSystem == nullptr)
        return CQorString();
    return pSystem->GetAnimations().GetEntryFor(animation, nullptr).m_sName;
}

int32_t CAnimBase::GetAnimationLength(int32_t animation)
{
    if (!HasBody())
        return 0;
    float time = 0.0f;
    float length = 0.0f;
    // Only the length is used; the time is asked for because Find returns both.
    m_BodyChannels.Find(GetAnimationName(animation).CStr(), time, length);
    // Seconds become whole milliseconds with the fraction cut off: 1.5 gives 1500. The -1.0 of an
    // unknown animation gives 0.
    return length > 0.0f ? int32_t(length * 1000.0f) : 0;
}

bool CAnimBase::HasAnimation(int32_t animation)
{
    // An animation of length 0 counts as present here, while GetAnimationLength returns 0 both for
    // it and for a missing one.
    return HasBody() && m_BodyChannels.GetLength(GetAnimationName(animation).CStr()) >= 0.0f;
}

int CAnimBase::PlayAnimationOnSlot(int32_t animation, float speedFactor, uint32_t flags, uint8_t slot)
{
    // Creatures do not override this method, so the head slot is refused for them too.
    if (slot != CANIMBASE_CREATURE_BODY)
        return 0;
    return PlayAnimation(animation, speedFactor, flags, 0.0f);
}

int CAnimBase::PlayAnimation(int32_t animation, float speedFactor, uint32_t flags, float start)
{
    if (!HasBody())
        return 0;
    CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
    if (pSystem == nullptr)
        return 0;
    const CAnimationEntry& entry = pSystem->GetAnimations().GetEntryFor(animation, nullptr);
    // The channel stores the product of both speeds: a table speed of 1.5 with a factor of 2.0
    // plays, and is saved, as 3.0.
    return m_BodyChannels.Play(entry.m_sName.CStr(), entry.m_fSpeed * speedFactor, flags, start, -1.0f);
}

// Both ways of facing a direction share the unit vector, the rotation and the flat direction they remember;
// only how the model takes the rotation differs.
int CAnimBase::FaceDirection(const Vector& direction, bool turnAttached)
{
    const float length = Vector::FastLength(direction);
    // Stops a division by a length near zero; the negated comparison also catches NaN. Nothing is
    // turned or remembered in that case.
    if (!(length > 0.0001f) || m_pModel == nullptr)
        return 0;
    const Vector unit{direction.x / length, direction.y / length, direction.z / length};
    Quaternion q;
    Quaternion::FromEulerDegrees(q, Vector::GetHeading(unit), Vector::GetPitch(unit), 0.0f);
    if (turnAttached)
        m_pModel->TurnTo(q.w, q.x, q.y, q.z);
    else
        m_pModel->SetOrientation(q.w, q.x, q.y, q.z);
    // The remembered direction drops the height and is scaled back to length 1: (0.6, 0, 0.8) has
    // a flat length of 0.6 and becomes (1, 0, 0). Straight up or down leaves no flat part to
    // divide by, so +y is used.
    const float flat = std::sqrt(unit.x * unit.x + unit.y * unit.y);
    m_vLastSetDirection = flat > 0.0f ? Vector{unit.x / flat, unit.y / flat, 0.0f} : Vector{0.0f, 1.0f, 0.0f};
    return 1;
}

int CAnimBase::SetDirection(const Vector& direction)
{
    return FaceDirection(direction, false);
}

int CAnimBase::TurnToDirection(const Vector& direction)
{
    return FaceDirection(direction, true);
}

void CAnimBase::MoveTo(const Vector& position)
{
    if (m_pModel == nullptr)
        return;
    m_pModel->MoveTo(position.x, position.y, position.z);
    // Read back from the model instead of copied from the argument, so that a later comparison
    // starts from what the model itself reported.
    m_vLastSetPosition = m_pModel->GetPosition();
}

void CAnimBase::GetForward(Vector& out)
{
    if (m_pModel == nullptr)
    {
        out = Vector{1.0f, 0.0f, 0.0f};
        return;
    }
    // An unrotated model therefore faces (0, 1, 0), which differs from the answer given without a
    // model.
    Quaternion::Rotate(out, m_pModel->GetOrientation(), Vector{0.0f, 1.0f, 0.0f});
}

void CAnimBase::RaiseModelFlag()
{
    if (m_pModel != nullptr)
        m_pModel->SetFlags(kModelFlagBit);
}

void CAnimBase::LowerModelFlag()
{
    if (m_pModel != nullptr)
        m_pModel->ClearFlags(kModelFlagBit);
}

bool CAnimBase::SetOrientation(const Quaternion& orientation)
{
    if (m_pModel == nullptr)
        return false;
    // The direction remembered by FaceDirection is not changed by this call.
    m_pModel->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
    return true;
}

void CCreatureAnimBase::RaiseModelFlag()
{
    if (m_pHeadModel != nullptr)
        m_pHeadModel->SetFlags(kModelFlagBit);
    CAnimBase::RaiseModelFlag();
}

void CCreatureAnimBase::LowerModelFlag()
{
    if (m_pHeadModel != nullptr)
        m_pHeadModel->ClearFlags(kModelFlagBit);
    CAnimBase::LowerModelFlag();
}

int CCreatureAnimBase::SetIndexedValue(int32_t index, int32_t value)
{
    // The array has four entries, so this test keeps the write below inside it.
    if (index < 0 || index >= 4)
        return 0;
    m_aIndexedValues[index] = value;
    return 1;
}

void CAnimBase::SetPosition(const Vector& position)
{
    if (m_pModel == nullptr)
        return;
    m_pModel->SetPosition(position.x, position.y, position.z);
    m_vLastSetPosition = m_pModel->GetPosition();
}

void CAnimBase::GetPosition(Vector& out)
{
    out = m_pModel != nullptr ? m_pModel->GetPosition() : Vector();
}

void CAnimBase::ReleaseModel(uint8_t slot)
{
    // The base binding has one model only; any other slot is left to derived classes.
    if (slot != CANIMBASE_CREATURE_BODY)
        return;
    if (m_pModel != nullptr)
    {
        // The model is taken out of its scene while it still exists, and only then deleted.
        m_pModel->SetScene(nullptr, 3);
        delete m_pModel;
        m_pModel = nullptr;
    }
    m_bCatalogueBody = false;
    // Drops the channels but keeps the catalogue of lengths, which the next load replaces.
    m_BodyChannels.Clear();
    // The channels hold their own pointer to the scene object; left in place, the next Play would
    // call into a deleted one.
    m_BodyChannels.SetGob(nullptr);
}

void CAnimBase::UpdateChannels(float seconds)
{
    m_BodyChannels.Update(seconds);
}

int CAnimBase::WriteChannels(CResGFF* pGFF, CResStruct* pParent, const char* label,
                             const CAnimChannels& channels)
{
    CResList list;
    if (pGFF->AddListField(&list, pParent, label) == 0)
        return 0;
    for (int32_t i = 0; i < channels.GetCount(); ++i)
    {
        const CAnimChannel* pChannel = channels.Get(i);
        // Queued channels start again from their request; only what plays is kept.
        if (pChannel->m_bQueued)
            continue;
        CResStruct element;
        // When an element cannot be added, those already written stay in the list and the result
        // is still 1.
        if (pGFF->AddListElement(&element, &list, 0) == 0)
            break;
        // Each field is left out at the value that ReadSlot assumes for a missing one: no name,
        // time 0, speed 0, flags 0.
        if (pChannel->m_sName.CStr()[0] != '\0')
            pGFF->WriteFieldResRef(&element, CResRef(pChannel->m_sName.CStr()), "Name");
        if (pChannel->m_fTime != 0.0f)
            pGFF->WriteFieldFloat(&element, pChannel->m_fTime, "Time");
        if (pChannel->m_fSpeed != 0.0f)
            pGFF->WriteFieldFloat(&element, pChannel->m_fSpeed, "Speed");
        if (pChannel->m_nFlags != 0)
            pGFF->WriteFieldInt(&element, int32_t(pChannel->m_nFlags), "Flags");
    }
    return 1;
}

int CAnimBase::SaveAnimState(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct state;
    if (pGFF->AddStructField(&state, pStruct, "AnimState", 0) == 0)
        return 0;
    // The list is written even when nothing plays, and unlike the creature's version no root
    // transform goes with it.
    if (HasBody())
        WriteChannels(pGFF, &state, "Base", m_BodyChannels);
    return 1;
}

void CAnimBase::RestoreAnimationState(const CAnimStateRecord& record)
{
    if (!HasBody() || !record.m_Body.m_bPresent)
        return;
    // Plays directly on the channels and not through PlayAnimation, because the saved speed
    // already contains the table's speed. An entry without name and flags is refused by Play and
    // changes nothing.
    for (const CAnimChannel& channel : record.m_Body.m_aChannels)
        m_BodyChannels.Play(channel.m_sName.CStr(), channel.m_fSpeed, channel.m_nFlags, channel.m_fTime,
                            -1.0f);
}

// ---- CCreatureAnimBase
// --------------------------------------------------------------------------------------------

CCreatureAnimBase::CCreatureAnimBase()
{
    m_nType = 8;
}

CCreatureAnimBase::~CCreatureAnimBase()
{
    // Runs before the base destructor, so the head is detached while the body it hangs from still
    // exists.
    CCreatureAnimBase::ReleaseModel(CANIMBASE_CREATURE_HEAD);
}

int CCreatureAnimBase::PlayTalk(const void* positions, const void* keyBytes, const void* angles,
                                int32_t keyCount, float duration, int32_t cutscene)
{
    // The result is not needed: a creature without a body can still talk with its head, and the
    // call returns 1 either way.
    CAnimBase::PlayTalk(positions, keyBytes, angles, keyCount, duration, cutscene);
    PlayTalkOn(m_pHeadModel, positions, keyBytes, angles, keyCount, duration, cutscene);
    return 1;
}

Gob* CCreatureAnimBase::GetModel(uint8_t slot)
{
    if (slot == CANIMBASE_CREATURE_HEAD)
        return m_pHeadModel;
    if (slot == CANIMBASE_CREATURE_BODY)
        return m_pModel;
    return nullptr;
}

CAnimChannels* CCreatureAnimBase::GetChannels(uint8_t slot)
{
    // Head and body are answered separately, and an unknown slot gives null, whereas the base
    // class ignores the slot.
    if (slot == CANIMBASE_CREATURE_HEAD)
        return HasHead() ? &m_HeadChannels : nullptr;
    if (slot == CANIMBASE_CREATURE_BODY)
        return CAnimBase::GetChannels(slot);
    return nullptr;
}

int CCreatureAnimBase::LoadModel(const CResRef& modelName, uint8_t slot)
{
    if (slot == CANIMBASE_CREATURE_HEAD)
    {
        // As with the body, the old head goes first, so a failed load leaves the creature without
        // one.
        ReleaseModel(CANIMBASE_CREATURE_HEAD);
        Gob* pHead = CreateModelGob(modelName.CStr(), "head", nullptr, nullptr, nullptr);
        if (pHead == nullptr)
            return 0;
        m_pHeadModel = pHead;
        m_HeadModelName = modelName;
        FillCatalogue(pHead, m_HeadChannels);
        // The head model plays what its channels play (faces move its parts).
        m_HeadChannels.SetGob(pHead);
        // A head loaded before the body is kept unattached; loading the body hangs it up further
        // down.
        if (m_pModel != nullptr)
            pHead->AttachToGobPart(m_pModel, "SPINBONE3", 0, 3);
        return 1;
    }
    if (slot != CANIMBASE_CREATURE_BODY)
        return 0;
    if (CAnimBase::LoadModel(modelName, slot) == 0)
        return 0;
    // The head outlives a change of body, since only the body slot was released. It must be hung
    // on the new model because the one it was attached to is gone.
    if (m_pHeadModel != nullptr)
        m_pHeadModel->AttachToGobPart(m_pModel, "SPINBONE3", 0, 3);
    return 1;
}

void CCreatureAnimBase::SetScene(IScene* pScene)
{
    CAnimBase::SetScene(pScene);
    // Hanging the head again gives it the body's scene.
    if (m_pHeadModel != nullptr && m_pModel != nullptr)
        m_pHeadModel->AttachToGobPart(m_pModel, "SPINBONE3", 0, 3);
}

void CCreatureAnimBase::UseCatalogueHead(const std::map<std::string, float>& lengths)
{
    // Makes HasHead true without a scene object, so uses of the head model need their own null
    // test.
    m_bCatalogueHead = true;
    m_HeadChannels.Clear();
    m_HeadChannels.SetCatalogue(lengths);
}

void CCreatureAnimBase::ReleaseModel(uint8_t slot)
{
    if (slot == CANIMBASE_CREATURE_HEAD)
    {
        if (m_pHeadModel != nullptr)
        {
            // Attaching to null takes the head off the body before it is deleted.
            m_pHeadModel->AttachToGobPart(nullptr, nullptr, 0, 3);
            delete m_pHeadModel;
            m_pHeadModel = nullptr;
        }
        m_bCatalogueHead = false;
        m_HeadChannels.Clear();
        // Cleared for the same reason as on the body: Play must not reach the deleted head through
        // the channels.
        m_HeadChannels.SetGob(nullptr);
        return;
    }
    CAnimBase::ReleaseModel(slot);
}

void CCreatureAnimBase::UpdateChannels(float seconds)
{
    // All three lists advance by the same step; an empty one is simply passed over.
    CAnimBase::UpdateChannels(seconds);
    m_HeadChannels.Update(seconds);
    m_WeaponChannels.Update(seconds);
}

namespace
{
// The root transform of a model beside its channel list, each left out at its default.
void WriteRootTransform(CResGFF* pGFF, CResStruct* pState, const Gob* pModel, const char* pos,
                        const char* orient)
{
    Vector position;
    Quaternion orientation;
    if (pModel == nullptr)
        return;
    // Zero for the position and (1, 0, 0, 0) for the orientation count as defaults. Each field is
    // judged by itself, so one may be written without the other.
    if (pModel->GetRootPosition(&position) &&
        !(position.x == 0.0f && position.y == 0.0f && position.z == 0.0f))
        pGFF->WriteFieldVector(pState, position, pos);
    if (pModel->GetRootOrientation(&orientation) &&
        !(orientation.w == 1.0f && orientation.x == 0.0f && orientation.y == 0.0f && orientation.z == 0.0f))
        pGFF->WriteFieldOrientation(pState, orientation, orient);
}

void RestoreRootTransform(Gob* pModel, const CAnimSlotState& slot)
{
    if (pModel == nullptr)
        return;
    // Both values are set even if the save had left them out, so a transform the model had before
    // the restore does not survive.
    pModel->SetRootPosition(slot.m_vRootPosition);
    pModel->SetRootOrientation(slot.m_qRootOrientation);
}
} // namespace

int CCreatureAnimBase::SaveAnimState(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct state;
    if (pGFF->AddStructField(&state, pStruct, "AnimState", 0) == 0)
        return 0;
    // A model without channels writes no list, so on reading its slot is not present and its root
    // transform is not restored either.
    if (HasHead() && m_HeadChannels.GetCount() > 0)
    {
        // A failure for the head or the weapon ends the save with 0, and the parts after it are
        // not written.
        if (WriteChannels(pGFF, &state, "Head", m_HeadChannels) == 0)
            return 0;
        WriteRootTransform(pGFF, &state, m_pHeadModel, "HeadPos", "HeadOrient");
    }
    if (m_pWeaponModel != nullptr && m_WeaponChannels.GetCount() > 0)
    {
        if (WriteChannels(pGFF, &state, "Weapon", m_WeaponChannels) == 0)
            return 0;
        WriteRootTransform(pGFF, &state, m_pWeaponModel, "WeaponPos", "WeaponOrient");
    }
    if (HasBody() && m_BodyChannels.GetCount() > 0)
    {
        if (WriteChannels(pGFF, &state, "Base", m_BodyChannels) != 0)
            WriteRootTransform(pGFF, &state, m_pModel, "BasePos", "BaseOrient");
    }
    return 1;
}

void CCreatureAnimBase::RestoreAnimationState(const CAnimStateRecord& record)
{
    // Sends each saved channel through Play with its saved time as the start, which Play limits to
    // the length in the current catalogue.
    const auto replay = [](CAnimChannels& channels, const CAnimSlotState& slot)
    {
        for (const CAnimChannel& channel : slot.m_aChannels)
            channels.Play(channel.m_sName.CStr(), channel.m_fSpeed, channel.m_nFlags, channel.m_fTime, -1.0f);
    };
    // Body, head and weapon in turn: each model's root transform, then its channels.
    if (HasBody() && record.m_Body.m_bPresent)
    {
        RestoreRootTransform(m_pModel, record.m_Body);
        replay(m_BodyChannels, record.m_Body);
    }
    if (HasHead() && record.m_Head.m_bPresent)
    {
        RestoreRootTransform(m_pHeadModel, record.m_Head);
        replay(m_HeadChannels, record.m_Head);
    }
    // Restoring needs the weapon to have been given by SetWeaponModel beforehand; otherwise its
    // saved channels are skipped.
    if (m_pWeaponModel != nullptr && record.m_Weapon.m_bPresent)
    {
        RestoreRootTransform(m_pWeaponModel, record.m_Weapon);
        replay(m_WeaponChannels, record.m_Weapon);
    }
}

void CCreatureAnimBase::SetWeaponModel(Gob* pWeapon)
{
    // The previous weapon is not deleted, as it belongs to other code. That owner must pass null
    // here before deleting it, because this class and its channel list both keep the pointer.
    m_pWeaponModel = pWeapon;
    m_WeaponChannels.Clear();
    m_WeaponChannels.SetGob(pWeapon);
    if (pWeapon != nullptr)
        FillCatalogue(pWeapon, m_WeaponChannels);
}

// ---- CVisualEffectAnimBase
// ----------------------------------------------------------------------------------------

int CVisualEffectAnimBase::LoadModel(const CResRef& modelName, uint8_t slot)
{
    if (CAnimBase::LoadModel(modelName, slot) == 0)
        return 0;
    // After a successful base load the model pointer is set, so it needs no test here.
    m_pModel->ClearEmitterState();
    return 1;
}
