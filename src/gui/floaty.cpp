/*
 * Keeps the texts, pictures and health bars that float over game objects, in a transient and a
 * managed list, each grouping its floaties by owner id. Adding turns parameters, given directly or
 * read from a table row, into a record, from which the list builds a label with its own GUI panel.
 * UpdateFloaties advances the shared clock; the labels then look up their owners by id, project
 * the hook point and move their panels, or park them off screen, before the lists drop expired
 * floaties and stack the rest. Panel makers must be set before floaties are added, because a label
 * asks for its panel once, in its constructor.
 */
#include "gui/floaty.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfloatybase.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "world/artplaceable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace floaty_detail
{
// Index under which the rules object hands out the table that ParamsFromRow reads.
constexpr int32_t kFloatyTable = 59;
// Owner id of floaties that belong to no object. FindGroup and Remove also take it as "whatever
// owner", and NextId never hands it out.
constexpr uint32_t kNoOwner = 0xFFFFFFFFu;
// Off screen: twice the width of the virtual screen.
constexpr float kOffScreenX = 2.0f * 640.0f;
// Projected points are fractions of the screen, so 0.5 across becomes 320 and 0.5 down becomes
// 240.
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;
// A creature's bar rides a little lower on a large model.
constexpr float kLargeModelBarFactor = 0.8f;
// The part of a fading floaty's life before the fade starts.
constexpr float kFadeDelayShare = 0.25f;
constexpr float kFadeStep = 0.05f;

// The reasons floaties are hidden for; they show while it is 0.
uint32_t g_nHideMask = 0;
// The step of the fan cycle the next fanned floaty takes.
int32_t g_nFanCounter = 0;
// Ids handed out to floaties without one of their own; shared by both lists, never 0.
uint32_t g_nNextId = 1;
// The floaty clock: game time in microseconds, advanced by UpdateFloaties; starts above 0 so that an
// expiry is never 0 (which means expired).
uint64_t g_nNow = 1;

// Replaceable world access. A null member selects the matching Default function below, and the
// choice is made on each call, so a change takes effect at the next update.
CFloatyWorld g_World;
// Entries stay null until SetFloatyPanelMaker fills them; a floaty made before that has no panel.
FloatyPanelMaker g_aMakers[kFloatyPanelKinds] = {};

// The slot may be empty after CreateFloatyLists(1). Code that must not bring a list back, such as
// UpdateFloaties, tests the slot instead of calling Transient().
std::unique_ptr<CFloatyLabelList>& TransientSlot()
{
    static std::unique_ptr<CFloatyLabelList> list = std::make_unique<CFloatyLabelList>();
    return list;
}

std::unique_ptr<CFloatyLabelList>& ManagedSlot()
{
    static std::unique_ptr<CFloatyLabelList> list = std::make_unique<CFloatyLabelList>();
    return list;
}

// Refills an empty slot, so adding, finding and counting work even after the lists were dropped.
CFloatyLabelList& Transient()
{
    if (!TransientSlot())
        TransientSlot() = std::make_unique<CFloatyLabelList>();
    return *TransientSlot();
}

CFloatyLabelList& Managed()
{
    if (!ManagedSlot())
        ManagedSlot() = std::make_unique<CFloatyLabelList>();
    return *ManagedSlot();
}

// The counter steps over 0, which asks AddWithOwner to choose an id, and over kNoOwner: after
// 0xFFFFFFFE is handed out, the next id is 1.
uint32_t NextId()
{
    const uint32_t id = g_nNextId++;
    if (g_nNextId == 0 || g_nNextId == kNoOwner)
        g_nNextId = 1;
    return id;
}

// Seconds as microseconds of the floaty clock; a life too long for the clock (or not a number) is capped
// at the longest one (about 24 days).
uint64_t SecondsToMicroseconds(float seconds)
{
    // For example, 2.5 seconds become 2500 ms and then 2,500,000 microseconds. A negative result
    // here stands for a value that does not fit, since callers deal with negative seconds
    // beforehand.
    const int32_t ms = crt::DoubleToInt(double(seconds) * 1000.0);
    return ms < 0 ? uint64_t(INT32_MAX) * 1000u : uint64_t(ms) * 1000u;
}

// Gives null without a GUI manager or a maker for the kind. Labels accept that: they still age and
// keep their rectangle in m_Rect.
CPanelFloatyBase* MakeFloatyPanel(EFloatyPanelKind kind)
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    if (gui == nullptr || g_aMakers[kind] == nullptr)
        return nullptr;
    return g_aMakers[kind](gui);
}

// ---- The world side: the campaign's objects and camera

