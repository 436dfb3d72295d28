// The console front-end's skin: the texts the player needs, as plain lines.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ui/front/skin.h"
#include "ui/front/throttled_lines.h"

namespace ui::console {

// Prints the status line, the two progress texts, the transfer's amount, speed and time left and
// the main button's caption whenever one of them changes, one "label: value" line each, the value
// made printable; the progress lines thinned out by ThrottledLines. The other variables and the
// clips' frames have no place on a plain terminal. GetVariable answers what was set last; TGetProperty answers the
// shipped skin's layout.
class ConsoleSkin : public Skin {
public:
    explicit ConsoleSkin(ThrottledLines& lines) : lines_(lines) {}
    void LoadMovie(int, const std::string&) override {}
    void TGotoFrame(const std::string&, int) override {}
    void SetVariable(const std::string& name, const std::string& value) override;
    std::string GetVariable(const std::string& name) override;
    std::string TGetProperty(const std::string& target, int property) override;

private:
    ThrottledLines& lines_;
    std::mutex mutex_;
    std::map<std::string, std::string> variables_;
};

}  // namespace ui::console
