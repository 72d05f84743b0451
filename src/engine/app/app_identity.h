#pragma once

#include <string_view>

namespace engine {

// The running app's application identifier, as the stores list it; promotion lists leave the app
// itself out by it.
inline constexpr std::string_view kApplicationIdentifier = "com.tavrin.blastline";

}  // namespace engine