Gob* BodyModel(CGameObject* object)
{
    // A null object, a missing anim base and a missing model all end in null, so callers need a
    // single test.
    CAnimBase* base = object != nullptr ? object->GetAnimBase() : nullptr;
    return base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// Finds where a text or picture floats. False parks the floaty off screen for this update;
// `inScene` tells the caller whether walls may hide it, and stays false for objects that are
// neither placeable nor creature.
bool DefaultHookPoint(uint32_t ownerId, const char* hook, Vector& point, bool& inScene)
{
    inScene = false;
    CGameObject* owner = GameObjectServices::FindObject(ownerId);
    if (owner == nullptr)
        return false;
    if (CArtPlaceable* placeable = owner->AsPlaceable())
    {
        Gob* model = BodyModel(placeable);
        if (model == nullptr)
            QOR_ASSERT("CFloatyLabel::Update(): attached placeable has a null model");
        // A placeable without a model still gets its anchor point, but no wall test. A creature
        // without one, further down, yields no point at all.
        inScene = model != nullptr && model->GetScene() != nullptr;
        // Side effect of each lookup: the placeable is told anew whether the player is in reach,
        // so that state is refreshed as often as its floaties are updated.
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        placeable->ShowInReachFloaty(player != nullptr && player->IsInReachOf(ownerId, 0.0f, 0, 0.0f) ? 1 : 0);
        point = placeable->GetFloatyAnchor();
        return true;
    }
    if (owner->AsCreature() != nullptr)
    {
        Gob* model = BodyModel(owner);
        if (model == nullptr)
            return false;
        inScene = model->GetScene() != nullptr;
        // A model without the hook node shows the floaty over the creature's position instead.
        if (!model->GetPartWorldTransform(hook, &point, nullptr))
            point = owner->GetPosition();
        return true;
    }
    if (!owner->HasPositional())
        return false;
    point = owner->GetPosition();
    return true;
}

// Starts from the owner's position raised by `offset`. If the creature's model has the hook node,
// the node replaces that point entirely, so the offset counts only in the fallback.
bool DefaultBarPoint(uint32_t ownerId, const char* hook, float offset, Vector& point)
{
    CGameObject* owner = GameObjectServices::FindObject(ownerId);
    if (owner == nullptr || !owner->HasPositional())
        return false;
    point = owner->GetPosition();
    point.z += offset;
    if (owner->AsCreature() != nullptr)
        if (Gob* model = BodyModel(owner))
        {
            // A separate variable, so that a failed lookup leaves the raised position in `point`
            // untouched.
            Vector node;
            if (model->GetPartWorldTransform(hook, &node, nullptr))
                point = node;
        }
    return true;
}

// Turns a world point into screen fractions. False means there is no camera, the point lies behind
// it, or static geometry stands between; x and y are then left as they were.
bool DefaultProject(const Vector& point, bool wallTest, float& x, float& y)
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    ICamera* camera = campaign != nullptr ? campaign->GetCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const Vector eye = camera->GetPosition();
    const Vector toPoint = point - eye;
    const Vector forward = camera->GetForward();
    // A negative dot product with the view direction means the point is behind the camera. A point
    // exactly level with the eye still passes.
    if (toPoint.x * forward.x + toPoint.y * forward.y + toPoint.z * forward.z < 0.0f)
        return false;
    if (wallTest)
        if (IScene* scene = camera->GetScene())
        {
            // Static geometry only: the owner's own model never hides its floaty.
            SceneQuery query(1, 0);
            Vector hit;
            if (scene->RayQuery(eye, point, &hit, &query) != 0)
                return false;
        }
    const Vector screen = camera->WorldToScreen(point, true);
    x = screen.x;
    y = screen.y;
    return true;
}

bool HookPoint(uint32_t ownerId, const char* hook, Vector& point, bool& inScene)
{
    return (g_World.hookPoint != nullptr ? g_World.hookPoint : DefaultHookPoint)(ownerId, hook, point, inScene);
}

bool BarPoint(uint32_t ownerId, const char* hook, float offset, Vector& point)
{
    return (g_World.barPoint != nullptr ? g_World.barPoint : DefaultBarPoint)(ownerId, hook, offset, point);
}

bool Project(const Vector& point, bool wallTest, float& x, float& y)
{
    return (g_World.project != nullptr ? g_World.project : DefaultProject)(point, wallTest, x, y);
}

// ---- The two kinds of floaty

// Text and picture floaties: rise from the start height to the end height over the life, at the fan offset.
class CFloatyTextLabel : public CFloatyLabel
{
public:
    // Works without a panel throughout, hence the repeated null tests. Add sends only text and
    // picture kinds here, which is what makes the cast to image parameters in the else branch
    // valid.
    CFloatyTextLabel(const CFloatyLabelRecord& record, const CFloatyParams& params, uint64_t now)
        : CFloatyLabel(record)
    {
        const bool text = params.m_nKind == CFloatyParams::kText;
        const auto* textParams = text ? static_cast<const CFloatyTextParams*>(&params) : nullptr;
        // The panel kind has to be known before the panel is made, so the icon is checked here
        // although it is set last.
        const bool withIcon = textParams != nullptr && !textParams->m_sIcon.IsEmpty();
        AttachPanel(MakeFloatyPanel(withIcon ? kFloatyPanelIconLabel : kFloatyPanelTwoLabel));
        if (textParams != nullptr)
        {
            if (m_pPanel != nullptr)
                m_pPanel->SetText(textParams->m_sText, textParams->m_fColour[0], textParams->m_fColour[1],
                                  textParams->m_fColour[2], 1, 1);
        }
        else
        {
            const auto& image = static_cast<const CFloatyImageParams&>(params);
            if (m_pPanel != nullptr)
                m_pPanel->SetIcon(image.m_sImage.CStr(), image.m_nWidth, image.m_nHeight);
            // Without a panel GetRect answers from m_Rect, so centring and stacking still have a
            // size to work with.
            m_Rect.width = image.m_nWidth;
            m_Rect.height = image.m_nHeight;
        }
        // Only a negative duration is endless. A duration of 0 gives an expiry equal to the
        // present clock, so the floaty goes at the first update with a later time.
        const bool endless = params.m_fDuration < 0.0f;
        const uint64_t life = endless ? 0 : SecondsToMicroseconds(params.m_fDuration);
        m_nExpiry = endless ? kNever : now + life;
        m_fEndHeight = params.m_fEndHeight;
        // Zero life would divide by zero, and it also stands for endless; both keep the end
        // height. Rising from 0 to 1 over 2 seconds gives 1 / 2,000,000 per microsecond.
        m_fHeightRate = params.m_fStartHeight == params.m_fEndHeight || life == 0
                            ? 0.0f
                            : (params.m_fEndHeight - params.m_fStartHeight) / float(life);
        m_fFanOffset = params.m_fFanOffset;
        // A 4-second text stays opaque for 1 second and fades over the remaining 3. Pictures and
        // endless texts are never given a fade.
        if (textParams != nullptr && params.m_bFade != 0 && m_pPanel != nullptr && !endless)
            m_pPanel->GetScheduler().AddAlphaFade(1.0f, 0.0f, kFadeStep, (1.0f - kFadeDelayShare) * params.m_fDuration,
                                                  kFadeDelayShare * params.m_fDuration, 0);
        if (withIcon && m_pPanel != nullptr)
            m_pPanel->SetIcon(textParams->m_sIcon.CStr());
    }

