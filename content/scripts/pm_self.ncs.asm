; The player, in a henchman's body, turns back into itself.
    PushConstant int -1
    CallCommand 297 1           ; PolymorphIntoHenchman(-1)
    Return
