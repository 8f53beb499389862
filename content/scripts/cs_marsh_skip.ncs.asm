; Skipping the marsh's intro scene: the scene ends at once and the player camera takes over again; Reed, met
; on the shore, joins the player as at the scene's end.
    PushConstant int 0          ; the camera goes back to the player
    PushConstant int 0          ; not a conversation
    CallCommand 182 2           ; EndCutscene(0, 0)
    PushConstant int 1
    PushConstant int 0
    CallCommand 307 2           ; SetHenchmanState(0, 1)
    PushConstant int 0
    CallCommand 327 1           ; SelectHenchman(0)
    Return
