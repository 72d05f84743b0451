// The cross-promotion list from remote configuration (a JSON array of games by weight), as the
// banner reads it before choosing one.

#include "engine/core/random.h"
#include "services/tavrin_cross_promotion.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Random random;
    TavrinCrossPromotion::TavrinCrossPromotionItem::CreateFromJSON(
        std::string(reinterpret_cast<const char*>(data), size), random);
    return 0;
}
