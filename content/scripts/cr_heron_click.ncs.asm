; The heron is clicked (the player's use key): it begins its own conversation with the player.
    PushConstant string ""      ; its own dialog
    CallCommand 548 0           ; GetPlayerCreature: the player, the only one who clicks
    CallCommand 255 2           ; BeginConversation(player, "")
    MoveStackPointer -4         ; its result is not used
    Return
