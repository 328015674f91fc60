#pragma once
// The display tree. Every object is held by std::shared_ptr; a container owns its children. Removing a
// child with dispose = true disposes it (listeners dropped, children disposed, tweens cancelled); without
// it the caller may add it again later (pop-ups are shown and hidden that way).
//
// Touch dispatch walks the tree front to back (last child first); an object that is invisible, not
// touchable, or inside a container that is not touchable takes no touches, and neither do its children.

#include "core/EventDispatcher.h"
#include "engine/BlendMode.h"
#include "engine/Events.h"
#include "engine/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Container;
class Stage;
class Painter;

// What a screen reader is told an object is. Auto: what the object's kind implies (a text is Text, a
// labelled control a Button, a scroll view a List, a plain container or picture nothing of its own).
// Hidden leaves the object and all it holds out; None makes a container pass its children on.
enum class SemanticRole { Auto, None, Button, Text, Heading, Dialog, List, Image, TextInput, Hidden };

class DisplayObject : public core::EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject();
  ~DisplayObject() override;

  float x() const { return x_; }
  float y() const { return y_; }
  void setX(float v);
  void setY(float v);
  void setPosition(float x, float y);
  float pivotX() const { return pivotX_; }
  float pivotY() const { return pivotY_; }
  void setPivotX(float v);
  void setPivotY(float v);
  void setPivot(float x, float y);
  // Pivot at the centre of the object's own bounds.
  void alignPivotToCenter();
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  void setScaleX(float v);
  void setScaleY(float v);
  void setScale(float v);
  float rotation() const { return rotation_; }  // radians, kept within (-pi, pi]
  void setRotation(float radians);
  float alpha() const { return alpha_; }
  void setAlpha(float v);  // clamped to [0, 1]
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  bool touchable() const { return touchable_; }
  void setTouchable(bool v) { touchable_ = v; }
  BlendMode blendMode() const { return blendMode_; }
  void setBlendMode(BlendMode m) { blendMode_ = m; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // Size in the parent's space; setting it changes the scale (text fields and controls override this to
  // resize themselves instead).
  virtual float width() const;
  virtual float height() const;
  virtual void setWidth(float w);
  virtual void setHeight(float h);

  Container* parent() const { return parent_; }
  Stage* stage() const;  // nullptr when not on a stage
  bool isOnStage() const { return stage() != nullptr; }

  Matrix transformationMatrix() const;
  // From this object's space to target's (nullptr: the stage/global space).
  Matrix transformationMatrixTo(const DisplayObject* targetSpace) const;
  // Bounds in targetSpace (nullptr: stage space; this: own space).
  virtual Rect bounds(const DisplayObject* targetSpace) const = 0;
  Point localToGlobal(Point p) const;
  Point globalToLocal(Point p) const;

  // The object hit at a point in this object's space, or nullptr; respects visible and touchable.
  virtual DisplayObject* hitTest(Point local);

  void removeFromParent(bool dispose = false);
  // Drops listeners, cancels the stage juggler's tweens of this object, disposes children. Idempotent.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }

  virtual void render(Painter& painter) = 0;
  // "container", "image", "quad", "text" (the script mode's dump uses these).
  virtual const char* kind() const = 0;
  // The class name that the dump shows, for the app's and the toolkit's named classes ("" for none).
  virtual std::string className() const { return {}; }
  // Controls report whether they are enabled (dump); plain objects are.
  virtual bool isEnabled() const { return true; }
  // The text that the dump shows (text fields and labelled controls).
  virtual std::u16string dumpText() const { return {}; }

  // Screen-reader semantics (engine/Semantics.h walks them). The label is plain Thai (UTF-8), never the
  // fonts' presentation forms; without one, a leaf takes the texts it shows.
  SemanticRole semanticRole() const { return role_ == SemanticRole::Auto ? defaultSemanticRole() : role_; }
  void setSemanticRole(SemanticRole r) { role_ = r; }
  const std::string& semanticLabel() const { return label_; }
  void setSemanticLabel(std::string plainLabel) { label_ = std::move(plainLabel); }

  std::shared_ptr<DisplayObject> sharedSelf() { return shared_from_this(); }

 protected:
  virtual SemanticRole defaultSemanticRole() const { return SemanticRole::None; }
  core::EventDispatcher* bubbleParent() const override;
  // Called when the object joins or leaves a stage (after the parent link changed).
  virtual void onStageChanged(Stage* /*stage*/) {}

 private:
  friend class Container;
  void setParent(Container* parent);

  float x_ = 0, y_ = 0, pivotX_ = 0, pivotY_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true;
  bool touchable_ = true;
  bool disposed_ = false;
  BlendMode blendMode_ = BlendMode::Auto;
  SemanticRole role_ = SemanticRole::Auto;
  std::string name_;
  std::string label_;
  Container* parent_ = nullptr;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

class Container : public DisplayObject {
 public:
  Container();
  ~Container() override;

  DisplayObject* addChild(DisplayObjectPtr child);  // moves it from a previous parent; returns it
  DisplayObject* addChildAt(DisplayObjectPtr child, int index);
  // Returns the child (still alive if someone else holds it); no-op when it is not a child.
  DisplayObjectPtr removeChild(DisplayObject* child, bool dispose = false);
  DisplayObjectPtr removeChildAt(int index, bool dispose = false);
  void removeChildren(bool dispose = false);
  int numChildren() const { return static_cast<int>(children_.size()); }
  DisplayObject* getChildAt(int index) const;
  DisplayObjectPtr childPtr(const DisplayObject* child) const;
  int getChildIndex(const DisplayObject* child) const;  // -1 when not a child
  void setChildIndex(DisplayObject* child, int index);
  bool contains(const DisplayObject* object) const;  // itself or a descendant
  const std::vector<DisplayObjectPtr>& children() const { return children_; }
  // Clips drawing and touches of the children to a rectangle in this container's space (scroll views).
  const std::optional<Rect>& clipRect() const { return clipRect_; }
  void setClipRect(std::optional<Rect> r) { clipRect_ = r; }

  Rect bounds(const DisplayObject* targetSpace) const override;
  DisplayObject* hitTest(Point local) override;
  void dispose() override;
  void render(Painter& painter) override;
  const char* kind() const override { return "container"; }

 protected:
  void onStageChanged(Stage* stage) override;

 private:
  std::vector<DisplayObjectPtr> children_;
  std::optional<Rect> clipRect_;
};

using ContainerPtr = std::shared_ptr<Container>;

// Shorthand for make_shared of any display object type.
template <typename T, typename... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace engine
