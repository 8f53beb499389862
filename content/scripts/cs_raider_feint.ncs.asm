; A staged opening for the raiders' fight: the first raider feints at the player with a wing jab that runs into a
; beak thrust (scripted move row 1 of its style), where it stands (row 0 of the scripted-move table), without
; the thrust's own effect; when the thrust ends the player staggers (hit reaction 14). Queued behind any
; scripted move already waiting, and calming the fight around the raider when it is the first.
    PushConstant int 0          ; scripted-move table row 0: in place
    PushConstant float 0.0      ; effect time
    PushConstant int 0          ; effect parameter
    PushConstant int 0          ; effect type 0: no effect
    PushConstant int 14         ; the player's reaction
    PushConstant int 1          ; cutscene move row 1: wing jab, then beak thrust
    CallCommand 548 0           ; GetPlayerCreature
    PushConstant int 0
    PushConstant string "cr_raider_a"
    CallCommand 200 2           ; GetObjectByTag("cr_raider_a", 0)
    CallCommand 980 8           ; QueueFightMove(raider, player, 1, 14, 0, 0, 0.0, 0)
    MoveStackPointer -4         ; its result is not used
    Return
