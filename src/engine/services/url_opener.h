#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// True for an http or https address with a host and no white space or control characters:
// the only addresses handed to the system's opener.
bool isOpenableWebAddress(std::string_view address);

// Opens web addresses with the system's opener, started directly with the address as its last
// argument (no shell, so nothing in the address is interpreted).
class UrlOpener {
  public:
    explicit UrlOpener(std::vector<std::string> command = {"xdg-open"});
    // False, with an error line, when the address is refused or the opener does not start.
    bool open(const std::string& address) const;

  private:
    std::vector<std::string> command_;
};

}  // namespace engine
