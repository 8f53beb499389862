; The chi orb's power-up script, run on the player once per orb taken: counts the orbs in the global
; ORBS_TAKEN, which the campaign saves with the game.
    PushConstant string "ORBS_TAKEN"
    CallCommand 580 1           ; GetGlobalInt
    PushConstant int 1
    Add int int
    PushConstant string "ORBS_TAKEN"
    CallCommand 581 2           ; SetGlobalInt(name, orbs + 1)
    Return
