; Conversation reply script: the player asks to trade, and the ferryman's store opens as it stands.
    PushConstant int 0
    PushConstant string "st_ferryman"
    CallCommand 200 2           ; GetObjectByTag("st_ferryman", 0)
    CallCommand 378 1           ; OpenStore(store)
    Return
