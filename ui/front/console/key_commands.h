// What the keys of the screen front-end mean.
#pragma once

#include <optional>
#include <string>

namespace ui::console {

// The skin command of a key (letters in either case): Enter "Btn", c "close", o "option",
// h "home", v "repair"; w and d ask for the other state of their option ("startwindow" when `windowMode` is
// off, else "donotstartwindow"; "startdirect" / "donotstartdirect" after `directStart`).
// nullopt for any other key.
std::optional<std::string> CommandForKey(char key, bool windowMode, bool directStart);

// Whether the key toggles window mode (w) or direct start (d).
bool TogglesWindowMode(char key);
bool TogglesDirectStart(char key);

// The answer a key gives to a box of these flags: y or n to a question, Enter to any other box;
// nullopt when it gives none.
std::optional<int> BoxAnswerForKey(char key, unsigned flags);

}  // namespace ui::console
