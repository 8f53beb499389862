// CVosTlkTable: the game's talk table: the base talk table with the game's answers to its questions.
//
// Its main answer is the token resolver: a named token of the "StringTokens" 2DA becomes a text chosen by
// the speaker's gender, the player character's name, a colour tag, or the name of the control bound to a
// game action. The application creates one at start-up and keeps it for the whole run; every text shown
// through the talk table passes through it. Whoever expands a line sets the speaker, the gender and the two
// markup flags first (conversation lines: strip-markup 1, hide-marked-text 0).
#pragma once

#include "base/qortlktable.h"

class CGameObject;
class CQorIniFile;

class CVosTlkTable : public CQorTlkTable
{
public:
    // "StringTokens" column 1: the codes ResolveToken knows, and the highest one.
    static constexpr int32_t kTokenGreenStart = 19;
    static constexpr int32_t kTokenRedStart = 20;
    static constexpr int32_t kTokenBlueStart = 21;
    static constexpr int32_t kTokenColourEnd = 22;
    static constexpr int32_t kHighestTokenCode = 43;

    // `debugIni` is the start-up's debug settings file; it is only read during construction.
    explicit CVosTlkTable(const CQorIniFile* debugIni);
    ~CVosTlkTable() override = default;

    // The text of a named token; `value` arrives holding "<UNRECOGNIZED TOKEN>" and keeps it when the token
    // writes nothing. The speaker becomes the player creature (null without one) first.
    void ResolveToken(const CQorStringToken& token, CQorString& value);
    // The base table's token hook is the resolver.
    void HandleToken(const CQorStringToken& token, CQorString& value) override { ResolveToken(token, value); }

    int32_t GetBuildNumber() override;
    int32_t IsCombatInput() override;
    // The active area's tag; null without a campaign or active area, or when the tag is empty.
    const char* GetAreaTag() override;
    // The active area's slot: the low 17 bits of its id when the static-slot bit is set, else the low 14
    // bits; -1 without a campaign or active area.
    int32_t GetAreaIndex() override;
    int32_t GetInputState() override;

    // The gender of the current speaker; 0 without a speaker or when it has no blueprint.
    uint8_t GetSpeakerGender();

    // The object whose line is being expanded (not owned; refreshed before each expansion).
    void SetSpeaker(CGameObject* pSpeaker) { m_pSpeaker = pSpeaker; }
    CGameObject* GetSpeaker() const { return m_pSpeaker; }

private:
    // The text of a string reference for the current gender, tokens not expanded.
    CQorString FetchValue(int32_t strRef);
    // A control name for codes 23..43: by the controller in input-prompt mode 1, else by the bindings.
    void ResolveControlName(int32_t code, CQorString& value);

    CGameObject* m_pSpeaker = nullptr;
};
