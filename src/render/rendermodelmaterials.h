// The renderer's textures and materials serving the models: the texture registry and the shared material
// manager behind the models' material interface (models/modelmaterials.h).
#pragma once

// Installs the renderer's implementation (once the render core exists); Uninstall gives the models back
// their "no materials" answers.
void InstallRendererModelMaterials();
void UninstallRendererModelMaterials();