    // Places the floaty anew from its owner's present position. An expired one is merely marked
    // here; the list erases it once the whole group has been updated.
    void Update(uint64_t now) override
    {
        if (m_nExpiry != kNever && now > m_nExpiry)
        {
            m_nExpiry = 0;
            return;
        }
        Vector point;
        bool inScene = false;
        // Off screen unless both the hook lookup and the projection succeed. The floaty stays
        // alive meanwhile and its time runs on.
        float x = kOffScreenX;
        float y = 0.0f;
        if (HookPoint(GetOwnerId(), m_Record.hook.CStr(), point, inScene))
        {
            // Cannot wrap below zero, because a clock past the expiry has already returned above.
            const uint64_t remaining = m_nExpiry == kNever ? 0 : m_nExpiry - now;
            // Counts back from the end height: rising from 0 to 1 over 2 seconds, with 500,000
            // microseconds left, it stands at 1 - 0.25 = 0.75. An endless floaty has 0 remaining
            // and so sits at its end height.
            point.z += m_fEndHeight - float(remaining) * m_fHeightRate;
            float px = 0.0f;
            float py = 0.0f;
            if (Project(point, inScene, px, py))
            {
                // The fan offset is in virtual pixels, added after scaling: a hook at 0.5 with
                // offset -10 lands at 310.
                x = float(crt::FloatToInt(m_fFanOffset)) + px * kVirtualWidth;
                y = py * kVirtualHeight;
            }
        }
        CentreAt(x, y);
    }

private:
    float m_fEndHeight = 0.0f;
    // Height units per microsecond.
    float m_fHeightRate = 0.0f;
    float m_fFanOffset = 0.0f;
};

// The floating health bar: never expires; its bottom edge sits on the owner's hook.
class CFloatyBarLabel : public CFloatyLabel
{
public:
    CFloatyBarLabel(const CFloatyLabelRecord& record, const CFloatyParams& params) : CFloatyLabel(record)
    {
        AttachPanel(MakeFloatyPanel(kFloatyPanelHealth));
        m_nExpiry = kNever;
        m_fHeightOffset = params.m_fStartHeight;
        // The object passed in is preferred, as the registry may not know it; the id is the second
        // choice.
        CGameObject* owner = params.m_pOwner != nullptr ? params.m_pOwner : GameObjectServices::FindObject(GetOwnerId());
        if (CCreature* creature = owner != nullptr ? owner->AsCreature() : nullptr)
        {
            if (m_pPanel != nullptr)
            {
                m_pPanel->SetMaxValue(creature->GetHealthBase());
                m_pPanel->SetChiBar(1, crt::FloatToInt(creature->GetChi()), creature->GetChiBase());
                m_pPanel->SetValue(creature->GetHealth(), 0.0f);
            }
            if (Gob* model = BodyModel(creature))
            {
                // Smaller models lower the offset in proportion, larger ones raise it by 0.8 of
                // their scale: scale 0.5 gives a factor of 0.5, scale 1.5 gives 1.2.
                const float scale = model->GetScale();
                m_fHeightOffset *= scale > 1.0f ? scale * kLargeModelBarFactor : scale;
            }
        }
        else if (CArtPlaceable* placeable = owner != nullptr ? owner->AsPlaceable() : nullptr)
        {
            if (m_pPanel != nullptr)
                m_pPanel->SetMaxValue(placeable->GetMaxHitPoints());
        }
        else if (m_pPanel != nullptr)
        {
            // With an owner that is neither creature nor placeable, or none found, the maximum
            // comes from the caller's bar parameters.
            m_pPanel->SetMaxValue(crt::FloatToInt(m_Record.bar.m_fMaximum));
        }
    }

    // The list's sweep for expired floaties therefore never takes a bar; it lasts until it is
    // removed by id or its list is destroyed.
    bool IsAlive() const override { return true; }
    // A bar keeps its own place: stacking never moves it.
    void SetRect(const CGuiRect& /*rect*/) override {}

