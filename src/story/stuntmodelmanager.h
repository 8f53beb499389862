// CStuntModelManager: the stunt models of the running cutscenes.
//
// A cutscene may give creatures stand-in models (stunt models) with their own animations and props. The
// campaign creates the manager empty on the first cutscene and deletes it with itself. So far the manager
// keeps which object each named stunt model stands in for; animating stunt models and swapping models
// join it with the cutscene subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CStuntModelManager
{
public:
    CStuntModelManager() = default;
    CStuntModelManager(const CStuntModelManager&) = delete;
    CStuntModelManager& operator=(const CStuntModelManager&) = delete;

    // Records a stunt model `name` standing in for the object; a model of that name is replaced.
    void AddCutsceneStuntModel(const std::string& name, uint32_t objectId)
    {
        for (Entry& entry : m_aModels)
        {
            if (entry.m_sName == name)
            {
                entry.m_nObjectId = objectId;
                return;
            }
        }
        m_aModels.push_back(Entry{name, objectId});
    }

    // The object the named stunt model stands in for; false when there is no such model.
    bool FindCutsceneStuntModel(const std::string& name, uint32_t* objectId = nullptr) const
    {
        for (const Entry& entry : m_aModels)
        {
            if (entry.m_sName == name)
            {
                if (objectId != nullptr)
                    *objectId = entry.m_nObjectId;
                return true;
            }
        }
        return false;
    }

    // Forgets every stunt model of the object; the number forgotten.
    int32_t ClearCutsceneStuntModels(uint32_t objectId)
    {
        const size_t before = m_aModels.size();
        std::erase_if(m_aModels, [objectId](const Entry& entry) { return entry.m_nObjectId == objectId; });
        return int32_t(before - m_aModels.size());
    }

    size_t GetCount() const { return m_aModels.size(); }

    // The per-frame step of the cutscene's stunt models (with the cutscene subject); the models join it when
    // they animate.
    void Update(uint32_t /*subjectId*/) {}

private:
    struct Entry
    {
        std::string m_sName;
        uint32_t m_nObjectId = 0;
    };
    std::vector<Entry> m_aModels;
};
