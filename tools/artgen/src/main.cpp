// sh-artgen OUTDIR [GROUP...]: writes every picture and atlas of the app under OUTDIR.
// The output is deterministic: no time stamps, and randomness only from fixed seeds.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "Generators.h"

namespace {

// One selectable part of the output: name is matched exactly against the command line, and make
// writes its pictures through the Output that main hands to each group in turn.
struct Group {
  const char* name;
  void (*make)(artgen::Output&);
};

// With no group named, main runs the groups in this order; usage() prints them in the same order.
constexpr Group kGroups[] = {
    {"midnight", artgen::makeMidnight}, {"sprite", artgen::makeSharedSprite}, {"theme", artgen::makeTheme},
    {"initial", artgen::makeInitial},   {"screens", artgen::makeScreens},     {"signs", artgen::makeSigns},
    {"icons", artgen::makeIcons},
};

// Pango would quietly fall back to another face; the pictures must not change with the machine's fonts.
bool fontsPresent() {
  struct Need {
    const char* family;
    const char* package;
  };
  constexpr Need kNeeds[] = {
      {"Kinnari", "fonts-tlwg-kinnari-ttf"}, {"Waree", "fonts-tlwg-waree-ttf"}, {"Symbola", "fonts-symbola"}};
  PangoFontFamily** families = nullptr;
  int count = 0;
  // The call allocates only the array. The families in it stay owned by the font map, which is why
  // a single g_free is enough at the end.
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  bool ok = true;
  for (const Need& need : kNeeds) {
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
      found = std::strcmp(pango_font_family_get_name(families[i]), need.family) == 0;
    if (!found) {
      std::fprintf(stderr, "sh-artgen: font family '%s' is not installed (Debian package %s)\n", need.family,
                   need.package);
      // The loop goes on after a missing family, so one run reports them all.
      ok = false;
    }
  }
  g_free(families);
  return ok;
}

int usage() {
  std::fprintf(stderr, "usage: sh-artgen OUTDIR [GROUP...]\ngroups (default all):");
  for (const Group& g : kGroups) std::fprintf(stderr, " %s", g.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A first argument starting with '-' is taken for an option, so --help ends here too, with
  // status 2. A directory with such a name has to be given as ./-name.
  if (argc < 2 || argv[1][0] == '-') return usage();
  std::vector<const Group*> selected;
  // Groups run in the order given, and a name given twice runs twice. All names are resolved
  // before the Output exists, so a typo in the last one stops the run before any group starts.
  for (int i = 2; i < argc; ++i) {
    const Group* found = nullptr;
    for (const Group& g : kGroups) {
      if (std::strcmp(g.name, argv[i]) == 0) found = &g;
    }
    if (!found) {
      std::fprintf(stderr, "sh-artgen: unknown group '%s'\n", argv[i]);
      return usage();
    }
    selected.push_back(found);
  }
  if (selected.empty()) {
    for (const Group& g : kGroups) selected.push_back(&g);
  }

  if (!fontsPresent()) return 1;
  artgen::Output out(argv[1]);
  try {
    for (const Group* g : selected) g->make(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sh-artgen: %s\n", e.what());
    return 1;
  }
  std::printf("sh-artgen: wrote %d files to %s\n", out.filesWritten(), argv[1]);
  return 0;
}
