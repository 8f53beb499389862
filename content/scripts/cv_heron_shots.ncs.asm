; Conversation entry script: the camera looks from the ferry, then from beside the heron, three seconds each.
; Command 200 is GetObjectByTag(string tag, int nth); command 246 is CameraMoveToWaypoint(object waypoint,
; float time, int queue): with queue 1 the shot waits its turn behind the shots queued before it.
    PushConstant int 1              ; queue
    PushConstant float 3.0
    PushConstant int 0              ; the first object with the tag
    PushConstant string "cam_ferry"
    CallCommand 200 2
    CallCommand 246 3
    PushConstant int 1
    PushConstant float 3.0
    PushConstant int 0
    PushConstant string "cam_heron"
    CallCommand 200 2
    CallCommand 246 3
    Return
