// The application's side of the minigame: its IMiniGameHost, answered from the running application.
#pragma once

// Installs the host for the rest of the run (called once with the run services).
void InstallMiniGameHost();
