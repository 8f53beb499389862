; The reed watch's second group is complete: the heron at the ferry has been told, and the quest is done.
; The player earns a style-map point and the rewards panel says so. Run with the player as caller.
    PushConstant int 1
    PushConstant object 0       ; the player
    CallCommand 871 2           ; AddMapPoints(player, 1)
    PushConstant string ""
    PushConstant int 0          ; no money
    PushConstant int 0          ; no experience
    PushConstant int 140513     ; "The watch is done. ..."
    CallCommand 948 4           ; ShowRewards
    Return
