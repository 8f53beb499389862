// The application's side of the front-end screens: their CFrontEndHost, answered from the running
// application object.
#pragma once

// Installs the host (once the GUI manager exists); it reads g_pAppBase as it stands.
void InstallFrontEndHost();
