// Message boxes, shown by whichever front-end is active.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace platform {

// Windows box flags and answers, kept with their original values: the headless protocol prints
// the flags as numbers and the program's callers pass them through unchanged.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// The three combinations the updater uses.
inline constexpr unsigned kFailureBoxFlags = MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST;
inline constexpr unsigned kNoticeBoxFlags = MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
inline constexpr unsigned kQuestionBoxFlags =
    MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST;

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// True for boxes that ask Yes or No; every other box has an OK button only.
inline bool IsQuestion(unsigned flags) { return (flags & MB_TYPEMASK) == MB_YESNO; }

// What a front-end provides for boxes and for the end of the process. Installed once by the
// front-end and then used from any thread; implementations serialise their own boxes.
class BoxHost {
public:
    virtual ~BoxHost() = default;
    // Shows a modal box and returns IDOK, IDYES or IDNO.
    virtual int ShowBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // Called right before the process ends with `code`: write what must be written, flush.
    virtual void BeforeExit(int code) = 0;
};

// The captions of the boxes' buttons. English until the configuration gives its own, so the
// buttons speak the language of the texts the boxes show.
struct BoxButtonLabels {
    std::string yes = "Yes";
    std::string no = "No";
    std::string ok = "OK";
};
// Replaces the captions every box host uses from now on. Any thread.
void SetBoxButtonLabels(BoxButtonLabels labels);
BoxButtonLabels CurrentBoxButtonLabels();

// The boxes and the exit of another host, each after `first` has run: for a host whose boxes must
// follow what is still on its way to the player's view. The hosts must outlive it.
class BoxHostAfter : public BoxHost {
public:
    BoxHostAfter(BoxHost& boxes, std::function<void()> first) : boxes_(boxes), first_(std::move(first)) {}
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override {
        first_();
        return boxes_.ShowBox(text, caption, flags);
    }
    void BeforeExit(int code) override {
        first_();
        boxes_.BeforeExit(code);
    }

private:
    BoxHost& boxes_;
    std::function<void()> first_;
};

// Makes `host` the process's box host (nullptr: none). The host must outlive its use.
void SetBoxHost(BoxHost* host);
BoxHost* CurrentBoxHost();

// Shows a box through the current host. Without a host the box goes to stderr and is answered
// at once (OK, or No for a question), so early failures are still seen.
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

}  // namespace platform
