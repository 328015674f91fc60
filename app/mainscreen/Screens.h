#pragma once
// The ten screens of the screen flow, by id.

#include "toolkit/ScreenNavigator.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, toolkit::ScreenFactory>> screenFactories();
