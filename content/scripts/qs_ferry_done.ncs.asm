; The reed watch's second group is complete: the heron at the ferry has been told, and the quest is done.
; The player earns a style-map point and the rewards panel says so; the heron hands over the ferryman's key,
; which the ferryman's locked chest takes. Run with the player as caller.
    PushConstant int 1
    PushConstant object 0       ; the player
    CallCommand 871 2           ; AddMapPoints(player, 1)
    PushConstant int 1          ; one
    PushConstant int 4          ; item row 4: the ferryman's key
    PushConstant object 0       ; the player
    CallCommand 174 3           ; GiveItemToObject(player, 4, 1)
    PushConstant float 3.0
    PushConstant int 148000     ; "The heron hands you the ferryman's key."
    CallCommand 945 2           ; ShowTimedHint
    PushConstant string ""
    PushConstant int 0          ; no money
    PushConstant int 0          ; no experience
    PushConstant int 140513     ; "The watch is done. ..."
    CallCommand 948 4           ; ShowRewards
    Return
