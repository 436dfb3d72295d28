// The console front-end's skin: the texts the player needs, as plain lines.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "ui/front/skin.h"

namespace ui::console {

// Prints the status line, the two progress texts and the main button's caption whenever one of
// them changes, one "name: value" line each, the value made printable; the other variables and the clips' frames have no
// place on a plain terminal. GetVariable answers what was set last; TGetProperty answers the
// shipped skin's layout.
class ConsoleSkin : public Skin {
public:
    explicit ConsoleSkin(std::ostream& out) : out_(out) {}
    void LoadMovie(int, const std::string&) override {}
    void TGotoFrame(const std::string&, int) override {}
    void SetVariable(const std::string& name, const std::string& value) override;
    std::string GetVariable(const std::string& name) override;
    std::string TGetProperty(const std::string& target, int property) override;

private:
    std::ostream& out_;
    std::mutex mutex_;
    std::map<std::string, std::string> variables_;
};

}  // namespace ui::console
