#include "services/in_app_review_manager.h"

#include "platform/log.h"
#include "platform/registry.h"

ENGINE_REGISTER_COMPONENT(InAppReviewManager) {}

void InAppReviewManager::RequestReview() {
    engine::Log::info("InAppReviewManager.RequestReview()");
}
