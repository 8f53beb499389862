// CPanelModelView: the 3D backdrop of the character screens (panel 95, layout "kyv_modelview"). A room of the
// GUI scene in which one character model stands, idles and reacts, framed by a backdrop picture. It takes no
// input: the panels beside it ("clients") push themselves on its client stack, and the top client places it
// on screen and chooses the model. While it is open the game is paused and the GUI manager keeps a copy of
// the player's room.
#pragma once

#include "base/qorstring.h"
#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guiscene.h"
#include "gui/guislider.h"

#include <memory>
#include <vector>

class C2DA;
class Gob;
struct Model;

// The model the view shows: a "players" row, or a model a client named.
struct CModelRecord
{
    int32_t bValid = 0;
    int32_t nRow = 0;
    CQorString sModel;
    int32_t bFemale = 0;
    float fHeightOffset = 0.0f;
};

class CPanelModelView : public CGuiPanel
{
public:
    static constexpr float kDelay = 0.5f;
    // The model shown when no record names one.
    static constexpr const char* kDefaultModel = "p_blossom_";
    static constexpr const char* kDefaultRoom = "AEG0";
    // The table of camera height offsets by model (rows) and room (columns).
    static constexpr int32_t kHeightTable = 175;
    // The rooms of the alignment bands.
    static constexpr int32_t kAlignmentRoomTable = 164;

    explicit CPanelModelView(CGuiManager* manager);
    ~CPanelModelView() override;

    void PushClient(CGuiPanel* client);
    void RemoveClient(CGuiPanel* client);
    CGuiPanel* GetTopClient() const { return m_aClients.empty() ? nullptr : m_aClients.back(); }
    int32_t FindClient(CGuiPanel* client) const;
    int32_t GetClientCount() const { return int32_t(m_aClients.size()); }

    void SetBackdropImage(const char* name);
    void ShowCharacterRow(int32_t row);
    void ShowNamedModel(const char* name);
    // 0 "bodyup", 1 "mindup", 2 "spiritup", 3 "greet".
    void PlayStatReaction(int32_t kind);

    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;

    // The idle a model plays: by the record's sex for a "players" row (mode 0), by the player's alignment for
    // a named model (mode 1).
    static const char* IdleAnimation(int32_t mode, bool female, int32_t alignment);
    // The reaction of kind 0 to 3; null for another kind.
    static const char* ReactionAnimation(int32_t kind);

    const CModelRecord* GetRecord() const { return m_pRecord.get(); }
    int32_t GetMode() const { return m_nMode; }
    float GetDelay() const { return m_fDelay; }
    bool IsModelChanged() const { return m_bModelChanged != 0; }
    const CQorString& GetRoomName() const { return m_sRoomName; }
    Gob* GetModel() const { return m_pModel; }
    CGuiScene* GetScene() const { return m_Label3D.GetScene(); }

    CGuiSceneControl m_Label3D;
    CGuiLabel m_LabelBorder;
    CGuiLabel m_lLevelUp;
    CGuiLabel m_lAlignment;
    CGuiSlider m_slAlignment;
    CGuiLabel m_lDisable;
    CGuiLabel m_disabletext;
    CGuiLabel m_lDelayCover;
    // Set by the in-game clients when they open the panel.
    int32_t m_bInGame = 0;

protected:
    // The model's animations (flags as the gob's PlayAnimation takes them; a blend of -1 takes the animation's
    // own fade time). Without a model they do nothing.
    virtual void PlayModelAnimation(const char* name, uint32_t flags, float speed, float blend);
    // A null name stops every animation the flags select.
    virtual void StopModelAnimation(const char* name, uint32_t flags, float speed, float blend);
    virtual int32_t GetPlayingAnimationCount() const;
    // The named model's animations join what the model can play, at that place of the added models.
    virtual void AddAnimationModel(const char* name, int32_t priority);

private:
    void LoadRoom();
    void LookUpHeightOffset();
    void PlaceModel();
    void AimCamera();
    void PlayIdle();

    std::unique_ptr<CGuiHostToken> m_pPause = HoldPauseToken();
    Gob* m_pModel = nullptr;
    // The animation models added to the models, counted once each.
    std::vector<Model*> m_apAnimationModels;
    int32_t m_nRoom = -1;
    std::unique_ptr<CModelRecord> m_pRecord;
    int32_t m_nMode = 0;
    std::vector<CGuiPanel*> m_aClients;
    int32_t m_bModelChanged = 0;
    float m_fDelay = kDelay;
    CQorString m_sRoomName;
};

// The summary, custom stats and custom style panels keep the model view beside themselves: when it is open
// and `panel` is its top client, it fills the screen strip left of the panel.
void PlaceModelView(CGuiPanel* panel);
// The room of the alignment band the alignment falls in: the first of the table's rows 0 to 6 whose
// column 1 is at most and column 2 at least the alignment gives column 5; "" when none does.
CQorString AlignmentRoomFor(const C2DA& table, int32_t alignment);
// Opens the model view when needed and pushes `panel` on its client stack; the view, or null.
CPanelModelView* JoinModelView(CGuiPanel* panel);
// Takes `panel` off the model view's client stack when the view is open.
void LeaveModelView(CGuiPanel* panel);
