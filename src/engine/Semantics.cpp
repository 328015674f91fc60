/*
 * Turns a tree of display objects into a tree of semantic nodes. One recursive walk carries
 * touchability and opacity down from the root: leaf roles such as buttons and texts end a branch,
 * dialogs and lists open a nested level, and other containers pass their children to the level
 * around them. A label is the object's own or is gathered from the texts below it.
 */
#include "engine/Semantics.h"

#include "core/Utf.h"
#include "engine/Thai.h"

namespace engine {

namespace {

bool isLeaf(SemanticRole r) {
  return r == SemanticRole::Button || r == SemanticRole::Text || r == SemanticRole::Heading ||
         r == SemanticRole::Image || r == SemanticRole::TextInput;
}

// The texts shown below `o`, in drawing order, joined by spaces.
void collectTexts(const DisplayObject& o, std::u16string& out) {
  if (!o.visible() || o.semanticRole() == SemanticRole::Hidden) return;
  const std::u16string text = o.dumpText();
  // An object with text of its own ends the descent, so its children add nothing.
  if (!text.empty()) {
    if (!out.empty()) out.push_back(u' ');
    out += text;
    return;
  }
  if (auto* c = dynamic_cast<const Container*>(&o))
    for (const auto& child : c->children()) collectTexts(*child, out);
}

std::string plainLabel(const DisplayObject& o) {
  if (!o.semanticLabel().empty()) return o.semanticLabel();
  std::u16string texts;
  collectTexts(o, texts);
  std::u16string plain = plainThai(texts);
  std::u16string label;
  // Runs of blanks become one space, with none left at either end: "\n A \t\n B " gives "A B".
  for (char16_t c : plain) {
    const bool space = c == u'\n' || c == u'\t' || c == u' ';
    if (space && (label.empty() || label.back() == u' ')) continue;
    label.push_back(space ? u' ' : c);
  }
  while (!label.empty() && label.back() == u' ') label.pop_back();
  return core::utf16ToUtf8(label);
}

void walk(const DisplayObject& o, bool touchable, float alpha, std::vector<SemanticNode>& out) {
  if (!o.visible()) return;
  const SemanticRole role = o.semanticRole();
  if (role == SemanticRole::Hidden) return;
  touchable = touchable && o.touchable();
  // Multiplied into this call's own copy, so siblings are unaffected: 0.5 within 0.5 gives 0.25,
  // and a zero above stays zero.
  alpha *= o.alpha();
  const bool acts = role == SemanticRole::Button || role == SemanticRole::TextInput;
  if (isLeaf(role)) {
    // An invisible hit area over a picture is still a button; a text nobody can see is not read.
    if (!acts && alpha <= 0) return;
    SemanticNode n;
    n.role = role;
    n.label = plainLabel(o);
    // A button or input stays even without a label; other leaves with nothing to read are dropped.
    if (n.label.empty() && !acts) return;
    n.name = o.name();
    n.bounds = o.bounds(nullptr);
    n.actionable = acts && touchable && o.isEnabled();
    out.push_back(std::move(n));
    return;
  }
  std::vector<SemanticNode>* into = &out;
  if (role == SemanticRole::Dialog || role == SemanticRole::List) {
    SemanticNode n;
    n.role = role;
    n.label = o.semanticLabel();
    n.name = o.name();
    n.bounds = o.bounds(nullptr);
    out.push_back(std::move(n));
    // The pointer holds because the calls below push only into this children vector, never into
    // out itself, which could move its elements.
    into = &out.back().children;
  }
  if (auto* c = dynamic_cast<const Container*>(&o))
    for (const auto& child : c->children()) walk(*child, touchable, alpha, *into);
}

}  // namespace

std::vector<SemanticNode> semanticTree(const DisplayObject& root) {
  std::vector<SemanticNode> out;
  walk(root, true, 1, out);
  return out;
}

const char* semanticRoleName(SemanticRole role) {
  switch (role) {
    case SemanticRole::Button:
      return "button";
    case SemanticRole::Text:
      return "text";
    case SemanticRole::Heading:
      return "heading";
    case SemanticRole::Dialog:
      return "dialog";
    case SemanticRole::List:
      return "list";
    case SemanticRole::Image:
      return "image";
    case SemanticRole::TextInput:
      return "textbox";
    case SemanticRole::Auto:
    case SemanticRole::None:
    case SemanticRole::Hidden:
      break;
  }
  return "";
}

}  // namespace engine
