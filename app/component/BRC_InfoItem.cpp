#include "component/BRC_InfoItem.h"

#include "content/Content.h"

namespace {
// The text without its final line break.
std::string infoText() {
  std::string text = content::infoText();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
}  // namespace

BRC_InfoItem::BRC_InfoItem() : InfoPanel(infoText()) {}
