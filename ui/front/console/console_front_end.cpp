// Choosing between the screen and plain lines.
#include "ui/front/console/console_front_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ui/front/console/plain_front_end.h"
#include "ui/front/console/screen_front_end.h"

namespace ui::console {
namespace {

bool CursorAddressable() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::unique_ptr<FrontEnd> Choose(std::istream& in, std::ostream& out) {
    if (&out != &std::cout || ::isatty(STDOUT_FILENO) == 0 || !CursorAddressable()) {
        return std::make_unique<PlainFrontEnd>(in, out);
    }
    const int keyFd = &in == &std::cin && ::isatty(STDIN_FILENO) != 0 ? STDIN_FILENO : -1;
    return std::make_unique<ScreenFrontEnd>(STDOUT_FILENO, keyFd, in);
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(std::istream& in, std::ostream& out) : chosen_(Choose(in, out)) {}

}  // namespace ui::console
