; The reed watch's group is complete: both posts are watched. Run with the player as caller.
    PushConstant float 3.0
    PushConstant int 140509     ; "The reeds are watched. The wardens will hear of it."
    CallCommand 945 2           ; ShowTimedHint
    Return
