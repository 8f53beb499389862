/*
 * Fills one shared list of recipe rows from the "recipes" table and hands out pointers into it,
 * while each object carries its own slots. Load opens the table and LoadFromTable copies it, and
 * both empty the list first, so a pointer from GetRecipe must not be kept across a reload.
 */
#include "combat/gemrules.h"

#include "base/2da.h"
#include "base/qordebug.h"

CGemRules::CGemRules()
{
    if (++s_nLiveCount == 1)
        Load();
}

CGemRules::~CGemRules()
{
    if (--s_nLiveCount == 0)
        FreeRecipes();
}

void CGemRules::Load()
{
    FreeRecipes();
    C2DA table(CResRef("recipes"), 0);
    if (!table.Load2DArray())
        return;
    LoadFromTable(table);
}

void CGemRules::LoadFromTable(const C2DA& table)
{
    FreeRecipes();
    const int32_t rows = table.GetRowCount() > 0 ? table.GetRowCount() : 0;
    s_aRecipes.resize(size_t(rows));
    for (int32_t row = 0; row < rows; ++row)
    {
        CGemRecipe& recipe = s_aRecipes[size_t(row)];
        for (int32_t column = 1; column <= CGemRecipe::kValueCount; ++column)
        {
            int32_t value = 0;
            // Table column 0 is skipped, so column 1 lands in value 0 and column 5 in value 4.
            if (!table.GetIntByIndex(row, column, value))
                value = 0;
            recipe.m_aValues[size_t(column - 1)] = value;
        }
        recipe.m_nRow = row;
        // Out of order values are reported and kept: the gem code decides what they mean.
        if (recipe.m_aValues[1] < recipe.m_aValues[0] || recipe.m_aValues[1] > recipe.m_aValues[2])
            QOR_ASSERT(nullptr);
    }
}

void CGemRules::FreeRecipes()
{
    s_aRecipes.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory back too.
    s_aRecipes.shrink_to_fit();
}

const CGemRecipe* CGemRules::GetRecipe(int32_t index)
{
    if (index < 0 || index >= GetRecipeCount())
        return nullptr;
    return &s_aRecipes[size_t(index)];
}

int32_t CGemRules::GetSlot(int32_t index) const
{
    return index >= 0 && index < kSlotCount ? m_aSlots[size_t(index)] : -1;
}

void CGemRules::SetSlot(int32_t index, int32_t value)
{
    if (index >= 0 && index < kSlotCount)
        m_aSlots[size_t(index)] = value;
}
