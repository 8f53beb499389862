; The heron is clicked (the player's use key): while the reed watch waits for the heron to be told, it
; talks of the ferryman's chest; otherwise it begins its own conversation with the player.
    PushConstant int 1          ; task group 1: the ferry
    PushConstant string "q_marsh"
    CallCommand 901 2           ; GetTaskGroupActive("q_marsh", 1)
    JumpIfZero own
    PushConstant string "ferry_trade"
    CallCommand 548 0           ; GetPlayerCreature: the player, the only one who clicks
    CallCommand 255 2           ; BeginConversation(player, "ferry_trade")
    MoveStackPointer -4         ; its result is not used
    Return
own:
    PushConstant string ""      ; its own dialog
    CallCommand 548 0           ; GetPlayerCreature
    CallCommand 255 2           ; BeginConversation(player, "")
    MoveStackPointer -4         ; its result is not used
    Return
