; The player takes Reed's body (henchman 0 of the "polymorph" table) for a while.
    PushConstant int 0
    CallCommand 297 1           ; PolymorphIntoHenchman(0)
    Return
