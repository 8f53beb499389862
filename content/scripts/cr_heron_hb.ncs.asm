; The heron's heartbeat: counts its heartbeats in its local int 1.
    PushConstant int 1
    PushConstant object 0       ; the heron itself
    CallCommand 51 2            ; GetLocalInt(self, 1)
    PushConstant int 1
    Add int int
    PushConstant int 1
    PushConstant object 0
    CallCommand 55 3            ; SetLocalInt(self, 1, beats + 1)
    Return
