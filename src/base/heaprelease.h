// Giving freed heap memory back to the system at the end of a load.
#pragma once

// The allocator keeps what the program frees for later use, and only the free space at the very end of its
// heap goes back to the system on its own. A load frees a whole area's worth of small blocks among blocks
// that stay, so that memory would stay resident until chance reuses it. This hands every whole free page
// of the allocator's heaps back to the system (the pages stay mapped and come back zeroed when used again).
// It walks the allocator's free lists: call it at the end of a load, not every frame.
void ReleaseFreedHeapMemory();
// Whether ReleaseFreedHeapMemory does anything here: with the C library's allocator, not under the address
// sanitizer, whose allocator keeps freed memory back to catch uses after a free.
bool CanReleaseFreedHeapMemory();
