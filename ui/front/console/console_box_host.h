// Message boxes of the console front-end: the box printed on the terminal, the answer typed.
#pragma once

#include <mutex>
#include <ostream>

#include "platform/message_box.h"
#include "ui/front/line_input.h"

namespace ui::console {

// Prints each box as "[caption] text" (made printable, its line feeds kept) and waits for Enter,
// or for y/n on a question (asked again until one of them is typed); at the end of input a
// question is answered No and any other box OK. Owned by the console front-end; boxes from several threads are shown one after the other.
class ConsoleBoxHost : public platform::BoxHost {
public:
    ConsoleBoxHost(LineInput& in, std::ostream& out) : in_(in), out_(out) {}
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void BeforeExit(int code) override;

private:
    std::mutex boxMutex_;
    LineInput& in_;
    std::ostream& out_;
};

}  // namespace ui::console
