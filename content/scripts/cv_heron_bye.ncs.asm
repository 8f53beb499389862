; Conversation reply script: the heron looks alarmed when the player takes leave.
    PushConstant int 4          ; the scared face
    PushConstant object 0       ; the heron, which owns the conversation
    CallCommand 282 2           ; SetEmotion(self, 4)
    Return
