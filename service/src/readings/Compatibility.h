#pragma once
// Couple match by the traditional relations of the twelve animals (Rat = 0 .. Pig = 11).

#include <string>
#include <string_view>

namespace service {

enum class Relation {
  Clash,    // opposite on the wheel: difference 6
  Harm,     // (a + b) mod 12 == 7
  Harmony,  // six harmonies: (a + b) mod 12 == 1
  Trine,    // same triad: difference 4 or 8
  Same,     // the same animal
  Neutral,  // none of the above
};

// Clash before harm before harmony before trine before same. As defined the six classes are in
// fact disjoint (harmony and harm need a + b odd, hence an odd difference; the others need an even
// one), so the order only documents intent.
Relation relationOf(int a, int b);

// Character and love style of one animal, several sentences: speaking to the reader ("คุณ"), and
// speaking of the reader's partner.
std::string animalPortrait(int animal);
std::string partnerPortrait(int animal);
// The pair's grade, naming both animals.
std::string pairReading(int a, int b);

}  // namespace service
