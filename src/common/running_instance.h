#pragma once

// How an interface of the game finds its one running implementation: the implementation hands
// over its own single-instance lookup once, at start-up, and current() asks it each time, so
// the answer follows that lookup (null when nothing runs).
template <typename Interface>
class RunningInstance {
  public:
    static Interface* current() { return lookup_ ? lookup_() : nullptr; }
    static void setLookup(Interface* (*lookup)()) { lookup_ = lookup; }

  private:
    static inline Interface* (*lookup_)() = nullptr;
};
