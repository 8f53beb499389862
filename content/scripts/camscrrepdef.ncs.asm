; The default camera script of the player's replies: an automatic dialog shot of the one who answers, the
; listener of the line just spoken.
    PushConstant int 1          ; reversed: the listener is framed
    PushConstant float 0.0      ; height offset
    PushConstant int 99         ; side offset: automatic ('c')
    PushConstant int 99         ; size: automatic
    PushConstant int 99         ; type: automatic
    CallCommand 257 5           ; CutsceneCameraDialogShot
    Return
