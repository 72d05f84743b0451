#pragma once

// Implemented by a component on a bomb skin's object that reacts when the bomb is dropped.
class BombDropHandler {
  public:
    virtual ~BombDropHandler() = default;
    virtual void OnDropBomb() = 0;
};
