/*
 * Shows a 3D model in a room, for other panels to share as a backdrop. Panels join and leave
 * through JoinModelView and LeaveModelView, and only the top client may size the view.
 * ShowCharacterRow and ShowNamedModel just fill m_pRecord and raise m_bModelChanged; Draw does the
 * scene work later, once m_fDelay has run out. It loads the room first, then places the model,
 * then aims the camera, and each step uses what the one before it stored. PlayIdle runs on every
 * Draw to keep an idle animation going between reactions.
 */
#include "frontend/panelmodelview.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "frontend/frontendhost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"

#include <algorithm>

namespace
{
// Animation flags of the idle and reaction plays and of the stops before a reaction.
constexpr uint32_t kIdleRowFlags = 97;
constexpr uint32_t kReactionFlags = 33;
constexpr uint32_t kStopAllFlags = 4096;
constexpr uint32_t kStopIdleFlags = 128;
} // namespace

CPanelModelView::CPanelModelView(CGuiManager* manager) : CGuiPanel(manager), m_pRecord(std::make_unique<CModelRecord>())
{
    StartLoadFromLayout("kyv_modelview");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_Label3D, "Label3D"},         {&m_LabelBorder, "LabelBorder"}, {&m_lLevelUp, "lLevelUp"},
        {&m_lAlignment, "lAlignment"},   {&m_slAlignment, "slAlignment"}, {&m_lDisable, "lDisable"},
        {&m_disabletext, "disabletext"}, {&m_lDelayCover, "lDelayCover"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);
    EndLoadFromLayout();

    // m_Label3D comes back in Draw when the delay is over; m_LabelBorder and m_lDelayCover are
    // left out here and stay visible meanwhile.
    for (CGuiControl* control : {static_cast<CGuiControl*>(&m_Label3D), static_cast<CGuiControl*>(&m_lLevelUp),
                                 static_cast<CGuiControl*>(&m_lAlignment), static_cast<CGuiControl*>(&m_slAlignment),
                                 static_cast<CGuiControl*>(&m_lDisable), static_cast<CGuiControl*>(&m_disabletext)})
        control->SetVisible(false);
    // The alignment slider takes no clicks and no focus from the pointer, so it only displays a
    // value.
    m_slAlignment.SetFlag(CGuiControl::kPointerTransparent, true);
    m_slAlignment.SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick, false);

    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->AttachPlayerRoom();
}

CPanelModelView::~CPanelModelView()
{
    // The models go before the animation models they play from are let go.
    if (CGuiScene* scene = GetScene())
        while (scene->GetModelCount() > 0)
            scene->RemoveModel(scene->GetModelCount() - 1);
    // Pointed at a model the scene has just removed, so it must not be used again.
    m_pModel = nullptr;
    for (Model* model : m_apAnimationModels)
        ModelBase::Release(model);
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DetachPlayerRoom();
}

// A client already in the list keeps its place and is not added twice.
void CPanelModelView::PushClient(CGuiPanel* client)
{
    if (!client)
        return;
    if (FindClient(client) < 0)
        m_aClients.push_back(client);
    // The numbers do not change, but the client's SetExtent runs again now that it is listed.
    // PlaceModelView ignores panels that are not the top client, so a call made before joining
    // could not size the view.
    client->SetExtent(client->GetExtent());
}

void CPanelModelView::RemoveClient(CGuiPanel* client)
{
    const int32_t index = FindClient(client);
    if (index < 0)
        return;
    m_aClients.erase(m_aClients.begin() + index);
    // The panel that is now on top gets the same repeat, so that it can size the view for itself.
    if (CGuiPanel* top = GetTopClient())
        top->SetExtent(top->GetExtent());
}

int32_t CPanelModelView::FindClient(CGuiPanel* client) const
{
    const auto at = std::find(m_aClients.begin(), m_aClients.end(), client);
    return at == m_aClients.end() ? -1 : int32_t(at - m_aClients.begin());
}

void CPanelModelView::SetBackdropImage(const char* name)
{
    m_LabelBorder.GetBorder().GetProps().SetFillImage(name);
}

