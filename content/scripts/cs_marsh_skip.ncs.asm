; Skipping the marsh's intro scene: the scene ends at once and the player camera takes over again.
    PushConstant int 0          ; the camera goes back to the player
    PushConstant int 0          ; not a conversation
    CallCommand 182 2           ; EndCutscene(0, 0)
    Return
