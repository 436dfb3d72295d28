// Layout of the terminal screen.
#include "ui/front/console/screen_layout.h"

#include <algorithm>

#include "ui/front/console/terminal_text.h"
#include "ui/front/skin.h"

namespace ui::console {
namespace {

// Beside the bar: its label and brackets, and room for the longest usual amount text
// ("100000.005KB/100000.005KB").
constexpr int kBarSurroundings = 36;
constexpr int kWidestBar = 50;
constexpr int kNarrowestBar = 10;
// Columns before a bar's opening bracket: a space and the label's six.
constexpr std::size_t kBarIndent = 7;

struct Row {
    ScreenLine line;
    bool separator = false;  // a blank row that may go when the screen is short
};

class Rows {
public:
    explicit Rows(int width) : width_(width) {}
    void Add(const std::string& printable, bool bold = false) {
        rows_.push_back({{ClipToColumns(printable, width_), bold}, false});
    }
    void Separate() { rows_.push_back({{}, true}); }
    std::vector<Row>& Get() { return rows_; }

private:
    int width_;
    std::vector<Row> rows_;
};

std::string Variable(const ScreenState& state, std::string_view name) {
    const auto found = state.variables.find(name);
    return found == state.variables.end() ? std::string() : PrintableText(found->second);
}

int Frame(const ScreenState& state, std::string_view clip) {
    const auto found = state.frames.find(clip);
    return found == state.frames.end() ? 0 : found->second;
}

std::string BarRow(const std::string& label, int percent, const std::string& text, int width) {
    const int barWidth = std::min(width - kBarSurroundings, kWidestBar);
    std::string row = " " + label + std::string(static_cast<std::size_t>(6 - Columns(label)), ' ');
    if (barWidth >= kNarrowestBar) row += ProgressBar(percent, barWidth) + " ";
    return row + text;
}

// The amount, speed and time left that are known, lined up with the bars; "" when none is.
std::string TransferRow(const ScreenState& state) {
    std::string row;
    for (const char* name : {kAmountVariable, kSpeedVariable, kTimeLeftVariable}) {
        const std::string text = Variable(state, name);
        if (text.empty()) continue;
        row += (row.empty() ? std::string(kBarIndent, ' ') : std::string("   ")) + text;
    }
    return row;
}

std::string CheckBox(const ScreenState& state, std::string_view clip, char key, const char* text) {
    return std::string(" [") + (Frame(state, clip) != 0 ? 'x' : ' ') + "] " + key + ": " + Variable(state, text);
}

void AddBox(Rows& rows, const BoxPrompt& box, int width) {
    // A frame of width columns from the second column: "+- caption ---+", "| text |", "+------+".
    const int inner = std::max(width - 5, 1);
    const std::string caption = ClipToColumns(PrintableText(box.caption), std::max(inner - 2, 0));
    const int rule = std::max(inner - 1 - Columns(caption), 0);
    rows.Separate();
    rows.Add(" +- " + caption + " " + std::string(static_cast<std::size_t>(rule), '-') + "+", true);
    const auto framed = [&](const std::string& text) {
        const int pad = std::max(inner - Columns(text), 0);
        rows.Add(" | " + text + std::string(static_cast<std::size_t>(pad), ' ') + " |");
    };
    for (const std::string& line : WrapToColumns(box.text, inner)) framed(line);
    framed("");
    framed(box.question ? "y: " + PrintableText(box.buttons.yes) + "   n: " + PrintableText(box.buttons.no)
                        : "Enter: " + PrintableText(box.buttons.ok));
    rows.Add(" +" + std::string(static_cast<std::size_t>(inner + 2), '-') + "+");
}

std::vector<ScreenLine> Fit(std::vector<Row> main, std::vector<Row> box, int rows) {
    const auto count = [&] { return main.size() + box.size(); };
    const auto isSeparator = [](const Row& row) { return row.separator; };
    if (count() > static_cast<std::size_t>(rows)) {
        std::erase_if(main, isSeparator);
        std::erase_if(box, isSeparator);
    }
    const std::size_t available = static_cast<std::size_t>(std::max(rows, 0));
    if (box.size() > available) {
        // The keys that answer the box stay, above its bottom border; its text gives way.
        std::vector<Row> kept(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(available > 2 ? available - 2 : 0));
        if (available >= 1) kept.push_back(box[box.size() - 2]);
        if (available >= 2) kept.push_back(box.back());
        box = std::move(kept);
    }
    if (main.size() > available - box.size()) main.resize(available - box.size());
    std::vector<ScreenLine> lines;
    for (const auto* part : {&main, &box}) {
        for (const Row& row : *part) lines.push_back(row.line);
    }
    return lines;
}

}  // namespace

std::string ProgressBar(int percent, int width) {
    const int filled = width * std::clamp(percent, 0, 100) / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

std::vector<ScreenLine> LayOutScreen(const ScreenState& state, ScreenSize size) {
    const int width = std::max(size.columns - 1, 1);
    Rows main(width);
    main.Add(" " + PrintableText(state.title), true);
    main.Separate();
    // A long status line keeps its first word and the file name it ends with.
    main.Add(" " + ShortenInMiddle(Variable(state, "status"), width - 1));
    main.Separate();
    main.Add(BarRow("Total", Frame(state, "pm1"), Variable(state, "p1"), width));
    main.Add(BarRow("File", Frame(state, "pm2"), Variable(state, "p2"), width));
    // The transfer's texts under the bars, in the row that stays blank without them.
    if (const std::string transfer = TransferRow(state); transfer.empty()) {
        main.Separate();
    } else {
        main.Add(transfer);
    }
    const std::string caption = Variable(state, "Btn_Up_Text");
    main.Add(caption.empty() ? std::string() : " [ Enter: " + caption + " ]", true);
    main.Separate();
    main.Add(CheckBox(state, "windowmode", 'w', "windowModeText"));
    main.Add(CheckBox(state, "startdirect", 'd', "directlyRunText"));
    main.Separate();
    // The address last: on a narrow screen it is the one to lose its end.
    main.Add(" o: " + Variable(state, "OptionText_Up") + "   c: " + Variable(state, "CloseText_Up") +
             "   v: Verify   h: " + Variable(state, "HomeURL_UP"));
    if (!state.note.empty()) {
        main.Separate();
        // A note names files and addresses: it wraps rather than losing its end.
        for (const std::string& line : WrapToColumns(state.note, width - 1)) main.Add(" " + line);
    }
    Rows box(width);
    if (state.box) AddBox(box, *state.box, width);
    return Fit(std::move(main.Get()), std::move(box.Get()), size.rows);
}

}  // namespace ui::console
