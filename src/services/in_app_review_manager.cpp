/*
 * Counts review requests in the saved store and, once the count passes a configured threshold,
 * starts the platform's review flow. RequestReview does the counting and then calls
 * RequestReviewNow, which can also be called directly and leaves the counter alone. The review
 * runs in two steps: the info is requested first, and its callback launches the flow.
 */
#include "services/in_app_review_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/services/review_service.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <limits>
#include <memory>

ENGINE_REGISTER_COMPONENT(InAppReviewManager) {}

void InAppReviewManager::RequestReview() {
    engine::KeyValueStore& store = engine().get<engine::StoreSystem>().store();
    // Saturates: a counter at the top (many wins, or a damaged store) stays past any threshold.
    const int32_t stored = store.getInt("tavrinsdk_review_counter", 0);
    const int32_t counter = stored == std::numeric_limits<int32_t>::max() ? stored : stored + 1;
    store.setInt("tavrinsdk_review_counter", counter);
    store.flush();
    // Strictly greater: from an empty store with a threshold of 3, three calls only count and the
    // fourth asks. The counter is not reset here, so later calls past the threshold ask again.
    if (counter > StatManager::GetValueInt(StatManagerConstants::RCKEY_NS_RATE_APP_STARTED_NUM))
        RequestReviewNow();
}

void InAppReviewManager::RequestReviewNow() {
    engine::ReviewService* service = engine::reviewService(engine());
    if (!service) {
        engine::Log::error("RequestReview: no store review service is running");
        return;
    }
    // The client lives until its request has completed.
    std::shared_ptr<engine::ReviewClient> client = service->createClient();
    client->requestReviewInfo(
        [client](engine::ReviewErrorCode code, std::optional<engine::ReviewInfo> info) {
            if (code != engine::ReviewErrorCode::NoError || !info) {
                engine::Log::info(std::string("RequestReview fail with ") +
                                  engine::reviewErrorName(code));
                return;
            }
            client->launchReviewFlow(*info);
        });
}
