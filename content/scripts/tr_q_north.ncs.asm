; The north post of the reed watch: its task is done. With the south post watched too, the watch group
; completes and the quest with it. Run on the trigger at the north post.
    PushConstant int 2          ; task 2: the north post
    PushConstant int 0
    PushConstant string "q_marsh"
    CallCommand 749 3           ; SetTaskComplete("q_marsh", 0, 2)
    PushConstant float 3.0
    PushConstant int 140508     ; "The north post is watched."
    CallCommand 945 2           ; ShowTimedHint
    Return
