/*
 * One function-local hold pairs an area with the models given an extra reference for it. Taking a
 * new hold and keeping it only for another area both end the old one through ReleaseHeldModels,
 * which returns one reference per list entry.
 */
#include "app/modelhold.h"

#include "base/resref.h"
#include "models/modellist.h"
#include "models/modelrecords.h"

#include <vector>

namespace
{
struct ModelHold
{
    CResRef area;
    std::vector<Model*> models;
};

ModelHold& Hold()
{
    static ModelHold hold;
    return hold;
}
} // namespace

void HoldModelsForArea(const CResRef& area)
{
    ReleaseHeldModels();
    ModelHold& hold = Hold();
    hold.area = area;
    const int32_t count = GetModelListCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Model* model = GetListedModel(i);
        // A listed model nobody uses is left alone: a use taken and given back would free it.
        if (model && model->m_nRefCount > 0)
        {
            ModelBase::AddRef(model);
            hold.models.push_back(model);
        }
    }
}

void KeepHeldModelsOnlyFor(const CResRef& area)
{
    if (!Hold().models.empty() && !(Hold().area == area))
        ReleaseHeldModels();
}

void ReleaseHeldModels()
{
    // Swapping the list out first means the hold already reads as empty while the releases run.
    std::vector<Model*> models;
    models.swap(Hold().models);
    Hold().area = CResRef();
    for (Model* model : models)
        ModelBase::Release(model);
}

int HeldModelCount()
{
    return int(Hold().models.size());
}