    // Moves the bar first and then refreshes its values, so the position is kept up even when the
    // owner can no longer be found.
    void Update(uint64_t /*now*/) override
    {
        Vector point;
        float x = kOffScreenX;
        float y = 0.0f;
        float px = 0.0f;
        float py = 0.0f;
        // Passes no wall test, so unlike texts and pictures a bar is still shown when geometry
        // covers its owner.
        if (BarPoint(GetOwnerId(), m_Record.hook.CStr(), m_fHeightOffset, point) && Project(point, false, px, py))
        {
            x = px * kVirtualWidth;
            y = py * kVirtualHeight;
        }
        const CGuiRect rect = GetRect();
        // Calls the base version by name because this class's SetRect does nothing. With a 100 by
        // 20 panel and a hook at (320, 240) the result is left 270, top 220, so the bottom edge
        // meets the hook. The unchanged size makes the base treat it as a move.
        CFloatyLabel::SetRect({crt::FloatToInt(x - float(rect.width / 2)), crt::FloatToInt(y) - rect.height,
                               rect.width, rect.height});
        if (m_pPanel == nullptr)
            return;
        CGameObject* owner = GameObjectServices::FindObject(GetOwnerId());
        // Without an owner the panel keeps the last values it was given.
        if (owner == nullptr)
            return;
        if (CCreature* creature = owner->AsCreature())
        {
            m_pPanel->SetValue(creature->GetHealth(), 0.1f);
            CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
            // Whether the chi bar shows depends on the player having a current style, not on the
            // creature that owns the bar.
            const bool chi = player != nullptr && player->GetCurrentStyleDescriptor() != nullptr;
            m_pPanel->SetChiBar(chi ? 1 : 0, crt::FloatToInt(creature->GetChi()), creature->GetChiBase());
            m_pPanel->SetBackgroundImage(chi ? "ui_ex_chbk2" : "ui_ex_chbk");
        }
        else if (CArtPlaceable* placeable = owner->AsPlaceable())
        {
            m_pPanel->SetValue(placeable->m_nHitPoints, 0.1f);
            m_pPanel->SetIcon("green");
            m_pPanel->SetChiBar(0, 0, 0);
        }
    }

private:
    float m_fHeightOffset = 0.0f;
};

// Copies the parameters into a record that can be kept and handed out later. The owner id comes
// separately because the caller may know an id for which there is no object.
CFloatyLabelRecord RecordOf(const CFloatyParams& params, uint32_t ownerId, uint32_t id)
{
    CFloatyLabelRecord record;
    record.objectId = ownerId;
    record.id = id;
    record.kind = params.m_nKind;
    // Zero and negative durations are both recorded as -1.
    record.lifetime = params.m_fDuration <= 0.0f ? -1.0f : params.m_fDuration;
    record.hook = params.m_sAttachHook;
    record.startHeight = params.m_fStartHeight;
    record.endHeight = params.m_fEndHeight;
    record.fanOffset = params.m_fFanOffset;
    record.fade = params.m_bFade;
    if (params.m_nKind == CFloatyParams::kText)
    {
        const auto& text = static_cast<const CFloatyTextParams&>(params);
        record.text = text.m_sText;
        record.icon = text.m_sIcon;
        std::copy(std::begin(text.m_fColour), std::end(text.m_fColour), record.colour);
    }
    else if (params.m_nKind == CFloatyParams::kImage)
    {
        const auto& image = static_cast<const CFloatyImageParams&>(params);
        record.image = image.m_sImage;
        record.size[0] = float(image.m_nWidth);
        record.size[1] = float(image.m_nHeight);
        record.anchor[0] = image.m_fAnchor[0];
        record.anchor[1] = image.m_fAnchor[1];
    }
    else if (params.m_nKind == CFloatyParams::kBar)
    {
        record.isBar = true;
        record.bar = static_cast<const CFloatyBarParams&>(params);
        // The record can outlive the object, so no pointer to it is kept; objectId still names the
        // owner.
        record.bar.m_pOwner = nullptr;
    }
    return record;
}

// The object's own id comes first, then the id a bar carries. Everything else falls under
// kNoOwner, so ownerless floaties of a list share one group.
uint32_t OwnerIdOf(const CFloatyParams& params)
{
    if (params.m_pOwner != nullptr)
        return params.m_pOwner->GetObjectId();
    if (params.m_nKind == CFloatyParams::kBar)
        return static_cast<const CFloatyBarParams&>(params).m_nOwnerId;
    return kNoOwner;
}

// Adds to a list with the owner given by id (the helpers that take an object id may name an object the
// registry does not hold). The floaty, or null.
CFloatyLabel* AddWithOwner(CFloatyLabelList& list, const CFloatyParams& params, uint32_t ownerId, int32_t row,
                           int32_t strRef)
{
    // The casts in RecordOf and the label constructors trust m_nKind, so an unknown kind is turned
    // away before any of them runs.
    if (params.m_nKind < CFloatyParams::kText || params.m_nKind > CFloatyParams::kBar)
        return nullptr;
    // 0 asks for a fresh id. A caller's own id is kept, and Add refuses it if the same owner
    // already has a floaty with it.
    const uint32_t id = params.m_nId != 0 ? params.m_nId : NextId();
    CFloatyLabelRecord record = RecordOf(params, ownerId, id);
    // Callers pass -1 for a floaty that comes from no table row or no talk table string.
    record.row = row;
    record.strRef = strRef;
    return list.Add(record, params);
}

// Picks the string form by the owner's gender, with 0 for no owner. Without a talk table the text
// is empty.
CQorString FetchFor(CGameObject* owner, int32_t strRef)
{
    CQorString text;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1,
                                               uint8_t(owner != nullptr ? owner->GetGender() : 0));
    return text;
}

bool ParamsFromRow(CFloatyTextParams& params, CGameObject* owner, int32_t row, const CQorString& text);

