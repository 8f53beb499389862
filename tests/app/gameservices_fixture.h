// The game services of the tests of the game's subsystems: the application's own owning set, built
// without an application object and holding only the services a test creates, each named in the services
// hub while it lives (as the running program's are), with the campaign the objects live in.
#pragma once

#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gamepanels.h"
#include "app/gameservices.h"
