/*
 * Keeps one built gob per model and hands it out to requesters by reference count. Acquire finds
 * an entry by model name or builds one through CreateModelGob, indexes its parts by node number,
 * and counts the user; Release undoes that and destroys the entry with its last user. A requester
 * is served only if its own model and the cached one have a supermodel in common.
 */
#include "models/modelcache.h"

#include <algorithm>
#include <deque>

#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "platform/crt/crt.h"

ModelCacheEntry::~ModelCacheEntry()
{
    delete m_pGob;
}

// Null for a number outside the table and for a number that no part carries.
Part* ModelCacheEntry::GetPart(int32_t nodeNumber) const
{
    if (nodeNumber < 0 || size_t(nodeNumber) >= m_apPartsByNode.size())
        return nullptr;
    return m_apPartsByNode[size_t(nodeNumber)];
}

// Walks the tree breadth first. If two parts carry the same node number, the one met later wins. A
// part without a node is not entered, but its children still are.
void ModelCacheEntry::IndexParts()
{
    m_apPartsByNode.clear();
    if (!m_pGob || !m_pGob->m_pRootPart)
        return;
    std::deque<Part*> queue{m_pGob->m_pRootPart};
    while (!queue.empty())
    {
        Part* part = queue.front();
        queue.pop_front();
        const int32_t number = part->m_pNode ? part->m_pNode->m_nNodeNumber : -1;
        if (number >= 0)
        {
            if (size_t(number) >= m_apPartsByNode.size())
                m_apPartsByNode.resize(size_t(number) + 8, nullptr);
            m_apPartsByNode[size_t(number)] = part;
        }
        for (Part* child : part->m_apChildren)
            if (child)
                queue.push_back(child);
    }
}

// Each non-null result must be paired with one Release; a refused requester adds no reference.
ModelCacheEntry* ModelCache::Acquire(const Gob* requester, const char* name)
{
    if (!name)
        return nullptr;
    int32_t index = FindByName(name);
    if (index < 0)
    {
        auto* entry = new ModelCacheEntry;
        entry->m_pGob = CreateModelGob(name, "", nullptr, nullptr, nullptr);
        if (!entry->m_pGob)
        {
            delete entry;
            return nullptr;
        }
        entry->IndexParts();
        m_apEntries.push_back(entry);
        index = int32_t(m_apEntries.size()) - 1;
    }
    ModelCacheEntry* entry = m_apEntries[size_t(index)];
    if (!requester || !ModelsShareSuperModel(requester->m_pModel, entry->m_pGob->m_pModel))
        return nullptr;
    ++entry->m_nRefs;
    return entry;
}

void ModelCache::Release(ModelCacheEntry* entry)
{
    if (!entry)
        return;
    // Compares the count before the decrement: 3 becomes 2 and the entry stays, 1 becomes 0 and it
    // goes.
    if (entry->m_nRefs-- != 1)
        return;
    m_apEntries.erase(std::remove(m_apEntries.begin(), m_apEntries.end(), entry), m_apEntries.end());
    delete entry;
    if (m_apEntries.empty())
        m_apEntries.shrink_to_fit();
}

// Deletes entries whatever their count, so pointers from Acquire are dead afterwards. The list is
// emptied first, so a lookup made during the deletes finds nothing.
void ModelCache::Clear()
{
    const std::vector<ModelCacheEntry*> entries = std::move(m_apEntries);
    m_apEntries.clear();
    for (ModelCacheEntry* entry : entries)
        delete entry;
}

// Compares the loaded model's own name, ignoring case, not the name it was asked for.
int32_t ModelCache::FindByName(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_apEntries.size(); ++i)
    {
        const char* model = m_apEntries[i]->m_pGob->GetModelName();
        if (model && crt::stricmp(model, name) == 0)
            return int32_t(i);
    }
    return -1;
}

ModelCache& GetModelCache()
{
    static ModelCache cache;
    return cache;
}

// The chains start above a and b, so the models themselves do not count. Two models directly below
// the same supermodel match; a model without a supermodel matches nothing, not even itself.
bool ModelsShareSuperModel(const Model* a, const Model* b)
{
    if (!a || !b)
        return false;
    // Supermodel chains are short; a chain that loops is cut at the first model seen twice.
    std::vector<const Model*> chainOfA;
    for (const Model* m = a->m_pSuperModel; m && std::find(chainOfA.begin(), chainOfA.end(), m) == chainOfA.end();
         m = m->m_pSuperModel)
        chainOfA.push_back(m);
    std::vector<const Model*> seen;
    for (const Model* m = b->m_pSuperModel; m && std::find(seen.begin(), seen.end(), m) == seen.end();
         m = m->m_pSuperModel)
    {
        if (std::find(chainOfA.begin(), chainOfA.end(), m) != chainOfA.end())
            return true;
        seen.push_back(m);
    }
    return false;
}
