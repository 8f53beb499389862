; The marsh's stone of emitters goes off: its "detonate" input moves it to the state whose animation carries
; the Detonate event, which bursts the explosion of chunks. Run on whatever should set the stone off.
    PushConstant string "detonate"
    PushConstant int 0
    PushConstant string "pl_fxstone"
    CallCommand 200 2           ; GetObjectByTag("pl_fxstone", 0)
    CallCommand 29 2            ; UsePlaceable(stone, "detonate")
    MoveStackPointer -4         ; whether it moved is not used
    Return
