; The reed watch begins at the south post: the quest joins the journal with its watch group active, the
; south post's task is done and a message says so. Run on the trigger at the south post.
    PushConstant int 0          ; task group 0: the watch
    PushConstant string "q_marsh"
    CallCommand 743 2           ; ExecuteCommandLoadTaskGroup("q_marsh", 0)
    MoveStackPointer -4         ; its result is not used
    PushConstant int 1          ; task 1: the south post
    PushConstant int 0
    PushConstant string "q_marsh"
    CallCommand 749 3           ; SetTaskComplete("q_marsh", 0, 1)
    PushConstant float 3.0
    PushConstant int 140507     ; "The south post is watched."
    CallCommand 945 2           ; ShowTimedHint
    Return
