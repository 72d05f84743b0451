#pragma once

#include "services/singleton_mono_behaviour.h"

// Asks the store for its rating dialog after enough wins. For now a request only writes a log
// line.
class InAppReviewManager : public SingletonMonoBehaviour<InAppReviewManager> {
    ENGINE_COMPONENT(InAppReviewManager)
  public:
    void RequestReview();
};
