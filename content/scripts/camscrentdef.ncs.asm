; The default camera script of a conversation entry: an automatic dialog shot of the speaker, from the side
; of the line the camera already stands on.
    PushConstant int 0          ; not reversed: the speaker is framed
    PushConstant float 0.0      ; height offset
    PushConstant int 99         ; side offset: automatic ('c')
    PushConstant int 99         ; size: automatic
    PushConstant int 99         ; type: automatic
    CallCommand 257 5           ; CutsceneCameraDialogShot
    Return
