; The hold's start script, run on the area each time the player enters it: the first arrival plays the
; hold's arrival movie. The global FEN_ARRIVED, saved with the game, keeps it to the first arrival, so a
; game saved in the hold and loaded again does not show it twice.
    PushConstant string "FEN_ARRIVED"
    CallCommand 580 1           ; GetGlobalInt
    JumpIfNotZero done
    PushConstant int 1
    PushConstant string "FEN_ARRIVED"
    CallCommand 581 2           ; SetGlobalInt(name, 1)
    PushConstant string "fenarrive"
    CallCommand 733 1           ; PlayMovie(movie)
done:
    Return
