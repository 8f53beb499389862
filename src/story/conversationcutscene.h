// The cutscene services a conversation needs from the campaign: entering and leaving the conversation's
// cutscene mode and ending the conversation partner's speech.
//
// So far they keep only the campaign's cutscene depths, its subject and its conversation partner; the
// letterbox panels, the camera, the player's statuses and input join them with the campaign's cutscene
// mode, which then takes these calls over.
#pragma once

#include <cstdint>

namespace ConversationCutscene
{
// Enters (or nests) cutscene mode for the subject; `conversation` also nests the conversation depth.
void StartCutscene(uint32_t subjectId, int32_t conversation, int32_t counted, float heading, float arc,
                   int32_t keepInput);
// Leaves one level of cutscene mode; nothing outside it.
void EndCutscene(int32_t conversation, int32_t counted, int32_t keepCamera);
// Ends the recorded conversation partner's speech: its voice stops, a creature plays `animation`, and no
// partner is recorded any more.
void StopConversationPartner(int32_t animation);
} // namespace ConversationCutscene
