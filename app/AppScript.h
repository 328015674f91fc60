#pragma once
// What the script mode needs of the app, for both entries (the desktop's main.cpp and the browser's
// web/WebMain.cpp): the shown screen for `screen` and `dump`, and the app's own commands
// `changescreen ID`, `playvdo NAME` and `stopvdo`.

#include "engine/Script.h"

class SoravaHoro;

void addAppScript(SoravaHoro& app, engine::ScriptPlayer& player);
