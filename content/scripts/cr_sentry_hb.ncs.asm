; The reed sentry's heartbeat: it walks its rounds between its two posts. Its local int 1 names the post it
; sets off for (0 the east post "wp_sentry_e", 1 the west post "wp_sentry_w") and is turned to the other post
; for the next heartbeat. Once the alarm has gone (its local int 2, set by the ring's script) it walks no more.
    PushConstant int 2
    PushConstant object 0       ; the sentry itself
    CallCommand 51 2            ; GetLocalInt(self, 2)
    JumpIfNotZero done
    PushConstant float 0.3      ; close enough to the post
    PushConstant int 0          ; walking
    PushConstant int 1
    PushConstant object 0
    CallCommand 51 2            ; GetLocalInt(self, 1)
    JumpIfNotZero west
    PushConstant string "wp_sentry_e"
    Jump go
west:
    PushConstant string "wp_sentry_w"
go:
    CallCommand 197 1           ; GetWaypointByTag
    CallCommand 22 3            ; ActionMoveToObject(post, 0, 0.3)
    PushConstant int 1
    PushConstant int 1
    PushConstant object 0
    CallCommand 51 2            ; GetLocalInt(self, 1)
    Subtract int int            ; the other post
    PushConstant int 1
    PushConstant object 0
    CallCommand 55 3            ; SetLocalInt(self, 1, 1 - post)
done:
    Return
