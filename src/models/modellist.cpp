/*
 * Keeps the process's models in one array ordered by name and turns name requests into models. A
 * request goes to the binary reader only when the list has no match. The load functions expect the
 * reader to have listed what it returns: they compare its model with what FindModel gives and
 * destroy a copy that came second. The orientation decoders at the end do not touch the list.
 */
#include "models/modellist.h"

#include <cmath>
#include <vector>

#include "base/qordebug.h"
#include "models/binarymodelreader.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"

namespace
{
std::vector<Model*>& ModelList()
{
    static std::vector<Model*> list;
    return list;
}

// The index of the first listed model whose name is greater than `name` (upper bound).
size_t UpperBound(const char* name)
{
    const std::vector<Model*>& list = ModelList();
    size_t lo = 0;
    size_t hi = list.size();
    // Entries before lo are not greater than the name, those from hi on are; mid stays below hi,
    // so the range shrinks each turn.
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (crt::stricmp(list[mid]->m_szName, name) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool IsNoName(const char* name)
{
    return !name || !*name || crt::stricmp(name, "NULL") == 0;
}

Quaternion& CompleteQuaternion(Quaternion& out, float x, float y, float z)
{
    const float s = x * x + y * y + z * z;
    if (s <= 1.0f)
    {
        // The root is real because s is at most 1, and w is never negative, which loses nothing as
        // q and -q are the same rotation: x = 0.6 with y = z = 0 gives w = 0.8.
        out = {std::sqrt(1.0f - s), x, y, z};
    }
    else
    {
        const float length = std::sqrt(s);
        out = {0.0f, x / length, y / length, z / length};
    }
    return out;
}
} // namespace

Model* FindModel(const char* name)
{
    if (!name)
        return nullptr;
    const size_t end = UpperBound(name);
    if (end == 0)
        return nullptr;
    // Equal names sit just before the upper bound; the first of them was listed first.
    size_t first = end;
    // With a, B, b, c listed, a search for "b" starts at 3 and steps back to 1.
    while (first > 0 && crt::stricmp(ModelList()[first - 1]->m_szName, name) == 0)
        --first;
    return first < end ? ModelList()[first] : nullptr;
}

void AddModelToList(Model* model)
{
    if (!model)
        return;
    std::vector<Model*>& list = ModelList();
    // The name must not change while the model is listed, or the binary search goes astray.
    list.insert(list.begin() + std::ptrdiff_t(UpperBound(model->m_szName)), model);
}

void RemoveModelFromList(Model* model)
{
    std::vector<Model*>& list = ModelList();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        // Compares addresses, since several entries may share a name.
        if (*it == model)
        {
            list.erase(it);
            break;
        }
    }
    if (list.empty())
        std::vector<Model*>().swap(list);
}

int32_t GetModelListCount()
{
    return int32_t(ModelList().size());
}

Model* GetListedModel(int32_t index)
{
    return index >= 0 && size_t(index) < ModelList().size() ? ModelList()[size_t(index)] : nullptr;
}

Model* LoadModel(const char* fileName)
{
    if (IsNoName(fileName))
        return nullptr;
    if (Model* listed = FindModel(fileName))
        return listed;
    Model* model = LoadBinaryModel(fileName);
    if (!model)
        return nullptr;
    if (crt::stricmp(model->m_szName, fileName) != 0)
    {
        QOR_WARNING_F("Model name is different from file name: filename=%s, modelname=%s", fileName,
                      model->m_szName);
        // Loading the same file again would list one more copy each time: a model of that name listed
        // before this one keeps its place and the new copy goes.
        if (FindModel(model->m_szName) != model)
            ModelBase::Destroy(model);
        return nullptr;
    }
    return model;
}

Model* LoadModelFromFiles(FILE* modelFile, FILE* vertexFile, FILE* materialFile)
{
    if (!modelFile)
    {
        if (vertexFile)
            std::fclose(vertexFile);
        if (materialFile)
            std::fclose(materialFile);
        return nullptr;
    }
    Model* model = LoadBinaryModelFromFiles(modelFile, vertexFile, materialFile);
    if (!model)
        return nullptr;
    Model* listed = FindModel(model->m_szName);
    if (listed != model)
    {
        ModelBase::Destroy(model);
        return listed;
    }
    return model;
}

Quaternion& DecodeQuaternion32(Quaternion& out, uint32_t key)
{
    // The 11-bit steps overshoot slightly: 1023 gives 0 but 2047 about 1.001, which
    // CompleteQuaternion then brings back to unit length.
    const float x = float(key & 0x7FF) * (1.0f / 1023.0f) - 1.0f;
    const float y = float((key >> 11) & 0x7FF) * (1.0f / 1023.0f) - 1.0f;
    const float z = float(key >> 22) * (1.0f / 511.0f) - 1.0f;
    return CompleteQuaternion(out, x, y, z);
}

Quaternion& DecodeQuaternion64(Quaternion& out, uint32_t first, uint32_t second)
{
    const float z = float(first >> 10) * 0x1p-21f - 1.0f;
    // y straddles both words: its high 10 bits end the first, its low 11 begin the second.
    const float y = float(((first & 0x3FF) << 11) | (second >> 21)) * 0x1p-20f - 1.0f;
    const float x = float(second & 0x1FFFFF) * 0x1p-20f - 1.0f;
    return CompleteQuaternion(out, x, y, z);
}
