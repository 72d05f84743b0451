#pragma once

#include "services/singleton_mono_behaviour.h"

// Asks the store for its rating dialog once the player has won often enough: every call counts
// in the saved progress, and past the configured threshold the store's review flow starts.
class InAppReviewManager : public SingletonMonoBehaviour<InAppReviewManager> {
    ENGINE_COMPONENT(InAppReviewManager)
  public:
    void RequestReview();
    void RequestReviewNow();
};
