; The marsh's start script, run on the area each time the player enters it: counts the visits in the global
; MARSH_VISITS, which the campaign saves with the game.
    PushConstant string "MARSH_VISITS"
    CallCommand 580 1           ; GetGlobalInt
    PushConstant int 1
    Add int int
    PushConstant string "MARSH_VISITS"
    CallCommand 581 2           ; SetGlobalInt(name, visits + 1)
    Return
