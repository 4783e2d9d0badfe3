// The program's resources (ui/resources.cpp), registered with the window layer at start-up.
#pragma once
#include "platform/user/resource.h"

extern const ModuleResources programResources;
