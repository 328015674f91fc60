#pragma once
// A control that lays its children out with a VerticalLayout (or leaves them where they are without
// one). Without an explicit size it takes the size of the laid-out content.

#include "toolkit/Control.h"
#include "toolkit/VerticalLayout.h"

#include <optional>

namespace toolkit {

class LayoutGroup : public Control {
 public:
  static constexpr const char* kStyleKind = "LayoutGroup";

  LayoutGroup() = default;
  const std::optional<VerticalLayout>& layout() const { return layout_; }
  void setLayout(std::optional<VerticalLayout> layout);
  // Lays the children out again now (after they changed size).
  void readjustLayout();

  const char* styleKind() const override { return kStyleKind; }
  void render(engine::Painter& painter) override;

 protected:
  void draw() override;

 private:
  std::optional<VerticalLayout> layout_;
};

using LayoutGroupPtr = std::shared_ptr<LayoutGroup>;

}  // namespace toolkit
