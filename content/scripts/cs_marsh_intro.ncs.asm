; The marsh's intro scene, run by the trigger in the south-west corner of the shore when the player walks
; in: the player's input is held and the camera turns to the heron for twelve seconds, or until the player
; skips the scene (cs_marsh_skip).
    PushConstant int 0          ; not a conversation: letterbox bars and the input held
    PushConstant object 0       ; the trigger stands as the scene's subject
    CallCommand 181 2           ; StartCutscene(self, 0)
    PushConstant int 0          ; nothing waits for the turn
    PushConstant float 2.0      ; seconds
    PushConstant int 0          ; the first object with the tag
    PushConstant string "cr_heron"
    CallCommand 200 2           ; GetObjectByTag
    CallCommand 184 3           ; CutsceneCameraLookAtObject(heron, 2.0, 0)
    MarkResumePoint finish
    PushConstant float 12.0
    CallCommand 7 2             ; DelayCommand(12.0, finish)
    Return
finish:
    PushConstant int 0          ; the camera goes back to the player
    PushConstant int 0          ; not a conversation
    CallCommand 182 2           ; EndCutscene(0, 0)
    Return