// Common path of the four functions that add text by table row. Transient texts always ask for a
// fade and managed ones never do. Returns the floaty's id, or 0 if it was refused.
uint32_t AddTextFromRow(CFloatyLabelList& list, uint32_t objectId, int32_t row, const CQorString& text,
                        int32_t strRef, bool managed)
{
    CGameObject* owner = GameObjectServices::FindObject(objectId);
    CFloatyTextParams params;
    const bool found = ParamsFromRow(params, owner, row, text);
    if (managed)
    {
        // A managed floaty of a row the table lacks stays until removed, as managed floaties do.
        if (params.m_fDuration <= 0.0f || !found)
            params.m_fDuration = -1.0f;
        params.m_bFade = 0;
    }
    else
    {
        params.m_bFade = 1;
    }
    // Groups by the id as given, not by the object found, so a floaty for an unregistered object
    // still lands under that id.
    CFloatyLabel* floaty = AddWithOwner(list, params, objectId, row, strRef);
    return floaty != nullptr ? floaty->m_nId : 0;
}
} // namespace floaty_detail

namespace fd = floaty_detail;

// ---- CFloatyLabel ---------------------------------------------------------------------------------------

CFloatyLabel::CFloatyLabel(const CFloatyLabelRecord& record) : m_nId(record.id), m_nCreated(fd::g_nNow), m_Record(record)
{
}

// The panel holds the address of m_pPanel, which dies with this label, so that link is cut before
// the panel is switched off and closed.
CFloatyLabel::~CFloatyLabel()
{
    if (m_pPanel == nullptr)
        return;
    // The panel may be inside the manager's pass right now: it goes in the manager's next closing pass.
    m_pPanel->SetOwnerSlot(nullptr);
    m_pPanel->SetActive(false);
    m_pPanel->Close(false);
    m_pPanel = nullptr;
}

// Gives the panel the address of m_pPanel, so a label must never move in memory. The groups hold
// labels through unique_ptr, which lets their vectors grow and shift without moving the labels
// themselves.
void CFloatyLabel::AttachPanel(CPanelFloatyBase* panel)
{
    m_pPanel = panel;
    if (panel == nullptr)
        return;
    panel->SetOwnerSlot(&m_pPanel);
    if (CGuiManager* manager = panel->GetManager())
        manager->AddPanel(panel, 0, true);
}

void CFloatyLabel::SetVisible(int32_t flag)
{
    if (m_pPanel != nullptr)
        m_pPanel->SetActive(flag != 0);
}

// The panel's extent wins because the panel can size itself to its content; m_Rect serves labels
// without a panel.
CGuiRect CFloatyLabel::GetRect() const
{
    return m_pPanel != nullptr ? m_pPanel->GetExtent() : m_Rect;
}

void CFloatyLabel::SetRect(const CGuiRect& rect)
{
    m_Rect = rect;
    if (m_pPanel == nullptr)
        return;
    // The panels' own SetRect reads sizes as their content's; a rectangle of the panel's present size is a
    // move.
    const CGuiRect& now = m_pPanel->GetExtent();
    // A negative size means "keep the present one", so it counts as a move as well.
    if ((rect.width < 0 || rect.width == now.width) && (rect.height < 0 || rect.height == now.height))
        m_pPanel->SetRect(rect.left, rect.top, -1, -1);
    else
        m_pPanel->SetExtent(rect);
}

// Halves are whole numbers: a 101-wide floaty centred on 320 starts at 320 - 50 = 270.
void CFloatyLabel::CentreAt(float x, float y)
{
    const CGuiRect rect = GetRect();
    SetRect({crt::FloatToInt(x - float(rect.width / 2)), crt::FloatToInt(y - float(rect.height / 2)), -1, -1});
    // SetRect has just stored the -1 sizes in m_Rect; without this a label lacking a panel would
    // lose its size after one update.
    m_Rect.width = rect.width;
    m_Rect.height = rect.height;
}

// ---- Lists ------------------------------------------------------------------------------------------------

CFloatyLabel* CFloatyLabelList::Add(const CFloatyLabelRecord& record, const CFloatyParams& params)
{
    // One group per owner id. The group is looked up first but created only after the floaty
    // exists, so a refused floaty leaves no empty group behind.
    CFloatyGroup* group = nullptr;
    for (const auto& candidate : m_aGroups)
        if (candidate->m_nOwnerId == record.objectId)
        {
            group = candidate.get();
            break;
        }
    // An id must be unique within its owner's group; the same id under another owner is accepted.
    if (group != nullptr)
        for (const auto& floaty : group->m_aFloaties)
            if (floaty->m_nId == record.id)
                return nullptr;
    std::unique_ptr<CFloatyLabel> floaty;
    switch (params.m_nKind)
    {
    case CFloatyParams::kText:
    case CFloatyParams::kImage:
        floaty = std::make_unique<fd::CFloatyTextLabel>(record, params, fd::g_nNow);
        break;
    case CFloatyParams::kBar:
        floaty = std::make_unique<fd::CFloatyBarLabel>(record, params);
        break;
    default:
        return nullptr;
    }
    // A floaty added while the list is hidden must start hidden too, as SetVisible reaches only
    // those already present.
    floaty->SetVisible(m_bVisible);
    if (group == nullptr)
    {
        auto fresh = std::make_unique<CFloatyGroup>();
        fresh->m_nOwnerId = record.objectId;
        group = fresh.get();
        m_aGroups.push_back(std::move(fresh));
    }
    group->m_aFloaties.push_back(std::move(floaty));
    // The pointer stays good while the floaty is in the list, because the vector holds pointers
    // and not the labels themselves.
    return group->m_aFloaties.back().get();
}

