// CStuntModelManager: the stunt models of the running cutscenes.
//
// A cutscene may give creatures stand-in models (stunt models) with their own animations and props. The
// campaign creates the manager empty on the first cutscene and deletes it with itself. So far the manager
// has its life cycle only; creating, animating and removing stunt models join it with the cutscene
// subsystem.
#pragma once

class CStuntModelManager
{
public:
    CStuntModelManager() = default;
    CStuntModelManager(const CStuntModelManager&) = delete;
    CStuntModelManager& operator=(const CStuntModelManager&) = delete;
};
