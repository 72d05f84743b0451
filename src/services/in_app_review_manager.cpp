/*
 * Logs each review request without keeping a count or returning a result.
 */
#include "services/in_app_review_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(InAppReviewManager) {}

void InAppReviewManager::RequestReview() {
    engine::Log::info("InAppReviewManager.RequestReview()");
}
