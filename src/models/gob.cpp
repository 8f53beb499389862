/*
 * Implements a named scene object built on a tree of parts: its life cycle, event listeners,
 * placement, attachment to other gobs, and bounds. A sorted registry holds each gob from
 * constructor to destructor, and the name and index lookups search it by halving. Moving, turning
 * and scaling write the gob's own fields, then carry the change to world-space cloth, trails or
 * dependent gobs. Attached models join the part tree and must be forgotten by the gob's lists and
 * the scene before their parts are deleted. World bounds are cached relative to the position and
 * worked out again only when marked stale or when the orientation has changed.
 */
#include "models/gob.h"
#include "scene/attachcontroller.h"
#include "scene/cloth.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/gobbuilder.h"
#include "models/modelcache.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "scene/scenequery.h"

// The destructor lowers the first count but not the second, so the second can be larger than the
// registry.
int32_t Gob::s_nLiveGobs = 0;
int32_t Gob::s_nGobsCreated = 0;

namespace
{

// Every gob, sorted by name without regard to case; equal names keep their order of insertion.
std::vector<Gob*>& Registry()
{
    // Built on first use, so a gob constructed during static initialisation still finds a working
    // registry.
    static std::vector<Gob*> registry;
    return registry;
}

// Ordering for the binary searches. It must agree with the order the constructor inserts by, or
// lookups would miss registered gobs.
bool NameLess(const Gob* gob, const char* name)
{
    return crt::stricmp(gob->GetName(), name) < 0;
}

// Gobs and scenes share one set of names, so a new gob avoids both.
bool NameTaken(const char* name)
{
    return FindGobByName(name) || FindSceneByName(name);
}

// For a name base (in lower case), a number below which every base+number is held by a gob, so the next gob
// of that base looks from there: the k-th creature of one model would otherwise gather the numbers of all
// the others again. A gob's name never changes, so only a destruction frees a number; each one forgets
// every hint.
std::unordered_map<std::string, int>& NameHints()
{
    // Keys go through LowerCase first, since the registry treats names that differ in case as
    // equal.
    static std::unordered_map<std::string, int> hints;
    return hints;
}

std::string LowerCase(const std::string& text)
{
    std::string lower = text;
    // The cast keeps characters above 127 from reaching tolower as negative values, for which it
    // is undefined.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Which numbers n make a registered gob's name equal base+n without regard to case (n written as
// std::to_string writes it: no sign, no leading zero).
std::vector<size_t> NumbersTakenAfter(const std::string& base)
{
    std::vector<size_t> taken;
    const auto& registry = Registry();
    // Names that start with the base lie side by side in the sorted registry, so the walk starts
    // at the first one and stops at the first other name. With base "orc" and gobs "orc", "orc1",
    // "orc10", "orc2" and "orcs", it collects 1, 10 and 2.
    for (auto it = std::lower_bound(registry.begin(), registry.end(), base.c_str(), NameLess);
         it != registry.end() && crt::strnicmp((*it)->GetName(), base.c_str(), base.size()) == 0; ++it)
    {
        const char* suffix = (*it)->GetName() + base.size();
        const size_t length = std::strlen(suffix);
        // Nine digits at most keep the value within an int. "orc07" is passed over because
        // numbering would write 7 as "orc7", which is a different name.
        if (length == 0 || length > 9 || suffix[0] == '0' || std::strspn(suffix, "0123456789") != length)
            continue;
        taken.push_back(size_t(std::strtoul(suffix, nullptr, 10)));
    }
    // The registry sorts as text, with "10" before "2"; the numbering loop needs rising numbers.
    std::sort(taken.begin(), taken.end());
    return taken;
}

// For a unit quaternion this is the inverse rotation; the callers here rely on that.
Quaternion Conjugate(const Quaternion& q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

} // namespace

// ---- Life cycle ------------------------------------------------------------------------------------------

Gob::Gob(const char* name)
{
    ++s_nLiveGobs;
    ++s_nGobsCreated;
    // A gob made without a name skips the test for uniqueness but is still registered below.
    if (name)
    {
        // The name is tested as it will be stored (cut to 31 characters), and a number that would not fit
        // replaces the name's last characters: a long name can neither duplicate a registered name nor
        // make the numbering loop for ever.
        std::string base(name, std::min<size_t>(std::strlen(name), sizeof(m_szName) - 1));
        std::string candidate = base;
        if (NameTaken(candidate.c_str()))
        {
            const std::string key = LowerCase(base);
            auto& hints = NameHints();
            const auto hint = hints.find(key);
            const bool hinted = hint != hints.end();
            // Without a hint, the numbers already taken by base+number, gathered in one pass over the sorted
            // registry: an area of many creatures of one model would otherwise look each of 1..n up again.
            const std::vector<size_t> taken = hinted ? std::vector<size_t>() : NumbersTakenAfter(base);
            size_t nextTaken = 0;
            // The first number passed over for a scene's name (a scene can go without a gob going).
            int sceneBlocked = 0;
            bool cut = false;
            int number = hinted ? hint->second : 1;
            for (;; ++number)
            {
                // Counts the decimal digits: 7 gives 1, 10 gives 2.
                size_t digitCount = 1;
                for (int rest = number; rest >= 10; rest /= 10)
                    ++digitCount;
                // A base of 30 characters takes 9 as it stands, 31 in all. The number 10 would
                // need 32, so the base is cut to 29 characters.
                cut = base.size() + digitCount > sizeof(m_szName) - 1;
                if (!cut && !hinted)
                {
                    // A number a gob holds is passed over without writing its name out: the numbers are
                    // tried in rising order, so one walk along the sorted list answers them all.
                    while (nextTaken < taken.size() && taken[nextTaken] < size_t(number))
                        ++nextTaken;
                    if (nextTaken < taken.size() && taken[nextTaken] == size_t(number))
                        continue;
                }
                const std::string digits = std::to_string(number);
                candidate =
                    base.substr(0, std::min(base.size(), sizeof(m_szName) - 1 - digits.size())) + digits;
                // A shortened base is another base, so neither the hint nor the taken list says
                // anything about it, and the whole name is looked up.
                if (cut)
                {
                    if (!NameTaken(candidate.c_str()))
                        break;
                    continue;
                }
                // A hint vouches only for the numbers below it. A gob may have been given a higher
                // one by name, so each candidate is still looked up.
                if (hinted && FindGobByName(candidate.c_str()))
                    continue;
                if (!FindSceneByName(candidate.c_str()))
                    break;
                if (sceneBlocked == 0)
                    sceneBlocked = number;
            }
            // If 1 and 2 were taken and 3 is used, the hint becomes 4. If a scene held 3 and the
            // gob took 4, the hint stays at 3, to be tried again once that scene is gone.
            if (cut)
                hints.erase(key);
            else
                hints[key] = sceneBlocked != 0 ? sceneBlocked : number + 1;
        }
        // The extra byte is the terminating zero; with at most 31 characters the copy fits the
        // array.
        std::memcpy(m_szName, candidate.c_str(), candidate.size() + 1);
    }
    auto& registry = Registry();
    // Inserting at the lower bound keeps the registry sorted, which every search in it depends on.
    registry.insert(std::lower_bound(registry.begin(), registry.end(), m_szName, NameLess), this);
}

Gob::~Gob()
{
    // Sent first, while the parts, the scene and the controller are still there for listeners to
    // look at.
    Notify(kGobEventDestroyed, nullptr);
    if (m_pScene)
    {
        // Out of the scene's lists before the parts go: the render list holds the gob's lights.
        LeaveSceneLists();
        m_pScene.Assign(nullptr);
        // Listeners to the scene event get a pointer to an int32_t, here as in SetSceneEx. By now
        // the gob already reports no scene.
        int32_t three = 3;
        Notify(kGobEventScene, &three);
    }
    // Deletes the controller if the gob owns it, while the parts still exist.
    SetController(nullptr, false);
    DestroyAnimations();
    GetModelCache().Release(m_pPoseEntry);
    m_pPoseEntry = nullptr;
    delete m_pRootPart;
    m_pRootPart = nullptr;
    for (Part*& root : m_apFurtherRoots)
    {
        delete root;
        root = nullptr;
    }
    // The roots of attached models are not deleted one by one, as AttachModel hung them in the
    // part tree. The models are released after the parts, whose nodes belong to them.
    for (Model* model : m_apAttachedModels)
        ModelBase::Release(model);
    m_apAttachedModels.clear();
    m_apAttachedRoots.clear();
    ModelBase::Release(m_pModel);
    for (Model* model : m_apFurtherModels)
        ModelBase::Release(model);
    for (GobNotifyListener* listener : m_aNotifyListeners)
        delete listener;
    m_aNotifyListeners.Clear();
    NameHints().clear();
    auto& registry = Registry();
    // Found by address and not by name, because several gobs can bear an equal name.
    registry.erase(std::find(registry.begin(), registry.end(), this));
    // When the last gob goes, the registry's memory is given back as well.
    if (registry.empty())
        registry.shrink_to_fit();
    --s_nLiveGobs;
    // The weak references are cleared by the scene-gob base, after everything else.
}

const char* Gob::GetModelName() const
{
    return m_pModel ? m_pModel->m_szName : nullptr;
}

// ---- Keyed notifications ---------------------------------------------------------------------------------

GobNotifyListener* Gob::AddNotifyListener(GobNotifyCallback callback, int32_t key, void* user, float extra,
                                          uint8_t byte)
{
    // The gob owns the listener until RemoveNotifyListener or the destructor deletes it; the
    // returned pointer serves as the handle for removal.
    auto* listener = new GobNotifyListener{key, callback, user, extra, byte};
    // If the list cannot take it, nobody would own the listener, so it is deleted and the caller
    // gets null.
    if (!m_aNotifyListeners.Append(listener))
    {
        delete listener;
        return nullptr;
    }
    return listener;
}

void Gob::RemoveNotifyListener(GobNotifyListener* listener)
{
    const int32_t index = m_aNotifyListeners.Find(listener);
    // A pointer that is not in the list is neither removed nor deleted.
    if (index < 0)
        return;
    m_aNotifyListeners.RemoveAt(index);
    delete listener;
}

void Gob::Notify(int32_t key, void* argument)
{
    // A copy, since a listener may add or remove listeners or destroy the gob: one removed meanwhile is
    // skipped, and the round ends with the gob.
    const std::vector<GobNotifyListener*> listeners(m_aNotifyListeners.begin(), m_aNotifyListeners.end());
    WeakRef<Gob> self(this);
    // The newest listener is called first. One added during the round is not in the copy and waits
    // for the next event.
    for (auto it = listeners.rbegin(); it != listeners.rend() && self; ++it)
    {
        GobNotifyListener* listener = *it;
        if (m_aNotifyListeners.Find(listener) < 0)
            continue;
        // A listener for all events is told the actual key, not kGobEventAll.
        if (listener->m_nKey == key || listener->m_nKey == kGobEventAll)
            listener->m_pfnCallback(this, key, listener->m_pUser, argument);
    }
}

// ---- Flags -----------------------------------------------------------------------------------------------

void Gob::Show()
{
    // A gob already shown sends no second event. The flag is set before the call goes on to the
    // target, so even gobs attached in a ring would end here.
    if (IsShown())
        return;
    m_nFlags |= kGobShown;
    Notify(kGobEventShown, nullptr);
    // Showing an attached gob also shows the gob it hangs from, and so on up the chain.
    if (m_pController && m_pController->GetTargetGob())
        m_pController->GetTargetGob()->Show();
}

// Any one of these flags is enough; the instances are asked only when none is set.
bool Gob::IsBusy() const
{
    if ((m_nFlags & (kGobFlag1 | kGobFlag8000 | kGobSceneBusy | kGobHidden | kGobHidden2)) != 0)
        return true;
    return IsAnyInstanceBusy();
}

void Gob::SetFlag2000000(bool on, int32_t a, int32_t b, int32_t c)
{
    SetBit(kGobFlag2000000, on);
    // The first two arguments change places: a, b, c of 5, 6, 7 are stored as 6, 5, 7. They are
    // stored even when the flag is being cleared.
    m_anFlag2000000Words[1] = a;
    m_anFlag2000000Words[0] = b;
    m_anFlag2000000Words[2] = c;
}

void Gob::SetModelFlag4()
{
    // The flag is written to the model, so it holds for any other gob that uses the same Model
    // object.
    if (m_pModel)
        m_pModel->m_nModelFlags = uint16_t(m_pModel->m_nModelFlags | kModelCharacterFade);
}

// Looks at the character of the gob's name just after the length of the model's name: for model
// "gate" and gob "gateA", the letter 'a' matches. The letter must be given in lower case, since
// only the name's character is lowered.
bool Gob::IsSplitHalf(char letter) const
{
    if (!m_pModel || !(m_pModel->m_nModelFlags & kModelSplit))
        return false;
    const size_t length = std::strlen(m_pModel->m_szName);
    return std::strlen(m_szName) > length &&
           std::tolower(static_cast<unsigned char>(m_szName[length])) == letter;
}

// ---- Transform -------------------------------------------------------------------------------------------

const Vector& Gob::SetPosition(float x, float y, float z)
{
    m_vPosition = {x, y, z};
    return m_vPosition;
}

// Writes the orientation alone, without turning world-space cloth as TurnTo does.
const Quaternion& Gob::SetOrientation(float w, float x, float y, float z)
{
    m_qOrientation = {w, x, y, z};
    return m_qOrientation;
}

void Gob::MoveTo(float x, float y, float z)
{
    const Vector to{x, y, z};
    const Vector offset = to - m_vPosition;
    // World-space cloth keeps its vertices in world coordinates and would stay behind. A move from
    // x = 1 to x = 4 shifts them by 3.
    for (ClothPart* cloth : m_apClothParts)
    {
        if (cloth->m_bWorldSpace)
            cloth->TranslateVertices(offset);
    }
    // A trail left in place would stretch from the old position to the new one.
    for (WeaponTrailPart* trail : m_apTrailParts)
        trail->ClearTrail();
    m_vPosition = to;
    // With both positions equal, the jump does not read as movement.
    m_vPreviousPosition = to;
}

void Gob::TurnTo(float w, float x, float y, float z)
{
    const Quaternion to{w, x, y, z};
    for (ClothPart* cloth : m_apClothParts)
    {
        if (!cloth->m_bWorldSpace)
            continue;
        // The vertices are taken out of the old orientation and put into the new one, both about
        // the gob's position, so this must come before m_qOrientation is overwritten.
        cloth->RotateVerticesIntoFrame(m_vPosition, m_qOrientation);
        cloth->RotateVerticesOutOfFrame(m_vPosition, to);
    }
    m_qOrientation = to;
}

// The scale is a base times a factor. With setBase the base is replaced and the factor kept: base
// 2 and scale 3 give factor 1.5, so a value of 4 makes the scale 6. Without it, the value is the
// factor: 0.5 on base 2 gives 1. The present base must not be zero, as it is divided by.
bool Gob::SetScale(float value, bool setBase)
{
    if (!m_pModel)
        return false;
    if (setBase)
    {
        const float factor = m_fScale / m_fBaseScale;
        m_fBaseScale = value;
        m_fScale = value * factor;
    }
    else
    {
        m_fScale = value * m_fBaseScale;
    }
    // The world box grows and shrinks with the gob: culling and segment queries read it.
    m_nFlags |= kGobBoundsStale;
    // Dependents take this gob's resulting scale as their factor, on top of their own base, and
    // pass theirs on in turn.
    for (Gob* dependent : m_apDependents)
        dependent->SetScale(m_fScale, false);
    return true;
}

float Gob::GetModelFactor() const
{
    return m_pModel ? m_pModel->m_fModelFactor : 0.0f;
}

// ---- Parts -----------------------------------------------------------------------------------------------

Part* Gob::FindPart(const char* name) const
{
    // "root" stands for the root part whatever its node is called. FindPartByName does not know
    // this alias.
    if (name && crt::stricmp(name, "root") == 0)
        return m_pRootPart;
    return FindPartByName(name);
}

namespace
{
// The first part of that name in pre-order below `part`, searched without gathering the tree first.
Part* FindPartInPreOrder(Part* part, const char* name)
{
    if (!part)
        return nullptr;
    if (crt::stricmp(part->GetName(), name) == 0)
        return part;
    // A child's whole subtree is searched before its next sibling, so of two parts with one name
    // the earlier in pre-order wins.
    for (Part* child : part->m_apChildren)
        if (Part* found = FindPartInPreOrder(child, name))
            return found;
    return nullptr;
}
} // namespace

Part* Gob::FindPartByName(const char* name) const
{
    if (!name)
        return nullptr;
    return FindPartInPreOrder(m_pRootPart, name);
}

bool Gob::SetPartLocalTransform(const char* name, const Vector& position, const Quaternion& orientation)
{
    Part* part = FindPart(name);
    if (!part)
        return false;
    part->m_vPosition = position;
    part->m_qOrientation = orientation;
    // The same counter that StepAnimationLock raises and lowers; any higher count is replaced by
    // 1.
    part->m_nAnimLock = 1;
    return true;
}

bool Gob::SetPartWorldTransform(const char* name, const Vector& position, const Quaternion& orientation)
{
    Part* part = FindPart(name);
    if (!part)
        return false;
    // With the part's own transform cleared, its world transform is that of the frame it hangs in.
    // The wanted place is then expressed in that frame: a frame at x = 10, not turned, and a
    // target at x = 12 give a local x of 2.
    part->m_vPosition = {};
    part->m_qOrientation = Quaternion::Identity;
    Vector p;
    Quaternion q;
    part->GetWorldTransform(&p, &q);
    const Quaternion inverse = Conjugate(q);
    Quaternion::Rotate(part->m_vPosition, inverse, position - p);
    part->m_qOrientation = inverse * orientation;
    part->m_nAnimLock = 1;
    return true;
}

bool Gob::GetPartLocalTransform(const char* name, Vector* position, Quaternion* orientation) const
{
    const Part* part = FindPart(name);
    if (!part)
        return false;
    if (position)
        *position = part->m_vPosition;
    if (orientation)
        *orientation = part->m_qOrientation;
    return true;
}

bool Gob::GetPartWorldTransform(const char* name, Vector* position, Quaternion* orientation) const
{
    const Part* part = FindPart(name);
    if (!part)
        return false;
    // Worked out into locals because the caller may pass null for either result.
    Vector p;
    Quaternion q;
    part->GetWorldTransform(&p, &q);
    if (position)
        *position = p;
    if (orientation)
        *orientation = q;
    return true;
}

bool Gob::StepAnimationLock(const char* name, bool release)
{
    Part* part = FindPart(name);
    if (!part)
        return false;
    // The lock counts from 0 to 2 and stops at both ends. Three holds reach only 2, so two
    // releases bring it back to 0, and a further release leaves it there.
    ForEachDescendant(part,
                      [release](Part* each)
                      {
                          if (release)
                              each->m_nAnimLock = each->m_nAnimLock >= 2 ? each->m_nAnimLock - 1 : 0;
                          else
                              each->m_nAnimLock = std::min(each->m_nAnimLock + 1, 2);
                      });
    return true;
}

Vector Gob::GetGobNodePosition() const
{
    // The cast makes sure that Part's own field is read; the accessors below do the same. Without
    // such a part, the position is zero and the orientation the identity.
    return m_pFirstGobNodePart ? static_cast<const Part*>(m_pFirstGobNodePart)->m_vPosition : Vector{};
}

void Gob::SetGobNodePosition(const Vector& position)
{
    if (m_pFirstGobNodePart)
        static_cast<Part*>(m_pFirstGobNodePart)->m_vPosition = position;
}

Quaternion Gob::GetGobNodeOrientation() const
{
    return m_pFirstGobNodePart ? static_cast<const Part*>(m_pFirstGobNodePart)->m_qOrientation
                               : Quaternion::Identity;
}

void Gob::SetGobNodeOrientation(const Quaternion& orientation)
{
    if (m_pFirstGobNodePart)
        static_cast<Part*>(m_pFirstGobNodePart)->m_qOrientation = orientation;
}

void Gob::SetLightState(int32_t value)
{
    std::vector<Part*> parts;
    // The walk covers the main tree with any attached models in it, but not the further roots.
    CollectPartsPreOrder(m_pRootPart, parts);
    for (Part* part : parts)
        if (LightPart* light = part->AsLightPart())
            light->priorityOverride = value;
}

// The largest radius among the lights of the main tree, or 0 if it has none.
float Gob::GetMaxLightRadius() const
{
    std::vector<Part*> parts;
    CollectPartsPreOrder(m_pRootPart, parts);
    float radius = 0.0f;
    for (Part* part : parts)
    {
        if (const LightPart* light = part->AsLightPart())
            radius = std::max(radius, light->m_fRadius);
    }
    return radius;
}

// ---- Attachment ------------------------------------------------------------------------------------------

GobController* Gob::AttachToGobPart(Gob* gob, const char* partName, int kind, uint32_t flags)
{
    // A null gob or an unknown part detaches this gob: its present controller is let go and null
    // is returned.
    Part* part = gob ? gob->FindPart(partName) : nullptr;
    if (!part)
    {
        SetController(nullptr, true);
        return nullptr;
    }
    return CreateController(gob, part, kind, flags);
}

// Puts the gob at the part's world place before the controller is built, so the controller's
// constructor finds it there. A kind outside 0 to 3 returns null with the gob moved and its
// present controller kept.
GobController* Gob::CreateController(Gob* target, Part* targetPart, int kind, uint32_t flags)
{
    Vector p;
    Quaternion q;
    targetPart->GetWorldTransform(&p, &q);
    TurnTo(q.w, q.x, q.y, q.z);
    MoveTo(p.x, p.y, p.z);
    GobController* controller = nullptr;
    switch (kind)
    {
    case 0:
        controller = new AttachController(this, target, targetPart, flags);
        break;
    case 1:
        controller = new AttachOffsetController(this, target, targetPart, flags);
        break;
    case 2:
        controller = new AttachRotateController(this, target, targetPart, flags);
        break;
    case 3:
        controller = new AttachPositionController(this, target, targetPart, flags);
        break;
    default:
        return nullptr;
    }
    SetController(controller, true);
    // Bit 1 copies speed and time scale from the target, bit 2 its m_fModAlpha; 3 does both. This
    // is a single copy, made when attaching.
    if (flags & 1)
    {
        SetSpeed(target->m_fSpeed);
        SetTimeScale(target->m_fTimeScale, true);
    }
    if (flags & 2)
        m_fModAlpha = target->m_fModAlpha;
    return controller;
}

GobController* Gob::SetController(GobController* controller, bool owned)
{
    // The old controller is let go before it is deleted: its destructor looks at this gob's controller.
    GobController* old = m_pController;
    const bool ownedOld = m_bOwnsController;
    m_pController = controller;
    m_bOwnsController = controller && owned;
    // Setting the same controller again changes only who owns it, so it must not be deleted here.
    if (ownedOld && old != controller)
        delete old;
    return m_pController;
}

// Lets go of the controller without deleting it. A controller that has already been replaced is
// ignored, so a late call cannot drop its successor.
void Gob::ForgetController(const GobController* controller)
{
    if (m_pController != controller)
        return;
    m_pController = nullptr;
    m_bOwnsController = false;
}

void Gob::AddChild(Gob* child)
{
    // A gob is listed once at most: RemoveChild erases a single entry, and a second one would be
    // left pointing at it.
    if (std::find(m_apDependents.begin(), m_apDependents.end(), child) == m_apDependents.end())
        m_apDependents.push_back(child);
}

void Gob::RemoveChild(Gob* child)
{
    auto it = std::find(m_apDependents.begin(), m_apDependents.end(), child);
    if (it != m_apDependents.end())
        m_apDependents.erase(it);
}

// A kind of -1 accepts a controller of any type.
GobController* Gob::GetController(int kind) const
{
    if (!m_pController || (kind != -1 && m_pController->GetType() != kind))
        return nullptr;
    return m_pController;
}

void Gob::ControllerCommand(int32_t value)
{
    if (m_pController)
        m_pController->Command(value);
}

void Gob::ForwardControllerKey(const char* line)
{
    if (m_pController)
        m_pController->ParseKey(line);
}

bool Gob::AttachModel(const char* fileName, const char* partName)
{
    Part* part = FindPartByName(partName);
    if (!part)
        return false;
    Model* model = LoadModel(fileName);
    if (!model)
        return false;
    // The gob's own reference to the model, taken before the parts are built on its nodes. The
    // failure below gives it back; otherwise the destructor or DetachPartTree does.
    ModelBase::AddRef(model);
    Part* root = BuildPartTreeAndPrepare(model->m_pRoot.get());
    if (!root)
    {
        ModelBase::Release(model);
        return false;
    }
    // Clears the root's own offset, so the model sits exactly at the part it hangs from.
    root->m_vPosition = {};
    root->m_qOrientation = Quaternion::Identity;
    // The two lists run in parallel: the model at one index owns the root at the same index.
    // ForgetParts relies on this.
    m_apAttachedModels.push_back(model);
    m_apAttachedRoots.push_back(root);
    part->AppendChild(root);
    m_nFlags |= kGobTreeChanged;
    AttachPartTree(root, this, false);
    RegisterSceneLights();
    return true;
}

bool Gob::DetachModel(const char* partName)
{
    return DetachPartTree(FindPartByName(partName));
}

bool Gob::DetachPartTree(Part* part)
{
    // The root is not detached this way: it has no parent to leave.
    if (!part || !part->m_pParent)
        return false;
    // The order matters: the gob and the scene forget the parts while they still exist, then the
    // branch is unlinked and deleted, and the models go last because the parts refer to their
    // nodes.
    std::vector<Part*> parts;
    CollectPartsPreOrder(part, parts);
    const std::vector<Model*> models = ForgetParts(parts);
    part->m_pParent->RemoveChild(part);
    delete part;
    for (Model* model : models)
        ModelBase::Release(model);
    m_nFlags |= kGobTreeChanged | kGobBoundsStale;
    return true;
}

namespace
{
template <typename T> void EraseGone(std::vector<T*>& list, const std::vector<Part*>& gone)
{
    // The lists hold derived part types, so each pointer is converted to Part* before comparing
    // addresses.
    std::erase_if(list, [&gone](T* each)
                  { return std::find(gone.begin(), gone.end(), static_cast<Part*>(each)) != gone.end(); });
}
} // namespace

// Removes every pointer to the given parts from the gob's lists and the scene. The models whose
// roots are among them are returned unreleased; the caller releases them once the parts are
// deleted.
std::vector<Model*> Gob::ForgetParts(const std::vector<Part*>& gone)
{
    const auto isGone = [&gone](const Part* part)
    { return part && std::find(gone.begin(), gone.end(), part) != gone.end(); };
    // A gob hanging from a part that goes is let go first: its controller would read the part.
    const std::vector<Gob*> dependents = m_apDependents;
    for (Gob* dependent : dependents)
    {
        GobController* controller = dependent->m_pController;
        if (controller && controller->GetTargetGob() == this && isGone(controller->GetTargetPart()))
            dependent->SetController(nullptr, false);
    }
    std::vector<Model*> models;
    for (Part* each : gone)
    {
        if (LightPart* light = each->AsLightPart())
            ForgetSceneLight(this, light);
        else if (each->AsEmitterPart() != nullptr || each->AsClothPart() != nullptr)
            ForgetScenePart(this, each);
        // A detached branch can contain the roots of several attached models, so each part is
        // looked up. Both lists lose the same index and stay parallel.
        auto attached = std::find(m_apAttachedRoots.begin(), m_apAttachedRoots.end(), each);
        if (attached == m_apAttachedRoots.end())
            continue;
        const auto index = size_t(attached - m_apAttachedRoots.begin());
        models.push_back(m_apAttachedModels[index]);
        m_apAttachedModels.erase(m_apAttachedModels.begin() + long(index));
        m_apAttachedRoots.erase(attached);
    }
    EraseGone(m_apClothParts, gone);
    EraseGone(m_apTrailParts, gone);
    EraseGone(m_apDanglyRoots, gone);
    EraseGone(m_apVolumeParts, gone);
    // The flag says whether any volume part is left, so it goes with the last one.
    if (m_apVolumeParts.empty())
        m_nFlags &= ~uint32_t(kGobHasVolumes);
    if (isGone(m_pFirstGobNodePart))
        m_pFirstGobNodePart = nullptr;
    if (isGone(m_pShadowRoot))
    {
        m_pShadowRoot = nullptr;
        m_szShadowModel[0] = '\0';
    }
    // The whole face table is cleared, whether or not one of its parts has gone.
    std::fill(std::begin(m_apFaceParts), std::end(m_apFaceParts), nullptr);
    return models;
}

// Gives 0 both for a gob in list 0 and for one in neither list or without a Scene; the result
// alone does not tell them apart.
int Gob::GetSceneListIndex() const
{
    const Scene* scene = dynamic_cast<const Scene*>(GetScene());
    if (!scene)
        return 0;
    for (int list = 0; list < 2; ++list)
        for (int i = 0; i < scene->GetGobListCount(list); ++i)
            if (scene->GetGobInList(list, i) == this)
                return list;
    return 0;
}

void Gob::ReattachReferences(Gob* gob, const char* partName)
{
    if (!m_pRootPart)
        return;
    // The parts are gathered first, so attaching gobs in the loop below does not disturb the walk.
    std::vector<Part*> parts{m_pRootPart};
    ForEachDescendant(m_pRootPart, [&parts](Part* each) { parts.push_back(each); });
    for (Part* part : parts)
    {
        ReferencePart* reference = part->AsReferencePart();
        if (!reference || !reference->m_pInstancedGob || !AsReference(reference->m_pNode)->m_nReattachable)
            continue;
        Gob* instanced = reference->m_pInstancedGob;
        if (gob)
            instanced->AttachToGobPart(gob, partName, 0, 3);
        else
            instanced->AttachToGobPart(this, reference->GetName(), 0, 3);
        // Turns this gob so that its z axis points at the instanced gob, which attaching has just
        // moved. If z points up and that gob lies along x, this is a quarter turn. The turn is in
        // world space and therefore multiplies from the left.
        Vector up;
        Quaternion::GetZAxis(m_qOrientation, up);
        Quaternion turn;
        Quaternion::FromTwoVectors(turn, up, instanced->m_vPosition - m_vPosition);
        m_qOrientation = turn * m_qOrientation;
    }
}

// ---- Scene, speed and values -----------------------------------------------------------------------------

int Gob::SetScene(IScene* scene, int32_t value)
{
    // Joins list 1. The result is 1 even when the scene does not change; SetSceneEx itself tells
    // the difference.
    SetSceneEx(this, scene, 1, value);
    return 1;
}

void Gob::SetSpeed(float value)
{
    // Setting the same speed again sends no event.
    if (value == m_fSpeed)
        return;
    m_fSpeed = value;
    Notify(kGobEventSpeed, nullptr);
}

void Gob::SetTimeScale(float value, bool notify)
{
    if (value == m_fTimeScale)
        return;
    // Cloth keeps moving at the speed of the new scale.
    for (ClothPart* cloth : m_apClothParts)
        cloth->RescaleVelocity(value, m_fTimeScale);
    m_fTimeScale = value;
    if (notify)
        Notify(kGobEventTimeScale, nullptr);
}

void Gob::CopyUserWords(const Gob* gob)
{
    m_nUserWordA = gob->m_nUserWordA;
    m_nUserWordB = gob->m_nUserWordB;
}

void Gob::SetUserPair(int32_t value)
{
    // The value goes into the second word, and the first is reset to 0.
    m_anUserPair[1] = value;
    m_anUserPair[0] = 0;
}

void Gob::SetExpressionFrame(int32_t frame)
{
    m_nPreviousExpressionFrame = m_nExpressionFrame;
    m_nExpressionFrame = frame;
}

// ---- Bounds ----------------------------------------------------------------------------------------------

void Gob::GetBounds(Vector* min, Vector* max) const
{
    *min = m_vBoundsMin;
    *max = m_vBoundsMax;
}

void Gob::RecomputeBounds()
{
    // The box starts inside out, so the first point it takes in sets both corners. With nothing to
    // take in, it stays inverted. It is kept apart from the cached box of GetWorldBounds.
    Vector min{10000.0f, 10000.0f, 10000.0f};
    Vector max = -min;
    if (m_pRootPart)
        m_pRootPart->GrowBounds(&min, &max, m_fScale);
    m_vBoundsMin = min;
    m_vBoundsMax = max;
}

bool Gob::IntersectSegmentNoQuery(const Vector& p0, const Vector& p1, Vector* out)
{
    // TestSegment can move the end it is given, so it works on a copy; on a hit that end is what
    // the caller receives.
    Vector end = p1;
    if (!TestSegment(p0, &end, nullptr))
        return false;
    if (out)
        *out = end;
    return true;
}

void Gob::GetFreshBounds(Vector* min, Vector* max)
{
    RecomputeBounds();
    GetBounds(min, max);
}

Gob* Gob::IntersectSegmentWithModel(IGobSegmentTester* tester, const Vector& p0, const Vector& p1,
                                    Vector* out, SceneQuery* query)
{
    // A null result means a miss or a gob that was left out; query and out are then untouched.
    if (!tester || !m_pModel || (m_pModel->m_nModelFlags & kModelSplit))
        return nullptr;
    if (query && query->skipFlag2Gobs && TestFlags(kGobFlag2))
        return nullptr;
    if (query && query->skipFadedGobs && m_fColourModifierAlpha <= 0.25f)
        return nullptr;
    // Into the gob's frame: rotation and position, not the scale (the tester's shape is the model's).
    const Quaternion inverse = Conjugate(m_qOrientation);
    Vector a;
    Vector b;
    Quaternion::Rotate(a, inverse, p0 - m_vPosition);
    Quaternion::Rotate(b, inverse, p1 - m_vPosition);
    Vector centre;
    float radius = 0.0f;
    // The sphere comes from the box that GetWorldBounds last stored; it is not refreshed here.
    GetBoundingSphere(&centre, &radius);
    Quaternion::Rotate(centre, inverse, centre - m_vPosition);
    // The nearest point of the segment to the sphere's centre decides whether it is missed.
    const Vector d = b - a;
    const float length2 = Vector::LengthSquared(d);
    // The share of the segment at which it comes nearest the centre, held between its ends. From
    // (0,0,0) to (10,0,0) with the centre at (4,3,0), t is 40 / 100 = 0.4 and the distance 3, so a
    // radius below 3 is a miss. A segment of no length is tested as a point.
    float t = length2 > 0.0f ? Vector::Dot(centre - a, d) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    if (Vector::LengthSquared(a + d * t - centre) > radius * radius)
        return nullptr;
    Vector point;
    Vector normal;
    if (!tester->IntersectSegment(a, b, &point, &normal))
        return nullptr;
    Vector worldPoint;
    Vector worldNormal;
    // Back to world space: the point is turned and shifted, the normal only turned because it is a
    // direction.
    Quaternion::Rotate(worldPoint, m_qOrientation, point);
    worldPoint += m_vPosition;
    Quaternion::Rotate(worldNormal, m_qOrientation, normal);
    if (query)
    {
        query->hitPoint = worldPoint;
        query->facePoint = worldPoint;
        query->faceNormal = worldNormal;
        query->hitGob.Assign(this);
    }
    if (out)
        *out = worldPoint;
    return this;
}

void Gob::SetPoseModel(const char* name)
{
    GetModelCache().Release(m_pPoseEntry);
    m_pPoseEntry = nullptr;
    // A null, empty or "NULL" name only removes the present pose model.
    if (name && name[0] && crt::stricmp(name, "NULL") != 0)
        m_pPoseEntry = GetModelCache().Acquire(this, name);
    std::vector<Part*> parts;
    CollectPartsPreOrder(m_pRootPart, parts);
    // Every part's link is written anew, also to null, because the old links point into the entry
    // just released.
    for (Part* part : parts)
    {
        Part* linked =
            m_pPoseEntry && part->m_pNode ? m_pPoseEntry->GetPart(part->m_pNode->m_nNodeNumber) : nullptr;
        // Node numbers alone may match between unlike models, so the names must agree as well.
        if (linked && crt::stricmp(GetNodeName(linked->m_pNode), GetNodeName(part->m_pNode)) != 0)
            linked = nullptr;
        part->m_pLinkedPart = linked;
    }
}

// Copies each part's local position and orientation to the part SetPoseModel linked it with; parts
// without a link are passed over.
void Gob::CopyPoseToLinkedParts()
{
    if (!m_pPoseEntry)
        return;
    std::vector<Part*> parts;
    CollectPartsPreOrder(m_pRootPart, parts);
    for (Part* part : parts)
    {
        if (Part* linked = part->m_pLinkedPart)
        {
            linked->m_vPosition = part->m_vPosition;
            linked->m_qOrientation = part->m_qOrientation;
        }
    }
}

void Gob::GetWorldBounds(Vector* min, Vector* max)
{
    if (!m_pRootPart)
    {
        *min = {};
        *max = {};
        return;
    }
    // A move alone does not need a new walk, since the stored box is relative to the position. A
    // turn does, as the box is aligned to the world axes.
    if ((m_nFlags & kGobBoundsStale) || !(m_qOrientation == m_qBoundsOrientation))
    {
        struct Entry
        {
            Part* part;
            Quaternion q;
            Vector p;
        };
        // The walk's stack lives in the frame for the usual model: a heap block of this size on every stale
        // bounds made the allocator gather its free lists each time, which cost more than the walk.
        constexpr size_t kInlineEntries = 48;
        Entry inlineEntries[kInlineEntries];
        size_t inlineCount = 0;
        std::vector<Entry> spill;
        // The vector is used only once the array is full, and nothing goes to the array while the
        // vector holds entries. What is in the vector is therefore always newer, and pop empties
        // it first.
        const auto push = [&](const Entry& entry)
        {
            if (spill.empty() && inlineCount < kInlineEntries)
                inlineEntries[inlineCount++] = entry;
            else
                spill.push_back(entry);
        };
        const auto pop = [&]
        {
            if (spill.empty())
                return inlineEntries[--inlineCount];
            const Entry entry = spill.back();
            spill.pop_back();
            return entry;
        };
        Entry first{m_pRootPart, m_qOrientation, m_vPosition};
        // A gob node as root takes the gob's transform alone; any other root adds its own offset
        // and turn.
        if (!m_pRootPart->AsGobNodePart())
        {
            Vector rotated;
            Quaternion::Rotate(rotated, m_qOrientation, m_pRootPart->m_vPosition);
            first.p = m_vPosition + rotated;
            first.q = m_qOrientation * m_pRootPart->m_qOrientation;
        }
        push(first);
        // Inside out at first, so the first shape sets both corners.
        Vector lo{1e20f, 1e20f, 1e20f};
        Vector hi = -lo;
        bool any = false;
        auto grow = [&](const Vector& a, const Vector& b)
        {
            Vector::Min(lo, lo, a);
            Vector::Max(hi, hi, b);
            any = true;
        };
        while (inlineCount != 0 || !spill.empty())
        {
            const Entry entry = pop();
            // Nothing below this part has geometry, so its children are not visited either.
            if (!entry.part->m_bHasGeometryBelow)
                continue;
            Vector a;
            Vector b;
            float radius = 0.0f;
            const int shape = entry.part->GetBoundsShape(&a, &b, &radius, 0);
            const Vector r{radius, radius, radius};
            // These bounds are already in world coordinates and must not be turned or shifted
            // again.
            if (shape != 0 && entry.part->HasWorldSpaceBounds())
            {
                if (shape == 2)
                    grow(a, b);
                else
                    grow(a - r, a + r);
            }
            else if (shape == 3)
            {
                Vector centre;
                Quaternion::Rotate(centre, entry.q, a);
                centre += entry.p;
                grow(centre - r, centre + r);
            }
            else if (shape == 2)
            {
                const Vector diagonal = b - a;
                // 0.04 is 0.2 squared. A box with a longer diagonal has its corners turned; a
                // smaller one becomes a cube of half its diagonal each way, which needs no matrix.
                // A box from 0 to 0.1 along x gives a half size of 0.05.
                if (Vector::LengthSquared(diagonal) > 0.04f)
                {
                    Matrix3 rotation;
                    Quaternion::ToRotationMatrix(entry.q, rotation);
                    Vector boxMin;
                    Vector boxMax;
                    Matrix3::TransformBox(rotation, a, b, boxMin, boxMax);
                    grow(boxMin + entry.p, boxMax + entry.p);
                }
                else
                {
                    const float half = 0.5f * Vector::Length(diagonal);
                    const Vector centre = (a + b) * 0.5f + entry.p;
                    const Vector h{half, half, half};
                    grow(centre - h, centre + h);
                }
            }
            for (Part* child : entry.part->m_apChildren)
            {
                if (!child)
                    continue;
                Vector rotated;
                Quaternion::Rotate(rotated, entry.q, child->m_vPosition);
                push({child, entry.q * child->m_qOrientation, entry.p + rotated});
            }
        }
        // Without any geometry the box shrinks to the gob's position instead of staying inverted.
        if (!any)
            lo = hi = m_vPosition;
        // The walk leaves out the gob's scale, so it is applied here about the position. At x = 10
        // with scale 2, a box from 9 to 12 is stored as -2 to 4 and returned as 8 to 14.
        m_vLocalMin = (lo - m_vPosition) * m_fScale;
        m_vLocalMax = (hi - m_vPosition) * m_fScale;
        m_qBoundsOrientation = m_qOrientation;
        m_nFlags &= ~uint32_t(kGobBoundsStale);
    }
    *min = m_vPosition + m_vLocalMin;
    *max = m_vPosition + m_vLocalMax;
}

// Uses the box last stored by GetWorldBounds. The radius is the whole diagonal, so the sphere
// reaches well past the corners: a box of 3 by 4 by 0 gives 5, with its corners 2.5 from the
// centre.
void Gob::GetBoundingSphere(Vector* centre, float* radius) const
{
    *centre = m_vPosition + (m_vLocalMin + m_vLocalMax) * 0.5f;
    *radius = Vector::Length(m_vLocalMax - m_vLocalMin);
}

// ---- Free functions --------------------------------------------------------------------------------------

Gob* FindGobByName(const char* name)
{
    if (!name)
        return nullptr;
    auto& registry = Registry();
    auto it = std::lower_bound(registry.begin(), registry.end(), name, NameLess);
    // The lower bound may be the next greater name, so equality is checked before it is returned.
    return it != registry.end() && crt::stricmp((*it)->GetName(), name) == 0 ? *it : nullptr;
}

int32_t FindGobIndex(const char* name)
{
    // The registry's own halving search: the index of an equal name, else the insertion position.
    const auto& registry = Registry();
    int32_t lo = 0;
    int32_t hi = int32_t(registry.size()) - 1;
    // For names "a", "c", "e" and a search for "d", the middle moves from 1 to 2 and the loop ends
    // with lo at 2, where "d" would go. A null name gives 0. The result does not say whether the
    // name was found.
    while (name && lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const int order = crt::stricmp(registry[size_t(mid)]->GetName(), name);
        if (order > 0)
            hi = mid - 1;
        else if (order < 0)
            lo = mid + 1;
        else
            return mid;
    }
    return lo;
}

int32_t GetGobCount()
{
    return int32_t(Registry().size());
}

Gob* GetRegisteredGob(int32_t index)
{
    auto& registry = Registry();
    // An index out of range gives null. Indices shift as gobs come and go, so one should not be
    // kept.
    return index >= 0 && size_t(index) < registry.size() ? registry[size_t(index)] : nullptr;
}

// Returns 0 if the gob is already in that scene, otherwise 1. The old lists are left while
// m_pScene still names the old scene, the new ones joined once it names the new, and listeners are
// told last. A null scene only takes the gob out.
int SetSceneEx(Gob* gob, IScene* scene, int list, int32_t value)
{
    if (gob->m_pScene.Get() == scene)
        return 0;
    if (gob->m_pScene)
        gob->LeaveSceneLists();
    gob->m_pScene.Assign(scene);
    if (scene)
        gob->JoinSceneLists(list, uint32_t(value));
    gob->Notify(kGobEventScene, &value);
    return 1;
}

int32_t CaptureMotionSnapshot(Gob* gob, bool on)
{
    // A negative state means that no snapshot is held. The present position and orientation then
    // go into the first history slot; any other call sets the state back to -1.
    if (on && gob->m_nSnapshotState < 0)
    {
        gob->m_avHistoryPositions[0] = gob->m_vPosition;
        gob->m_aqHistoryOrientations[0] = gob->m_qOrientation;
        gob->m_nSnapshotState = 0;
        return 0;
    }
    gob->m_nSnapshotState = -1;
    return 0;
}
