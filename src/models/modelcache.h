// The model cache: one hidden gob per pose model, shared by every gob that follows that model's pose.
//
// A gob that follows the pose of another model (Gob::SetPoseModel) links each of its parts to the part of
// the same node number and name in an instance of that model. The instances are shared: the cache keeps
// one gob per pose-model name, with its parts indexed by node number, and counts the gobs that hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Gob;
class Part;
struct Model;

class ModelCacheEntry
{
public:
    ModelCacheEntry() = default;
    ModelCacheEntry(const ModelCacheEntry&) = delete;
    ModelCacheEntry& operator=(const ModelCacheEntry&) = delete;
    // Destroys the cached gob.
    ~ModelCacheEntry();

    // The cached gob's part whose node has that number, or null (also for a number out of range).
    Part* GetPart(int32_t nodeNumber) const;
    // Fills the parts array from the cached gob's tree, breadth first; a later part of a number replaces an
    // earlier one.
    void IndexParts();

    std::vector<Part*> m_apPartsByNode;
    // Owned; never placed in a scene by the cache.
    Gob* m_pGob = nullptr;
    int32_t m_nRefs = 0;
};

class ModelCache
{
public:
    // The entry of the named pose model for the requester, one more reference; null when the model does
    // not load or the two models share no supermodel (a refused entry stays cached with its count).
    ModelCacheEntry* Acquire(const Gob* requester, const char* name);
    // One reference back; the entry and its gob go with the last. Null is ignored.
    void Release(ModelCacheEntry* entry);
    // The index of the entry whose gob's model has that name (any case), or -1.
    int32_t FindByName(const char* name) const;
    int32_t GetCount() const { return int32_t(m_apEntries.size()); }
    ModelCacheEntry* GetEntry(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_apEntries.size() ? m_apEntries[size_t(index)] : nullptr;
    }
    // Destroys every entry, held or not (the end of a test or of a run); holders must have let go.
    void Clear();

private:
    std::vector<ModelCacheEntry*> m_apEntries;
};

// The process-wide cache, made empty on first use.
ModelCache& GetModelCache();

// True when some model in a's supermodel chain (from a's supermodel on, not a itself) also occurs in b's
// (from b's supermodel on); false when either has no supermodel.
bool ModelsShareSuperModel(const Model* a, const Model* b);
