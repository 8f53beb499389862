// CGemRules: the gem recipes, one record per row of the "recipes" table, and three gem slots with a
// further value, all -1 until the gem code sets them.
//
// The recipe list is shared by every live gem-rules object: the first one made reads it, the last one to
// go frees it, and Load reads it again on demand (the rules object does so at start-up). The slots belong
// to each object. What the slots and the recipe columns mean is the gem code's business; this class only
// holds them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class C2DA;

// One row of "recipes": the integers of its columns 1 to 5 (0 for an empty cell) and the row itself. The
// second value lies between the first and the third in well-formed data.
struct CGemRecipe
{
    static constexpr int32_t kValueCount = 5;
    std::array<int32_t, kValueCount> m_aValues{-1, -1, -1, -1, -1};
    int32_t m_nRow = -1;
};

class CGemRules
{
public:
    static constexpr int32_t kSlotCount = 3;

    // The first live object reads the recipes.
    CGemRules();
    // The last live object frees them.
    ~CGemRules();
    CGemRules(const CGemRules&) = delete;
    CGemRules& operator=(const CGemRules&) = delete;

    // Frees the recipes and reads "recipes" again; leaves the list empty when the table cannot be read.
    void Load();
    // The recipes from a table already in memory (the load's body).
    static void LoadFromTable(const C2DA& table);
    // Frees the recipes.
    static void FreeRecipes();

    static int32_t GetRecipeCount() { return int32_t(s_aRecipes.size()); }
    // Null for an index outside the list.
    static const CGemRecipe* GetRecipe(int32_t index);
    // Number of gem-rules objects alive.
    static int32_t GetLiveCount() { return s_nLiveCount; }

    // Slot `index` (0..2); -1 for an index outside them.
    int32_t GetSlot(int32_t index) const;
    void SetSlot(int32_t index, int32_t value);
    int32_t GetExtra() const { return m_nExtra; }
    void SetExtra(int32_t value) { m_nExtra = value; }

private:
    std::array<int32_t, kSlotCount> m_aSlots{-1, -1, -1};
    int32_t m_nExtra = -1;

    static inline std::vector<CGemRecipe> s_aRecipes;
    static inline int32_t s_nLiveCount = 0;
};
