#pragma once
// What a desktop window lets the program do with it: the window module implements it, the API's
// window operations call it.
//
// Thread safety: every method may be called from any thread; an implementation carries the
// request to its own UI thread. Once the window is gone each does nothing.
namespace quillet {

class WindowActions {
 public:
  virtual ~WindowActions() = default;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void close() = 0;
};

}  // namespace quillet
