// Painting rows with VT100 cursor addressing.
#include "ui/front/console/screen_painter.h"

#include <algorithm>

namespace ui::console {
namespace {

std::string MoveTo(std::size_t row) { return "\x1b[" + std::to_string(row + 1) + ";1H"; }

void AppendRow(std::string& out, std::size_t row, const ScreenLine& line, bool erase) {
    out += MoveTo(row);
    if (line.bold) {
        out += "\x1b[1m" + line.text + "\x1b[0m";
    } else {
        out += line.text;
    }
    // Erasing after the attributes are reset leaves the rest of the row plain.
    if (erase) out += "\x1b[K";
}

}  // namespace

std::string ScreenPainter::Paint(const std::vector<ScreenLine>& lines, bool whole) {
    std::string out;
    if (whole || !painted_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        for (std::size_t row = 0; row < lines.size(); ++row) AppendRow(out, row, lines[row], false);
    } else {
        for (std::size_t row = 0; row < std::max(lines.size(), shown_.size()); ++row) {
            if (row >= lines.size()) {
                out += MoveTo(row) + "\x1b[K";
            } else if (row >= shown_.size() || !(lines[row] == shown_[row])) {
                AppendRow(out, row, lines[row], true);
            }
        }
    }
    shown_ = lines;
    painted_ = true;
    return out;
}

ExitCursor ScreenPainter::Exit(int rows) const {
    const int below = static_cast<int>(shown_.size()) + 1;
    if (below > rows) return {std::max(rows, 1), true};
    return {below, false};
}

}  // namespace ui::console
