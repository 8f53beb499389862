; Conversation condition: true once the player has entered the marsh more than once.
    PushConstant string "MARSH_VISITS"
    CallCommand 580 1           ; GetGlobalInt
    PushConstant int 1
    Greater int int
    Return                      ; the one int left is the answer
