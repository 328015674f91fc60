/*
 * Shows the id as a title above a column of buttons, one for each route. A tap on a button, like
 * the back key, passes a screen name to leaveTo.
 */
#include "mainscreen/PlaceholderScreen.h"

#include "SoravaHoroStage.h"
#include "engine/TextField.h"
#include "toolkit/Button.h"

PlaceholderScreen::PlaceholderScreen(std::string id, std::string analyticsView, std::vector<std::string> routes,
                                     std::string back)
    : AppScreen(analyticsView), id_(std::move(id)), routes_(std::move(routes)), back_(std::move(back)) {}

void PlaceholderScreen::initialize() {
  engine::TextFormat format;
  format.font = SoravaHoroStage::DB_OZONE_X_FONT;
  format.size = 56;
  format.color = 0xF4D58D;
  auto title = engine::make<engine::TextField>(640.0f, 120.0f, id_, format);
  title->setPosition(40, 300);
  title->setTouchable(false);
  addChild(title);

  // Buttons are 100 high with a 30 gap, so the third one starts at 740.
  float y = 480;
  for (const std::string& route : routes_) {
    auto button = engine::make<toolkit::Button>(route);
    button->setName("to_" + route);
    button->setPosition(160, y);
    button->setSize(400, 100);
    // The route is captured by copy, so each button keeps its own target.
    button->addEventListener(engine::events::kTriggered, [this, route](core::Event&) { leaveTo(route); });
    addChild(button);
    y += 130;
  }
}

void PlaceholderScreen::onBack() {
  // An empty back_ makes the back key do nothing here.
  if (!back_.empty()) leaveTo(back_);
}
