/*
 * Checks a web address and hands it to a browser, through window.open in an Emscripten build and
 * through an external command elsewhere. UrlOpener::open runs the check before either path. A true
 * result means that the launch was started, not that a page appeared.
 */
#include "engine/services/url_opener.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

// POSIX leaves this declaration to the program; open passes it on so that the opener inherits the
// environment.
extern char** environ;
#endif

namespace engine {

bool isOpenableWebAddress(std::string_view address) {
    auto startsWithNoCase = [&](std::string_view prefix) {
        // The strict comparison refuses a bare scheme. Only the address is lowered, so prefixes
        // must be given in lower case.
        return address.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(),
                          [](char expected, char given) {
                              return std::tolower(static_cast<unsigned char>(given)) == expected;
                          });
    };
    size_t hostStart = 0;
    if (startsWithNoCase("https://"))
        hostStart = 8;
    else if (startsWithNoCase("http://"))
        hostStart = 7;
    else
        return false;
    if (hostStart >= address.size() || address[hostStart] == '/') return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        // As unsigned values, bytes of UTF-8 text lie above 0x7f instead of being negative and
        // failing the test.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

UrlOpener::UrlOpener(std::vector<std::string> command) : command_(std::move(command)) {}

#ifdef __EMSCRIPTEN__
namespace {
// A new tab that knows nothing of the game's page (with noopener the browser tells nothing back).
// clang-format off
EM_JS(void, blastline_open_tab, (const char* address), {
    window.open(UTF8ToString(address), "_blank", "noopener,noreferrer");
});
// clang-format on
}  // namespace
#endif

bool UrlOpener::open(const std::string& address) const {
    if (!isOpenableWebAddress(address)) {
        logErrorf("open address: refused \"{}\": only http and https addresses are opened",
                  address);
        return false;
    }
#ifdef __EMSCRIPTEN__
    blastline_open_tab(address.c_str());
    return true;
#else
    // Borrows the strings of command_ and address, which outlive the spawn call. command_ must
    // hold at least the program, because argv[0] is what gets started.
    std::vector<char*> argv;
    for (const std::string& part : command_)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(const_cast<char*>(address.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno, hence strerror(result).
    const int result = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        logErrorf("open address: cannot start {}: {}", command_.front(), std::strerror(result));
        return false;
    }
    // Reaped off the main thread so the opener never leaves a zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
#endif
}

}  // namespace engine