// Starts from a new record so that nothing of the previous model carries over. A negative row, or
// one the table lacks, does not raise m_bModelChanged, so this call does not make Draw replace the
// model on screen.
void CPanelModelView::ShowCharacterRow(int32_t row)
{
    m_nMode = 0;
    m_pRecord = std::make_unique<CModelRecord>();
    if (row < 0)
        return;
    C2DA players(CResRef("players"), 0);
    if (players.Load2DArray() && row < players.GetRowCount())
    {
        // Column 1 of the player's row is a row number in the appearance table, which in turn
        // gives the model name; column 12 later decides between the female and male idle.
        int32_t appearance = 0;
        players.GetIntByIndex(row, 1, appearance);
        // The appearance table names its model in the column labelled "Model".
        if (C2DA* appearances = g_pRules ? g_pRules->GetTable(3) : nullptr)
            appearances->GetString(appearance, "Model", m_pRecord->sModel);
        m_pRecord->nRow = row;
        players.GetIntByIndex(row, 12, m_pRecord->bFemale);
        m_pRecord->bValid = 1;
    }
    LookUpHeightOffset();
    // Tested for null again because LookUpHeightOffset drops the record when the model name is
    // empty.
    if (m_pRecord && m_pRecord->bValid)
        m_bModelChanged = 1;
}

// A null or empty name also ends with no record, and PlaceModel then shows kDefaultModel. The
// change flag is raised in either case.
void CPanelModelView::ShowNamedModel(const char* name)
{
    m_nMode = 1;
    if (!m_pRecord)
        m_pRecord = std::make_unique<CModelRecord>();
    m_pRecord->sModel = name ? name : "";
    LookUpHeightOffset();
    m_bModelChanged = 1;
}

// Finds the model's row by name, ignoring case, and reads the column named after the current room.
// The result depends on both names, so it is run when the model changes and again when the room
// has been loaded.
void CPanelModelView::LookUpHeightOffset()
{
    if (!m_pRecord)
        return;
    // A model without a row in the table keeps this zero.
    m_pRecord->fHeightOffset = 0.0f;
    if (m_pRecord->sModel.IsEmpty())
    {
        m_pRecord.reset();
        return;
    }
    C2DA* heights = g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(kHeightTable) : nullptr;
    if (!heights)
    {
        QOR_WARNING("CPanelModelView: the model height table is missing");
        return;
    }
    for (int32_t row = 0; row < heights->GetRowCount(); ++row)
    {
        CQorString model;
        if (heights->GetCellString(row, 1, model) && crt::stricmp(model.CStr(), m_pRecord->sModel.CStr()) == 0)
        {
            heights->GetFloat(row, m_sRoomName.CStr(), m_pRecord->fHeightOffset);
            return;
        }
    }
}

// Does nothing once the scene has a room. The default room stands when not in game, and also when
// the table, the player or a matching band is missing.
void CPanelModelView::LoadRoom()
{
    CGuiScene* scene = GetScene();
    if (!scene || scene->GetRoomCount() > 0)
        return;
    CQorString room = kDefaultRoom;
    if (m_bInGame)
    {
        // In game the room follows the player's alignment band.
        int32_t alignment = 0;
        C2DA* bands = g_pRules ? g_pRules->GetTable(kAlignmentRoomTable) : nullptr;
        if (bands && GetFrontEndHost().GetPlayerAlignment(alignment))
        {
            const CQorString alignmentRoom = AlignmentRoomFor(*bands, alignment);
            if (!alignmentRoom.IsEmpty())
                room = alignmentRoom;
        }
    }
    scene->LoadLayout(room.CStr());
    // Set whether or not the layout loaded: Draw takes a non-empty name as a sign that the attempt
    // was made.
    m_sRoomName = room;
}

void CPanelModelView::PlaceModel()
{
    CGuiScene* scene = GetScene();
    if (!scene)
        return;
    // Kept in m_nRoom for AimCamera; a negative value means no usable camera, and the model is
    // then put at the origin.
    m_nRoom = scene->StartFirstLookAtCamera();
    if (m_nRoom < 0)
        QOR_WARNING("No room with valid camera params (Bad Art)");
    scene->RemoveModel(0);
    m_pModel = scene->AddModel(m_pRecord ? m_pRecord->sModel.CStr() : kDefaultModel);
    // A failed load leaves m_pModel null, which the animation methods check for before they touch
    // it.
    if (!m_pModel)
        return;
    Vector hook;
    if (m_nRoom < 0 || !scene->GetPlayerHookPosition(hook))
        hook = Vector{};
    m_pModel->MoveTo(hook.x, hook.y, hook.z);
}

