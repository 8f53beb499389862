// The binding's looks: textures, override textures, colour offsets, tints, named effects and alpha fades.
#include "objects/animbase.h"

#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "scene/weakref.h"
#include "story/interpolator.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace
{
// Null text becomes an empty string, so callers can pass an optional name straight through.
std::string Lowered(const char* text)
{
    std::string out = text ? text : "";
    // Each char goes through unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The void pointer is the one the fade hands to its base constructor. That must be a Gob pointer,
// or this cast would be invalid.
void SetGobAlphaCallback(float value, void* target)
{
    static_cast<Gob*>(target)->SetModAlpha(value);
}

// Moves a scene object's alpha from where it was to the target; finishes at once when the object is gone.
class CAlphaFadeInterpolator final : public CFloatInterpolator
{
public:
    // The start value is read from the model here, so pModel must not be null; StartAlphaFade
    // checks that first. The model is then held twice: as a raw pointer for the callback and as a
    // weak reference that Update can test.
    CAlphaFadeInterpolator(Gob* pModel, float target, float duration)
        : CFloatInterpolator(pModel->GetModAlpha(), target, duration, SetGobAlphaCallback, pModel), m_Target(pModel)
    {
    }

    float Update(float frameTime) override
    {
        // This test has to come before the base Update, which works with the raw callback pointer
        // and cannot tell that the model is gone.
        if (m_Target.Get() == nullptr)
            return 1.0f;
        return CFloatInterpolator::Update(frameTime);
    }

private:
    WeakRef<Gob> m_Target;
};
} // namespace

// ---- Textures

int CAnimBase::SetTexture(const char* oldName, const char* newName, int32_t remember, uint8_t slot)
{
    // Only the body is handled at this level. The creature class takes the head slot itself and
    // sends every other slot here.
    if (slot != CANIMBASE_CREATURE_BODY || m_pModel == nullptr)
        return 0;
    (void)oldName;
    const std::string name = Lowered(newName);
    m_pModel->SetBaseTexture(name.c_str());
    // The lowered name is what gets remembered. With remember at 0 the change is temporary: the
    // next ReapplyTexture puts the remembered texture back.
    if (remember)
        m_ModelName = CResRef(name.c_str());
    return 1;
}

int CAnimBase::ReapplyTexture()
{
    // The remembered name is already stored, so remember is 0. The body slot leads to the base
    // code even when the call goes through the creature version.
    return SetTexture("", m_ModelName.CStr(), 0, CANIMBASE_CREATURE_BODY);
}

void CAnimBase::ApplyOverrideTexture(Gob* pModel, int32_t use, const CResRef& name)
{
    // With use at 0 the name is ignored and the model receives an empty one.
    pModel->SetOverrideTexture(use ? name.CStr() : "");
}

// Body and head keep their own remembered override; both are set the same way.
int CAnimBase::SetModelOverrideTexture(Gob* pModel, int32_t use, int32_t remember, const char* name,
                                       CResRef& rememberedName, int32_t& rememberedUse)
{
    if (pModel == nullptr)
        return 0;
    const CResRef texture(name ? name : "");
    ApplyOverrideTexture(pModel, use, texture);
    // Name and flag are stored together, even when use is 0, so a later reapply repeats a
    // switched-off override as well. Without a model the function has already returned and nothing
    // is remembered.
    if (remember)
    {
        rememberedName = texture;
        rememberedUse = use;
    }
    return 1;
}

int CAnimBase::SetOverrideTexture(int32_t use, int32_t remember, const char* name, uint8_t slot)
{
    if (slot != CANIMBASE_CREATURE_BODY)
        return 0;
    return SetModelOverrideTexture(m_pModel, use, remember, name, m_OverrideTexture, m_bOverrideTexture);
}

int CAnimBase::ReapplyOverrideTexture()
{
    if (m_pModel == nullptr)
        return 0;
    ApplyOverrideTexture(m_pModel, m_bOverrideTexture, m_OverrideTexture);
    return 1;
}

int CCreatureAnimBase::SetTexture(const char* oldName, const char* newName, int32_t remember, uint8_t slot)
{
    if (slot != CANIMBASE_CREATURE_HEAD)
        return CAnimBase::SetTexture(oldName, newName, remember, slot);
    if (m_pHeadModel == nullptr)
        return 0;
    const std::string name = Lowered(newName);
    m_pHeadModel->SetBaseTexture(name.c_str());
    if (remember)
        m_HeadModelName = CResRef(name.c_str());
    return 1;
}

int CCreatureAnimBase::ReapplyTexture()
{
    if (m_pHeadModel == nullptr)
        return 0;
    // The head is redone through its own slot and its result is dropped; the value returned is
    // that of the body.
    SetTexture("", m_HeadModelName.CStr(), 0, CANIMBASE_CREATURE_HEAD);
    return CAnimBase::ReapplyTexture();
}

int CCreatureAnimBase::SetOverrideTexture(int32_t use, int32_t remember, const char* name, uint8_t slot)
{
    if (slot != CANIMBASE_CREATURE_HEAD)
        return CAnimBase::SetOverrideTexture(use, remember, name, slot);
    return SetModelOverrideTexture(m_pHeadModel, use, remember, name, m_HeadOverrideTexture, m_bHeadOverrideTexture);
}

int CCreatureAnimBase::ReapplyOverrideTexture()
{
    if (m_pHeadModel == nullptr)
        return 0;
    ApplyOverrideTexture(m_pHeadModel, m_bHeadOverrideTexture, m_HeadOverrideTexture);
    return CAnimBase::ReapplyOverrideTexture();
}

// ---- Colour

int CAnimBase::SetColourOffset(float r, float g, float b, int32_t remember)
{
    if (m_pModel == nullptr)
        return 0;
    // Saving comes before the lock test, so a colour remembered while locked is not lost:
    // ClearColourOffset can still apply it once the lock is off.
    if (remember)
    {
        m_vSavedColour = Vector{r, g, b};
        m_bSavedColour = 1;
    }
    // A locked colour counts as success, yet neither the model nor m_vColour changes.
    if (m_bColourLocked)
        return 1;
    // Keeping the applied colour lets SetColourScale send it again with another scale.
    m_vColour = Vector{r, g, b};
    m_pModel->SetColourOffset(r, g, b, true);
    m_pModel->SetColourOffsetAndScale(r, g, b, m_fColourScale, true);
    return 1;
}

int CAnimBase::ClearColourOffset(int32_t forget)
{
    if (m_pModel == nullptr)
        return 0;
    // Clearing falls back to the remembered colour unless forget is set. For example, after a
    // remembered (0.2, 0, 0) and a temporary (0, 0.5, 0), forget 0 returns to (0.2, 0, 0), while
    // forget 1 goes on to zero.
    if (forget)
        m_bSavedColour = 0;
    if (m_bColourLocked)
        return 1;
    if (m_bSavedColour)
        return SetColourOffset(m_vSavedColour.x, m_vSavedColour.y, m_vSavedColour.z, 0);
    m_vColour = Vector();
    m_pModel->SetColourOffset(0.0f, 0.0f, 0.0f, true);
    m_pModel->SetColourOffsetAndScale(0.0f, 0.0f, 0.0f, m_fColourScale, true);
    return 1;
}

void CAnimBase::SetColourScale(float scale)
{
    // The scale is stored even without a model, so that later colour calls use it.
    m_fColourScale = scale;
    if (m_pModel != nullptr)
        m_pModel->SetColourOffsetAndScale(m_vColour.x, m_vColour.y, m_vColour.z, scale, true);
}

void CAnimBase::SetTint(const Vector& colour)
{
    // The tint is passed on without being stored in the binding, unlike the colour offset.
    if (m_pModel != nullptr)
        m_pModel->ApplyTintToParts(1, colour);
}

void CCreatureAnimBase::SetHeadTint(const Vector& colour)
{
    if (m_pHeadModel != nullptr)
        m_pHeadModel->ApplyTintToParts(1, colour);
}

// ---- Named effects

int CAnimBase::StartNamedEffect(const char* name, float value)
{
    if (m_pModel == nullptr)
        return 0;
    m_pModel->StartNamedEffect(Lowered(name).c_str(), value);
    return 1;
}

int CAnimBase::StopNamedEffect()
{
    if (m_pModel == nullptr)
        return 0;
    m_pModel->StopNamedEffect();
    return 1;
}

int CCreatureAnimBase::StartNamedEffect(const char* name, float value)
{
    // The head is optional here: without one the effect still starts on the body, whose result is
    // returned.
    if (m_pHeadModel != nullptr)
        m_pHeadModel->StartNamedEffect(Lowered(name).c_str(), value);
    return CAnimBase::StartNamedEffect(name, value);
}

int CCreatureAnimBase::StopNamedEffect()
{
    if (m_pHeadModel == nullptr)
        return 0;
    m_pHeadModel->StopNamedEffect();
    return CAnimBase::StopNamedEffect();
}

// ---- Alpha fades

void CAnimBase::StartAlphaFade(Gob* pModel, float target, float duration)
{
    if (pModel == nullptr)
        return;
    IApplication* pApp = GameObjectServices::GetApplication();
    // Either the application or its list may be missing, and both cases end in the immediate
    // change below.
    CInterpolatorList* pList = pApp ? pApp->GetRunningInterpolators() : nullptr;
    if (pList == nullptr)
    {
        // Nothing steps fades without an application: the model takes the target at once.
        pModel->SetModAlpha(target);
        return;
    }
    // The constructor samples the alpha at this moment, so a fade to 1 requested while the model
    // stands at 0.4 runs from 0.4 to 1.
    AddRunningInterpolator(*pList, new CAlphaFadeInterpolator(pModel, target, duration));
}

void CAnimBase::FadeAlpha(float target, float duration)
{
    StartAlphaFade(GetModel(CANIMBASE_CREATURE_BODY), target, duration);
}

void CCreatureAnimBase::FadeAlpha(float target, float duration)
{
    // Body and head get separate fades with the same target and duration, each starting from its
    // own alpha. A missing model is skipped by the null test in StartAlphaFade.
    StartAlphaFade(GetModel(CANIMBASE_CREATURE_BODY), target, duration);
    StartAlphaFade(GetModel(CANIMBASE_CREATURE_HEAD), target, duration);
}
