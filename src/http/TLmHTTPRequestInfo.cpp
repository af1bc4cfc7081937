#include "http/TLmHTTPRequestInfo.h"

#include <string_view>
#include <vector>

#include "http/HttpText.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

constexpr std::string_view kPairSeparator = ";";

}  // namespace

void TLmHTTPRequestInfo::ReadRequestCookies()
{
    std::vector<std::string> cookieLines;
    HeaderLines.ValuesOf(kHeaderCookie, cookieLines);
    for (std::string& value : cookieLines) {
        while (value.find(kPairSeparator) != std::string::npos) {
            Cookies.AddFromText(CutToken(value, kPairSeparator));
            value = Trim(value);
        }
        if (!value.empty())
            Cookies.AddFromText(value);
    }
}

}  // namespace lumarind
