#pragma once
// Stands in for a screen that is not built yet: its id, and one button for each screen it leads to, so
// that every route of the screen flow can be walked.

#include "mainscreen/AppScreen.h"

#include <string>
#include <vector>

class PlaceholderScreen : public AppScreen {
 public:
  // back: where the back key leads ("" for nowhere).
  PlaceholderScreen(std::string id, std::string analyticsView, std::vector<std::string> routes, std::string back);

  std::string className() const override { return "PlaceholderScreen"; }

 protected:
  void initialize() override;
  void onBack() override;

 private:
  std::string id_;
  std::vector<std::string> routes_;
  std::string back_;
};
