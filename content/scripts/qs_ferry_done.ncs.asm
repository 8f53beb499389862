; The reed watch's second group is complete: the heron at the ferry has been told, and the quest is done.
; The player earns a style-map point and 50 silver for the watch, and the rewards panel says so; the heron
; hands over the ferryman's key, which the ferryman's locked chest takes, and the gatehouse key, which the
; locked gatehouse door on the way to the fen takes. Run with the player as caller, before the store the
; same reply opens, so the silver is in the purse when the store shows it.
    PushConstant int 1
    PushConstant object 0       ; the player
    CallCommand 871 2           ; AddMapPoints(player, 1)
    PushConstant int 50
    CallCommand 322 1           ; GivePlayerMoney(50)
    PushConstant int 1          ; one
    PushConstant int 4          ; item row 4: the ferryman's key
    PushConstant object 0       ; the player
    CallCommand 174 3           ; GiveItemToObject(player, 4, 1)
    PushConstant int 1          ; one
    PushConstant int 12         ; item row 12: the gatehouse key
    PushConstant object 0       ; the player
    CallCommand 174 3           ; GiveItemToObject(player, 12, 1)
    PushConstant float 3.0
    PushConstant int 148000     ; "The heron hands you the ferryman's key and the gatehouse key."
    CallCommand 945 2           ; ShowTimedHint
    PushConstant string ""
    PushConstant int 50         ; the watch's silver
    PushConstant int 0          ; no experience
    PushConstant int 140513     ; "The watch is done. ..."
    CallCommand 948 4           ; ShowRewards
    Return
