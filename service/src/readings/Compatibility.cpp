/*
 * Builds couple-match texts by classifying two animal indexes with modular arithmetic and looking
 * up the matching wording in a content table. The table is parsed and checked on the first call
 * that needs a text, and later calls share that one constant object. A pair reading joins the
 * relation's wording, a self-punishment sentence where it applies, an element sentence for two
 * different animals and a grade line, and puts the animal names in last. Animal indexes must be 0
 * to 11.
 */
#include "readings/Compatibility.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include "common/Text.h"
#include "readings/Content.h"
#include "readings/Zodiac.h"

namespace service {
namespace {

constexpr int kAnimals = 12;

// The texts of service/content/couple.tsv, read once.
struct Texts {
  // Must stay the first member: members are initialised in declaration order, and the next two
  // read from it. portraits even refers to rows stored inside it.
  ContentTable table{content::couple(), "couple.tsv"};
  const std::vector<ContentTable::Row>& portraits = table.rows("portrait");  // to "คุณ", of the partner
  // A row's position becomes the element's number, and elementSentence does arithmetic on it, so
  // the rows must follow the feeding cycle wood, fire, earth, metal, water. The constructor checks
  // their count, not their order.
  std::vector<std::string_view> elements = table.texts("element");
  std::array<int, kAnimals> elementOf{};
  // For each unordered pair, which wording of its relation it takes: the pairs of a relation, in order,
  // take the wordings in turn, so every wording is read.
  std::array<std::array<std::size_t, kAnimals>, kAnimals> wording{};

  Texts() {
    auto need = [](bool ok, const char* what) {
      if (!ok) throw std::logic_error(std::string("couple.tsv: ") + what);
    };
    need(portraits.size() == kAnimals, "not twelve portraits");
    for (const auto& row : portraits) need(row.size() == 2, "a portrait without its partner's form");
    need(elements.size() == 5, "not five elements");
    const auto& of = table.rows("animal.element");
    need(of.size() == 1 && of[0].size() == kAnimals, "not one element per animal");
    for (std::size_t a = 0; a < kAnimals; ++a) {
      const auto e = std::find(elements.begin(), elements.end(), of[0][a]);
      need(e != elements.end(), "an animal of an unknown element");
      elementOf[a] = static_cast<int>(e - elements.begin());
    }
    std::map<Relation, std::size_t> seen;
    for (int a = 0; a < kAnimals; ++a) {
      for (int b = a; b < kAnimals; ++b) {
        const Relation r = relationOf(a, b);
        // rows() throws for a missing key, so the divisor is at least 1. With four clash wordings,
        // the pairs (0,6) to (3,9) take 0 to 3 and (4,10) takes 0 again. Storing k both ways gives
        // (a,b) and (b,a) the same wording.
        const std::size_t k = seen[r]++ % table.rows(relationKey(r)).size();
        wording[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = k;
        wording[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = k;
      }
    }
  }

  static std::string_view relationKey(Relation r) {
    switch (r) {
      case Relation::Clash:
        return "clash";
      case Relation::Harm:
        return "harm";
      case Relation::Harmony:
        return "harmony";
      case Relation::Trine:
        return "trine";
      case Relation::Same:
        return "same";
      case Relation::Neutral:
        return "neutral";
    }
    return "neutral";
  }
};

// If the constructor throws, the static stays unset and the next call tries again.
const Texts& texts() {
  static const Texts t;
  return t;
}

std::string year(int animal) {
  return fill(texts().table.text("year"), {{"animal", animalThaiName(animal)}});
}

// Wood feeds fire, fire earth, earth metal, metal water, water wood; wood breaks earth, earth dams
// water, water quenches fire, fire melts metal, metal cuts wood.
std::string elementSentence(int a, int b) {
  const Texts& t = texts();
  const int ea = t.elementOf[static_cast<std::size_t>(a)], eb = t.elementOf[static_cast<std::size_t>(b)];
  const std::string_view na = t.elements[static_cast<std::size_t>(ea)],
                         nb = t.elements[static_cast<std::size_t>(eb)];
  if (ea == eb) return fill(t.table.text("element.same"), {{"element", na}});
  auto feeds = [](int x, int y) { return (x + 1) % 5 == y; };
  const std::string pa = year(a), pb = year(b);
  if (feeds(ea, eb) || feeds(eb, ea)) {
    const bool aFirst = feeds(ea, eb);
    return fill(t.table.text("element.feeds"), {{"e1", aFirst ? na : nb},
                                                {"e2", aFirst ? nb : na},
                                                {"giver", aFirst ? pa : pb},
                                                {"taker", aFirst ? pb : pa}});
  }
  // Equal and neighbouring elements are handled above, so the two lie 2 or 3 steps apart and
  // exactly one breaks the other. With ea = 0 and eb = 3, 0 + 2 is not 3, so b is the strong one:
  // (3 + 2) % 5 = 0.
  const bool aFirst = (ea + 2) % 5 == eb;
  return fill(t.table.text("element.checks"), {{"e1", aFirst ? na : nb},
                                               {"e2", aFirst ? nb : na},
                                               {"strong", aFirst ? pa : pb},
                                               {"other", aFirst ? pb : pa}});
}

bool punishesItself(int animal) {
  return animal == 4 || animal == 6 || animal == 9 || animal == 11;
}

}  // namespace

Relation relationOf(int a, int b) {
  // Adding 12 keeps the remainder from going negative: a = 2, b = 8 gives 6, a clash.
  const int diff = (a - b + 12) % 12;
  const int sum = (a + b) % 12;
  if (diff == 6) return Relation::Clash;
  if (sum == 7) return Relation::Harm;
  if (sum == 1) return Relation::Harmony;
  if (diff == 4 || diff == 8) return Relation::Trine;
  if (diff == 0) return Relation::Same;
  return Relation::Neutral;
}

// An index outside the twelve throws std::out_of_range; a negative one becomes a huge unsigned
// value and fails the same way.
std::string animalPortrait(int animal) {
  return std::string(texts().portraits.at(static_cast<std::size_t>(animal))[0]);
}

std::string partnerPortrait(int animal) {
  return std::string(texts().portraits.at(static_cast<std::size_t>(animal))[1]);
}

std::string pairReading(int a, int b) {
  const Texts& t = texts();
  const Relation r = relationOf(a, b);
  std::string text(t.table.rows(Texts::relationKey(r))
                       .at(t.wording[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)])[0]);
  std::string grade = "grade." + std::string(Texts::relationKey(r));
  if (r == Relation::Same && punishesItself(a)) {
    text += " " + std::string(t.table.text("self-punishment"));
    grade += ".self";
  }
  // One animal paired with itself has only one element, so there is nothing to compare.
  if (a != b) text += " " + elementSentence(a, b);
  text += " " + fill(t.table.text("line.grade"), {{"grade", t.table.text(grade)}});
  // Done last because fill leaves unknown placeholders as they are, so {a} and {b} from any of the
  // joined pieces are still here to replace.
  replaceAll(text, "{a}", animalThaiName(a));
  replaceAll(text, "{b}", animalThaiName(b));
  return text;
}

}  // namespace service
