// The parameters of a queued AI action, as the action-queueing command tests expect them.
#pragma once

#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scripttest
{

// One parameter of a queued action: its type and its value.
struct ActionParam
{
    int32_t type;
    uint32_t word;
    float value;
    std::string text;
};

// The action holds exactly these parameters, in order.
inline void ExpectActionParams(const CAIAction& action, const std::vector<ActionParam>& params)
{
    ASSERT_EQ(action.m_nParameterCount, params.size());
    for (size_t i = 0; i < params.size(); i++)
    {
        SCOPED_TRACE(i);
        const int32_t index = int32_t(i);
        ASSERT_EQ(action.GetParameterType(index), params[i].type);
        if (params[i].type == AI_PARAM_FLOAT)
            EXPECT_FLOAT_EQ(action.GetFloatParameter(index), params[i].value);
        else if (params[i].type == AI_PARAM_OBJECT)
            EXPECT_EQ(action.GetObjectIdParameter(index), params[i].word);
        else if (params[i].type == AI_PARAM_STRING)
            EXPECT_STREQ(action.GetStringParameter(index).CStr(), params[i].text.c_str());
        else
            EXPECT_EQ(action.GetIntParameter(index), int32_t(params[i].word));
    }
}

} // namespace scripttest
