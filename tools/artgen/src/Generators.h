// One function per group of pictures; each writes its files through the Output.
#pragma once

#include "Output.h"

namespace artgen {

void makeMidnight(Output& out);      // midnight/: sky, clouds, stars, town
void makeSharedSprite(Output& out);  // sprite/soravahorosprite
void makeTheme(Output& out);         // theme/soravahorotheme
void makeInitial(Output& out);       // initialsprite
void makeScreens(Output& out);       // chooseastro, register, Couple/, Berrubchok/, iconsprite/history_thumb
void makeSigns(Output& out);
void makeIcons(Output& out);  // icons/: the home-screen icons of the browser build

Image pickerPanel();  // picker_panel 480x489, in the shared sprite         // iconsprite/nuksudsprite and
                      // daysprite

}  // namespace artgen
