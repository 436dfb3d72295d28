// Routing of message boxes to the installed front-end.
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/run_log.h"

namespace platform {
namespace {

std::atomic<BoxHost*> g_boxHost{nullptr};
std::mutex g_labelsMutex;
BoxButtonLabels g_labels;

}  // namespace

void SetBoxHost(BoxHost* host) { g_boxHost.store(host); }

BoxHost* CurrentBoxHost() { return g_boxHost.load(); }

void SetBoxButtonLabels(BoxButtonLabels labels) {
    std::lock_guard lock(g_labelsMutex);
    g_labels = std::move(labels);
}

BoxButtonLabels CurrentBoxButtonLabels() {
    std::lock_guard lock(g_labelsMutex);
    return g_labels;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    LogLine("box: " + text);
    if (BoxHost* host = CurrentBoxHost()) return host->ShowBox(text, caption, flags);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IsQuestion(flags) ? IDNO : IDOK;
}

}  // namespace platform
