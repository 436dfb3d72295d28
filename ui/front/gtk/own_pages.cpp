// Our own stand-in pages. Their texts reach the page as JSON strings set as text content, so no
// text (an address or a reason from the network included) is ever read as markup.
#include "ui/front/gtk/own_pages.h"

#include <utility>
#include <vector>

#include "ui/front/json_text.h"

namespace ui::gtk {
namespace {

// A page of `style`, whose `markup` holds elements with these ids, each given its text.
std::string PageWithTexts(const char* style, const char* markup,
                          const std::vector<std::pair<const char*, std::string>>& texts) {
    std::string page = std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><style>") + style +
                       "</style></head><body>" + markup + "<script>";
    for (const auto& [id, text] : texts) {
        page += "document.getElementById('" + std::string(id) + "').textContent=" + JsonQuoted(text) + ";";
    }
    return page + "</script></body></html>";
}

constexpr const char* kSkinNotLoadedStyle =
    "body{margin:0;padding:16px;background:#1b1b24;color:#eee;font:14px sans-serif}"
    "button{font:inherit;padding:4px 18px}";

constexpr const char* kSkinNotLoadedMarkup =
    "<p>The skin could not be loaded.</p><p id='path'></p><p id='reason'></p>"
    "<p><button id='close' onclick=\"fscommand('close')\">Close</button></p>";

// The colours and fonts of the shipped skin's notice panel.
constexpr const char* kNoticeNotLoadedStyle =
    "html,body{margin:0;height:100%;overflow:hidden}"
    "body{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:10px;"
    "padding:0 24px;box-sizing:border-box;text-align:center;"
    "background:radial-gradient(ellipse at 50% 40%,#10122a,#05060e 75%);color:#eadfc2;"
    "font:12px/1.4 'DejaVu Sans','Noto Sans CJK KR','NanumGothic','Malgun Gothic',sans-serif;"
    "-webkit-user-select:none;user-select:none;cursor:default}"
    "#text{font-size:15px;color:#f1e4c0;text-shadow:0 1px 2px #000}"
    "#address,#reason{max-width:100%;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;"
    "font-size:11px;color:#8d8596}";

constexpr const char* kNoticeNotLoadedMarkup = "<div id='text'></div><div id='address'></div><div id='reason'></div>";

}  // namespace

std::string SkinNotLoadedPage(const std::string& path, const std::string& reason) {
    return PageWithTexts(kSkinNotLoadedStyle, kSkinNotLoadedMarkup, {{"path", path}, {"reason", reason}});
}

std::string NoticeNotLoadedPage(const std::string& text, const std::string& address, const std::string& reason) {
    return PageWithTexts(kNoticeNotLoadedStyle, kNoticeNotLoadedMarkup,
                         {{"text", text}, {"address", address}, {"reason", reason}});
}

}  // namespace ui::gtk
