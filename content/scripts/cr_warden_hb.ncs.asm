; The warden's heartbeat: the first one fades it into the marsh's mist, to a quarter of its opacity over
; twelve seconds; its local int 1 remembers that it has faded, so later heartbeats leave the fade alone.
    PushConstant int 1
    PushConstant object 0       ; the warden itself
    CallCommand 51 2            ; GetLocalInt(self, 1)
    JumpIfNotZero done
    PushConstant float 12.0
    PushConstant float 0.25
    PushConstant object 0
    CallCommand 979 3           ; FadeObjectAlpha(self, 0.25, 12.0)
    MoveStackPointer -4         ; its result is not used
    PushConstant int 1
    PushConstant int 1
    PushConstant object 0
    CallCommand 55 3            ; SetLocalInt(self, 1, 1)
done:
    Return
