// What the combat AI reads of the fighting styles: a style's record, its moves and the animation records
// they play. The game's answers come from the shared style table; tests install their own styles.
#pragma once

#include <cstdint>

struct CStyleMove;
struct CStyleAnim;
struct CStyleTableEntry;

class ICombatAIStyles
{
public:
    virtual ~ICombatAIStyles() = default;
    // The style's record; null for an id outside the table.
    virtual const CStyleTableEntry* GetRecord(int32_t styleId) const;
    // The style's move count (0 without moves) and move `index` (null outside them).
    virtual int32_t GetMoveCount(int32_t styleId) const;
    virtual const CStyleMove* GetMove(int32_t styleId, int32_t index) const;
    // The animation record of an index of the style (counted after the shared animations when the style is
    // chained); null outside 0..65534 or without animations.
    virtual const CStyleAnim* GetAnim(int32_t styleId, int32_t animIndex) const;
    // The effect row the animation's move applies; -1 for none.
    virtual int32_t GetMoveEffectRow(int32_t styleId, int32_t animIndex) const;
};

// The installed styles (the style table's when none is installed).
ICombatAIStyles& CombatAIStyles();
// Installs styles (not owned); null restores the style table's.
void SetCombatAIStyles(ICombatAIStyles* styles);