// Has to follow PlaceModel, which sets m_nRoom. Without a record the scene's height offset is left
// as it was.
void CPanelModelView::AimCamera()
{
    CGuiScene* scene = GetScene();
    if (!scene)
        return;
    if (m_nRoom >= 0)
        scene->StartLookAtCamera(m_nRoom);
    if (m_pRecord)
        scene->SetLookAtHeightOffset(m_pRecord->fHeightOffset);
}

// With nothing playing the idle starts with blend 0; with one animation playing it is requested
// with blend -1; with two or more nothing is done.
void CPanelModelView::PlayIdle()
{
    if (!m_pModel || GetPlayingAnimationCount() > 1)
        return;
    const float blend = GetPlayingAnimationCount() == 1 ? -1.0f : 0.0f;
    if (m_nMode == 0)
    {
        // A missing record counts as female, so the default model plays "pausef".
        const bool female = !m_pRecord || m_pRecord->bFemale;
        PlayModelAnimation(IdleAnimation(0, female, 0), kIdleRowFlags, 1.0f, blend);
        return;
    }
    int32_t alignment = 0;
    if (!GetFrontEndHost().GetPlayerAlignment(alignment))
    {
        QOR_WARNING("CPanelModelView: the named model's idle needs a player");
        return;
    }
    PlayModelAnimation(IdleAnimation(1, false, alignment), 0, 1.0f, blend);
}

// Mode 0 looks only at the sex, other modes only at the alignment: 84 gives "pausee", 85 to 170
// "pause", and 171 "pauseg".
const char* CPanelModelView::IdleAnimation(int32_t mode, bool female, int32_t alignment)
{
    if (mode == 0)
        return female ? "pausef" : "pausem";
    return alignment < 85 ? "pausee" : alignment > 170 ? "pauseg" : "pause";
}

// Kind 0 gives "bodyup" and 3 gives "greet"; anything outside 0..3 gives null, which
// PlayStatReaction treats as no reaction.
const char* CPanelModelView::ReactionAnimation(int32_t kind)
{
    static const char* const kReactions[] = {"bodyup", "mindup", "spiritup", "greet"};
    return kind >= 0 && kind < 4 ? kReactions[kind] : nullptr;
}

void CPanelModelView::PlayStatReaction(int32_t kind)
{
    if (!m_pModel)
        return;
    StopModelAnimation(nullptr, kStopAllFlags, 1.0f, -1.0f);
    StopModelAnimation("pausef", kStopIdleFlags, 1.0f, -1.0f);
    StopModelAnimation("pausem", kStopIdleFlags, 1.0f, -1.0f);
    // Counted after the stops: if an animation is still playing, the reaction is skipped and not
    // laid over it.
    if (GetPlayingAnimationCount() > 0)
        return;
    if (const char* reaction = ReactionAnimation(kind))
        PlayModelAnimation(reaction, kReactionFlags, 1.0f, -1.0f);
}

// A null name is ignored here, while StopModelAnimation takes null to mean all of them. The status
// is required by the call but not used.
void CPanelModelView::PlayModelAnimation(const char* name, uint32_t flags, float speed, float blend)
{
    if (!m_pModel || !name)
        return;
    int32_t status = 0;
    m_pModel->PlayAnimation(name, speed, int32_t(flags), 0.0f, blend, &status);
}

void CPanelModelView::StopModelAnimation(const char* name, uint32_t flags, float speed, float blend)
{
    if (!m_pModel)
        return;
    int32_t status = 0;
    // The gob reads an empty name as every instance.
    m_pModel->PlayAnimation(name ? name : "", speed, int32_t(flags), 0.0f, blend, &status);
}

int32_t CPanelModelView::GetPlayingAnimationCount() const
{
    return m_pModel ? m_pModel->GetInstanceCount() : 0;
}

void CPanelModelView::AddAnimationModel(const char* name, int32_t priority)
{
    // The gob holds and orders the models it plays from.
    if (m_pModel)
        m_pModel->AddAnimationModel(name, priority);
}