// Pushes later floaties above earlier ones, so the first keeps its place. Widths and horizontal
// positions play no part.
void StackFloatyGroup(CFloatyGroup& group)
{
    auto& floaties = group.m_aFloaties;
    for (size_t i = 0; i < floaties.size(); ++i)
    {
        if (!floaties[i]->IsAlive())
            continue;
        // Read afresh for each floaty, since an earlier round may have moved it.
        const int32_t top = floaties[i]->GetRect().top;
        for (size_t j = i + 1; j < floaties.size(); ++j)
        {
            CGuiRect other = floaties[j]->GetRect();
            // Tests whether the later one covers this one's top edge. With top 100, a later floaty
            // at 95 with height 20 covers 95 to 114 and moves to 100 - 20 - 1 = 79, leaving a gap
            // of one pixel.
            if (other.top <= top && top < other.top + other.height)
            {
                other.top = top - other.height - 1;
                floaties[j]->SetRect(other);
            }
        }
    }
}

void CFloatyLabelList::Update(uint64_t now)
{
    // Index loops: a floaty's update reaches game objects, which must not find the list mid-change.
    for (size_t g = 0; g < m_aGroups.size(); ++g)
    {
        // The reference survives growth of m_aGroups, as the groups are held by pointer.
        CFloatyGroup& group = *m_aGroups[g];
        for (size_t i = 0; i < group.m_aFloaties.size(); ++i)
            group.m_aFloaties[i]->Update(now);
        // Expired floaties leave before stacking, so they push nothing aside. A group emptied here
        // stays in the list, unlike in Remove.
        auto& floaties = group.m_aFloaties;
        floaties.erase(std::remove_if(floaties.begin(), floaties.end(),
                                      [](const std::unique_ptr<CFloatyLabel>& floaty) { return !floaty->IsAlive(); }),
                       floaties.end());
        // Stacking must follow the updates, since each update puts texts and pictures back at
        // their unstacked place.
        if (floaties.size() >= 2 && group.m_bStacking != 0)
            StackFloatyGroup(group);
    }
}

// The flag is also kept for floaties added later.
void CFloatyLabelList::SetVisible(int32_t visible)
{
    m_bVisible = visible;
    for (const auto& group : m_aGroups)
        for (const auto& floaty : group->m_aFloaties)
            floaty->SetVisible(visible);
}

// kNoOwner matches the first group, whoever owns it.
CFloatyGroup* CFloatyLabelList::FindGroup(uint32_t ownerId)
{
    for (const auto& group : m_aGroups)
        if (ownerId == fd::kNoOwner || group->m_nOwnerId == ownerId)
            return group.get();
    return nullptr;
}

// Removes the first floaty with this id and stops. kNoOwner searches all groups, which matters
// when two owners hold the same id.
bool CFloatyLabelList::Remove(uint32_t id, uint32_t ownerId)
{
    for (size_t g = 0; g < m_aGroups.size(); ++g)
    {
        CFloatyGroup& group = *m_aGroups[g];
        if (ownerId != fd::kNoOwner && group.m_nOwnerId != ownerId)
            continue;
        auto& floaties = group.m_aFloaties;
        for (size_t i = 0; i < floaties.size(); ++i)
        {
            if (floaties[i]->m_nId != id)
                continue;
            // Out of the list before it is destroyed, so nothing its destruction reaches finds it half gone.
            std::unique_ptr<CFloatyLabel> gone = std::move(floaties[i]);
            floaties.erase(floaties.begin() + std::ptrdiff_t(i));
            // Erasing the group destroys what `group` and `floaties` refer to, so nothing may use
            // them after this; hence the immediate return.
            if (floaties.empty())
                m_aGroups.erase(m_aGroups.begin() + std::ptrdiff_t(g));
            return true;
        }
    }
    return false;
}

int CFloatyLabelList::GetCount() const
{
    int count = 0;
    for (const auto& group : m_aGroups)
        count += int(group->m_aFloaties.size());
    return count;
}

std::vector<CFloatyLabelRecord> CFloatyLabelList::GetRecords(uint64_t now) const
{
    std::vector<CFloatyLabelRecord> records;
    for (const auto& group : m_aGroups)
        for (const auto& floaty : group->m_aFloaties)
        {
            records.push_back(floaty->GetRecord());
            records.back().id = floaty->m_nId;
            // Microseconds to seconds: a difference of 2,500,000 gives 2.5. `now` must not lie
            // before the creation time, or the unsigned subtraction wraps.
            records.back().age = float(double(now - floaty->m_nCreated) / 1e6);
        }
    return records;
}

// Ids are unique per owner and not per list, so this finds the first match in group order.
CFloatyLabel* CFloatyLabelList::FindFloaty(uint32_t id)
{
    for (const auto& group : m_aGroups)
        for (const auto& floaty : group->m_aFloaties)
            if (floaty->m_nId == id)
                return floaty.get();
    return nullptr;
}

// ---- Set-up ---------------------------------------------------------------------------------------------

void SetFloatyWorld(const CFloatyWorld& world)
{
    fd::g_World = world;
}

void SetFloatyPanelMaker(EFloatyPanelKind kind, FloatyPanelMaker maker)
{
    if (kind >= 0 && kind < kFloatyPanelKinds)
        fd::g_aMakers[kind] = maker;
}

// Destroys both lists with their floaties. Flag 1 stops there; other values start two empty lists.
void CreateFloatyLists(int32_t flag)
{
    fd::TransientSlot().reset();
    fd::ManagedSlot().reset();
    if (flag == 1)
        return;
    fd::TransientSlot() = std::make_unique<CFloatyLabelList>();
    fd::ManagedSlot() = std::make_unique<CFloatyLabelList>();
    // The hide mask outlives the lists, so fresh ones must take their visibility from it.
    const int32_t visible = fd::g_nHideMask == 0 ? 1 : 0;
    fd::TransientSlot()->m_bVisible = visible;
    fd::ManagedSlot()->m_bVisible = visible;
}

