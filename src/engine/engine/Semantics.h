#pragma once
// The display tree as a screen reader sees it: the objects that mean something to a user (buttons, texts,
// headings, pictures with a label, text inputs), inside the dialogs and lists that hold them, with a
// plain-Thai label, their rectangle on the stage and whether a tap would act on them. Containers of no
// role of their own pass their children on; what is not visible, and what is Hidden, is left out.

#include "engine/DisplayObject.h"

#include <string>
#include <vector>

namespace engine {

struct SemanticNode {
  SemanticRole role = SemanticRole::None;
  std::string label;  // plain Thai, UTF-8
  std::string name;   // the object's name, when it has one
  Rect bounds;        // stage space
  bool actionable = false;
  std::vector<SemanticNode> children;  // dialogs and lists only
};

std::vector<SemanticNode> semanticTree(const DisplayObject& root);
// "button", "text", "heading", "dialog", "list", "image", "textbox" ("" for Auto, None and Hidden).
const char* semanticRoleName(SemanticRole role);

}  // namespace engine