void CPanelModelView::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    // The child controls are placed relative to the panel, so they start at 0, 0 whatever the
    // panel's own position.
    const CGuiRect inside{0, 0, rect.width, rect.height};
    for (CGuiControl* control : {static_cast<CGuiControl*>(&m_Label3D), static_cast<CGuiControl*>(&m_LabelBorder),
                                 static_cast<CGuiControl*>(&m_lDisable), static_cast<CGuiControl*>(&m_lDelayCover)})
        control->SetExtent(inside);
}

void CPanelModelView::Draw(float frameTime)
{
    // Clamped so that it lands on exactly zero, which the equality test below relies on: 0.02 left
    // and a frame of 0.03 give 0, not -0.01.
    if (m_fDelay > 0.0f)
        m_fDelay = std::max(0.0f, m_fDelay - frameTime);
    if (m_fDelay == 0.0f)
    {
        m_Label3D.SetVisible(true);
        CGuiScene* scene = GetScene();
        // Tried once: a room that cannot be loaded is not asked for (and the cover not faded) every frame.
        if (scene && scene->GetRoomCount() == 0 && m_sRoomName.IsEmpty())
        {
            LoadRoom();
            // The record was filled before the room name was known, so its offset is looked up
            // again before AimCamera uses it.
            LookUpHeightOffset();
            m_lDelayCover.GetBorder().GetProps().m_fAlpha = 1.0f;
            m_lDelayCover.GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 0.0f, 0);
        }
        if (m_bModelChanged)
        {
            PlaceModel();
            AimCamera();
            // Added for each newly placed model, because the animation model is attached to
            // m_pModel and not to the view.
            if (m_nMode == 0 && m_pModel)
                AddAnimationModel("start_", 0);
            // Cleared even when the model could not be added, so a failure is not repeated every
            // frame.
            m_bModelChanged = 0;
        }
    }
    PlayIdle();
    CGuiPanel::Draw(frameTime);
}

// Fits the view into the space left of the panel, 16 higher than the top: a panel at left 320 with
// height 400 gives {0, -16, 320, 400}.
void PlaceModelView(CGuiPanel* panel)
{
    CGuiPanelManager* panels = PanelsOf(panel);
    auto* view = panels ? panels->GetPanelAs<CPanelModelView>(kPanelModelView) : nullptr;
    if (!view || view->GetTopClient() != panel)
        return;
    const CGuiRect own = panel->GetExtent();
    view->SetExtent(CGuiRect{0, -16, own.left, own.height});
}

// Reuses the open view or creates it, then lists the panel as a client. Returns null without a
// panel manager or when the view cannot be made, so callers have to check.
CPanelModelView* JoinModelView(CGuiPanel* panel)
{
    CGuiPanelManager* panels = PanelsOf(panel);
    if (!panels)
        return nullptr;
    auto* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView);
    if (!view)
        view = panels->NewPanelAs<CPanelModelView>(kPanelModelView);
    if (view)
        view->PushClient(panel);
    return view;
}

// Only takes the panel off the client list; the view itself stays open, even when no client is
// left.
void LeaveModelView(CGuiPanel* panel)
{
    CGuiPanelManager* panels = PanelsOf(panel);
    if (auto* view = panels ? panels->GetPanelAs<CPanelModelView>(kPanelModelView) : nullptr)
        view->RemoveClient(panel);
}

// Columns 1 and 2 hold a band's limits, both inclusive, and column 5 its room. With bands 0 to 40
// and 41 to 85, an alignment of 41 falls in the second.
CQorString AlignmentRoomFor(const C2DA& table, int32_t alignment)
{
    constexpr int32_t kBands = 7;
    const int32_t rows = std::min(table.GetRowCount(), kBands);
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t low = 0, high = 0;
        if (!table.GetIntByIndex(row, 1, low) || !table.GetIntByIndex(row, 2, high))
            continue;
        CQorString room;
        // The first matching band decides: if its room cell is missing the result is empty, later
        // rows are not tried, and LoadRoom keeps its default.
        if (low <= alignment && high >= alignment)
            return table.GetColumnCount() > 5 && table.GetCellString(row, 5, room) ? room : CQorString();
    }
    return CQorString();
}