// A frame time of zero or less stops the clock but not the updates, so floaties still follow their
// owners and the camera while nothing ages.
void UpdateFloaties(float frameTime)
{
    if (frameTime > 0.0f)
        fd::g_nNow += fd::SecondsToMicroseconds(frameTime);
    if (fd::TransientSlot())
        fd::TransientSlot()->Update(fd::g_nNow);
    if (fd::ManagedSlot())
        fd::ManagedSlot()->Update(fd::g_nNow);
}

uint64_t GetFloatyClock()
{
    return fd::g_nNow;
}

// ---- Adding -----------------------------------------------------------------------------------------------

void CFloatyTextParams::ApplyStagger(int32_t flag)
{
    // Successive floaties spread alternately left and right, in virtual pixels, and the sixth
    // starts at 0 again. The position in the cycle is shared by all owners.
    static const float kCycle[5] = {0.0f, -10.0f, 10.0f, -20.0f, 20.0f};
    // An unfanned floaty takes no step, so it leaves no hole in the fan.
    if (flag == 0)
    {
        m_fFanOffset = 0.0f;
        return;
    }
    m_fFanOffset = kCycle[fd::g_nFanCounter];
    fd::g_nFanCounter = (fd::g_nFanCounter + 1) % 5;
}

uint32_t AddFloaty(const CFloatyParams& params)
{
    CFloatyLabel* floaty = fd::AddWithOwner(fd::Transient(), params, fd::OwnerIdOf(params), -1, -1);
    return floaty != nullptr ? floaty->m_nId : 0;
}

// Writes to the caller's parameters: a duration of zero or less becomes -1 with the fade off, so
// the floaty stays until removed, and m_nResultId receives the id, or 0 on refusal.
uint32_t AddManagedFloaty(CFloatyParams& params)
{
    if (params.m_fDuration <= 0.0f)
    {
        params.m_fDuration = -1.0f;
        params.m_bFade = 0;
    }
    CFloatyLabel* floaty = fd::AddWithOwner(fd::Managed(), params, fd::OwnerIdOf(params), -1, -1);
    params.m_nResultId = floaty != nullptr ? floaty->m_nId : 0;
    return params.m_nResultId;
}

int32_t AddManagedFloaty(const CFloatyBarParams& params)
{
    // The other overload writes into its argument, so the caller's constant parameters are copied
    // first.
    CFloatyBarParams copy = params;
    // The cast selects the overload taking CFloatyParams&. Without it the copy would match this
    // very function better and the call would recurse without end.
    const uint32_t id = AddManagedFloaty(static_cast<CFloatyParams&>(copy));
    return id != 0 ? int32_t(id) : -1;
}

void FloatyParamsFromRow(CFloatyTextParams& params, CGameObject* owner, int32_t row, const CQorString& text)
{
    fd::ParamsFromRow(params, owner, row, text);
}

// Fills text parameters from a table row. False means no table or no such row: then only owner,
// text and the default lifetime are set, and the other members keep the caller's values.
bool floaty_detail::ParamsFromRow(CFloatyTextParams& params, CGameObject* owner, int32_t row, const CQorString& text)
{
    params.m_pOwner = owner;
    params.m_sText = text;
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(fd::kFloatyTable) : nullptr;
    if (table == nullptr || row < 0 || row >= table->GetRowCount())
    {
        params.m_fDuration = kFloatyLifetime;
        return false;
    }
    float value = 0.0f;
    int32_t number = 0;
    // A cell that cannot be read counts as 0, here and for the colours and duration below.
    params.m_fStartHeight = table->GetFloat(row, "StartHeight", value) ? value : 0.0f;
    params.m_fEndHeight = table->GetFloat(row, "EndHeight", value) ? value : 0.0f;
    // Adds 0.00 to 0.99 to the end height, so floaties of the same row do not all stop at one
    // level; a remainder of 37 adds 0.37.
    if (table->GetInt(row, "Randomize", number) && number > 0)
        params.m_fEndHeight += float(crt::rand() % 100) * 0.01f;
    // A fixed id lets Add refuse a second floaty of this kind on the same owner while the first is
    // still in the list.
    if (table->GetInt(row, "UniqueID", number) && number > 0)
        params.m_nId = uint32_t(number);
    const char* const colours[3] = {"ColorR", "ColorG", "ColorB"};
    for (int c = 0; c < 3; ++c)
        params.m_fColour[c] = table->GetFloat(row, colours[c], value) ? value : 0.0f;
    params.ApplyStagger(table->GetInt(row, "Fan", number) ? number : 0);
    CQorString image;
    // The picture becomes the text's icon, and a non-empty icon makes the label choose the icon
    // panel.
    if (table->GetString(row, "Image", image))
        params.m_sIcon = image;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    // Without a campaign the ordinary duration applies.
    const bool wide = campaign != nullptr && campaign->IsWidescreen() != 0;
    params.m_fDuration = table->GetFloat(row, wide ? "DurationWidescreen" : "Duration", value) ? value : 0.0f;
    return true;
}

void AddFloatyFromRow(int32_t floatyRow, uint32_t objectId, const CQorString& text)
{
    fd::AddTextFromRow(fd::Transient(), objectId, floatyRow, text, -1, false);
}

// Returns 0 when the floaty is refused, whereas AddManagedFloatyImage returns -1.
int32_t AddManagedFloatyFromRow(uint32_t objectId, int32_t floatyRow, const CQorString& text)
{
    return int32_t(fd::AddTextFromRow(fd::Managed(), objectId, floatyRow, text, -1, true));
}

void AddFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    // The text is fetched once, now; the record keeps the reference number beside it.
    const CQorString text = fd::FetchFor(GameObjectServices::FindObject(objectId), strRef);
    fd::AddTextFromRow(fd::Transient(), objectId, floatyRow, text, strRef, false);
}

int32_t AddManagedFloatyStrRef(uint32_t objectId, int32_t floatyRow, int32_t strRef)
{
    const CQorString text = fd::FetchFor(GameObjectServices::FindObject(objectId), strRef);
    return int32_t(fd::AddTextFromRow(fd::Managed(), objectId, floatyRow, text, strRef, true));
}

int32_t AddManagedFloatyImage(uint32_t objectId, const char* image, float width, float height, float anchorX,
                              float anchorY)
{
    CFloatyImageParams params;
    params.m_pOwner = GameObjectServices::FindObject(objectId);
    params.m_sImage = image != nullptr ? image : "";
    params.m_nWidth = crt::FloatToInt(width);
    params.m_nHeight = crt::FloatToInt(height);
    params.m_fAnchor[0] = anchorX;
    params.m_fAnchor[1] = anchorY;
    // Negative means endless, so the picture stays until it is removed.
    params.m_fDuration = -1.0f;
    CFloatyLabel* floaty = fd::AddWithOwner(fd::Managed(), params, objectId, -1, -1);
    return floaty != nullptr ? int32_t(floaty->m_nId) : -1;
}

// ---- Removing and finding ---------------------------------------------------------------------------------

void RemoveManagedFloaty(uint32_t floatyId, uint32_t ownerId)
{
    fd::Managed().Remove(floatyId, ownerId);
}

CFloatyGroup* FindManagedFloatyGroup(uint32_t ownerId)
{
    return fd::Managed().FindGroup(ownerId);
}

// The returned text belongs to the floaty's record, so it must not be used after the floaty is
// removed.
const char* GetManagedFloatyImage(uint32_t floatyId)
{
    const CFloatyLabel* floaty = fd::Managed().FindFloaty(floatyId);
    return floaty != nullptr ? floaty->GetRecord().image.CStr() : "";
}

// Null for an unknown id and also for a floaty that is not a bar. The result points into the
// floaty's record and goes with it.
const CFloatyBarParams* GetManagedFloatyBar(uint32_t floatyId)
{
    const CFloatyLabel* floaty = fd::Managed().FindFloaty(floatyId);
    return floaty != nullptr && floaty->GetRecord().isBar ? &floaty->GetRecord().bar : nullptr;
}

int GetFloatyCount()
{
    return fd::Transient().GetCount() + fd::Managed().GetCount();
}

int GetManagedFloatyCount()
{
    return fd::Managed().GetCount();
}

std::vector<CFloatyLabelRecord> GetTransientFloaties()
{
    return fd::Transient().GetRecords(fd::g_nNow);
}

std::vector<CFloatyLabelRecord> GetManagedFloaties()
{
    return fd::Managed().GetRecords(fd::g_nNow);
}

CFloatyLabelList& GetTransientFloatyList()
{
    return fd::Transient();
}

CFloatyLabelList& GetManagedFloatyList()
{
    return fd::Managed();
}

// ---- Visibility -------------------------------------------------------------------------------------------

void ShowFloaties(int32_t show, uint32_t reasons)
{
    // Each reason is a bit, and showing clears only the bits given. Hidden for 1 and then for 2,
    // the mask is 3; showing for 1 leaves 2, so the floaties stay hidden.
    fd::g_nHideMask = show != 0 ? (fd::g_nHideMask & ~reasons) : (fd::g_nHideMask | reasons);
    const int32_t visible = fd::g_nHideMask == 0 ? 1 : 0;
    fd::Transient().SetVisible(visible);
    fd::Managed().SetVisible(visible);
}

uint32_t GetFloatyHideMask()
{
    return fd::g_nHideMask;
}

bool AreFloatiesVisible()
{
    return fd::g_nHideMask == 0;
}

// Decides by the floating text option: 0 shows none, 1 those that involve the player, 2 also those
// of the active henchman, 3 also those of creatures sharing the player's combat area. The owner
// must be a creature.
bool IsFloatyShownForObject(uint32_t ownerId, uint32_t otherId)
{
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    const int32_t option = pOptions != nullptr ? pOptions->GetFloatingTextOption() : 1;
    if (option == 0)
        return false;
    CGameObject* pOwnerObject = GameObjectServices::FindObject(ownerId);
    CCreature* pOwner = pOwnerObject != nullptr ? pOwnerObject->AsCreature() : nullptr;
    if (pOwner == nullptr)
        return false;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return false;
    const uint32_t playerId = pPlayer->GetObjectId();
    // Tested before the owner's suppression flag, so floaties that involve the player appear even
    // on a suppressed creature.
    if (playerId == ownerId || playerId == otherId)
        return true;
    if (pOwner->IsFeedbackSuppressed())
        return false;
    if (option == 3)
        return pPlayer->SharesCombatAreaWith(pOwner);
    if (option == 2)
    {
        // Starts as the no-object id and is checked against it below; otherwise, without a
        // henchman, an `otherId` of no object would count as a match.
        uint32_t henchmanId = 0xFFFFFFFFu;
        pPlayer->GetActiveHenchmanId(&henchmanId);
        return henchmanId != 0xFFFFFFFFu && (henchmanId == ownerId || henchmanId == otherId);
    }
    return false;
}
