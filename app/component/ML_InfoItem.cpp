/*
 * Cuts the credit of the current fid out of one shared content text and hands it to the panel as
 * the body under a fixed title.
 */
#include "component/ML_InfoItem.h"

#include "content/Content.h"
#include "manager/DataManager.h"
#include "util/ThaiUtil.h"

#include <string_view>

std::string ML_InfoItem::creditOf(int fid) {
  if (fid < 1 || fid > 3) return {};
  // Blocks for fid 1, 2 and 3, each ended by a line "---" but the last.
  std::string_view rest = content::mlInfoText();
  // For fid 2 the first pass drops block 1 with its 5-character separator and the second returns
  // the text up to the next one. Too few blocks give "".
  for (int block = 1;; ++block) {
    const std::size_t sep = rest.find("\n---\n");
    std::string_view text = rest.substr(0, sep);
    if (block == fid) {
      while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      return std::string(text);
    }
    if (sep == std::string_view::npos) return {};
    rest.remove_prefix(sep + 5);
  }
}

namespace {
const char* const kTitle = "ผู้ให้คำทำนาย";
}  // namespace

ML_InfoItem::ML_InfoItem() : InfoPanel(ThaiUtil::fix(kTitle), creditOf(DataManager::core().fid)) {}
